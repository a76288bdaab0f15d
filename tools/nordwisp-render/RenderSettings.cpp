/*
 * Turns the command-line arguments into the settings of a render and writes the help text.
 * parseCommandLine goes through the arguments once, checks values with the strict parsers in the
 * unnamed namespace and stops at the first mistake, whose message it returns in parsed.error; the
 * settings count only while that is empty. The plug-in's parameter table is copied once into
 * RenderParameterInfo::all(), which serves the --set checks, their messages and the ranges in the
 * help. Output paths are settled after the loop, because the default name depends on the input,
 * which may come last.
 */
#include "RenderSettings.h"

#include "NordwispParameters.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace
{
// The whole text must be one finite number: "120.5" passes, while "120bpm", a blank text and
// "1e999" give nullopt.
std::optional<double> parseNumber (const juce::String& text)
{
    // The trimmed copy needs a name to stay alive, since start and end point into its characters.
    const auto trimmed = text.trim();

    if (trimmed.isEmpty())
        return std::nullopt;

    const auto* start = trimmed.toRawUTF8();
    char* end = nullptr;
    // strtod sets errno on overflow but never clears it, so a value left by an earlier call would
    // fail a good number.
    errno = 0;
    const auto value = std::strtod (start, &end);

    // strtod also reads "nan", which compares false with both ends of a range and would pass the
    // callers' limit checks, so isfinite has to stop it here.
    if (errno != 0 || end == start || *end != '\0' || ! std::isfinite (value))
        return std::nullopt;

    return value;
}

std::optional<long long> parseWholeNumber (const juce::String& text)
{
    const auto trimmed = text.trim();

    if (trimmed.isEmpty())
        return std::nullopt;

    const auto* start = trimmed.toRawUTF8();
    char* end = nullptr;
    errno = 0;
    // With base 10 a leading zero means nothing: "010" is 10, not octal 8. Reading stops at the
    // first character that is no digit, so "4.0" leaves end at the point and is refused below.
    const auto value = std::strtoll (start, &end, 10);

    if (errno != 0 || end == start || *end != '\0')
        return std::nullopt;

    return value;
}

// Accepts the words in either case and with spaces around them; anything else, "2" included, gives
// nullopt so that the caller can name the parameter in its message.
std::optional<bool> parseSwitch (const juce::String& text)
{
    const auto lower = text.trim().toLowerCase();

    if (lower == "1" || lower == "on" || lower == "true" || lower == "yes")
        return true;

    if (lower == "0" || lower == "off" || lower == "false" || lower == "no")
        return false;

    return std::nullopt;
}

juce::String formatNumber (double value)
{
    // Whole values go through an integer so that they print without a point, 8000.0 as "8000";
    // others lose their trailing zeros, 0.5 going from "0.500000" to "0.5".
    if (value == std::floor (value))
        return juce::String ((long long) value);

    return juce::String (value, 6).trimCharactersAtEnd ("0");
}

// The tempo, bar and signature bounds come from RenderSettings.h. The sample rate and block size
// bounds are literals equal to the header's, so a change to one needs the same change to the
// other.
constexpr double minimumBpm = minimumRenderBpm;
constexpr double maximumBpm = maximumRenderBpm;
constexpr double minimumSampleRate = 8000.0;
constexpr double maximumSampleRate = 768000.0;
constexpr int maximumBlockSize = 65536;
constexpr int maximumBars = maximumRenderBars;
constexpr int maximumNumerator = maximumRenderNumerator;
constexpr int maximumDenominator = maximumRenderDenominator;

// Splits id=value, looks the ID up and checks the value by the parameter's kind. It returns an
// empty string on success and the message otherwise; after an error result may be half filled, so
// the caller must drop it.
juce::String checkParameterValue (const juce::String& assignment, RenderParameterValue& result)
{
    const auto equals = assignment.indexOfChar ('=');

    // indexOfChar gives -1 without an equals sign and 0 when nothing stands before it, so this one
    // test refuses both "id" and "=3".
    if (equals <= 0)
        return "--set: expected id=value, got \"" + assignment + "\"";

    const auto id = assignment.substring (0, equals).trim();
    const auto valueText = assignment.substring (equals + 1).trim();
    const auto* parameter = RenderParameterInfo::find (id);

    if (parameter == nullptr)
    {
        juce::StringArray ids;

        for (const auto& info : RenderParameterInfo::all())
            ids.add (info.id);

        return "--set: unknown parameter ID \"" + id + "\" (known: " + ids.joinIntoString (", ") + ")";
    }

    result.parameter = parameter;

    if (parameter->kind == RenderParameterInfo::Kind::boolean)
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

    const auto range = formatNumber (parameter->minimum) + " to " + formatNumber (parameter->maximum);

    if (*value < parameter->minimum || *value > parameter->maximum)
        return "--set " + id + ": value " + valueText + " out of range " + range;

    // The value stays a double for integer parameters too, so "3" and "3.0" both pass here and
    // only a fraction such as 3.5 is refused.
    if (parameter->kind == RenderParameterInfo::Kind::integer && *value != std::floor (*value))
        return "--set " + id + ": expected a whole number from " + range + ", got " + valueText;

    result.value = *value;
    return {};
}

// Returns an empty string on success. Both numbers are written to the settings only after the last
// check, so a refused signature leaves the earlier one in place.
juce::String parseTimeSignature (const juce::String& text, RenderSettings& settings)
{
    const auto error = "--time-signature: expected N/D with a positive numerator up to " + juce::String (maximumNumerator) + " and a power-of-two denominator up to " + juce::String (maximumDenominator) + ", got \"" + text + "\"";

    const auto slash = text.indexOfChar ('/');

    if (slash < 0)
        return error;

    const auto numerator = parseWholeNumber (text.substring (0, slash));
    // Everything after the first slash must be one number, so "4/4/4" fails here on "4/4", while
    // "6 / 8" passes because the parser trims.
    const auto denominator = parseWholeNumber (text.substring (slash + 1));

    if (! numerator.has_value() || ! denominator.has_value())
        return error;

    // A bar lasts numerator * 4 / denominator quarter notes, so a zero would give bars of no
    // length or a division by zero.
    if (*numerator <= 0 || *denominator <= 0)
        return "--time-signature: numerator and denominator must be positive, got \"" + text + "\"";

    // A MIDI file stores the denominator as a power of two.
    if (*numerator > maximumNumerator || *denominator > maximumDenominator || ! juce::isPowerOfTwo (*denominator))
        return error;

    settings.timeSigNumerator = (int) *numerator;
    settings.timeSigDenominator = (int) *denominator;
    return {};
}
} // namespace

