#pragma once

#include "InputPhrase.h"

#include <functional>

/** Everything one render produced. */
struct RenderResult
{
    std::vector<TimedMessage> input;
    std::vector<TimedMessage> output; // what goes into the file (see SoundingNotes)
    juce::int64 totalSamples = 0;
    int bars = 0;
    juce::int64 droppedNoteOffs = 0; // repeated note-offs left out of the output
    juce::String pluginName;
    juce::StringArray warnings; // limits that the render ran into
};

/** The most events the host's event list hands the plug-in in one block: the framework's
    VST3 hosting stops there, as the VST3 SDK's host checker asks.
*/
constexpr int hostEventListLimit = 2048;

/** Loads the plug-in bundle, plays the phrase through it and collects what comes out: every
    event with --all-events, else all but the note-offs of notes already off, which are only
    counted, so that what is kept grows with the notes and not with the blocks. Must run on the
    message thread. The progress callback gets the share done, 0 to 1, after each block.
*/
juce::Result renderPhrase (const RenderSettings& settings,
                           const InputPhrase& phrase,
                           RenderResult& result,
                           const std::function<void (double)>& progress);
