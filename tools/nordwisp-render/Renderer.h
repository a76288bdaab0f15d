#pragma once

#include "RenderSettings.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>
#include <vector>

//==============================================================================
/** The host's musical grid: converts between samples, quarter notes, output ticks and bars. */
struct RenderTimeline
{
    static constexpr int ticksPerQuarterNote = 960;

    double bpm = 120.0;
    int timeSigNumerator = 4;
    int timeSigDenominator = 4;
    double sampleRate = 48000.0;

    static RenderTimeline from (const RenderSettings& settings);

    double quarterNotesPerBar() const { return timeSigNumerator * 4.0 / timeSigDenominator; }
    double samplesPerQuarterNote() const { return sampleRate * 60.0 / bpm; }
    double ticksPerBar() const { return ticksPerQuarterNote * quarterNotesPerBar(); }

    /** The nearest output tick to a sample position. */
    juce::int64 samplesToTicks (juce::int64 sample) const;

    /** The 1-based bar that a tick falls in. */
    int barOfTick (juce::int64 tick) const;

    /** The first sample at or after the start of the 1-based bar. */
    juce::int64 samplesBeforeBar (int bar) const;
};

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
};

/** Everything one render produced. */
struct RenderResult
{
    std::vector<TimedMessage> input;
    std::vector<TimedMessage> output;
    juce::int64 totalSamples = 0;
    int bars = 0;
    juce::String pluginName;
};

//==============================================================================
/** Reads the input file of the settings, or makes the demo phrase. Positions in the file are
    taken in quarter notes (or in seconds for SMPTE-timed files) and placed at the host tempo.
*/
juce::Result loadInputPhrase (const RenderSettings& settings, InputPhrase& phrase);

/** The built-in demo: four bars of broken chords, one chord's notes per bar. */
juce::MidiMessageSequence createDemoSequence();

/** The bars to render: as the settings say, or the input's length in whole bars plus one. */
int chooseBarCount (const RenderSettings& settings, const InputPhrase& phrase);

/** Loads the plug-in bundle, plays the phrase through it and collects what comes out. Must run
    on the message thread. The progress callback gets the share done, 0 to 1, now and then.
*/
juce::Result renderPhrase (const RenderSettings& settings,
                           const InputPhrase& phrase,
                           RenderResult& result,
                           const std::function<void (double)>& progress);

/** The output as a single-track MIDI file at 960 ticks per quarter note, with tempo and time
    signature at its start and a note-off at the end for every note still sounding.
*/
juce::MidiFile createOutputMidiFile (const RenderResult& result, const RenderTimeline& timeline);
