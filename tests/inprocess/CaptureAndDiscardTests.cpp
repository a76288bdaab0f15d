/*
 * Checks what incoming MIDI does to the generator: note-ons must enter its pitch-class pool
 * whether or not clear_midi takes the input out of the output. The first two tests write input as
 * offset and message pairs, which bufferOf turns into the buffer for the rig and asOutput into the
 * events expected back. The table test looks at the pool after one block. The other two first play
 * a chord at sample 1,000, then feed the block that holds the bar line at 2,000, where input and
 * generated events meet.
 */
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include "GeneratorRig.h"

#include <set>

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;

namespace
{
using juce::MidiMessage;

struct Incoming
{
    int offset;
    MidiMessage message;
};

// addEvent keeps the buffer sorted by offset and puts a new event behind those already at the same
// offset, so the order in the table decides the order of simultaneous events.
juce::MidiBuffer bufferOf (const std::vector<Incoming>& events)
{
    juce::MidiBuffer buffer;

    for (const auto& e : events)
        buffer.addEvent (e.message, e.offset);

    return buffer;
}

// Offsets within the block become absolute sample positions: with blockStart 1,792, offset 208
// gives 2,000.
std::vector<OutputEvent> asOutput (const juce::MidiBuffer& buffer, juce::int64 blockStart)
{
    std::vector<OutputEvent> events;

    for (const auto metadata : buffer)
    {
        OutputEvent e;
        e.sample = blockStart + metadata.samplePosition;
        e.numBytes = metadata.numBytes;
        e.byte0 = metadata.data[0];
        // Bytes that a short message lacks are set to 0, as byte2 is for a two-byte program
        // change. Of a sysex, the first three bytes and the length are carried over.
        e.byte1 = metadata.numBytes > 1 ? metadata.data[1] : 0;
        e.byte2 = metadata.numBytes > 2 ? metadata.data[2] : 0;
        events.push_back (e);
    }

    return events;
}
} // namespace

TEST (CaptureAndDiscard, NoteOnsOfAnyChannelAndOffsetFeedThePoolAndClearMidiDropsOnlyTheOutput)
{
    const juce::uint8 sysexData[] = { 0x7d, 0x01, 0x02 };

    struct Case
    {
        const char* description;
        std::vector<Incoming> incoming;
        // Note numbers modulo 12, in ascending order because ElementsAreArray compares position by
        // position: notes 0 and 127 give 0 and 7.
        std::vector<int> expectedPool;
    };

    const std::vector<Case> cases = {
        { "channel 10, velocity 1", { { 0, MidiMessage::noteOn (10, 64, (juce::uint8) 1) } }, { 4 } },
        { "channel 16", { { 0, MidiMessage::noteOn (16, 71, (juce::uint8) 90) } }, { 11 } },
        { "velocity 0 is a note-off", { { 0, MidiMessage::noteOn (1, 62, (juce::uint8) 0) } }, {} },
        { "note 61 is pitch class 1", { { 0, MidiMessage::noteOn (1, 61, (juce::uint8) 100) } }, { 1 } },
        { "lowest and highest notes", { { 0, MidiMessage::noteOn (1, 0, (juce::uint8) 100) }, { 3, MidiMessage::noteOn (1, 127, (juce::uint8) 100) } }, { 0, 7 } },
        { "last sample of the block", { { 255, MidiMessage::noteOn (1, 65, (juce::uint8) 100) } }, { 5 } },
        { "same pitch class in three octaves", { { 0, MidiMessage::noteOn (1, 48, (juce::uint8) 100) }, { 10, MidiMessage::noteOn (2, 60, (juce::uint8) 100) }, { 20, MidiMessage::noteOn (3, 72, (juce::uint8) 100) } }, { 0 } },
        { "note-off", { { 0, MidiMessage::noteOff (1, 60, (juce::uint8) 64) } }, {} },
        { "other messages",
          { { 0, MidiMessage::controllerEvent (1, 7, 100) },
            { 1, MidiMessage::pitchWheel (1, 9000) },
            { 2, MidiMessage::channelPressureChange (1, 80) },
            { 3, MidiMessage::aftertouchChange (1, 65, 80) },
            { 4, MidiMessage::programChange (1, 5) },
            { 5, MidiMessage::createSysExMessage (sysexData, (int) sizeof (sysexData)) } },
          {} },
        { "a mix",
          { { 0, MidiMessage::noteOn (1, 60, (juce::uint8) 100) },
            { 0, MidiMessage::noteOff (1, 64) },
            { 100, MidiMessage::noteOn (4, 67, (juce::uint8) 0) },
            { 200, MidiMessage::noteOn (4, 70, (juce::uint8) 127) } },
          { 0, 10 } },
    };

    for (const auto& c : cases)
    {
        for (const auto clearMidi : { false, true })
        {
            SCOPED_TRACE (juce::String (c.description) + (clearMidi ? ", clear_midi on" : ", clear_midi off"));
            // A new rig for each run, so that no pitch class carries over from the case before.
            GeneratorRig rig;
            rig.setParameter ("clear_midi", clearMidi ? 1.0f : 0.0f);

            // At host position 0 the synchronised clock serves no bar line: only the input matters.
            const auto incoming = bufferOf (c.incoming);
            const auto output = rig.runBlock (256, incoming);

            EXPECT_THAT (toVector (rig.generator().getPitchClassPool()), ElementsAreArray (c.expectedPool));

            if (clearMidi)
                EXPECT_THAT (output, IsEmpty());
            else
                EXPECT_THAT (output, ElementsAreArray (asOutput (incoming, 0)));
        }
    }
}

