// Nordwisp.lv2's layer (lv2/) in process, part by part: the reading of time:Position, of the
// parameters' ports and of the event ports, and the state, each where it can go wrong alone. The
// hosted tests run the built bundle as hosts do.

#if NORDWISP_LV2_LAYER

#include "NordwispAudioProcessor.h"
#include "NordwispLv2Plugin.h"
#include "ParameterHandles.h"
#include "ScriptedPlayHead.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <tuple>
#include <string>
#include <vector>

namespace
{
/** URIDs as a host hands them out. */
struct UridMap
{
    static LV2_URID map (LV2_URID_Map_Handle handle, const char* uri)
    {
        auto& uris = static_cast<UridMap*> (handle)->uris;

        for (size_t i = 0; i < uris.size(); ++i)
            if (uris[i] == uri)
                return (LV2_URID) i + 1;

        uris.emplace_back (uri);
        return (LV2_URID) uris.size();
    }

    LV2_URID operator() (const char* uri) { return map (this, uri); }

    std::vector<std::string> uris;
    LV2_URID_Map feature { this, map };
};

/** An atom buffer that a forge writes into, 8-byte aligned. */
struct AtomBuffer
{
    explicit AtomBuffer (UridMap& urids, size_t bytes = 4096) :
        words (bytes / 8)
    {
        lv2_atom_forge_init (&forge, &urids.feature);
        lv2_atom_forge_set_buffer (&forge, data(), bytes);
    }

    uint8_t* data() { return reinterpret_cast<uint8_t*> (words.data()); }
    template <typename T>
    T* as()
    {
        return reinterpret_cast<T*> (words.data());
    }

