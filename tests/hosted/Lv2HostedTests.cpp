// Nordwisp.lv2 through the framework's LV2 hosting, beside Nordwisp.vst3 through its VST3
// hosting: what is the same, and where the LV2 client differs.

#include "HostedPlugin.h"
#include "WindowManagerAtoms.h"

#include <gtest/gtest.h>

#include <cstring>

#if JUCE_PLUGINHOST_LV2 && defined(NORDWISP_LV2_BUNDLE)

namespace
{
// 960 bpm in 4/4 at 4 kHz: a bar of exactly 1,000 samples, run in blocks of 256.
constexpr double sampleRate = 4000.0;
constexpr int blockSize = 256;

void feedTriad (int block, juce::MidiBuffer& input)
{
    if (block == 0)
        for (const auto note : { 60, 64, 67 })
            input.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 90), 0);
}

/** A transport that a host reports in some blocks only, as LV2 hosts send time:Position only
    when the transport changes; in the other blocks the play head has nothing to say.
*/
class SometimesPlayHead : public juce::AudioPlayHead
{
public:
    explicit SometimesPlayHead (const ScriptedPlayHead& transportIn) :
        transport (transportIn) {}

    juce::Optional<PositionInfo> getPosition() const override
    {
        const auto report = reportEveryBlock || transport.timeInSamples == std::optional<juce::int64> (nextReportAt);

        if (! report)
            return {};

        nextReportAt = -1;
        return transport.getPosition();
    }

    const ScriptedPlayHead& transport;
    mutable juce::int64 nextReportAt = 0;
    bool reportEveryBlock = false;
};

/** A host with no transport at all. */
class SilentPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override { return {}; }
};

struct Run
{
    std::vector<juce::int64> chordSamples;
    size_t numNoteOns = 0;
};

/** Plays the triad in and runs `numBlocks` blocks, with Synch Time as given. */
Run runFormat (HostedFormat format, bool synchronised, juce::int64 startPosition, int numBlocks, juce::AudioPlayHead* playHead = nullptr)
{
    HostedPlugin plugin (format);

    if (! plugin.isLoaded())
    {
        ADD_FAILURE() << plugin.loadError;
        return {};
    }

    plugin.setTempo (960.0, 4, 4);
    plugin.prepare (sampleRate, blockSize);
    plugin.playHead.timeInSamples = startPosition;
    plugin.setParameter ("Synch Time", synchronised ? 1.0f : 0.0f);

    if (playHead != nullptr)
        plugin.instance->setPlayHead (playHead);

    const auto events = plugin.run (numBlocks, blockSize, feedTriad);
    return { hostedNoteOnSamples (events), hostedNoteOns (events).size() - 3 };
}
} // namespace

//==============================================================================
TEST (Lv2Hosted, ScanFindsOneEffectUnderItsOwnUri)
{
    const auto types = HostedPlugin::scan (HostedFormat::lv2);
    ASSERT_EQ (types.size(), 1);

    const auto& type = *types[0];
    EXPECT_EQ (type.pluginFormatName, "LV2");
    EXPECT_EQ (type.fileOrIdentifier, "urn:brelmor:nordwisp");
    EXPECT_EQ (type.name, "Nordwisp");
    EXPECT_EQ (type.manufacturerName, "Brelmor");
    EXPECT_TRUE (type.version.isEmpty()); // the framework's LV2 hosting reads no version
    EXPECT_FALSE (type.isInstrument);
    EXPECT_EQ (type.numInputChannels, 2);
    EXPECT_EQ (type.numOutputChannels, 2);
}

TEST (Lv2Hosted, StereoBusesAndMidiBothWays)
{
    auto instance = HostedPlugin::createInstance (HostedFormat::lv2);
    ASSERT_NE (instance, nullptr);

    EXPECT_EQ (instance->getTotalNumInputChannels(), 2);
    EXPECT_EQ (instance->getTotalNumOutputChannels(), 2);
    EXPECT_TRUE (instance->acceptsMidi());
    EXPECT_TRUE (instance->producesMidi());
    EXPECT_EQ (instance->getLatencySamples(), 0);
}

