#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include "GeneratorRig.h"

#include <limits>

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;

namespace
{
struct GeneratorState
{
    juce::int32 barPosition;
    std::vector<int> pool, sounding;

    explicit GeneratorState (const NordwispChordGenerator& g) :
        barPosition (g.getBarPosition()),
        pool (toVector (g.getPitchClassPool())),
        sounding (toVector (g.getSoundingNotes()))
    {
    }

    bool operator== (const GeneratorState& other) const
    {
        return barPosition == other.barPosition && pool == other.pool && sounding == other.sounding;
    }
};

/** A rig on a free-running clock with a chord sounding and the clock in mid-bar. */
void runIntoMidBar (GeneratorRig& rig)
{
    rig.setParameter ("sync_time", 0.0f);
    rig.runBlock (256, noteOnsFor ({ 0, 4, 7 }));
    rig.runBlocks (4, 256);
    ASSERT_EQ (rig.generator().getBarPosition(), 280);
    ASSERT_FALSE (rig.generator().getSoundingNotes().isEmpty());
}
} // namespace

TEST (GeneratorLifecycle, ConstructionLeavesTheGeneratorAtRest)
{
    NordwispAudioProcessor p;
    const auto& generator = p.getChordGenerator();
    EXPECT_EQ (generator.getBarPosition(), 0);
    EXPECT_TRUE (generator.getPitchClassPool().isEmpty());
    EXPECT_TRUE (generator.getSoundingNotes().isEmpty());

    // No sample rate yet: a block with a bar line due at any rate plays nothing and the clock
    // stays where it is.
    ScriptedPlayHead playHead;
    p.setPlayHead (&playHead);
    juce::AudioBuffer<float> audio (2, 512);
    auto midi = noteOnsFor ({ 0 });
    p.processBlock (audio, midi);
    EXPECT_EQ (midi.getNumEvents(), 1);
    EXPECT_EQ (generator.getBarPosition(), 0);
    p.setPlayHead (nullptr);
}

TEST (GeneratorLifecycle, PrepareToPlayRestartsTheClockEmptiesThePoolAndReleasesTheChordNext)
{
    GeneratorRig rig;
    runIntoMidBar (rig);
    const auto chord = toVector (rig.generator().getSoundingNotes());

    // The client prepares more than once before the first block; the chord is kept for it.
    rig.processor.prepareToPlay (48000.0, 512);
    rig.processor.prepareToPlay (48000.0, 512);
    EXPECT_EQ (rig.generator().getBarPosition(), 0);
    EXPECT_TRUE (rig.generator().getPitchClassPool().isEmpty());
    EXPECT_TRUE (rig.generator().getSoundingNotes().isEmpty());

    // An empty block has no sample for them: they wait for the next block.
    rig.position = 0;
    EXPECT_THAT (rig.runBlock (0), IsEmpty());

    // The note-offs come first, ahead of the incoming events at offset 0 too; the incoming
    // events follow as they came.
    juce::MidiBuffer incoming;
    incoming.addEvent (juce::MidiMessage::noteOn (16, 60, (juce::uint8) 100), 0);
    incoming.addEvent (juce::MidiMessage::controllerEvent (3, 7, 64), 0);
    incoming.addEvent (juce::MidiMessage::noteOff (16, 61), 200);

    std::vector<OutputEvent> expected;

    for (const auto note : chord)
        expected.push_back ({ 0, 3, 0x80, note, 0 });

    for (const auto metadata : incoming)
        expected.push_back ({ metadata.samplePosition, metadata.numBytes, metadata.data[0], metadata.data[1], metadata.data[2] });

    auto events = rig.runBlock (512, incoming);
    EXPECT_THAT (events, ElementsAreArray (expected));

    // Once: the new rate counts from here, and the first bar line at 48 kHz, 120 bpm in 4/4 is at
    // sample 96,000, with nothing to release there.
    const auto rest = rig.runBlocks (188, 512);
    EXPECT_THAT (chordStarts (rest), ElementsAre (96000));
    EXPECT_THAT (releaseSamples (rest), IsEmpty());
}

