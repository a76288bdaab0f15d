#include "Renderer.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace
{
/** The host's transport: playing from position 0 along the timeline's tempo and signature
    maps; the render loop moves it on block by block. A block reports the tempo and signature
    that hold at its last sample, so the plug-in sees a change from the block it falls in.
*/
class RenderPlayHead : public juce::AudioPlayHead
{
public:
    explicit RenderPlayHead (const RenderTimeline& timelineToUse) :
        timeline (timelineToUse) {}

    void setBlock (juce::int64 startSample, int numSamples)
    {
        position = startSample;
        lastSample = startSample + juce::jmax (1, numSamples) - 1;
    }

    juce::Optional<PositionInfo> getPosition() const override
    {
        const auto quarterNotes = timeline.quarterNotesAtSample ((double) position);
        const auto bar = timeline.barAtQuarterNote (quarterNotes);
        const auto& tempo = timeline.tempoAtSample ((double) lastSample);
        const auto& signature = timeline.signatureAtQuarterNote (timeline.quarterNotesAtSample ((double) lastSample));

        PositionInfo info;
        info.setTimeInSamples (position);
        info.setTimeInSeconds ((double) position / timeline.sampleRate);
        info.setBpm (tempo.bpm);
        info.setTimeSignature (TimeSignature { signature.numerator, signature.denominator });
        info.setPpqPosition (quarterNotes);
        info.setPpqPositionOfLastBarStart (juce::jmin (quarterNotes, timeline.barStartQuarterNote (bar)));
        info.setBarCount ((juce::int64) bar - 1);
        info.setIsPlaying (true);
        info.setIsRecording (false);
        info.setIsLooping (false);
        return info;
    }

private:
    const RenderTimeline& timeline;
    juce::int64 position = 0, lastSample = 0;
};

bool sameBytes (const juce::MidiMessage& message, const juce::MidiMessageMetadata& metadata)
{
    return message.getRawDataSize() == metadata.numBytes && std::equal (metadata.data, metadata.data + metadata.numBytes, message.getRawData());
}

//==============================================================================
/** An LV2 bundle is a folder; its name ends in ".lv2" or it holds a manifest. */
bool isLv2Bundle (const juce::File& bundle)
{
    return bundle.hasFileExtension (".lv2") || (bundle.isDirectory() && bundle.getChildFile ("manifest.ttl").existsAsFile());
}

/** The URI of the plug-in that the bundle's manifest declares: the subject written in angle
    brackets before "a lv2:Plugin", as the framework writes it. Empty if there is none.
*/
juce::String findLv2PluginUri (const juce::File& bundle)
{
    const auto manifest = bundle.getChildFile ("manifest.ttl");

    if (! manifest.existsAsFile())
        return {};

    const auto text = manifest.loadFileAsString();

    for (auto at = text.indexOf ("lv2:Plugin"); at >= 0; at = text.indexOf (at + 1, "lv2:Plugin"))
    {
        // "a" must stand alone right before it, and the subject before that.
        auto before = text.substring (0, at).trimEnd();

        if (! before.endsWith ("a") || (before.length() > 1 && ! juce::CharacterFunctions::isWhitespace (before[before.length() - 2])))
            continue;

        before = before.dropLastCharacters (1).trimEnd();

        if (! before.endsWithChar ('>'))
            continue;

        const auto open = before.lastIndexOfChar ('<');
        const auto uri = before.substring (open + 1, before.length() - 1).trim();

        // A relative reference would name something inside the bundle, not a plug-in URI.
        if (open >= 0 && uri.containsChar (':') && ! uri.containsAnyOf (" \t\r\n<>\""))
            return uri;
    }

    return {};
}

/** While it lives, standard error goes nowhere: the framework's LV2 hosting (lilv) prints
    warnings there about bundles it reads, and a failure here must stay the tool's one line.
*/
class QuietStandardError
{
public:
    QuietStandardError()
    {
        std::fflush (stderr);
        saved = dup (STDERR_FILENO);
        const auto nowhere = open ("/dev/null", O_WRONLY | O_CLOEXEC);

        if (saved >= 0 && nowhere >= 0)
            dup2 (nowhere, STDERR_FILENO);

        if (nowhere >= 0)
            close (nowhere);
    }

    ~QuietStandardError()
    {
        std::fflush (stderr);

        if (saved >= 0)
        {
            dup2 (saved, STDERR_FILENO);
            close (saved);
        }
    }

private:
    int saved = -1;

    JUCE_DECLARE_NON_COPYABLE (QuietStandardError)
};

/** A folder standing in for the home folder while the LV2 format is made: its ".lv2" folder
    holds only a link to the bundle, so the format reads that bundle before the installed
    folders, and of two bundles with one URI the first read wins. Removed when destroyed.
*/
class Lv2Home
{
public:
    explicit Lv2Home (const juce::File& bundle)
    {
        ready = folder != juce::File() && folder.getChildFile (".lv2").createDirectory() && bundle.createSymbolicLink (folder.getChildFile (".lv2").getChildFile (bundle.getFileName()), false);
    }

    ~Lv2Home()
    {
        if (folder != juce::File())
            folder.deleteRecursively (false);
    }

    /** Makes the format with HOME pointing here, and puts HOME back at once. */
    std::unique_ptr<juce::LV2PluginFormat> createFormat() const
    {
        const auto* previous = std::getenv ("HOME");
        const std::optional<std::string> realHome = previous != nullptr ? std::optional<std::string> (previous) : std::nullopt;

        setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
        auto format = std::make_unique<juce::LV2PluginFormat>();

        if (realHome.has_value())
            setenv ("HOME", realHome->c_str(), 1);
        else
            unsetenv ("HOME");

        return format;
    }

    bool ready = false;

private:
    // Made by mkdtemp, which creates a new folder or fails, so that renders running side by side
    // never share one (and the first to end never removes it under another).
    static juce::File makeFolder()
    {
        auto name = juce::File::getSpecialLocation (juce::File::tempDirectory)
                        .getChildFile ("nordwisp-render-lv2-home-XXXXXX")
                        .getFullPathName()
                        .toStdString();

        if (mkdtemp (name.data()) == nullptr)
            return {};

        return juce::File (name);
    }

    const juce::File folder = makeFolder();

    JUCE_DECLARE_NON_COPYABLE (Lv2Home)
};

/** The plug-in loaded from a VST3 or LV2 bundle. The instance goes before its format: an LV2
    instance uses the format's world.
*/
struct LoadedPlugin
{
    std::unique_ptr<juce::AudioPluginFormat> format;
    std::unique_ptr<juce::AudioPluginInstance> instance;

    juce::Result open (const juce::File& bundle, const RenderSettings& settings)
    {
        const auto lv2 = isLv2Bundle (bundle);
        const auto notABundle = juce::String (lv2 ? "not a loadable LV2 bundle: " : "not a loadable VST3 bundle: ") + bundle.getFullPathName();

        if (! bundle.exists())
            return juce::Result::fail (notABundle + " (no such file or folder)");

        juce::OwnedArray<juce::PluginDescription> types;

        // The temporary home is needed only while the plug-in loads (its data and library are
        // read by then), so an interrupted render leaves none behind.
        std::unique_ptr<Lv2Home> lv2Home;
        std::optional<QuietStandardError> quiet; // until the LV2 plug-in is loaded, or not

        if (lv2)
        {
            const auto uri = findLv2PluginUri (bundle);

            if (uri.isEmpty())
                return juce::Result::fail (notABundle);

            lv2Home = std::make_unique<Lv2Home> (bundle);

            if (! lv2Home->ready)
                return juce::Result::fail (notABundle + " (cannot make a temporary folder to load it from)");

            quiet.emplace();
            format = lv2Home->createFormat();
            format->findAllTypesForFile (types, uri);
        }
        else
        {
            format = std::make_unique<juce::VST3PluginFormat>();

            if (! format->fileMightContainThisPluginType (bundle.getFullPathName()))
                return juce::Result::fail (notABundle);

            format->findAllTypesForFile (types, bundle.getFullPathName());
        }

        if (types.isEmpty())
            return juce::Result::fail (notABundle);

        juce::String error;
        instance = format->createInstanceFromDescription (*types[0], settings.sampleRate, settings.blockSize, error);

        if (instance == nullptr)
            return juce::Result::fail (notABundle + (error.isNotEmpty() ? " (" + error + ")" : juce::String()));

        return juce::Result::ok();
    }
};
} // namespace

