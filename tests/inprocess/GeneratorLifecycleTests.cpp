#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include "GeneratorRig.h"

#include <limits>

using testing::ElementsAre;
using testing::IsEmpty;

namespace
{
struct GeneratorState
{
    double sampleRate;
    juce::int32 barPosition;
    std::vector<int> pool, sounding;

    explicit GeneratorState (const NordwispAudioProcessor& p) :
        sampleRate (p.currentSampleRate),
        barPosition (p.barPosition),
        pool (toVector (p.pitchClassPool)),
        sounding (toVector (p.soundingNotes))
    {
    }

    bool operator== (const GeneratorState& other) const
    {
        return sampleRate == other.sampleRate && barPosition == other.barPosition && pool == other.pool && sounding == other.sounding;
    }
};

/** A rig on a free-running clock with a chord sounding and the clock in mid-bar. */
void runIntoMidBar (GeneratorRig& rig)
{
    rig.setParameter ("sync_time", 0.0f);
    rig.runBlock (256, noteOnsFor ({ 0, 4, 7 }));
    rig.runBlocks (4, 256);
    ASSERT_EQ (rig.processor.barPosition, 280);
    ASSERT_FALSE (rig.processor.soundingNotes.isEmpty());
}
} // namespace

TEST (GeneratorLifecycle, ConstructionLeavesTheGeneratorAtRest)
{
    NordwispAudioProcessor p;
    EXPECT_EQ (p.currentSampleRate, 0.0);
    EXPECT_EQ (p.barPosition, 0);
    EXPECT_TRUE (p.pitchClassPool.isEmpty());
    EXPECT_TRUE (p.soundingNotes.isEmpty());
}

TEST (GeneratorLifecycle, PrepareToPlayForgetsClockPoolAndChordWithoutNoteOffs)
{
    GeneratorRig rig;
    runIntoMidBar (rig);

    rig.processor.prepareToPlay (48000.0, 512);
    EXPECT_EQ (rig.processor.currentSampleRate, 48000.0);
    EXPECT_EQ (rig.processor.barPosition, 0);
    EXPECT_TRUE (rig.processor.pitchClassPool.isEmpty());
    EXPECT_TRUE (rig.processor.soundingNotes.isEmpty());

    // The forgotten chord is never released, not even at the next bar line.
    rig.prepare (500.0);
    rig.setParameter ("staccato", 1.0f);
    EXPECT_THAT (rig.runBlocks (8, 256), IsEmpty());
}

TEST (GeneratorLifecycle, ReleaseResourcesChangesNothing)
{
    GeneratorRig rig;
    runIntoMidBar (rig);

    const GeneratorState before (rig.processor);
    rig.processor.releaseResources();
    EXPECT_TRUE (GeneratorState (rig.processor) == before);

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
            ScriptedPlayHead playHead;
            playHead.setTiming (c.bpm, c.numerator, c.denominator);
            playHead.timeInSamples = 5000;
            p.setPlayHead (&playHead);

            if (c.prepare)
                p.prepareToPlay (c.sampleRate, 512);

            p.syncTimeParam->setValueNotifyingHost (syncTime ? 1.0f : 0.0f);
            p.barPosition = 123;
            p.soundingNotes.add (60);

            for (const auto clearMidi : { false, true })
            {
                p.clearMidiParam->setValueNotifyingHost (clearMidi ? 1.0f : 0.0f);

                juce::AudioBuffer<float> audio (2, 512);
                juce::MidiBuffer midi;
                midi.addEvent (juce::MidiMessage::noteOn (1, clearMidi ? 66 : 62, (juce::uint8) 100), 17);
                p.processBlock (audio, midi);

                // Only the input, if kept: no release, no chord.
                EXPECT_EQ (midi.getNumEvents(), clearMidi ? 0 : 1);
                EXPECT_EQ (p.barPosition, 123) << "the clock stands still";
            }

            EXPECT_THAT (toVector (p.pitchClassPool), ElementsAre (2, 6));
            EXPECT_THAT (toVector (p.soundingNotes), ElementsAre (60));
            p.setPlayHead (nullptr);
        }
    }
}

TEST (GeneratorLifecycle, BarNearTheThirtyTwoBitLimitServesItsBarLineWithoutOverflow)
{
    // 1 bpm in 1/1 is 240 s a bar: at this rate 2,147,483,640 samples, just inside 32 bits.
    GeneratorRig rig (8947848.5);
    rig.playHead.setTiming (1.0, 1, 1);
    rig.setParameter ("sync_time", 0.0f);
    rig.runBlock (256, noteOnsFor ({ 0 }));

    rig.processor.barPosition = 2147483640 - 10;
    const auto blockStart = rig.position;
    EXPECT_THAT (chordStarts (rig.runBlock (256)), ElementsAre (blockStart + 10));
    EXPECT_EQ (rig.processor.barPosition, 246);

    // The synchronised clock gets there too, from a host position past 2^31.
    rig.setParameter ("sync_time", 1.0f);
    rig.transportFollowsBlocks = false;
    rig.playHead.timeInSamples = juce::int64{ 2147483640 } * 3 + 100;
    const auto syncedStart = rig.position;
    const auto events = rig.runBlock (256);
    EXPECT_THAT (chordStarts (events), ElementsAre (syncedStart + 156)); // aligned to the bar's last 156 samples
    EXPECT_EQ (rig.processor.barPosition, 100);
}

TEST (GeneratorLifecycle, EmptyBlockGeneratesNothingAndLeavesTheClockAlone)
{
    GeneratorRig rig;
    rig.setParameter ("sync_time", 0.0f);
    rig.setParameter ("staccato", 1.0f);
    rig.runBlock (256, noteOnsFor ({ 0, 4, 7 }));
    rig.runBlocks (3, 256); // chord at 1,000 sounding, barPosition 24
    rig.processor.barPosition = 999;

    for (const auto syncTime : { false, true })
    {
        SCOPED_TRACE (syncTime ? "sync_time on" : "sync_time off");
        rig.setParameter ("sync_time", syncTime ? 1.0f : 0.0f);
        const auto output = rig.runBlock (0, noteOnsFor ({ 2 }));

        // The input passes and is captured; no release and no chord, though the bar is due.
        ASSERT_EQ (output.size(), 1u);
        EXPECT_EQ (output[0].note(), 62);
        EXPECT_EQ (rig.processor.barPosition, 999);
        EXPECT_EQ (rig.processor.soundingNotes.size(), 3);
        EXPECT_TRUE (rig.processor.pitchClassPool.contains (2));
    }
}
