#include "HostedVst3.h"
#include "Vst3ParameterIds.h"

#include <gtest/gtest.h>

namespace
{
using namespace Steinberg;
using TimedEvent = HostedVst3Instance::TimedEvent;

using BarOf1000Samples::blockSize;
using BarOf1000Samples::sampleRate;
namespace Ids = Vst3ParameterIds;

std::vector<TimedEvent> ofType (const std::vector<TimedEvent>& events, uint16 type)
{
    std::vector<TimedEvent> result;

    for (const auto& e : events)
        if (e.event.type == type)
            result.push_back (e);

    return result;
}

class HostedProcessCall : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (plugin.isValid());
        ASSERT_TRUE (plugin.activate (sampleRate, 4096));
    }

    HostedVst3Module module;
    HostedVst3Instance plugin { module };
};
} // namespace

//==============================================================================
// The host's 0-to-1 velocity becomes roundToInt (127 * v): below 1/254 that is 0, a note-on of
// velocity 0 that leaves again as a note-off and puts nothing into the chord pool.
TEST_F (HostedProcessCall, HostVelocityIsRoundedToMidiAndZeroFeedsNoChord)
{
    struct Case
    {
        float hostVelocity;
        int midiVelocity; // 0: the note passes as a note-off
    };

    for (const auto& c : { Case { 0.5f, 64 }, Case { 1.0f, 127 }, Case { 0.004f, 1 }, Case { 0.003f, 0 }, Case { 0.001f, 0 } })
    {
        SCOPED_TRACE (c.hostVelocity);
        // A fresh instance: one activated again would release the last case's chord first.
        HostedVst3Instance fresh { module };
        ASSERT_TRUE (fresh.isValid());
        ASSERT_TRUE (fresh.activate (sampleRate, blockSize));

        const auto events = fresh.run (4, blockSize, BarOf1000Samples::context(), [&] (int block, HostedEventList& in, HostedParameterChanges& changes)
                                        {
            if (block == 0)
            {
                changes.add (Ids::syncTime, 0, 0.0);
                in.addNoteOn (9, 0, 61, c.hostVelocity);
            } });

        ASSERT_FALSE (events.empty());
        const auto& passed = events.front();
        EXPECT_EQ (passed.sample, 9);

        if (c.midiVelocity > 0)
        {
            ASSERT_EQ (passed.event.type, Vst::Event::kNoteOnEvent);
            EXPECT_EQ (passed.event.noteOn.pitch, 61);
            EXPECT_EQ (passed.event.noteOn.velocity, (float) c.midiVelocity / 127.0f);
        }
        else
        {
            ASSERT_EQ (passed.event.type, Vst::Event::kNoteOffEvent);
            EXPECT_EQ (passed.event.noteOff.pitch, 61);
        }

        // The bar line at 1,000 plays pitch class 1 only if the note counted.
        const auto chordNotes = ofType (std::vector<TimedEvent> (events.begin() + 1, events.end()), Vst::Event::kNoteOnEvent);

        if (c.midiVelocity > 0)
        {
            ASSERT_EQ (chordNotes.size(), 1u);
            EXPECT_EQ (chordNotes[0].sample, 1000);
            EXPECT_EQ (chordNotes[0].event.noteOn.pitch % 12, 1);
        }
        else
        {
            EXPECT_TRUE (chordNotes.empty());
        }
    }
}

TEST_F (HostedProcessCall, ChordNotesReachTheHostOnChannelZeroAtTheirVelocity)
{
    struct Case
    {
        double velocityParameter;
        uint16 eventType;
        float hostVelocity;
    };

    // Velocity 0 makes note-ons of velocity 0, which leave as note-offs.
    for (const auto& c : { Case { 100.0 / 127.0, Vst::Event::kNoteOnEvent, 100.0f / 127.0f }, Case { 0.0, Vst::Event::kNoteOffEvent, 0.0f } })
    {
        SCOPED_TRACE (c.velocityParameter);
        // A fresh instance: one activated again would release the last case's chord first.
        HostedVst3Instance fresh { module };
        ASSERT_TRUE (fresh.isValid());
        ASSERT_TRUE (fresh.activate (sampleRate, blockSize));

        const auto events = fresh.run (4, blockSize, BarOf1000Samples::context(), [&] (int block, HostedEventList& in, HostedParameterChanges& changes)
                                        {
            if (block == 0)
            {
                changes.add (Ids::syncTime, 0, 0.0);
                changes.add (Ids::clearMidi, 0, 1.0);
                changes.add (Ids::velocity, 0, c.velocityParameter);
                in.addNoteOn (0, 0, 60, 0.8f);
            } });

        ASSERT_EQ (events.size(), 1u);
        const auto& chordNote = events[0];
        EXPECT_EQ (chordNote.sample, 1000);
        ASSERT_EQ (chordNote.event.type, c.eventType);

        if (c.eventType == Vst::Event::kNoteOnEvent)
        {
            EXPECT_EQ (chordNote.event.noteOn.channel, 0);
            EXPECT_EQ (chordNote.event.noteOn.velocity, c.hostVelocity);
            EXPECT_EQ (chordNote.event.noteOn.pitch % 12, 0);
        }
        else
        {
            EXPECT_EQ (chordNote.event.noteOff.channel, 0);
            EXPECT_EQ (chordNote.event.noteOff.pitch % 12, 0);
        }
    }
}

