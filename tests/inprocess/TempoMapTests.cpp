#include "NordwispAudioProcessor.h"
#include "TempoMapCases.h"

#include <gtest/gtest.h>

#include <limits>
#include <utility>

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

    const auto numBlocks = tempomap::blocksToRun (row);

    for (int block = 0; block < numBlocks; ++block)
    {
        audio.clear();
        juce::MidiBuffer midi;

        if (block == 0)
            for (const auto note : { 60, 64, 67 })
                midi.addEvent (juce::MidiMessage::noteOn (2, note, (juce::uint8) 90), 0);

        const auto blockStart = *playHead.timeInSamples;
        processor.processBlock (audio, midi);

        for (const auto metadata : midi)
        {
            const auto message = metadata.getMessage();
            const auto sample = blockStart + metadata.samplePosition;

            if (message.isNoteOn() && message.getChannel() == 1 && (chordStarts.empty() || chordStarts.back() != sample))
                chordStarts.push_back (sample);
        }

        playHead.advance (row.blockSize);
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
} // namespace
