#pragma once

#include "NordwispLv2ParameterPorts.h"
#include "NordwispLv2PlayHead.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include "NordwispLv2Sdk.h"

#include <memory>

#if JUCE_LINUX || JUCE_BSD
namespace juce
{
class MessageThread;
}
#endif

//==============================================================================
/** One instance of Nordwisp.lv2: the plug-in's processor behind the LV2 interface. The host's
    ports (NordwispLv2Ports.h) are read in run(): audio passed through (in place where the host
    hands the same buffer in and out), MIDI events from the input sequence into the processor's
    MidiBuffer at their offsets and the buffer's events written into the output sequence at theirs,
    time:Position into the play head, the parameters' ports when they change, the enabled port as
    the host's bypass, free-wheeling as offline processing, the latency reported.

    run() takes no lock and allocates nothing. The state is the processor's state block, kept by
    the host as an atom:String under the plug-in's URI followed by ":StateString", in the
    framework's base-64 form: what Nordwisp.lv2 has always saved.
*/
class NordwispLv2Plugin
{
public:
    /** Fails (nullptr) where the host lacks what the description requires: a URID map, options
        with the maximum block length, bounded block lengths.
    */
    static std::unique_ptr<NordwispLv2Plugin> create (const char* pluginUri, double sampleRate, const LV2_Feature* const* features);

    /** `ownMessageThread`: whether the instance runs the framework's message loop on a thread of
        its own (in a host), or leaves it to the program that already runs it (the tests).
    */
    NordwispLv2Plugin (const char* pluginUri, double sampleRate, int maximumBlockLength, const LV2_URID_Map& map, bool ownMessageThread = true);
    ~NordwispLv2Plugin();

    void connect (uint32_t port, void* data) noexcept;
    void activate();
    void run (uint32_t numSamples) noexcept;
    void deactivate() noexcept {}

    LV2_State_Status save (LV2_State_Store_Function store, LV2_State_Handle handle);
    LV2_State_Status restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle);

    juce::AudioProcessor& getProcessor() noexcept { return *processor; }
    NordwispLv2ParameterPorts& getParameterPorts() noexcept { return parameterPorts; }
    const NordwispLv2PlayHead& getPlayHead() const noexcept { return playHead; }

    /** A feature of a host's null-terminated list, by URI: whether it is there, and its data. */
    static bool hasFeature (const LV2_Feature* const* features, const char* uri) noexcept;
    static const void* findFeature (const LV2_Feature* const* features, const char* uri) noexcept;

private:
    void readEvents (uint32_t numSamples) noexcept;
    void writeEvents() noexcept;

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
#if JUCE_LINUX || JUCE_BSD
    // The framework's message loop for the instance, on a thread of its own until a window is
    // opened (the window's host then drives it, see NordwispLv2Ui).
    std::unique_ptr<juce::SharedResourcePointer<juce::MessageThread>> messageThread;
#endif

    const double sampleRate;
    const int maximumBlockLength;
    std::unique_ptr<juce::AudioProcessor> processor;
    NordwispLv2ParameterPorts parameterPorts { *processor };
    NordwispLv2PlayHead playHead;

    const LV2_URID midiEventType, objectType, blankType, sequenceType, stringType, stateKey;

    const float* audioIn[NordwispLv2Ports::numAudioChannels] {};
    float* audioOut[NordwispLv2Ports::numAudioChannels] {};
    const LV2_Atom_Sequence* eventsIn = nullptr;
    LV2_Atom_Sequence* eventsOut = nullptr;
    float* latencyPort = nullptr;
    const float* freeWheelingPort = nullptr;
    const float* enabledPort = nullptr;
    bool freeWheeling = false;

    juce::AudioBuffer<float> audio; // refers to the host's output buffers during run()
    float* referredChannels[NordwispLv2Ports::numAudioChannels] {};
    juce::AudioBuffer<float> spareChannels; // for an output the host left unconnected
    juce::MidiBuffer midi;

    JUCE_DECLARE_NON_COPYABLE (NordwispLv2Plugin)
};
