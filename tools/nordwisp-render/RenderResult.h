#pragma once

#include "InputPhrase.h"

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
