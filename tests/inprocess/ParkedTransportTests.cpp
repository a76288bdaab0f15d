#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include "GeneratorRig.h"
#include "ParkedTransportCases.h"

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;

// With "Synch Time" on, a block at the same host position as the one before is parked: the
// transport stands still. Bars of 1,000 samples in blocks of 256 throughout; the block at host
// position P serves a bar line from P - 256 (exclusive) to P.

namespace
{
/** A rig whose host position each block names itself. Generated events are reported at the host
    position of their block plus their offset, so a moving transport's events read as host
    samples.
*/
struct ParkingRig
{
    ParkingRig()
    {
        rig.transportFollowsBlocks = false;
        rig.setParameter ("staccato", 0.5f); // the release point half-way through the bar
    }

    std::vector<OutputEvent> run (juce::int64 hostPosition, const juce::MidiBuffer& incoming = {})
    {
        rig.playHead.timeInSamples = hostPosition;
        const auto blockStart = rig.position;
        std::vector<OutputEvent> generated;

        for (auto e : rig.runBlock (256, incoming))
        {
            if (e.channel() == 1)
            {
                e.sample += hostPosition - blockStart;
                generated.push_back (e);
            }
        }

        return generated;
    }

    /** Blocks at first, first + 256, ... up to `last`; a first block within the first 256
        samples carries a C major triad.
    */
    std::vector<OutputEvent> moveTo (juce::int64 last, juce::int64 first = 0)
    {
        std::vector<OutputEvent> all;

        for (auto position = first; position <= last; position += 256)
        {
            const auto events = run (position, position == first && position < 256 ? noteOnsFor ({ 0, 4, 7 }) : juce::MidiBuffer());
            all.insert (all.end(), events.begin(), events.end());
        }

        return all;
    }

    GeneratorRig rig;
};
} // namespace

TEST (ParkedTransport, StoppedTransportPlaysTheBarLineOfItsFirstBlockOnlyAndReleasesItNext)
{
    // A transport placed at a position and left there: the first block follows the host as a
    // moving one would, and from the bar line at 1,000 up to one block after it starts a chord;
    // the next block releases it at its first sample, and from then on nothing comes.
    struct Case
    {
        juce::int64 hostPosition;
        bool chordInFirstBlock;
    };

    const Case cases[] = {
        { 0, false },
        { 255, false },
        { 999, false },
        { 1000, true },
        { 1100, true },
        { 1255, true },
        { 1256, false },
        { 1999, false },
        { 2000, true },
        { 50000, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.hostPosition);
        ParkingRig parking;
        std::vector<std::vector<OutputEvent>> blocks;

        for (int block = 0; block < 4; ++block)
            blocks.push_back (parking.run (c.hostPosition, block == 0 ? noteOnsFor ({ 0, 4, 7 }) : juce::MidiBuffer()));

        EXPECT_EQ (chordStarts (blocks[0]).size(), c.chordInFirstBlock ? 1u : 0u);

        if (c.chordInFirstBlock)
        {
            EXPECT_THAT (releaseSamples (blocks[1]), ElementsAre (c.hostPosition));
            EXPECT_EQ (blocks[1].size(), 3u);
            EXPECT_THAT (chordStarts (blocks[1]), IsEmpty());
        }
        else
        {
            EXPECT_THAT (blocks[1], IsEmpty());
        }

        EXPECT_THAT (blocks[2], IsEmpty());
        EXPECT_THAT (blocks[3], IsEmpty());
        EXPECT_TRUE (parking.rig.generator().getSoundingNotes().isEmpty());
    }
}