//==============================================================================
juce::Result renderPhrase (const RenderSettings& settings,
                           const InputPhrase& phrase,
                           RenderResult& result,
                           const std::function<void (double)>& progress)
{
    const auto& bundle = settings.plugin;
    LoadedPlugin loaded;

    if (const auto opened = loaded.open (bundle, settings); opened.failed())
        return opened;

    auto& instance = loaded.instance;
    result.pluginName = instance->getName();

    const auto& timeline = phrase.timeline;
    RenderPlayHead playHead (timeline);

    instance->setPlayHead (&playHead);
    instance->setNonRealtime (true);
    instance->enableAllBuses();
    instance->prepareToPlay (settings.sampleRate, settings.blockSize);

    // Parameters go in through the host's normalised values, as automation would; the plug-in
    // takes them on at the start of the first block.
    for (const auto& parameterValue : settings.parameterValues)
    {
        const auto* info = parameterValue.parameter;
        juce::AudioProcessorParameter* hosted = nullptr;

        for (auto* candidate : instance->getParameters())
            if (candidate->getName (256) == info->hostName)
                hosted = candidate;

        if (hosted == nullptr)
        {
            instance->releaseResources();
            return juce::Result::fail ("the plug-in in " + bundle.getFullPathName() + " has no parameter \"" + info->hostName + "\" (" + info->id + ")");
        }

        hosted->setValue (info->toNormalised (parameterValue.value));
    }

    // The plug-in draws from this process's C library, so seeding here makes a render repeat.
    // Without a seed the draws should follow the library's unseeded sequence, which is that of
    // seed 1; but on Linux loading a VST3 module has already seeded rand() from an object's
    // address (the SDK's FObject type ID is generated with srand and rand), which address-space
    // randomisation changes from run to run, so seed 1 is set again here.
    std::srand (settings.seed.value_or (1u));

    result.bars = chooseBarCount (settings, phrase, result.warnings);
    result.totalSamples = timeline.samplesBeforeBar (result.bars + 1);
    result.input.clear();
    result.output.clear();

    for (const auto& event : phrase.events)
        if (event.sample < result.totalSamples)
            result.input.push_back (event);

    const auto channels = juce::jmax (1, instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels());
    juce::AudioBuffer<float> audio (channels, settings.blockSize);
    juce::MidiBuffer midi;
    std::vector<bool> cameBack;
    size_t nextInput = 0;

    // Bars in which a block's events went past the host's event list, in and out.
    juce::SortedSet<int> barsLosingInput, barsLosingOutput;

    for (juce::int64 blockStart = 0; blockStart < result.totalSamples; blockStart += settings.blockSize)
    {
        const auto numSamples = (int) juce::jmin ((juce::int64) settings.blockSize, result.totalSamples - blockStart);
        const auto blockEnd = blockStart + numSamples;

        midi.clear();
        const auto firstInput = nextInput;

        // Only the first events of a block reach the plug-in; the rest need not be copied, which
        // also keeps a block of many events at one sample from costing the square of their number.
        while (nextInput < result.input.size() && result.input[nextInput].sample < blockEnd)
        {
            const auto& event = result.input[nextInput++];

            if (nextInput - firstInput <= (size_t) hostEventListLimit)
                midi.addEvent (event.message, (int) (event.sample - blockStart));
        }

        if (nextInput - firstInput > (size_t) hostEventListLimit)
            barsLosingInput.add (timeline.barOfTick (timeline.samplesToTicks (blockStart)));

        audio.setSize (channels, numSamples, false, false, true);
        audio.clear();
        playHead.setBlock (blockStart, numSamples);
        instance->processBlock (audio, midi);

        // What comes out is the block's input (unless discarded), unchanged, in place and in
        // order, followed by the generated events; an output event that matches an input event
        // of the block not yet matched is that input coming back. Matching starts from the
        // first input not yet matched, so the input coming back costs one step per event.
        const auto delivered = juce::jmin (nextInput - firstInput, (size_t) hostEventListLimit);
        cameBack.assign (delivered, false);
        size_t firstUnmatched = 0;
        auto numOut = 0;

        for (const auto metadata : midi)
        {
            auto generated = true;
            ++numOut;

            for (auto i = firstUnmatched; i < delivered && generated; ++i)
            {
                const auto& event = result.input[firstInput + i];

                if (! cameBack[i] && event.sample - blockStart == metadata.samplePosition && sameBytes (event.message, metadata))
                {
                    cameBack[i] = true;
                    generated = false;
                }
            }

            while (firstUnmatched < delivered && cameBack[firstUnmatched])
                ++firstUnmatched;

            result.output.push_back ({ blockStart + metadata.samplePosition, metadata.getMessage(), generated });
        }

        if (numOut >= hostEventListLimit)
            barsLosingOutput.add (timeline.barOfTick (timeline.samplesToTicks (blockStart)));

        if (progress != nullptr)
            progress ((double) blockEnd / (double) result.totalSamples);
    }

    auto warnAbout = [&result] (const juce::SortedSet<int>& bars, const juce::String& what)
    {
        if (bars.isEmpty())
            return;

        juce::StringArray names;

        for (int i = 0; i < juce::jmin (10, bars.size()); ++i)
            names.add (juce::String (bars[i]));

        const auto more = bars.size() > 10 ? " and " + juce::String (bars.size() - 10) + " more" : juce::String();
        result.warnings.add (what + " (" + juce::String (hostEventListLimit) + " events per block), so events were lost and the chord may be wrong, in bar" + (bars.size() > 1 ? "s " : " ") + names.joinIntoString (", ") + more);
    };

    warnAbout (barsLosingInput, "the input held more events in one block than the host's event list passes to the plug-in");
    warnAbout (barsLosingOutput, "the plug-in's output filled the host's event list");

    instance->releaseResources();
    instance->setPlayHead (nullptr);
    return juce::Result::ok();
}