    std::vector<uint64_t> words;
    LV2_Atom_Forge forge;
};

/** One field of a time:Position: its key and a number of the atom type named. */
struct Field
{
    const char* key;
    double value;
    const char* type = LV2_ATOM__Float;
};

void forgePosition (UridMap& urids, LV2_Atom_Forge& forge, const std::vector<Field>& fields)
{
    LV2_Atom_Forge_Frame frame;
    lv2_atom_forge_object (&forge, &frame, 0, urids (LV2_TIME__Position));

    for (const auto& field : fields)
    {
        lv2_atom_forge_key (&forge, urids (field.key));
        const std::string type (field.type);

        if (type == LV2_ATOM__Float)
            lv2_atom_forge_float (&forge, (float) field.value);
        else if (type == LV2_ATOM__Double)
            lv2_atom_forge_double (&forge, field.value);
        else if (type == LV2_ATOM__Long)
            lv2_atom_forge_long (&forge, (int64_t) field.value);
        else
            lv2_atom_forge_int (&forge, (int32_t) field.value);
    }

    lv2_atom_forge_pop (&forge, &frame);
}

//==============================================================================
struct PositionRow
{
    const char* name;
    std::vector<Field> fields;
    std::optional<double> bpm, ppq, barStart;
    std::optional<std::pair<int, int>> signature;
    bool playing;
    std::optional<int64_t> samples;
    double tolerance = 1.0e-9; // a float's precision where the host sends floats
};

// Ardour 7.3's position objects as it sends them (its own time#scale key in each), at 48 kHz,
// 120 quarter notes a minute, 1,024-sample cycles.
std::vector<Field> ardourPosition (double frame, double bar, double barBeat, double beatsPerBar, int beatUnit)
{
    return { { LV2_TIME__frame, frame, LV2_ATOM__Long }, { LV2_TIME__speed, 1 }, { LV2_TIME__barBeat, barBeat }, { LV2_TIME__bar, bar, LV2_ATOM__Long }, { LV2_TIME__beatUnit, (double) beatUnit, LV2_ATOM__Int }, { LV2_TIME__beatsPerBar, beatsPerBar }, { LV2_TIME__beatsPerMinute, 120 }, { "http://ardour.org/lv2/time#scale", 1 } };
}

// How hosts send their position: Ardour and jalv the bar and the beats into it with the
// signature and tempo in beats of time:beatUnit; the framework's own host (and others) the beats
// since the start.
std::vector<PositionRow> positionRows()
{
    return {
        { "ArdourFourFour",
          { { LV2_TIME__frame, 96000, LV2_ATOM__Long }, { LV2_TIME__speed, 1 }, { LV2_TIME__bar, 2, LV2_ATOM__Long }, { LV2_TIME__barBeat, 1.5 }, { LV2_TIME__beatUnit, 4, LV2_ATOM__Int }, { LV2_TIME__beatsPerBar, 4 }, { LV2_TIME__beatsPerMinute, 120 } },
          120.0,
          9.5,
          8.0,
          std::pair { 4, 4 },
          true,
          96000 },
        // Ardour in x/8: the tempo in quarter notes whatever the beat unit, and time:barBeat the
        // whole eighths plus the part of an eighth in quarter notes. At 11,264 samples (0.4693
        // quarters) it sends 0.469271, at 12,288 (0.512 quarters: one eighth and 288 samples)
        // 1.011979; 6/8 bars are 3 quarters, 7/8 bars 3.5.
        { "ArdourSixEightWithinTheFirstBeat", ardourPosition (11264, 0, 0.469271, 6, 8), 120.0, 0.469271, 0.0, std::pair { 6, 8 }, true, 11264, 1.0e-6 },
        { "ArdourSixEightJustPastABeat", ardourPosition (12288, 0, 1.011979, 6, 8), 120.0, 0.5 + 0.011979, 0.0, std::pair { 6, 8 }, true, 12288, 1.0e-6 },
        { "ArdourSixEightInTheSecondBar", ardourPosition (96256, 1, 2.010417, 6, 8), 120.0, 3.0 + 1.0 + 0.010417, 3.0, std::pair { 6, 8 }, true, 96256, 1.0e-6 },
        { "ArdourSevenEightInTheSecondBar", ardourPosition (108544, 1, 2.022917, 7, 8), 120.0, 3.5 + 1.0 + 0.022917, 3.5, std::pair { 7, 8 }, true, 108544, 1.0e-6 },
        { "ArdourThreeFour", ardourPosition (96256, 1, 1.010417, 3, 4), 120.0, 3.0 + 1.010417, 3.0, std::pair { 3, 4 }, true, 96256, 1.0e-6 },
        // The same fields without Ardour's key (as jalv sends them) are beats of time:beatUnit.
        { "SixEightWithoutArdoursKeyInEighths",
          { { LV2_TIME__frame, 12288, LV2_ATOM__Long }, { LV2_TIME__speed, 1 }, { LV2_TIME__barBeat, 1.011979 }, { LV2_TIME__bar, 0, LV2_ATOM__Long }, { LV2_TIME__beatUnit, 8, LV2_ATOM__Int }, { LV2_TIME__beatsPerBar, 6 }, { LV2_TIME__beatsPerMinute, 120 } },
          60.0,
          1.011979 * 0.5,
          0.0,
          std::pair { 6, 8 },
          true,
          12288,
          1.0e-6 },
        // 120 eighths a minute are 60 quarters; bar 1 of 6/8 starts 3 quarters in.
        { "SixEightInEighths",
          { { LV2_TIME__speed, 1 }, { LV2_TIME__bar, 1, LV2_ATOM__Long }, { LV2_TIME__barBeat, 3 }, { LV2_TIME__beatUnit, 8, LV2_ATOM__Int }, { LV2_TIME__beatsPerBar, 6 }, { LV2_TIME__beatsPerMinute, 120 } },
          60.0,
          4.5,
          3.0,
          std::pair { 6, 8 },
          true,
          std::nullopt },
        { "BeatsSinceTheStartInSevenEight",
          { { LV2_TIME__speed, 1 }, { LV2_TIME__barBeat, 3 }, { LV2_TIME__beat, 10, LV2_ATOM__Double }, { LV2_TIME__beatUnit, 8, LV2_ATOM__Int }, { LV2_TIME__beatsPerBar, 7 }, { LV2_TIME__beatsPerMinute, 200 } },
          100.0,
          5.0,
          3.5,
          std::pair { 7, 8 },
          true,
          std::nullopt },
        { "BeatsWithoutBarBeatFindTheBarLine",
          { { LV2_TIME__beat, 9, LV2_ATOM__Double }, { LV2_TIME__beatUnit, 4, LV2_ATOM__Int }, { LV2_TIME__beatsPerBar, 4 }, { LV2_TIME__beatsPerMinute, 90, LV2_ATOM__Double } },
          90.0,
          9.0,
          8.0,
          std::pair { 4, 4 },
          false,
          std::nullopt },
        { "NumbersOfAnyType",
          { { LV2_TIME__frame, 10, LV2_ATOM__Int }, { LV2_TIME__speed, 1, LV2_ATOM__Double }, { LV2_TIME__bar, 3, LV2_ATOM__Int }, { LV2_TIME__barBeat, 2, LV2_ATOM__Double }, { LV2_TIME__beatUnit, 2, LV2_ATOM__Long }, { LV2_TIME__beatsPerBar, 3, LV2_ATOM__Int }, { LV2_TIME__beatsPerMinute, 60, LV2_ATOM__Int } },
          120.0,
          22.0,
          18.0,
          std::pair { 3, 2 },
          true,
          10 },
        { "StoppedWithSamplesOnly",
          { { LV2_TIME__frame, 4410, LV2_ATOM__Long }, { LV2_TIME__speed, 0 } },
          std::nullopt,
          std::nullopt,
          std::nullopt,
          std::nullopt,
          false,
          4410 },
        // Nonsense is reported as it stands, as the VST3 reports it (the processor makes sense of
        // it); no bar line is worked out from a signature that has none.
        { "NonsenseIsReportedAsItStands",
          { { LV2_TIME__bar, 2, LV2_ATOM__Long }, { LV2_TIME__barBeat, 1 }, { LV2_TIME__beatsPerMinute, -5 }, { LV2_TIME__beatUnit, 0, LV2_ATOM__Int }, { LV2_TIME__beatsPerBar, std::nan ("") }, { LV2_TIME__speed, std::nan ("") } },
          -5.0,
          std::nullopt,
          std::nullopt,
          std::pair { 0, 0 },
          false,
          std::nullopt },
    };
}

class Lv2LayerPosition : public testing::TestWithParam<PositionRow>
{
};

TEST_P (Lv2LayerPosition, ReadsWhatTheVst3Reports)
{
    const auto& row = GetParam();
    UridMap urids;
    NordwispLv2PlayHead playHead (urids.feature, 48000.0);
    EXPECT_FALSE (playHead.getPosition().hasValue()) << "no position before the host sends one";

    AtomBuffer buffer (urids);
    forgePosition (urids, buffer.forge, row.fields);
    playHead.read (buffer.as<LV2_Atom_Object>());

    const auto position = playHead.getPosition();
    ASSERT_TRUE (position.hasValue());

    const auto expectNear = [&row] (const juce::Optional<double>& actual, const std::optional<double>& expected, const char* what)
    {
        ASSERT_EQ (actual.hasValue(), expected.has_value()) << what;

        if (expected && std::isfinite (*expected))
        {
            EXPECT_NEAR (*actual, *expected, row.tolerance) << what;
        }
        else if (expected)
        {
            EXPECT_EQ (*actual, *expected) << what;
        }
    };

    expectNear (position->getBpm(), row.bpm, "bpm");
    expectNear (position->getPpqPosition(), row.ppq, "ppq position");
    expectNear (position->getPpqPositionOfLastBarStart(), row.barStart, "last bar start");
    EXPECT_EQ (position->getIsPlaying(), row.playing);

    ASSERT_EQ (position->getTimeSignature().hasValue(), row.signature.has_value());
    if (row.signature)
    {
        EXPECT_EQ (position->getTimeSignature()->numerator, row.signature->first);
        EXPECT_EQ (position->getTimeSignature()->denominator, row.signature->second);
    }

    ASSERT_EQ (position->getTimeInSamples().hasValue(), row.samples.has_value());
    if (row.samples)
    {
        EXPECT_EQ (*position->getTimeInSamples(), *row.samples);
    }
}

INSTANTIATE_TEST_SUITE_P (Table, Lv2LayerPosition, testing::ValuesIn (positionRows()), [] (const testing::TestParamInfo<PositionRow>& row)
                          { return std::string (row.param.name); });

// Hosts send a position when the transport changes; between two the last one goes on at its
// speed, and the last bar start follows the bar lines it crosses. A stopped transport stands.
TEST (Lv2LayerPosition, CarriesTheLastPositionOnAtItsSpeed)
{
    UridMap urids;
    NordwispLv2PlayHead playHead (urids.feature, 48000.0);
    AtomBuffer buffer (urids);
    // 6/8 at 120 eighths a minute (60 quarters): a quarter is 48,000 samples, a bar 144,000.
    forgePosition (urids, buffer.forge, { { LV2_TIME__frame, 1000, LV2_ATOM__Long }, { LV2_TIME__speed, 1 }, { LV2_TIME__bar, 0, LV2_ATOM__Long }, { LV2_TIME__barBeat, 5 }, { LV2_TIME__beatUnit, 8, LV2_ATOM__Int }, { LV2_TIME__beatsPerBar, 6 }, { LV2_TIME__beatsPerMinute, 120 } });
    playHead.read (buffer.as<LV2_Atom_Object>());

    for (int block = 0; block < 24; ++block)
        playHead.advance (1000); // a quarter of a quarter note... 24,000 samples in all

    auto position = playHead.getPosition();
    EXPECT_EQ (*position->getTimeInSamples(), 25000);
    EXPECT_NEAR (*position->getPpqPosition(), 3.0, 1.0e-9); // 2.5 + 0.5
    EXPECT_NEAR (*position->getPpqPositionOfLastBarStart(), 3.0, 1.0e-9) << "crossed the bar line at 3 quarters";
    EXPECT_FALSE (position->getBarCount().hasValue()) << "the bar number is not carried on";

    AtomBuffer stopped (urids);
    forgePosition (urids, stopped.forge, { { LV2_TIME__frame, 500, LV2_ATOM__Long }, { LV2_TIME__speed, 0 }, { LV2_TIME__bar, 0, LV2_ATOM__Long }, { LV2_TIME__barBeat, 1 }, { LV2_TIME__beatUnit, 4, LV2_ATOM__Int }, { LV2_TIME__beatsPerBar, 4 }, { LV2_TIME__beatsPerMinute, 120 } });
    playHead.read (stopped.as<LV2_Atom_Object>());
    playHead.advance (4096);
    position = playHead.getPosition();
    EXPECT_EQ (*position->getTimeInSamples(), 500);
    EXPECT_NEAR (*position->getPpqPosition(), 1.0, 1.0e-9);
    EXPECT_FALSE (position->getIsPlaying());
}

// Ardour's 6/8 position is carried on at its tempo in quarter notes: its bar of 3 quarters is
// 72,000 samples at 48 kHz, so one cycle from 71,680 crosses the bar line.
TEST (Lv2LayerPosition, CarriesArdoursPositionOnInQuarterNotes)
{
    UridMap urids;
    NordwispLv2PlayHead playHead (urids.feature, 48000.0);
    AtomBuffer buffer (urids);
    forgePosition (urids, buffer.forge, ardourPosition (71680, 0, 5.486458, 6, 8));
    playHead.read (buffer.as<LV2_Atom_Object>());
    playHead.advance (1024);

    const auto position = playHead.getPosition();
    EXPECT_NEAR (*position->getPpqPosition(), 2.5 + 0.486458 + 1024.0 / 24000.0, 1.0e-6);
    EXPECT_NEAR (*position->getPpqPositionOfLastBarStart(), 3.0, 1.0e-9);
}

// A sample count keeps every bit of its 64, and a position carried past the last one a count holds
// stays there.
TEST (Lv2LayerPosition, SampleCountKeepsSixtyFourBits)
{
    UridMap urids;
    NordwispLv2PlayHead playHead (urids.feature, 48000.0);
    AtomBuffer buffer (urids);
    constexpr auto nearTop = std::numeric_limits<int64_t>::max() - 151551;

    LV2_Atom_Forge_Frame frame;
    lv2_atom_forge_object (&buffer.forge, &frame, 0, urids (LV2_TIME__Position));
    lv2_atom_forge_key (&buffer.forge, urids (LV2_TIME__frame));
    lv2_atom_forge_long (&buffer.forge, nearTop);
    lv2_atom_forge_key (&buffer.forge, urids (LV2_TIME__speed));
    lv2_atom_forge_float (&buffer.forge, 1.0f);
    lv2_atom_forge_pop (&buffer.forge, &frame);
    playHead.read (buffer.as<LV2_Atom_Object>());

    EXPECT_EQ (*playHead.getPosition()->getTimeInSamples(), nearTop);
    playHead.advance (512);
    EXPECT_EQ (*playHead.getPosition()->getTimeInSamples(), nearTop + 512);

    for (int i = 0; i < 400; ++i)
        playHead.advance (512);

    EXPECT_EQ (*playHead.getPosition()->getTimeInSamples(), std::numeric_limits<int64_t>::max());
}

//==============================================================================
struct Lv2LayerPorts : testing::Test
{
    Lv2LayerPorts()
    {
        for (int i = 0; i < NordwispParameters::numParameters; ++i)
        {
            values[(size_t) i] = (float) NordwispParameters::all[(size_t) i].defaultValue;
            EXPECT_TRUE (ports.connect (NordwispLv2Ports::forParameter (i), &values[(size_t) i]));
        }
    }

