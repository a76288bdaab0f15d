// Where Nordwisp.lv2 through the framework's LV2 hosting differs from Nordwisp.vst3, and what it
// makes of the ways LV2 hosts send their transport. What is the same runs for both formats in the
// other hosted tables.

#include "HostedLv2.h"
#include "HostedPlugin.h"

#include <gtest/gtest.h>

#include <cstring>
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
// hosting puts the client's "Enabled" port first, inverted, as the host's "Bypass", then the six
// control ports in their order, which is the plug-in's. The two switches are toggled ports, which
// the host shows as switches, as through the VST3 (their texts are in HostedParameterTests.cpp).
TEST (Lv2Hosted, ListsBypassThenTheSixInTheirOwnOrderAndNoMidiControllers)
{
    auto instance = HostedPlugin::createInstance (HostedFormat::lv2);
    ASSERT_NE (instance, nullptr);

    const char* const expected[] {
        "Bypass",
        "Density",
        "Discard Notes",
        "Synch Time",
        "Staccato",
        "Velocity",
        "Octave",
    };

    const auto& parameters = instance->getParameters();
    ASSERT_EQ (parameters.size(), (int) std::size (expected));

    for (int i = 0; i < parameters.size(); ++i)
    {
        EXPECT_EQ (parameters[i]->getName (1024), expected[i]) << i;
        EXPECT_EQ (parameters[i]->isBoolean(), i == 0 || i == 2 || i == 3) << expected[i];
    }

    EXPECT_EQ (instance->getBypassParameter(), parameters[0]);
}

