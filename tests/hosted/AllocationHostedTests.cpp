// Heap allocations that a loaded module makes inside IAudioProcessor::process. The allocator
// entry points are replaced in this executable; the module's calls resolve to them on Linux,
// so the counter sees the module's allocations as well as this binary's. Only the thread that
// armed the counter is counted, so the module's own message and timer threads stay out of it.

#include "DirectVst3Host.h"
#include "HeapCallCounter.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>

namespace
{
namespace VstIds
{
    // The hashed IDs of the string IDs, and the first of the MIDI-controller parameters.
    constexpr Steinberg::Vst::ParamID nNotes = 1665935280;
    constexpr Steinberg::Vst::ParamID clearMidi = 1414467027;
    constexpr Steinberg::Vst::ParamID staccato = 1302439964;
    constexpr Steinberg::Vst::ParamID velocity = 2134260957;
    constexpr Steinberg::Vst::ParamID midiCc0Controller7 = 1835232512 + 7;
    constexpr Steinberg::Vst::ParamID midiCc2PitchBend = 1835232512 + 130 * 2 + 129;
} // namespace VstIds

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

    /** One block of a busy session: notes in, automation on several parameters, MIDI
        controllers and pitch bend through the controller's parameters.
    */
    void fillBlock (DirectVst3::Instance& instance, int blockIndex, int numSamples)
    {
        auto& events = instance.inputEvents;
        auto& changes = instance.inputChanges;
        events.clear();
        changes.clear();

        const auto pitch = (Steinberg::int16) (48 + (blockIndex * 5) % 24);
        events.addNote (true, 0, pitch, 0.8f);
        events.addNote (true, numSamples / 2, (Steinberg::int16) (pitch + 4), 0.6f);
        events.addNote (false, numSamples - 1, pitch, 0.0f);

        changes.add (VstIds::staccato, 0, (blockIndex % 100) / 100.0);
        changes.add (VstIds::staccato, numSamples - 1, ((blockIndex + 1) % 100) / 100.0);
        changes.add (VstIds::nNotes, 0, (blockIndex % 10) / 9.0);
        changes.add (VstIds::velocity, 0, ((blockIndex * 7) % 128) / 127.0);
        changes.add (VstIds::midiCc0Controller7, numSamples / 4, (blockIndex % 128) / 127.0);
        changes.add (VstIds::midiCc2PitchBend, numSamples / 3, 0.5);

        // Discarding the notes now and then sends both kinds of buffer to the output.
        changes.add (VstIds::clearMidi, 0, (blockIndex / 50) % 2 == 0 ? 0.0 : 1.0);
    }
};

TEST_P (AllocationHosted, CounterSeesTheModulesOwnAllocations)
{
    if (! heapCallCountingAvailable)
        GTEST_SKIP() << "a sanitizer's allocator stands in for the counting one";

    DirectVst3::Instance instance (GetParam().path, sampleRate, maxBlockSize);
    ASSERT_TRUE (instance.isReady()) << instance.error;

    // A parameter's text is a new string made inside the module; if the counter missed it, the
    // zero counts below would prove nothing.
    Steinberg::Vst::String128 text {};
    long count = 0;
    {
        ScopedHeapCallCount allocations;
        instance.controller->getParamStringByValue (VstIds::staccato, 0.25, text);
        count = allocations.calls();
    }
    EXPECT_GT (count, 0);
}

TEST_P (AllocationHosted, ProcessingAllocatesNothingAfterTheFirstBlock)
{
    if (! heapCallCountingAvailable)
        GTEST_SKIP() << "a sanitizer's allocator stands in for the counting one";

    DirectVst3::Instance instance (GetParam().path, sampleRate, maxBlockSize);
    ASSERT_TRUE (instance.isReady()) << instance.error;

    // Hosts change the block size between calls (loop points, automation splits); every size up
    // to the maximum must be served from what set-up reserved.
    const int blockSizes[] = { 256, 64, 1024, 1, 333, 1024, 17 };

    fillBlock (instance, 0, 256);
    ASSERT_EQ (instance.process (256), Steinberg::kResultOk);

    // 96,000 samples per bar at 120 bpm: six thousand blocks cover many bar lines and releases.
    long allocations = 0;
    int failedCalls = 0;
    int generatedEvents = 0;

    for (int block = 1; block < 6000; ++block)
    {
        const auto numSamples = blockSizes[(size_t) block % std::size (blockSizes)];
        fillBlock (instance, block, numSamples);

        ScopedHeapCallCount count;
        failedCalls += instance.process (numSamples) != Steinberg::kResultOk ? 1 : 0;
        allocations += count.calls();
        generatedEvents += instance.outputEvents.getEventCount();
    }

    EXPECT_EQ (failedCalls, 0);
    EXPECT_GT (generatedEvents, 0);
    EXPECT_EQ (allocations, 0) << GetParam().name << " allocated during processing calls";
}

INSTANTIATE_TEST_SUITE_P (Bundles, AllocationHosted, testing::ValuesIn (bundles), [] (const testing::TestParamInfo<Bundle>& row)
                          { return std::string (row.param.name); });
} // namespace
