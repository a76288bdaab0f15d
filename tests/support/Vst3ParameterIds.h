#pragma once

// The VST3 parameter IDs through which a host addresses Nordwisp's parameters, and the IDs of the
// parameters that the framework's VST3 client adds. Hosted tests take every ID from here; the
// identity test pins each against its literal value, so that a change in the hashing shows.

#include "NordwispParameters.h"

#include <pluginterfaces/vst/vsttypes.h>

namespace Vst3ParameterIds
{
constexpr Steinberg::Vst::ParamID nNotes = NordwispParameters::vst3ParameterId (NordwispParameters::nNotesIndex);
constexpr Steinberg::Vst::ParamID clearMidi = NordwispParameters::vst3ParameterId (NordwispParameters::clearMidiIndex);
constexpr Steinberg::Vst::ParamID syncTime = NordwispParameters::vst3ParameterId (NordwispParameters::syncTimeIndex);
constexpr Steinberg::Vst::ParamID staccato = NordwispParameters::vst3ParameterId (NordwispParameters::staccatoIndex);
constexpr Steinberg::Vst::ParamID velocity = NordwispParameters::vst3ParameterId (NordwispParameters::velocityIndex);
constexpr Steinberg::Vst::ParamID octave = NordwispParameters::vst3ParameterId (NordwispParameters::octaveIndex);

/** The client's bypass parameter ("byps") and its program list ("prst"). */
constexpr Steinberg::Vst::ParamID bypass = 1652125811;
constexpr Steinberg::Vst::ProgramListID programList = 1886548852;

/** The first of the client's MIDI-controller parameters ("mcm\0"): 130 a channel, the 128
    controllers and then aftertouch (128) and pitch bend (129).
*/
constexpr Steinberg::Vst::ParamID firstMidiController = 1835232512;

constexpr Steinberg::Vst::ParamID midiController (int channelIndex, int controller)
{
    return firstMidiController + (Steinberg::Vst::ParamID) (130 * channelIndex + controller);
}
} // namespace Vst3ParameterIds
