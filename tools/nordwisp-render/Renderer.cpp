#include "Renderer.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
/** The host's transport: playing from position 0 at a fixed tempo and signature; the render
    loop moves it on block by block.
*/
class RenderPlayHead : public juce::AudioPlayHead
{
public:
    explicit RenderPlayHead (const RenderTimeline& timelineToUse) :
        timeline (timelineToUse) {}

    void setPosition (juce::int64 sample) { position = sample; }

    juce::Optional<PositionInfo> getPosition() const override
    {
        const auto quarterNotes = (double) position / timeline.samplesPerQuarterNote();
        const auto quarterNotesPerBar = timeline.quarterNotesPerBar();
        const auto barsDone = std::floor (quarterNotes / quarterNotesPerBar);

        PositionInfo info;
        info.setTimeInSamples (position);
        info.setTimeInSeconds ((double) position / timeline.sampleRate);
        info.setBpm (timeline.bpm);
        info.setTimeSignature (TimeSignature{ timeline.timeSigNumerator, timeline.timeSigDenominator });
        info.setPpqPosition (quarterNotes);
        info.setPpqPositionOfLastBarStart (barsDone * quarterNotesPerBar);
        info.setBarCount ((juce::int64) barsDone);
        info.setIsPlaying (true);
        info.setIsRecording (false);
        info.setIsLooping (false);
        return info;
    }

private:
    const RenderTimeline& timeline;
    juce::int64 position = 0;
};

bool isChannelMessage (const juce::MidiMessage& message)
{
    const auto status = message.getRawDataSize() > 0 ? message.getRawData()[0] : 0;
    return status >= 0x80 && status < 0xf0;
}

bool sameBytes (const juce::MidiMessage& message, const juce::MidiMessageMetadata& metadata)
{
    return message.getRawDataSize() == metadata.numBytes && std::equal (metadata.data, metadata.data + metadata.numBytes, message.getRawData());
}

juce::Result placeOnTimeline (const juce::MidiFile& file, const RenderSettings& settings, InputPhrase& phrase)
{
    const auto timeline = RenderTimeline::from (settings);
    const auto timeFormat = (int) file.getTimeFormat();

    if (timeFormat == 0)
        return juce::Result::fail ("not a Standard MIDI File (no time division): " + phrase.description);

    // A positive division counts ticks per quarter note; a negative one is SMPTE frames per
    // second (high byte, negated) times ticks per frame (low byte).
    const auto smpteTicksPerSecond = timeFormat < 0 ? (double) ((-(timeFormat >> 8)) * (timeFormat & 0xff)) : 0.0;

    if (timeFormat < 0 && smpteTicksPerSecond <= 0.0)
        return juce::Result::fail ("not a Standard MIDI File (bad SMPTE division): " + phrase.description);

    auto toQuarterNotes = [&] (double tick)
    {
        if (timeFormat > 0)
            return tick / timeFormat;

        return tick / smpteTicksPerSecond * timeline.bpm / 60.0;
    };

    for (int track = 0; track < file.getNumTracks(); ++track)
    {
        const auto& sequence = *file.getTrack (track);

        for (const auto* event : sequence)
        {
            const auto quarterNotes = toQuarterNotes (event->message.getTimeStamp());
            phrase.lengthInQuarterNotes = juce::jmax (phrase.lengthInQuarterNotes, quarterNotes);

            // Channel messages only: meta events describe the file, and the transport, not the
            // file, decides tempo and signature.
            if (! isChannelMessage (event->message))
                continue;

            const auto sample = (juce::int64) std::llround (quarterNotes * timeline.samplesPerQuarterNote());
            phrase.events.push_back ({ juce::jmax ((juce::int64) 0, sample), event->message, false });
        }
    }

    // Tracks merged in time; events at the same sample keep their file order.
    std::stable_sort (phrase.events.begin(), phrase.events.end(), [] (const auto& a, const auto& b)
                      { return a.sample < b.sample; });

    return juce::Result::ok();
}
} // namespace

//==============================================================================
RenderTimeline RenderTimeline::from (const RenderSettings& settings)
{
    RenderTimeline timeline;
    timeline.bpm = settings.bpm;
    timeline.timeSigNumerator = settings.timeSigNumerator;
    timeline.timeSigDenominator = settings.timeSigDenominator;
    timeline.sampleRate = settings.sampleRate;
    return timeline;
}

juce::int64 RenderTimeline::samplesToTicks (juce::int64 sample) const
{
    return (juce::int64) std::llround ((double) sample * ticksPerQuarterNote / samplesPerQuarterNote());
}

int RenderTimeline::barOfTick (juce::int64 tick) const
{
    return (int) std::floor ((double) tick / ticksPerBar() + 1.0e-9) + 1;
}

juce::int64 RenderTimeline::samplesBeforeBar (int bar) const
{
    return (juce::int64) std::ceil ((bar - 1) * quarterNotesPerBar() * samplesPerQuarterNote() - 1.0e-6);
}

//==============================================================================
juce::MidiMessageSequence createDemoSequence()
{
    // C major, A minor, F major, G7: one broken chord per bar, a beat per note.
    const int chords[4][4] = { { 60, 64, 67, 72 }, { 57, 60, 64, 69 }, { 53, 57, 60, 65 }, { 55, 59, 62, 65 } };
    const auto tpq = RenderTimeline::ticksPerQuarterNote;

    juce::MidiMessageSequence sequence;

    for (int bar = 0; bar < 4; ++bar)
    {
        for (int beat = 0; beat < 4; ++beat)
        {
            const auto start = (double) ((bar * 4 + beat) * tpq);
            sequence.addEvent (juce::MidiMessage (juce::MidiMessage::noteOn (1, chords[bar][beat], (juce::uint8) 96), start));
            sequence.addEvent (juce::MidiMessage (juce::MidiMessage::noteOff (1, chords[bar][beat]), start + tpq * 0.9));
        }
    }

    sequence.updateMatchedPairs();
    return sequence;
}

