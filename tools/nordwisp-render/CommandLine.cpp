#include "CommandLine.h"

#include "RenderManual.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <functional>
#include <string>

namespace
{
/** The whole of the text, spaces around it aside, read by strtod or strtoll; nothing where
    anything is left over or the value does not fit.
*/
template <typename Number, typename Read>
std::optional<Number> parseWhole (const juce::String& text, Read read)
{
    // Kept in a variable because start and end point into its text.
    const auto trimmed = text.trim();

    if (trimmed.isEmpty())
        return std::nullopt;

    const auto* start = trimmed.toRawUTF8();
    char* end = nullptr;
    // The C functions set errno on failure but do not clear it on success, so a value left from
    // earlier would look like a failure here.
    errno = 0;
    const Number value = read (start, &end);

    // Three refusals: a value out of range sets errno, "abc" leaves end at the start, and "12x"
    // leaves end at the "x".
    if (errno != 0 || end == start || *end != '\0')
        return std::nullopt;

    return value;
}

std::optional<double> parseNumber (const juce::String& text)
{
    const auto value = parseWhole<double> (text, [] (const char* start, char** end)
                                           { return std::strtod (start, end); });

    // strtod also reads "inf" and "nan" without an error. A NaN would slip through the range
    // checks below, as its comparisons with < and > are false.
    if (value.has_value() && ! std::isfinite (*value))
        return std::nullopt;

    return value;
}

std::optional<long long> parseWholeNumber (const juce::String& text)
{
    // Base 10 is fixed, so "010" is ten, and "0x10" is refused because reading stops at the "x".
    return parseWhole<long long> (text, [] (const char* start, char** end)
                                  { return std::strtoll (start, end, 10); });
}

std::optional<bool> parseSwitch (const juce::String& text)
{
    const auto lower = text.trim().toLowerCase();

    if (lower == "1" || lower == "on" || lower == "true" || lower == "yes")
        return true;

    if (lower == "0" || lower == "off" || lower == "false" || lower == "no")
        return false;

    return std::nullopt;
}

// Returns the error message, or an empty string on success. result may already hold the parameter
// when the value is refused, so it counts only if the message is empty.
juce::String checkParameterValue (const juce::String& assignment, RenderParameterValue& result)
{
    const auto equals = assignment.indexOfChar ('=');

    // Covers both a missing "=" (-1) and an empty ID before it (0). Only the first "=" splits, so
    // any later one belongs to the value.
    if (equals <= 0)
        return "--set: expected id=value, got \"" + assignment + "\"";

    const auto id = assignment.substring (0, equals).trim();
    const auto valueText = assignment.substring (equals + 1).trim();
    const auto* parameter = NordwispParameters::find (id);

    if (parameter == nullptr)
    {
        juce::StringArray ids;

        for (const auto& info : NordwispParameters::all)
            ids.add (info.id);

        return "--set: unknown parameter ID \"" + id + "\" (known: " + ids.joinIntoString (", ") + ")";
    }

    result.parameter = parameter;

    if (parameter->kind == NordwispParameters::Kind::boolean)
    {
        const auto on = parseSwitch (valueText);

        if (! on.has_value())
            return "--set " + id + ": expected on or off (1 or 0), got \"" + valueText + "\"";

        result.value = *on ? 1.0 : 0.0;
        return {};
    }

    const auto value = parseNumber (valueText);

    if (! value.has_value())
        return "--set " + id + ": not a number: \"" + valueText + "\"";

    const auto range = formatManualNumber (parameter->minimum) + " to " + formatManualNumber (parameter->maximum);

    if (*value < parameter->minimum || *value > parameter->maximum)
        return "--set " + id + ": value " + valueText + " out of range " + range;

    // The number was read as a double, so "3.0" passes for an integer parameter and "3.5" does
    // not.
    if (parameter->kind == NordwispParameters::Kind::integer && *value != std::floor (*value))
        return "--set " + id + ": expected a whole number from " + range + ", got " + valueText;

    result.value = *value;
    return {};
}

juce::String parseTimeSignature (const juce::String& text, RenderSettings& settings)
{
    const auto error = "expected N/D with a positive numerator up to " + juce::String (maximumRenderNumerator) + " and a power-of-two denominator up to " + juce::String (maximumRenderDenominator) + ", got \"" + text + "\"";

    const auto slash = text.indexOfChar ('/');

    if (slash < 0)
        return error;

    const auto numerator = parseWholeNumber (text.substring (0, slash));
    const auto denominator = parseWholeNumber (text.substring (slash + 1));

    if (! numerator.has_value() || ! denominator.has_value())
        return error;

    if (*numerator <= 0 || *denominator <= 0)
        return "numerator and denominator must be positive, got \"" + text + "\"";

    // A MIDI file stores the denominator as a power of two.
    if (*numerator > maximumRenderNumerator || *denominator > maximumRenderDenominator || ! juce::isPowerOfTwo (*denominator))
        return error;

    settings.timeSigNumerator = (int) *numerator;
    settings.timeSigDenominator = (int) *denominator;
    return {};
}

/** A CLI11 check from one of ours: the message it gives is the option's, after its name. */
CLI::Validator check (std::function<juce::String (const juce::String&)> test)
{
    return CLI::Validator ([test] (std::string& value)
                           { return test (juce::String (value)).toStdString(); },
                           "");
}

juce::String checkBpm (const juce::String& text)
{
    const auto bpm = parseNumber (text);

    if (! bpm.has_value())
        return "not a number: \"" + text + "\"";

    if (*bpm <= 0.0)
        return "tempo must be positive, got " + text;

    if (*bpm < minimumRenderBpm || *bpm > maximumRenderBpm)
        return "tempo must be from " + formatManualNumber (minimumRenderBpm) + " to " + formatManualNumber (maximumRenderBpm) + " bpm, got " + text;

    return {};
}

juce::String checkSampleRate (const juce::String& text)
{
    const auto rate = parseNumber (text);

    if (! rate.has_value() || *rate < minimumRenderSampleRate || *rate > maximumRenderSampleRate)
        return "expected a rate from " + formatManualNumber (minimumRenderSampleRate) + " to " + formatManualNumber (maximumRenderSampleRate) + " Hz, got \"" + text + "\"";

    return {};
}

/** A whole number from `minimum` to `maximum`, "of `what`" in the message where given. */
std::function<juce::String (const juce::String&)> wholeNumberFrom (long long minimum, long long maximum, const char* what = nullptr)
{
    return [=] (const juce::String& text) -> juce::String
    {
        const auto value = parseWholeNumber (text);

        if (value.has_value() && *value >= minimum && *value <= maximum)
            return {};

        return juce::String ("expected a whole number ") + (what != nullptr ? what : "") + "from " + juce::String (minimum) + " to " + juce::String (maximum) + ", got \"" + text + "\"";
    };
}

juce::String checkNotEmpty (const juce::String& text)
{
    return text.isEmpty() ? "missing value" : juce::String();
}

/** The options of the manual on a CLI11 app, typed, each value checked as CLI11 reads it (the
    checks give the messages): "--name value" or "--name=value", of an option given twice the
    last, of --set every one. What does not go straight into the settings waits here.
*/
struct DeclaredOptions
{
    std::vector<std::string> inputs, assignments;
    std::string output, png, plugin;
    long long seed = 0;

