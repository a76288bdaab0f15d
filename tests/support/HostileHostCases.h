#pragma once

// One table of hosts that report nonsense, shared by the in-process and the hosted tests. Every row
// runs a single block with sync_time on (the default) that brings in C, E and G on channel 2 at
// offset 0. With sync_time on the block's host position alone decides whether a bar line is
// served, so one block shows what the generator makes of the row's timing.

#include <gtest/gtest.h>
#include "HardeningHost.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace hardening
{
struct HostileHostCase
{
    const char* name;
    std::vector<double> prepareRates; // prepareToPlay calls in order; empty: none at all
    int blockSize;
    bool hasPlayHead;
    std::optional<double> bpm;
    std::optional<std::pair<int, int>> signature;
    std::optional<juce::int64> position;
    int expectedChordOffset;         // -1: the block generates nothing
    juce::int32 expectedBarPosition; // the generator's clock after the block
    int hostChannels = 2;            // channels of the host's buffer; the buses are stereo
};

inline const std::vector<HostileHostCase>& hostileHostCases()
{
    constexpr auto nan = std::numeric_limits<double>::quiet_NaN();
    constexpr auto inf = std::numeric_limits<double>::infinity();
    constexpr auto top = std::numeric_limits<juce::int64>::max();
    constexpr auto bottom = std::numeric_limits<juce::int64>::min();
    const std::pair<int, int> fourFour { 4, 4 };

    // Bars at 48 kHz: 120 bpm in 4/4 is 96,000 samples, 1 bpm in 4/4 is 11,520,000. A position of
    // one bar line plus 256 puts that bar line at offset 256 of a 512-sample block.
    static const std::vector<HostileHostCase> cases {
        // Tempo: anything below 1 bpm (NaN included) reads as 1 bpm.
        { "TempoZeroReadsAsOneBpm", { 48000.0 }, 512, true, 0.0, fourFour, 11520256, 256, 256 },
        { "NegativeTempoReadsAsOneBpm", { 48000.0 }, 512, true, -120.0, fourFour, 11520256, 256, 256 },
        { "NaNTempoReadsAsOneBpm", { 48000.0 }, 512, true, nan, fourFour, 11520256, 256, 256 },
        { "NegativeInfiniteTempoReadsAsOneBpm", { 48000.0 }, 512, true, -inf, fourFour, 11520256, 256, 256 },
        // An infinite tempo makes a bar of 0 samples: no bar line, the clock stands still.
        { "InfiniteTempoGeneratesNothing", { 48000.0 }, 512, true, inf, fourFour, 11520256, -1, 0 },
        // 1e9 bpm gives a one-sample bar: a bar line in every block, at offset 1.
        { "HugeTempoGivesOneSampleBar", { 48000.0 }, 512, true, 1.0e9, fourFour, 1000, 1, 0 },

        // Time signatures: numerator and denominator are each raised to at least 1.
        { "SignatureZeroOverZeroReadsAsOneOverOne", { 48000.0 }, 512, true, 120.0, std::pair (0, 0), 96256, 256, 256 },
        { "SignatureZeroOverFourReadsAsOneOverFour", { 48000.0 }, 512, true, 120.0, std::pair (0, 4), 24256, 256, 256 },
        { "SignatureFourOverZeroReadsAsFourOverOne", { 48000.0 }, 512, true, 120.0, std::pair (4, 0), 384256, 256, 256 },
        { "SignatureThousandOverOneGivesLongBar", { 48000.0 }, 512, true, 120.0, std::pair (1000, 1), 96000256, 256, 256 },
        // 1/1000 at 120 bpm: the float steps make 97 samples, not 96.
        { "SignatureOneOverThousandGivesShortBar", { 48000.0 }, 512, true, 120.0, std::pair (1, 1000), 1000, 94, 30 },
        // 1000/1 at 1 bpm is 11.5e9 samples, beyond a 32-bit count: nothing is generated.
        { "BarBeyondThirtyTwoBitsGeneratesNothing", { 48000.0 }, 512, true, 1.0, std::pair (1000, 1), 1000, -1, 0 },

        // Positions: negative ones read as 0, which with sync on never serves a bar line.
        { "NegativePositionReadsAsZero", { 48000.0 }, 512, true, 120.0, fourFour, -1000, -1, 0 },
        { "LowestPositionReadsAsZero", { 48000.0 }, 512, true, 120.0, fourFour, bottom, -1, 0 },
        { "TopPositionKeepsClockInBar", { 48000.0 }, 512, true, 120.0, fourFour, top, -1, 55807 },
        { "BarLineNearTopOfSixtyFourBits", { 48000.0 }, 512, true, 120.0, fourFour, top - 151551, 256, 256 },

        // Sample rates.
        { "SampleRateZeroGeneratesNothing", { 0.0 }, 512, true, 120.0, fourFour, 96256, -1, 0 },
        { "SampleRateOneGivesTwoSampleBar", { 1.0 }, 512, true, 120.0, fourFour, 0, 2, 0 },
        { "SampleRate768kHz", { 768000.0 }, 512, true, 120.0, fourFour, 1536256, 256, 256 },

        // Block sizes.
        { "EmptyBlockGeneratesNothing", { 48000.0 }, 0, true, 120.0, fourFour, 96256, -1, 0 },
        { "OneSampleBlockServesBarLine", { 48000.0 }, 1, true, 120.0, fourFour, 96000, 0, 0 },
        { "BlockOf8192", { 48000.0 }, 8192, true, 120.0, fourFour, 100096, 4096, 4096 },
        { "BlockOf65536", { 48000.0 }, 65536, true, 120.0, fourFour, 97000, 64536, 1000 },

        // Lifecycle and missing timing.
        { "BlockBeforePrepareToPlayGeneratesNothing", {}, 512, true, 120.0, fourFour, 96256, -1, 0 },
        // Without a play head the timing is 1 bpm, 1/1, position 0: at 1 Hz a bar of 240 samples,
        // and position 0 less the block puts its bar line at offset 272.
        { "NoPlayHeadFallsBack", { 1.0 }, 512, false, std::nullopt, std::nullopt, std::nullopt, 272, 0 },
        { "PlayHeadWithoutFieldsFallsBack", { 1.0 }, 512, true, std::nullopt, std::nullopt, std::nullopt, 272, 0 },
        { "LastOfSeveralPreparesCounts", { 44100.0, 0.0, 768000.0, 48000.0 }, 512, true, 120.0, fourFour, 96256, 256, 256 },
        { "SeveralPreparesEndingAtZeroGenerateNothing", { 48000.0, 0.0 }, 512, true, 120.0, fourFour, 96256, -1, 0 },

        // Channel counts that do not match the stereo buses: the MIDI side works as usual.
        { "MonoBufferOnStereoBuses", { 48000.0 }, 512, true, 120.0, fourFour, 96256, 256, 256, 1 },
        { "SixChannelBufferOnStereoBuses", { 48000.0 }, 512, true, 120.0, fourFour, 96256, 256, 256, 6 },
    };

    return cases;
}

inline void PrintTo (const HostileHostCase& c, std::ostream* os)
{
    *os << c.name;
}

inline std::string caseName (const testing::TestParamInfo<HostileHostCase>& info)
{
    return info.param.name;
}
/** What a row's block must generate: nothing where the row expects no chord, otherwise one chord
    of the pool's three pitch classes (Density 4) at the row's offset, in the default octave, at the
    default velocity, on channel 1.
*/
inline void expectRowsChord (const HostileHostCase& row, const std::vector<Event>& generated)
{
    if (row.expectedChordOffset < 0)
    {
        EXPECT_TRUE (generated.empty()) << generated.size() << " events generated";
        return;
    }

    ASSERT_EQ (generated.size(), 3u);
    juce::SortedSet<int> pitchClasses;

    for (const auto& e : generated)
    {
        EXPECT_TRUE (e.isNoteOn());
        EXPECT_EQ (e.channel(), 1);
        EXPECT_EQ (e.offset, row.expectedChordOffset);
        EXPECT_EQ (e.bytes[2], 100);
        EXPECT_GE (e.note(), 48);
        EXPECT_LT (e.note(), 72);
        pitchClasses.add (e.note() % 12);
    }

    EXPECT_EQ (pitchClasses.size(), 3);
}

} // namespace hardening
