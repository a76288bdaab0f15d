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
        for (const auto& row : tempomap::allTempoMapCases())
            rows.push_back ({ row, format });

    return rows;
}

std::string rowName (const testing::TestParamInfo<TempoMapRow>& info)
{
    return std::string (info.param.row.name) + "_" + hostedFormatName (info.param.format);
}

// The framework's VST3 host hands the musical position over as the process context's project
// time and bar position; its LV2 host as time:Position with bar beat, beat unit and beats per bar
// (and the tempo in beats of the beat unit). Each block at the row's host position.
TEST_P (TempoMapHosted, ChordsFollowTheHostsBarLines)
{
    const auto& row = GetParam().row;

    HostedPlugin plugin (GetParam().format);
    ASSERT_TRUE (plugin.isLoaded()) << plugin.loadError;
    tempomap::setUpPlayHead (row, plugin.playHead);
    plugin.prepare (row.sampleRate, row.blockSize);

    // An LV2 host that sends time:Position once: the plug-in carries the position on.
    const auto blocks = tempomap::transportOf (row);

    if (row.lv2PositionOnlyAtStart && GetParam().format == HostedFormat::lv2)
        plugin.playHead.reportsOnlyAt = { blocks.front().position };

    std::vector<juce::int64> chordStarts;

    for (size_t i = 0; i < blocks.size(); ++i)
    {
        juce::MidiBuffer input;

        if (i == 0)
            for (const auto note : { 60, 64, 67 })
                input.addEvent (juce::MidiMessage::noteOn (2, note, (juce::uint8) 90), 0);

        tempomap::moveTo (blocks[i], plugin.playHead);
        const auto blockStart = plugin.samplesProcessed;

        for (const auto& event : plugin.processBlock (blocks[i].length, input))
        {
            const auto sample = blocks[i].position + (event.sample - blockStart);

            if (event.message.isNoteOn() && event.message.getChannel() == 1 && (chordStarts.empty() || chordStarts.back() != sample))
                chordStarts.push_back (sample);
        }
    }

    tempomap::expectChordsOnTheBarLines (row, chordStarts);
}

INSTANTIATE_TEST_SUITE_P (Table, TempoMapHosted, testing::ValuesIn (tempoMapRows()), rowName);
} // namespace