//==============================================================================
juce::MidiFile createOutputMidiFile (const RenderResult& result, const RenderTimeline& timeline)
{
    juce::MidiMessageSequence track;

    track.addEvent (juce::MidiMessage::textMetaEvent (3, result.pluginName.isNotEmpty() ? result.pluginName : "Nordwisp"));

    // The timeline's tempo and signature changes within the render, at their output ticks.
    const auto endTick = (double) timeline.samplesToTicks (result.totalSamples);
    auto tickOf = [] (double quarterNote)
    { return (double) std::llround (quarterNote * RenderTimeline::ticksPerQuarterNote); };

    for (const auto& tempo : timeline.tempi)
        if (tickOf (tempo.quarterNote) < endTick || tempo.quarterNote == 0.0)
            track.addEvent (juce::MidiMessage (juce::MidiMessage::tempoMetaEvent (juce::roundToInt (60.0e6 / tempo.bpm)), tickOf (tempo.quarterNote)));

    for (const auto& signature : timeline.signatures)
        if (tickOf (signature.quarterNote) < endTick || signature.quarterNote == 0.0)
            track.addEvent (juce::MidiMessage (juce::MidiMessage::timeSignatureMetaEvent (signature.numerator, signature.denominator), tickOf (signature.quarterNote)));

    // Which notes are sounding, by channel and note number, to close them all at the end.
    bool sounding[16][128] = {};

    for (const auto& event : result.output)
    {
        const auto& message = event.message;
        track.addEvent (juce::MidiMessage (message, (double) timeline.samplesToTicks (event.sample)));

        if (message.isNoteOn())
            sounding[message.getChannel() - 1][message.getNoteNumber()] = true;
        else if (message.isNoteOff())
            sounding[message.getChannel() - 1][message.getNoteNumber()] = false;
    }

    for (int channel = 0; channel < 16; ++channel)
        for (int note = 0; note < 128; ++note)
            if (sounding[channel][note])
                track.addEvent (juce::MidiMessage (juce::MidiMessage::noteOff (channel + 1, note), endTick));

    track.addEvent (juce::MidiMessage (juce::MidiMessage::endOfTrack(), endTick));

    juce::MidiFile file;
    file.setTicksPerQuarterNote (RenderTimeline::ticksPerQuarterNote);
    file.addTrack (track);
    return file;
}
