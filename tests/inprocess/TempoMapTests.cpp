#include "NordwispAudioProcessor.h"
#include "TempoMapCases.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <tuple>
#include <utility>
#include <vector>

namespace
{
using tempomap::TempoMapCase;

/** Plays a row through a new processor on the given play head (set up for the row) and gives
    back the first sample of every chord.
*/
std::vector<juce::int64> chordStartsOf (const TempoMapCase& row, ScriptedPlayHead& playHead)
{
    NordwispAudioProcessor processor;
    processor.setPlayHead (&playHead);
    processor.prepareToPlay (row.sampleRate, row.blockSize);

    juce::AudioBuffer<float> audio (2, row.blockSize);
    std::vector<juce::int64> chordStarts;
    auto first = true;

    for (const auto& block : tempomap::transportOf (row))
    {
        audio.setSize (2, block.length, false, false, true);
        audio.clear();
        juce::MidiBuffer midi;

        if (first)
            for (const auto note : { 60, 64, 67 })
                midi.addEvent (juce::MidiMessage::noteOn (2, note, (juce::uint8) 90), 0);

        first = false;
        tempomap::moveTo (block, playHead);
        processor.processBlock (audio, midi);

        for (const auto metadata : midi)
        {
            const auto message = metadata.getMessage();
            const auto sample = block.position + metadata.samplePosition;

            if (message.isNoteOn() && message.getChannel() == 1 && (chordStarts.empty() || chordStarts.back() != sample))
                chordStarts.push_back (sample);
        }
    }

    return chordStarts;
}

class TempoMapChordTiming : public testing::TestWithParam<TempoMapCase>
{
};

TEST_P (TempoMapChordTiming, ChordsFollowTheHostsBarLines)
{
    const auto& row = GetParam();
    ScriptedPlayHead playHead;
    tempomap::setUpPlayHead (row, playHead);
    tempomap::expectChordsOnTheBarLines (row, chordStartsOf (row, playHead));
}

INSTANTIATE_TEST_SUITE_P (Table, TempoMapChordTiming, testing::ValuesIn (tempomap::tempoMapCases()), tempomap::caseName);
INSTANTIATE_TEST_SUITE_P (HostQuirks, TempoMapChordTiming, testing::ValuesIn (tempomap::hostQuirkCases()), tempomap::caseName);

// A musical position that gives no sample count leaves the block to the sample rule: the chords
// start where they do for a host that reports samples only (the table's last row).
TEST (TempoMapChordTiming, UnusableMusicalPositionKeepsTheSampleRule)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();
    const auto& samplesOnly = tempomap::tempoMapCases().back();
    ASSERT_FALSE (samplesOnly.reportsMusicalPosition);

    const std::pair<double, double> positions[] = { { nan, 0.0 }, { inf, 0.0 }, { 0.0, -inf }, { 1.0e300, 0.0 }, { -1.0e300, 0.0 } };

    for (const auto& [ppq, barStart] : positions)
    {
        SCOPED_TRACE (juce::String (ppq) + " at bar start " + juce::String (barStart));
        ScriptedPlayHead playHead;
        tempomap::setUpPlayHead (samplesOnly, playHead);
        playHead.ppqPosition = ppq;
        playHead.ppqPositionOfLastBarStart = barStart;
        EXPECT_EQ (chordStartsOf (samplesOnly, playHead), samplesOnly.sampleRuleChords);
    }
}
// At 48 kHz and 120 bpm a bar is 96,000 samples in both rules, so a host that reports its
// musical position gets every event of a host that reports samples only: also where the
// transport parks (on a bar line, within a block after one, inside a bar), starts again from
// there, and jumps.
TEST (TempoMapChordTiming, ParkingAndJumpingAtAConstantTempoGiveWhatTheSampleRuleGives)
{
    constexpr int blockSize = 512;
    std::vector<juce::int64> positions;
    auto play = [&positions] (juce::int64 from, int blocks)
    {
        for (int i = 0; i < blocks; ++i)
            positions.push_back (from + (juce::int64) i * blockSize);
    };
    auto park = [&positions] (juce::int64 at, int blocks)
    { positions.insert (positions.end(), (size_t) blocks, at); };

    play (0, 187);
    park (96000, 4);
    play (96000, 190);
    park (192100, 3);
    play (192100, 150);
    park (250000, 3);
    play (250000, 100);
    play (960000, 200); // a jump ahead
    play (100000, 200); // and back

    const auto eventsFor = [&positions] (bool musical)
    {
        ScriptedPlayHead playHead;
        playHead.followTempoMap ({ 48000.0, { { 0.0, 120.0 } } });
        playHead.reportsMusicalPosition = musical;
        playHead.playing = true;

        NordwispAudioProcessor processor;
        processor.setPlayHead (&playHead);
        processor.prepareToPlay (48000.0, blockSize);
        std::srand (1);

        juce::AudioBuffer<float> audio (2, blockSize);
        std::vector<std::tuple<size_t, int, std::vector<juce::uint8>>> events;

        for (size_t block = 0; block < positions.size(); ++block)
        {
            juce::MidiBuffer midi;

            if (block % 50 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (2, 60 + (int) (block / 50) % 12, (juce::uint8) 90), 7);

            playHead.timeInSamples = positions[block];
            processor.processBlock (audio, midi);

            for (const auto metadata : midi)
                events.emplace_back (block, metadata.samplePosition, std::vector<juce::uint8> (metadata.data, metadata.data + metadata.numBytes));
        }

        return events;
    };

    const auto withMusicalPosition = eventsFor (true);
    EXPECT_GT (withMusicalPosition.size(), 100u);
    EXPECT_EQ (withMusicalPosition, eventsFor (false));
}
} // namespace
