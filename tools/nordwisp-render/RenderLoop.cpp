#include "RenderLoop.h"

#include "OutputMidiFile.h"
#include "PluginBundle.h"
#include "RenderPlayHead.h"

#include <algorithm>
#include <cstdlib>

namespace
{
bool sameBytes (const juce::MidiMessage& message, const juce::MidiMessageMetadata& metadata)
{
    return message.getRawDataSize() == metadata.numBytes && std::equal (metadata.data, metadata.data + metadata.numBytes, message.getRawData());
}
} // namespace

//==============================================================================
juce::Result renderPhrase (const RenderSettings& settings,
                           const InputPhrase& phrase,
                           RenderResult& result,
                           const std::function<void (double)>& progress)
{
    const auto& bundle = settings.plugin;
    LoadedPlugin loaded;

    if (const auto opened = loaded.open (bundle, settings.sampleRate, settings.blockSize); opened.failed())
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
            if (candidate->getName (256) == info->name)
                hosted = candidate;

        if (hosted == nullptr)
        {
            instance->releaseResources();
            return juce::Result::fail ("the plug-in in " + bundle.getFullPathName() + " has no parameter \"" + info->name + "\" (" + info->id + ")");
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
    result.droppedNoteOffs = 0;

    auto placed = phrase.events;

    if (! loaded.isLv2)
        separateVst3Parameters (placed);

    for (const auto& event : placed)
        if (event.sample < result.totalSamples)
            result.input.push_back (event);

    const auto channels = juce::jmax (1, instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels());
    juce::AudioBuffer<float> audio (channels, settings.blockSize);
    juce::MidiBuffer midi;
    std::vector<bool> cameBack;
    size_t nextInput = 0;
    SoundingNotes sounding;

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
        playHead.setBlock (blockStart);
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

            auto message = metadata.getMessage();

            if (sounding.switchesSomething (message) || settings.allEvents)
                result.output.push_back ({ blockStart + metadata.samplePosition, std::move (message), generated });
            else
                ++result.droppedNoteOffs;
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
