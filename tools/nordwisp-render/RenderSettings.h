#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

//==============================================================================
/** One of the plug-in's parameters as the command line names it: its ID, the name the host
    lists it under, and its range in its own units.
*/
struct RenderParameterInfo
{
    enum class Kind
    {
        integer,
        boolean,
        real
    };

    const char* id;
    const char* hostName;
    Kind kind;
    double minimum;
    double maximum;

    /** Maps a value in the parameter's own units onto the host's 0..1 scale. */
    float toNormalised (double value) const { return (float) ((value - minimum) / (maximum - minimum)); }

    static const RenderParameterInfo* find (const juce::String& id);
    static const std::vector<RenderParameterInfo>& all();
};

/** A parameter value given with --set, already checked against the parameter's range. */
struct RenderParameterValue
{
    const RenderParameterInfo* parameter = nullptr;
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
    bool showHelp = false;

    bool usesDemo() const { return input == juce::File(); }
};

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

/** The usage text that --help prints. */
juce::String getUsageText();
