/*
 * Checks which notes the generator plays at a bar line and which it switches off, on a
 * free-running clock with 1,000-sample bars. Note-ons fill the pool, a bar line draws a chord from
 * it, and the pool then shrinks to that chord's pitch classes. Tests either collect output over
 * several bars and cut it up with eventsAt, or step through bars with ChordRun::nextBar, which
 * continues from the position the rig has reached. notesOf and pitchClassesOf reduce events to
 * sets, so random octaves and order do not matter in comparisons.
 */
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include "GeneratorRig.h"

#include <cstdlib>
#include <map>
#include <random>
#include <set>

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;

namespace
{
/** The events of one sample position, split into the note-offs and note-ons found there. */
struct EventsAt
{
    std::vector<OutputEvent> noteOffs, noteOns;
    // Turns false as soon as a note-off follows a note-on at this sample, and stays true if either
    // kind is missing.
    bool offsBeforeOns = true;
};

EventsAt eventsAt (const std::vector<OutputEvent>& events, juce::int64 sample)
{
    EventsAt result;

    for (const auto& e : events)
    {
        if (e.sample != sample)
            continue;

        if (e.isNoteOn())
            result.noteOns.push_back (e);
        else if (e.isNoteOff())
        {
            result.offsBeforeOns = result.offsBeforeOns && result.noteOns.empty();
            result.noteOffs.push_back (e);
        }
    }

    return result;
}

std::set<int> notesOf (const std::vector<OutputEvent>& events)
{
    std::set<int> notes;

    for (const auto& e : events)
        notes.insert (e.note());

    return notes;
}

// Two notes of one pitch class count once, so a set smaller than the list of events reveals a
// repeated pitch class.
std::set<int> pitchClassesOf (const std::vector<OutputEvent>& events)
{
    std::set<int> pitchClasses;

    for (const auto& e : events)
        pitchClasses.insert (e.note() % 12);

    return pitchClasses;
}

/** A rig on a free-running 1,000-sample bar whose first block feeds the given pitch classes. */
struct ChordRun
{
    // The feeding block covers samples 0 to 255, before the first bar line. Its output stays in
    // events until nextBar clears it.
    explicit ChordRun (std::initializer_list<int> pitchClasses, float nNotes)
    {
        rig.setParameter ("sync_time", 0.0f);
        rig.setParameter ("n_notes", nNotes);
        rig.setParameter ("staccato", 0.0f); // nothing between bar lines
        events = rig.runBlock (256, noteOnsFor (pitchClasses));
    }

    /** Runs blocks of 256 to just past the next bar line and returns what was generated there:
        the note-offs and note-ons at the one sample that has any.
    */
    EventsAt nextBar()
    {
        // Integer division finds the next multiple of 1,000. Position 256 gives 1,000, and three
        // blocks then lead to 1,024; the next call aims at 2,000.
        const auto barLine = (rig.position / 1000 + 1) * 1000;
        events.clear();

        // With <=, a position exactly on the bar line still gets one more block, the one that
        // contains that sample.
        while (rig.position <= barLine)
        {
            const auto block = rig.runBlock (256);
            events.insert (events.end(), block.begin(), block.end());
        }

        // The first note event sets the sample, not barLine, because a release may come earlier,
        // as it does after prepare. The blocks above carry no input, so kept input cannot be
        // mistaken for a chord.
        for (const auto& e : events)
            if (e.isNoteOn() || e.isNoteOff())
                return eventsAt (events, e.sample);

        return {};
    }

    GeneratorRig rig;
    std::vector<OutputEvent> events;
};
} // namespace

