#include "NordwispAudioProcessor.h"
#include "TempoMapCases.h"

#include <gtest/gtest.h>

namespace
{
using tempomap::TempoMapCase;

class TempoMapChordTiming : public testing::TestWithParam<TempoMapCase>
{
};

TEST_P (TempoMapChordTiming, ChordsFollowTheHostsBarLines)
{
    const auto& row = GetParam();

    NordwispAudioProcessor processor;
    ScriptedPlayHead playHead;
    tempomap::setUpPlayHead (row, playHead);
    processor.setPlayHead (&playHead);
    processor.prepareToPlay (row.sampleRate, row.blockSize);

    juce::AudioBuffer<float> audio (2, row.blockSize);
    juce::MidiBuffer midi;
    std::vector<juce::int64> chordStarts;
    const auto numBlocks = tempomap::blocksToRun (row);

    for (int block = 0; block < numBlocks; ++block)
    {
        audio.clear();
        midi.clear();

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

    tempomap::expectChordsOnTheBarLines (row, chordStarts);
}

INSTANTIATE_TEST_SUITE_P (Table, TempoMapChordTiming, testing::ValuesIn (tempomap::tempoMapCases()), tempomap::caseName);
} // namespace
