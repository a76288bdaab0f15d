/*
 * Checks which bus layouts, bus switches and sample sizes the plug-in accepts, and what then
 * passes through it. Most tests drive the VST3 component directly through HostedVst3Instance; some
 * go through the framework's own host in HostedPlugin, which answers differently for refused and
 * disabled layouts. The direct tests follow one path: load the module, build an instance, propose
 * a layout or switch buses, activate, process a block, then compare what came out. Layouts and bus
 * switches are set before processing is switched on, so that order matters when a test is
 * extended.
 */
#include "HostedPlugin.h"
#include "HostedVst3.h"

#include <gtest/gtest.h>

namespace
{
using namespace Steinberg;

const Vst::SpeakerArrangement mono = Vst::SpeakerArr::kMono;
const Vst::SpeakerArrangement stereo = Vst::SpeakerArr::kStereo;
const Vst::SpeakerArrangement fivePointOne = Vst::SpeakerArr::k51;
// An arrangement with no speakers at all, which is how a host proposes a bus it does not want.
const Vst::SpeakerArrangement disabled = Vst::SpeakerArr::kEmpty;

struct Arrangement
{
    Vst::SpeakerArrangement input, output;
    // Compares both buses, so a layout that is right on one side only still fails.
    bool operator== (const Arrangement& other) const { return input == other.input && output == other.output; }
};

// Lets a failed comparison print the speaker bit masks: stereo on both sides shows as 3/3. The
// stream goes back to decimal, so that numbers printed later in the same message are not in hex.
std::ostream& operator<< (std::ostream& stream, const Arrangement& arrangement)
{
    return stream << std::hex << arrangement.input << "/" << arrangement.output << std::dec;
}

// Asks the component itself rather than remembering what was proposed, since a refused proposal
// can still change the layout.
Arrangement arrangementInForce (HostedVst3Instance& plugin)
{
    // The marker value equals none of the four arrangements above. If a call writes nothing, the
    // marker stays and the comparison in the test fails, where a zero would have passed for a
    // disabled bus.
    Arrangement arrangement{ 0xdead, 0xdead };
    plugin.processor->getBusArrangement (Vst::kInput, 0, arrangement.input);
    plugin.processor->getBusArrangement (Vst::kOutput, 0, arrangement.output);
    return arrangement;
}

// Proposes one input and one output bus. The arrangement is taken by value because the interface
// wants non-const pointers: each member then serves as an array of one, and the caller's constant
// table stays untouched.
tresult propose (HostedVst3Instance& plugin, Arrangement arrangement)
{
    return plugin.processor->setBusArrangements (&arrangement.input, 1, &arrangement.output, 1);
}
} // namespace

//==============================================================================
TEST (HostedBuses, ComponentHasOneMainBusOfEachKindActiveByDefault)
{
    // The module is declared before the instance here and in the tests below. Locals are destroyed
    // in reverse order, so the instance goes first, while the module it came from is still there.
    HostedVst3Module module;
    HostedVst3Instance plugin (module);
    ASSERT_TRUE (plugin.isValid());

    struct Expected
    {
        Vst::MediaType media;
        Vst::BusDirection direction;
        const char* name;
        int channels;
    };

    // For an event bus the channel count means MIDI channels, hence 16; for the audio buses it is
    // the width of the default stereo layout.
    const Expected buses[]{ { Vst::kAudio, Vst::kInput, "Input", 2 },
                            { Vst::kAudio, Vst::kOutput, "Output", 2 },
                            { Vst::kEvent, Vst::kInput, "MIDI Input", 16 },
                            { Vst::kEvent, Vst::kOutput, "MIDI Output", 16 } };

    for (const auto& expected : buses)
    {
        SCOPED_TRACE (expected.name);
        EXPECT_EQ (plugin.component->getBusCount (expected.media, expected.direction), 1);

        Vst::BusInfo info{};
        ASSERT_EQ (plugin.component->getBusInfo (expected.media, expected.direction, 0, info), kResultTrue);
        EXPECT_EQ (info.mediaType, expected.media);
        EXPECT_EQ (info.direction, expected.direction);
        EXPECT_EQ (hostedString (info.name), expected.name);
        EXPECT_EQ (info.channelCount, expected.channels);
        EXPECT_EQ (info.busType, Vst::kMain);
        // Compared for equality, not masked, so an additional flag on the bus fails as well.
        EXPECT_EQ (info.flags, (uint32) Vst::BusInfo::kDefaultActive);

        // Index 1 is one past the only bus and must not be answered with success.
        Vst::BusInfo beyond{};
        EXPECT_NE (plugin.component->getBusInfo (expected.media, expected.direction, 1, beyond), kResultTrue);
    }

    EXPECT_EQ (arrangementInForce (plugin), (Arrangement{ stereo, stereo }));
}

