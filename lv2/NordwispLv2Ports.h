#pragma once

#include "NordwispParameters.h"

#include <cstdint>

//==============================================================================
/** Nordwisp.lv2's ports, by index, as hosts and their saved sessions know them: stereo audio in
    and out (passed through), the event ports, the latency, free-wheeling and enabled ports, then
    one control input port per parameter in the parameters' order (ports 9 to 14), whose symbol
    is the parameter's ID. The plug-in's code and the program that writes its description
    (tools/nordwisp-lv2-ttl) both read them from here. Plain C++: that program runs on the build
    machine without the framework.
*/
namespace NordwispLv2Ports
{
enum Index : std::uint32_t
{
    audioIn1,
    audioIn2,
    audioOut1,
    audioOut2,
    eventsIn,
    eventsOut,
    latency,
    freeWheeling,
    enabled,
    firstParameter,
    numPorts = firstParameter + NordwispParameters::numParameters
};

inline constexpr int numAudioChannels = 2;

constexpr std::uint32_t forParameter (int parameterIndex) { return firstParameter + (std::uint32_t) parameterIndex; }

/** The parameter whose port this is, or -1. */
constexpr int parameterOf (std::uint32_t port)
{
    return port >= firstParameter && port < numPorts ? (int) (port - firstParameter) : -1;
}

/** What the plug-in's URI is followed by in the URIs of its parts, which sessions and presets
    store: its window, and the key of its saved state (an atom:String).
*/
inline constexpr const char* uiSuffix = ":UI";
inline constexpr const char* stateKeySuffix = ":StateString";

/** The smallest event buffer the plug-in asks for, in bytes (rsz:minimumSize). */
inline constexpr int minimumEventBufferSize = 8624;
} // namespace NordwispLv2Ports