//==============================================================================
TEST_F (HostedProcessCall, MidiControllerParameterBecomesAMidiEventAtItsOffset)
{
    struct Case
    {
        const char* name;
        int channel, controller;
        double value;
        bool discardNotes;
        std::optional<std::pair<int, int>> expected; // value, value2 of the controller event
    };

    const Case cases[] {
        { "controller 7 at 0.5", 0, 7, 0.5, false, std::make_pair (64, 0) },
        { "controller 7 at 1.0 is limited", 0, 7, 1.0, false, std::make_pair (127, 0) },
        { "channel pressure", 0, Vst::kAfterTouch, 0.5, false, std::make_pair (64, 0) },
        { "pitch bend 8192 on channel 3", 2, Vst::kPitchBend, 0.5, false, std::make_pair (0, 64) },
        { "dropped with the incoming notes", 0, 7, 0.5, true, std::nullopt },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        HostedEventList in;
        in.addNoteOn (10, 0, 60, 0.8f);

        HostedParameterChanges changes;
        changes.add (Ids::clearMidi, 0, c.discardNotes ? 1.0 : 0.0);
        changes.add (Ids::midiController (c.channel, c.controller), 10, c.value);

        auto context = BarOf1000Samples::context();
        const auto events = plugin.process (blockSize, &in, &changes, &context).events;

        if (! c.expected.has_value())
        {
            EXPECT_TRUE (events.empty());
            continue;
        }

        // The controller event stands before the incoming note at the same offset.
        ASSERT_EQ (events.size(), 2u);
        const auto& controller = events[0];
        ASSERT_EQ (controller.type, Vst::Event::kLegacyMIDICCOutEvent);
        EXPECT_EQ (controller.sampleOffset, 10);
        EXPECT_EQ (controller.midiCCOut.channel, c.channel);
        EXPECT_EQ (controller.midiCCOut.controlNumber, c.controller);
        EXPECT_EQ (controller.midiCCOut.value, c.expected->first);
        EXPECT_EQ (controller.midiCCOut.value2, c.expected->second);
        EXPECT_EQ (events[1].type, Vst::Event::kNoteOnEvent);
        EXPECT_EQ (events[1].sampleOffset, 10);
    }
}

// Every point of a MIDI-controller parameter's queue becomes its own event, where a single event
// at the last point would drop the movement in between.
TEST_F (HostedProcessCall, EveryPointOfAMidiControllerQueueBecomesAnEvent)
{
    HostedParameterChanges changes;
    changes.add (Ids::midiController (0, 7), 5, 0.25);
    changes.add (Ids::midiController (0, 7), 10, 0.5);

    auto context = BarOf1000Samples::context();
    const auto events = plugin.process (blockSize, nullptr, &changes, &context).events;

    ASSERT_EQ (events.size(), 2u);
    EXPECT_EQ (events[0].sampleOffset, 5);
    EXPECT_EQ (events[0].midiCCOut.value, 32);
    EXPECT_EQ (events[1].sampleOffset, 10);
    EXPECT_EQ (events[1].midiCCOut.value, 64);
}

