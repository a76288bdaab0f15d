/*
 * Builds the --help text and the roff source of the man page from one set of tables, so that a
 * change to an option's text reaches both. The tables hold plain text, with limits and defaults
 * filled in from the program's constants and from a default-built RenderSettings. getUsageText
 * lays that text out in columns through wrap, indented and termAndText; getManPage escapes it
 * through roff and adds the macros. The option and section tables are built at their first use and
 * shared by reference from then on, while the parameter items are made anew at each call.
 */
#include "RenderManual.h"

#include "NordwispParameters.h"
#include "PianoRoll.h"
#include "RenderSettings.h"

#include <cmath>
#include <limits>

namespace
{
// Short name for formatManualNumber, which keeps the long table entries below readable.
juce::String number (double value) { return formatManualNumber (value); }

/** The settings of a command line without options: the defaults the manual gives. */
const RenderSettings& defaults()
{
    // Built at the first call, so the tables, whose own initialisers call this, find it ready
    // whatever runs first.
    static const RenderSettings settings;
    return settings;
}

//==============================================================================
// The text of --help: paragraphs wrapped to this width, terms in a column of their own.
constexpr int textWidth = 96;
// With an indent of 2 and a gap of 2, a term of up to 20 characters shares its line with the text.
// "--time-signature N/D" is exactly 20, so it still fits; one character more would move its text
// to the next line.
constexpr int termColumn = 24;

// Fills lines greedily, breaking at spaces and nowhere else, so a newline inside the text would
// count as part of a word. A word longer than the width is kept whole on a line of its own, which
// then runs over. Empty text gives no lines at all.
juce::StringArray wrap (const juce::String& text, int width)
{
    juce::StringArray lines;
    juce::String line;

    // The empty quote set makes text in double quotes break like any other; with quote characters
    // given, a quoted phrase would stay one token.
    for (const auto& word : juce::StringArray::fromTokens (text, " ", ""))
    {
        // Two spaces in a row give an empty token; skipping it keeps a double space out of the
        // output.
        if (word.isEmpty())
            continue;

        // The 1 is the space that would join the word to the line: at width 10, "abcd" and "efghi"
        // make 4 + 1 + 5 = 10 and stay together, while "efghij" makes 11 and wraps. The check for
        // an empty line keeps an overlong first word from leaving a blank line before it.
        if (line.isNotEmpty() && line.length() + 1 + word.length() > width)
        {
            lines.add (line);
            line.clear();
        }

        line << (line.isEmpty() ? "" : " ") << word;
    }

    // The loop stores a line when the next word does not fit, so the last one is still pending
    // here.
    if (line.isNotEmpty())
        lines.add (line);

    return lines;
}

/** A paragraph indented by the given number of spaces. */
juce::String indented (const juce::String& text, int indent)
{
    juce::String result;

    // The indent comes off the width, so the indented line as a whole keeps to textWidth: an
    // indent of 2 leaves 94 characters for the words.
    for (const auto& line : wrap (text, textWidth - indent))
        result << juce::String::repeatedString (" ", indent) << line << "\n";

    return result;
}

/** "  TERM    text that wraps under itself", the text on a line of its own below a long term. */
juce::String termAndText (const juce::String& term, const juce::String& text, int indent, int column)
{
    // The text must not be empty: a term that fits its column is written together with the first
    // line of text, so without lines it would not appear.
    const auto lines = wrap (text, textWidth - column);
    auto head = juce::String::repeatedString (" ", indent) + term;
    juce::String result;

    // At least two spaces must separate term and text. A longer term is written at once, and
    // clearing head tells the loop below that it is done, so that the first line of text is then
    // padded like the others.
    if (head.length() + 2 > column)
    {
        result << head << "\n";
        head.clear();
    }

    for (int i = 0; i < lines.size(); ++i)
    {
        // Both cases lead to the same column: the first line is the term padded up to it, the
        // later ones are blanks of that width.
        const auto lead = i == 0 && head.isNotEmpty() ? head.paddedRight (' ', column) : juce::String::repeatedString (" ", column);
        result << lead << lines[i] << "\n";
    }

    return result;
}

// A null short name or value name leaves its part out, separator included, which gives "-h,
// --help" for help and "--bpm N" for the tempo.
juce::String optionTerm (const ManualOption& option)
{
    return juce::String (option.shortName != nullptr ? juce::String (option.shortName) + ", " : juce::String()) + option.name + (option.valueName != nullptr ? juce::String (" ") + option.valueName : juce::String());
}

//==============================================================================
// The man page: roff with the man macros.
juce::String roff (const juce::String& text)
{
    // Backslashes must be replaced first: done the other way round, the backslash that each hyphen
    // gains would itself be escaped and would show on the page. "--bpm" becomes "\-\-bpm", which
    // prints as plain minus signs that can be copied into a shell.
    auto escaped = text.replace ("\\", "\\e").replace ("-", "\\-");

    // roff takes a line that starts with a full stop or an apostrophe as a request and would
    // swallow the text; the zero-width \& in front makes it ordinary text. The start of the whole
    // string is checked, not each line in it, so the text passed in must be a single line.
    if (escaped.startsWithChar ('.') || escaped.startsWithChar ('\''))
        escaped = "\\&" + escaped;

    return escaped;
}

// The man page's counterpart of optionTerm, with the names in bold and the value in italics. The
// font changes are added around text already passed through roff; escaped along with it, they
// would print as letters. Help becomes "\fB\-h\fR, \fB\-\-help\fR".
juce::String roffOptionTerm (const ManualOption& option)
{
    juce::String term = option.shortName != nullptr ? "\\fB" + roff (option.shortName) + "\\fR, " : juce::String();
    term << "\\fB" << roff (option.name) << "\\fR";

    if (option.valueName != nullptr)
        term << " \\fI" << roff (option.valueName) << "\\fR";

    return term;
}

// .TP takes the next line as the term and what follows as its indented text, so term and text must
// each stay on one line of their own. An empty list gives an empty string, so callers need not
// check for it.
juce::String roffItems (const std::vector<ManualItem>& items, bool boldTerms)
{
    juce::String page;

    for (const auto& item : items)
        page << ".TP\n"
             << (boldTerms ? "\\fB" + roff (item.term) + "\\fR" : roff (item.term)) << "\n"
             << roff (item.text) << "\n";

    return page;
}

const char* const programName = "nordwisp-render";
const char* const synopsis = "[INPUT.mid] [options]";
// Goes into the man page's NAME section and not into the usage text. whatis and apropos show that
// line, so it should stay one short phrase.
const char* const summary = "play a MIDI file through the Nordwisp plug-in and write its chords";

// Each string is one paragraph, and both outputs set the space between paragraphs themselves.
juce::StringArray getDescription()
{
    return {
        "Plays a Standard MIDI File through the Nordwisp plug-in (VST3 or LV2), hosted as a DAW built on JUCE hosts it, with the host's transport running from the start of bar 1, and writes the MIDI that the plug-in sends out to a new MIDI file. Without INPUT.mid it renders a built-in demo phrase of four bars. It prints the chords it received bar by bar, with note names for which MIDI note 60 is C4. It needs no display.",
        "Options take their value as the next argument or after an equals sign (--bpm=96). Every value given is checked; of an option given twice the last counts, and --set counts every time. After -- every argument is the input file, also one that starts with -.",
    };
}
} // namespace

