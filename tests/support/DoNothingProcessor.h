#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** A processor with Nordwisp's buses and MIDI abilities that does nothing: no editor, one unnamed
    program, no state, and a processBlock that leaves audio and MIDI as they came in. The
    do-nothing plug-in and the benchmarks' pass-through are made from it, so that what they cost
    is only what a host and the wrapper cost.
*/
class DoNothingProcessor : public juce::AudioProcessor
{
public:
    DoNothingProcessor() :
        AudioProcessor (BusesProperties()
                            .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                            .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    {
    }

    const juce::String getName() const override { return "DoNothing"; }

    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using AudioProcessor::processBlock;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }
    bool isMidiEffect() const override { return false; }

    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};
