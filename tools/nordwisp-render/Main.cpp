// nordwisp-render: hosts the Nordwisp VST3 (or LV2) bundle as a DAW would, plays a MIDI file (or
// a demo phrase) into it with the transport running from bar 1, and writes what comes out.

#include "ChordListing.h"
#include "CommandLine.h"
#include "DefaultPlugin.h"
#include "OutputFile.h"
#include "OutputMidiFile.h"
#include "PianoRoll.h"
#include "RenderLoop.h"
#include "RenderManual.h"

#include <optional>

#include <juce_events/juce_events.h>

#include <cstdio>
#include <unistd.h>

namespace
{
// A finished run exits with 0. Input, render and write failures give 1; a rejected command line
// gives 2, and so does an output that names the input or the other output.
constexpr int exitFailed = 1;
constexpr int exitBadOption = 2;

void printLine (std::FILE* stream, const juce::String& text)
{
    // The joined string is a temporary that lives until the end of this statement, so the pointer
    // stays valid for the call.
    std::fputs ((text + "\n").toRawUTF8(), stream);
    // Flushing each line keeps standard output and standard error in the order they were printed
    // when both go to the same place.
    std::fflush (stream);
}

// Returns the code it was given, so a caller can report and leave in one statement.
int failWith (const juce::String& message, int exitCode)
{
    printLine (stderr, "nordwisp-render: error: " + message);
    return exitCode;
}

/** A progress bar on stderr, shown only on a terminal and only once a render has taken a
    couple of seconds, so that short renders and redirected output stay clean.
*/
class TerminalProgress
{
public:
    // Called with the share of the render done so far. The first draw waits for two seconds after
    // construction, and later ones are at least 100 ms apart, so frequent calls cost little.
    void update (double fraction)
    {
        if (! enabled)
            return;

        const auto now = juce::Time::getMillisecondCounterHiRes();

        if (! shown && now - startTime < 2000.0)
            return;

        if (shown && now - lastDrawTime < 100.0)
            return;

        constexpr int width = 40;
        // The limit keeps both repeat counts between 0 and 40. A fraction of 0.255 gives 10 marks,
        // 30 dashes and 25%.
        const auto filled = juce::jlimit (0, width, (int) (fraction * width));
        const auto bar = juce::String::repeatedString ("#", filled) + juce::String::repeatedString ("-", width - filled);
        // The leading carriage return, with no newline, makes each draw overwrite the one before.
        std::fputs (("\rrendering [" + bar + "] " + juce::String ((int) (fraction * 100.0)) + "%").toRawUTF8(), stderr);
        std::fflush (stderr);
        shown = true;
        lastDrawTime = now;
    }

    void finish()
    {
        // The longest line, at 100%, has 57 characters, so 60 blanks cover it. The last carriage
        // return lets the next message start in the first column.
        if (shown)
            std::fputs (("\r" + juce::String::repeatedString (" ", 60) + "\r").toRawUTF8(), stderr);

        shown = false;
    }

private:
    bool enabled = isatty (STDERR_FILENO) != 0;
    bool shown = false;
    // Time counts from construction, so the object has to be made just before the render starts;
    // run() does so after the input is loaded.
    double startTime = juce::Time::getMillisecondCounterHiRes();
    double lastDrawTime = 0.0;
};

void printWarnings (const juce::StringArray& warnings)
{
    for (const auto& warning : warnings)
        printLine (stderr, "nordwisp-render: warning: " + warning);
}

/** The files a render writes: each checked before anything is read or written, and refused if
    it is not a regular file or is the input by another name.
*/
struct RenderOutputs
{
    OutputFile midi, png;
    bool wantsPng = false;

    /** An exit status when the outputs cannot be used, else nothing. */
    std::optional<int> check (const RenderSettings& settings)
    {
        wantsPng = settings.png != juce::File();

        if (! settings.outputToStandardOutput)
            if (const auto checked = midi.check (settings.output, "output file"); checked.failed())
                return failWith (checked.getErrorMessage(), exitFailed);

        if (wantsPng)
            if (const auto checked = png.check (settings.png, "PNG file"); checked.failed())
                return failWith (checked.getErrorMessage(), exitFailed);

        if (! settings.usesDemo())
        {
            if (! settings.outputToStandardOutput && midi.isSameFileAs (settings.input))
                return failWith ("--output names the input file, which is never overwritten: " + settings.output.getFullPathName(), exitBadOption);

            if (wantsPng && png.isSameFileAs (settings.input))
                return failWith ("--png names the input file, which is never overwritten: " + settings.png.getFullPathName(), exitBadOption);
        }

        if (wantsPng && ! settings.outputToStandardOutput && png.isSameFileAs (midi))
            return failWith ("--png and --output name the same file", exitBadOption);

        return std::nullopt;
    }

    /** The temporary files: made before a long render, so that a folder that cannot be written
        fails first, and an interrupted render removes them.
    */
    std::optional<int> begin (const RenderSettings& settings)
    {
        for (auto* output : { &midi, &png })
        {
            if ((output == &midi && settings.outputToStandardOutput) || (output == &png && ! wantsPng))
                continue;

            if (const auto begun = output->begin(); begun.failed())
                return failWith (begun.getErrorMessage(), exitFailed);
        }

        return std::nullopt;
    }

