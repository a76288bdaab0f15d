#pragma once

// One table of host timelines with tempo and signature changes, shared by the in-process and the
// hosted tests. Every row plays from position 0 with "Synch Time" on (the default), C, E and G
// coming in on channel 2 in the first block, and records where the generated chords start. With
// a host that reports its musical position each chord starts one block after the host's bar line
// (on the block's last sample where the bar line opens a block); a host that reports samples only
// gets the sample rule: bar lines every bar length counted from position 0.
//
// Rows may also give the host's blocks as it sends them (loops with split wrap cycles, locates,
// stops), and the host's quirks (ScriptedPlayHead::HostQuirks) as the host gives them. The bar
// lines a row expects come from the map alone: each is served once, by the first block that
// starts after it, one block (the one before, or after a jump this one's length) after it.

#include "ScriptedPlayHead.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

namespace tempomap
{
using Change = ScriptedPlayHead::TempoMap::Change;

/** One block as the host sends it: where the transport stands and how many samples. */
struct TransportBlock
{
    juce::int64 position;
    int length;
    bool playing = true;
};

struct TempoMapCase
{
    const char* name;
    double sampleRate;
    int blockSize;
    std::vector<Change> changes;
    int barLines;                                 // bar lines after position 0 that the run serves
    bool reportsMusicalPosition = true;           // false: the host reports samples only
    std::vector<juce::int64> sampleRuleChords {}; // for such a host: where the chords start

