#pragma once

#include "NordwispChordGenerator.h"
#include "NordwispParameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

//==============================================================================
/** The Nordwisp plug-in: passes audio through, collects the pitch classes of incoming note-ons
    and plays a new random chord from them at every bar line of the host's tempo.
*/
class NordwispAudioProcessor : public juce::AudioProcessor
{
public:
    NordwispAudioProcessor();
    ~NordwispAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) NORDWISP_NONBLOCKING override;
    using AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /** The generator, to look at: what it holds that no host can see. */
    const NordwispChordGenerator& getChordGenerator() const noexcept { return generator; }

    juce::AudioProcessorValueTreeState parameters;

private:
    // Holds the parameter objects, looked up by ID once when it is built, and reads them on the
    // audio thread, one atomic load per read.
    NordwispChordGenerator generator;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NordwispAudioProcessor)
};
