#pragma once

#include "RenderResult.h"

/** Which notes sound, by channel and note number, as a MIDI file's events switch them: each
    note-on of a key counts, and each note-off ends one of them. So where input that came back
    and a chord share a key, each note-on keeps a note-off of its own, as a sequencer reading the
    file pairs them.
*/
class SoundingNotes
{
public:
    /** Follows one event; false for a note-off (or a note-on of velocity 0) of a key with no
        note sounding, which switches nothing.
    */
    bool switchesSomething (const juce::MidiMessage& message);

    /** A note-off for every note still sounding, at the tick given. */
    void closeAll (juce::MidiMessageSequence& track, double tick) const;

private:
    int sounding[16][128] = {};
};

/** The output as a single-track MIDI file at 960 ticks per quarter note, with the timeline's
    tempo and time-signature changes and a note-off at the end for every note still sounding.
*/
juce::MidiFile createOutputMidiFile (const RenderResult& result, const RenderTimeline& timeline);