//==============================================================================
juce::String formatManualNumber (double value)
{
    // A whole value is written without a decimal point, so 44100.0 gives "44100". The cast is
    // defined only for values within the range of long long.
    if (value == std::floor (value))
        return juce::String ((long long) value);

    // Six decimals are written and the zeros at the end dropped: 0.25 becomes "0.250000" and then
    // "0.25". Digits beyond the sixth decimal do not show.
    return juce::String (value, 6).trimCharactersAtEnd ("0");
}

// Both outputs list the options in this order. An entry gives the name, the short name and the
// value name, with nullptr where there is none, then a flag that is true for --set alone, the one
// described as repeatable, and last the text. Keep the text on one line and free of roff markup,
// since roff would escape the markup and --help would print it as it stands.
const std::vector<ManualOption>& getManualOptions()
{
    static const std::vector<ManualOption> options {
        { "--bpm", nullptr, "N", false, "A constant host tempo, " + number (minimumRenderBpm) + " to " + number (maximumRenderBpm) + " beats per minute, instead of the input's own tempo map (default: the file's tempo map; 120 where it has none)." },
        { "--time-signature", nullptr, "N/D", false, "A constant host time signature instead of the input's own: numerator 1 to " + juce::String (maximumRenderNumerator) + ", denominator a power of two up to " + juce::String (maximumRenderDenominator) + " (default: the file's signatures; 4/4 where it has none)." },
        { "--sample-rate", nullptr, "HZ", false, "Sample rate, " + number (minimumRenderSampleRate) + " to " + number (maximumRenderSampleRate) + " Hz (default " + number (defaults().sampleRate) + ")." },
        { "--block-size", nullptr, "N", false, "Samples per processing block, 1 to " + juce::String (maximumRenderBlockSize) + " (default " + juce::String (defaults().blockSize) + ")." },
        { "--bars", nullptr, "N", false, "Bars to render, 1 to " + juce::String (maximumRenderBars) + " (default: the input's length in whole bars, plus one, so that the chord its last bar leads to is heard)." },
        { "--set", nullptr, "ID=VALUE", true, "Set a parameter in its own units before the first block; repeatable. The IDs and their values:" },
        { "--seed", nullptr, "N", false, "Seed the C library's rand(), from which the plug-in draws its chords, 0 to " + juce::String (std::numeric_limits<unsigned int>::max()) + " (default 1, the library's unseeded sequence, so that every render of the same command repeats)." },
        { "--output", nullptr, "FILE", false, "The MIDI file to write (default: INPUT.nordwisp.mid next to the input, or demo.nordwisp.mid in the current folder for the demo). - writes it to standard output, and the report then goes to standard error." },
        { "--png", nullptr, "FILE", false, "Also draw a piano roll of the input and the chords as a PNG image: bar lines with bar numbers and the chord of each bar, a marker at every tempo and signature change, note names at the left." },
        { "--all-events", nullptr, nullptr, false, "Write every event the plug-in sent. By default a note-off goes into the file only where it ends a note sounding on its channel and key (each note-on keeps one): the plug-in repeats its note-offs in every block after a chord's release, and those repeats are left out (the report says how many)." },
        { "--plugin", nullptr, "PATH", false, "The Nordwisp.vst3 or Nordwisp.lv2 bundle to load. A folder whose name ends in .lv2 or that holds a manifest.ttl is loaded as LV2 (the plug-in its manifest declares, from that very bundle), anything else as VST3. By default the VST3 bundle installed with the program: PREFIX/lib/vst3/Nordwisp.vst3 for PREFIX/bin/nordwisp-render, so /usr/lib/vst3/Nordwisp.vst3 for the packaged program; run from its build folder, the bundle that build made." },
        { "--help", "-h", nullptr, false, "Print this text and exit." },
    };

    return options;
}

