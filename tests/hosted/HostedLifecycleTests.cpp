#include "HostedVst3.h"
#include "Vst3ParameterIds.h"

#include <gtest/gtest.h>

#include <set>

// Which prepareToPlay calls a hosted instance gets cannot be watched from outside the module; it
// shows in the generator, which prepareToPlay gives its sample rate and resets (clock to the start
// of a bar, pool emptied, the sounding chord released in the next block). Without a sample rate
// the generator captures and discards notes but plays nothing.

namespace
{
using namespace Steinberg;
using TimedEvent = HostedVst3Instance::TimedEvent;

using BarOf1000Samples::blockSize;
using BarOf1000Samples::sampleRate;

/** Free-running, incoming notes discarded, one note fed at the first block: whatever comes out
    was generated.
*/
std::vector<TimedEvent> runWithNote (HostedVst3Instance& plugin, int numBlocks, int pitch)
{
    return plugin.run (numBlocks, blockSize, BarOf1000Samples::context(), [pitch] (int block, HostedEventList& in, HostedParameterChanges& changes)
                       {
        if (block == 0)
        {
            changes.add (Vst3ParameterIds::syncTime, 0, 0.0);
            changes.add (Vst3ParameterIds::clearMidi, 0, 1.0);
            in.addNoteOn (0, 0, pitch, 0.8f);
        } });
}

std::vector<juce::int64> noteOnSamples (const std::vector<TimedEvent>& events)
{
    std::vector<juce::int64> samples;

    for (const auto& e : events)
        if (e.event.type == Vst::Event::kNoteOnEvent && (samples.empty() || samples.back() != e.sample))
            samples.push_back (e.sample);

    return samples;
}

std::set<int> pitchClassesOf (const std::vector<TimedEvent>& events)
{
    std::set<int> pitchClasses;

    for (const auto& e : events)
        pitchClasses.insert ((e.event.type == Vst::Event::kNoteOnEvent ? e.event.noteOn.pitch : e.event.noteOff.pitch) % 12);

    return pitchClasses;
}

class HostedLifecycle : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE (plugin.isValid()); }

    HostedVst3Module module;
    HostedVst3Instance plugin { module };
};
} // namespace

//==============================================================================
// Initialisation and processing set-up alone leave the generator without a sample rate: the
// framework calls prepareToPlay only when the component is activated.
TEST_F (HostedLifecycle, OnlyActivationPreparesTheGenerator)
{
    ASSERT_TRUE (plugin.setupProcessing (sampleRate, blockSize));
    ASSERT_TRUE (plugin.switchOnAudioBuses());

    // Not activated yet (a host breaking the order): the note is captured and discarded, so
    // processBlock runs, but no bar line is ever served.
    EXPECT_TRUE (runWithNote (plugin, 12, 60).empty());

    // Activation prepares: chords every 1,000 samples from there, and the pitch class captured
    // before it (C) is forgotten.
    ASSERT_TRUE (plugin.switchOn());
    const auto events = runWithNote (plugin, 12, 64);
    EXPECT_EQ (noteOnSamples (events), (std::vector<juce::int64> { 1000, 2000, 3000 }));
    EXPECT_EQ (pitchClassesOf (events), (std::set<int> { 4 }));
}

TEST_F (HostedLifecycle, EachActivationRestartsTheBarAndReleasesTheChordInTheFirstBlock)
{
    ASSERT_TRUE (plugin.activate (sampleRate, blockSize));

    // A chord of C at 1,000, and the clock 280 samples into the next bar.
    EXPECT_EQ (noteOnSamples (runWithNote (plugin, 5, 60)), (std::vector<juce::int64> { 1000 }));

    plugin.deactivate();
    ASSERT_TRUE (plugin.switchOn());

    // The C gets its note-off at the first sample after the activation, before anything else.
    // The bar starts again there (a continuing clock would serve it at 720), and the C is not
    // drawn again: the pool was emptied.
    const auto events = runWithNote (plugin, 12, 64);
    ASSERT_FALSE (events.empty());
    EXPECT_EQ (events.front().sample, 0);
    ASSERT_EQ (events.front().event.type, Vst::Event::kNoteOffEvent);
    EXPECT_EQ (events.front().event.noteOff.pitch % 12, 0);
    EXPECT_EQ (noteOnSamples (events), (std::vector<juce::int64> { 1000, 2000, 3000 }));

    std::vector<TimedEvent> chords;

    for (const auto& e : events)
        if (e.event.type == Vst::Event::kNoteOnEvent)
            chords.push_back (e);

    EXPECT_EQ (pitchClassesOf (chords), (std::set<int> { 4 }));
}

TEST_F (HostedLifecycle, ActivationTakesTheSampleRateOfTheLastSetup)
{
    ASSERT_TRUE (plugin.activate (sampleRate, blockSize));
    plugin.deactivate();

    // Twice the rate: the same tempo makes a bar of 2,000 samples.
    ASSERT_TRUE (plugin.setupProcessing (2.0 * sampleRate, blockSize));
    ASSERT_TRUE (plugin.switchOn());
    EXPECT_EQ (noteOnSamples (runWithNote (plugin, 12, 60)), (std::vector<juce::int64> { 2000 }));
}
