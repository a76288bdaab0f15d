/*
 * Checks how a host's play head is read, first as plain values and then through a running
 * generator. The table tests fill a ScriptedPlayHead, pass it to readHostTiming and compare the
 * HostTiming that comes back; the last one also hands that timing to samplesSinceBarStart. The two
 * tests built on a GeneratorRig show the same defaults and floors reaching the bar clock. Table
 * rows each get a fresh play head, so nothing carries over from one to the next.
 */
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include "GeneratorRig.h"

#include <limits>

using testing::ElementsAre;

namespace
{
using Timing = NordwispChordGenerator::HostTiming;

// Matched exactly, without a tolerance: a value is either the host's own or a whole-number floor,
// so no rounding comes between.
struct Expected
{
    double bpm;
    int numerator, denominator;
    juce::int64 position;
};

void expectTiming (const Timing& t, const Expected& e)
{
    EXPECT_EQ (t.bpm, e.bpm);
    EXPECT_EQ (t.timeSigNumerator, e.numerator);
    EXPECT_EQ (t.timeSigDenominator, e.denominator);
    EXPECT_EQ (t.timeInSamples, e.position);
}
} // namespace

TEST (PlayHeadContract, HostValuesAreRaisedToTheirFloorsAndMissingOnesReadAsDefaults)
{
    using TimeSignature = juce::AudioPlayHead::TimeSignature;
    const auto nan = std::numeric_limits<double>::quiet_NaN();

    struct Case
    {
        const char* description;
        std::optional<double> bpm;
        std::optional<TimeSignature> signature;
        std::optional<juce::int64> position;
        Expected expected;
    };

    // The floors are 1 bpm, 1/1 and position 0, and a missing value reads as its floor while the
    // others stand: 90 bpm without a signature is 90 bpm in 1/1. NaN needs its own row because
    // every ordering comparison with it is false, so whether a simple maximum drops it depends on
    // the order of the operands.
    const Case cases[] = {
        { "plain values", 140.0, TimeSignature { 7, 8 }, 123456, { 140.0, 7, 8, 123456 } },
        { "tempo below 1 bpm", 0.5, TimeSignature { 4, 4 }, 0, { 1.0, 4, 4, 0 } },
        { "tempo of 0", 0.0, TimeSignature { 4, 4 }, 0, { 1.0, 4, 4, 0 } },
        { "negative tempo", -120.0, TimeSignature { 4, 4 }, 0, { 1.0, 4, 4, 0 } },
        { "NaN tempo", nan, TimeSignature { 4, 4 }, 0, { 1.0, 4, 4, 0 } },
        { "tempo of exactly 1", 1.0, TimeSignature { 4, 4 }, 0, { 1.0, 4, 4, 0 } },
        { "signature 0/0", 120.0, TimeSignature { 0, 0 }, 0, { 120.0, 1, 1, 0 } },
        { "negative signature", 120.0, TimeSignature { -3, -4 }, 0, { 120.0, 1, 1, 0 } },
        { "position before the start", 120.0, TimeSignature { 4, 4 }, -500, { 120.0, 4, 4, 0 } },
        { "tempo missing", std::nullopt, TimeSignature { 3, 4 }, 10, { 1.0, 3, 4, 10 } },
        { "signature missing", 90.0, std::nullopt, 10, { 90.0, 1, 1, 10 } },
        { "position missing", 90.0, TimeSignature { 3, 4 }, std::nullopt, { 90.0, 3, 4, 0 } },
        { "everything missing", std::nullopt, std::nullopt, std::nullopt, { 1.0, 1, 1, 0 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        ScriptedPlayHead playHead;
        playHead.bpm = c.bpm;
        playHead.timeSignature = c.signature;
        playHead.timeInSamples = c.position;
        expectTiming (NordwispChordGenerator::readHostTiming (&playHead), c.expected);
    }
}

TEST (PlayHeadContract, NoPositionOrNoPlayHeadReadsAsOneBpmInOneOneAtZero)
{
    // A play head that is there but has nothing to report must read the same as a null pointer.
    ScriptedPlayHead silent;
    silent.reportsPosition = false;

    expectTiming (NordwispChordGenerator::readHostTiming (&silent), { 1.0, 1, 1, 0 });
    expectTiming (NordwispChordGenerator::readHostTiming (nullptr), { 1.0, 1, 1, 0 });
}

TEST (PlayHeadContract, GeneratorRunsOnTheDefaultTimingWithoutAPlayHead)
{
    // 10 Hz keeps the 240-second bar of 1 bpm in 1/1 short: 2,400 samples.
    GeneratorRig rig (10.0);
    rig.processor.setPlayHead (nullptr);
    // With no host position to follow, the bars are counted by the free-running clock.
    rig.setParameter ("sync_time", 0.0f);

    auto events = rig.runBlock (256, noteOnsFor ({ 2 }));
    // Twenty blocks in all make 5,120 samples, past the second bar line at 4,800 and short of the
    // third at 7,200, so exactly two chords are due.
    const auto rest = rig.runBlocks (19, 256);
    events.insert (events.end(), rest.begin(), rest.end());

    EXPECT_THAT (chordStarts (events), ElementsAre (2400, 4800));
}

TEST (PlayHeadContract, SynchronisedClockReadsANegativeHostPositionAsZero)
{
    GeneratorRig rig;
    // Keeps the rig from moving the play head itself, so the block sees the negative position set
    // below.
    rig.transportFollowsBlocks = false;
    rig.playHead.timeInSamples = -100100;

    rig.runBlock (256, noteOnsFor ({ 2 }));
    // Read as 0: aligned to -256, advanced to 0. Taken as it came it would leave -100.
    EXPECT_EQ (rig.generator().getBarPosition(), 0);
}

// The musical position counts only as a pair: the quarter notes at the block and at the last bar
// start, with a finite distance between them; anything else is a host that reports samples only.
// In samples the distance is rounded to the nearest sample at the block's tempo, and one beyond
// any count (a host reporting nonsense) is none.
TEST (PlayHeadContract, MusicalPositionIsTheDistanceFromTheLastBarStart)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();

    struct Case
    {
        const char* description;
        // Quarters and samples are expected separately, because a distance can be finite in
        // quarter notes and still have no sample count, as with 1.0e300.
        std::optional<double> ppq, barStart;
        std::optional<double> expectedQuarters;
        std::optional<juce::int64> expectedSamples; // at 120 bpm and 48 kHz: 24,000 a quarter note
    };

    // The distance keeps its sign: a bar start one quarter after the position gives -24,000
    // samples, not 0. Two infinities are refused because their difference is NaN.
    const Case cases[] = {
        { "both", 10.5, 8.0, 2.5, 60000 },
        { "at the bar start", 8.0, 8.0, 0.0, 0 },
        { "a fraction of a sample rounds to the nearest", 0.6 / 24000.0, 0.0, 0.6 / 24000.0, 1 },
        { "less than half a sample rounds down", 0.4 / 24000.0, 0.0, 0.4 / 24000.0, 0 },
        { "bar start after the position", 7.0, 8.0, -1.0, -24000 },
        { "no bar start", 10.5, std::nullopt, std::nullopt, std::nullopt },
        { "no position", std::nullopt, 8.0, std::nullopt, std::nullopt },
        { "NaN position", nan, 8.0, std::nullopt, std::nullopt },
        { "infinite both", inf, inf, std::nullopt, std::nullopt },
        { "beyond any sample count", 1.0e300, 0.0, 1.0e300, std::nullopt },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        ScriptedPlayHead playHead;
        playHead.ppqPosition = c.ppq;
        playHead.ppqPositionOfLastBarStart = c.barStart;
        const auto timing = NordwispChordGenerator::readHostTiming (&playHead);
        EXPECT_EQ (timing.quartersSinceBarStart, c.expectedQuarters);
        // The tempo is not set in this test, so the sample figures rest on the play head starting
        // out at 120 bpm: 2.5 quarters times 24,000 is 60,000.
        EXPECT_EQ (NordwispChordGenerator::samplesSinceBarStart (timing, 48000.0), c.expectedSamples);
    }
}
