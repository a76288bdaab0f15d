// nordwisp-render's parts on their own, in this process: the command line (arguments to settings
// or a message), the MIDI file reader (bytes to contents or a message with the byte offset), the
// host's timeline (maps to bar lines and ticks) and the placing of the input on it. What needs the
// process (exit codes, signals, files on disk) is in RenderTests.cpp.

#include "ChordListing.h"
#include "CommandLine.h"
#include "InputPhrase.h"
#include "MidiFileBytes.h"
#include "MidiFileReader.h"
#include "RenderTimeline.h"

#include <gtest/gtest.h>

#include <functional>
#include <tuple>
#include <vector>

namespace
{
using namespace midibytes;

/** A file of one format-0 track at the division, holding the events and an End-of-Track. */
Bytes fileOf (const Bytes& events, int division = 960)
{
    return header (0, 1, division) + chunk ("MTrk", events + endOfTrack);
}

//==============================================================================
// The command line: what each set of arguments makes of the settings, or its one-line message.
struct CommandLineCase
{
    const char* name;
    juce::StringArray arguments;
    juce::String error;                                     // empty: parses
    std::function<bool (const RenderSettings&)> check = {}; // what the settings must hold
};

TEST (RenderCommandLine, ArgumentsGiveSettingsOrOneMessage)
{
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const juce::File plugin ("/opt/Nordwisp.vst3");

    const std::vector<CommandLineCase> cases {
        { "nothing: the demo with the defaults", {}, {}, [&] (const RenderSettings& s)
          { return s.usesDemo() && s.plugin == plugin && s.output == cwd.getChildFile ("demo.nordwisp.mid") && s.bpm == 120.0 && ! s.bpmGiven && s.sampleRate == 48000.0 && s.blockSize == 512 && s.bars == 0 && ! s.seed.has_value(); } },
        { "input: output beside it", { "song.mid" }, {}, [&] (const RenderSettings& s)
          { return s.input == cwd.getChildFile ("song.mid") && s.output == cwd.getChildFile ("song.nordwisp.mid"); } },
        { "typed values, both spellings", { "--bpm", "96.5", "--time-signature=7/8", "--sample-rate", "44100", "--block-size=64", "--bars", "12", "--seed", "4294967295" }, {}, [] (const RenderSettings& s)
          { return s.bpm == 96.5 && s.bpmGiven && s.timeSigNumerator == 7 && s.timeSigDenominator == 8 && s.timeSignatureGiven && s.sampleRate == 44100.0 && s.blockSize == 64 && s.bars == 12 && s.seed == 4294967295u; } },
        { "the last of an option given twice", { "--bars", "3", "--bars", "5" }, {}, [] (const RenderSettings& s)
          { return s.bars == 5; } },
        { "every --set, in its units", { "--set", "n_notes=3", "--set=clear_midi=on", "--set", "staccato=0.5" }, {}, [] (const RenderSettings& s)
          { return s.parameterValues.size() == 3 && s.parameterValues[0].value == 3.0 && s.parameterValues[1].value == 1.0 && s.parameterValues[2].value == 0.5; } },
        { "switches", { "--all-events", "-h" }, {}, [] (const RenderSettings& s)
          { return s.allEvents && s.showHelp; } },
        { "output to standard output", { "--output", "-" }, {}, [] (const RenderSettings& s)
          { return s.outputToStandardOutput; } },
        { "after -- a name with dashes is the input", { "--", "--odd.mid" }, {}, [&] (const RenderSettings& s)
          { return s.input == cwd.getChildFile ("--odd.mid"); } },
        { "plug-in and PNG", { "--plugin", "x.lv2", "--png", "roll.png" }, {}, [&] (const RenderSettings& s)
          { return s.plugin == cwd.getChildFile ("x.lv2") && s.png == cwd.getChildFile ("roll.png"); } },

        { "tempo of 0", { "--bpm", "0" }, "--bpm: tempo must be positive, got 0" },
        { "tempo above the range", { "--bpm", "1000" }, "--bpm: tempo must be from 1 to 999 bpm, got 1000" },
        { "tempo not a number", { "--bpm=fast" }, "--bpm: not a number: \"fast\"" },
        { "an earlier value is checked too", { "--bpm", "0", "--bpm", "100" }, "--bpm: tempo must be positive, got 0" },
        { "signature not N/D", { "--time-signature", "3" }, "--time-signature: expected N/D with a positive numerator up to 99 and a power-of-two denominator up to 64, got \"3\"" },
        { "signature of 0", { "--time-signature", "0/4" }, "--time-signature: numerator and denominator must be positive, got \"0/4\"" },
        { "sample rate below the range", { "--sample-rate", "7999" }, "--sample-rate: expected a rate from 8000 to 768000 Hz, got \"7999\"" },
        { "block of 0", { "--block-size", "0" }, "--block-size: expected a whole number of samples from 1 to 65536, got \"0\"" },
        { "fractional bars", { "--bars", "2.5" }, "--bars: expected a whole number from 1 to 10000, got \"2.5\"" },
        { "bars above the range", { "--bars", "10001" }, "--bars: expected a whole number from 1 to 10000, got \"10001\"" },
        { "negative seed", { "--seed", "-1" }, "--seed: expected a whole number from 0 to 4294967295, got \"-1\"" },
        { "unknown parameter", { "--set", "density=3" }, "--set: unknown parameter ID \"density\" (known: n_notes, clear_midi, sync_time, staccato, velocity, octave)" },
        { "parameter out of range", { "--set", "octave=7" }, "--set octave: value 7 out of range -1 to 6" },
        { "missing value at the end", { "--bars" }, "--bars: missing value" },
        { "empty value after =", { "--png=" }, "--png: missing value" },
        { "empty value", { "--plugin", "" }, "--plugin: missing value" },
        { "unknown option", { "--tempo=120" }, "unknown option \"--tempo\" (see --help)" },
        { "unknown short option", { "-t" }, "unknown option \"-t\" (see --help)" },
        { "two inputs", { "a.mid", "b.mid" }, "more than one input file given: \"b.mid\"" },
        { "PNG on standard output", { "--png", "-" }, "--png: standard output is for the MIDI file only (--output -); give the PNG a file name" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto parsed = parseCommandLine (c.arguments, plugin);
        EXPECT_EQ (parsed.error, c.error);

        if (c.check != nullptr)
        {
            EXPECT_TRUE (c.check (parsed.settings));
        }
    }
}

//==============================================================================
// The MIDI file reader: what it makes of the bytes, event by event, or where it stops.
struct ReaderCase
{
    const char* name;
    Bytes file;
    juce::String error;                           // empty: reads
    std::vector<std::pair<int, Bytes>> events {}; // tick and bytes of each event, meta events too
};

TEST (RenderMidiReader, BytesGiveContentsOrTheOffsetOfTheDamage)
{
    // The header chunk is 14 bytes and the track's header 8: the first event starts at offset 22.
    const std::vector<ReaderCase> cases {
        { "running status", fileOf ({ 0x00, 0x91, 60, 100, 0x10, 64, 100 }), {}, { { 0, { 0x91, 60, 100 } }, { 16, { 0x91, 64, 100 } } } },
        { "running status across a meta event", fileOf ({ 0x00, 0xc2, 5, 0x00, 0xff, 0x01, 0x01, 'x', 0x00, 7 }), {}, { { 0, { 0xc2, 5 } }, { 0, { 0xff, 0x01, 0x01, 'x' } }, { 0, { 0xc2, 7 } } } },
        { "system exclusive left out", fileOf ({ 0x00, 0xf0, 0x02, 0x7e, 0xf7, 0x00, 0xd1, 0x40 }), {}, { { 0, { 0xd1, 0x40 } } } },
        { "the largest delta time", fileOf ({ 0xff, 0xff, 0xff, 0x7f, 0xb1, 64, 127 }), {}, { { 0x0fffffff, { 0xb1, 64, 127 } } } },
        { "velocity above 127", fileOf ({ 0x00, 0x91, 60, 0xff }), "data byte 0xFF above 0x7F in a channel message at byte offset 25 (track 1)" },
        { "velocity above 127 under running status", fileOf ({ 0x00, 0x91, 60, 100, 0x00, 64, 0x90 }), "data byte 0x90 above 0x7F in a channel message at byte offset 28 (track 1)" },
        { "controller value above 127", fileOf ({ 0x00, 0xb1, 7, 0x80 }), "data byte 0x80 above 0x7F in a channel message at byte offset 25 (track 1)" },
        { "pitch bend's high byte above 127", fileOf ({ 0x00, 0xe1, 0x00, 0xc0 }), "data byte 0xC0 above 0x7F in a channel message at byte offset 25 (track 1)" },
        { "program above 127", fileOf ({ 0x00, 0xc1, 0x90 }), "data byte 0x90 above 0x7F in a channel message at byte offset 24 (track 1)" },
        { "data byte without a status", fileOf ({ 0x00, 60, 100 }), "data byte 0x3C without a status byte at byte offset 23 (track 1)" },
        { "delta time of five bytes", fileOf ({ 0x81, 0x81, 0x81, 0x81, 0x01 }), "bad delta time at byte offset 22 (track 1)" },
        { "no header", Bytes { 'M', 'T', 'r', 'k' }, "no MIDI file header (\"MThd\") at byte offset 0" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MidiFileContents contents;
        const auto result = readMidiFile (c.file.data(), c.file.size(), contents);
        EXPECT_EQ (result.getErrorMessage(), c.error);

        if (c.error.isNotEmpty())
            continue;

        std::vector<std::pair<int, Bytes>> events;

        for (const auto& event : contents.events)
        {
            const auto* raw = event.message.getRawData();
            events.emplace_back ((int) event.tick, Bytes (raw, raw + event.message.getRawDataSize()));
        }

        EXPECT_EQ (events, c.events);
    }
}

//==============================================================================
// The host's timeline: bar lines and ticks from a tempo and signature map. The expected bar
// lines are worked out by hand from the bar lengths, not by the timeline.
struct TimelineCase
{
    const char* name;
    std::vector<std::pair<double, double>> tempi;                       // quarter note, bpm
    std::vector<std::tuple<double, int, int>> signatures;               // quarter note, numerator, denominator
    std::vector<double> barStarts;                                      // quarter notes of bars 1, 2, ...
    std::vector<std::pair<juce::int64, juce::int64>> samplesToTicks {}; // at 48 kHz
};

TEST (RenderTimeline, MapsGiveBarLinesAndTicks)
{
    const std::vector<TimelineCase> cases {
        { "4/4 at 120", { { 0.0, 120.0 } }, { { 0.0, 4, 4 } }, { 0.0, 4.0, 8.0, 12.0 }, { { 24000, 960 }, { 12, 0 }, { 13, 1 } } },
        { "3/4 from bar 3", { { 0.0, 120.0 } }, { { 0.0, 4, 4 }, { 8.0, 3, 4 } }, { 0.0, 4.0, 8.0, 11.0, 14.0 } },
        { "7/8 from bar 2", { { 0.0, 100.0 } }, { { 0.0, 4, 4 }, { 4.0, 7, 8 } }, { 0.0, 4.0, 7.5, 11.0 } },
        { "a change inside bar 2 cuts it short", { { 0.0, 120.0 } }, { { 0.0, 4, 4 }, { 6.0, 3, 4 } }, { 0.0, 4.0, 6.0, 9.0, 12.0 } },
        { "a 2/4 pickup", { { 0.0, 120.0 } }, { { 0.0, 2, 4 }, { 2.0, 4, 4 } }, { 0.0, 2.0, 6.0, 10.0 } },
        { "tempo halves at bar 2", { { 0.0, 120.0 }, { 4.0, 60.0 } }, { { 0.0, 4, 4 } }, { 0.0, 4.0, 8.0 }, { { 96000, 3840 }, { 144000, 4800 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto timeline = RenderTimeline::constant (c.tempi.front().second, std::get<1> (c.signatures.front()), std::get<2> (c.signatures.front()), 48000.0);

        for (size_t i = 1; i < c.tempi.size(); ++i)
            timeline.addTempo (c.tempi[i].first, c.tempi[i].second);

        for (size_t i = 1; i < c.signatures.size(); ++i)
            timeline.addSignature (std::get<0> (c.signatures[i]), std::get<1> (c.signatures[i]), std::get<2> (c.signatures[i]));

        for (size_t bar = 0; bar < c.barStarts.size(); ++bar)
        {
            EXPECT_DOUBLE_EQ (timeline.barStartQuarterNote ((int) bar + 1), c.barStarts[bar]) << "bar " << bar + 1;
            EXPECT_EQ (timeline.barAtQuarterNote (c.barStarts[bar]), (int) bar + 1);

            if (bar > 0)
            {
                EXPECT_EQ (timeline.barAtQuarterNote (c.barStarts[bar] - 1.0e-6), (int) bar) << "just before bar " << bar + 1;
            }
        }

        for (const auto& [sample, tick] : c.samplesToTicks)
            EXPECT_EQ (timeline.samplesToTicks (sample), tick) << "sample " << sample;
    }
}

// An SMPTE-timed file (25 frames of 40 ticks: 1,000 ticks a second) at 130 bpm has 4/4 bars of
// 1,846.152 ticks; the writer puts the change to 3/4 of bar 5 at tick 7,385, the nearest, 0.392
// ticks past the bar line. That starts bar 5, which is whole, and no bar a few samples long
// comes before the next: 4 bars of 4/4, then 3/4.
TEST (RenderTimeline, SmpteSignatureAHairPastABarLineStartsThatBar)
{
    const Bytes tempo { 0x00, 0xff, 0x51, 0x03, 0x07, 0x0a, 0xe2 }; // 461,538 microseconds
    const Bytes events = tempo + Bytes { 0x00, 0xff, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08, 0xb9, 0x59, 0xff, 0x58, 0x04, 0x03, 0x02, 0x18, 0x08 };
    const auto bytes = fileOf (events, 0xe728);

    MidiFileContents contents;
    ASSERT_TRUE (readMidiFile (bytes.data(), bytes.size(), contents).wasOk());
    InputPhrase phrase;
    ASSERT_TRUE (placeOnTimeline (contents, RenderSettings(), phrase).wasOk());

    const auto& timeline = phrase.timeline;
    const auto bpm = 60.0e6 / 461538.0;
    const auto tickInQuarterNotes = bpm / 60.0 / 1000.0;
    ASSERT_NEAR (7385 * tickInQuarterNotes - 16.0, 0.39 * tickInQuarterNotes, 0.01 * tickInQuarterNotes); // the hair

    ASSERT_EQ (timeline.signatures.size(), 2u);
    EXPECT_EQ (timeline.signatures[1].bar, 5);
    EXPECT_DOUBLE_EQ (timeline.barStartQuarterNote (5), 16.0);
    EXPECT_DOUBLE_EQ (timeline.barStartQuarterNote (6), 19.0);
    EXPECT_EQ (timeline.barAtQuarterNote (17.0), 5);
}

//==============================================================================
// Through a VST3 a controller, pitch bend or channel pressure that shares its sample with the
// event before it moves one sample on, and what follows at least as far; notes and program
// changes keep their samples unless pushed.
TEST (RenderVst3Placement, ParameterMessagesSharingASampleMoveOneOn)
{
    const auto cc = [] (int number)
    { return juce::MidiMessage::controllerEvent (2, number, 1); };
    const auto note = juce::MidiMessage::noteOn (2, 60, (juce::uint8) 100);
    const auto bend = juce::MidiMessage::pitchWheel (2, 100);
    const auto program = juce::MidiMessage::programChange (2, 3);

    struct Case
    {
        const char* name;
        std::vector<TimedMessage> events;
        std::vector<juce::int64> placed;
        int moved;
    };

    const std::vector<Case> cases {
        { "apart already", { { 0, cc (1) }, { 5, cc (2) }, { 9, note } }, { 0, 5, 9 }, 0 },
        { "CC 101, CC 100, CC 6 at one sample", { { 10, cc (101) }, { 10, cc (100) }, { 10, cc (6) } }, { 10, 11, 12 }, 2 },
        { "a note before a controller", { { 0, note }, { 0, cc (64) } }, { 0, 1 }, 1 },
        { "a controller before a note: the note stays", { { 0, cc (64) }, { 0, note } }, { 0, 0 }, 0 },
        { "a moved one pushes the next", { { 0, cc (7) }, { 0, bend }, { 1, program }, { 1, cc (7) }, { 3, note } }, { 0, 1, 1, 2, 3 }, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto events = c.events;
        EXPECT_EQ (separateVst3Parameters (events), c.moved);
        std::vector<juce::int64> placed;

        for (const auto& event : events)
            placed.push_back (event.sample);

        EXPECT_EQ (placed, c.placed);
    }
}

//==============================================================================
// The title and report name the meter; after a pickup, the one that follows and the pickup's.
TEST (RenderTimeline, DescriptionNamesTheMeterAfterAPickup)
{
    auto timeline = RenderTimeline::constant (120.0, 4, 4, 48000.0);
    EXPECT_EQ (describeTiming (timeline), "120 bpm 4/4");

    timeline = RenderTimeline::constant (120.0, 2, 4, 48000.0);
    timeline.addSignature (2.0, 4, 4);
    EXPECT_EQ (describeTiming (timeline), "120 bpm 4/4 (after a 2/4 pickup)");

    timeline.addTempo (10.0, 90.0);
    EXPECT_EQ (describeTiming (timeline), "120 bpm 4/4 (after a 2/4 pickup) (then 1 change of tempo or signature)");

    // Two bars of 3/4 before 4/4 are no pickup.
    timeline = RenderTimeline::constant (120.0, 3, 4, 48000.0);
    timeline.addSignature (6.0, 4, 4);
    EXPECT_EQ (describeTiming (timeline), "120 bpm 3/4 (then 1 change of tempo or signature)");
}
} // namespace