TEST (GeneratorLifecycle, NoteOffsAfterPrepareToPlaySurviveDiscardingAndLeaveThePoolEmpty)
{
    GeneratorRig rig;
    runIntoMidBar (rig);
    const auto chord = toVector (rig.generator().getSoundingNotes());
    rig.setParameter ("clear_midi", 1.0f);
    rig.prepare (500.0);

    // The discarded input still feeds the pool, and only that: the note-offs add nothing to it.
    const auto events = rig.runBlock (256, noteOnsFor ({ 2 }));
    ASSERT_EQ (events.size(), chord.size());

    for (size_t i = 0; i < chord.size(); ++i)
    {
        EXPECT_EQ (events[i].sample, 0);
        EXPECT_TRUE (events[i].isNoteOff());
        EXPECT_EQ (events[i].note(), chord[i]);
    }

    EXPECT_THAT (toVector (rig.generator().getPitchClassPool()), ElementsAre (2));

    // A prepare with no chord sounding releases nothing.
    rig.prepare (500.0);
    EXPECT_THAT (rig.runBlock (256), IsEmpty());
}

TEST (GeneratorLifecycle, ReleaseResourcesChangesNothing)
{
    GeneratorRig rig;
    runIntoMidBar (rig);

    const GeneratorState before (rig.generator());
    rig.processor.releaseResources();
    EXPECT_TRUE (GeneratorState (rig.generator()) == before);

    // The clock goes on where it was: the bar line at 2,000 still comes.
    EXPECT_THAT (chordStarts (rig.runBlocks (3, 256)), ElementsAre (2000));
}

//==============================================================================
TEST (GeneratorLifecycle, UnusableBarLengthSkipsTheBarLogicButStillCapturesAndDiscards)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto infinity = std::numeric_limits<double>::infinity();

    struct Case
    {
        const char* description;
        bool prepare;
        double sampleRate, bpm;
        int numerator, denominator;
    };

    const Case cases[] = {
        { "no prepareToPlay yet", false, 0.0, 120.0, 4, 4 },
        { "sample rate 0", true, 0.0, 120.0, 4, 4 },
        { "tempo so high the bar vanishes", true, 48000.0, infinity, 4, 4 },
        { "NaN sample rate", true, nan, 120.0, 4, 4 },
        { "infinite sample rate", true, infinity, 120.0, 4, 4 },
        { "bar beyond a 32-bit count", true, 48000.0, 1.0, 1000000, 1 },
        { "bar just beyond a 32-bit count", true, 8947849.0, 1.0, 1, 1 }, // 2,147,483,760
    };

    for (const auto syncTime : { false, true })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.description) + (syncTime ? ", sync_time on" : ", sync_time off"));
            NordwispAudioProcessor p;
            const auto& generator = p.getChordGenerator();
            ScriptedPlayHead playHead;
            p.setPlayHead (&playHead);
            std::vector<int> sounding;

            if (c.prepare)
                p.prepareToPlay (c.sampleRate, 512);

            // Where the rate allows a bar at all, start a chord first, synchronised to a bar line
            // (120 bpm in 4/4), so that there is a clock and a chord that must stay as they are.
            const auto bar = NordwispChordGenerator::computeBarLength ({ 120.0, 4, 4, 0 }, c.sampleRate);

            if (c.prepare && bar >= 1.0 && bar < 1.0e9)
            {
                playHead.timeInSamples = (juce::int64) bar - 100 + 512; // the bar line 100 samples in
                juce::AudioBuffer<float> audio (2, 512);
                auto midi = noteOnsFor ({ 0 });
                p.processBlock (audio, midi);
                ASSERT_EQ (generator.getSoundingNotes().size(), 1);
                sounding = toVector (generator.getSoundingNotes());
            }

            const auto barPosition = generator.getBarPosition();
            playHead.setTiming (c.bpm, c.numerator, c.denominator);
            playHead.timeInSamples = 5000;
            ParameterHandles (p).syncTime.setValueNotifyingHost (syncTime ? 1.0f : 0.0f);

            for (const auto clearMidi : { false, true })
            {
                ParameterHandles (p).clearMidi.setValueNotifyingHost (clearMidi ? 1.0f : 0.0f);

                juce::AudioBuffer<float> audio (2, 512);
                juce::MidiBuffer midi;
                midi.addEvent (juce::MidiMessage::noteOn (1, clearMidi ? 66 : 62, (juce::uint8) 100), 17);
                p.processBlock (audio, midi);

                // Only the input, if kept: no release, no chord.
                EXPECT_EQ (midi.getNumEvents(), clearMidi ? 0 : 1);
                EXPECT_EQ (generator.getBarPosition(), barPosition) << "the clock stands still";
            }

            EXPECT_TRUE (generator.getPitchClassPool().contains (2));
            EXPECT_TRUE (generator.getPitchClassPool().contains (6));
            EXPECT_EQ (generator.getPitchClassPool().size(), sounding.empty() ? 2 : 3);
            EXPECT_EQ (toVector (generator.getSoundingNotes()), sounding);
            p.setPlayHead (nullptr);
        }
    }
}

