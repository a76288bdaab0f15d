#pragma once

#include "NordwispAudioProcessor.h"

/** A processor's parameter objects as their own classes: what a host changes, and the very set
    of references the generator reads, bound the way the processor binds them.
*/
struct ParameterHandles : NordwispChordGenerator::Parameters
{
    explicit ParameterHandles (NordwispAudioProcessor& p) :
        NordwispChordGenerator::Parameters (NordwispChordGenerator::Parameters::findIn (p.parameters))
    {
    }
};

/** Sets a parameter in its own units, through the normalised value as a host does: the one way
    the tests set a parameter.
*/
inline void setParameter (juce::RangedAudioParameter& parameter, float realValue)
{
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (realValue));
}

inline void setParameter (NordwispAudioProcessor& processor, const juce::String& id, float realValue)
{
    setParameter (*processor.parameters.getParameter (id), realValue);
}
