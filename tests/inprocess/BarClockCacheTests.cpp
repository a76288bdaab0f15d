#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include "GeneratorRig.h"

#include <cstring>
#include <limits>

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;

// processBlock keeps the last bar length and the last alignment's remainder from block to block.
// These tests pin that whatever changed since the last block (tempo, signature, sample rate, host
// position, the clock's mode) counts from the very next block, as if nothing were kept.

namespace
{
/** The bar clock worked out from scratch in every block: bar length, alignment, decision and
    advance, with a division wherever the clock takes a remainder.
*/
class ReferenceClock
{
public:
    struct Decision
    {
        bool barLine = false, release = false;
        int offset = 0;
        bool parked = false;        // the same host position as the block before
        bool parkedBarLine = false; // started again from a parked block that had a bar line
    };

    Decision run (const NordwispChordGenerator::HostTiming& timing, double sampleRate, int numSamples, bool sync, float staccato)
    {
        Decision decision;
        const auto t = timing.timeInSamples;
        decision.parked = sync && lastPosition >= 0 && t == lastPosition;
        const auto resumed = sync && lastParked && t - numSamples == lastPosition;
        const auto parkedPosition = lastPosition;
        lastPosition = t;
        lastParked = decision.parked;

        const auto length = NordwispChordGenerator::computeBarLength (timing, sampleRate);

        // Without a usable bar nothing happens, parked or not.
        if (! (length >= 1.0 && length <= (double) std::numeric_limits<juce::int32>::max()))
            return {};

        if (decision.parked)
            return decision;

        const auto bar = (juce::int64) length;

        if (resumed)
            decision.parkedBarLine = (parkedPosition - numSamples) % bar + numSamples >= bar;

        if (sync)
            barPosition = (juce::int32) ((t - numSamples) % bar);

        const auto end = (juce::int64) barPosition + numSamples;
        decision.offset = (int) juce::jlimit ((juce::int64) 0, (juce::int64) numSamples - 1, bar - barPosition);

        if (end < bar)
            decision.release = (double) end >= (1.0 - (double) staccato) * (double) bar;
        else
            decision.barLine = true;

        barPosition = (juce::int32) (end % bar);
        return decision;
    }

    void prepare()
    {
        barPosition = 0;
        lastPosition = -1;
        lastParked = false;
    }

    juce::int32 barPosition = 0;
    juce::int64 lastPosition = -1;
    bool lastParked = false;
};

bool isGenerated (const OutputEvent& e) { return e.channel() == 1; }

/** A rig whose host position the test moves itself, fed one note-on a block so that every bar
    line has a chord to play.
*/
struct ScriptedRig
{
    ScriptedRig()
    {
        rig.transportFollowsBlocks = false;
        rig.playHead.timeInSamples = juce::int64 { 0 };
    }

    /** The generated events of one block, with their offsets within it. */
    std::vector<OutputEvent> run (int numSamples, juce::int64 hostPosition)
    {
        rig.playHead.timeInSamples = hostPosition;
        const auto blockStart = rig.position;
        std::vector<OutputEvent> generated;

        for (auto e : rig.runBlock (numSamples, noteOnsFor ({ (int) (hostPosition % 12) })))
        {
            if (isGenerated (e))
            {
                e.sample -= blockStart;
                generated.push_back (e);
            }
        }

        return generated;
    }

    GeneratorRig rig;
};
} // namespace

TEST (BarClockCache, TimingChangeBetweenBlocksTakesEffectAtTheNextBlock)
{
    // Bars of 1,000 samples at 500 Hz, free-running: two blocks of 256 leave the clock at 512.
    // Halving the bar, by tempo or by signature, puts the next block's end (768) past the new bar
    // line at 500: the chord starts at the block's first sample and the clock stands at 268. A
    // bar length kept from before would have waited for sample 1,000.
    struct Case
    {
        const char* change;
        double bpm;
        int numerator, denominator;
    };

    const Case cases[] = { { "tempo doubled", 240.0, 4, 4 }, { "signature halved", 120.0, 2, 4 }, { "both", 480.0, 8, 4 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.change);
        GeneratorRig rig;
        rig.setParameter ("sync_time", 0.0f);
        rig.runBlock (256, noteOnsFor ({ 0, 4, 7 }));
        rig.runBlock (256);
        ASSERT_EQ (rig.generator().getBarPosition(), 512);

        rig.playHead.setTiming (c.bpm, c.numerator, c.denominator);
        EXPECT_THAT (chordStarts (rig.runBlock (256)), ElementsAre (512));
        EXPECT_EQ (rig.generator().getBarPosition(), 268);

        // And back: the bar of 1,000 counts again from the block after, its line 732 samples on.
        rig.playHead.setTiming (120.0, 4, 4);
        EXPECT_THAT (chordStarts (rig.runBlocks (3, 256)), ElementsAre (768 + 732));
        EXPECT_EQ (rig.generator().getBarPosition(), 268 + 3 * 256 - 1000);
    }
}

