#pragma once

#include "MidiFileReader.h"
#include "RenderSettings.h"
#include "RenderTimeline.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

/** A MIDI message at a sample position of the render. */
struct TimedMessage
{
    juce::int64 sample = 0;
    juce::MidiMessage message;

    /** For the plug-in's output: true for what the plug-in made, false for input that came back
        through it unchanged.
    */
    bool generated = false;
};

/** The MIDI that goes into the plug-in, placed on the host's timeline. */
struct InputPhrase
{
    juce::String description; // the file name, or "demo phrase"
    std::vector<TimedMessage> events;
    double lengthInQuarterNotes = 0.0;
    RenderTimeline timeline;
    juce::StringArray warnings; // what had to be changed to play the file
};

//==============================================================================
/** Reads the input file of the settings, or makes the demo phrase, and sets up the host's
    timeline: the file's tempo and time-signature changes, or the constant ones of --bpm and
    --time-signature (120 bpm in 4/4 where neither says). Positions in the file are taken in
    quarter notes (or in seconds for SMPTE-timed files) and placed on that timeline.
*/
juce::Result loadInputPhrase (const RenderSettings& settings, InputPhrase& phrase);

/** Sets up the phrase's timeline from a file's tempo and signature events (unless the settings
    give constant ones) and places its channel messages on it, in samples. The file's first
    tempo and first signature hold from position 0, wherever they stand in the file, and each
    later one from its own position. Meta events and system-exclusive messages do not go to the
    plug-in.
*/
juce::Result placeOnTimeline (const MidiFileContents& file, const RenderSettings& settings, InputPhrase& phrase);

/** The built-in demo: four bars of broken chords, one chord's notes per bar. */
juce::MidiMessageSequence createDemoSequence();

/** True for the messages that a VST3 plug-in receives as parameter changes rather than as
    events: controllers, pitch bend and channel pressure (the framework's VST3 plug-ins map
    them to parameters on every channel).
*/
bool travelsAsVst3Parameter (const juce::MidiMessage& message);

/** Through a VST3 a parameter change is ordered only by its sample: the plug-in takes the changes
    at a sample before the events there, and two parameters changed at one sample in either
    order. Each message that travels as a parameter and shares its sample with the event before
    it (as placed) moves one sample on, and the events after it at least as far, so that every
    event reaches the plug-in in the input's order. Returns the number of events moved.
*/
int separateVst3Parameters (std::vector<TimedMessage>& events);

/** The bars to render: as the settings say, or the input's length in whole bars plus one, at
    most maximumRenderBars (with a warning when that leaves out some of the input or the bar
    after it).
*/
int chooseBarCount (const RenderSettings& settings, const InputPhrase& phrase, juce::StringArray& warnings);