    void declare (CLI::App& app, RenderSettings& settings)
    {
        app.set_help_flag();
        app.allow_extras(); // options CLI11 does not know are left over for the message

        app.add_option ("INPUT", inputs);
        app.add_flag ("-h,--help", settings.showHelp);
        app.add_flag ("--all-events", settings.allEvents);
        app.add_option ("--bpm", settings.bpm)->check (check (checkBpm));
        app.add_option ("--time-signature")->check (check ([&settings] (const juce::String& text)
                                                           { return parseTimeSignature (text, settings); }));
        app.add_option ("--sample-rate", settings.sampleRate)->check (check (checkSampleRate));
        app.add_option ("--block-size", settings.blockSize)->check (check (wholeNumberFrom (1, maximumRenderBlockSize, "of samples ")));
        app.add_option ("--bars", settings.bars)->check (check (wholeNumberFrom (1, maximumRenderBars)));
        app.add_option ("--seed", seed)->check (check (wholeNumberFrom (0, std::numeric_limits<unsigned int>::max())));
        app.add_option ("--set", assignments)->allow_extra_args (false);

        for (const auto& [name, value] : { std::pair<const char*, std::string*> { "--output", &output }, { "--png", &png }, { "--plugin", &plugin } })
            app.add_option (name, *value)->check (check (checkNotEmpty));

        for (auto* option : app.get_options())
            if (option->get_items_expected_max() == 1)
                option->multi_option_policy (CLI::MultiOptionPolicy::TakeLast);

        // The manual lists exactly these options (and the input).
        jassert ((size_t) app.get_options().size() == getManualOptions().size() + 1);
    }

