#pragma once

// One table of host timelines with tempo and signature changes, shared by the in-process and the
// hosted tests. Every row plays from position 0 with "Synch Time" on (the default), C, E and G
// coming in on channel 2 in the first block, and records where the generated chords start. With
// a host that reports its musical position each chord starts one block after the host's bar line
// (on the block's last sample where the bar line opens a block); a host that reports samples only
// gets the sample rule: bar lines every bar length counted from position 0.

#include "ScriptedPlayHead.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

namespace tempomap
{
using Change = ScriptedPlayHead::TempoMap::Change;

struct TempoMapCase
{
    const char* name;
    double sampleRate;
    int blockSize;
    std::vector<Change> changes;
    int barLines;                                 // bar lines after position 0 that the run serves
    bool reportsMusicalPosition = true;           // false: the host reports samples only
    std::vector<juce::int64> sampleRuleChords {}; // for such a host: where the chords start
};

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

/** A row's play head: the map's transport, playing from position 0. */
inline void setUpPlayHead (const TempoMapCase& row, ScriptedPlayHead& playHead)
{
    playHead.followTempoMap (mapOf (row));
    playHead.reportsMusicalPosition = row.reportsMusicalPosition;
    playHead.timeInSamples = 0;
    playHead.playing = true;
}

/** The first sample of every chord against the row's bar lines. */
inline void expectChordsOnTheBarLines (const TempoMapCase& row, const std::vector<juce::int64>& chordStarts)
{
    if (! row.reportsMusicalPosition)
    {
        EXPECT_EQ (chordStarts, row.sampleRuleChords);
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
