// nordwisp-render: hosts the Nordwisp VST3 bundle as a DAW would, plays a MIDI file (or a demo
// phrase) into it with the transport running from bar 1, and writes what comes out.

#include "ChordReport.h"
#include "DefaultPlugin.h"
#include "RenderSettings.h"
#include "Renderer.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <unistd.h>

namespace
{
constexpr int exitFailed = 1;
constexpr int exitBadOption = 2;

void printLine (std::FILE* stream, const juce::String& text)
{
    std::fputs ((text + "\n").toRawUTF8(), stream);
    std::fflush (stream);
}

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
        const auto filled = juce::jlimit (0, width, (int) (fraction * width));
        const auto bar = juce::String::repeatedString ("#", filled) + juce::String::repeatedString ("-", width - filled);
        std::fputs (("\rrendering [" + bar + "] " + juce::String ((int) (fraction * 100.0)) + "%").toRawUTF8(), stderr);
        std::fflush (stderr);
        shown = true;
        lastDrawTime = now;
    }

    void finish()
    {
        if (shown)
            std::fputs (("\r" + juce::String::repeatedString (" ", 60) + "\r").toRawUTF8(), stderr);

        shown = false;
    }

private:
    bool enabled = isatty (STDERR_FILENO) != 0;
    bool shown = false;
    double startTime = juce::Time::getMillisecondCounterHiRes();
    double lastDrawTime = 0.0;
};

juce::Result checkWritable (const juce::File& file, const juce::String& what)
{
    if (file.isDirectory())
        return juce::Result::fail ("cannot write " + what + " (it is a folder): " + file.getFullPathName());

    if (! file.getParentDirectory().isDirectory())
        return juce::Result::fail ("cannot write " + what + " (no such folder): " + file.getFullPathName());

    return juce::Result::ok();
}

int run (const RenderSettings& settings)
{
    for (const auto& [file, what] : { std::pair<juce::File, const char*>{ settings.output, "output file" }, { settings.png, "PNG file" } })
        if (file != juce::File())
            if (const auto writable = checkWritable (file, what); writable.failed())
                return failWith (writable.getErrorMessage(), exitFailed);

    InputPhrase phrase;

    if (const auto loaded = loadInputPhrase (settings, phrase); loaded.failed())
        return failWith (loaded.getErrorMessage(), exitFailed);

    const auto timeline = RenderTimeline::from (settings);
    RenderResult result;
    TerminalProgress progress;

    const auto rendered = renderPhrase (settings, phrase, result, [&progress] (double share)
                                        { progress.update (share); });
    progress.finish();

    if (rendered.failed())
        return failWith (rendered.getErrorMessage(), exitFailed);

    // Everything goes to temporary files first, so that a failure leaves no partial output.
    juce::TemporaryFile midiTemp (settings.output, juce::TemporaryFile::useHiddenFile);

    {
        const auto midiFile = createOutputMidiFile (result, timeline);
        juce::FileOutputStream stream (midiTemp.getFile());

        if (! stream.openedOk() || ! midiFile.writeTo (stream, 0) || (stream.flush(), stream.getStatus().failed()))
            return failWith ("cannot write output file: " + settings.output.getFullPathName(), exitFailed);
    }

    const auto title = result.pluginName + "  " + phrase.description + "  " + juce::String (settings.bpm) + " bpm " + juce::String (settings.timeSigNumerator) + "/" + juce::String (settings.timeSigDenominator);
    std::unique_ptr<juce::TemporaryFile> pngTemp;

    if (settings.png != juce::File())
    {
        pngTemp = std::make_unique<juce::TemporaryFile> (settings.png, juce::TemporaryFile::useHiddenFile);
        const auto image = drawPianoRoll (result, timeline, title);
        juce::FileOutputStream stream (pngTemp->getFile());
        juce::PNGImageFormat png;

        if (! stream.openedOk() || ! png.writeImageToStream (image, stream) || (stream.flush(), stream.getStatus().failed()))
            return failWith ("cannot write PNG file: " + settings.png.getFullPathName(), exitFailed);
    }

    if (! midiTemp.overwriteTargetFileWithTemporary())
        return failWith ("cannot write output file: " + settings.output.getFullPathName(), exitFailed);

    if (pngTemp != nullptr && ! pngTemp->overwriteTargetFileWithTemporary())
        return failWith ("cannot write PNG file: " + settings.png.getFullPathName(), exitFailed);

    printLine (stdout, title + ", " + juce::String (result.bars) + " bars at " + juce::String (settings.sampleRate, 0) + " Hz in blocks of " + juce::String (settings.blockSize) + " samples");
    printLine (stdout, "Chords by bar (MIDI 60 = C4):");

    for (const auto& line : formatChordListing (collectChords (result, timeline), result.bars))
        printLine (stdout, "  " + line);

    printLine (stdout, "Wrote " + settings.output.getFullPathName());

    if (pngTemp != nullptr)
        printLine (stdout, "Wrote " + settings.png.getFullPathName());

    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    juce::StringArray arguments;

    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    const auto defaultPlugin = findDefaultPlugin (findRunningExecutable(),
                                                  juce::File (NORDWISP_BUILD_FOLDER),
                                                  juce::File (NORDWISP_BUILD_PLUGIN));
    const auto parsed = parseCommandLine (arguments, defaultPlugin);

    if (parsed.failed())
        return failWith (parsed.error, exitBadOption);

    if (parsed.settings.showHelp)
    {
        std::fputs (getUsageText().toRawUTF8(), stdout);
        return 0;
    }

    int exitCode = 0;

    {
        // The framework's VST3 hosting loads and drives the plug-in from the message thread;
        // this thread becomes it. Nothing here opens a window, so no display is needed.
        juce::ScopedJuceInitialiser_GUI framework;
        exitCode = run (parsed.settings);
        juce::DeletedAtShutdown::deleteAll();
    }

    return exitCode;
}