    float& port (NordwispParameters::Index index) { return values[(size_t) index]; }
    float held (NordwispParameters::Index index) { return ports.valueOf (index); }

    NordwispAudioProcessor processor;
    NordwispLv2ParameterPorts ports { processor };
    std::array<float, NordwispParameters::numParameters> values {};
};

TEST_F (Lv2LayerPorts, ConnectsTheSixAfterTheFixedPortsOnly)
{
    EXPECT_FALSE (ports.connect (NordwispLv2Ports::enabled, nullptr));
    EXPECT_FALSE (ports.connect (NordwispLv2Ports::numPorts, nullptr));
    EXPECT_EQ (NordwispLv2Ports::forParameter (NordwispParameters::nNotesIndex), 9u);
    EXPECT_EQ (NordwispLv2Ports::forParameter (NordwispParameters::octaveIndex), 14u);
}

// A changed port is taken as the parameter takes a value (nearest step, within the range); an
// unchanged one overwrites nothing the parameter took otherwise; NaN is no value.
TEST_F (Lv2LayerPorts, TakesAPortOnlyWhenItChanges)
{
    using namespace NordwispParameters;
    port (nNotesIndex) = 7.4f;
    port (octaveIndex) = 11.0f;
    port (staccatoIndex) = 0.333f;
    ports.read();
    EXPECT_EQ (held (nNotesIndex), 7.0f);
    EXPECT_EQ (held (octaveIndex), 6.0f);
    EXPECT_NEAR (held (staccatoIndex), 0.33f, 1.0e-6f);

    setParameter (processor, "n_notes", 3.0f); // a restored state, say
    ports.read();
    EXPECT_EQ (held (nNotesIndex), 3.0f) << "an unchanged port took the parameter back";

    port (velocityIndex) = std::nanf ("");
    ports.read();
    EXPECT_EQ (held (velocityIndex), 100.0f);

    port (nNotesIndex) = 5.0f;
    ports.read();
    EXPECT_EQ (held (nNotesIndex), 5.0f);
}

// The audio thread only stores the value; the parameter's listeners (the value tree the state
// is saved from, the window's controls) hear of it afterwards, off that thread.
TEST_F (Lv2LayerPorts, TellsTheListenersAfterwards)
{
    port (NordwispParameters::velocityIndex) = 64.0f;
    ports.read();
    EXPECT_EQ (processor.parameters.copyState().getChildWithProperty ("id", "velocity")["value"].toString(), "100.0");

    ports.notifyHostChanges();
    EXPECT_EQ (processor.parameters.copyState().getChildWithProperty ("id", "velocity")["value"].toString(), "64.0");
}

// A wheel notch in the window moves Density from 4 to 5 within a gesture; the host's values
// meanwhile are passed over (they are the window's own, late). Once the gesture is over, the
// host's next value wins again: the host sets 7, the chords have 7 notes.
TEST_F (Lv2LayerPorts, HostWinsAgainAfterTheWindowsGesture)
{
    using namespace NordwispParameters;
    ports.beginWindowGesture (nNotesIndex);
    setParameter (processor, "n_notes", 5.0f);
    port (nNotesIndex) = 2.0f; // automation playing back meanwhile
    ports.read();
    EXPECT_EQ (held (nNotesIndex), 5.0f) << "the window leads during its gesture";

    port (nNotesIndex) = 5.0f; // the window's value, as the host writes it into the port
    ports.read();
    ports.endWindowGesture (nNotesIndex);

    port (nNotesIndex) = 7.0f;
    ports.read();
    EXPECT_EQ (held (nNotesIndex), 7.0f) << "the window's value was kept after its gesture";
    EXPECT_EQ (ParameterHandles (processor).nNotes.get(), 7);
}

//==============================================================================
/** A plug-in instance with its ports connected as a host connects them. */
struct Lv2LayerPlugin : testing::Test
{
    static constexpr int blockSize = 256;

