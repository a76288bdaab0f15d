// Heap allocations that a loaded module makes inside IAudioProcessor::process. The allocator
// entry points are replaced in this executable; the module's calls resolve to them on Linux,
// so the counter sees the module's allocations as well as this binary's. Only the thread that
// armed the counter is counted, so the module's own message and timer threads stay out of it.

#include "HeapCallCounter.h"
#include "HostedLv2.h"
#include "HostedVst3.h"
#include "Vst3ParameterIds.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <limits>

namespace
{
namespace Ids = Vst3ParameterIds;

struct Bundle
{
    const char* name;
    const char* path;
};

void PrintTo (const Bundle& bundle, std::ostream* out) { *out << bundle.name; }

const Bundle bundles[] = {
    { "Nordwisp", NORDWISP_VST3_BUNDLE },
#ifdef NORDWISP_NULL_VST3_BUNDLE
    { "NordwispNull", NORDWISP_NULL_VST3_BUNDLE },
#endif
};

class AllocationHosted : public testing::TestWithParam<Bundle>
{
protected:
    static constexpr double sampleRate = 48000.0;
    static constexpr int maxBlockSize = 1024;

    /** A bundle's module loaded, its instance built and set up as a host does before playback,
        with its event buses on and room for the largest block set aside.
    */
    struct Session
    {
        explicit Session (const char* bundle) :
            module (hostedModuleFileIn (juce::File (bundle))), instance (module)
        {
            if (! module.isLoaded())
                error = module.loadError;
            else if (! instance.isValid())
                error = "the factory made no connected component and controller";
            else if (! instance.switchOnEventBuses() || ! instance.activate (sampleRate, maxBlockSize))
                error = "processing set-up refused";
            else
                instance.reserve (maxBlockSize);
        }

        bool isReady() const { return error.isEmpty(); }

        HostedVst3Module module;
        HostedVst3Instance instance;
        juce::String error;
        HostedEventList events;
        HostedParameterChanges changes;
        Steinberg::Vst::ProcessContext context = HostedVst3Instance::makeContext (sampleRate, 0, 120.0, 4, 4);
    };

    /** One block of a busy session: notes in, automation on several parameters, MIDI
        controllers and pitch bend through the controller's parameters.
    */
    static void fillBlock (Session& session, int blockIndex, int numSamples)
    {
        auto& events = session.events;
        auto& changes = session.changes;
        events.clear();
        changes.clear();

        const auto pitch = 48 + (blockIndex * 5) % 24;
        events.addNoteOn (0, 0, pitch, 0.8f);
        events.addNoteOn (numSamples / 2, 0, pitch + 4, 0.6f);
        events.addNoteOff (numSamples - 1, 0, pitch, 0.0f);

        changes.add (Ids::staccato, 0, (blockIndex % 100) / 100.0);
        changes.add (Ids::staccato, numSamples - 1, ((blockIndex + 1) % 100) / 100.0);
        changes.add (Ids::nNotes, 0, (blockIndex % 10) / 9.0);
        changes.add (Ids::velocity, 0, ((blockIndex * 7) % 128) / 127.0);
        changes.add (Ids::midiController (0, 7), numSamples / 4, (blockIndex % 128) / 127.0);
        changes.add (Ids::midiController (2, 129), numSamples / 3, 0.5);

        // Discarding the notes now and then sends both kinds of buffer to the output.
        changes.add (Ids::clearMidi, 0, (blockIndex / 50) % 2 == 0 ? 0.0 : 1.0);
    }

