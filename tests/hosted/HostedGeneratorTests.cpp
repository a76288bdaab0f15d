#include "HostedFormats.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace
{
// 960 bpm in 4/4 at 4 kHz: a bar of exactly 1,000 samples, run in blocks of 256.
constexpr double sampleRate = 4000.0;
constexpr int blockSize = 256;

class HostedGenerator : public testing::TestWithParam<HostedFormat>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (plugin.isLoaded()) << plugin.loadError;
        plugin.setTempo (960.0, 4, 4);
        plugin.prepare (sampleRate, blockSize);
    }

    static void feedTriad (int block, juce::MidiBuffer& input)
    {
        if (block == 0)
            for (const auto note : { 60, 64, 67 })
                input.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 90), 0);
    }

    HostedPlugin plugin { GetParam() };
};

std::map<juce::int64, std::vector<juce::MidiMessage>> bySample (const std::vector<HostedMidiEvent>& events)
{
    std::map<juce::int64, std::vector<juce::MidiMessage>> result;

    for (const auto& event : events)
        result[event.sample].push_back (event.message);

    return result;
}

/** Checks that a block's MIDI came out as it went in, each message at its own sample. The
    framework's VST3 host hands controller, pitch-bend and channel-pressure messages to the plug-in
    as points of its MIDI-controller parameters' queues, which come back ahead of other events at
    the same sample; LV2 carries them as MIDI events, in their order.
*/
void expectPassedThrough (HostedFormat format, const std::vector<HostedMidiEvent>& events, const juce::MidiBuffer& input, juce::int64 blockStart)
{
    const auto parametersFirst = format == HostedFormat::vst3;
    std::vector<HostedMidiEvent> expected;

    for (const auto metadata : input)
        expected.push_back ({ blockStart + metadata.samplePosition, metadata.getMessage() });

    const auto rank = [parametersFirst] (const HostedMidiEvent& e)
    {
        const auto& m = e.message;
        return parametersFirst && (m.isController() || m.isPitchWheel() || m.isChannelPressure()) ? 0 : 1;
    };

    std::stable_sort (expected.begin(), expected.end(), [&rank] (const auto& a, const auto& b)
                      { return a.sample != b.sample ? a.sample < b.sample : rank (a) < rank (b); });

    ASSERT_EQ (events.size(), expected.size());

    for (size_t i = 0; i < events.size(); ++i)
    {
        EXPECT_EQ (events[i].sample, expected[i].sample) << i;
        EXPECT_EQ (events[i].message.getDescription(), expected[i].message.getDescription()) << i;
    }
}

bool audioPassedUnchanged (const HostedPlugin& plugin)
{
    for (int c = 0; c < plugin.lastInput.getNumChannels(); ++c)
        for (int i = 0; i < plugin.lastInput.getNumSamples(); ++i)
            if (plugin.audio.getSample (c, i) != plugin.lastInput.getSample (c, i))
                return false;

    return plugin.audio.getNumChannels() == plugin.lastInput.getNumChannels();
}

/** Checks the events at one bar line: note-offs for the previous chord in ascending order, then
    a new chord of the triad's three pitch classes in octave 3 or 4 at velocity 100 on channel 1.
    Returns the new chord's notes.
*/
std::vector<int> checkBarLine (const std::vector<juce::MidiMessage>& messages, const std::vector<int>& previousChord)
{
    std::vector<int> offs, ons;
    std::set<int> pitchClasses;

    for (const auto& message : messages)
    {
        EXPECT_EQ (message.getChannel(), 1);

        if (message.isNoteOff())
        {
            EXPECT_TRUE (ons.empty()) << "note-off after the new chord's note-ons";
            offs.push_back (message.getNoteNumber());
        }
        else if (message.isNoteOn())
        {
            EXPECT_EQ (message.getVelocity(), 100);
            EXPECT_GE (message.getNoteNumber(), 48);
            EXPECT_LE (message.getNoteNumber(), 71);
            ons.push_back (message.getNoteNumber());
            pitchClasses.insert (message.getNoteNumber() % 12);
        }
    }

    auto sortedPrevious = previousChord;
    std::sort (sortedPrevious.begin(), sortedPrevious.end());
    EXPECT_EQ (offs, sortedPrevious);
    EXPECT_EQ (ons.size(), 3u);
    EXPECT_EQ (pitchClasses, (std::set<int> { 0, 4, 7 }));
    return ons;
}
} // namespace

//==============================================================================
TEST_P (HostedGenerator, BlockPassesAudioAndMidiUnchanged)
{
    juce::MidiBuffer input;
    input.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90), 3);
    input.addEvent (juce::MidiMessage::controllerEvent (1, 7, 64), 10);
    input.addEvent (juce::MidiMessage::pitchWheel (3, 8192), 20);
    input.addEvent (juce::MidiMessage::noteOff (1, 60, (juce::uint8) 0), 200);

    const auto events = plugin.processBlock (blockSize, input);
    EXPECT_TRUE (audioPassedUnchanged (plugin));
    expectPassedThrough (GetParam(), events, input, 0);
}

