/*
 * Turns the command line into render settings or a single error message. CLI11 only splits the
 * words into options, values and leftovers, using the option list of the manual; the values stay
 * text until they are parsed and checked here, one option after another. The first problem found
 * ends the work, and its message names the option or word at fault. Paths are resolved against the
 * current directory, and the output file is settled late, since its default name depends on
 * whether there is an input.
 */
#include "CommandLine.h"

#include "RenderManual.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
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

// Both settings are written only after every check has passed, so a refused text leaves them as
// they were.
juce::String parseTimeSignature (const juce::String& text, RenderSettings& settings)
{
    const auto error = "--time-signature: expected N/D with a positive numerator up to " + juce::String (maximumRenderNumerator) + " and a power-of-two denominator up to " + juce::String (maximumRenderDenominator) + ", got \"" + text + "\"";

    const auto slash = text.indexOfChar ('/');

    if (slash < 0)
        return error;

    // The split is at the first slash. For "6/8/4" the second part is "8/4", which is not a whole
    // number and is refused.
    const auto numerator = parseWholeNumber (text.substring (0, slash));
    const auto denominator = parseWholeNumber (text.substring (slash + 1));

    if (! numerator.has_value() || ! denominator.has_value())
        return error;

    // Comes before the power-of-two test, which therefore sees only values from 1 up, and gives
    // zero and negative numbers a message of their own.
    if (*numerator <= 0 || *denominator <= 0)
        return "--time-signature: numerator and denominator must be positive, got \"" + text + "\"";

    // A MIDI file stores the denominator as a power of two.
    if (*numerator > maximumRenderNumerator || *denominator > maximumRenderDenominator || ! juce::isPowerOfTwo (*denominator))
        return error;

    settings.timeSigNumerator = (int) *numerator;
    settings.timeSigDenominator = (int) *denominator;
    return {};
}
} // namespace

