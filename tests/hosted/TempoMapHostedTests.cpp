#include "HostedFormats.h"
#include "TempoMapCases.h"

#include <gtest/gtest.h>

namespace
{
using tempomap::TempoMapCase;

/** A row of the table through one format's bundle. */
struct TempoMapRow
{
    TempoMapCase row;
    HostedFormat format;
};

void PrintTo (const TempoMapRow& row, std::ostream* os)
{
    *os << row.row.name << " through " << hostedFormatName (row.format);
}

class TempoMapHosted : public testing::TestWithParam<TempoMapRow>
{
};

std::vector<TempoMapRow> tempoMapRows()
{
    std::vector<TempoMapRow> rows;

    for (const auto format : builtHostedFormats())
        for (const auto& row : tempomap::tempoMapCases())
            rows.push_back ({ row, format });

    return rows;
}

std::string rowName (const testing::TestParamInfo<TempoMapRow>& info)
{
    return std::string (info.param.row.name) + "_" + hostedFormatName (info.param.format);
}

// The framework's VST3 host hands the musical position over as the process context's project
// time and bar position; its LV2 host as time:Position with bar beat, beat unit and beats per bar.
TEST_P (TempoMapHosted, ChordsFollowTheHostsBarLines)
{
    const auto& row = GetParam().row;

    HostedPlugin plugin (GetParam().format);
    ASSERT_TRUE (plugin.isLoaded()) << plugin.loadError;
    tempomap::setUpPlayHead (row, plugin.playHead);
    plugin.prepare (row.sampleRate, row.blockSize);

    const auto events = plugin.run (tempomap::blocksToRun (row), row.blockSize, [] (int block, juce::MidiBuffer& input)
                                    {
                                        if (block == 0)
                                            for (const auto note : { 60, 64, 67 })
                                                input.addEvent (juce::MidiMessage::noteOn (2, note, (juce::uint8) 90), 0); });

    std::vector<HostedMidiEvent> generated;

    for (const auto& event : events)
        if (event.message.getChannel() == 1)
            generated.push_back (event);

    tempomap::expectChordsOnTheBarLines (row, hostedNoteOnSamples (generated));
}

INSTANTIATE_TEST_SUITE_P (Table, TempoMapHosted, testing::ValuesIn (tempoMapRows()), rowName);
} // namespace
