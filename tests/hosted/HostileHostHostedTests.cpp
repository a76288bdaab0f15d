#include "HardeningHost.h"
#include "HostileHostCases.h"

#include <gtest/gtest.h>

namespace
{
using hardening::HostileHostCase;

class HostileHostHosted : public testing::TestWithParam<HostileHostCase>
{
};

// The same table through the loaded bundle: the framework's host turns the play head into a VST3
// process context and the plug-in's client turns it back, so what arrives is what a DAW sends.
TEST_P (HostileHostHosted, BlockGivesWhatTheTimingPromises)
{
    const auto& row = GetParam();

    // The framework's host always hands the module the channels of the buses in force, whatever
    // its own buffer holds; HostedChannelCount sends the wrong counts straight to the module.
    if (row.hostChannels != 2)
        GTEST_SKIP() << "sent to the module directly by HostedChannelCount.MismatchedChannelCountsStillRunTheBlockOnSilence";

    juce::String error;
    auto plugin = hardening::loadBundle (48000.0, juce::jmax (1, row.blockSize), error);
    ASSERT_NE (plugin, nullptr) << error;

    hardening::ScriptedPlayHead playHead;
    playHead.set (row.bpm, row.signature, row.position);
    plugin->setPlayHead (row.hasPlayHead ? &playHead : nullptr);

    for (const auto rate : row.prepareRates)
        plugin->prepareToPlay (rate, juce::jmax (1, row.blockSize));

    juce::AudioBuffer<float> audio (2, row.blockSize);
    audio.clear();
    juce::MidiBuffer midi;

    for (const auto note : { 60, 64, 67 })
        midi.addEvent (juce::MidiMessage::noteOn (2, note, (juce::uint8) 90), 0);

    plugin->processBlock (audio, midi);

    std::vector<hardening::Event> generated;

    for (const auto metadata : midi)
    {
        const auto e = hardening::toEvent (metadata);

        if (e.channel() == 1)
            generated.push_back (e);
    }

    hardening::expectRowsChord (row, generated);

    plugin->releaseResources();
}

INSTANTIATE_TEST_SUITE_P (Table, HostileHostHosted, testing::ValuesIn (hardening::hostileHostCases()), hardening::caseName);
} // namespace