TEST (HostedBuses, MonoInForceMakesBothAudioBusesOneChannel)
{
    HostedVst3Module module;
    HostedVst3Instance plugin (module);
    ASSERT_TRUE (plugin.isValid());
    // Proposed while the component is still inactive, as VST3 requires for a change of
    // arrangement.
    ASSERT_EQ (propose (plugin, { mono, mono }), kResultTrue);

    for (const auto direction : { Vst::kInput, Vst::kOutput })
    {
        Vst::BusInfo info{};
        ASSERT_EQ (plugin.component->getBusInfo (Vst::kAudio, direction, 0, info), kResultTrue);
        // The same buses report two channels by default, so a count of 1 shows that the bus info
        // follows the arrangement in force.
        EXPECT_EQ (info.channelCount, 1);
    }

    ASSERT_TRUE (plugin.activate (48000.0, 256));
    const auto block = plugin.process (256);
    EXPECT_EQ (block.result, kResultOk);
    ASSERT_EQ (block.output.size(), 1u);
    // Compares channel count, length and samples in one go: the mono input comes out unchanged.
    EXPECT_EQ (block.output, block.input);
}

TEST (HostedBuses, FrameworkHostOffersOnlyMatchingMonoOrStereoAndKeepsTheLayoutOnRefusal)
{
    HostedPlugin plugin;
    ASSERT_TRUE (plugin.isLoaded()) << plugin.loadError;

    using Set = juce::AudioChannelSet;

    struct Case
    {
        const char* name;
        Set input, output;
        bool supported;
    };

    const Case cases[]{ { "stereo/stereo", Set::stereo(), Set::stereo(), true },
                        { "mono/mono", Set::mono(), Set::mono(), true },
                        { "mono/stereo", Set::mono(), Set::stereo(), false },
                        { "stereo/mono", Set::stereo(), Set::mono(), false },
                        { "5.1/5.1", Set::create5point1(), Set::create5point1(), false } };

    // From each of the two accepted layouts, so that "unchanged" cannot pass by luck.
    for (const auto& start : { Set::mono(), Set::stereo() })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.name) + " from " + start.getDescription());
            // The start layout is set again for each case, because an accepted case leaves its own
            // layout behind: after stereo/stereo is accepted from mono, the next case would
            // otherwise begin in stereo.
            ASSERT_TRUE (plugin.instance->setChannelLayoutOfBus (true, 0, start) && plugin.instance->setChannelLayoutOfBus (false, 0, start));

            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (c.input);
            layout.outputBuses.add (c.output);

            // The query and the actual change must agree, so both are held to the same
            // expectation.
            EXPECT_EQ (plugin.instance->checkBusesLayoutSupported (layout), c.supported);
            EXPECT_EQ (plugin.instance->setBusesLayout (layout), c.supported);

            const auto inForce = plugin.instance->getBusesLayout();
            // A refusal must leave the start layout: mono/stereo proposed from stereo still reads
            // stereo/stereo, and from mono it reads mono/mono.
            EXPECT_EQ (inForce.getMainInputChannelSet(), c.supported ? c.input : start);
            EXPECT_EQ (inForce.getMainOutputChannelSet(), c.supported ? c.output : start);
        }
    }
}