    /** One process call of the session; the host's position moves on after it. */
    static Steinberg::tresult process (Session& session, int numSamples)
    {
        const auto result = session.instance.processReserved (numSamples, &session.events, &session.changes, &session.context);
        session.context.projectTimeSamples += numSamples;
        return result;
    }
};

TEST_P (AllocationHosted, CounterSeesTheModulesOwnAllocations)
{
    if (! heapCallCountingAvailable)
        GTEST_SKIP() << "a sanitizer's allocator stands in for the counting one";

    Session session (GetParam().path);
    ASSERT_TRUE (session.isReady()) << session.error;

    // A parameter's text is a new string made inside the module; if the counter missed it, the
    // zero counts below would prove nothing.
    Steinberg::Vst::String128 text {};
    long count = 0;
    {
        ScopedHeapCallCount allocations;
        session.instance.controller->getParamStringByValue (Ids::staccato, 0.25, text);
        count = allocations.calls();
    }
    EXPECT_GT (count, 0);
}

TEST_P (AllocationHosted, ProcessingAllocatesNothingAfterTheFirstBlock)
{
    if (! heapCallCountingAvailable)
        GTEST_SKIP() << "a sanitizer's allocator stands in for the counting one";

    Session session (GetParam().path);
    ASSERT_TRUE (session.isReady()) << session.error;

    // Hosts change the block size between calls (loop points, automation splits); every size up
    // to the maximum must be served from what set-up reserved.
    const int blockSizes[] = { 256, 64, 1024, 1, 333, 1024, 17 };

    fillBlock (session, 0, 256);
    ASSERT_EQ (process (session, 256), Steinberg::kResultOk);

    // 96,000 samples per bar at 120 bpm: six thousand blocks cover many bar lines and releases.
    long allocations = 0;
    int failedCalls = 0;
    int generatedEvents = 0;

    for (int block = 1; block < 6000; ++block)
    {
        const auto numSamples = blockSizes[(size_t) block % std::size (blockSizes)];
        fillBlock (session, block, numSamples);

        ScopedHeapCallCount count;
        failedCalls += process (session, numSamples) != Steinberg::kResultOk ? 1 : 0;
        allocations += count.calls();
        generatedEvents += session.instance.outputEvents.getEventCount();
    }

    EXPECT_EQ (failedCalls, 0);
    EXPECT_GT (generatedEvents, 0);
    EXPECT_EQ (allocations, 0) << GetParam().name << " allocated during processing calls";
}

#if JUCE_PLUGINHOST_LV2 && defined(NORDWISP_LV2_BUNDLE)
// The LV2's run takes changed port values (also ones it clamps, and NaN that it passes over)
// without a heap call, as hosts built on lilv run it.
TEST (AllocationHostedLv2, RunWithChangingPortsAllocatesNothing)
{
    if (! heapCallCountingAvailable)
        GTEST_SKIP() << "a sanitizer's allocator stands in for the counting one";

    HostedLv2Instance plugin;
    ASSERT_TRUE (plugin.isLoaded());

    {
        // Saving the state allocates inside the module: the counter sees the module's calls.
        ScopedHeapCallCount count;
        const auto state = plugin.saveState();
        EXPECT_GT (count.calls(), 0);
    }

    plugin.run();
    long allocations = 0;

    for (int block = 0; block < 400; ++block)
    {
        plugin.port ("n_notes") = (float) (block % 12); // 0 and 11 are clamped
        plugin.port ("velocity") = block % 5 == 0 ? std::numeric_limits<float>::quiet_NaN() : (float) (block % 128);
        plugin.port ("sync_time") = (float) (block % 2);
        plugin.port ("staccato") = (float) (block % 100) / 99.0f;

        plugin.prepareRun();
        {
            ScopedHeapCallCount count;
            plugin.runPrepared();
            allocations += count.calls();
        }
    }

    EXPECT_NEAR (plugin.heldValues()["n_notes"], 3.0f, 1.0e-6f); // the last block's 399 % 12
    EXPECT_EQ (allocations, 0) << "the LV2 allocated in its run";
}
#endif

INSTANTIATE_TEST_SUITE_P (Bundles, AllocationHosted, testing::ValuesIn (bundles), [] (const testing::TestParamInfo<Bundle>& row)
                          { return std::string (row.param.name); });
} // namespace