    Lv2LayerPlugin()
    {
        for (size_t i = 0; i < parameterPorts.size(); ++i)
        {
            parameterPorts[i] = (float) NordwispParameters::all[i].defaultValue;
            plugin.connect (NordwispLv2Ports::forParameter ((int) i), &parameterPorts[i]);
        }

        plugin.connect (NordwispLv2Ports::eventsIn, input.data());
        plugin.connect (NordwispLv2Ports::eventsOut, output.data());
        plugin.connect (NordwispLv2Ports::latency, &latency);
        plugin.connect (NordwispLv2Ports::enabled, &enabled);
        plugin.connect (NordwispLv2Ports::freeWheeling, &freeWheeling);

        for (int ch = 0; ch < 2; ++ch)
        {
            plugin.connect (NordwispLv2Ports::audioIn1 + (uint32_t) ch, audioIn[(size_t) ch].data());
            plugin.connect (NordwispLv2Ports::audioOut1 + (uint32_t) ch, audioOut[(size_t) ch].data());
        }

        plugin.activate();
    }

    /** The block's input: the position, then note-ons at their offsets. */
    void prepareInput (const std::vector<Field>& position, const std::vector<std::pair<int, int>>& notesAtOffsets)
    {
        input = AtomBuffer (urids, 8192);
        LV2_Atom_Forge_Frame sequence;
        lv2_atom_forge_sequence_head (&input.forge, &sequence, 0);

        if (! position.empty())
        {
            lv2_atom_forge_frame_time (&input.forge, 0);
            forgePosition (urids, input.forge, position);
        }

        for (const auto& [note, offset] : notesAtOffsets)
        {
            const uint8_t bytes[] { 0x90, (uint8_t) note, 90 };
            lv2_atom_forge_frame_time (&input.forge, offset);
            lv2_atom_forge_atom (&input.forge, sizeof (bytes), urids (LV2_MIDI__MidiEvent));
            lv2_atom_forge_write (&input.forge, bytes, sizeof (bytes));
        }

        lv2_atom_forge_pop (&input.forge, &sequence);
        plugin.connect (NordwispLv2Ports::eventsIn, input.data());
    }

