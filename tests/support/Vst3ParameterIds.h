#pragma once

// The VST3 parameter IDs through which a host addresses Nordwisp's parameters, and the IDs of the
// parameters that the framework's VST3 client adds. Hosted tests take every ID from here; the
// identity test pins each against its literal value, so that a change in the hashing shows.

#include <pluginterfaces/vst/vsttypes.h>

namespace Vst3ParameterIds
{
/** The ID the VST3 client gives a parameter: the hash of its string ID (31 × hash + character),
    with bit 31 cleared for hosts that take IDs as signed.
*/
constexpr Steinberg::Vst::ParamID hashed (const char* id)
{
    Steinberg::uint32 hash = 0;

    for (auto* c = id; *c != 0; ++c)
        hash = 31u * hash + (Steinberg::uint32) (unsigned char) *c;

    return hash & 0x7fffffffu;
}

constexpr auto nNotes = hashed ("n_notes");
constexpr auto clearMidi = hashed ("clear_midi");
constexpr auto syncTime = hashed ("sync_time");
constexpr auto staccato = hashed ("staccato");
constexpr auto velocity = hashed ("velocity");
constexpr auto octave = hashed ("octave");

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
