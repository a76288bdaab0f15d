#include "HardeningHost.h"
#include "HostileHostCases.h"
#include "NordwispAudioProcessor.h"
#include "ParameterHandles.h"

#include <gtest/gtest.h>

namespace
{
using hardening::HostileHostCase;

class HostileHost : public testing::TestWithParam<HostileHostCase>
{
};

TEST_P (HostileHost, BlockGivesWhatTheTimingPromises)
{
    const auto& row = GetParam();

    NordwispAudioProcessor processor;
    hardening::ScriptedPlayHead playHead;
    playHead.set (row.bpm, row.signature, row.position);
    processor.setPlayHead (row.hasPlayHead ? &playHead : nullptr);

    for (const auto rate : row.prepareRates)
        processor.prepareToPlay (rate, juce::jmax (1, row.blockSize));

    juce::AudioBuffer<float> audio (row.hostChannels, row.blockSize);
    audio.clear();
    juce::MidiBuffer midi;

    for (const auto note : { 60, 64, 67 })
        midi.addEvent (juce::MidiMessage::noteOn (2, note, (juce::uint8) 90), 0);

    const auto input = midi;
    processor.processBlock (audio, midi);

    std::vector<hardening::Event> generated;
    ASSERT_EQ (hardening::splitGenerated (input, midi, false, generated), "");

    // The notes count whatever the timing: the pool always has C, E and G afterwards.
    EXPECT_EQ (processor.getChordGenerator().getPitchClassPool().size(), 3);
    EXPECT_TRUE (processor.getChordGenerator().getPitchClassPool().contains (0) && processor.getChordGenerator().getPitchClassPool().contains (4) && processor.getChordGenerator().getPitchClassPool().contains (7));
    EXPECT_EQ (processor.getChordGenerator().getBarPosition(), row.expectedBarPosition);

    // The pool holds three pitch classes and Density is 4: one chord of three note-ons.
    hardening::expectRowsChord (row, generated);
    EXPECT_EQ (processor.getChordGenerator().getSoundingNotes().size(), row.expectedChordOffset < 0 ? 0 : 3);
}

INSTANTIATE_TEST_SUITE_P (Table, HostileHost, testing::ValuesIn (hardening::hostileHostCases()), hardening::caseName);

TEST (HostileHostTiming, MissingTimingFallsBackToOneBpmOneOverOnePositionZero)
{
    hardening::ScriptedPlayHead silent;
    silent.reportsPosition = false;
    hardening::ScriptedPlayHead empty;
    empty.clear();

    for (auto* head : std::initializer_list<juce::AudioPlayHead*> { nullptr, &silent, &empty })
    {
        const auto timing = NordwispChordGenerator::readHostTiming (head);
        EXPECT_EQ (timing.bpm, 1.0);
        EXPECT_EQ (timing.timeSigNumerator, 1);
        EXPECT_EQ (timing.timeSigDenominator, 1);
        EXPECT_EQ (timing.timeInSamples, 0);
    }
}

TEST (HostileHostTiming, ClockStandsStillWhileTheBarMakesNoSense)
{
    // Free-running: a stretch of nonsense timing must neither move the clock nor drop the chord
    // that sounds; once the timing is sound again the bar line comes where it would have come.
    NordwispAudioProcessor processor;
    hardening::ScriptedPlayHead playHead;
    processor.setPlayHead (&playHead);
    ParameterHandles (processor).syncTime.setValueNotifyingHost (0.0f);

    juce::AudioBuffer<float> audio (2, 512);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (2, 60, (juce::uint8) 90), 0);

    // 120 bpm at 1 Hz: a bar of 2 samples, so the first block serves a bar line at offset 2.
    processor.prepareToPlay (1.0, 512);
    playHead.set (120.0, std::pair (4, 4), 0);
    processor.processBlock (audio, midi);
    ASSERT_EQ (processor.getChordGenerator().getSoundingNotes().size(), 1);
    const auto position = processor.getChordGenerator().getBarPosition();

    for (const auto bpm : { std::numeric_limits<double>::infinity(), 1.0e300 })
    {
        midi.clear();
        playHead.set (bpm, std::pair (4, 4), 0);
        processor.processBlock (audio, midi);
        EXPECT_TRUE (midi.isEmpty());
        EXPECT_EQ (processor.getChordGenerator().getBarPosition(), position);
        EXPECT_EQ (processor.getChordGenerator().getSoundingNotes().size(), 1);
    }
}
TEST (HostileHostTiming, BlocksLargerThanPreparedAreServedLikeAnyOther)
{
    // The prepared block size is a promise the host may break: the generator never uses it.
    NordwispAudioProcessor processor;
    hardening::ScriptedPlayHead playHead;
    processor.setPlayHead (&playHead);
    processor.prepareToPlay (48000.0, 64);

    hardening::NoteLedger ledger;
    juce::AudioBuffer<float> audio (2, 65536);
    juce::MidiBuffer midi;
    std::vector<hardening::Event> generated;
    juce::int64 position = 0;
    int chords = 0;

    for (const auto numSamples : { 65536, 8192, 65536, 65536, 1, 65536 })
    {
        midi.clear();
        midi.addEvent (juce::MidiMessage::noteOn (2, 60, (juce::uint8) 90), 0);
        const auto input = midi;
        playHead.set (120.0, std::pair (4, 4), position + numSamples);
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, numSamples);
        processor.processBlock (block, midi);

        ASSERT_EQ (hardening::splitGenerated (input, midi, false, generated), "");
        ASSERT_EQ (ledger.addBlock (generated, position, numSamples), "");
        chords += generated.empty() ? 0 : 1;
        position += numSamples;
    }

    // 286,721 samples at 96,000 per bar: bar lines at 96,000, 192,000 and 288,000 - 1 block early.
    EXPECT_GE (chords, 2);
}
} // namespace
