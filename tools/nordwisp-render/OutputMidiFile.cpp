/*
 * Turns a render's messages and timeline into a one-track MIDI file, with sample positions
 * converted to ticks. Meta events are added first, then the messages, then the closing note-offs
 * and the end of track. That order matters because addEvent sorts by time and puts an event after
 * those already at its tick.
 */
#include "OutputMidiFile.h"

#include <cmath>

bool SoundingNotes::switchesSomething (const juce::MidiMessage& message)
{
    if (! message.isNoteOnOrOff())
        return true;

    auto& count = sounding[message.getChannel() - 1][message.getNoteNumber()];

    if (message.isNoteOn())
    {
        // Two note-ons and one note-off leave 1, so closeAll adds one more note-off.
        ++count;
        return true;
    }

    // Keeps the count from going negative, which would swallow a later note-on.
    if (count == 0)
        return false;

    --count;
    return true;
}

void SoundingNotes::closeAll (juce::MidiMessageSequence& track, double tick) const
{
    for (int channel = 0; channel < 16; ++channel)
        for (int note = 0; note < 128; ++note)
            for (int i = 0; i < sounding[channel][note]; ++i)
                track.addEvent (juce::MidiMessage (juce::MidiMessage::noteOff (channel + 1, note), tick));
}

juce::MidiFile createOutputMidiFile (const RenderResult& result, const RenderTimeline& timeline)
{
    juce::MidiMessageSequence track;

    track.addEvent (juce::MidiMessage::textMetaEvent (3, result.pluginName.isNotEmpty() ? result.pluginName : "Nordwisp"));

    // The timeline's tempo and signature changes within the render, at their output ticks.
    const auto endTick = (double) timeline.samplesToTicks (result.totalSamples);
    // Rounds to whole ticks: quarter note 1.5 becomes 1440.
    auto tickOf = [] (double quarterNote)
    { return (double) std::llround (quarterNote * RenderTimeline::ticksPerQuarterNote); };

    // A change at or after the end is dropped, but one at zero stays even if the render is empty.
    // The event holds microseconds per quarter note: 120 bpm gives 500000.
    for (const auto& tempo : timeline.tempi)
        if (tickOf (tempo.quarterNote) < endTick || tempo.quarterNote == 0.0)
            track.addEvent (juce::MidiMessage (juce::MidiMessage::tempoMetaEvent (juce::roundToInt (60.0e6 / tempo.bpm)), tickOf (tempo.quarterNote)));

    // 24 MIDI clocks a metronome click (a quarter note) and eight 32nd notes a quarter note, as
    // every sequencer writes them; the framework's own event carries other values.
    for (const auto& signature : timeline.signatures)
    {
        if (tickOf (signature.quarterNote) >= endTick && signature.quarterNote != 0.0)
            continue;

        auto power = 0;

        // The file stores the denominator as a power of two, so 8 becomes 3.
        while ((1 << power) < signature.denominator)
            ++power;

        track.addEvent (juce::MidiMessage (juce::MidiMessage (0xff, 0x58, 0x04, signature.numerator, power, 24, 8), tickOf (signature.quarterNote)));
    }

    SoundingNotes notes;

    for (const auto& event : result.output)
    {
        track.addEvent (juce::MidiMessage (event.message, (double) timeline.samplesToTicks (event.sample)));
        // The result is ignored: an unmatched note-off is still written, and only the counts
        // matter here.
        notes.switchesSomething (event.message);
    }

    // Must follow the loop, when the counts are final, and precede the end of track at the same
    // tick.
    notes.closeAll (track, endTick);
    track.addEvent (juce::MidiMessage (juce::MidiMessage::endOfTrack(), endTick));

    juce::MidiFile file;
    file.setTicksPerQuarterNote (RenderTimeline::ticksPerQuarterNote);
    file.addTrack (track);
    return file;
}