    /** The rest of the settings from what CLI11 read; an error message, or nothing. */
    juce::String apply (const CLI::App& app, RenderSettings& settings) const
    {
        // What CLI11 leaves is an option it does not know (or the "--" that ended the options).
        for (const auto& unknown : app.remaining())
            if (unknown != "--")
                return "unknown option \"" + juce::String (unknown).upToFirstOccurrenceOf ("=", false, false) + "\" (see --help)";

        if (inputs.size() > 1)
            return "more than one input file given: \"" + juce::String (inputs[1]) + "\"";

        for (const auto& assignment : assignments)
        {
            RenderParameterValue parameterValue;

            if (const auto error = checkParameterValue (juce::String (assignment), parameterValue); error.isNotEmpty())
                return error;

            settings.parameterValues.push_back (parameterValue);
        }

        settings.bpmGiven = app.count ("--bpm") > 0;
        settings.timeSignatureGiven = app.count ("--time-signature") > 0;

        if (app.count ("--seed") > 0)
            settings.seed = (unsigned int) seed;

        return applyFiles (settings);
    }

private:
    /** The files, relative to the current folder; the output by default beside the input, or
        demo.nordwisp.mid in the current folder for the demo.
    */
    juce::String applyFiles (RenderSettings& settings) const
    {
        const auto cwd = juce::File::getCurrentWorkingDirectory();

        if (! inputs.empty())
            settings.input = cwd.getChildFile (juce::String (inputs.front()));

        if (! plugin.empty())
            settings.plugin = cwd.getChildFile (juce::String (plugin));

        if (output == "-")
            settings.outputToStandardOutput = true;
        else if (! output.empty())
            settings.output = cwd.getChildFile (juce::String (output));
        else if (! settings.usesDemo())
            settings.output = settings.input.getSiblingFile (settings.input.getFileNameWithoutExtension() + ".nordwisp.mid");
        else
            settings.output = cwd.getChildFile ("demo.nordwisp.mid");

        if (png == "-")
            return "--png: standard output is for the MIDI file only (--output -); give the PNG a file name";

        if (! png.empty())
            settings.png = cwd.getChildFile (juce::String (png));

        return {};
    }
};

/** Runs CLI11 over the arguments; an error message in the one-line style, or nothing. */
juce::String parseWith (CLI::App& app, const juce::StringArray& arguments)
{
    std::vector<std::string> argv;

    for (const auto& argument : arguments)
    {
        // CLI11 would take the next argument as the value of "--name=".
        if (argument.startsWith ("--") && argument.indexOfChar ('=') == argument.length() - 1)
            return argument.dropLastCharacters (1) + ": missing value";

        argv.emplace_back (argument.toStdString());
    }

    std::reverse (argv.begin(), argv.end()); // CLI11 takes them from the back

    try
    {
        app.parse (argv);
    }
    catch (const CLI::ArgumentMismatch& error)
    {
        // "--bars: 1 required TEXT missing": the option name comes first.
        return juce::String (error.what()).upToFirstOccurrenceOf (":", false, false) + ": missing value";
    }
    catch (const CLI::ParseError& error)
    {
        return juce::String (error.what()).upToFirstOccurrenceOf ("\n", false, false);
    }

    return {};
}
} // namespace

//==============================================================================
ParsedCommandLine parseCommandLine (const juce::StringArray& arguments, const juce::File& defaultPlugin)
{
    ParsedCommandLine parsed;
    parsed.settings.plugin = defaultPlugin;

    CLI::App app;
    DeclaredOptions options;
    options.declare (app, parsed.settings);

    parsed.error = parseWith (app, arguments);

    if (parsed.error.isEmpty())
        parsed.error = options.apply (app, parsed.settings);

    return parsed;
}
