/*
 * Counts heap calls made during processBlock and expects none. The first test proves that the
 * counter notices allocations, reallocations and frees, without which a count of zero would mean
 * nothing. The second drives a GeneratorRig through 2,000 random blocks, changing parameters,
 * tempo and input between them, and counts only around the call itself. Both are skipped where a
 * sanitizer's allocator has taken over.
 */
#include <gtest/gtest.h>

#include "GeneratorRig.h"
#include "HeapCallCounter.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <random>

//==============================================================================
TEST (RealtimeSafety, HeapCallCounterSeesNewDeleteAndRealloc)
{
    if (! heapCallCountingAvailable)
        GTEST_SKIP() << "a sanitizer's allocator stands in for the counting one";

    long calls = 0;

    {
        ScopedHeapCallCount counting;
        auto values = std::make_unique<std::vector<int>> (100);
        juce::HeapBlock<int> block;
        block.realloc (10);
        block.realloc (1000);
        values.reset();
        // Read before the scope ends, so the block's own release is not in the count. The vector
        // object and its storage are two allocations and two frees, and the block adds two more
        // calls, so five is a lower bound with one to spare.
        calls = counting.calls();
    }

    EXPECT_GE (calls, 5);
}

TEST (RealtimeSafety, ProcessBlockNeverTouchesTheHeap)
{
    if (! heapCallCountingAvailable)
        GTEST_SKIP() << "a sanitizer's allocator stands in for the counting one";

    std::srand (11);
    // Fixed seeds repeat the run on a given standard library, but the distribution's algorithm is
    // not standardised, so another library may draw other values.
    std::mt19937 choices (2024);
    auto pick = [&choices] (int low, int high)
    { return std::uniform_int_distribution<int> (low, high) (choices); };

    GeneratorRig rig; // 1,000-sample bars at 120 bpm
    rig.processor.prepareToPlay (44100.0, 1024);
    rig.prepare (500.0);
    rig.setParameter ("sync_time", 0.0f);
    rig.setParameter ("staccato", 0.6f);

    // As a host does, the buffers are big enough before processing starts.
    juce::AudioBuffer<float> audio (2, 2048);
    juce::MidiBuffer midi;
    midi.ensureSize (8192);

    juce::int64 position = 0;
    auto noteOnsOut = 0, noteOffsOut = 0, heapCalls = 0;

    for (int block = 0; block < 2000; ++block)
    {
        // Between blocks, on this thread: automation, tempo changes and new input.
        if (block % 5 == 0)
            rig.setParameter ("n_notes", (float) pick (1, 10));
        if (block % 7 == 0)
            rig.setParameter ("octave", (float) pick (-1, 6));
        if (block % 9 == 0)
            rig.setParameter ("velocity", (float) pick (0, 127));
        if (block % 11 == 0)
            rig.setParameter ("staccato", (float) pick (0, 100) / 100.0f);
        if (block % 13 == 0)
            rig.setParameter ("clear_midi", (float) pick (0, 1));
        if (block % 97 == 0)
            rig.setParameter ("sync_time", (float) pick (0, 1));
        // Bars run from 4,000 samples at 30 bpm down to 200 at 600 bpm, so a block may hold
        // several bar lines or none.
        if (block % 151 == 0)
            rig.playHead.bpm = (double) pick (30, 600);
        // The host activates the plug-in again: the next block releases the chord that sounded.
        if (block % 173 == 172)
            rig.processor.prepareToPlay (500.0, 2048);

        const auto numSamples = block % 101 == 0 ? 0 : pick (1, 2048);
        audio.setSize (2, numSamples, false, false, true);
        midi.clear();

        for (int i = pick (0, 6); i > 0; --i)
        {
            // An empty block has no valid range to draw from: pick (0, -1) would break the
            // distribution's rule that low must not exceed high.
            const auto offset = numSamples > 0 ? pick (0, numSamples - 1) : 0;
            const auto note = pick (0, 127);

            switch (pick (0, 3))
            {
                case 0:
                case 1:
                    midi.addEvent (juce::MidiMessage::noteOn (pick (1, 16), note, (juce::uint8) pick (0, 127)), offset);
                    break;
                case 2:
                    midi.addEvent (juce::MidiMessage::noteOff (pick (1, 16), note), offset);
                    break;
                default:
                    midi.addEvent (juce::MidiMessage::controllerEvent (1, pick (0, 127), pick (0, 127)), offset);
                    break;
            }
        }

        // The position does not advance after blocks 0, 1 and 2 of every 61, so blocks 61 to 64
        // all report the same one.
        rig.playHead.timeInSamples = position;

        {
            ScopedHeapCallCount counting;
            rig.processor.processBlock (audio, midi);
            heapCalls += counting.calls();
        }

        for (const auto metadata : midi)
        {
            // Masks off the channel, so 0x93 counts as a note-on just like 0x90.
            const auto status = metadata.data[0] & 0xf0;
            noteOnsOut += status == 0x90 ? 1 : 0;
            noteOffsOut += status == 0x80 ? 1 : 0;
        }

        // Now and then the transport stands still for a few blocks.
        if (block % 61 >= 3)
            position += numSamples;
    }

    // The run must have reached the generator's busy paths for the count to mean anything.
    EXPECT_GT (noteOnsOut, 100);
    EXPECT_GT (noteOffsOut, 100);
    EXPECT_EQ (heapCalls, 0);
}
