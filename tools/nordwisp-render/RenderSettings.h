#pragma once

#include "NordwispParameters.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

//==============================================================================
/** A parameter value given with --set, already checked against the parameter's range. */
struct RenderParameterValue
{
    const NordwispParameters::Info* parameter = nullptr;
    double value = 0.0;
};

//==============================================================================
// Limits that keep a render meaningful and finite; the plug-in itself raises a tempo below 1 bpm
// to 1, so a slower host tempo would put the input and the plug-in's bars out of step.
constexpr double minimumRenderBpm = 1.0;
constexpr double maximumRenderBpm = 999.0;
constexpr int maximumRenderBars = 10000;
constexpr int maximumRenderNumerator = 99;
constexpr int maximumRenderDenominator = 64;
constexpr double minimumRenderSampleRate = 8000.0;
constexpr double maximumRenderSampleRate = 768000.0;
constexpr int maximumRenderBlockSize = 65536;
constexpr int maximumInputFileMegabytes = 200; // MIDI files are small; this bounds what a wrong file takes

/** The most events the host's event list hands the plug-in in one block: the framework's
    VST3 hosting stops there, as the VST3 SDK's host checker asks.
*/
constexpr int hostEventListLimit = 2048;

/** Everything the command line decides about a render. */
struct RenderSettings
{
    juce::File input; // none: the built-in demo phrase
    juce::File plugin;
    juce::File output;                   // none with outputToStandardOutput
    juce::File png;                      // none: no piano roll
    bool outputToStandardOutput = false; // --output -
    double bpm = 120.0;
    int timeSigNumerator = 4;
    int timeSigDenominator = 4;
    bool bpmGiven = false;           // else the input's own tempo map
    bool timeSignatureGiven = false; // else the input's own time signatures
    double sampleRate = 48000.0;
    int blockSize = 512;
    int bars = 0; // 0: the input's length in whole bars, plus one
    std::vector<RenderParameterValue> parameterValues;
    std::optional<unsigned int> seed;
    bool allEvents = false; // keep the note-offs of notes already off
    bool showHelp = false;

    bool usesDemo() const { return input == juce::File(); }
};