// The six with their names, ranges and defaults, each as the text of its value; no
// MIDI-controller parameters (the VST3 lists 2080 after its "Bypass"). The framework's LV2 hosting
// puts the client's "Enabled" port first, inverted, as the host's "Bypass", and lists the six in
// the order of their URIs, as lilv gives them, not in the plug-in's order. The description writes
// no toggle property for the two switches (LV2 defines port properties for ports only), so they
// reach the host as ranges from 0 to 1.
TEST (Lv2Hosted, ListsBypassThenTheSixInUriOrderAndNoMidiControllers)
{
    auto instance = HostedPlugin::createInstance (HostedFormat::lv2);
    ASSERT_NE (instance, nullptr);

    struct Expected
    {
        const char* name;
        const char* minimum;
        const char* maximum;
        const char* defaultText;
    };

    const Expected expected[] {
        { "Bypass", "Off", "On", "Off" },
        { "Discard Notes", "0", "1", "0" }, // clear_midi
        { "Density", "1", "10", "4" },      // n_notes
        { "Octave", "-1", "6", "3" },       // octave
        { "Staccato", "0", "1", "0.2" },    // staccato
        { "Synch Time", "0", "1", "1" },    // sync_time
        { "Velocity", "0", "127", "100" },  // velocity
    };

    const auto& parameters = instance->getParameters();
    ASSERT_EQ (parameters.size(), (int) std::size (expected));

    for (int i = 0; i < parameters.size(); ++i)
    {
        const auto& row = expected[i];
        auto* parameter = parameters[i];

        EXPECT_EQ (parameter->getName (1024), row.name) << i;
        EXPECT_EQ (parameter->getText (0.0f, 1024), row.minimum) << row.name;
        EXPECT_EQ (parameter->getText (1.0f, 1024), row.maximum) << row.name;
        EXPECT_EQ (parameter->getText (parameter->getDefaultValue(), 1024), row.defaultText) << row.name;
        EXPECT_EQ (parameter->getCurrentValueAsText(), row.defaultText) << row.name;
        EXPECT_EQ (parameter->isBoolean(), i == 0) << row.name;
    }

    EXPECT_EQ (instance->getBypassParameter(), parameters[0]);
}

// The client lists a preset per program only where there is more than one, as the VST3 client
// lists programs; Nordwisp's single unnamed program makes no preset.
TEST (Lv2Hosted, HasNoPresets)
{
    auto instance = HostedPlugin::createInstance (HostedFormat::lv2);
    ASSERT_NE (instance, nullptr);

    EXPECT_EQ (instance->getNumPrograms(), 0);
}

//==============================================================================
TEST (Lv2Hosted, AudioAndMidiPassThroughUnchanged)
{
    HostedPlugin plugin (HostedFormat::lv2);
    ASSERT_TRUE (plugin.isLoaded()) << plugin.loadError;
    plugin.prepare (sampleRate, blockSize);

    juce::MidiBuffer input;
    input.addEvent (juce::MidiMessage::noteOn (2, 70, (juce::uint8) 33), 17);
    input.addEvent (juce::MidiMessage::controllerEvent (3, 7, 99), 40);
    input.addEvent (juce::MidiMessage::noteOff (2, 70), 200);

    const auto events = plugin.processBlock (blockSize, input);

    // The generator's first chord needs a bar; there is none yet, so only the input comes back,
    // controllers included and at their own offsets (LV2 carries them as MIDI events).
    ASSERT_EQ (events.size(), 3u);
    EXPECT_EQ (events[0].sample, 17);
    EXPECT_TRUE (events[0].message.isNoteOn());
    EXPECT_EQ (events[1].sample, 40);
    EXPECT_TRUE (events[1].message.isController());
    EXPECT_EQ (events[2].sample, 200);
    EXPECT_TRUE (events[2].message.isNoteOff());

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            ASSERT_EQ (plugin.audio.getSample (c, i), plugin.lastInput.getSample (c, i)) << c << " " << i;
}

// Free-running and synchronised, from the start of the timeline and from the middle of a bar, the
// chords start on the same samples through both formats.
TEST (Lv2Hosted, ChordsStartOnTheSameSamplesAsThroughTheVst3)
{
    struct Case
    {
        bool synchronised;
        juce::int64 startPosition;
    };

    for (const auto& row : { Case { false, 0 }, Case { true, 0 }, Case { true, 300 }, Case { false, 300 } })
    {
        SCOPED_TRACE (testing::Message() << "synchronised " << row.synchronised << ", from " << row.startPosition);

        const auto vst3 = runFormat (HostedFormat::vst3, row.synchronised, row.startPosition, 20);
        const auto lv2 = runFormat (HostedFormat::lv2, row.synchronised, row.startPosition, 20);

        EXPECT_GE (vst3.chordSamples.size(), 4u);
        EXPECT_EQ (lv2.chordSamples, vst3.chordSamples);
        EXPECT_EQ (lv2.numNoteOns, vst3.numNoteOns);
    }
}