//==============================================================================
TEST_P (HostedGenerator, FreeRunningChordsStartOnEveryBarLineFromPreparation)
{
    struct Case
    {
        const char* name;
        float discardNotes;
    };

    for (const auto& c : { Case { "incoming notes kept", 0.0f }, Case { "incoming notes discarded", 1.0f } })
    {
        SCOPED_TRACE (c.name);
        // A fresh instance: one prepared again would release the last case's chord first.
        HostedPlugin fresh (GetParam());
        ASSERT_TRUE (fresh.isLoaded()) << fresh.loadError;
        fresh.setTempo (960.0, 4, 4);
        fresh.setParameter ("Synch Time", 0.0f);
        fresh.setParameter ("Discard Notes", c.discardNotes);
        fresh.prepare (sampleRate, blockSize);

        const auto events = bySample (fresh.run (12, blockSize, feedTriad));

        std::vector<juce::int64> samples;

        for (const auto& entry : events)
            samples.push_back (entry.first);

        // The bar clock starts 24 samples later into each block per bar, so the third bar is
        // the first whose release point (800 samples in, at the default staccato 0.2) falls in
        // a block before the bar line's: its release goes out at that block's last sample.
        const auto expectedSamples = c.discardNotes > 0.5f ? std::vector<juce::int64> { 1000, 2000, 2815, 3000 }
                                                           : std::vector<juce::int64> { 0, 1000, 2000, 2815, 3000 };
        ASSERT_EQ (samples, expectedSamples);

        if (c.discardNotes < 0.5f)
        {
            EXPECT_EQ (events.at (0).size(), 3u);
        }

        auto chord = checkBarLine (events.at (1000), {});
        chord = checkBarLine (events.at (2000), chord);

        std::vector<int> released;

        for (const auto& message : events.at (2815))
            if (message.isNoteOff())
                released.push_back (message.getNoteNumber());

        auto sortedChord = chord;
        std::sort (sortedChord.begin(), sortedChord.end());
        EXPECT_EQ (released, sortedChord);
        EXPECT_EQ (events.at (2815).size(), 3u);

        checkBarLine (events.at (3000), chord);
    }
}

// With the timeline followed, the bar clock runs from the host position minus the block length,
// so every chord starts one block after the host's bar line (1,000 -> 1,256).
TEST_P (HostedGenerator, SynchronisedChordsStartOneBlockAfterTheHostsBarLine)
{
    plugin.playHead.timeInSamples = 0;
    const auto events = plugin.run (12, blockSize, feedTriad);

    EXPECT_EQ (hostedNoteOnSamples (events), (std::vector<juce::int64> { 0, 1256, 2256 }));
}

TEST_P (HostedGenerator, StaccatoReleasesTheChordWithinTheBar)
{
    // Release point half way: the bar from 1,000 to 2,000 releases at the last samples of the
    // blocks that pass 1,500, then again at the bar line.
    plugin.setParameter ("Synch Time", 0.0f);
    plugin.setParameter ("Staccato", 0.5f);
    plugin.prepare (sampleRate, blockSize);

    std::set<juce::int64> noteOffSamples;

    for (const auto& event : plugin.run (8, blockSize, feedTriad))
        if (event.message.isNoteOff())
            noteOffSamples.insert (event.sample);

    EXPECT_EQ (noteOffSamples, (std::set<juce::int64> { 1535, 1791, 2000 }));
}

//==============================================================================
TEST_P (HostedGenerator, BypassedInstancePassesEverythingAndCapturesNothing)
{
    struct Case
    {
        const char* name;
        bool throughBypassedProcessing; // else the host automates the "Bypass" parameter
    };

    for (const auto& c : { Case { "bypassed processing", true }, Case { "Bypass parameter", false } })
    {
        if (c.throughBypassedProcessing && GetParam() == HostedFormat::lv2)
            continue; // the LV2 host's bypassed processing is its Bypass parameter's (Lv2HostedTests.cpp)

        SCOPED_TRACE (c.name);
        plugin.setParameter ("Synch Time", 0.0f);
        plugin.prepare (sampleRate, blockSize);

        if (! c.throughBypassedProcessing)
            plugin.setParameter ("Bypass", 1.0f);

        for (int block = 0; block < 12; ++block)
        {
            juce::MidiBuffer input;
            feedTriad (block, input);
            input.addEvent (juce::MidiMessage::controllerEvent (1, 1, 33), 17);

            const auto events = plugin.processBlock (blockSize, input, c.throughBypassedProcessing);
            ASSERT_TRUE (audioPassedUnchanged (plugin)) << "block " << block;
            expectPassedThrough (GetParam(), events, input, (juce::int64) block * blockSize);
        }

        // Back on: nothing was captured while bypassed, so the pool is empty and stays silent.
        if (! c.throughBypassedProcessing)
            plugin.setParameter ("Bypass", 0.0f);

        EXPECT_TRUE (plugin.run (12, blockSize).empty());
        EXPECT_EQ (plugin.instance->getBypassParameter()->getValue(), 0.0f);
    }
}

TEST_P (HostedGenerator, FreeRunningClockStandsStillWhileBypassed)
{
    if (GetParam() == HostedFormat::lv2)
        GTEST_SKIP() << "the LV2 host's bypassed processing runs the plug-in (Lv2HostedTests.cpp)";

    plugin.setParameter ("Synch Time", 0.0f);
    plugin.prepare (sampleRate, blockSize);

    juce::MidiBuffer triad;
    feedTriad (0, triad);
    plugin.processBlock (blockSize, triad);

    EXPECT_TRUE (hostedNoteOns (plugin.run (4, blockSize, {}, true)).empty());

    // 256 samples were counted before the bypass; the bar line comes 744 samples into the
    // processing after it: in the third block, at sample 5 * 256 + 744 = 2,024.
    EXPECT_EQ (hostedNoteOnSamples (plugin.run (4, blockSize)), (std::vector<juce::int64> { 2024 }));
}

INSTANTIATE_TEST_SUITE_P (Formats, HostedGenerator, testing::ValuesIn (builtHostedFormats()), HostedFormatName());