TEST (CaptureAndDiscard, KeptInputStaysInPlaceWithGeneratedEventsBehindItAtTheSameOffset)
{
    GeneratorRig rig;
    rig.setParameter ("sync_time", 0.0f);
    rig.runBlock (256, noteOnsFor ({ 0, 4, 7 }));
    rig.runBlocks (6, 256); // chord at 1,000; the next block holds the bar line at 2,000

    const auto incoming = bufferOf ({ { 5, MidiMessage::controllerEvent (1, 1, 20) },
                                      { 208, MidiMessage::noteOn (2, 52, (juce::uint8) 90) }, // pitch class 4: no new one
                                      { 208, MidiMessage::controllerEvent (1, 7, 64) },
                                      { 250, MidiMessage::noteOff (2, 52) } });
    // Seven blocks of 256 have run, so this is 1,792. It must be read before the next runBlock
    // moves the position on.
    const auto blockStart = rig.position;
    const auto output = rig.runBlock (256, incoming);

    const auto kept = asOutput (incoming, blockStart);
    // Four kept events, three note-offs for the chord from 1,000 and three note-ons for the new
    // one. ASSERT stops the test here on a mismatch, because the indices up to 9 are read below.
    ASSERT_EQ (output.size(), kept.size() + 3 + 3);

    // In order: the event at 5, both incoming events at the bar line, the chord's note-offs, the
    // new chord's note-ons, and the event at 250.
    EXPECT_EQ (output[0], kept[0]);
    EXPECT_EQ (output[1], kept[1]);
    EXPECT_EQ (output[2], kept[2]);

    for (size_t i = 3; i < 6; ++i)
    {
        EXPECT_TRUE (output[i].isNoteOff()) << i;
        EXPECT_EQ (output[i].sample, 2000) << i;
    }

    for (size_t i = 6; i < 9; ++i)
    {
        EXPECT_TRUE (output[i].isNoteOn()) << i;
        EXPECT_EQ (output[i].sample, 2000) << i;
    }

    EXPECT_EQ (output[9], kept[3]);
}

TEST (CaptureAndDiscard, DiscardedNoteOnsStillFeedTheChordOfTheSameBlock)
{
    GeneratorRig rig;
    rig.setParameter ("sync_time", 0.0f);
    rig.runBlock (256, noteOnsFor ({ 0, 4, 7 }));
    rig.runBlocks (6, 256);

    rig.setParameter ("clear_midi", 1.0f);
    // Room for the three pitch classes already in the pool and the one about to arrive, so the
    // draw cannot leave the new one out.
    rig.setParameter ("n_notes", 10.0f);

    juce::MidiBuffer incoming;
    // Note 69 is pitch class 9, which the pool lacks: it can reach the chord only through this
    // discarded note-on.
    incoming.addEvent (MidiMessage::noteOn (1, 69, (juce::uint8) 100), 0);
    // Offset 208 is the bar line itself, so a controller that was not discarded would sit among
    // the chord's events and fail the check of event types below.
    incoming.addEvent (MidiMessage::controllerEvent (1, 7, 64), 208);
    const auto output = rig.runBlock (256, incoming);

    std::set<int> chordPitchClasses;

    for (const auto& e : output)
    {
        EXPECT_TRUE (e.isNoteOff() || e.isNoteOn()) << testing::PrintToString (e);
        EXPECT_EQ (e.channel(), 1);
        EXPECT_EQ (e.sample, 2000);

        if (e.isNoteOn())
            chordPitchClasses.insert (e.note() % 12);
    }

    EXPECT_THAT (chordPitchClasses, ElementsAre (0, 4, 7, 9));
}