// Turns each entry of NordwispParameters::all into a term, its ID, and a sentence with its name,
// values and default. A parameter added there shows up in both outputs without a change here,
// provided its kind has a case below.
std::vector<ManualItem> getParameterItems()
{
    std::vector<ManualItem> items;

    for (const auto& info : NordwispParameters::all)
    {
        // Stays empty for a kind without a case, and the item would then name no values, so a new
        // kind needs its own case here.
        juce::String values;

        switch (info.kind)
        {
            // A switch is described by the words for its two states, so its minimum and maximum
            // are not shown.
            case NordwispParameters::Kind::boolean:
                values = "on or off (also 1 or 0, true or false, yes or no)";
                break;
            case NordwispParameters::Kind::integer:
                values = "a whole number from " + number (info.minimum) + " to " + number (info.maximum);
                break;
            case NordwispParameters::Kind::real:
                // The step is given for real values alone; a whole number already implies its own.
                values = number (info.minimum) + " to " + number (info.maximum) + ", in steps of " + number (info.step);
                break;
        }

        // Defaults are held as numbers, so for a switch 0.5 and above reads as "on" and anything
        // lower as "off". An integer with the range 1 to 4 and the default 3 would read "a whole
        // number from 1 to 4 (default 3)."
        items.push_back ({ info.id, juce::String (info.name) + ": " + values + " (default " + (info.kind == NordwispParameters::Kind::boolean ? juce::String (info.defaultValue >= 0.5 ? "on" : "off") : number (info.defaultValue)) + ")." });
    }

    return items;
}

