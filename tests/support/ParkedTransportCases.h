#pragma once

// One table of transports that stop and start again with "Synch Time" on, shared by the
// in-process tests (the same host position again: a parked transport) and the hosted ones (the
// host's transport stopped there). Bars of exactly 1,000 samples in blocks of 256, the release
// point half-way through the bar, a C major triad in the first block. The transport moves in
// blocks from parkedAt % 256 to parkedAt, stays there for a few blocks, and moves on in blocks
// up to 2,048. Samples are host positions plus offsets; the block at host position P serves a
// bar line from P - 256 (exclusive) to P.

#include <juce_core/juce_core.h>

#include <vector>

struct ParkedTransportCase
{
    const char* where;
    juce::int64 parkedAt;
    juce::int64 chordBefore;                             // where the moving blocks started the chord
    std::vector<juce::int64> startsAfter, releasesAfter; // from the restart to 2,048
};

constexpr int parkedTransportBlockSize = 256;

inline const std::vector<ParkedTransportCase>& parkedTransportCases()
{
    // When the transport moves on from a block that served a bar line, that bar's chord starts
    // again at once, at the restart block's first sample.
    static const std::vector<ParkedTransportCase> cases {
        // The block at 1,024 serves the bar line at 1,000.
        { "on a bar line", 1024, 1256, { 1280, 2256 }, { 1791, 2047, 2256 } },
        // The block at 1,000 ends exactly on the bar line, which it serves at its last sample.
        { "block ending on the bar line", 1000, 1255, { 1256, 2256 }, { 1767, 2023, 2256 } },
        // Before the release point (1,500).
        { "inside a bar", 1280, 1256, { 2256 }, {} },
        // Past it, where the moving blocks have released the chord already.
        { "past the release point", 1536, 1256, { 2256 }, {} },
    };

    return cases;
}
