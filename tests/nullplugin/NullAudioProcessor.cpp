#include "DoNothingProcessor.h"

namespace
{
// Nordwisp's buses and parameters, so that host and wrapper do the same work for both plug-ins,
// and a processBlock that leaves audio and MIDI as they came in.
class NullAudioProcessor : public DoNothingProcessor
{
public:
    NullAudioProcessor()
    {
        addParameter (new juce::AudioParameterInt ("n_notes", "Density", 1, 10, 4));
        addParameter (new juce::AudioParameterBool ("clear_midi", "Discard Notes", false));
        addParameter (new juce::AudioParameterBool ("sync_time", "Synch Time", true));
        addParameter (new juce::AudioParameterFloat ("staccato", "Staccato", 0.0f, 1.0f, 0.2f));
        addParameter (new juce::AudioParameterInt ("velocity", "Velocity", 0, 127, 100));
        addParameter (new juce::AudioParameterInt ("octave", "Octave", -1, 6, 3));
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
