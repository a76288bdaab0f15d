#include "HardeningHost.h"
#include "HostedPlugin.h"
#include "HostileHostCases.h"

#include <gtest/gtest.h>

#if JUCE_LINUX
#include "DirectVst3Host.h"
#endif

namespace
{
using hardening::HostileHostCase;

class HostileHostHosted : public testing::TestWithParam<HostileHostCase>
{
};

#if JUCE_LINUX
/** Sends a row's block straight to the module, with the row's channel count on both audio buses,
    and returns what it generated on channel 1.
*/
void processDirectly (const HostileHostCase& row, std::vector<hardening::Event>& generated)
{
    using namespace Steinberg;

    DirectVst3::Instance instance (NORDWISP_VST3_BUNDLE, row.prepareRates.back(), juce::jmax (1, row.blockSize));
    ASSERT_TRUE (instance.isReady()) << instance.error;
    ASSERT_TRUE (row.bpm && row.signature && row.position);

    instance.inputBusChannels = instance.outputBusChannels = row.hostChannels;
    instance.context.tempo = *row.bpm;
    instance.context.timeSigNumerator = row.signature->first;
    instance.context.timeSigDenominator = row.signature->second;
    instance.context.projectTimeSamples = *row.position;

    for (const auto pitch : { 60, 64, 67 })
    {
        Vst::Event e {};
        e.type = Vst::Event::kNoteOnEvent;
        e.noteOn.channel = 1;
        e.noteOn.pitch = (int16) pitch;
        e.noteOn.velocity = 90.0f / 127.0f;
        e.noteOn.noteId = -1;
        instance.inputEvents.addEvent (e);
    }

    ASSERT_EQ (instance.process (row.blockSize), kResultOk);

    for (int i = 0; i < instance.outputEvents.getEventCount(); ++i)
    {
        const auto& e = instance.outputEvents[i];
        const auto on = e.type == Vst::Event::kNoteOnEvent;

        if ((on || e.type == Vst::Event::kNoteOffEvent) && (on ? e.noteOn.channel : e.noteOff.channel) == 0)
        {
            hardening::Event event;
            event.offset = e.sampleOffset;
            event.numBytes = 3;
            event.bytes[0] = on ? 0x90 : 0x80;
            event.bytes[1] = (juce::uint8) (on ? e.noteOn.pitch : e.noteOff.pitch);
            event.bytes[2] = (juce::uint8) juce::roundToInt (127.0f * (on ? e.noteOn.velocity : e.noteOff.velocity));
            generated.push_back (event);
        }
    }
}
#endif

// The same table through the loaded bundle: the framework's host turns the play head into a VST3
// process context and the plug-in's client turns it back, so what arrives is what a DAW sends.
TEST_P (HostileHostHosted, BlockGivesWhatTheTimingPromises)
{
    const auto& row = GetParam();

    // The framework's host always hands the module the channels of the buses in force, whatever
    // its own buffer holds, so a wrong count goes to the module directly, as a host would send it.
    if (row.hostChannels != 2)
    {
#if JUCE_LINUX
        std::vector<hardening::Event> generated;
        processDirectly (row, generated);
        hardening::expectRowsChord (row, generated);
        return;
#else
        GTEST_SKIP() << "the direct host loads Linux modules only";
#endif
    }

    juce::String error;
    auto plugin = HostedPlugin::createInstance (48000.0, juce::jmax (1, row.blockSize), &error);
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