// A section is a title, its paragraphs and its items, and both outputs print the paragraphs before
// the items; either list may be empty. Titles carry no colon, since --help adds one and the man
// page wants none.
const std::vector<ManualSection>& getManualSections()
{
    // As with the options, limits are inserted from their constants rather than typed in, so that
    // a changed limit carries through to the text. The entries under the examples are typed by
    // hand and have to follow any renamed option.
    static const std::vector<ManualSection> sections {
        { "Timing",
          {
              "The host plays the input as a DAW that opens the file would: along the file's own tempo map and time signatures. The file's first tempo and first signature hold from bar 1, wherever they stand in the file, and each later one from its own position on; 120 bpm and 4/4 where the file has none. --bpm and --time-signature replace them with a constant tempo or signature, each on its own.",
              "A time signature starts a new bar where it changes; one that falls inside a bar cuts that bar short there, as sequencers do. The input's channel messages from all its tracks are placed by beats on that timeline (those of an SMPTE-timed file by their seconds, where a signature within half a tick of a bar line starts that bar); meta and system-exclusive events are not sent. Each block's play head reports everything at the block's first sample: the position, the start of the bar it falls in, and the tempo and signature that hold there.",
              "Every channel message reaches the plug-in in the input's order, and with clear_midi off comes back into the output in that order. Through a VST3, controllers, pitch bend and channel pressure travel as parameter changes, which the format orders only by their sample (a plug-in takes the changes at a sample before the events there, and two changes at one sample in no set order): one that shares its sample with the event before it comes one sample later, and the events after it at least as far, so that the order holds. Through an LV2 every event keeps its sample.",
              "With sync_time on (the default) the plug-in follows the host's bar, and each chord starts one block after its bar line; the bar line at the start never starts one, so the listing shows bar 1 as -.",
          },
          {} },
        { "MIDI files",
          {
              "Standard MIDI Files of format 0, 1 or 2 are read, also inside a RIFF \"RMID\" wrapper, as sequencers read them: chunks of other types are skipped, a longer header chunk is accepted, each track ends at its End-of-Track event, events of one tick keep their order in the file, and running status holds across meta and system-exclusive events. A damaged file (a length that runs past its chunk, a bad delta time, a data byte without a status, a data byte above 127 inside a channel message) is refused with the byte offset of the damage, whichever bundle renders it.",
          },
          {} },
        { "Output",
          {
              "The output is a single-track MIDI file at " + juce::String (RenderTimeline::ticksPerQuarterNote) + " ticks per quarter note: a track name, the first tempo and time signature and every later change at its tick (each time signature with 24 MIDI clocks a click and eight 32nd notes a quarter), what the plug-in sent, and a note-off at the end for every note still sounding. With clear_midi off the input comes back beside the chords.",
              "The report goes to standard output (to standard error with --output -): the plug-in, the input, its tempo and signature, the bars rendered, a line per bar with the chords that started in it, and how many repeated note-offs were left out. A render that takes more than two seconds shows a progress bar on standard error when that is a terminal; otherwise only warnings and errors go there.",
              "The output and the PNG are written whole or not at all: to hidden temporary files beside them, renamed over the targets only when everything has succeeded. An existing output is replaced only if it is a regular file (through a symbolic link, the file it points to, whose permissions stay); a folder, a device, a named pipe, a socket or a link to nothing is refused, and so is an output that is the input under any name. With --output - the MIDI file goes to standard output instead.",
          },
          {} },
        { "Signals",
          {
              "SIGINT, SIGTERM and SIGHUP remove the temporary files and end the program by the same signal, so that a shell sees 128 plus the signal's number (130 for Ctrl-C). SIGPIPE is ignored: a closed standard output fails the write with status 1.",
          },
          {} },
        { "Limits",
          {
              "A limit is said on standard error as \"nordwisp-render: warning: ...\", and the render goes on:",
          },
          {
              { juce::String (maximumRenderBars) + " bars", "A longer input is rendered for its first " + juce::String (maximumRenderBars) + " bars; one of exactly " + juce::String (maximumRenderBars) + " without the bar after it." },
              { juce::String (hostEventListLimit) + " events a block", "The host's event list passes at most " + juce::String (hostEventListLimit) + " events a block to the plug-in and takes at most " + juce::String (hostEventListLimit) + " back; a block with more loses the rest, and the warning names the bar (and, for the input, how many events were lost)." },
              { juce::String (maximumPianoRollWidth) + " pixels", "A wider piano roll is drawn " + juce::String (maximumPianoRollWidth) + " pixels wide." },
              { "tempo and signature", "A file's tempo outside " + number (minimumRenderBpm) + " to " + number (maximumRenderBpm) + " bpm is held to that range; a signature the host cannot report (numerator 0 or above " + juce::String (maximumRenderNumerator) + ", denominator above " + juce::String (maximumRenderDenominator) + ") is ignored; the warning names the bar." },
              { "tracks", "A header that declares more tracks than the file holds, or none, gets a warning with both numbers, and the tracks it holds are played; a file without a single track is an error." },
              { juce::String (maximumInputFileMegabytes) + " MB", "A larger input is refused." },
          } },
        { "Exit status",
          {
              "Every error is one line on standard error beginning with \"nordwisp-render: error:\". No output file, image or temporary file is left behind when a render fails.",
          },
          {
              { "0", "The render succeeded (warnings may have been given)." },
              { "1", "A file or the plug-in could not be used." },
              { "2", "An option or its value was wrong." },
              { "128 + N", "The program was ended by signal N." },
          } },
        { "Files",
          {},
          {
              { "/usr/lib/vst3/Nordwisp.vst3", "The plug-in bundle that the packaged program loads by default." },
          } },
        { "Examples",
          {},
          {
              { "nordwisp-render", "Render the demo phrase into demo.nordwisp.mid." },
              { "nordwisp-render song.mid --png song.png", "Render song.mid into song.nordwisp.mid and draw a piano roll." },
              { "nordwisp-render song.mid --bpm 96 --set n_notes=3 --seed 42 --output -", "Render at a constant 96 bpm with three-note chords and seed 42, writing the MIDI file to standard output." },
          } },
    };

    return sections;
}

