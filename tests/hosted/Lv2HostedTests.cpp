// Where Nordwisp.lv2 through the framework's LV2 hosting differs from Nordwisp.vst3, and what it
// makes of the ways LV2 hosts send their transport. What is the same runs for both formats in the
// other hosted tables.

#include "HostedLv2.h"
#include "HostedPlugin.h"

#include <gtest/gtest.h>

#include <iterator>
#include <limits>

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

struct Run
{
    std::vector<juce::int64> chordSamples;
    size_t numNoteOns = 0;
};

/** Plays the triad in and runs `numBlocks` blocks, with Synch Time as given. */
Run runFormat (HostedFormat format, bool synchronised, juce::int64 startPosition, int numBlocks)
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

    const auto events = plugin.run (numBlocks, blockSize, feedTriad);
    return { hostedNoteOnSamples (events), hostedNoteOns (events).size() - 3 };
}
} // namespace

// No MIDI-controller parameters (the VST3 lists 2080 after its "Bypass"). The framework's LV2
// hosting puts the client's "Enabled" port first, inverted, as the host's "Bypass", and lists the
// six in the order of their URIs, as lilv gives them, not in the plug-in's order. The two switches
// are atom:Bool properties, which the host shows as switches, as through the VST3 (their texts are
// in HostedParameterTests.cpp).
TEST (Lv2Hosted, ListsBypassThenTheSixInUriOrderAndNoMidiControllers)
{
    auto instance = HostedPlugin::createInstance (HostedFormat::lv2);
    ASSERT_NE (instance, nullptr);

    const char* const expected[] {
        "Bypass",
        "Discard Notes", // clear_midi
        "Density",       // n_notes
        "Octave",        // octave
        "Staccato",      // staccato
        "Synch Time",    // sync_time
        "Velocity",      // velocity
    };

    const auto& parameters = instance->getParameters();
    ASSERT_EQ (parameters.size(), (int) std::size (expected));

    for (int i = 0; i < parameters.size(); ++i)
    {
        EXPECT_EQ (parameters[i]->getName (1024), expected[i]) << i;
        EXPECT_EQ (parameters[i]->isBoolean(), i == 0 || i == 1 || i == 5) << expected[i];
    }

    EXPECT_EQ (instance->getBypassParameter(), parameters[0]);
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

        // The transport moves on; the play head reports it in every block, or in the first only.
        const auto chordSamples = [startPosition] (bool everyBlock)
        {
            HostedPlugin plugin (HostedFormat::lv2);
            plugin.setTempo (960.0, 4, 4);
            plugin.prepare (sampleRate, blockSize);
            plugin.playHead.timeInSamples = startPosition;

            if (! everyBlock)
                plugin.playHead.reportsOnlyAt = { startPosition };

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
            plugin.playHead.reportsPosition = reportDefaults;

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

// The framework's LV2 host gives bypassed processing to the plug-in as a normal block when it
// has a bypass parameter, leaving the bypass to that parameter: unlike the VST3 host's, such a
// block still draws chords. Hosts built on it bypass through the parameter, as above.
TEST (Lv2Hosted, BypassedProcessingWithoutTheBypassParameterStillDrawsChords)
{
    HostedPlugin plugin (HostedFormat::lv2);
    ASSERT_TRUE (plugin.isLoaded()) << plugin.loadError;
    plugin.setTempo (960.0, 4, 4);
    plugin.setParameter ("Synch Time", 0.0f);
    plugin.prepare (sampleRate, blockSize);

    EXPECT_EQ (hostedNoteOnSamples (plugin.run (8, blockSize, feedTriad, true)), (std::vector<juce::int64> { 0, 1000, 2000 }));
}

//==============================================================================
// What the host learns of the plug-in's values, as a host built on lilv (Ardour, jalv) reads the
// patch:Set messages on the output port. Each comes in the atom type of the property's range.
namespace
{
/** The six as patch:Set messages, in the plug-in's order, with the values given. */
std::vector<HostedPatchSet> allSix (float density, bool discard, bool synch, float staccato, float velocity, float octave)
{
    return {
        { "n_notes", density, false },
        { "clear_midi", discard ? 1.0f : 0.0f, true },
        { "sync_time", synch ? 1.0f : 0.0f, true },
        { "staccato", staccato, false },
        { "velocity", velocity, false },
        { "octave", octave, false },
    };
}

const auto theDefaults = allSix (4.0f, false, true, 0.2f, 100.0f, 3.0f);
} // namespace

// A new instance tells the host its initial values with its first run, and again after every
// activation; in between, nothing the host did not ask for.
TEST (Lv2HostedPatch, InstantiationAndActivationTellTheHostTheDefaults)
{
    HostedLv2Instance plugin;
    ASSERT_TRUE (plugin.isLoaded());

    EXPECT_EQ (plugin.run(), theDefaults);
    EXPECT_EQ (plugin.run(), std::vector<HostedPatchSet>());

    plugin.deactivate();
    plugin.activate();
    EXPECT_EQ (plugin.run(), theDefaults);
    EXPECT_EQ (plugin.run(), std::vector<HostedPatchSet>());
}

// A patch:Get is answered in the same run: for the property it names, or for all six when it
// names none. A property that is no parameter, or another subject than the plug-in, gets no answer.
TEST (Lv2HostedPatch, PatchGetIsAnsweredForOnePropertyOrAll)
{
    struct Case
    {
        const char* name;
        std::function<void (HostedLv2Instance&)> send;
        std::vector<HostedPatchSet> expected;
    };

    const Case cases[] {
        { "all, no subject", [] (auto& p)
          { p.get(); },
          theDefaults },
        { "all, the plug-in as subject", [] (auto& p)
          { p.get ({}, NORDWISP_LV2_URI); },
          theDefaults },
        { "one", [] (auto& p)
          { p.get ("velocity"); },
          { { "velocity", 100.0f, false } } },
        { "one switch", [] (auto& p)
          { p.get ("sync_time"); },
          { { "sync_time", 1.0f, true } } },
        { "two", [] (auto& p)
          { p.get ("octave"); p.get ("n_notes"); },
          { { "n_notes", 4.0f, false }, { "octave", 3.0f, false } } },
        { "after the host's own set", [] (auto& p)
          { p.set ("velocity", 64.0f); p.get ("velocity"); },
          { { "velocity", 64.0f, false } } },
        { "no such parameter", [] (auto& p)
          { p.get ("tempo"); },
          {} },
        { "another subject", [] (auto& p)
          { p.get ({}, "urn:brelmor:other"); },
          {} },
    };

    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.name);
        HostedLv2Instance plugin;
        ASSERT_TRUE (plugin.isLoaded());
        plugin.run(); // the initial values

        row.send (plugin);
        EXPECT_EQ (plugin.run(), row.expected);
        EXPECT_EQ (plugin.run(), std::vector<HostedPatchSet>());
    }
}