TEST (ChordContent, RandomChordsKeepTheirInvariants)
{
    for (unsigned int seed = 1; seed <= 300; ++seed)
    {
        SCOPED_TRACE ("seed " + juce::String (seed));
        // The test's own choices come from a separate engine, so making them uses up no numbers of
        // the std::rand sequence seeded below.
        std::mt19937 choices (seed);
        std::srand (seed);

        auto pick = [&choices] (int low, int high)
        { return std::uniform_int_distribution<int> (low, high) (choices); };

        const auto nNotes = pick (1, 10);
        const auto octave = pick (-1, 6);
        const auto velocity = pick (0, 127);

        std::set<int> pool;
        // Bit pc of the mask puts pitch class pc into the pool: 145 is 1 + 16 + 128 and gives 0, 4
        // and 7. Starting at 1 keeps the pool from being empty.
        const auto mask = pick (1, 4095);

        for (int pc = 0; pc < 12; ++pc)
            if ((mask & (1 << pc)) != 0)
                pool.insert (pc);

        GeneratorRig rig;
        rig.setParameter ("sync_time", 0.0f);
        rig.setParameter ("clear_midi", pick (0, 1) == 1 ? 1.0f : 0.0f);
        rig.setParameter ("n_notes", (float) nNotes);
        rig.setParameter ("octave", (float) octave);
        rig.setParameter ("velocity", (float) velocity);

        juce::MidiBuffer incoming;

        for (const auto pc : pool)
            incoming.addEvent (juce::MidiMessage::noteOn (pick (1, 16), pc + 12 * pick (0, 9), (juce::uint8) pick (1, 127)), pick (0, 255));

        auto events = rig.runBlock (256, incoming);
        const auto rest = rig.runBlocks (7, 256); // bar lines at 1,000 and 2,000
        events.insert (events.end(), rest.begin(), rest.end());

        const auto first = eventsAt (events, 1000);
        const auto second = eventsAt (events, 2000);
        // A chord has one note per pitch class, so the smaller number wins: n_notes 10 with three
        // pitch classes gives 3, and n_notes 2 with seven gives 2.
        const auto expectedSize = (size_t) std::min (nNotes, (int) pool.size());
        // Octave -1 gives 0 and octave 6 gives 84; the 24 notes from there on are the range
        // allowed below.
        const auto lowest = 12 * (octave + 1);

        ASSERT_EQ (first.noteOns.size(), expectedSize);
        EXPECT_EQ (pitchClassesOf (first.noteOns).size(), expectedSize) << "pitch classes repeat";
        EXPECT_THAT (first.noteOffs, IsEmpty());

        for (const auto& e : first.noteOns)
        {
            EXPECT_EQ (e.byte0, 0x90) << testing::PrintToString (e);
            EXPECT_EQ (pool.count (e.note() % 12), 1u) << testing::PrintToString (e);
            EXPECT_GE (e.note(), lowest);
            EXPECT_LE (e.note(), lowest + 23);
            EXPECT_EQ (e.velocity(), velocity);
        }

        // The next bar line switches every note off, each once, before any note-on; with no new
        // input the chord after it has the same pitch classes.
        EXPECT_TRUE (second.offsBeforeOns);
        EXPECT_EQ (second.noteOffs.size(), expectedSize);
        // The first chord's notes are all different, so the same set together with the same count
        // means that no note is switched off twice.
        EXPECT_EQ (notesOf (second.noteOffs), notesOf (first.noteOns));

        for (const auto& e : second.noteOffs)
        {
            EXPECT_EQ (e.byte0, 0x80);
            EXPECT_EQ (e.velocity(), 0);
        }

        EXPECT_EQ (pitchClassesOf (second.noteOns), pitchClassesOf (first.noteOns));
        EXPECT_EQ (second.noteOns.size(), expectedSize);

        const auto sounding = toVector (rig.generator().getSoundingNotes());
        const auto secondNotes = notesOf (second.noteOns);
        // The matcher compares in order and a std::set runs upward, so the sounding notes must
        // also be listed in ascending order.
        EXPECT_THAT (sounding, ElementsAreArray (secondNotes));

        const auto poolAfter = toVector (rig.generator().getPitchClassPool());
        const auto secondPitchClasses = pitchClassesOf (second.noteOns);
        EXPECT_THAT (poolAfter, ElementsAreArray (secondPitchClasses));

        // Nothing else came out after the input block: no release between the bar lines.
        for (const auto& e : events)
        {
            // With clear_midi off, the first block's output also holds the kept input at random
            // offsets, so the check starts after it.
            if (e.sample >= 256)
            {
                EXPECT_TRUE (e.sample == 1000 || e.sample == 2000) << testing::PrintToString (e);
            }
        }
    }
}