//==============================================================================
juce::String getUsageText()
{
    juce::String text;
    text << "Usage: " << programName << " " << synopsis << "\n\n";

    // The line break added here follows the one that ends the paragraph's last line, which leaves
    // a blank line after each paragraph and before the options.
    for (const auto& paragraph : getDescription())
        text << indented (paragraph, 0) << "\n";

    text << "Options:\n";

    for (const auto& option : getManualOptions())
    {
        text << termAndText (optionTerm (option), option.text, 2, termColumn);

        // The text of --set ends in a colon and the parameter list must follow it directly. The
        // name is matched literally here and in getManPage: renamed in the table alone, the option
        // would lose its list in both outputs without any error.
        if (juce::String (option.name) == "--set")
            for (const auto& item : getParameterItems())
                text << termAndText (item.term, item.text, termColumn + 2, termColumn + 14);
    }

    for (const auto& section : getManualSections())
    {
        text << "\n"
             << section.title << ":\n";

        // The blank line goes between paragraphs and not before the first, which stands right
        // under the title. Items follow the last paragraph without a gap.
        for (int i = 0; i < section.paragraphs.size(); ++i)
            text << (i > 0 ? "\n" : "") << indented (section.paragraphs[i], 2);

        for (const auto& item : section.items)
            text << termAndText (item.term, item.text, 2, termColumn);
    }

    return text;
}

// Version and date go into the quoted arguments of .TH as they are, without roff, so neither may
// contain a double quote or a backslash.
juce::String getManPage (const juce::String& version, const juce::String& date)
{
    juce::String page;
    // The NAME line needs the form "name \- summary" for the tools that index man pages. In the
    // synopsis .B makes its own line bold, and roff then fills the next line onto it, so the two
    // print as one command line.
    page << ".TH NORDWISP-RENDER 1 \"" << date << "\" \"Nordwisp " << version << "\" \"User Commands\"\n"
         << ".SH NAME\n"
         << roff (programName) << " \\- " << roff (summary) << "\n"
         << ".SH SYNOPSIS\n"
         << ".B " << roff (programName) << "\n"
         << roff (synopsis) << "\n"
         << ".SH DESCRIPTION\n";

    // .SH already begins a paragraph, so .PP is needed from the second one on.
    for (int i = 0; i < getDescription().size(); ++i)
        page << (i > 0 ? ".PP\n" : "") << roff (getDescription()[i]) << "\n";

    page << ".SH OPTIONS\n";

    for (const auto& option : getManualOptions())
    {
        page << ".TP\n"
             << roffOptionTerm (option) << "\n"
             << roff (option.text) << "\n";

        // .RS moves the parameter list in under the text of --set, and .RE must close it, or the
        // options after it would be indented as well.
        if (juce::String (option.name) == "--set")
            page << ".RS\n"
                 << roffItems (getParameterItems(), true) << ".RE\n";
    }

    for (const auto& section : getManualSections())
    {
        // Titles are put in unescaped and in capitals, as man pages have them: "Exit status"
        // becomes ".SH EXIT STATUS". Keep them to plain words.
        page << ".SH " << section.title.toUpperCase() << "\n";

        for (int i = 0; i < section.paragraphs.size(); ++i)
            page << (i > 0 ? ".PP\n" : "") << roff (section.paragraphs[i]) << "\n";

        page << roffItems (section.items, true);
    }

    page << ".SH COPYRIGHT\n"
         << "Copyright \\(co 2026 Brelmor.\n"
         << "Nordwisp is free software under the GNU General Public License, version 3 or (at your option) any later version; see\n"
         << ".IR /usr/share/doc/nordwisp/copyright .\n";

    return page;
}