    /** The output's capacity, as a host hands it over, then one block. */
    void run (uint32_t capacity = 8192 - sizeof (LV2_Atom))
    {
        auto* out = output.as<LV2_Atom_Sequence>();
        out->atom.type = urids (LV2_ATOM__Chunk);
        out->atom.size = capacity;
        plugin.run (blockSize);
    }

    /** The output sequence's MIDI events: offset and bytes. */
    std::vector<std::pair<int64_t, std::vector<uint8_t>>> outputEvents()
    {
        std::vector<std::pair<int64_t, std::vector<uint8_t>>> result;
        auto* sequence = output.as<LV2_Atom_Sequence>();
        EXPECT_EQ (sequence->atom.type, urids (LV2_ATOM__Sequence));

        for (auto* event = lv2_atom_sequence_begin (&sequence->body); ! lv2_atom_sequence_is_end (&sequence->body, sequence->atom.size, event); event = lv2_atom_sequence_next (event))
        {
            EXPECT_EQ (event->body.type, urids (LV2_MIDI__MidiEvent));
            const auto* bytes = static_cast<const uint8_t*> (LV2_ATOM_BODY_CONST (&event->body));
            result.emplace_back (event->time.frames, std::vector<uint8_t> (bytes, bytes + event->body.size));
        }

        return result;
    }

