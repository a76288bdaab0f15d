#pragma once

#include "NordwispParameters.h"

/** A processor's parameter objects as their own classes, found by their index in the table: what
    a host changes, and what the generator reads.
*/
struct ParameterHandles
{
    explicit ParameterHandles (juce::AudioProcessor& p) :
        nNotes (as<juce::AudioParameterInt> (p, NordwispParameters::nNotesIndex)),
        clearMidi (as<juce::AudioParameterBool> (p, NordwispParameters::clearMidiIndex)),
        syncTime (as<juce::AudioParameterBool> (p, NordwispParameters::syncTimeIndex)),
        staccato (as<juce::AudioParameterFloat> (p, NordwispParameters::staccatoIndex)),
        velocity (as<juce::AudioParameterInt> (p, NordwispParameters::velocityIndex)),
        octave (as<juce::AudioParameterInt> (p, NordwispParameters::octaveIndex))
    {
    }

    juce::AudioParameterInt& nNotes;
    juce::AudioParameterBool& clearMidi;
    juce::AudioParameterBool& syncTime;
    juce::AudioParameterFloat& staccato;
    juce::AudioParameterInt& velocity;
    juce::AudioParameterInt& octave;

private:
    template <typename ParameterType>
    static ParameterType& as (juce::AudioProcessor& p, NordwispParameters::Index index)
    {
        return dynamic_cast<ParameterType&> (*p.getParameters()[index]);
    }
};