// The framework's component does not keep the layout in force when it refuses an arrangement:
// it applies the supported layout nearest the request, the output bus's wish taking precedence,
// and still answers kResultFalse. (The framework's own host above hides this, because it puts
// the previous arrangement back after probing.)
TEST (HostedBuses, RefusedArrangementLeavesTheNearestSupportedLayoutInForce)
{
    HostedVst3Module module;

    struct Case
    {
        const char* name;
        Arrangement start, proposal, inForceAfterwards;
    };

    // The output's wish decides where it names speakers: mono/5.1 ends in stereo although the
    // input asked for mono. Where the output is disabled, the input decides, so mono/disabled ends
    // in mono. Stereo/mono is tried from both layouts and ends in mono each time, which shows that
    // the result comes from the request and not from the start.
    const Case cases[]{
        { "mono/stereo from mono", { mono, mono }, { mono, stereo }, { stereo, stereo } },
        { "stereo/mono from stereo", { stereo, stereo }, { stereo, mono }, { mono, mono } },
        { "stereo/mono from mono", { mono, mono }, { stereo, mono }, { mono, mono } },
        { "disabled/stereo from mono", { mono, mono }, { disabled, stereo }, { stereo, stereo } },
        { "5.1/5.1 from mono", { mono, mono }, { fivePointOne, fivePointOne }, { stereo, stereo } },
        { "mono/5.1 from stereo", { stereo, stereo }, { mono, fivePointOne }, { stereo, stereo } },
        { "mono/disabled from stereo", { stereo, stereo }, { mono, disabled }, { mono, mono } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new instance for each case, so that the layout left by one refusal cannot reach the
        // next; the loaded module is shared.
        HostedVst3Instance plugin (module);
        ASSERT_TRUE (plugin.isValid());
        ASSERT_EQ (propose (plugin, c.start), kResultTrue);

        // The answer alone would suggest that nothing happened, so the layout is read back right
        // after it.
        EXPECT_EQ (propose (plugin, c.proposal), kResultFalse);
        EXPECT_EQ (arrangementInForce (plugin), c.inForceAfterwards);
    }
}

TEST (HostedBuses, ProposalWithoutTheInputBusKeepsTheInputInForce)
{
    HostedVst3Module module;

    struct Case
    {
        const char* name;
        Arrangement start;
        tresult result;
        Arrangement inForceAfterwards;
    };

    // The missing input bus is read as the one in force, not as disabled: stereo output over a
    // stereo input passes, over a mono input it is refused (and moves to stereo as above).
    const Case cases[]{ { "over stereo", { stereo, stereo }, kResultTrue, { stereo, stereo } },
                        { "over mono", { mono, mono }, kResultFalse, { stereo, stereo } } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        HostedVst3Instance plugin (module);
        ASSERT_TRUE (plugin.isValid());
        ASSERT_EQ (propose (plugin, c.start), kResultTrue);

        // A local copy, because the call takes a non-const pointer and the shared constant cannot
        // be passed.
        auto output = stereo;
        // A count of zero with a null pointer means no input bus is mentioned, which differs from
        // proposing one input bus with the empty arrangement.
        EXPECT_EQ (plugin.processor->setBusArrangements (nullptr, 0, &output, 1), c.result);
        EXPECT_EQ (arrangementInForce (plugin), c.inForceAfterwards);
    }
}

// The framework's host turns a disabled bus into a bus switched off (activateBus), which the
// component cannot refuse: it keeps its layout, reports success and feeds the processor silence
// on that bus. So a stereo output over a disabled input is accepted here, where the processor's
// own rule refuses it.
TEST (HostedBuses, InputBusSwitchedOffIsAcceptedAndFeedsSilence)
{
    HostedPlugin plugin;
    ASSERT_TRUE (plugin.isLoaded()) << plugin.loadError;

    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::disabled());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    // Accepted here, while the raw component refuses disabled/stereo in the test of refused
    // arrangements.
    EXPECT_TRUE (plugin.instance->checkBusesLayoutSupported (layout));
    ASSERT_TRUE (plugin.instance->setBusesLayout (layout));

    plugin.prepare (48000.0, 256);
    juce::MidiBuffer notes;
    notes.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90), 3);
    const auto events = plugin.processBlock (256, notes);

    EXPECT_EQ (plugin.audio.getNumChannels(), 2);
    // Called without a channel, getMagnitude takes the peak over both channels, so zero means that
    // the whole block is silent.
    EXPECT_EQ (plugin.audio.getMagnitude (0, 256), 0.0f);
    // The single note put in is the single event that comes out: switching off the audio input
    // does not stop the MIDI side.
    ASSERT_EQ (events.size(), 1u);
    EXPECT_TRUE (events[0].message.isNoteOn());

    HostedVst3Module module;
    HostedVst3Instance raw (module);
    ASSERT_TRUE (raw.isValid());
    // The same switch made directly on a component. It succeeds, and the input still reports
    // stereo afterwards, so being switched off is a separate state from having an empty
    // arrangement.
    EXPECT_EQ (raw.component->activateBus (Vst::kAudio, Vst::kInput, 0, false), kResultTrue);
    EXPECT_EQ (arrangementInForce (raw), (Arrangement{ stereo, stereo }));
}