TEST (BarClockCache, PrepareToPlayWithANewRateResetsTheBarLength)
{
    // At 500 Hz a bar is 1,000 samples, at 1,000 Hz 2,000. Each prepare starts a fresh bar, so
    // the first chord after it falls exactly one bar of the new rate later.
    GeneratorRig rig;
    rig.setParameter ("sync_time", 0.0f);
    EXPECT_THAT (chordStarts (rig.runBlocks (4, 256)), IsEmpty()); // nothing to play yet
    EXPECT_EQ (rig.generator().getBarPosition(), 24);

    const double rates[] = { 1000.0, 500.0, 1000.0, 1000.0 };

    for (const auto rate : rates)
    {
        SCOPED_TRACE (rate);
        rig.prepare (rate);
        const auto barLength = (juce::int64) (2 * rate);
        const auto blocks = (int) (barLength / 256) + 1;

        auto events = rig.runBlock (256, noteOnsFor ({ 0, 4, 7 }));
        const auto rest = rig.runBlocks (blocks - 1, 256);
        events.insert (events.end(), rest.begin(), rest.end());
        EXPECT_THAT (chordStarts (events), ElementsAre (barLength));
        EXPECT_EQ (rig.generator().getBarPosition(), (juce::int32) (blocks * 256 - barLength));
    }
}

TEST (BarClockCache, SynchronisedClockFollowsEveryHostPositionJump)
{
    // With "Synch Time" on the clock is (position - block) rem bar in every block, whether the
    // transport moved on by a block, stood still, jumped back, jumped ahead by bars, or went
    // below one block length (a negative remainder).
    ScriptedRig scripted;
    auto& rig = scripted.rig;
    ASSERT_TRUE (rig.handles.syncTime.get());

    const juce::int64 positions[] = { 0, 256, 512, 768, 1024, 1024, 1024, 300, 556, 100, 356, 612, 250000, 250256, 999, 1255, 1511, 1767, 2023, 2279, std::numeric_limits<juce::int32>::max() * juce::int64 { 4 } + 7, 0 };

    for (const auto position : positions)
    {
        SCOPED_TRACE (position);
        scripted.run (256, position);
        const auto aligned = (juce::int32) ((position - 256) % 1000);
        const auto expected = (juce::int32) (((juce::int64) aligned + 256) % 1000);
        EXPECT_EQ (rig.generator().getBarPosition(), expected);
    }
}

TEST (BarClockCache, BarLengthChangeWhileSynchronisedRealignsAtTheNextBlock)
{
    // The transport moves on by one block as usual while the bar shrinks from 1,000 to 750 (3/4):
    // the remainder of the last alignment belongs to the old bar and must not be carried on.
    // Carried on it would give 280 and no bar line; aligned afresh it is 530, and the bar line
    // at 750 falls in this block.
    ScriptedRig scripted;
    auto& rig = scripted.rig;
    scripted.run (256, 1280);
    EXPECT_EQ (rig.generator().getBarPosition(), (1024 + 256) % 1000);

    rig.playHead.setTiming (120.0, 3, 4);
    const auto events = scripted.run (256, 1536);
    EXPECT_THAT (chordStarts (events), ElementsAre (750 - 530));
    EXPECT_EQ (rig.generator().getBarPosition(), (530 + 256) % 750);
}

TEST (BarClockCache, ReleasedChordsNoteOffsGoBehindEqualOffsetsAsAddEventPutsThem)
{
    // The note-offs that every block past the release point sends again go behind the events at
    // the block's last sample, before any later one, byte for byte what MidiBuffer::addEvent
    // makes of each.
    GeneratorRig rig;
    rig.setParameter ("sync_time", 0.0f);
    rig.setParameter ("staccato", 1.0f);
    rig.runBlock (256, noteOnsFor ({ 0, 2, 4, 5, 7, 9, 11 }));
    rig.runBlocks (3, 256); // the chord starts at sample 1,000
    ASSERT_EQ (rig.generator().getSoundingNotes().size(), 4);

    juce::MidiBuffer incoming;
    incoming.addEvent (juce::MidiMessage::noteOn (16, 61, (juce::uint8) 90), 0);
    incoming.addEvent (juce::MidiMessage::controllerEvent (3, 7, 64), 255);
    incoming.addEvent (juce::MidiMessage::noteOff (16, 61), 255);
    incoming.addEvent (juce::MidiMessage::pitchWheel (5, 9000), 300); // beyond the block: kept last

    auto expected = incoming;

    for (const auto note : rig.generator().getSoundingNotes())
        expected.addEvent (juce::MidiMessage::noteOff (1, note), 255);

    rig.audio.setSize (2, 256, false, true, true);
    rig.playHead.timeInSamples = rig.position;
    auto midi = incoming;
    midi.ensureSize (1024); // room for the note-offs, as a host leaves it: processBlock must not allocate
    rig.processor.processBlock (rig.audio, midi);

    ASSERT_EQ (midi.data.size(), expected.data.size());
    EXPECT_EQ (std::memcmp (midi.data.begin(), expected.data.begin(), (size_t) expected.data.size()), 0);
}

