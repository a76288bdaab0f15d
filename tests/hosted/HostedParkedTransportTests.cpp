#include "HostedVst3.h"
#include "ParkedTransportCases.h"

#include <gtest/gtest.h>

#include <algorithm>

// Through the loaded bundle: a transport that stands still with "Synch Time" on, and a chord
// that is sounding when the host activates the plug-in again.

namespace
{
using namespace Steinberg;

// 960 bpm in 4/4 at 4 kHz: a bar of exactly 1,000 samples, in blocks of 256.
constexpr double sampleRate = 4000.0;
constexpr int blockSize = parkedTransportBlockSize;
constexpr Vst::ParamID syncTimeId = 494557681;
constexpr Vst::ParamID clearMidiId = 1414467027;
constexpr Vst::ParamID staccatoId = 1302439964;

/** What the plug-in sent in a stretch of blocks, at host position plus offset. */
struct Sent
{
    std::vector<juce::int64> noteOns, noteOffs;
};

/** An activated instance of the bundle, driven block by block. */
struct Session
{
    explicit Session (HostedVst3Module& module) :
        plugin (module)
    {
        activated = plugin.isValid() && plugin.activate (sampleRate, blockSize);
    }

    ~Session() { plugin.deactivate(); }

    /** One block at a host position, playing or stopped; the very first carries a C major triad
        and sets the release point half-way through the bar. The input and the parameter changes
        can be the test's own.
    */
    std::vector<Vst::Event> block (juce::int64 position, bool playing, Sent& sent, HostedEventList* input = nullptr, HostedParameterChanges* parameterChanges = nullptr)
    {
        auto context = HostedVst3Instance::makeContext (sampleRate, position, 960.0, 4, 4);

        if (! playing)
            context.state &= ~(uint32) Vst::ProcessContext::kPlaying;

        HostedEventList in;
        HostedParameterChanges changes;

        if (blocksRun++ == 0)
        {
            changes.add (clearMidiId, 0, 1.0);
            changes.add (staccatoId, 0, 0.5);

            for (const auto pitch : { 60, 64, 67 })
                in.addNoteOn (0, 0, pitch, 0.8f);
        }

        const auto events = plugin.process (blockSize,
                                            input != nullptr ? input : &in,
                                            parameterChanges != nullptr ? parameterChanges : &changes,
                                            &context)
                                .events;

        for (const auto& e : events)
        {
            if (e.type == Vst::Event::kNoteOnEvent)
                sent.noteOns.push_back (position + e.sampleOffset);
            else if (e.type == Vst::Event::kNoteOffEvent)
                sent.noteOffs.push_back (position + e.sampleOffset);
        }

        return events;
    }

    HostedVst3Instance plugin;
    bool activated = false;
    int blocksRun = 0;
};

std::vector<juce::int64> distinct (std::vector<juce::int64> samples)
{
    samples.erase (std::unique (samples.begin(), samples.end()), samples.end());
    return samples;
}
} // namespace

TEST (HostedParkedTransport, StoppedTransportReleasesOnceAndStartsAgainAsAMovingOne)
{
    for (const auto& c : parkedTransportCases())
    {
        SCOPED_TRACE (c.where);
        HostedVst3Module module;
        Session session (module);
        ASSERT_TRUE (session.activated);
        Sent before;

        for (auto position = c.parkedAt % blockSize; position <= c.parkedAt; position += blockSize)
            session.block (position, true, before);

        ASSERT_EQ (distinct (before.noteOns), (std::vector<juce::int64> { c.chordBefore }));

        // The first stopped block releases the chord at its first sample; the rest send nothing.
        Sent stopped;

        for (int i = 0; i < 4; ++i)
            session.block (c.parkedAt, false, stopped);

        EXPECT_TRUE (stopped.noteOns.empty());
        EXPECT_EQ (stopped.noteOffs, (std::vector<juce::int64> (3, c.parkedAt)));

        Sent after;

        for (auto position = c.parkedAt + blockSize; position <= 2048; position += blockSize)
            session.block (position, true, after);

        EXPECT_EQ (distinct (after.noteOns), c.startsAfter);
        EXPECT_EQ (distinct (after.noteOffs), c.releasesAfter);
    }
}

TEST (HostedParkedTransport, ReactivationReleasesTheSoundingChordAheadOfTheFirstBlocksInput)
{
    HostedVst3Module module;
    Session session (module);
    ASSERT_TRUE (session.activated);
    auto& plugin = session.plugin;
    Sent sent;

    for (juce::int64 position = 0; position <= 1024; position += blockSize)
        session.block (position, true, sent);

    ASSERT_EQ (distinct (sent.noteOns), (std::vector<juce::int64> { 1256 }));
    ASSERT_EQ (sent.noteOns.size(), 3u);

    // Switched off and on in the chain, at a new block size; input kept this time.
    plugin.deactivate();
    ASSERT_TRUE (plugin.activate (sampleRate, 2 * blockSize));
    HostedParameterChanges keepInput;
    keepInput.add (clearMidiId, 0, 0.0);
    keepInput.add (syncTimeId, 0, 0.0);

    HostedEventList input;
    input.addNoteOn (0, 3, 70, 0.5f);
    input.addNoteOn (5, 3, 71, 0.5f);
    Sent afterwards;
    const auto first = session.block (0, true, afterwards, &input, &keepInput);

    // The chord's three note-offs on channel 1 at the first sample, then the input as it came.
    ASSERT_EQ (first.size(), 5u);

    for (int i = 0; i < 3; ++i)
    {
        ASSERT_EQ (first[(size_t) i].type, Vst::Event::kNoteOffEvent);
        EXPECT_EQ (first[(size_t) i].sampleOffset, 0);
        EXPECT_EQ (first[(size_t) i].noteOff.channel, 0);
    }

    EXPECT_EQ (first[3].type, Vst::Event::kNoteOnEvent);
    EXPECT_EQ (first[3].sampleOffset, 0);
    EXPECT_EQ (first[3].noteOn.pitch, 70);
    EXPECT_EQ (first[4].sampleOffset, 5);
    EXPECT_EQ (first[4].noteOn.pitch, 71);

    // Once only, and the pool was emptied: the next bar line draws from the new input alone.
    Sent later;

    for (juce::int64 position = blockSize; position <= 1024; position += blockSize)
        session.block (position, true, later);

    EXPECT_TRUE (later.noteOffs.empty());
    EXPECT_EQ (distinct (later.noteOns), (std::vector<juce::int64> { 1000 }));
}