// The host's own patch:Set is not sent back to it; where the plug-in takes another value than the
// host sent (outside the range, between the steps), the host is told the value it took.
TEST (Lv2HostedPatch, HostsOwnSetIsNotEchoedButAValueTakenOtherwiseIs)
{
    struct Case
    {
        const char* parameterId;
        float sent;
        bool asBool;
        std::vector<HostedPatchSet> expected;
    };

    const Case cases[] {
        { "n_notes", 7.0f, false, {} },
        { "n_notes", 0.0f, false, { { "n_notes", 1.0f, false } } },
        { "n_notes", 12.0f, false, { { "n_notes", 10.0f, false } } },
        { "octave", 2.6f, false, { { "octave", 3.0f, false } } },
        { "octave", -1.0f, false, {} },
        { "velocity", 127.0f, false, {} },
        { "sync_time", 0.0f, true, {} },
        { "clear_midi", 1.0f, true, {} },
        { "clear_midi", 1.0f, false, {} }, // a host that sends the switch as a Float
        { "staccato", 0.5f, false, {} },
        // NaN has no nearest value: the parameter keeps its own, and the host hears it.
        { "n_notes", std::numeric_limits<float>::quiet_NaN(), false, { { "n_notes", 4.0f, false } } },
        { "staccato", std::numeric_limits<float>::quiet_NaN(), false, { { "staccato", 0.2f, false } } },
    };

    for (const auto& row : cases)
    {
        SCOPED_TRACE (testing::Message() << row.parameterId << " " << row.sent << (row.asBool ? " as Bool" : ""));
        HostedLv2Instance plugin;
        ASSERT_TRUE (plugin.isLoaded());
        plugin.run();

        plugin.set (row.parameterId, row.sent, row.asBool);
        EXPECT_EQ (plugin.run(), row.expected);

        // What the plug-in holds now, as the host reads it back
        plugin.get (row.parameterId);
        const auto held = plugin.run();
        ASSERT_EQ (held.size(), 1u);
        EXPECT_NEAR (held[0].value, row.expected.empty() ? row.sent : row.expected[0].value, 1.0e-6f);
    }

    // Staccato between its steps of 0.01: the host hears the step it was put on.
    HostedLv2Instance plugin;
    ASSERT_TRUE (plugin.isLoaded());
    plugin.run();
    plugin.set ("staccato", 0.333f);
    const auto taken = plugin.run();
    ASSERT_EQ (taken.size(), 1u);
    EXPECT_EQ (taken[0].parameterId, "staccato");
    EXPECT_NEAR (taken[0].value, 0.33f, 1.0e-6f);
}

// A restored state (a reopened session, a preset) reaches the host, value by value: also the
// values that the restore left as they were, which send no change of their own.
TEST (Lv2HostedPatch, RestoredStateReachesTheHost)
{
    const auto saved = allSix (7.0f, true, false, 0.5f, 127.0f, -1.0f);

    HostedLv2Instance source;
    ASSERT_TRUE (source.isLoaded());

    for (const auto& value : saved)
        source.set (value.parameterId, value.value, value.isBool);

    source.run();
    const auto state = source.saveState();
    ASSERT_NE (state, nullptr);

    for (const auto alreadyThere : { false, true })
    {
        SCOPED_TRACE (alreadyThere ? "into an instance that holds the same values" : "into a new instance");
        HostedLv2Instance plugin;
        ASSERT_TRUE (plugin.isLoaded());

        if (alreadyThere)
            for (const auto& value : saved)
                plugin.set (value.parameterId, value.value, value.isBool);

        plugin.run();
        plugin.restoreState (*state);
        EXPECT_EQ (plugin.run(), saved);
        EXPECT_EQ (plugin.run(), std::vector<HostedPatchSet>());
    }
}

#endif
