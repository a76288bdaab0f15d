#include "DoNothingProcessor.h"
#include "NordwispParameters.h"

namespace
{
// Nordwisp's buses and parameters, so that host and wrapper do the same work for both plug-ins,
// and a processBlock that leaves audio and MIDI as they came in.
class NullAudioProcessor : public DoNothingProcessor
{
public:
    NullAudioProcessor()
    {
        for (const auto& info : NordwispParameters::all)
            addParameter (NordwispParameters::createParameter (info).release());
    }

    const juce::String getName() const override { return "NordwispNull"; }

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override
    {
        const auto out = layouts.getMainOutputChannelSet();
        return (out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo()) && out == layouts.getMainInputChannelSet();
    }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NullAudioProcessor)
};
} // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new NullAudioProcessor();
}
