#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

//==============================================================================
/** One event of a Standard MIDI File: a channel message or a meta event, at its tick. */
struct MidiFileEvent
{
    juce::int64 tick = 0;
    int track = 0;
    juce::MidiMessage message;
};

/** What a Standard MIDI File holds, as a sequencer plays it: the events of all tracks merged by
    tick, those of one tick in file order (track by track, each track in its own order).
    System-exclusive events are checked and left out.
*/
struct MidiFileContents
{
    int format = 0;
    int numTracks = 0;             // track chunks read
    int declaredTracks = 0;        // the number the header chunk gives
    short timeFormat = 0;          // ticks per quarter note; negative: SMPTE frames per second, high byte
    juce::int64 lengthInTicks = 0; // the latest End-of-Track, or the latest event
    std::vector<MidiFileEvent> events;
};

/** Reads a Standard MIDI File (also inside a RIFF "RMID" wrapper) as sequencers do: chunks of
    an unknown type are skipped, a header chunk longer than six bytes is accepted, each track
    ends at its End-of-Track event, and running status carries over meta and system-exclusive
    events. A length that runs past its chunk, a bad delta time, a data byte without a status, a
    data byte above 0x7F in a channel message or a file without a single track chunk fails with a message that gives the byte offset in the
    file. A header whose number of tracks differs from the chunks found is read as it is: what
    the file holds counts.

    The framework's MidiFile reader differs on each of these points and also moves note-offs
    before note-ons of the same tick, which turns a zero-length note into a hanging one.
*/
juce::Result readMidiFile (const void* data, size_t size, MidiFileContents& contents);