// The framework's component moves audio only over buses that the host has switched on with
// activateBus; a host that relies on the buses' default-active flag alone gets silence out.
TEST (HostedBuses, AudioPassesOnlyOverBusesTheHostSwitchedOn)
{
    HostedVst3Module module;

    for (const auto hostSwitchesBusesOn : { false, true })
    {
        SCOPED_TRACE (hostSwitchesBusesOn ? "switched on" : "left at their default");
        HostedVst3Instance plugin (module);
        ASSERT_TRUE (plugin.isValid());
        // Set-up, bus switching and switching on are done as separate steps here, so that the
        // middle one can be left out.
        ASSERT_TRUE (plugin.setupProcessing (48000.0, 256));

        if (hostSwitchesBusesOn)
        {
            ASSERT_TRUE (plugin.switchOnAudioBuses());
        }

        ASSERT_TRUE (plugin.switchOn());
        const auto block = plugin.process (256);
        ASSERT_EQ (block.output.size(), 2u);

        // Silence is spelled out as two channels of 256 zeros, so a missing channel or a short
        // block fails too.
        if (hostSwitchesBusesOn)
            EXPECT_EQ (block.output, block.input);
        else
            EXPECT_EQ (block.output, (std::vector<std::vector<float>> (2, std::vector<float> (256, 0.0f))));
    }
}

//==============================================================================
TEST (HostedBuses, EventBusesSwitchedOffCarryNothing)
{
    HostedVst3Module module;

    struct Case
    {
        const char* name;
        Vst::BusDirection switchedOff;
    };

    for (const auto& c : { Case{ "MIDI Input off", Vst::kInput }, Case{ "MIDI Output off", Vst::kOutput } })
    {
        SCOPED_TRACE (c.name);
        HostedVst3Instance plugin (module);
        ASSERT_TRUE (plugin.isValid());
        // Only one of the two event buses is switched off per case, before activation, so that
        // each is shown to block events by itself.
        ASSERT_EQ (plugin.component->activateBus (Vst::kEvent, c.switchedOff, 0, false), kResultTrue);
        ASSERT_TRUE (plugin.activate (48000.0, 256));

        HostedEventList notes;
        notes.addNoteOn (0, 0, 60, 0.8f);
        auto context = HostedVst3Instance::makeContext (48000.0, 0, 120.0, 4, 4);
        // One check serves both cases: with the input off the note never reaches the processor,
        // and with the output off nothing is handed back to the host.
        EXPECT_TRUE (plugin.process (256, &notes, nullptr, &context).events.empty());
    }
}

//==============================================================================
TEST (HostedProcessingPrecision, SixtyFourBitIsRefusedAndThirtyTwoBitStays)
{
    HostedVst3Module module;
    HostedVst3Instance plugin (module);
    ASSERT_TRUE (plugin.isValid());

    EXPECT_EQ (plugin.processor->canProcessSampleSize (Vst::kSample32), kResultTrue);
    EXPECT_EQ (plugin.processor->canProcessSampleSize (Vst::kSample64), kResultFalse);
    // The set-up must fail as well, in case a host asks for 64-bit processing without querying
    // support first.
    EXPECT_FALSE (plugin.setupProcessing (48000.0, 256, Vst::kSample64));

    // The refused setup changed nothing: a 32-bit block runs and passes the audio.
    ASSERT_TRUE (plugin.switchOnAudioBuses() && plugin.switchOn());
    // No 32-bit set-up is made after the refusal, so this block runs on what was in force before
    // it.
    const auto block = plugin.process (256);
    EXPECT_EQ (block.result, kResultOk);
    EXPECT_EQ (block.output, block.input);

    // The framework's host must come to the same answer through its own query.
    HostedPlugin hosted;
    ASSERT_TRUE (hosted.isLoaded()) << hosted.loadError;
    EXPECT_FALSE (hosted.instance->supportsDoublePrecisionProcessing());
}

TEST (HostedProcessingPrecision, ReportsNoLatencyAndNoTail)
{
    HostedVst3Module module;
    HostedVst3Instance plugin (module);
    ASSERT_TRUE (plugin.isValid());
    ASSERT_TRUE (plugin.activate (48000.0, 256));

    EXPECT_EQ (plugin.processor->getLatencySamples(), 0u);
    // The cast gives both sides the same unsigned type for the comparison.
    EXPECT_EQ (plugin.processor->getTailSamples(), (uint32) Vst::kNoTail);
}