// The framework's LV2 hosting makes a new instance of the plug-in in prepareToPlay, from a state
// it saved first, with the ports' values; a value set since the last block has not reached its
// port then, and the host's parameter goes back to the port's old value. (Hosts built on lilv keep
// their ports' values; HostedPlugin::prepare sets such values again.)
TEST (Lv2Hosted, FrameworkHostLosesAValueSetBeforePreparation)
{
    auto instance = HostedPlugin::createInstance (HostedFormat::lv2);
    ASSERT_NE (instance, nullptr);
    auto* synch = findHostedParameter (*instance, "Synch Time");
    ASSERT_NE (synch, nullptr);

    synch->setValueNotifyingHost (0.0f);
    instance->prepareToPlay (48000.0, 512);
    EXPECT_EQ (synch->getValue(), 1.0f);

    // Set once prepared, and a block run, the value stays through the next preparation.
    synch->setValueNotifyingHost (0.0f);
    juce::AudioBuffer<float> audio (2, 512);
    juce::MidiBuffer midi;
    audio.clear();
    instance->processBlock (audio, midi);
    instance->releaseResources();
    instance->prepareToPlay (44100.0, 512);
    EXPECT_EQ (synch->getValue(), 0.0f);
    instance->releaseResources();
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
    // With the musical position too (in 7/8 here) the bar start is carried on over the bar lines.
    for (const auto musical : { false, true })
        for (const auto startPosition : { (juce::int64) 0, (juce::int64) 300 })
        {
            SCOPED_TRACE (startPosition);
            SCOPED_TRACE (musical ? "with the musical position" : "samples only");

            // The transport moves on; the play head reports it in every block, or in the first only.
            const auto chordSamples = [startPosition, musical] (bool everyBlock)
            {
                HostedPlugin plugin (HostedFormat::lv2);
                plugin.setTempo (960.0, 4, 4);
                plugin.prepare (sampleRate, blockSize);

                if (musical)
                    plugin.playHead.followTempoMap ({ sampleRate, { { 0.0, 960.0, 7, 8 } } });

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
// The parameters as a host built on lilv (Ardour, jalv) sees them: control ports that it sets, and
// whose values the plug-in takes when they change. What the plug-in holds is read from its state.
namespace
{
struct Held
{
    const char* parameterId;
    float value;
};

const Held theDefaults[] {
    { "n_notes", 4.0f },
    { "clear_midi", 0.0f },
    { "sync_time", 1.0f },
    { "staccato", 0.2f },
    { "velocity", 100.0f },
    { "octave", 3.0f },
};

/** The plug-in's values against `expected`, to within a float's rounding (0.2 comes from the
    parameter's normalised value).
*/
void expectHeld (const HostedLv2Instance& plugin, const std::vector<Held>& expected)
{
    const auto held = plugin.heldValues();
    ASSERT_EQ (held.size(), std::size (theDefaults));

    for (const auto& row : expected)
    {
        const auto it = held.find (row.parameterId);
        ASSERT_NE (it, held.end()) << row.parameterId;
        EXPECT_NEAR (it->second, row.value, 1.0e-6f) << row.parameterId;
    }
}
} // namespace

// A new instance: each port holds its declared default, which is what the plug-in holds, before
// the first block and after it; activated again, the same.
TEST (Lv2HostedPorts, PortsStartAtTheDefaultsThePluginHolds)
{
    HostedLv2Instance plugin;
    ASSERT_TRUE (plugin.isLoaded());
    const std::vector<Held> defaults (std::begin (theDefaults), std::end (theDefaults));

    for (const auto& row : theDefaults)
    {
        ASSERT_TRUE (plugin.hasPort (row.parameterId)) << row.parameterId;
        EXPECT_NEAR (plugin.port (row.parameterId), row.value, 1.0e-6f) << row.parameterId;
    }

    expectHeld (plugin, defaults);
    plugin.run();
    expectHeld (plugin, defaults);
}

// A value the host puts into a port is taken at the start of the next block, as the parameter
// takes it: outside the range or between the steps, the nearest value it holds. NaN is no value:
// the parameter keeps its own.
TEST (Lv2HostedPorts, PortValueIsTakenAsTheParameterTakesIt)
{
    struct Case
    {
        const char* parameterId;
        float sent, held;
    };

    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] {
        { "n_notes", 7.0f, 7.0f },
        { "n_notes", 0.0f, 1.0f },
        { "n_notes", 12.0f, 10.0f },
        { "n_notes", nan, 4.0f },
        { "octave", 2.6f, 3.0f },
        { "octave", -1.0f, -1.0f },
        { "velocity", 127.0f, 127.0f },
        { "sync_time", 0.0f, 0.0f },
        { "clear_midi", 1.0f, 1.0f },
        { "staccato", 0.5f, 0.5f },
        { "staccato", 0.333f, 0.33f },
        { "staccato", nan, 0.2f },
        { "staccato", -std::numeric_limits<float>::infinity(), 0.0f },
    };

    for (const auto& row : cases)
    {
        SCOPED_TRACE (testing::Message() << row.parameterId << " " << row.sent);
        HostedLv2Instance plugin;
        ASSERT_TRUE (plugin.isLoaded());
        plugin.run();

        plugin.port (row.parameterId) = row.sent;
        plugin.run();
        expectHeld (plugin, { { row.parameterId, row.held } });

        // The others stay at their defaults.
        for (const auto& other : theDefaults)
            if (std::strcmp (other.parameterId, row.parameterId) != 0)
                expectHeld (plugin, { other });
    }
}

// A restored state (a reopened session, a preset) is what the plug-in holds: with the ports'
// values put back by the host, and also where the host restores the plug-in's state alone and
// leaves its ports as they were (a session saved without port values, a preset that carries
// none): a port that did not change overwrites nothing. A port that the host changes afterwards
// is taken.
TEST (Lv2HostedPorts, RestoredStateIsHeldAndUnchangedPortsLeaveIt)
{
    const std::vector<Held> saved {
        { "n_notes", 7.0f },
        { "clear_midi", 1.0f },
        { "sync_time", 0.0f },
        { "staccato", 0.5f },
        { "velocity", 127.0f },
        { "octave", -1.0f },
    };

    HostedLv2Instance source;
    ASSERT_TRUE (source.isLoaded());

    for (const auto& row : saved)
        source.port (row.parameterId) = row.value;

    source.run();
    const auto state = source.saveState();
    ASSERT_NE (state, nullptr);

    for (const auto withPortValues : { true, false })
    {
        SCOPED_TRACE (withPortValues ? "with the ports' values" : "the plug-in's state alone");
        HostedLv2Instance plugin;
        ASSERT_TRUE (plugin.isLoaded());
        plugin.run();

        plugin.restoreState (*state, withPortValues);
        expectHeld (plugin, saved);

        for (const auto& row : saved)
            EXPECT_NEAR (plugin.port (row.parameterId), withPortValues ? row.value : HostedLv2Instance::defaultOf (row.parameterId), 1.0e-6f) << row.parameterId;

        for (int block = 0; block < 3; ++block)
            plugin.run();

        expectHeld (plugin, saved);

        plugin.port ("velocity") = 64.0f;
        plugin.run();
        auto expected = saved;
        expected[4].value = 64.0f;
        expectHeld (plugin, expected);
    }
}

#endif
