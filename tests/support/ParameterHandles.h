#pragma once

#include "NordwispChordGenerator.h"
#include "NordwispParameters.h"

/** A processor's parameter objects as their own classes, found by their index in the table: what
    a host changes, and the very set of references the generator reads.
*/
struct ParameterHandles : NordwispChordGenerator::Parameters
{
    explicit ParameterHandles (juce::AudioProcessor& p) :
        NordwispChordGenerator::Parameters { as<juce::AudioParameterInt> (p, NordwispParameters::nNotesIndex),
                                             as<juce::AudioParameterBool> (p, NordwispParameters::clearMidiIndex),
                                             as<juce::AudioParameterBool> (p, NordwispParameters::syncTimeIndex),
                                             as<juce::AudioParameterFloat> (p, NordwispParameters::staccatoIndex),
                                             as<juce::AudioParameterInt> (p, NordwispParameters::velocityIndex),
                                             as<juce::AudioParameterInt> (p, NordwispParameters::octaveIndex) }
    {
    }

private:
    template <typename ParameterType>
    static ParameterType& as (juce::AudioProcessor& p, NordwispParameters::Index index)
    {
        return dynamic_cast<ParameterType&> (*p.getParameters()[index]);
    }
};
