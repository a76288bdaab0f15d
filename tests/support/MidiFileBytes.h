#pragma once

// Standard MIDI Files made byte by byte, for the renderer's tests: hand-made files, damaged ones
// among them, whose byte offsets the tests know.

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

namespace midibytes
{
using Bytes = std::vector<juce::uint8>;

inline Bytes operator+ (Bytes a, const Bytes& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

inline Bytes bigEndian (juce::uint32 value, int numBytes)
{
    Bytes bytes;

    for (int i = numBytes; --i >= 0;)
        bytes.push_back ((juce::uint8) (value >> (8 * i)));

    return bytes;
}

/** A chunk: its tag, its length (the body's, unless claimed otherwise) and the body. */
inline Bytes chunk (const char* tag, const Bytes& body, juce::uint32 claimedLength = 0xffffffff)
{
    return Bytes (tag, tag + 4) + bigEndian (claimedLength != 0xffffffff ? claimedLength : (juce::uint32) body.size(), 4) + body;
}

/** A header chunk (14 bytes without extra fields). */
inline Bytes header (int format, int tracks, int division, const Bytes& extra = {})
{
    return chunk ("MThd", bigEndian ((juce::uint32) format, 2) + bigEndian ((juce::uint32) tracks, 2) + bigEndian ((juce::uint32) division, 2) + extra);
}

inline const Bytes endOfTrack { 0x00, 0xff, 0x2f, 0x00 };

inline Bytes variableLength (juce::uint32 value)
{
    Bytes bytes { (juce::uint8) (value & 0x7f) };

    while ((value >>= 7) != 0)
        bytes.insert (bytes.begin(), (juce::uint8) ((value & 0x7f) | 0x80));

    return bytes;
}

/** A track's events, each at its tick (in order), and an End-of-Track. */
inline Bytes trackOf (const std::vector<std::pair<juce::uint32, Bytes>>& events)
{
    Bytes track;
    juce::uint32 tick = 0;

    for (const auto& [at, message] : events)
    {
        track = track + variableLength (at - tick) + message;
        tick = at;
    }

    return track + endOfTrack;
}
} // namespace midibytes