    UridMap urids;
    NordwispLv2Plugin plugin { "urn:brelmor:nordwisp", 48000.0, blockSize, urids.feature, false };
    AtomBuffer input { urids, 8192 }, output { urids, 8192 };
    std::array<float, NordwispParameters::numParameters> parameterPorts {};
    float latency = -1.0f, enabled = 1.0f, freeWheeling = 0.0f;
    std::array<std::vector<float>, 2> audioIn { std::vector<float> (blockSize, 0.25f), std::vector<float> (blockSize, -0.5f) };
    std::array<std::vector<float>, 2> audioOut { std::vector<float> (blockSize, 9.0f), std::vector<float> (blockSize, 9.0f) };
};

using Lv2LayerEvents = Lv2LayerPlugin;
using Lv2LayerState = Lv2LayerPlugin;

// 4/4 at 120 bpm, 48 kHz: a quarter note is 24,000 samples, a bar 96,000. The first block starts
// at 95,000, so the bar line falls in the fourth, at offset 232; the host sends the position with
// the first block only, as Ardour and jalv do. Where the chord falls is the processor's to say: the
// layer gives it what a VST3 host does.
constexpr int64_t firstSample = 95000;
const std::vector<Field> atFirstSample { { LV2_TIME__frame, (double) firstSample, LV2_ATOM__Long }, { LV2_TIME__speed, 1 }, { LV2_TIME__bar, 0, LV2_ATOM__Long }, { LV2_TIME__barBeat, (float) ((double) firstSample / 24000.0) }, { LV2_TIME__beatUnit, 4, LV2_ATOM__Int }, { LV2_TIME__beatsPerBar, 4 }, { LV2_TIME__beatsPerMinute, 120 } };
constexpr int numBlocks = 8;

using BlockEvents = std::vector<std::tuple<int, int64_t, std::vector<uint8_t>>>; // block, offset, bytes

/** The same blocks through the processor directly, with a play head that reports what the VST3
    does for that timeline, from the same random numbers.
*/
BlockEvents referenceEvents (const std::vector<std::pair<int, int>>& notesAtOffsets)
{
    NordwispAudioProcessor processor;
    ScriptedPlayHead playHead;
    playHead.set (120.0, std::pair { 4, 4 }, firstSample);
    playHead.followTempoMap ({ 48000.0, { { 0.0, 120.0, 4, 4 } } });
    processor.setPlayHead (&playHead);
    processor.setRateAndBufferSizeDetails (48000.0, Lv2LayerPlugin::blockSize);
    processor.prepareToPlay (48000.0, Lv2LayerPlugin::blockSize);

    juce::AudioBuffer<float> audio (2, Lv2LayerPlugin::blockSize);
    BlockEvents result;

    for (int block = 0; block < numBlocks; ++block)
    {
        audio.clear();
        juce::MidiBuffer midi;

        if (block == 0)
            for (const auto& [note, offset] : notesAtOffsets)
                midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 90), offset);

