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

/** Hands the settings' parameter values to the plug-in through the host's normalised values,
    as automation would; the plug-in takes them on at the start of the first block.
*/
juce::Result setParameters (juce::AudioPluginInstance& instance, const RenderSettings& settings)
{
    for (const auto& parameterValue : settings.parameterValues)
    {
        const auto* info = parameterValue.parameter;
        juce::AudioProcessorParameter* hosted = nullptr;

        for (auto* candidate : instance.getParameters())
            if (candidate->getName (256) == info->name)
                hosted = candidate;

        if (hosted == nullptr)
            return juce::Result::fail ("the plug-in in " + settings.plugin.getFullPathName() + " has no parameter \"" + info->name + "\" (" + info->id + ")");

        hosted->setValue (info->toNormalised (parameterValue.value));
    }

    return juce::Result::ok();
}

/** Bars in which a block went past the host's event list, and how many events it left out. */
struct LostEvents
{
    juce::SortedSet<int> bars;
    juce::int64 count = 0;

    void add (int bar, juce::int64 events)
    {
        bars.add (bar);
        count += events;
    }

    void warn (const juce::String& what, juce::StringArray& warnings) const
    {
        if (bars.isEmpty())
            return;

        juce::StringArray names;

        for (int i = 0; i < juce::jmin (10, bars.size()); ++i)
            names.add (juce::String (bars[i]));

        const auto more = bars.size() > 10 ? " and " + juce::String (bars.size() - 10) + " more" : juce::String();
        const auto lost = count > 0 ? juce::String (count) + (count == 1 ? " event was" : " events were") : juce::String ("events were");
        warnings.add (what + " (" + juce::String (hostEventListLimit) + " events per block), so " + lost + " lost and the chord may be wrong, in bar" + (bars.size() > 1 ? "s " : " ") + names.joinIntoString (", ") + more);
    }
};

/** Plays the blocks: the render's input in, what the plug-in sends out collected. */
class BlockLoop
{
public:
    BlockLoop (juce::AudioPluginInstance& instanceToUse, RenderPlayHead& playHeadToUse, const RenderSettings& settingsToUse, const RenderTimeline& timelineToUse, RenderResult& resultToFill) :
        instance (instanceToUse), playHead (playHeadToUse), settings (settingsToUse), timeline (timelineToUse), result (resultToFill) {}

    void run (const std::function<void (double)>& progress)
    {
        const auto channels = juce::jmax (1, instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
        juce::AudioBuffer<float> audio (channels, settings.blockSize);

        for (juce::int64 blockStart = 0; blockStart < result.totalSamples; blockStart += settings.blockSize)
        {
            const auto numSamples = (int) juce::jmin ((juce::int64) settings.blockSize, result.totalSamples - blockStart);
            const auto firstInput = fillBlock (blockStart, blockStart + numSamples);

            audio.setSize (channels, numSamples, false, false, true);
            audio.clear();
            playHead.setBlock (blockStart);
            instance.processBlock (audio, midi);

            collectOutput (blockStart, firstInput);

            if (progress != nullptr)
                progress ((double) (blockStart + numSamples) / (double) result.totalSamples);
        }

        lostInput.warn ("the input held more events in one block than the host's event list passes to the plug-in", result.warnings);
        lostOutput.warn ("the plug-in's output filled the host's event list", result.warnings);
    }

private:
    /** The block's input, up to the host's event list; returns the index of its first event. */
    size_t fillBlock (juce::int64 blockStart, juce::int64 blockEnd)
    {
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
            lostInput.add (barOfSample (blockStart), (juce::int64) (nextInput - firstInput) - hostEventListLimit);

        return firstInput;
    }

    /** What comes out is the block's input (unless discarded), unchanged, in place and in
        order, followed by the generated events; an output event that matches an input event
        of the block not yet matched is that input coming back. Matching starts from the first
        input not yet matched, so the input coming back costs one step per event.
    */
    void collectOutput (juce::int64 blockStart, size_t firstInput)
    {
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
            lostOutput.add (barOfSample (blockStart), 0);
    }

    int barOfSample (juce::int64 sample) const { return timeline.barOfTick (timeline.samplesToTicks (sample)); }

    juce::AudioPluginInstance& instance;
    RenderPlayHead& playHead;
    const RenderSettings& settings;
    const RenderTimeline& timeline;
    RenderResult& result;

    juce::MidiBuffer midi;
    std::vector<bool> cameBack;
    size_t nextInput = 0;
    SoundingNotes sounding;
    LostEvents lostInput, lostOutput;
};
} // namespace

//==============================================================================
juce::Result renderPhrase (const RenderSettings& settings,
                           const InputPhrase& phrase,
                           RenderResult& result,
                           const std::function<void (double)>& progress)
{
    LoadedPlugin loaded;

    if (const auto opened = loaded.open (settings.plugin, settings.sampleRate, settings.blockSize); opened.failed())
        return opened;

    auto& instance = *loaded.instance;
    result.pluginName = instance.getName();

    const auto& timeline = phrase.timeline;
    RenderPlayHead playHead (timeline);

    instance.setPlayHead (&playHead);
    instance.setNonRealtime (true);
    instance.enableAllBuses();
    instance.prepareToPlay (settings.sampleRate, settings.blockSize);

    if (const auto set = setParameters (instance, settings); set.failed())
    {
        instance.releaseResources();
        return set;
    }

    // The plug-in draws from this process's C library, so seeding here makes a render repeat.
    // Without a seed the draws should follow the library's unseeded sequence, which is that of
    // seed 1; but on Linux loading a VST3 module has already seeded rand() from an object's
    // address (the SDK's FObject type ID is generated with srand and rand), which address-space
    // randomisation changes from run to run, so seed 1 is set again here.
    std::srand (settings.seed.value_or (1u));

    result.bars = chooseBarCount (settings, phrase, result.warnings);
    result.totalSamples = timeline.samplesBeforeBar (result.bars + 1);
    result.output.clear();
    result.droppedNoteOffs = 0;
    result.input = phrase.events;

    if (! loaded.isLv2)
        separateVst3Parameters (result.input);

    result.input.erase (std::find_if (result.input.begin(), result.input.end(), [&result] (const TimedMessage& event)
                                      { return event.sample >= result.totalSamples; }),
                        result.input.end());

    BlockLoop (instance, playHead, settings, timeline, result).run (progress);

    instance.releaseResources();
    instance.setPlayHead (nullptr);
    return juce::Result::ok();
}
