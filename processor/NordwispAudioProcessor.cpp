#include "NordwispAudioProcessor.h"
#include "NordwispAudioProcessorEditor.h"

#include <cmath>

//==============================================================================
NordwispAudioProcessor::NordwispAudioProcessor() :
    AudioProcessor (BusesProperties()
                        .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                        .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
    parameters (*this, nullptr, juce::Identifier ("Nordwisp"), NordwispParameters::createParameterLayout()),
    generator (NordwispChordGenerator::Parameters::findIn (parameters))
{
}

NordwispAudioProcessor::~NordwispAudioProcessor() = default;

//==============================================================================
const juce::String NordwispAudioProcessor::getName() const { return "Nordwisp"; }

double NordwispAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool NordwispAudioProcessor::acceptsMidi() const { return true; }
bool NordwispAudioProcessor::producesMidi() const { return true; }
bool NordwispAudioProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* NordwispAudioProcessor::createEditor()
{
    return new NordwispAudioProcessorEditor (*this, parameters);
}

bool NordwispAudioProcessor::hasEditor() const { return true; }

int NordwispAudioProcessor::getNumPrograms() { return 1; }
int NordwispAudioProcessor::getCurrentProgram() { return 0; }
void NordwispAudioProcessor::setCurrentProgram (int) {}
const juce::String NordwispAudioProcessor::getProgramName (int) { return {}; }
void NordwispAudioProcessor::changeProgramName (int, const juce::String&) {}

bool NordwispAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // A bus missing from the proposal counts as disabled, which is the empty set.
    auto channelSetOf = [] (const juce::Array<juce::AudioChannelSet>& buses)
    {
        return buses.isEmpty() ? juce::AudioChannelSet::disabled() : buses.getReference (0);
    };

    const auto out = channelSetOf (layouts.outputBuses);
    const auto in = channelSetOf (layouts.inputBuses);

    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;

    return out == in;
}

//==============================================================================
void NordwispAudioProcessor::prepareToPlay (double sampleRate, int)
{
    generator.prepare (sampleRate);
}

void NordwispAudioProcessor::releaseResources() {}

void NordwispAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    juce::ScopedNoDenormals noDenormals;
    generator.process (buffer.getNumSamples(), midiMessages, getPlayHead());
}

//==============================================================================
void NordwispAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto state = parameters.copyState();

    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void NordwispAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = getXmlFromBinary (data, sizeInBytes);

    if (xml == nullptr || ! xml->hasTagName (parameters.state.getType()))
        return;

    auto newState = juce::ValueTree::fromXml (*xml);

    // A parameter that the saved tree does not mention keeps its current value: give it a child
    // with that value, appended in ID order, before the framework connects the parameters (left
    // to itself it would reset them to their defaults).
    juce::StringArray ids;

    for (auto* parameter : getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            ids.add (withId->paramID);

    ids.sort (false);

    for (const auto& id : ids)
    {
        auto mentioned = false;

        for (const auto& child : newState)
            mentioned = mentioned || child.getProperty ("id").toString() == id;

        if (! mentioned)
        {
            juce::ValueTree child ("PARAM");
            child.setProperty ("id", id, nullptr);
            child.setProperty ("value", (double) parameters.getRawParameterValue (id)->load(), nullptr);
            newState.appendChild (child, nullptr);
        }
    }

    // A value that reads as NaN ("nan" in a damaged or foreign state) has no nearest end of the
    // range to be clamped to, and the parameter would hold NaN and hand it to the host. It counts
    // as a missing value instead, which restores the parameter's default.
    // A damaged element may repeat the attribute, and the tree keeps every copy.
    // A parameter without a value returns to its default. The default goes into the tree too:
    // the framework writes a value back only when the parameter changes, so a parameter that was
    // at its default already would otherwise be saved from now on without one.
    for (auto child : newState)
    {
        const auto id = child.getProperty ("id").toString();

        if (! ids.contains (id))
            continue;

        while (child.hasProperty ("value") && std::isnan ((double) child.getProperty ("value")))
            child.removeProperty ("value", nullptr);

        if (! child.hasProperty ("value"))
        {
            auto* parameter = parameters.getParameter (id);
            child.setProperty ("value", (double) parameter->convertFrom0to1 (parameter->getDefaultValue()), nullptr);
        }
    }

    parameters.replaceState (newState);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new NordwispAudioProcessor();
}