        processor.processBlock (audio, midi);

        for (const auto metadata : midi)
            result.emplace_back (block, metadata.samplePosition, std::vector<uint8_t> (metadata.data, metadata.data + metadata.numBytes));

        playHead.advance (Lv2LayerPlugin::blockSize);
    }

    processor.setPlayHead (nullptr);
    return result;
}

// The note-ons come in at their offsets and leave with the chord drawn at the bar line, at the
// offsets and in the order in which the processor puts them, as it does from a VST3 host.
TEST_F (Lv2LayerEvents, MidiInAndOutAtTheirOffsets)
{
    const std::vector<std::pair<int, int>> notes { { 60, 0 }, { 64, 10 }, { 67, 99 } };
    BlockEvents events;
    std::srand (7);

    for (int block = 0; block < numBlocks; ++block)
    {
        if (block == 0)
            prepareInput (atFirstSample, notes);
        else
            prepareInput ({}, {});

        run();

        for (auto& [offset, bytes] : outputEvents())
            events.emplace_back (block, offset, bytes);
    }

    std::srand (7);
    EXPECT_EQ (events, referenceEvents (notes));

    ASSERT_EQ (events.size(), 3u + 3u) << "the three notes and the chord (of the three pitch classes it has)";
    EXPECT_EQ (std::get<1> (events[1]), 10);
    EXPECT_EQ (latency, 0.0f);
}

// An output too small for everything gets whole events only, and stays a sequence a host reads.
TEST_F (Lv2LayerEvents, FullOutputTakesWholeEventsOnly)
{
    prepareInput (atFirstSample, { { 60, 0 }, { 64, 1 }, { 67, 2 } });
    run (sizeof (LV2_Atom_Sequence) + 2 * (sizeof (LV2_Atom_Event) + 8) + 4);
    EXPECT_EQ (outputEvents().size(), 2u);
}

// The audio passes through: into separate output buffers, and in place where the host hands the
// same buffer in and out.
TEST_F (Lv2LayerEvents, AudioPassesThroughAlsoInPlace)
{
    prepareInput ({}, {});
    run();
    EXPECT_EQ (audioOut[0], audioIn[0]);
    EXPECT_EQ (audioOut[1], audioIn[1]);

    auto inPlace = audioIn;
    for (int ch = 0; ch < 2; ++ch)
    {
        plugin.connect (NordwispLv2Ports::audioIn1 + (uint32_t) ch, inPlace[(size_t) ch].data());
        plugin.connect (NordwispLv2Ports::audioOut1 + (uint32_t) ch, inPlace[(size_t) ch].data());
    }

    run();
    EXPECT_EQ (inPlace, audioIn);
}

// A host that hands a block longer than the maximum it gave gets the first that many processed,
// its audio passed through whole and its timeline moved on by all of it.
TEST_F (Lv2LayerEvents, LongerBlockThanPromisedPassesItsAudioWhole)
{
    std::vector<float> in (3 * blockSize, 0.75f), out (3 * blockSize, 9.0f);

    for (int ch = 0; ch < 2; ++ch)
    {
        plugin.connect (NordwispLv2Ports::audioIn1 + (uint32_t) ch, in.data());
        plugin.connect (NordwispLv2Ports::audioOut1 + (uint32_t) ch, out.data());
    }

    prepareInput ({ { LV2_TIME__frame, 0, LV2_ATOM__Long }, { LV2_TIME__speed, 1 } }, {});
    auto* sequence = output.as<LV2_Atom_Sequence>();
    sequence->atom.type = urids (LV2_ATOM__Chunk);
    sequence->atom.size = 8192 - sizeof (LV2_Atom);
    plugin.run (3 * blockSize);

    EXPECT_EQ (out, in);
    EXPECT_EQ (*plugin.getPlayHead().getPosition()->getTimeInSamples(), 3 * blockSize);
}

// The enabled port off is the host's bypass: everything passes, no chord is drawn.
TEST_F (Lv2LayerEvents, EnabledOffPassesTheNotesAndDrawsNoChord)
{
    enabled = 0.0f;
    prepareInput (atFirstSample, { { 60, 0 }, { 64, 10 } });
    run();
    const auto events = outputEvents();
    ASSERT_EQ (events.size(), 2u);
    EXPECT_EQ (events[1].first, 10);
}