juce::Result loadInputPhrase (const RenderSettings& settings, InputPhrase& phrase)
{
    juce::MidiFile file;

    if (settings.usesDemo())
    {
        phrase.description = "demo phrase";
        file.setTicksPerQuarterNote (RenderTimeline::ticksPerQuarterNote);
        file.addTrack (createDemoSequence());
        return placeOnTimeline (file, settings, phrase);
    }

    const auto& input = settings.input;
    phrase.description = input.getFileName();

    if (! input.exists())
        return juce::Result::fail ("input file not found: " + input.getFullPathName());

    if (input.isDirectory())
        return juce::Result::fail ("cannot read input file (it is a folder): " + input.getFullPathName());

    juce::FileInputStream stream (input);

    if (! stream.openedOk())
        return juce::Result::fail ("cannot read input file: " + input.getFullPathName() + " (" + stream.getStatus().getErrorMessage() + ")");

    if (! file.readFrom (stream))
        return juce::Result::fail ("not a Standard MIDI File: " + input.getFullPathName());

    return placeOnTimeline (file, settings, phrase);
}

int chooseBarCount (const RenderSettings& settings, const InputPhrase& phrase)
{
    if (settings.bars > 0)
        return settings.bars;

    const auto timeline = RenderTimeline::from (settings);
    const auto wholeBars = std::ceil (phrase.lengthInQuarterNotes / timeline.quarterNotesPerBar() - 1.0e-9);
    return juce::jlimit (1, 10000, (int) wholeBars + 1);
}

//==============================================================================
juce::Result renderPhrase (const RenderSettings& settings,
                           const InputPhrase& phrase,
                           RenderResult& result,
                           const std::function<void (double)>& progress)
{
    const auto& bundle = settings.plugin;
    const auto notABundle = "not a loadable VST3 bundle: " + bundle.getFullPathName();

    if (! bundle.exists())
        return juce::Result::fail (notABundle + " (no such file or folder)");

    juce::VST3PluginFormat format;

    if (! format.fileMightContainThisPluginType (bundle.getFullPathName()))
        return juce::Result::fail (notABundle);

    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundle.getFullPathName());

    if (types.isEmpty())
        return juce::Result::fail (notABundle);

    juce::String error;
    auto instance = format.createInstanceFromDescription (*types[0], settings.sampleRate, settings.blockSize, error);

    if (instance == nullptr)
        return juce::Result::fail (notABundle + (error.isNotEmpty() ? " (" + error + ")" : juce::String()));

    result.pluginName = instance->getName();

    const auto timeline = RenderTimeline::from (settings);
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

    result.bars = chooseBarCount (settings, phrase);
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

    for (juce::int64 blockStart = 0; blockStart < result.totalSamples; blockStart += settings.blockSize)
    {
        const auto numSamples = (int) juce::jmin ((juce::int64) settings.blockSize, result.totalSamples - blockStart);
        const auto blockEnd = blockStart + numSamples;

        midi.clear();
        const auto firstInput = nextInput;

        while (nextInput < result.input.size() && result.input[nextInput].sample < blockEnd)
        {
            const auto& event = result.input[nextInput++];
            midi.addEvent (event.message, (int) (event.sample - blockStart));
        }

        audio.setSize (channels, numSamples, false, false, true);
        audio.clear();
        playHead.setPosition (blockStart);
        instance->processBlock (audio, midi);

        // What comes out is the block's input (unless discarded), unchanged and in place,
        // followed by the generated events; an output event that matches an input event of the
        // block not yet matched is that input coming back.
        cameBack.assign (nextInput - firstInput, false);

        for (const auto metadata : midi)
        {
            auto generated = true;

            for (auto i = firstInput; i < nextInput && generated; ++i)
            {
                const auto& event = result.input[i];

                if (! cameBack[i - firstInput] && event.sample - blockStart == metadata.samplePosition && sameBytes (event.message, metadata))
                {
                    cameBack[i - firstInput] = true;
                    generated = false;
                }
            }

            result.output.push_back ({ blockStart + metadata.samplePosition, metadata.getMessage(), generated });
        }

        if (progress != nullptr)
            progress ((double) blockEnd / (double) result.totalSamples);
    }

    instance->releaseResources();
    instance->setPlayHead (nullptr);
    return juce::Result::ok();
}

//==============================================================================
juce::MidiFile createOutputMidiFile (const RenderResult& result, const RenderTimeline& timeline)
{
    juce::MidiMessageSequence track;

    auto trackName = juce::MidiMessage::textMetaEvent (3, result.pluginName.isNotEmpty() ? result.pluginName : "Nordwisp");
    auto tempo = juce::MidiMessage::tempoMetaEvent (juce::roundToInt (60.0e6 / timeline.bpm));
    auto signature = juce::MidiMessage::timeSignatureMetaEvent (timeline.timeSigNumerator, timeline.timeSigDenominator);
    track.addEvent (trackName);
    track.addEvent (tempo);
    track.addEvent (signature);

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

    const auto endTick = (double) timeline.samplesToTicks (result.totalSamples);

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