TEST (BarClockCache, ChangingTimingRatePositionAndModeMatchesAClockWorkedOutFromScratch)
{
    // Thousands of blocks in which anything may change between two of them. After each, the
    // clock and what was generated must be those of a clock that keeps nothing between blocks.
    ScriptedRig scripted;
    auto& rig = scripted.rig;
    ReferenceClock reference;
    juce::Random random (20261221);

    const double rates[] = { 500.0, 1000.0, 2205.0 };
    const double tempi[] = { 120.0, 140.0, 97.5, 300.0, 1.0e50 }; // the last makes the bar vanish
    const std::pair<int, int> signatures[] = { { 4, 4 }, { 3, 4 }, { 7, 8 }, { 5, 4 }, { 1, 1 } };
    const int blockSizes[] = { 1, 64, 256, 700, 1024, 3000 };
    const float staccatos[] = { 0.0f, 0.2f, 0.5f, 1.0f };

    auto rate = 500.0;
    juce::int64 hostPosition = 0;
    auto blockSize = 256;
    auto chordSounding = false, releaseAfterPrepare = false;

    for (int block = 0; block < 4000; ++block)
    {
        const auto change = random.nextInt (100);

        if (change < 3)
        {
            rate = rates[random.nextInt (3)];
            rig.prepare (rate);
            reference.prepare();
            releaseAfterPrepare = chordSounding;
            chordSounding = false;
        }
        else if (change < 8)
        {
            rig.playHead.bpm = tempi[random.nextInt (change == 7 ? 5 : 4)];
        }
        else if (change < 12)
        {
            const auto signature = signatures[random.nextInt (5)];
            rig.playHead.timeSignature = juce::AudioPlayHead::TimeSignature { signature.first, signature.second };
        }
        else if (change < 15)
        {
            rig.setParameter ("sync_time", rig.handles.syncTime.get() ? 0.0f : 1.0f);
        }
        else if (change < 18)
        {
            rig.setParameter ("staccato", staccatos[random.nextInt (4)]);
        }
        else if (change < 22)
        {
            blockSize = blockSizes[random.nextInt (6)];
        }

        // Mostly a playing transport; sometimes stopped, back, ahead, or below one block.
        const auto move = random.nextInt (100);

        if (move < 4)
            hostPosition = random.nextInt (5000);
        else if (move < 7)
            hostPosition += random.nextInt (20000);
        else if (move < 9)
            hostPosition = random.nextInt (blockSize);
        else if (move < 10)
            hostPosition = ((juce::int64) 1 << 40) + random.nextInt (100000);
        else if (move >= 14)
            hostPosition += blockSize;

        rig.playHead.timeInSamples = hostPosition;
        const auto timing = NordwispChordGenerator::readHostTiming (&rig.playHead);
        const auto expected = reference.run (timing, rate, blockSize, rig.handles.syncTime.get(), rig.handles.staccato.get());
        const auto events = scripted.run (blockSize, hostPosition);

        SCOPED_TRACE ("block " + juce::String (block) + ", " + juce::String (blockSize) + " samples at " + juce::String (hostPosition));
        ASSERT_EQ (rig.generator().getBarPosition(), reference.barPosition);

        // Where chords start and note-offs go, each sample once, as chordStarts and
        // releaseSamples list them.
        std::vector<juce::int64> starts, releases;
        auto add = [] (std::vector<juce::int64>& samples, juce::int64 sample)
        {
            if (samples.empty() || samples.back() != sample)
                samples.push_back (sample);
        };

        if (releaseAfterPrepare)
            add (releases, 0);

        releaseAfterPrepare = false;

        if (expected.parked)
        {
            if (chordSounding)
                add (releases, 0);

            chordSounding = false;
        }

        if (expected.parkedBarLine)
        {
            if (chordSounding)
                add (releases, 0);

            add (starts, 0);
            chordSounding = true;
        }

        if (expected.barLine)
        {
            if (chordSounding)
                add (releases, expected.offset);

            add (starts, expected.offset);
            chordSounding = true;
        }
        else if (expected.release && chordSounding)
        {
            add (releases, blockSize - 1);
        }

        ASSERT_THAT (chordStarts (events), ElementsAreArray (starts));
        ASSERT_THAT (releaseSamples (events), ElementsAreArray (releases));
    }
}