// LV2 hosts (jalv, Ardour) send time:Position when the transport changes, not in every cycle.
// The client carries the last position on, so the chords fall where they do when every block
// brings the position.
TEST (Lv2Hosted, PositionSentOnlyAtTheStartIsCarriedOn)
{
    for (const auto startPosition : { (juce::int64) 0, (juce::int64) 300 })
    {
        SCOPED_TRACE (startPosition);

        // HostedPlugin's own transport moves on; the play head in between reports it in every
        // block, or in the first only.
        const auto chordSamples = [startPosition] (bool everyBlock)
        {
            HostedPlugin plugin (HostedFormat::lv2);
            plugin.setTempo (960.0, 4, 4);
            plugin.prepare (sampleRate, blockSize);
            plugin.playHead.timeInSamples = startPosition;

            SometimesPlayHead head (plugin.playHead);
            head.reportEveryBlock = everyBlock;
            head.nextReportAt = startPosition;
            plugin.instance->setPlayHead (&head);
            return hostedNoteOnSamples (plugin.run (20, blockSize, feedTriad));
        };

        const auto full = chordSamples (true);
        const auto sparse = chordSamples (false);

        EXPECT_GE (full.size(), 4u);
        EXPECT_EQ (sparse, full);
    }
}

// A host that sends no time:Position at all: the play head reports nothing, which the plug-in
// reads as 1 bpm in 1/1 at position 0, just as from a host that reports exactly that in every
// block. (At 100 Hz such a bar is 24,000 samples long.)
TEST (Lv2Hosted, NoPositionAtAllReadsAsOneBeatPerMinuteInOneOneAtZero)
{
    for (const auto synchronised : { false, true })
    {
        SCOPED_TRACE (synchronised);

        const auto chordSamples = [synchronised] (bool reportDefaults)
        {
            HostedPlugin plugin (HostedFormat::lv2);
            plugin.setTempo (1.0, 1, 1);
            plugin.prepare (100.0, blockSize);
            plugin.playHead.playing = false; // position 0 throughout
            plugin.setParameter ("Synch Time", synchronised ? 1.0f : 0.0f);

            SilentPlayHead silent;

            if (! reportDefaults)
                plugin.instance->setPlayHead (&silent);

            return hostedNoteOnSamples (plugin.run (200, blockSize, feedTriad));
        };

        const auto reported = chordSamples (true);
        EXPECT_EQ (chordSamples (false), reported);

        if (! synchronised)
        {
            EXPECT_EQ (reported.size(), 3u); // the triad, and the bar lines at 24,000 and 48,000
        }
    }
}

// The host's bypass is the "Enabled" port: while it is off the plug-in passes audio and MIDI and
// draws no chords, as the VST3's "Bypass" parameter does.
TEST (Lv2Hosted, BypassThroughTheEnabledPortPassesEverythingAndDrawsNoChord)
{
    HostedPlugin plugin (HostedFormat::lv2);
    ASSERT_TRUE (plugin.isLoaded()) << plugin.loadError;
    plugin.setTempo (960.0, 4, 4);
    plugin.prepare (sampleRate, blockSize);

    auto* bypass = plugin.instance->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    bypass->setValueNotifyingHost (1.0f);

    const auto events = plugin.run (20, blockSize, feedTriad);

    ASSERT_EQ (events.size(), 3u); // the triad, back as it went in
    EXPECT_EQ (hostedNoteOnSamples (events), std::vector<juce::int64> { 0 });

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            ASSERT_EQ (plugin.audio.getSample (c, i), plugin.lastInput.getSample (c, i));

    // Bypassed, it heard nothing; switched on again and played into, the chords come.
    bypass->setValueNotifyingHost (0.0f);
    EXPECT_GT (hostedNoteOnSamples (plugin.run (8, blockSize, feedTriad)).size(), 1u);
}

//==============================================================================
namespace
{
/** The plug-in's own block inside the LV2 state the host keeps: the client stores it as Base64
    text under the key <urn:brelmor:nordwisp:StateString>.
*/
juce::MemoryBlock pluginBlockOf (const juce::MemoryBlock& hostState)
{
    const auto text = hostState.toString();
    const auto key = text.indexOf ("StateString>");

    if (key < 0)
        return {};

    const auto start = text.indexOfChar (key, '"') + 1;
    const auto end = text.indexOfChar (start, '"');

    juce::MemoryBlock block;
    block.fromBase64Encoding (text.substring (start, end));
    return block;
}

/** The component's own block inside the VST3 host's state. */
juce::MemoryBlock componentBlockOf (const juce::MemoryBlock& hostState)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    juce::MemoryBlock component;

    if (xml != nullptr)
        if (auto* child = xml->getChildByName ("IComponent"))
            component.fromBase64Encoding (child->getAllSubText());

    return component;
}