TEST (GeneratorLifecycle, BarNearTheThirtyTwoBitLimitServesItsBarLineWithoutOverflow)
{
    // 1 bpm in 1/1 is 240 s a bar: at this rate 2,147,483,640 samples, just inside 32 bits.
    GeneratorRig rig (8947848.5);
    rig.playHead.setTiming (1.0, 1, 1);
    // A synchronised block puts the clock 10 samples before the bar line; the free-running clock
    // then goes on from there.
    rig.transportFollowsBlocks = false;
    rig.playHead.timeInSamples = juce::int64 { 2147483640 } - 10;
    rig.runBlock (256, noteOnsFor ({ 0 }));
    ASSERT_EQ (rig.generator().getBarPosition(), 2147483640 - 10);

    rig.setParameter ("sync_time", 0.0f);
    const auto blockStart = rig.position;
    EXPECT_THAT (chordStarts (rig.runBlock (256)), ElementsAre (blockStart + 10));
    EXPECT_EQ (rig.generator().getBarPosition(), 246);

    // The synchronised clock gets there too, from a host position past 2^31.
    rig.setParameter ("sync_time", 1.0f);
    rig.playHead.timeInSamples = juce::int64 { 2147483640 } * 3 + 100;
    const auto syncedStart = rig.position;
    const auto events = rig.runBlock (256);
    EXPECT_THAT (chordStarts (events), ElementsAre (syncedStart + 156)); // aligned to the bar's last 156 samples
    EXPECT_EQ (rig.generator().getBarPosition(), 100);
}

TEST (GeneratorLifecycle, EmptyBlockGeneratesNothingAndLeavesTheClockAlone)
{
    GeneratorRig rig;
    rig.setParameter ("sync_time", 0.0f);
    rig.setParameter ("staccato", 1.0f);
    rig.runBlock (256, noteOnsFor ({ 0, 4, 7 }));
    rig.runBlocks (3, 256); // chord at 1,000 sounding, barPosition 24
    rig.runBlock (975);     // one sample before the next bar line
    ASSERT_EQ (rig.generator().getBarPosition(), 999);

    for (const auto syncTime : { false, true })
    {
        SCOPED_TRACE (syncTime ? "sync_time on" : "sync_time off");
        rig.setParameter ("sync_time", syncTime ? 1.0f : 0.0f);
        const auto output = rig.runBlock (0, noteOnsFor ({ 2 }));

        // The input passes and is captured; no release and no chord, though the bar is due.
        ASSERT_EQ (output.size(), 1u);
        EXPECT_EQ (output[0].note(), 62);
        EXPECT_EQ (rig.generator().getBarPosition(), 999);
        EXPECT_EQ (rig.generator().getSoundingNotes().size(), 3);
        EXPECT_TRUE (rig.generator().getPitchClassPool().contains (2));
    }
}