    std::vector<TransportBlock> blocks {};   // the host's blocks; none: blockSize from 0
    ScriptedPlayHead::HostQuirks quirks {};  // what the host reports wrongly
    double tolerance = 1.0;                  // samples either way (a tick where positions come in ticks)
    std::vector<juce::int64> exactChords {}; // where these are given: exactly these, in order
    bool lv2PositionOnlyAtStart = false;     // through the LV2: time:Position in the first block only
};

/** Blocks of one length from a position up to (not including) another. */
inline void appendBlocks (std::vector<TransportBlock>& blocks, juce::int64 from, juce::int64 to, int length, bool playing = true)
{
    for (auto position = from; position < to; position += length)
        blocks.push_back ({ position, length, playing });
}

/** The same position, stopped, for a number of blocks. */
inline void appendStopped (std::vector<TransportBlock>& blocks, juce::int64 at, int count, int length)
{
    for (int i = 0; i < count; ++i)
        blocks.push_back ({ at, length, false });
}

/** A loop from loopStart to loopEnd played from `from` for some passes, in cycles of `cycle`: the
    host splits the cycle that reaches the loop end at the wrap, so the block after it is short.
*/
inline std::vector<TransportBlock> loopBlocks (juce::int64 from, juce::int64 loopStart, juce::int64 loopEnd, int passes, int cycle)
{
    std::vector<TransportBlock> blocks;
    auto position = from;

    for (int wraps = 0; wraps < passes;)
    {
        if (position + cycle <= loopEnd)
        {
            blocks.push_back ({ position, cycle });
            position += cycle;
            continue;
        }

        const auto beforeWrap = (int) (loopEnd - position);

        if (beforeWrap > 0)
            blocks.push_back ({ position, beforeWrap });

        if (++wraps == passes)
            break;

        blocks.push_back ({ loopStart, cycle - beforeWrap });
        position = loopStart + cycle - beforeWrap;
    }

    return blocks;
}

/** A tempo that rises by two bpm on every beat of 4/4, from 100 bpm, for the given bars. */
inline std::vector<Change> accelerando (int bars)
{
    std::vector<Change> changes;

    for (int beat = 0; beat < bars * 4; ++beat)
        changes.push_back ({ (double) beat, 100.0 + 2.0 * beat });

    return changes;
}

inline const std::vector<TempoMapCase>& tempoMapCases()
{
    // At 44.1 kHz and 140 bpm a bar is 75,600 samples; the bar length of the sample rule is 75,601
    // (the seconds per bar are held in single precision), so there the chords drift a sample a bar.
    static const std::vector<TempoMapCase> cases {
        { "ConstantTempoAsBefore", 48000.0, 512, { { 0.0, 120.0 } }, 4 },
        { "BarLinesOpeningBlocks", 48000.0, 500, { { 0.0, 120.0 } }, 3 },
        { "TempoDropAtBarThree", 48000.0, 512, { { 0.0, 120.0 }, { 8.0, 90.0 } }, 6 },
        // A MIDI file's 90 bpm (666,667 us a quarter) makes bars of 128,000.085 samples, 128,001 by
        // the bar length: the bar line of bar 4 falls 0.085 samples into a block.
        { "FileTempoWithBarLineJustInsideABlock", 48000.0, 512, { { 0.0, 120.0 }, { 8.0, 60.0e6 / 666667.0 } }, 5 },
        { "TempoRiseInsideBarTwo", 48000.0, 512, { { 0.0, 120.0 }, { 6.0, 150.0 } }, 5 },
        { "ThreeFourFromBarThree", 48000.0, 512, { { 0.0, 120.0 }, { 8.0, 120.0, 3, 4 } }, 6 },
        { "SevenEightFromBarThree", 44100.0, 256, { { 0.0, 100.0 }, { 8.0, 100.0, 7, 8 } }, 6 },
        { "FiveFourAndFasterFromBarTwo", 48000.0, 480, { { 0.0, 100.0, 3, 4 }, { 3.0, 133.0, 5, 4 } }, 5 },
        { "AccelerandoOnEveryBeat", 48000.0, 256, accelerando (6), 5 },
        { "HundredAndOneBarsAt140BpmAnd44kHz", 44100.0, 512, { { 0.0, 140.0 } }, 101 },
        // The same transport with samples only: 75,601 samples a bar from position 0, the chord one
        // block (512) after each.
        { "SamplesOnlyHostKeepsTheSampleRule", 44100.0, 512, { { 0.0, 140.0 } }, 3, false, { 76113, 151714, 227315 } },
    };

    return cases;
}

/** Rows of what hosts get wrong, as Ardour 7.3 and jalv 1.6.6 send it (48 kHz, cycles of 1,024,
    120 bpm unless said), and rows that pin the bar clock where a changed rule went unnoticed.
*/
inline const std::vector<TempoMapCase>& hostQuirkCases()
{
    static const std::vector<TempoMapCase> cases = []
    {
        std::vector<TempoMapCase> rows;
        auto add = [&rows] (TempoMapCase row, auto&& adjust)
        {
            adjust (row);
            rows.push_back (std::move (row));
        };
        const auto none = [] (TempoMapCase&) {};
        const auto barTimesFour = [] (TempoMapCase& row)
        { row.quirks.barStartIsBarTimesFour = true; };

        // Ardour 7.3's bar start is the bar number times four quarter notes in any meter.
        add ({ "ArdourThreeFourWithBarStartsOfFourQuarters", 48000.0, 1024, { { 0.0, 120.0, 3, 4 } }, 8 }, barTimesFour);
        add ({ "ArdourSixEightWithBarStartsOfFourQuarters", 48000.0, 1024, { { 0.0, 120.0, 6, 8 } }, 8 }, barTimesFour);
        add ({ "ArdourSevenEightWithBarStartsOfFourQuarters", 48000.0, 1024, { { 0.0, 120.0, 7, 8 } }, 8 }, barTimesFour);
        add ({ "ArdourFourFourToThreeFourToSevenEight", 48000.0, 1024, { { 0.0, 120.0 }, { 8.0, 120.0, 3, 4 }, { 14.0, 120.0, 7, 8 } }, 8 }, barTimesFour);

        // Ardour's musical position in whole ticks of 1/1,920 beat: at 64-sample cycles the
        // position at a block lags by up to a tick (12.5 samples at 44.1 kHz and 110 bpm, 27 at
        // 96 kHz), so the distance from the bar line steps back and forth from block to block;
        // the bar line is known to a tick.
        add ({ "ArdourTicksInCyclesOf64At44kHz", 44100.0, 64, { { 0.0, 110.0 } }, 16 }, [] (TempoMapCase& row)
             {
                 row.quirks.ticksPerBeat = 1920;
                 row.tolerance = 14.0; });
        add ({ "ArdourTicksInCyclesOf64At96kHz", 96000.0, 64, { { 0.0, 110.0 } }, 16 }, [] (TempoMapCase& row)
             {
                 row.quirks.ticksPerBeat = 1920;
                 row.tolerance = 28.0; });

        // Ramps over bars 2 to 6, which Ardour 7.3 reports at the ramp's start tempo in every
        // block, while the position advances at the ramp's tempo; and a host that reports the
        // tempo as it goes.
        const auto rampStart = [] (TempoMapCase& row)
        {
            row.quirks.reportsRampStartTempo = true;
            row.tolerance = 2.0;
        };
        add ({ "ArdourRampDown120To60ReportedAtItsStartTempo", 48000.0, 1024, { { 0.0, 120.0 }, { 4.0, 120.0, 4, 4, true }, { 20.0, 60.0 } }, 7 }, rampStart);
        add ({ "ArdourRampUp80To160ReportedAtItsStartTempo", 48000.0, 1024, { { 0.0, 80.0 }, { 4.0, 80.0, 4, 4, true }, { 20.0, 160.0 } }, 8 }, rampStart);
        add ({ "RampReportedAsItGoes", 48000.0, 1024, { { 0.0, 120.0 }, { 4.0, 120.0, 4, 4, true }, { 20.0, 60.0 } }, 7 }, [] (TempoMapCase& row)
             { row.tolerance = 2.0; });

        // Ardour's time:barBeat in 6/8 (beats of an eighth), as it sent it in cycles from its
        // 272-sample latency: at 96,528 it is 2.0219 where the bar holds 2.0440 beats so far, the
        // cycle before 1.4792 for 1.9587.
        add ({ "Lv2BarBeatThatJumpsWithinASixEightBar", 48000.0, 1024, { { 0.0, 120.0, 6, 8 } }, 0 }, [] (TempoMapCase& row)
             {
                 appendBlocks (row.blocks, 272, 8 * 72000 + 2048, 1024);
                 row.quirks.barBeats = { { 95504, 1.4792 }, { 96528, 2.0219 } }; });

        // Ardour 7.3's time:barBeat in 6/8 and 7/8 (whole eighths, the fraction in quarter notes),
        // through an LV2 client that works the position out from it: the position lags by up to
        // half a beat and jumps at every beat, the bar start is right. The rate the position
        // advances at within a beat is the one to count the samples from the bar start with.
        const auto beatFraction = [] (TempoMapCase& row)
        {
            row.quirks.beatFractionInQuarterNotes = true;
            row.tolerance = 2.0;
        };
        add ({ "ArdourLv2SixEightBarBeatFraction", 48000.0, 1024, { { 0.0, 120.0, 6, 8 } }, 8 }, beatFraction);
        add ({ "ArdourLv2SevenEightBarBeatFraction", 48000.0, 1024, { { 0.0, 120.0, 7, 8 } }, 8 }, beatFraction);
        add ({ "ArdourLv2ThreeFourBarBeatFraction", 48000.0, 1024, { { 0.0, 120.0, 3, 4 } }, 8 }, beatFraction);

        // jalv with a JACK timebase master in 6/8: time:beatsPerMinute counts eighths (the test
        // host's LV2 side sends it so); in process and through the VST3 a plain 6/8.
        add ({ "JalvSixEightWithTheTempoInEighths", 48000.0, 1024, { { 0.0, 90.0, 6, 8 } }, 6 }, none);

        // The LV2 with time:Position in the first block only: the play head carries the position
        // on, and every bar line is one block after the host's, rounded to the sample (a bar start
        // moved on a block late puts every second chord a sample late).
        add ({ "Lv2PositionOnlyInTheFirstBlockAt97Bpm", 44100.0, 512, { { 0.0, 97.0 } }, 5 }, [] (TempoMapCase& row)
             {
                 row.exactChords = { 109625, 218739, 327852, 436966, 546079 };
                 row.lv2PositionOnlyAtStart = true; });

        // Loop over bars 3 to 5 (192,000 to 480,000), four passes, from 256 on: the cycle that
        // reaches the loop end is split at the wrap (512 and 512, then 768 and 256, ...).
        add ({ "ArdourLoopOverBarsThreeToFiveWithSplitWrapCycles", 48000.0, 1024, { { 0.0, 120.0 } }, 0 }, [] (TempoMapCase& row)
             { row.blocks = loopBlocks (256, 192000, 480000, 4, 1024); });

        // Locating while rolling onto bar 3: Ardour stops (the same position for a few cycles),
        // locates, and rolls from the bar line with a 272-sample latency pre-roll block. The
        // pre-roll block is the first at the bar line and serves it at its last sample; the next
        // block follows on and serves nothing.
        add ({ "ArdourLocateWhileRollingOntoABarLineWithALatencyPreRoll", 48000.0, 1024, { { 0.0, 120.0 } }, 0 }, [] (TempoMapCase& row)
             {
                 appendBlocks (row.blocks, 0, 150528, 1024);
                 appendStopped (row.blocks, 150528, 3, 1024);
                 row.blocks.push_back ({ 192000, 272 });
                 appendBlocks (row.blocks, 192272, 300000, 1024);
                 row.exactChords = { 97024, 192271, 289024 }; });

        // Locating while stopped onto bar 5 then rolling: the first block there serves the bar
        // line (and the stopped ones release it); the pre-roll block, at the same position, is the
        // transport starting, so the block after it starts that bar's chord again at once.
        add ({ "ArdourLocateWhileStoppedOntoABarLineThenRollWithALatencyPreRoll", 48000.0, 1024, { { 0.0, 120.0 } }, 0 }, [] (TempoMapCase& row)
             {
                 appendBlocks (row.blocks, 0, 100352, 1024);
                 appendStopped (row.blocks, 100352, 3, 1024);
                 appendStopped (row.blocks, 384000, 3, 1024);
                 row.blocks.push_back ({ 384000, 272 });
                 appendBlocks (row.blocks, 384272, 490000, 1024);
                 row.exactChords = { 97024, 385023, 384272, 481024 }; });

        // Stopping mid-bar and starting again where it stopped.
        add ({ "ArdourStopAndStartMidBar", 48000.0, 1024, { { 0.0, 120.0 } }, 0 }, [] (TempoMapCase& row)
             {
                 appendBlocks (row.blocks, 0, 120832, 1024);
                 appendStopped (row.blocks, 120832, 4, 1024);
                 appendBlocks (row.blocks, 121856, 200000, 1024);
                 row.exactChords = { 97024, 193024 }; });

        // At 500 Hz, 120 bpm to quarter 4 (the bar line at 1,000), then 60 bpm (bar lines at
        // 3,000 and 5,000), blocks of 256 from 184, parked on the bar line at 3,000: the block at
        // 3,000 serves it at its last sample, the restart at once (3,256).
        const std::vector<Change> slower { { 0.0, 120.0 }, { 4.0, 60.0 } };
        add ({ "ParkedOnABarLineAndRestartedInATempoMap", 500.0, 256, slower, 0 }, [] (TempoMapCase& row)
             {
                 appendBlocks (row.blocks, 184, 3001, 256);
                 appendStopped (row.blocks, 3000, 3, 256);
                 appendBlocks (row.blocks, 3256, 5600, 256);
                 row.exactChords = { 1256, 3255, 3256, 5256 }; });

        // Playback that starts past the tempo change, 100 samples after the bar line at 3,000.
        add ({ "StartedPastATempoChange", 500.0, 256, slower, 0 }, [] (TempoMapCase& row)
             {
                 appendBlocks (row.blocks, 3100, 5600, 256);
                 row.exactChords = { 3256, 5256 }; });

        // A jump to one block after a bar line (1,000, in bars of 1,000 samples): as with a host
        // that reports samples only, the bar line is not one just passed.
        const auto jumpAfterBarLine = [] (TempoMapCase& row)
        {
            appendBlocks (row.blocks, 0, 768, 256);
            appendBlocks (row.blocks, 1256, 3600, 256);
        };
        add ({ "JumpToOneBlockAfterABarLine", 500.0, 256, { { 0.0, 120.0 } }, 0 }, [&] (TempoMapCase& row)
             {
                 jumpAfterBarLine (row);
                 row.exactChords = { 2256, 3256 }; });
        add ({ "JumpToOneBlockAfterABarLineSamplesOnly", 500.0, 256, { { 0.0, 120.0 } }, 0, false, { 2256, 3256 } }, jumpAfterBarLine);

        return rows;
    }();

    return cases;
}

/** Every row: the timelines and the host quirks. */
inline std::vector<TempoMapCase> allTempoMapCases()
{
    auto rows = tempoMapCases();
    rows.insert (rows.end(), hostQuirkCases().begin(), hostQuirkCases().end());
    return rows;
}

inline void PrintTo (const TempoMapCase& c, std::ostream* os)
{
    *os << c.name;
}

inline std::string caseName (const testing::TestParamInfo<TempoMapCase>& info)
{
    return info.param.name;
}

inline ScriptedPlayHead::TempoMap mapOf (const TempoMapCase& row)
{
    return { row.sampleRate, row.changes };
}

/** The host's bar lines that the row serves, in samples (not rounded). */
inline std::vector<double> servedBarLines (const TempoMapCase& row)
{
    return mapOf (row).firstBarLines (row.barLines);
}

/** How many blocks the row runs: to two blocks past its last chord. */
inline int blocksToRun (const TempoMapCase& row)
{
    const auto last = row.reportsMusicalPosition ? servedBarLines (row).back() : (double) row.sampleRuleChords.back();
    return (int) std::ceil ((last + 2.0 * row.blockSize) / row.blockSize);
}

/** The row's blocks as the host sends them. */
inline std::vector<TransportBlock> transportOf (const TempoMapCase& row)
{
    if (! row.blocks.empty())
        return row.blocks;

    std::vector<TransportBlock> blocks;
    appendBlocks (blocks, 0, (juce::int64) blocksToRun (row) * row.blockSize, row.blockSize);
    return blocks;
}

/** A row's play head: the map's transport, playing from position 0 (or the row's first block). */
inline void setUpPlayHead (const TempoMapCase& row, ScriptedPlayHead& playHead)
{
    playHead.followTempoMap (mapOf (row));
    playHead.reportsMusicalPosition = row.reportsMusicalPosition;
    playHead.quirks = row.quirks;
    playHead.timeInSamples = row.blocks.empty() ? 0 : row.blocks.front().position;
    playHead.playing = true;
}

/** Before a block: the host's transport there. */
inline void moveTo (const TransportBlock& block, ScriptedPlayHead& playHead)
{
    playHead.timeInSamples = block.position;
    playHead.playing = block.playing;
}

/** Where the chords start, worked out from the map and the blocks alone (rows without parked
    blocks): a bar line is served by the first block that starts at or after it, one block after
    it; the block before counts where the transport moved on from it, else (a jump) one block
    length back, and a block that starts on a bar line serves it at its last sample.
*/
inline std::vector<juce::int64> expectedChordStarts (const TempoMapCase& row)
{
    if (! row.exactChords.empty())
        return row.exactChords;

    if (! row.reportsMusicalPosition)
        return row.sampleRuleChords;

    const auto blocks = transportOf (row);
    const auto map = mapOf (row);
    juce::int64 last = 0;

    for (const auto& block : blocks)
        last = std::max (last, block.position + block.length);

    std::vector<juce::int64> lines;

    for (int count = 1;; ++count)
    {
        const auto line = std::llround (map.firstBarLines (count).back());

        if (line > last)
            break;

        lines.push_back (line);
    }

    std::vector<juce::int64> chords;

    for (size_t i = 0; i < blocks.size(); ++i)
    {
        const auto& block = blocks[i];
        const auto followsOn = i > 0 && block.position == blocks[i - 1].position + blocks[i - 1].length;
        const auto before = followsOn ? blocks[i - 1].position : block.position - block.length;

        if (! followsOn && before < 0)
            continue;

        for (const auto line : lines)
        {
            if (line > before && line <= block.position)
            {
                chords.push_back (std::min (line + (block.position - before), block.position + block.length - 1));
                break;
            }
        }
    }

    return chords;
}

/** The first sample of every chord against the row's bar lines. */
inline void expectChordsOnTheBarLines (const TempoMapCase& row, const std::vector<juce::int64>& chordStarts)
{
    if (! row.reportsMusicalPosition || ! row.exactChords.empty())
    {
        EXPECT_EQ (chordStarts, expectedChordStarts (row));
        return;
    }

    if (! row.blocks.empty() || row.tolerance != 1.0)
    {
        const auto expected = expectedChordStarts (row);
        ASSERT_EQ (chordStarts.size(), expected.size()) << testing::PrintToString (chordStarts);

        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_NEAR ((double) chordStarts[i], (double) expected[i], row.tolerance) << "chord " << i + 1;

        return;
    }

    const auto lines = servedBarLines (row);
    ASSERT_EQ (chordStarts.size(), lines.size());

    // One block after the bar line, rounded to a sample (within a sample: the bar line is rarely a
    // whole sample); a bar line that opens a block is served on the last sample of that block.
    for (size_t i = 0; i < lines.size(); ++i)
    {
        const auto barLine = std::llround (lines[i]);
        const auto expected = barLine + row.blockSize - (barLine % row.blockSize == 0 ? 1 : 0);
        EXPECT_NEAR ((double) chordStarts[i], (double) expected, 1.0) << "bar line " << i + 1 << " at sample " << lines[i];
    }
}
} // namespace tempomap
