#pragma once

#include "RenderSettings.h"

//==============================================================================
/** What parsing the command line gave: the settings, or the one-line reason it failed. */
struct ParsedCommandLine
{
    RenderSettings settings;
    juce::String error;

    bool failed() const { return error.isNotEmpty(); }
};

/** Reads the arguments (without the program name). Paths are taken relative to the current
    folder. The default output is decided here: next to the input as NAME.nordwisp.mid, or
    demo.nordwisp.mid in the current folder for the demo. Whether the outputs may be written
    (and are not the input by another name) is for the files on disk to say, when the render
    starts.
*/
ParsedCommandLine parseCommandLine (const juce::StringArray& arguments, const juce::File& defaultPlugin);