//==============================================================================
// The framework's play head reports the tempo and signature only when the host flags them
// valid; whatever it leaves out reads as 1 bpm and 1/1, as does a block without any context.
// At 4 kHz that is a bar of 960,000 samples instead of the 1,000 of the values themselves.
TEST_F (HostedProcessCall, TimingTheHostDoesNotFlagValidReadsAsOneBeatPerMinuteInOneOne)
{
    auto unflagged = BarOf1000Samples::context();
    unflagged.state = Vst::ProcessContext::kPlaying;

    struct Case
    {
        const char* name;
        std::optional<Vst::ProcessContext> context;
        juce::int64 firstChord;
    };

    const Case cases[] { { "flagged valid", BarOf1000Samples::context(), 1000 },
                         { "tempo and signature not flagged", unflagged, 960000 },
                         { "no context at all", std::nullopt, 960000 } };

    constexpr int longBlock = 4096;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        plugin.deactivate();
        ASSERT_TRUE (plugin.activate (sampleRate, longBlock));

        const auto events = plugin.run (960000 / longBlock + 2, longBlock, c.context, [] (int block, HostedEventList& in, HostedParameterChanges& changes)
                                        {
            if (block == 0)
            {
                changes.add (Ids::syncTime, 0, 0.0);
                changes.add (Ids::clearMidi, 0, 1.0);
                in.addNoteOn (0, 0, 60, 0.8f);
            } });

        const auto noteOns = ofType (events, Vst::Event::kNoteOnEvent);
        ASSERT_FALSE (noteOns.empty());
        EXPECT_EQ (noteOns.front().sample, c.firstChord);
    }
}

TEST_F (HostedProcessCall, SynchronisedClockFollowsAStoppedTransportsPosition)
{
    // The first block at a position decides as a moving transport's would: from the bar line at
    // 1,000 up to one block after it, it starts a chord. The blocks after it at the same position
    // are parked: the first releases the chord at its first sample, none starts one.
    struct Case
    {
        juce::int64 position;
        bool chordInFirstBlock;
    };

    for (const auto& c : { Case { 999, false }, Case { 1000, true }, Case { 1255, true }, Case { 1256, false } })
    {
        SCOPED_TRACE (c.position);
        // A fresh instance: one activated again would release the last case's chord first.
        HostedVst3Instance fresh { module };
        ASSERT_TRUE (fresh.isValid());
        ASSERT_TRUE (fresh.activate (sampleRate, blockSize));

        auto context = BarOf1000Samples::context();
        context.state &= ~(uint32) Vst::ProcessContext::kPlaying;
        context.projectTimeSamples = c.position;

        std::vector<int> blocksWithChord, noteOffsPerBlock;
        std::vector<int32> noteOffOffsets;

        for (int block = 0; block < 4; ++block)
        {
            HostedEventList in;

            if (block == 0)
                in.addNoteOn (0, 0, 60, 0.8f);

            HostedParameterChanges changes;
            changes.add (Ids::clearMidi, 0, 1.0);

            const auto events = fresh.process (blockSize, &in, &changes, &context).events;
            auto noteOffs = 0;

            for (const auto& e : events)
            {
                if (e.type == Vst::Event::kNoteOnEvent && (blocksWithChord.empty() || blocksWithChord.back() != block))
                    blocksWithChord.push_back (block);

                if (e.type == Vst::Event::kNoteOffEvent)
                {
                    ++noteOffs;
                    noteOffOffsets.push_back (e.sampleOffset);
                }
            }

            noteOffsPerBlock.push_back (noteOffs);
        }

        if (c.chordInFirstBlock)
        {
            EXPECT_EQ (blocksWithChord, (std::vector<int> { 0 }));
            EXPECT_EQ (noteOffsPerBlock, (std::vector<int> { 0, 1, 0, 0 }));
            EXPECT_EQ (noteOffOffsets, (std::vector<int32> { 0 }));
        }
        else
        {
            EXPECT_TRUE (blocksWithChord.empty());
            EXPECT_EQ (noteOffsPerBlock, (std::vector<int> { 0, 0, 0, 0 }));
        }
    }
}

//==============================================================================
// The framework's component bypasses from a "Bypass" value of 0.5 up; below that the generator
// runs (here it discards the incoming note), from there the note passes untouched.
TEST_F (HostedProcessCall, BypassTakesEffectFromHalfWay)
{
    struct Case
    {
        double bypass;
        bool bypassed;
    };

    for (const auto& c : { Case { 0.0, false }, Case { 0.3, false }, Case { 0.49, false }, Case { 0.5, true }, Case { 1.0, true } })
    {
        SCOPED_TRACE (c.bypass);

        HostedEventList in;
        in.addNoteOn (5, 0, 60, 0.8f);

        HostedParameterChanges changes;
        changes.add (Ids::clearMidi, 0, 1.0);
        changes.add (Ids::bypass, 0, c.bypass);

        auto context = BarOf1000Samples::context();
        const auto block = plugin.process (blockSize, &in, &changes, &context);

        EXPECT_EQ (block.events.size(), c.bypassed ? 1u : 0u);
        EXPECT_EQ (block.output, block.input);
    }
}
