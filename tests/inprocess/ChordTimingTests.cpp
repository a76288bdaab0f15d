#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include "GeneratorRig.h"

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;

namespace
{
/** Runs blocks of one length from prepareToPlay on, the first carrying a C major triad so that
    every bar line from the first on has a chord to play, and returns everything that came out.
*/
std::vector<OutputEvent> runWithTriad (GeneratorRig& rig, int numBlocks, int blockSize)
{
    auto events = rig.runBlock (blockSize, noteOnsFor ({ 0, 4, 7 }));
    const auto rest = rig.runBlocks (numBlocks - 1, blockSize);
    events.insert (events.end(), rest.begin(), rest.end());
    return events;
}
} // namespace

TEST (ChordTiming, BarLengthFollowsTheSingleAndDoublePrecisionSteps)
{
    struct Case
    {
        double sampleRate, bpm;
        int numerator, denominator;
        double expected;
    };

    const Case cases[] = {
        { 48000.0, 120.0, 4, 4, 96000.0 },
        { 44100.0, 140.0, 4, 4, 75601.0 },  // the float seconds per bar lie just above 75,600
        { 48000.0, 1.0, 1, 1, 11520000.0 }, // what a host without timing information reads as
        { 48000.0, 120.0, 3, 4, 72000.0 },
        { 48000.0, 120.0, 6, 8, 72000.0 },
        { 500.0, 120.0, 4, 4, 1000.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.sampleRate) + " Hz, " + juce::String (c.bpm) + " bpm, " + juce::String (c.numerator) + "/" + juce::String (c.denominator));
        NordwispChordGenerator::HostTiming timing;
        timing.bpm = c.bpm;
        timing.timeSigNumerator = c.numerator;
        timing.timeSigDenominator = c.denominator;
        EXPECT_EQ (NordwispChordGenerator::computeBarLength (timing, c.sampleRate), c.expected);
    }

    EXPECT_EQ (NordwispChordGenerator::computeBarLength ({}, 48000.0), 11520000.0);
}

TEST (ChordTiming, FirstFreeRunningChordFallsExactlyOneBarAfterPrepare)
{
    struct Case
    {
        double sampleRate, bpm;
        bool hostReportsTiming;
        juce::int64 expectedFirstChord;
    };

    const Case cases[] = {
        { 48000.0, 120.0, true, 96000 },
        { 44100.0, 140.0, true, 75601 },
        { 48000.0, 0.0, false, 11520000 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.expectedFirstChord);
        GeneratorRig rig (c.sampleRate);
        rig.setParameter ("sync_time", 0.0f);
        rig.playHead.bpm = c.bpm;
        rig.playHead.reportsPosition = c.hostReportsTiming;

        const auto blocks = (int) (c.expectedFirstChord / GeneratorRig::maxBlockSize) + 1;
        const auto starts = chordStarts (runWithTriad (rig, blocks, GeneratorRig::maxBlockSize));
        EXPECT_THAT (starts, ElementsAre (c.expectedFirstChord));
    }
}

TEST (ChordTiming, FreeRunningClockServesEachBarLineAtItsOwnSample)
{
    GeneratorRig rig;
    rig.setParameter ("sync_time", 0.0f);

    const auto firstBar = runWithTriad (rig, 4, 256);
    EXPECT_THAT (chordStarts (firstBar), ElementsAre (1000)); // fourth block, offset 232
    EXPECT_EQ (rig.generator().getBarPosition(), 24);

    const auto later = rig.runBlocks (12, 256);
    EXPECT_THAT (chordStarts (later), ElementsAre (2000, 3000, 4000));
}

TEST (ChordTiming, SynchronisedClockStartsChordsOneBlockAfterTheHostsBarLines)
{
    GeneratorRig rig;
    ASSERT_TRUE (rig.handles.syncTime.get());

    // The block at host position 0 aligns to -256 and never starts a chord for the bar line at 0.
    const auto first = rig.runBlock (256, noteOnsFor ({ 0, 4, 7 }));
    EXPECT_THAT (chordStarts (first), IsEmpty());
    EXPECT_EQ (rig.generator().getBarPosition(), 0);

    const auto rest = rig.runBlocks (15, 256);
    EXPECT_THAT (chordStarts (rest), ElementsAre (1256, 2256, 3256));
}

