#include "HardeningHost.h"
#include "HostedFormats.h"
#include "HostedVst3.h"
#include "HostileHostCases.h"

#include <gtest/gtest.h>

namespace
{
using hardening::HostileHostCase;

/** A row of the table through one format's bundle. */
struct HostileHostRow
{
    HostileHostCase row;
    HostedFormat format;
};

class HostileHostHosted : public testing::TestWithParam<HostileHostRow>
{
};

/** Every row for the VST3; for the LV2, whose audio ports are fixed, the rows whose host buffer
    has the buses' two channels, and only those that prepare: the framework's LV2 host activates
    the plug-in when it creates the instance, so no block reaches it unprepared.
*/
std::vector<HostileHostRow> hostileHostRows()
{
    std::vector<HostileHostRow> rows;

    for (const auto format : builtHostedFormats())
        for (const auto& row : hardening::hostileHostCases())
            if (format == HostedFormat::vst3 || (row.hostChannels == 2 && ! row.prepareRates.empty()))
                rows.push_back ({ row, format });

    return rows;
}

std::string rowName (const testing::TestParamInfo<HostileHostRow>& info)
{
    return std::string (info.param.row.name) + "_" + hostedFormatName (info.param.format);
}

/** Sends a row's block straight to the module, with the row's channel count on both audio buses,
    and returns what it generated on channel 1.
*/
void processDirectly (const HostileHostCase& row, std::vector<hardening::Event>& generated)
{
    using namespace Steinberg;

    HostedVst3Module module;
    ASSERT_TRUE (module.isLoaded()) << module.loadError;
    HostedVst3Instance instance (module);
    ASSERT_TRUE (instance.isValid());
    ASSERT_TRUE (instance.switchOnEventBuses() && instance.activate (row.prepareRates.back(), juce::jmax (1, row.blockSize)));
    ASSERT_TRUE (row.bpm && row.signature && row.position);

    instance.claimChannels (row.hostChannels, row.hostChannels);
    auto context = HostedVst3Instance::makeContext (row.prepareRates.back(), *row.position, *row.bpm, row.signature->first, row.signature->second);
    HostedEventList notes;

    for (const auto pitch : { 60, 64, 67 })
        notes.addNoteOn (0, 1, pitch, 90.0f / 127.0f);

    const auto block = instance.process (row.blockSize, &notes, nullptr, &context);
    ASSERT_EQ (block.result, kResultOk);

    for (const auto& e : block.events)
    {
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

// The same table through the loaded bundle: the framework's host turns the play head into a VST3
// process context and the plug-in's client turns it back, so what arrives is what a DAW sends.
TEST_P (HostileHostHosted, BlockGivesWhatTheTimingPromises)
{
    const auto& row = GetParam().row;

    // The framework's host always hands the module the channels of the buses in force, whatever
    // its own buffer holds, so a wrong count goes to the module directly, as a host would send it.
    if (row.hostChannels != 2)
    {
        std::vector<hardening::Event> generated;
        processDirectly (row, generated);
        hardening::expectRowsChord (row, generated);
        return;
    }

    juce::String error;
    auto plugin = HostedPlugin::createInstance (GetParam().format, 48000.0, juce::jmax (1, row.blockSize), &error);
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

INSTANTIATE_TEST_SUITE_P (Table, HostileHostHosted, testing::ValuesIn (hostileHostRows()), rowName);
} // namespace
