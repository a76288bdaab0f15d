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