TEST (ChordTiming, BarShorterThanABlockServesOneBarLinePerBlock)
{
    GeneratorRig rig (50.0); // 100-sample bars
    rig.setParameter ("sync_time", 0.0f);

    EXPECT_THAT (chordStarts (runWithTriad (rig, 5, 256)), ElementsAre (100, 300, 600, 800, 1100));
}

TEST (ChordTiming, BarLineOnTheNextBlocksFirstSampleIsServedAtThisBlocksLastSample)
{
    GeneratorRig rig (512.0); // 1,024-sample bars
    rig.setParameter ("sync_time", 0.0f);

    EXPECT_THAT (chordStarts (runWithTriad (rig, 4, 256)), ElementsAre (1023));
    EXPECT_EQ (rig.generator().getBarPosition(), 0);

    EXPECT_THAT (chordStarts (rig.runBlocks (4, 256)), ElementsAre (2047));
}

TEST (ChordTiming, FreeRunningClockPastAShortenedBarServesItAtTheBlocksFirstSample)
{
    GeneratorRig rig;
    rig.setParameter ("sync_time", 0.0f);
    runWithTriad (rig, 7, 256);
    ASSERT_EQ (rig.generator().getBarPosition(), 792);

    rig.playHead.bpm = 240.0; // the bar shrinks to 500 samples, behind the clock
    const auto events = rig.runBlock (256);
    EXPECT_THAT (chordStarts (events), ElementsAre (1792));
    EXPECT_EQ (rig.generator().getBarPosition(), (792 + 256) % 500);
}

TEST (ChordTiming, StaccatoReleasesTheChordInEveryBlockPastTheReleasePoint)
{
    struct Case
    {
        float staccato;
        std::vector<juce::int64> releases; // within the bar from 1,000 to 2,000
    };

    const Case cases[] = {
        { 0.5f, { 1535, 1791, 2000 } },
        { 0.2f, { 2000 } }, // the block that reaches 800 also reaches the bar line
        { 0.0f, { 2000 } },
        { 1.0f, { 1279, 1535, 1791, 2000 } },
        { 0.75f, { 1279, 1535, 1791, 2000 } },
        { 0.3f, { 1791, 2000 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.staccato);
        GeneratorRig rig;
        rig.setParameter ("sync_time", 0.0f);
        rig.setParameter ("staccato", c.staccato);

        const auto events = runWithTriad (rig, 8, 256); // samples 0 to 2,047
        EXPECT_THAT (releaseSamples (events), ElementsAreArray (c.releases));

        // Every release sends a note-off for each note of the sounding chord.
        for (const auto sample : c.releases)
        {
            const auto count = std::count_if (events.begin(), events.end(), [sample] (const OutputEvent& e)
                                              { return e.isNoteOff() && e.sample == sample; });
            EXPECT_EQ (count, 3) << "at " << sample;
        }
    }
}

TEST (ChordTiming, ABlockEndingOnTheReleasePointSendsTheNoteOffs)
{
    // 48 kHz, 120 bpm, 4/4: bars of 96,000 samples, a whole number of 64-sample blocks to the
    // release point. The block whose end is the release point releases, at its last sample; a
    // release one block late would leave the chord sounding for 64 samples more.
    struct Case
    {
        float staccato;
        juce::int64 firstRelease; // in the clock's bar from 96,000 to 192,000
    };

    const Case cases[] = {
        { 0.25f, 96000 + 72000 - 1 },
        { 0.5f, 96000 + 48000 - 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.staccato);
        GeneratorRig rig (48000.0);
        rig.setParameter ("sync_time", 0.0f);
        rig.setParameter ("staccato", c.staccato);

        const auto events = runWithTriad (rig, 192000 / 64, 64);
        const auto releases = releaseSamples (events);
        // Both bar lines fall on a block's first sample and are served at the last sample before.
        ASSERT_THAT (chordStarts (events), ElementsAre (95999, 191999));
        ASSERT_FALSE (releases.empty());
        EXPECT_EQ (releases.front(), c.firstRelease);
    }
}

TEST (ChordTiming, StaccatoReadMidBarMovesTheReleasePoint)
{
    GeneratorRig rig;
    rig.setParameter ("sync_time", 0.0f);
    rig.setParameter ("staccato", 0.0f);

    auto events = runWithTriad (rig, 5, 256); // chord at 1,000; block at 1,024 holds it
    rig.setParameter ("staccato", 0.9f);
    const auto rest = rig.runBlocks (3, 256);
    events.insert (events.end(), rest.begin(), rest.end());

    EXPECT_THAT (releaseSamples (events), ElementsAre (1535, 1791, 2000));
}