//==============================================================================
ParsedCommandLine parseCommandLine (const juce::StringArray& arguments, const juce::File& defaultPlugin)
{
    ParsedCommandLine parsed;
    auto& settings = parsed.settings;
    settings.plugin = defaultPlugin;

    // Returns a copy of parsed with the settings filled in so far, so the error has to be looked
    // at before the settings are used.
    auto fail = [&parsed] (const juce::String& message)
    {
        parsed.error = message;
        return parsed;
    };

    // Every option of the manual, each given as "--name value" or "--name=value"; of an option
    // given twice the last counts, and --set counts every time. The values are checked below,
    // so that each message says what the option wants.
    CLI::App app;
    // Called without a name, this removes CLI11's built-in help flag, so that the manual's own
    // --help can be added as a plain flag.
    app.set_help_flag();
    // Unknown words are collected instead of making the parser throw, and are sorted into options
    // and files further down.
    app.allow_extras();

    std::string inputPath;
    app.add_option ("INPUT", inputPath);

    // CLI11 keeps references to these variables and writes to them during the parse. A map never
    // moves its elements as others are added, so the references stay valid; a growing vector would
    // break them.
    std::map<std::string, std::string> values;
    std::vector<std::string> assignments; // --set
    std::map<std::string, bool> flags;

    for (const auto& option : getManualOptions())
    {
        const auto names = std::string (option.shortName != nullptr ? std::string (option.shortName) + "," : std::string()) + option.name;

        // An option without a value name is a flag. A repeatable one takes a single value each
        // time it is given, so in "--set a=1 song.mid" the file is not swallowed as a second
        // value.
        if (option.valueName == nullptr)
            app.add_flag (names, flags[option.name]);
        else if (option.repeatable)
            app.add_option (names, assignments)->allow_extra_args (false)->multi_option_policy (CLI::MultiOptionPolicy::TakeAll);
        else
            app.add_option (names, values[option.name])->multi_option_policy (CLI::MultiOptionPolicy::TakeLast);
    }

    std::vector<std::string> argv;

    for (const auto& argument : arguments)
    {
        // CLI11 would take the next argument as the value of "--name=".
        if (argument.startsWith ("--") && argument.endsWithChar ('=') && argument.indexOfChar ('=') == argument.length() - 1)
            return fail (argument.dropLastCharacters (1) + ": missing value");

        argv.emplace_back (argument.toStdString());
    }

    std::reverse (argv.begin(), argv.end()); // the order CLI11 takes them in

    // ArgumentMismatch is a kind of ParseError, so it must be caught first, or its own message
    // would never be used.
    try
    {
        app.parse (argv);
    }
    catch (const CLI::ArgumentMismatch& error)
    {
        // "--bars: 1 required TEXT missing": the option name comes first.
        return fail (juce::String (error.what()).upToFirstOccurrenceOf (":", false, false) + ": missing value");
    }
    catch (const CLI::ParseError& error)
    {
        return fail (juce::String (error.what()) + " (see --help)");
    }

    // What the parser did not take: an option it does not know, or more files. Options are
    // words that start with "--" (and -h); any other word is a file, even one that starts with
    // "-", and after "--" every word is.
    std::vector<std::string> files;

    if (app.count ("INPUT") > 0)
        files.push_back (inputPath);

    auto extras = app.remaining();
    // Without a "--" this is the end of the list, and every leftover then counts as standing
    // before it.
    const auto endOfOptions = std::find (extras.begin(), extras.end(), "--");

    for (auto extra = extras.begin(); extra != extras.end(); ++extra)
    {
        // Only the first "--" is the marker; another one after it is taken as a file name.
        if (extra == endOfOptions)
            continue;

        if (extra < endOfOptions && extra->rfind ("--", 0) == 0)
            return fail ("unknown option \"" + juce::String (*extra).upToFirstOccurrenceOf ("=", false, false) + "\" (see --help)");

        files.push_back (*extra);
    }

    if (files.size() > 1)
        return fail ("more than one input file given: \"" + juce::String (files[1]) + "\"");

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto haveInput = ! files.empty();

    // An absolute path is taken as it is; a relative one starts at the current directory.
    if (haveInput)
        settings.input = cwd.getChildFile (juce::String (files.front()));

    settings.showHelp = flags["--help"];
    settings.allEvents = flags["--all-events"];

    // Tells an option that was not given from one given an empty value, which the map alone
    // cannot. CLI11 throws for a name it does not know, so each name asked for must be in the
    // manual's list.
    auto given = [&values, &app] (const char* name) -> std::optional<juce::String>
    {
        if (app.count (name) == 0)
            return std::nullopt;

        return juce::String (values[name]);
    };

    // An empty value can still arrive as a separate argument, as in --png "", which the check for
    // "--name=" does not catch.
    for (const auto* name : { "--output", "--png", "--plugin" })
        if (const auto value = given (name); value.has_value() && value->isEmpty())
            return fail (juce::String (name) + ": missing value");

    if (const auto value = given ("--bpm"))
    {
        const auto bpm = parseNumber (*value);

        if (! bpm.has_value())
            return fail ("--bpm: not a number: \"" + *value + "\"");

        if (*bpm <= 0.0)
            return fail ("--bpm: tempo must be positive, got " + *value);

        if (*bpm < minimumRenderBpm || *bpm > maximumRenderBpm)
            return fail ("--bpm: tempo must be from " + formatManualNumber (minimumRenderBpm) + " to " + formatManualNumber (maximumRenderBpm) + " bpm, got " + *value);

        settings.bpm = *bpm;
        settings.bpmGiven = true;
    }

    if (const auto value = given ("--time-signature"))
    {
        if (const auto error = parseTimeSignature (*value, settings); error.isNotEmpty())
            return fail (error);

        settings.timeSignatureGiven = true;
    }

    if (const auto value = given ("--sample-rate"))
    {
        const auto rate = parseNumber (*value);

        if (! rate.has_value() || *rate < minimumRenderSampleRate || *rate > maximumRenderSampleRate)
            return fail ("--sample-rate: expected a rate from " + formatManualNumber (minimumRenderSampleRate) + " to " + formatManualNumber (maximumRenderSampleRate) + " Hz, got \"" + *value + "\"");

        settings.sampleRate = *rate;
    }

    if (const auto value = given ("--block-size"))
    {
        const auto size = parseWholeNumber (*value);

        // The limits are tested on the long long, before the cast to int could cut anything off.
        if (! size.has_value() || *size < 1 || *size > maximumRenderBlockSize)
            return fail ("--block-size: expected a whole number of samples from 1 to " + juce::String (maximumRenderBlockSize) + ", got \"" + *value + "\"");

        settings.blockSize = (int) *size;
    }

    if (const auto value = given ("--bars"))
    {
        const auto bars = parseWholeNumber (*value);

        if (! bars.has_value() || *bars < 1 || *bars > maximumRenderBars)
            return fail ("--bars: expected a whole number from 1 to " + juce::String (maximumRenderBars) + ", got \"" + *value + "\"");

        settings.bars = (int) *bars;
    }

    // The assignments keep the order of the command line, and an ID set twice leaves two entries.
    for (const auto& assignment : assignments)
    {
        RenderParameterValue parameterValue;

        if (const auto error = checkParameterValue (juce::String (assignment), parameterValue); error.isNotEmpty())
            return fail (error);

        settings.parameterValues.push_back (parameterValue);
    }

    if (const auto value = given ("--seed"))
    {
        const auto seed = parseWholeNumber (*value);

        // The upper limit is 4294967295 where unsigned int has 32 bits, more than an int holds,
        // hence the comparison as long long.
        if (! seed.has_value() || *seed < 0 || *seed > (long long) std::numeric_limits<unsigned int>::max())
            return fail ("--seed: expected a whole number from 0 to " + juce::String (std::numeric_limits<unsigned int>::max()) + ", got \"" + *value + "\"");

        settings.seed = (unsigned int) *seed;
    }

    if (const auto value = given ("--plugin"))
        settings.plugin = cwd.getChildFile (*value);

    // An empty value was refused above, so an empty string here means the option was not given.
    const auto outputPath = given ("--output").value_or (juce::String());
    const auto pngPath = given ("--png").value_or (juce::String());

    // "-" is tested first, or it would become a file of that name. By default song.mid gives
    // song.nordwisp.mid beside the input, and without an input the demo name is used in the
    // current directory.
    if (outputPath == "-")
        settings.outputToStandardOutput = true;
    else if (outputPath.isNotEmpty())
        settings.output = cwd.getChildFile (outputPath);
    else if (haveInput)
        settings.output = settings.input.getSiblingFile (settings.input.getFileNameWithoutExtension() + ".nordwisp.mid");
    else
        settings.output = cwd.getChildFile ("demo.nordwisp.mid");

    if (pngPath == "-")
        return fail ("--png: standard output is for the MIDI file only (--output -); give the PNG a file name");

    if (pngPath.isNotEmpty())
        settings.png = cwd.getChildFile (pngPath);

    return parsed;
}
