#include "HardeningHost.h"
#include "NordwispAudioProcessor.h"
#include "ParameterHandles.h"
#include "ProcessMemory.h"

#include <gtest/gtest.h>

namespace
{
// An hour at 48 kHz with a host that does everything a DAW may do while playing: blocks of random
// size, automation of every parameter, tempo and signature changes, relocations and notes coming
// in on any channel but the plug-in's own.
TEST (Soak, HourOfRandomHostingKeepsNotesAndMemoryInBounds)
{
    constexpr double sampleRate = 48000.0;
    constexpr juce::int64 hour = (juce::int64) 3600 * 48000;
    constexpr int maxBlock = 2048;

    NordwispAudioProcessor processor;
    hardening::ScriptedPlayHead playHead;
    processor.setPlayHead (&playHead);
    processor.prepareToPlay (sampleRate, maxBlock);

    // The longest bar this host can make: 7/2 at 60 bpm, 14 seconds. A timeline change (tempo,
    // signature, relocation, sync_time) can move the next bar line away by at most one bar, so
    // with changes at least a bar and a block apart no note may sound longer than twice that.
    const auto longestBar = (juce::int64) NordwispChordGenerator::computeBarLength ({ 60.0, 7, 2, 0 }, sampleRate);
    const auto changeSpacing = longestBar + maxBlock;
    hardening::NoteLedger ledger (2 * changeSpacing);

    juce::Random random (0x4e445750);
    juce::AudioBuffer<float> audio (2, maxBlock);
    audio.clear();
    juce::MidiBuffer midi, input;
    midi.ensureSize (4096);
    input.ensureSize (4096);
    std::vector<hardening::Event> generated;
    generated.reserve (256);

    const int denominators[] = { 2, 4, 8 };
    auto bpm = 120.0;
    auto signature = std::pair (4, 4);
    juce::int64 hostPosition = 0;
    juce::int64 lastChange = 0;
    long heapAfterWarmUp = -1; // kB in use
    int chords = 0;
    auto& parameters = processor.getParameters();

    for (juce::int64 now = 0; now < hour;)
    {
        const auto numSamples = random.nextInt (500) == 0 ? 0 : random.nextInt ({ 1, maxBlock + 1 });

        // Automation of the parameters that leave the timeline alone, several times a second.
        if (random.nextInt (4) == 0)
        {
            const int index[] = { 0, 1, 3, 4, 5 };
            parameters[index[random.nextInt (5)]]->setValueNotifyingHost (random.nextFloat());
        }

        if (now - lastChange >= changeSpacing && random.nextInt (64) == 0)
        {
            lastChange = now;

            switch (random.nextInt (4))
            {
                case 0:
                    bpm = 60.0 + random.nextDouble() * 180.0;
                    break;
                case 1:
                    signature = { random.nextInt ({ 1, 8 }), denominators[random.nextInt (3)] };
                    break;
                case 2:
                    hostPosition = random.nextInt64() & 0xffffffffffll;
                    break;
                default:
                    parameters[2]->setValueNotifyingHost (ParameterHandles (processor).syncTime.get() ? 0.0f : 1.0f);
                    break;
            }
        }

        playHead.set (bpm, signature, hostPosition);

        midi.clear();

        if (numSamples > 0 && random.nextInt (4) == 0)
        {
            for (int i = random.nextInt ({ 1, 4 }); --i >= 0;)
            {
                const auto channel = random.nextInt ({ 2, 17 });
                const auto note = random.nextInt (128);
                const auto offset = random.nextInt (numSamples);

                if (random.nextBool())
                    midi.addEvent (juce::MidiMessage::noteOn (channel, note, (juce::uint8) random.nextInt (128)), offset);
                else
                    midi.addEvent (juce::MidiMessage::noteOff (channel, note), offset);
            }
        }

        input.clear();
        input.addEvents (midi, 0, -1, 0);
        const auto discarded = ParameterHandles (processor).clearMidi.get();

        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, numSamples);
        processor.processBlock (block, midi);

        const auto split = hardening::splitGenerated (input, midi, discarded, generated);
        ASSERT_EQ (split, "") << "block at " << now;

        const auto noteError = ledger.addBlock (generated, now, numSamples);
        ASSERT_EQ (noteError, "");

        if (std::any_of (generated.begin(), generated.end(), [] (const auto& e)
                         { return e.isNoteOn(); }))
            ++chords;

        ASSERT_LE (processor.getChordGenerator().getPitchClassPool().size(), 12);
        ASSERT_LE (processor.getChordGenerator().getSoundingNotes().size(), 10);

        now += numSamples;
        hostPosition += numSamples;

        if (heapAfterWarmUp < 0 && now >= 60 * (juce::int64) sampleRate)
            heapAfterWarmUp = processHeapInUseKilobytes();
    }

    // A run that never played a chord would prove nothing: bars of 2 to 14 seconds make hundreds.
    EXPECT_GT (chords, 300);

    // Nothing on this path allocates once the first minute has passed, so the heap in use must not
    // have grown by more than the odd block. (The heap, not the resident size: that also counts
    // pages first touched late, which a busy machine or an emulator makes more of.)
    const auto heapAtEnd = processHeapInUseKilobytes();
    EXPECT_LE (heapAtEnd - heapAfterWarmUp, 1024) << "grew from " << heapAfterWarmUp << " to " << heapAtEnd << " kB";
}
} // namespace