//==============================================================================
juce::String fixtureStateText()
{
    return juce::File (NORDWISP_FIXTURES_DIR).getChildFile ("lv2-saved-before-own-layer/state-string.txt").loadFileAsString().trim();
}

/** The host's side of the state interface: the properties stored, by key. */
struct HostState
{
    struct Property
    {
        std::string value;
        uint32_t type, flags;
    };

    static LV2_State_Status store (LV2_State_Handle handle, uint32_t key, const void* value, size_t size, uint32_t type, uint32_t flags)
    {
        static_cast<HostState*> (handle)->properties[key] = { std::string (static_cast<const char*> (value), size), type, flags };
        return LV2_STATE_SUCCESS;
    }

    static const void* retrieve (LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags)
    {
        auto& properties = static_cast<HostState*> (handle)->properties;
        const auto it = properties.find (key);

        if (it == properties.end())
            return nullptr;

        *size = it->second.value.size();
        *type = it->second.type;
        *flags = it->second.flags;
        return it->second.value.data();
    }

    std::map<uint32_t, Property> properties;
};

// What Nordwisp.lv2 saved before its own layer (an Ardour session's state, tests/fixtures):
// restored, the plug-in holds its values; saved again, it is the same text under the same key,
// of the same type, as hosts keep it.
TEST_F (Lv2LayerState, RestoresAndSavesWhatTheEarlierBuildSaved)
{
    const auto text = fixtureStateText();
    ASSERT_TRUE (text.startsWith ("289."));

    HostState saved;
    const auto key = urids ("urn:brelmor:nordwisp:StateString");
    saved.properties[key] = { text.toStdString() + std::string (1, '\0'), urids (LV2_ATOM__String), LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE };

    EXPECT_EQ (plugin.restore (HostState::retrieve, &saved), LV2_STATE_SUCCESS);

    auto& ports = plugin.getParameterPorts();
    using namespace NordwispParameters;
    EXPECT_EQ (ports.valueOf (nNotesIndex), 7.0f);
    EXPECT_EQ (ports.valueOf (clearMidiIndex), 0.0f);
    EXPECT_EQ (ports.valueOf (syncTimeIndex), 0.0f);
    EXPECT_NEAR (ports.valueOf (staccatoIndex), 0.35f, 1.0e-6f);
    EXPECT_EQ (ports.valueOf (velocityIndex), 90.0f);
    EXPECT_EQ (ports.valueOf (octaveIndex), 5.0f);

    HostState again;
    EXPECT_EQ (plugin.save (HostState::store, &again), LV2_STATE_SUCCESS);
    ASSERT_EQ (again.properties.size(), 1u);
    ASSERT_EQ (again.properties.count (key), 1u);
    EXPECT_EQ (again.properties[key].value, saved.properties[key].value);
    EXPECT_EQ (again.properties[key].type, urids (LV2_ATOM__String));
    EXPECT_EQ (again.properties[key].flags, (uint32_t) (LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE));
}

// What the host set on a port is in the state saved right after it, and a restore sets a value
// the host changed since, also where it equals one the value tree had not yet heard of.
TEST_F (Lv2LayerState, SaveAndRestoreSeeTheHostsLatestValues)
{
    parameterPorts[NordwispParameters::nNotesIndex] = 9.0f;
    run();

    HostState saved;
    plugin.save (HostState::store, &saved);
    const auto key = urids ("urn:brelmor:nordwisp:StateString");
    juce::MemoryBlock block;
    block.fromBase64Encoding (juce::String (saved.properties[key].value.c_str()));
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getChildByAttribute ("id", "n_notes")->getStringAttribute ("value"), "9.0");

    parameterPorts[NordwispParameters::nNotesIndex] = 2.0f;
    run();
    plugin.restore (HostState::retrieve, &saved);
    EXPECT_EQ (plugin.getParameterPorts().valueOf (NordwispParameters::nNotesIndex), 9.0f);
}

TEST_F (Lv2LayerState, LeavesAStateWithoutItsKeyOrOfAnotherType)
{
    HostState none;
    EXPECT_EQ (plugin.restore (HostState::retrieve, &none), LV2_STATE_ERR_NO_PROPERTY);

    HostState wrongType;
    wrongType.properties[urids ("urn:brelmor:nordwisp:StateString")] = { fixtureStateText().toStdString(), urids (LV2_ATOM__Chunk), 0 };
    EXPECT_EQ (plugin.restore (HostState::retrieve, &wrongType), LV2_STATE_ERR_BAD_TYPE);
    EXPECT_EQ (plugin.getParameterPorts().valueOf (NordwispParameters::nNotesIndex), 4.0f);
}
} // namespace

#endif