TEST (ChordContent, OctaveSetsTheTwoOctavesChordNotesComeFrom)
{
    struct Case
    {
        int octave, lowest, highest;
    };

    for (const auto& c : { Case { -1, 0, 23 }, Case { 3, 48, 71 }, Case { 6, 84, 107 } })
    {
        SCOPED_TRACE (c.octave);
        std::srand (1);
        ChordRun run ({ 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 }, 10.0f);
        run.rig.setParameter ("octave", (float) c.octave);

        std::set<int> seen;

        for (int bar = 0; bar < 60; ++bar)
        {
            // All twelve again before each bar line, or the pool would narrow to ten.
            run.rig.runBlock (256, noteOnsFor ({ 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 }));
            // nextBar stops at most 256 samples past a bar line, so the feeding block above ends
            // at most 512 past it and cannot reach the next one. Its output is not looked at,
            // which keeps the input notes out of the set.
            const auto notes = notesOf (run.nextBar().noteOns);
            seen.insert (notes.begin(), notes.end());
        }

        ASSERT_FALSE (seen.empty());
        EXPECT_EQ (*seen.begin(), c.lowest);
        EXPECT_EQ (*seen.rbegin(), c.highest);
    }
}

TEST (ChordContent, PoolNarrowsToTheChordAndStaysThere)
{
    struct Case
    {
        const char* description;
        std::vector<int> pool;
        float nNotes;
        size_t chordSize;
    };

    const Case cases[] = {
        { "triad with room for ten", { 0, 4, 7 }, 10.0f, 3 },
        { "scale with room for two", { 0, 2, 4, 5, 7, 9, 11 }, 2.0f, 2 },
        { "single note", { 5 }, 4.0f, 1 },
        { "all twelve, density 10", { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 }, 10.0f, 10 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        std::srand (7);
        GeneratorRig rig;
        rig.setParameter ("sync_time", 0.0f);
        rig.setParameter ("n_notes", c.nNotes);

        juce::MidiBuffer incoming;

        for (const auto pc : c.pool)
            incoming.addEvent (juce::MidiMessage::noteOn (1, 60 + pc, (juce::uint8) 100), 0);

        auto events = rig.runBlock (256, incoming);
        const auto rest = rig.runBlocks (23, 256); // bar lines at 1,000 to 6,000
        events.insert (events.end(), rest.begin(), rest.end());

        // Which pitch classes are drawn is left open when the pool is larger than the chord. The
        // first chord therefore serves as the reference for the later bars.
        const auto firstChord = pitchClassesOf (eventsAt (events, 1000).noteOns);
        EXPECT_EQ (firstChord.size(), c.chordSize);

        for (const auto pc : firstChord)
            EXPECT_THAT (c.pool, testing::Contains (pc));

        for (juce::int64 barLine = 2000; barLine <= 6000; barLine += 1000)
        {
            const auto chord = eventsAt (events, barLine).noteOns;
            EXPECT_EQ (chord.size(), c.chordSize) << "at " << barLine;
            EXPECT_EQ (pitchClassesOf (chord), firstChord) << "at " << barLine;
        }
    }
}

TEST (ChordContent, LowerDensityNarrowsThePoolAtTheNextBarLine)
{
    std::srand (3);
    ChordRun run ({ 0, 2, 4, 5, 7 }, 5.0f);
    const auto five = pitchClassesOf (run.nextBar().noteOns);
    ASSERT_EQ (five.size(), 5u);

    run.rig.setParameter ("n_notes", 3.0f);
    const auto three = pitchClassesOf (run.nextBar().noteOns);
    ASSERT_EQ (three.size(), 3u);
    // std::includes needs sorted ranges, which std::set provides. Three classes picked from
    // outside the five would fail here.
    EXPECT_TRUE (std::includes (five.begin(), five.end(), three.begin(), three.end()));

    // Raising the density again cannot bring back what the pool has lost.
    run.rig.setParameter ("n_notes", 10.0f);
    EXPECT_EQ (pitchClassesOf (run.nextBar().noteOns), three);
}

TEST (ChordContent, NoteOnsBetweenBarLinesJoinTheNextDraw)
{
    ChordRun run ({ 0, 4, 7 }, 10.0f);
    ASSERT_EQ (pitchClassesOf (run.nextBar().noteOns), (std::set<int> { 0, 4, 7 }));

    // Covers samples 1,024 to 1,279, between two bar lines. Density 10 leaves room for all five
    // pitch classes, so the next chord is fully determined.
    run.rig.runBlock (256, noteOnsFor ({ 2, 10 }));
    const auto chord = pitchClassesOf (run.nextBar().noteOns);
    EXPECT_EQ (chord, (std::set<int> { 0, 2, 4, 7, 10 }));
}

TEST (ChordContent, EmptyPoolAtABarLineWaitsForInput)
{
    // A sounding chord always leaves its pitch classes in the pool, so the pool is empty at a
    // bar line only after prepareToPlay, which has the chord released at the first sample after
    // it: nothing is left to release at the bar line then.
    ChordRun run ({ 0, 4, 7 }, 4.0f);
    const auto chord = run.nextBar().noteOns;
    ASSERT_EQ (chord.size(), 3u);
    EXPECT_EQ (run.rig.generator().getPitchClassPool().size(), 3);

    // Preparing again starts the rig's position at 0, which is why the release is expected at
    // sample 0 and nextBar aims at 1,000 once more.
    run.rig.prepare (500.0);
    ASSERT_TRUE (run.rig.generator().getPitchClassPool().isEmpty());
    const auto released = run.nextBar();
    EXPECT_THAT (released.noteOns, IsEmpty());
    EXPECT_EQ (notesOf (released.noteOffs), notesOf (chord));
    EXPECT_THAT (releaseSamples (run.events), ElementsAre (0));
    EXPECT_THAT (chordStarts (run.events), IsEmpty());
    EXPECT_THAT (toVector (run.rig.generator().getSoundingNotes()), IsEmpty());

    // Four blocks of 250 make one bar, so each pass from 1,024 on crosses one bar line: 2,000,
    // 3,000, then 4,000.
    for (int bar = 0; bar < 3; ++bar)
        EXPECT_THAT (run.rig.runBlocks (4, 250), IsEmpty()) << "bar " << bar;

    run.rig.runBlock (256, noteOnsFor ({ 9 }));
    EXPECT_EQ (pitchClassesOf (run.nextBar().noteOns), (std::set<int> { 9 }));
}

TEST (ChordContent, VelocityZeroChordNotesStillSoundAndGetTheirNoteOffs)
{
    ChordRun run ({ 0, 4, 7 }, 4.0f);
    run.rig.setParameter ("velocity", 0.0f);

    const auto chord = run.nextBar().noteOns;
    ASSERT_EQ (chord.size(), 3u);

    for (const auto& e : chord)
    {
        EXPECT_EQ (e.byte0, 0x90);
        EXPECT_EQ (e.velocity(), 0);
    }

    // MIDI receivers take a note-on with velocity 0 as a note-off, but the generator must still
    // track these notes as sounding, or the next bar line would send no note-offs for them.
    EXPECT_EQ (toVector (run.rig.generator().getSoundingNotes()).size(), 3u);
    EXPECT_EQ (notesOf (run.nextBar().noteOffs), notesOf (chord));
}

TEST (ChordContent, AudioPassesThroughUntouched)
{
    GeneratorRig rig;
    rig.setParameter ("sync_time", 0.0f);
    rig.runBlock (256, noteOnsFor ({ 0, 4, 7 }));

    for (int block = 1; block < 8; ++block) // includes the bar lines at 1,000 and 2,000
    {
        juce::AudioBuffer<float> audio (2, 256);

        // A ramp from -0.128 to 0.127 on the first channel and twice that on the second, so a
        // cleared buffer, a changed gain or swapped channels would all show.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                audio.setSample (ch, i, (float) (ch + 1) * 0.001f * (float) (i - 128));

        juce::AudioBuffer<float> original;
        original.makeCopyOf (audio);

        juce::MidiBuffer midi;
        // processBlock works in place on audio, hence the copy. Counting the feeding block as 0,
        // block 3 covers samples 768 to 1,023 and block 7 covers 1,792 to 2,047, so both play a
        // chord.
        rig.processor.processBlock (audio, midi);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                ASSERT_EQ (audio.getSample (ch, i), original.getSample (ch, i)) << "block " << block << ", channel " << ch << ", sample " << i;
    }
}