//==============================================================================
const std::vector<RenderParameterInfo>& RenderParameterInfo::all()
{
    // Built on the first call and never changed afterwards, so pointers into it, such as those
    // find() returns, hold for the rest of the run.
    static const std::vector<RenderParameterInfo> parameters = []
    {
        std::vector<RenderParameterInfo> list;

        for (const auto& info : NordwispParameters::all)
        {
            // A kind that is neither integer nor boolean is treated as real, so a new kind in the
            // plug-in's table needs its own case here.
            const auto kind = info.kind == NordwispParameters::Kind::integer   ? Kind::integer
                              : info.kind == NordwispParameters::Kind::boolean ? Kind::boolean
                                                                               : Kind::real;
            list.push_back ({ info.id, info.name, kind, info.minimum, info.maximum });
        }

        return list;
    }();

    return parameters;
}

// The match is exact, upper and lower case included; an unknown ID gives nullptr, which the caller
// must check.
const RenderParameterInfo* RenderParameterInfo::find (const juce::String& id)
{
    for (const auto& parameter : all())
        if (id == parameter.id)
            return &parameter;

    return nullptr;
}

//==============================================================================
ParsedCommandLine parseCommandLine (const juce::StringArray& arguments, const juce::File& defaultPlugin)
{
    ParsedCommandLine parsed;
    auto& settings = parsed.settings;
    settings.plugin = defaultPlugin;

    // Returns a copy of parsed with the message set, so every refusal below can be a single return
    // statement; the settings read so far go along with it.
    auto fail = [&parsed] (const juce::String& message)
    {
        parsed.error = message;
        return parsed;
    };

    // Relative paths start from the folder the program was called in; getChildFile takes an
    // absolute path as it is.
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    juce::String outputPath, pngPath;
    bool haveInput = false;

    for (int i = 0; i < arguments.size(); ++i)
    {
        auto argument = arguments[i];

        if (! argument.startsWith ("--") || argument == "--")
        {
            if (haveInput)
                return fail ("more than one input file given: \"" + argument + "\"");

            settings.input = cwd.getChildFile (argument);
            haveInput = true;
            continue;
        }

        // Both "--name value" and "--name=value".
        auto name = argument;
        juce::String value;
        bool haveValue = false;

        // Only the first equals sign splits the argument, so "--set=id=1" becomes the name "--set"
        // and the value "id=1".
        if (const auto equals = argument.indexOfChar ('='); equals > 0)
        {
            name = argument.substring (0, equals);
            value = argument.substring (equals + 1);
            haveValue = true;
        }

        if (name == "--help" || name == "-h")
        {
            // Parsing goes on after this, so a mistake in a later argument still sets the error
            // along with showHelp.
            settings.showHelp = true;
            continue;
        }

        static const juce::StringArray optionsWithValue { "--bpm", "--time-signature", "--sample-rate", "--block-size", "--bars", "--set", "--seed", "--output", "--png", "--plugin" };

        if (! optionsWithValue.contains (name))
            return fail ("unknown option \"" + name + "\" (see --help)");

        if (! haveValue)
        {
            if (i + 1 >= arguments.size())
                return fail (name + ": missing value");

            // Moves past the value so that the loop doesn't read it again as an argument. It is
            // taken whatever it looks like: "--bpm --seed" fails because "--seed" is not a number.
            value = arguments[++i];
        }

        if (name == "--bpm")
        {
            const auto bpm = parseNumber (value);

            if (! bpm.has_value())
                return fail ("--bpm: not a number: \"" + value + "\"");

            if (*bpm <= 0.0)
                return fail ("--bpm: tempo must be positive, got " + value);

            if (*bpm < minimumBpm || *bpm > maximumBpm)
                return fail ("--bpm: tempo must be from " + formatNumber (minimumBpm) + " to " + formatNumber (maximumBpm) + " bpm, got " + value);

            settings.bpm = *bpm;
            // The flag is needed because bpm already holds 120 by default: an explicit "--bpm 120"
            // must override the input's tempo map, while the default must not.
            settings.bpmGiven = true;
        }
        else if (name == "--time-signature")
        {
            if (const auto error = parseTimeSignature (value, settings); error.isNotEmpty())
                return fail (error);

            settings.timeSignatureGiven = true;
        }
        else if (name == "--sample-rate")
        {
            const auto rate = parseNumber (value);

            if (! rate.has_value() || *rate < minimumSampleRate || *rate > maximumSampleRate)
                return fail ("--sample-rate: expected a rate from " + formatNumber (minimumSampleRate) + " to " + formatNumber (maximumSampleRate) + " Hz, got \"" + value + "\"");

            settings.sampleRate = *rate;
        }
        else if (name == "--block-size")
        {
            const auto size = parseWholeNumber (value);

            if (! size.has_value() || *size < 1 || *size > maximumBlockSize)
                return fail ("--block-size: expected a whole number of samples from 1 to " + juce::String (maximumBlockSize) + ", got \"" + value + "\"");

            settings.blockSize = (int) *size;
        }
        else if (name == "--bars")
        {
            const auto bars = parseWholeNumber (value);

            // Zero is refused because settings.bars uses it to mean that the length follows the
            // input.
            if (! bars.has_value() || *bars < 1 || *bars > maximumBars)
                return fail ("--bars: expected a whole number from 1 to " + juce::String (maximumBars) + ", got \"" + value + "\"");

            settings.bars = (int) *bars;
        }
        else if (name == "--set")
        {
            RenderParameterValue parameterValue;

            if (const auto error = checkParameterValue (value, parameterValue); error.isNotEmpty())
                return fail (error);

            // Repeated --set options add up in the order given, even for the same ID, whereas a
            // repeated --bpm or --seed replaces the earlier value.
            settings.parameterValues.push_back (parameterValue);
        }
        else if (name == "--seed")
        {
            const auto seed = parseWholeNumber (value);

            // The parser's long long holds the full range of unsigned int, so negative and too
            // large seeds are caught before the cast could wrap them.
            if (! seed.has_value() || *seed < 0 || *seed > (long long) std::numeric_limits<unsigned int>::max())
                return fail ("--seed: expected a whole number from 0 to " + juce::String (std::numeric_limits<unsigned int>::max()) + ", got \"" + value + "\"");

            settings.seed = (unsigned int) *seed;
        }
        else if (name == "--output")
        {
            outputPath = value;
        }
        else if (name == "--png")
        {
            pngPath = value;
        }
        else if (name == "--plugin")
        {
            settings.plugin = cwd.getChildFile (value);
        }

        // "--output=" arrives here with an empty value. The other options need no such test, as
        // their own checks refuse an empty text.
        if (value.isEmpty() && (name == "--output" || name == "--png" || name == "--plugin"))
            return fail (name + ": missing value");
    }

    // The order matters: "-" must be tested before the text is taken as a file name. Without
    // --output, "song.mid" gives "song.nordwisp.mid" in the input's folder, and without an input
    // the demo's name goes in the current folder.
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

// The --set list of the usage text: three parameters a line, each with its range.
juce::String parameterRangesText()
{
    juce::String text;
    const auto& parameters = RenderParameterInfo::all();

    for (size_t i = 0; i < parameters.size(); ++i)
    {
        const auto& parameter = parameters[i];
        const auto range = parameter.kind == RenderParameterInfo::Kind::boolean
                               ? juce::String ("on|off")
                               : formatNumber (parameter.minimum) + ".." + formatNumber (parameter.maximum);
        const auto isLast = i + 1 == parameters.size();

        // Each third entry ends its line, and so does the last one wherever it falls: of four
        // entries, three share the first line and the fourth stands alone. The final line break is
        // needed because the --seed line follows directly.
        text << (i % 3 == 0 ? "                          " : " ") << parameter.id << " " << range << (isLast ? "" : ",")
             << (isLast || i % 3 == 2 ? "\n" : "");
    }

    return text;
}

// The ranges come from the parameter table, but defaults such as 48000 and 512 are typed into the
// text, so a change to them in RenderSettings must be repeated here.
juce::String getUsageText()
{
    return R"(Usage: nordwisp-render [INPUT.mid] [options]

Plays a Standard MIDI File through the Nordwisp plug-in (VST3 or LV2), with the host's
transport running from position 0, and writes the MIDI the plug-in sends out to a new MIDI file.
Without INPUT it renders a built-in demo phrase. It prints the chords it received bar by bar
(MIDI 60 = C4).

Options:
  --bpm N               a constant host tempo in beats per minute (default: the input's
                        own tempo map; 120 where it has none)
  --time-signature N/D  a constant host time signature (default: the input's own time
                        signatures; 4/4 where it has none)
  --sample-rate HZ      sample rate (default 48000)
  --block-size N        samples per processing block (default 512)
  --bars N              bars to render (default: the input's length in whole bars, plus one)
  --set ID=VALUE        set a parameter in its own units; repeatable. IDs and ranges:
)" + parameterRangesText() +
           R"(  --seed N              seed the C library's rand() that the plug-in draws from (default 1,
                        the library's unseeded sequence, so every render repeats)
  --output FILE         output MIDI file (default: INPUT.nordwisp.mid next to the input,
                        or demo.nordwisp.mid in the current folder); - for standard output
  --png FILE            also draw a piano roll of input and chords as a PNG image
  --plugin PATH         the Nordwisp.vst3 or Nordwisp.lv2 bundle to load (default: the VST3
                        installed with this program, PREFIX/lib/vst3/Nordwisp.vst3 for
                        PREFIX/bin; run from its build folder, the one that build made)
  --help                show this text

The host plays the input as a DAW would: its tempo and time-signature changes take effect from
their positions on, unless --bpm or --time-signature give a constant one. Outputs are written
whole or not at all: an existing output is replaced only if it is a regular file (through a
symbolic link, the file it points to) and never if it is the input under another name.
Exit status: 0 on success, 1 when a file or the plug-in cannot be used, 2 for a bad option;
interrupted by a signal, it removes its temporary files and dies of the signal (130 for Ctrl-C).
)";
}
