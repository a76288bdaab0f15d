// Hands setStateInformation any bytes at all, and bytes behind a sound "VC2!" header so that the
// XML inside gets explored too. Whatever comes in: no crash, no undefined behaviour, parameters
// within their ranges, and a state that still saves.

#include "NordwispAudioProcessor.h"
#include "ParameterHandles.h"

#include <cstdio>
#include <cstdlib>

// libFuzzer's entry points, which no header of its declares.
extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    juce::MessageManager::getInstance();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static NordwispAudioProcessor processor;

    // An odd first byte asks for a correct header in front of the rest, so that the fuzzer need not
    // find the magic number and the length field by itself.
    if (size > 0 && (data[0] & 1) != 0)
    {
        juce::MemoryBlock block;
        block.append ("VC2!", 4);
        const auto length = (juce::uint32) (size - 1);
        const juce::uint8 le[] = { (juce::uint8) length, (juce::uint8) (length >> 8), (juce::uint8) (length >> 16), (juce::uint8) (length >> 24) };
        block.append (le, 4);
        block.append (data + 1, size - 1);
        processor.setStateInformation (block.getData(), (int) block.getSize());
    }
    else
    {
        processor.setStateInformation (data, (int) size);
    }

    const ParameterHandles read (processor);
    const auto inRange = read.nNotes.get() >= 1 && read.nNotes.get() <= 10 && read.velocity.get() >= 0 && read.velocity.get() <= 127 && read.octave.get() >= -1 && read.octave.get() <= 6 && read.staccato.get() >= 0.0f && read.staccato.get() <= 1.0f;

    if (! inRange)
    {
        std::fprintf (stderr, "a restored parameter lies outside its range\n");
        std::abort();
    }

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);

    if (saved.getSize() < 9 || std::memcmp (saved.getData(), "VC2!", 4) != 0)
    {
        std::fprintf (stderr, "the state no longer saves\n");
        std::abort();
    }

    return 0;
}