    /** The MIDI file and the piano roll, written whole and renamed over their targets. */
    std::optional<int> write (const RenderSettings& settings, RenderResult& result, const RenderTimeline& timeline, const juce::String& title)
    {
        juce::MemoryOutputStream midiBytes;

        if (! createOutputMidiFile (result, timeline).writeTo (midiBytes, 0))
            return failWith ("cannot write output file: " + settings.output.getFullPathName(), exitFailed);

        if (! settings.outputToStandardOutput)
            if (const auto written = midi.write (midiBytes.getData(), midiBytes.getDataSize()); written.failed())
                return failWith (written.getErrorMessage(), exitFailed);

        if (wantsPng)
            if (const auto failed = writePianoRoll (settings, result, timeline, title))
                return failed;

        if (settings.outputToStandardOutput)
        {
            if (const auto written = writeToStandardOutput (midiBytes.getData(), midiBytes.getDataSize()); written.failed())
                return failWith (written.getErrorMessage(), exitFailed);
        }
        else if (const auto committed = midi.commit(); committed.failed())
        {
            return failWith (committed.getErrorMessage(), exitFailed);
        }

        if (wantsPng)
            if (const auto committed = png.commit(); committed.failed())
                return failWith (committed.getErrorMessage(), exitFailed);

        return std::nullopt;
    }

private:
    std::optional<int> writePianoRoll (const RenderSettings& settings, RenderResult& result, const RenderTimeline& timeline, const juce::String& title)
    {
        PianoRollScale scale;
        const auto image = drawPianoRoll (result, timeline, title, scale);
        juce::MemoryOutputStream pngBytes;
        juce::PNGImageFormat format;

        if (! format.writeImageToStream (image, pngBytes))
            return failWith ("cannot write PNG file: " + settings.png.getFullPathName(), exitFailed);

        if (const auto written = png.write (pngBytes.getData(), pngBytes.getDataSize()); written.failed())
            return failWith (written.getErrorMessage(), exitFailed);

        if (scale.scaledDown)
            result.warnings.add ("the piano roll of " + juce::String (result.bars) + " bars would be " + juce::String (scale.fullWidth) + " pixels wide; it is drawn " + juce::String (image.getWidth()) + " pixels wide, the most this tool draws");

        return std::nullopt;
    }
};

/** The report: the render, the chords by bar, what was left out and what was written. */
void printReport (const RenderSettings& settings, const RenderResult& result, const RenderTimeline& timeline, const juce::String& title)
{
    // With the MIDI file on standard output, the report goes to standard error.
    auto* report = settings.outputToStandardOutput ? stderr : stdout;
    printLine (report, title + ", " + juce::String (result.bars) + (result.bars == 1 ? " bar at " : " bars at ") + juce::String (settings.sampleRate, 0) + " Hz in blocks of " + juce::String (settings.blockSize) + " samples");
    printLine (report, "Chords by bar (MIDI 60 = C4):");

    for (const auto& line : formatChordListing (collectChords (result, timeline), result.bars))
        printLine (report, "  " + line);

    if (result.droppedNoteOffs > 0)
        printLine (report, "Left out " + juce::String (result.droppedNoteOffs) + " repeated note-off" + (result.droppedNoteOffs == 1 ? "" : "s") + " of notes already off (--all-events keeps them)");

    if (! settings.outputToStandardOutput)
        printLine (report, "Wrote " + settings.output.getFullPathName());

    if (settings.png != juce::File())
        printLine (report, "Wrote " + settings.png.getFullPathName());
}

int run (const RenderSettings& settings)
{
    RenderOutputs outputs;

    if (const auto failed = outputs.check (settings))
        return *failed;

    InputPhrase phrase;

    if (const auto loaded = loadInputPhrase (settings, phrase); loaded.failed())
        return failWith (loaded.getErrorMessage(), exitFailed);

    if (const auto failed = outputs.begin (settings))
        return *failed;

    RenderResult result;
    TerminalProgress progress;

    const auto rendered = renderPhrase (settings, phrase, result, [&progress] (double share)
                                        { progress.update (share); });
    progress.finish();

    if (rendered.failed())
        return failWith (rendered.getErrorMessage(), exitFailed);

    const auto& timeline = phrase.timeline;
    const auto title = result.pluginName + "  " + phrase.description + "  " + describeTiming (timeline);

    if (const auto failed = outputs.write (settings, result, timeline, title))
        return *failed;

    printWarnings (phrase.warnings);
    printWarnings (result.warnings);
    printReport (settings, result, timeline, title);
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    juce::StringArray arguments;

    // Starts at 1 because parseCommandLine expects the arguments without the program name.
    // Decoding them as UTF-8 keeps accented letters in file names intact.
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    // The two macros are set by the build and must be absolute paths, as juce::File expects.
    const auto defaultPlugin = findDefaultPlugin (findRunningExecutable(),
                                                  juce::File (NORDWISP_BUILD_FOLDER),
                                                  juce::File (NORDWISP_BUILD_PLUGIN));
    const auto parsed = parseCommandLine (arguments, defaultPlugin);

    if (parsed.failed())
        return failWith (parsed.error, exitBadOption);

    // Answered before the framework starts, so help needs neither a plug-in nor an input file.
    if (parsed.settings.showHelp)
    {
        std::fputs (getUsageText().toRawUTF8(), stdout);
        return 0;
    }

    // Must come before run(), which creates the temporary files that an interrupted render has to
    // remove.
    installInterruptHandlers();

    // Declared outside the block so that the framework is shut down before the value is returned.
    int exitCode = 0;

    {
        // The framework's VST3 hosting loads and drives the plug-in from the message thread;
        // this thread becomes it. Nothing here opens a window, so no display is needed.
        juce::ScopedJuceInitialiser_GUI framework;
        exitCode = run (parsed.settings);
        // Runs while the initialiser is still in scope, so the objects the framework keeps until
        // shutdown are deleted while its message manager still exists.
        juce::DeletedAtShutdown::deleteAll();
    }

    return exitCode;
}
