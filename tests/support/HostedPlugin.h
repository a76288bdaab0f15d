#pragma once

// Hosts a built bundle (Nordwisp.vst3 unless told otherwise) through the framework's VST3 hosting,
// as a DAW built on it does: scan the bundle, create an instance, give it a play head, prepare it,
// run blocks and collect the MIDI that comes out. The one way that the hosted tests, the
// benchmarks and the hardening tests load a bundle.

#include "HostedModuleFiles.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include "ScriptedPlayHead.h"

#include <functional>
#include <memory>
#include <vector>

//==============================================================================
/** A MIDI message that left the plug-in, at its sample counted from the first block after the
    last prepare().
*/
struct HostedMidiEvent
{
    juce::int64 sample = 0;
    juce::MidiMessage message;
};

//==============================================================================
/** The processor's parameter of the given name ("Density", "MIDI CC 15|129", ...), or nullptr. */
inline juce::AudioProcessorParameter* findHostedParameter (juce::AudioProcessor& processor, const juce::String& name)
{
    for (auto* parameter : processor.getParameters())
        if (parameter->getName (1024) == name)
            return parameter;

    return nullptr;
}

//==============================================================================
class HostedPlugin
{
public:
    /** The bundle's plug-in types as a host's scan finds them. */
    static juce::OwnedArray<juce::PluginDescription> scan (const juce::String& bundle = hostedPluginPath())
    {
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile (types, bundle);
        return types;
    }

    /** The bundle's one plug-in as a host's scan describes it; nullptr (and why) if it lists
        another number of plug-ins.
    */
    static std::unique_ptr<juce::PluginDescription> describe (const juce::String& bundle = hostedPluginPath(),
                                                              juce::String* error = nullptr)
    {
        auto types = scan (bundle);

        if (types.size() == 1)
            return std::make_unique<juce::PluginDescription> (*types[0]);

        if (error != nullptr)
            *error = "the bundle lists " + juce::String (types.size()) + " plug-ins";

        return nullptr;
    }

    /** A bare instance of a described plug-in, as a host creates it; nullptr if it won't load. */
    static std::unique_ptr<juce::AudioPluginInstance> createInstance (const juce::PluginDescription& description,
                                                                      double sampleRate,
                                                                      int blockSize,
                                                                      juce::String* error = nullptr)
    {
        juce::VST3PluginFormat format;
        juce::String message;
        auto result = format.createInstanceFromDescription (description, sampleRate, blockSize, message);

        if (error != nullptr)
            *error = message;

        return result;
    }

    /** A bare instance of the bundle's one plug-in, as a host creates it; nullptr if it won't load. */
    static std::unique_ptr<juce::AudioPluginInstance> createInstance (double sampleRate = 48000.0,
                                                                      int blockSize = 512,
                                                                      juce::String* error = nullptr,
                                                                      const juce::String& bundle = hostedPluginPath())
    {
        if (const auto description = describe (bundle, error))
            return createInstance (*description, sampleRate, blockSize, error);

        return nullptr;
    }

    HostedPlugin()
    {
        // A playing transport that moves on with every block.
        playHead.sampleRate = 48000.0;
        playHead.playing = true;
        instance = createInstance (playHead.sampleRate, 512, &loadError);

        if (instance != nullptr)
            instance->setPlayHead (&playHead);
    }

    ~HostedPlugin()
    {
        if (instance != nullptr)
            instance->releaseResources();
    }

    bool isLoaded() const { return instance != nullptr; }

    /** Sets up processing and activates, as a host does when playback starts. A prepared instance
        is deactivated first, so every call reaches the plug-in as a fresh activation.
    */
    void prepare (double sampleRate, int blockSize)
    {
        instance->releaseResources();
        playHead.sampleRate = sampleRate;
        instance->prepareToPlay (sampleRate, blockSize);
        samplesProcessed = 0;
    }

    /** The host's tempo and signature for the blocks to come. */
    void setTempo (double bpm, int numerator, int denominator)
    {
        playHead.setTiming (bpm, numerator, denominator);
    }

    /** One block with a recognisable signal on every channel (kept in `lastInput`); gives back the
        MIDI that came out. With `bypassed` the block goes through the host's bypass.
    */
    std::vector<HostedMidiEvent> processBlock (int numSamples, const juce::MidiBuffer& input = {}, bool bypassed = false)
    {
        const auto numChannels = juce::jmax (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels());
        lastInput.setSize (numChannels, numSamples);

        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < numSamples; ++i)
                lastInput.setSample (c, i, (float) (c + 1) * 0.001f * (float) ((samplesProcessed + i) % 500));

        audio.makeCopyOf (lastInput);
        juce::MidiBuffer midi (input);

        if (bypassed)
            instance->processBlockBypassed (audio, midi);
        else
            instance->processBlock (audio, midi);

        std::vector<HostedMidiEvent> events;

        for (const auto metadata : midi)
            events.push_back ({ samplesProcessed + metadata.samplePosition, metadata.getMessage() });

        samplesProcessed += numSamples;

        playHead.advance (numSamples);

        return events;
    }

    /** Blocks of one size; `feed` may fill a block's incoming MIDI before the block runs. */
    std::vector<HostedMidiEvent> run (int numBlocks,
                                      int blockSize,
                                      const std::function<void (int block, juce::MidiBuffer&)>& feed = {},
                                      bool bypassed = false)
    {
        std::vector<HostedMidiEvent> events;

        for (int block = 0; block < numBlocks; ++block)
        {
            juce::MidiBuffer input;

            if (feed)
                feed (block, input);

            for (auto& event : processBlock (blockSize, input, bypassed))
                events.push_back (std::move (event));
        }

        return events;
    }

    /** The host's parameter of the given name, or nullptr. */
    juce::AudioProcessorParameter* findParameter (const juce::String& name) const
    {
        return findHostedParameter (*instance, name);
    }

    /** Sets a parameter the way host automation does; it reaches the plug-in with the next block. */
    void setParameter (const juce::String& name, float normalisedValue)
    {
        if (auto* parameter = findParameter (name))
            parameter->setValueNotifyingHost (normalisedValue);
    }

    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::String loadError;
    ScriptedPlayHead playHead;
    juce::AudioBuffer<float> audio, lastInput;
    juce::int64 samplesProcessed = 0;
};

//==============================================================================
/** The note-ons among the events, in order (a note-on of velocity 0 is a note-off here). */
inline std::vector<HostedMidiEvent> hostedNoteOns (const std::vector<HostedMidiEvent>& events)
{
    std::vector<HostedMidiEvent> result;

    for (const auto& event : events)
        if (event.message.isNoteOn())
            result.push_back (event);

    return result;
}

/** The samples at which note-ons leave, each sample once: where chords start. */
inline std::vector<juce::int64> hostedNoteOnSamples (const std::vector<HostedMidiEvent>& events)
{
    std::vector<juce::int64> samples;

    for (const auto& event : hostedNoteOns (events))
        if (samples.empty() || samples.back() != event.sample)
            samples.push_back (event.sample);

    return samples;
}
