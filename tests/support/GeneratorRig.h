#pragma once

#include "NordwispAudioProcessor.h"
#include "ParameterHandles.h"
#include "ScriptedPlayHead.h"

#include <algorithm>
#include <initializer_list>
#include <ostream>
#include <vector>

//==============================================================================
/** One MIDI event that left processBlock, at its absolute sample position (counted from the
    first block after prepareToPlay).
*/
struct OutputEvent
{
    juce::int64 sample = 0;
    int numBytes = 0;
    int byte0 = 0, byte1 = 0, byte2 = 0;

    bool isNoteOn() const { return numBytes == 3 && (byte0 & 0xf0) == 0x90; }
    bool isNoteOff() const { return numBytes == 3 && (byte0 & 0xf0) == 0x80; }
    int channel() const { return (byte0 & 0x0f) + 1; }
    int note() const { return byte1; }
    int velocity() const { return byte2; }

    bool operator== (const OutputEvent& other) const
    {
        return sample == other.sample && numBytes == other.numBytes && byte0 == other.byte0 && byte1 == other.byte1 && byte2 == other.byte2;
    }
};

inline void PrintTo (const OutputEvent& e, std::ostream* os)
{
    *os << "@" << e.sample << " [" << std::hex << e.byte0 << " " << e.byte1 << " " << e.byte2 << std::dec << "]";
}

/** Drives a NordwispAudioProcessor the way the plug-in client does: a scripted play head, blocks
    of a chosen length, and the output MIDI collected with absolute sample positions. By default
    the play head reports each block's start as the host position, as a playing transport does.
*/
class GeneratorRig
{
public:
    /** 500 Hz at the play head's default 120 bpm in 4/4 makes bars of exactly 1,000 samples. */
    explicit GeneratorRig (double sampleRate = 500.0)
    {
        processor.setPlayHead (&playHead);
        prepare (sampleRate);
    }

    ~GeneratorRig() { processor.setPlayHead (nullptr); }

    void prepare (double sampleRate)
    {
        processor.prepareToPlay (sampleRate, maxBlockSize);
        position = 0;
    }

    /** Sets a parameter in its own units, through the normalised value as a host does. */
    void setParameter (const juce::String& id, float value) { ::setParameter (processor, id, value); }

    std::vector<OutputEvent> runBlock (int numSamples, const juce::MidiBuffer& incoming = {})
    {
        if (transportFollowsBlocks)
            playHead.timeInSamples = position;

        audio.setSize (2, numSamples, false, true, true);
        midi = incoming;
        processor.processBlock (audio, midi);

        std::vector<OutputEvent> events;

        for (const auto metadata : midi)
        {
            OutputEvent e;
            e.sample = position + metadata.samplePosition;
            e.numBytes = metadata.numBytes;
            e.byte0 = metadata.numBytes > 0 ? metadata.data[0] : 0;
            e.byte1 = metadata.numBytes > 1 ? metadata.data[1] : 0;
            e.byte2 = metadata.numBytes > 2 ? metadata.data[2] : 0;
            events.push_back (e);
        }

        position += numSamples;
        return events;
    }

    /** Runs blocks of one length and returns all their events in order. */
    std::vector<OutputEvent> runBlocks (int count, int blockSize)
    {
        std::vector<OutputEvent> all;

        for (int i = 0; i < count; ++i)
        {
            const auto events = runBlock (blockSize);
            all.insert (all.end(), events.begin(), events.end());
        }

        return all;
    }

    /** What the generator holds that no host sees: the pool, the sounding chord, the clock. */
    const NordwispChordGenerator& generator() const { return processor.getChordGenerator(); }

    static constexpr int maxBlockSize = 4096;

    NordwispAudioProcessor processor;
    ParameterHandles handles { processor };
    ScriptedPlayHead playHead;
    juce::AudioBuffer<float> audio { 2, maxBlockSize };
    juce::MidiBuffer midi;
    juce::int64 position = 0;
    bool transportFollowsBlocks = true;
};

//==============================================================================
/** Note-ons (velocity 100) for the given pitch classes, in the octave from 60 up. They come on
    channel 16 so that, passed through, they are never taken for the generator's own (channel 1).
*/
inline juce::MidiBuffer noteOnsFor (std::initializer_list<int> pitchClasses, int offset = 0)
{
    juce::MidiBuffer buffer;

    for (const auto pc : pitchClasses)
        buffer.addEvent (juce::MidiMessage::noteOn (16, 60 + pc, (juce::uint8) 100), offset);

    return buffer;
}

/** The distinct sample positions that satisfy the predicate, ascending. */
template <typename Predicate>
std::vector<juce::int64> samplesWhere (const std::vector<OutputEvent>& events, Predicate predicate)
{
    std::vector<juce::int64> samples;

    for (const auto& e : events)
        if (predicate (e) && (samples.empty() || samples.back() != e.sample))
            samples.push_back (e.sample);

    return samples;
}

/** Where the generator (always on channel 1) started chords. */
inline std::vector<juce::int64> chordStarts (const std::vector<OutputEvent>& events)
{
    return samplesWhere (events, [] (const OutputEvent& e)
                         { return e.isNoteOn() && e.channel() == 1; });
}

/** Where the generator sent note-offs. */
inline std::vector<juce::int64> releaseSamples (const std::vector<OutputEvent>& events)
{
    return samplesWhere (events, [] (const OutputEvent& e)
                         { return e.isNoteOff() && e.channel() == 1; });
}

inline std::vector<int> toVector (const juce::SortedSet<int>& set)
{
    return { set.begin(), set.end() };
}