/** The six values as the host shows them, in the plug-in's order. */
std::vector<juce::String> valueTexts (HostedPlugin& plugin)
{
    std::vector<juce::String> texts;

    for (const auto* name : { "Density", "Discard Notes", "Synch Time", "Staccato", "Velocity", "Octave" })
        texts.push_back (plugin.findParameter (name)->getCurrentValueAsText());

    return texts;
}
} // namespace

// The block the LV2 keeps is the one the VST3 writes (the VST3 client adds its trailer after it).
TEST (Lv2Hosted, StateIsTheVst3sBlockAndComesBack)
{
    HostedPlugin lv2 (HostedFormat::lv2), vst3 (HostedFormat::vst3);
    ASSERT_TRUE (lv2.isLoaded()) << lv2.loadError;
    ASSERT_TRUE (vst3.isLoaded()) << vst3.loadError;

    const std::pair<const char*, float> changes[] {
        { "Density", 6.0f / 9.0f },
        { "Discard Notes", 1.0f },
        { "Synch Time", 0.0f },
        { "Staccato", 0.5f },
        { "Velocity", 1.0f },
        { "Octave", 0.0f },
    };

    for (auto* plugin : { &lv2, &vst3 })
    {
        plugin->prepare (sampleRate, blockSize);

        for (const auto& [name, value] : changes)
            plugin->setParameter (name, value);

        plugin->processBlock (blockSize);
    }

    const std::vector<juce::String> saved { "7", "1", "0", "0.5", "127", "-1" };
    EXPECT_EQ (valueTexts (lv2), saved);

    juce::MemoryBlock lv2State, vst3State;
    lv2.instance->getStateInformation (lv2State);
    vst3.instance->getStateInformation (vst3State);

    const auto lv2Block = pluginBlockOf (lv2State);
    const auto vst3Block = componentBlockOf (vst3State);
    ASSERT_GT (lv2Block.getSize(), 8u);
    EXPECT_EQ (std::memcmp (lv2Block.getData(), "VC2!", 4), 0);
    ASSERT_LE (lv2Block.getSize(), vst3Block.getSize());
    EXPECT_TRUE (juce::MemoryBlock (vst3Block.getData(), lv2Block.getSize()) == lv2Block)
        << lv2Block.getSize() << " bytes of " << vst3Block.getSize();

    HostedPlugin restored (HostedFormat::lv2);
    ASSERT_TRUE (restored.isLoaded()) << restored.loadError;
    restored.prepare (sampleRate, blockSize);
    restored.instance->setStateInformation (lv2State.getData(), (int) lv2State.getSize());
    restored.processBlock (blockSize);

    EXPECT_EQ (valueTexts (restored), saved);
}

// A damaged block inside an intact LV2 state is ignored and leaves the values as they were.
TEST (Lv2Hosted, DamagedStateBlockLeavesTheValues)
{
    HostedPlugin source (HostedFormat::lv2), target (HostedFormat::lv2);
    ASSERT_TRUE (source.isLoaded()) << source.loadError;
    ASSERT_TRUE (target.isLoaded()) << target.loadError;

    juce::MemoryBlock state;
    source.instance->getStateInformation (state);

    auto text = state.toString();
    const auto key = text.indexOf ("StateString>");
    ASSERT_GE (key, 0);
    const auto start = text.indexOfChar (key, '"') + 1;
    const auto end = text.indexOfChar (start, '"');

    for (const auto& damaged : { juce::MemoryBlock ("VC2!garbage", 11), juce::MemoryBlock ("<Nordwisp/>", 11), juce::MemoryBlock() })
    {
        const auto damagedText = text.substring (0, start) + damaged.toBase64Encoding() + text.substring (end);

        target.prepare (sampleRate, blockSize);
        target.setParameter ("Density", 6.0f / 9.0f);
        target.setParameter ("Octave", 0.0f);
        target.processBlock (blockSize);

        target.instance->setStateInformation (damagedText.toRawUTF8(), (int) damagedText.getNumBytesAsUTF8());
        target.processBlock (blockSize);

        EXPECT_EQ (valueTexts (target), (std::vector<juce::String> { "7", "0", "1", "0.2", "100", "-1" }));
    }
}

//==============================================================================
// The editor is the plug-in's X11 UI, embedded by the host, at the VST3 editor's size.
TEST (Lv2Hosted, EditorOpensAsThePluginsOwnUiAndClosesRepeatedly)
{
    WindowManagerAtoms::ensureExist();

    auto instance = HostedPlugin::createInstance (HostedFormat::lv2, 44100.0);
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (instance->hasEditor());

    for (int round = 0; round < 3; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr) << round;

        editor->addToDesktop (0);
        editor->setVisible (true);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

        EXPECT_EQ (editor->getWidth(), 400) << round;
        EXPECT_EQ (editor->getHeight(), 500) << round;
    }
}

#endif