TEST (ParkedTransport, ParkedTransportReleasesOnceAndStartsAgainAsAMovingOne)
{
    // A moving transport parks at a block that serves a bar line (one of them ending exactly on
    // it), inside a bar before the release point, or past it (where the moving blocks have sent
    // the note-offs already). The
    // first parked block sends the note-offs once more at its first sample, the clock stays, and
    // when the transport moves on the bar line of the parked block gets its chord at once.
    static_assert (parkedTransportBlockSize == 256);

    for (const auto& c : parkedTransportCases())
    {
        SCOPED_TRACE (c.where);
        ParkingRig parking;
        EXPECT_THAT (chordStarts (parking.moveTo (c.parkedAt, c.parkedAt % 256)), ElementsAre (c.chordBefore));
        const auto chord = toVector (parking.rig.generator().getSoundingNotes());
        const auto barPosition = parking.rig.generator().getBarPosition();
        ASSERT_EQ (chord.size(), 3u);

        // Input still feeds the pool while parked.
        const auto first = parking.run (c.parkedAt, noteOnsFor ({ 2 }));
        ASSERT_EQ (first.size(), chord.size());

        for (size_t i = 0; i < chord.size(); ++i)
        {
            EXPECT_EQ (first[i].sample, c.parkedAt);
            EXPECT_TRUE (first[i].isNoteOff());
            EXPECT_EQ (first[i].note(), chord[i]);
        }

        for (int block = 0; block < 5; ++block)
            EXPECT_THAT (parking.run (c.parkedAt), IsEmpty()) << "parked block " << block + 1;

        EXPECT_EQ (parking.rig.generator().getBarPosition(), barPosition);
        EXPECT_TRUE (parking.rig.generator().getSoundingNotes().isEmpty());
        EXPECT_TRUE (parking.rig.generator().getPitchClassPool().contains (2));

        const auto after = parking.moveTo (2048, c.parkedAt + 256);
        EXPECT_THAT (chordStarts (after), ElementsAreArray (c.startsAfter));
        EXPECT_THAT (releaseSamples (after), ElementsAreArray (c.releasesAfter));
    }
}

TEST (ParkedTransport, JumpFromAParkedPositionFollowsTheHost)
{
    // Parked on the block of the bar line at 1,000; only moving on by exactly one block serves
    // that bar line again. Any other position is a jump and decides as a moving transport's
    // block there would.
    struct Case
    {
        juce::int64 next;
        std::vector<juce::int64> starts;
    };

    const Case cases[] = {
        { 1280, { 1280 } },                  // one block on
        { 1279, {} },                        // one sample short of it
        { 1536, {} },                        // two blocks on, inside the bar
        { 2048, { 2256 } },                  // onto the next bar line's block
        { 768, {} },                         // back by a block
        { 1024 + 512000, { 513024 + 232 } }, // far ahead, onto a bar line's block
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.next);
        ParkingRig parking;
        parking.moveTo (1024);
        parking.run (1024);
        ASSERT_TRUE (parking.rig.generator().getSoundingNotes().isEmpty());

        EXPECT_THAT (chordStarts (parking.run (c.next)), ElementsAreArray (c.starts));
    }
}

TEST (ParkedTransport, FreeRunningClockRunsOnOnAStoppedTransport)
{
    ParkingRig parking;
    parking.rig.setParameter ("sync_time", 0.0f);
    std::vector<OutputEvent> events;

    for (int block = 0; block < 9; ++block)
    {
        const auto blockStart = parking.rig.position;

        for (auto e : parking.run (1000, block == 0 ? noteOnsFor ({ 0, 4, 7 }) : juce::MidiBuffer()))
        {
            e.sample += blockStart - 1000; // counted from prepare, as the free clock counts
            events.push_back (e);
        }
    }

    EXPECT_THAT (chordStarts (events), ElementsAre (1000, 2000));
    EXPECT_THAT (releaseSamples (events), ElementsAre (1535, 1791, 2000));
}

TEST (ParkedTransport, FirstBlockAfterPrepareToPlayIsNeverParked)
{
    // The same position as the last block before the prepare still follows the host.
    ParkingRig parking;
    parking.run (1024, noteOnsFor ({ 0, 4, 7 }));
    parking.rig.prepare (500.0);

    const auto events = parking.run (1024, noteOnsFor ({ 0, 4, 7 }));
    EXPECT_THAT (chordStarts (events), ElementsAre (1024 + 232));
    EXPECT_EQ (parking.rig.generator().getSoundingNotes().size(), 3);

    // And the block after it, at the same position, parks.
    EXPECT_THAT (releaseSamples (parking.run (1024)), ElementsAre (1024));
}
