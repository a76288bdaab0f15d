// What the framework's hosting hands the plug-in of a block's MIDI, and what it keeps of what
// comes back: every event, in order, at its sample, through both formats (with Discard Notes off
// the plug-in passes its input on, so what comes back shows what went in).

#include "HostedFormats.h"
#include "ProcessMemory.h"
#include "SanitizedBuild.h"

#include <gtest/gtest.h>

namespace
{
class EventOrderHosted : public testing::TestWithParam<HostedFormat>
{
};

constexpr int blockSize = 2048;

/** 1,500 messages of every kind a sequencer sends, on channels 2 to 16 (the chords come out on
    channel 1), one a sample: a VST3 receives controllers, pitch bend and channel pressure as
    parameter changes, which the format orders only by their samples.
*/
juce::MidiBuffer everyKindOfMessage()
{
    juce::MidiBuffer midi;

    for (int i = 0; i < 1500; ++i)
    {
        const auto channel = 2 + i % 15;
        const auto value = (i * 7) % 128;
        const juce::MidiMessage kinds[] { juce::MidiMessage::controllerEvent (channel, i % 3 == 0 ? 64 : 7, value),
                                          juce::MidiMessage::pitchWheel (channel, (i * 37) % 16384),
                                          juce::MidiMessage::channelPressureChange (channel, value),
                                          juce::MidiMessage::programChange (channel, value),
                                          juce::MidiMessage::noteOn (channel, value, (juce::uint8) (1 + value % 127)),
                                          juce::MidiMessage::noteOff (channel, value, (juce::uint8) 0),
                                          juce::MidiMessage::aftertouchChange (channel, value, 33) };
        midi.addEvent (kinds[(i / 3) % 7], i);
    }

    return midi;
}

std::vector<std::pair<juce::int64, juce::MemoryBlock>> notOnChannelOne (const std::vector<HostedMidiEvent>& events)
{
    std::vector<std::pair<juce::int64, juce::MemoryBlock>> result;

    for (const auto& event : events)
        if (event.message.getChannel() != 1)
            result.emplace_back (event.sample, juce::MemoryBlock (event.message.getRawData(), (size_t) event.message.getRawDataSize()));

    return result;
}
} // namespace

// The framework's LV2 host held 8,192 bytes a port (about 500 events, after the position), and its
// VST3 host sent one value per controller a block; patched, all 1,500 come back in order with
// their values, each at its sample.
TEST_P (EventOrderHosted, EveryEventOfABlockComesBackInOrderAtItsSample)
{
    HostedPlugin plugin (GetParam());
    ASSERT_TRUE (plugin.isLoaded()) << plugin.loadError;
    plugin.setTempo (120.0, 4, 4);
    plugin.prepare (48000.0, blockSize);

    const auto input = everyKindOfMessage();
    std::vector<HostedMidiEvent> expected;

    for (const auto metadata : input)
        expected.push_back ({ metadata.samplePosition, metadata.getMessage() });

    EXPECT_TRUE (notOnChannelOne (plugin.processBlock (blockSize, input)) == notOnChannelOne (expected));
}

// The framework's LV2 host copied every event a plug-in sends out into its queue to the plug-in's
// UI, which only an open UI empties: without one, the queue kept every event of the session (40
// bytes or so each). Patched, nothing is queued without a UI, and the heap stays where it was
// after 400,000 events passed through.
TEST_P (EventOrderHosted, OutputEventsAreNotKeptWithoutAUi)
{
    HostedPlugin plugin (GetParam());
    ASSERT_TRUE (plugin.isLoaded()) << plugin.loadError;
    plugin.setTempo (120.0, 4, 4);
    plugin.prepare (48000.0, 256);

    juce::MidiBuffer input;

    for (int i = 0; i < 100; ++i)
    {
        input.addEvent (juce::MidiMessage::noteOn (2, 40 + i % 40, (juce::uint8) 90), i);
        input.addEvent (juce::MidiMessage::noteOff (2, 40 + i % 40), i + 100);
    }

    // What comes back is dropped block by block, so that only the host can keep it.
    const auto play = [&] (int numBlocks)
    {
        for (int block = 0; block < numBlocks; ++block)
            plugin.processBlock (256, input);
    };

    play (100); // the first blocks' allocations (ports, the generator's sets)

    if (sanitizedBuild)
        GTEST_SKIP() << "the sanitizer's heap is not the one this reads";

    const auto before = processHeapInUseKilobytes();
    ASSERT_GT (before, 0) << "this system's heap in use could not be read";
    play (2000);
    const auto grown = processHeapInUseKilobytes() - before;

    EXPECT_LT (grown, 4 * 1024) << grown << " kB more on the heap";
}

INSTANTIATE_TEST_SUITE_P (Formats, EventOrderHosted, testing::ValuesIn (builtHostedFormats()), HostedFormatName());
