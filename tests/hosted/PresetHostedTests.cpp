#include <gtest/gtest.h>

#include "HostedFormats.h"
#include "HostedLv2.h"
#include "HostedVst3.h"
#include "MessagePump.h"
#include "NordwispPresets.h"
#include "Vst3ParameterIds.h"

#include <cstring>
#include <functional>
#include <optional>
#include <set>

#ifdef NORDWISP_VST3_PRESETS_DIR

namespace
{
using NordwispPresets::Preset;

//==============================================================================
/** A .vstpreset file as a reader of Steinberg's format sees it: the header ("VST3", version,
    32-character class ID, offset of the chunk list) and the list's entries.
*/
struct Vst3PresetFile
{
    struct Chunk
    {
        std::string id;
        juce::int64 offset = 0, size = 0;
    };

    int version = 0;
    std::string classId;
    juce::int64 listOffset = 0;
    std::vector<Chunk> chunks;
    juce::MemoryBlock bytes;

    /** The chunk's bytes, or nothing if the list has no such chunk. */
    std::optional<juce::MemoryBlock> chunk (const std::string& id) const
    {
        for (const auto& entry : chunks)
            if (entry.id == id)
                return juce::MemoryBlock (static_cast<const char*> (bytes.getData()) + entry.offset, (size_t) entry.size);

        return {};
    }
};

/** Reads the header and the chunk list, or nothing if either is damaged or a chunk lies outside
    the file.
*/
std::optional<Vst3PresetFile> readVst3Preset (const juce::MemoryBlock& bytes)
{
    const auto* data = static_cast<const char*> (bytes.getData());
    const auto size = (juce::int64) bytes.getSize();

    if (size < 48 || std::memcmp (data, "VST3", 4) != 0)
        return {};

    Vst3PresetFile file;
    file.bytes = bytes;
    file.version = (int) juce::ByteOrder::littleEndianInt (data + 4);
    file.classId.assign (data + 8, 32);
    file.listOffset = (juce::int64) juce::ByteOrder::littleEndianInt64 (data + 40);

    if (file.listOffset < 48 || file.listOffset + 8 > size || std::memcmp (data + file.listOffset, "List", 4) != 0)
        return {};

    const auto count = (juce::int64) juce::ByteOrder::littleEndianInt (data + file.listOffset + 4);

    if (count < 0 || file.listOffset + 8 + 20 * count > size)
        return {};

    for (juce::int64 i = 0; i < count; ++i)
    {
        const auto* entry = data + file.listOffset + 8 + 20 * i;
        Vst3PresetFile::Chunk chunk { std::string (entry, 4),
                                      (juce::int64) juce::ByteOrder::littleEndianInt64 (entry + 4),
                                      (juce::int64) juce::ByteOrder::littleEndianInt64 (entry + 12) };

        if (chunk.offset < 0 || chunk.size < 0 || chunk.offset + chunk.size > size)
            return {};

        file.chunks.push_back (chunk);
    }

    return file;
}

/** The class ID as the preset format writes it: the ID's four 32-bit words in upper-case hex. A
    Windows module lays out the first three parts of its ID as a GUID, in little-endian order.
*/
std::string vst3ClassIdText (const std::array<char, 16>& cid)
{
    const auto* bytes = reinterpret_cast<const juce::uint8*> (cid.data());
#if JUCE_WINDOWS
    const int order[] { 3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15 };
#else
    const int order[] { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 };
#endif
    std::string text;

    for (const auto index : order)
        text += juce::String::toHexString ((int) bytes[index]).paddedLeft ('0', 2).toUpperCase().toStdString();

    return text;
}

juce::File vst3PresetFileOf (const Preset& preset)
{
    return hostedVst3PresetsFolder().getChildFile (juce::String (preset.name) + ".vstpreset");
}

juce::MemoryBlock contentsOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

/** The six values of a preset on the host's 0..1 scale, in the parameters' order. */
std::vector<float> normalisedValuesOf (const Preset& preset)
{
    std::vector<float> values;

    for (size_t i = 0; i < NordwispParameters::all.size(); ++i)
        values.push_back (NordwispParameters::all[i].toNormalised (preset.values[i]));

    return values;
}

void expectValues (const std::vector<float>& actual, const std::vector<float>& expected)
{
    ASSERT_EQ (actual.size(), expected.size());

    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR (actual[i], expected[i], 1.0e-4) << NordwispParameters::all[i].name;
}

const Preset& otherPresetThan (const Preset& preset)
{
    return &preset == &NordwispPresets::all.front() ? NordwispPresets::all.back() : NordwispPresets::all.front();
}
} // namespace

//==============================================================================
// One file for each row of the preset table, and nothing else.
TEST (Vst3PresetFiles, OneForEachFactoryPreset)
{
    std::set<juce::String> expected, found;

    for (const auto& preset : NordwispPresets::all)
        expected.insert (vst3PresetFileOf (preset).getFileName());

    for (const auto& file : hostedVst3PresetsFolder().findChildFiles (juce::File::findFiles, false, "*.vstpreset"))
        found.insert (file.getFileName());

    EXPECT_EQ (found, expected) << hostedVst3PresetsFolder().getFullPathName();
}

// Header and chunk list as Steinberg's format lays them out, with the component's class ID as the
// module's factory reports it, and one component-state chunk between header and list.
TEST (Vst3PresetFiles, CarryTheFormatsHeaderTheComponentsClassAndOneComponentChunk)
{
    HostedVst3Module module;
    ASSERT_TRUE (module.isLoaded()) << module.loadError;
    const auto componentId = module.findClass (kVstAudioEffectClass);
    ASSERT_TRUE (componentId.has_value());

    for (const auto& preset : NordwispPresets::all)
    {
        SCOPED_TRACE (preset.name);
        const auto file = readVst3Preset (contentsOf (vst3PresetFileOf (preset)));
        ASSERT_TRUE (file.has_value());

        EXPECT_EQ (file->version, 1);
        EXPECT_EQ (file->classId, vst3ClassIdText (*componentId));
        ASSERT_EQ (file->chunks.size(), 1u);
        EXPECT_EQ (file->chunks[0].id, "Comp");
        EXPECT_EQ (file->chunks[0].offset, 48);
        EXPECT_EQ (file->chunks[0].offset + file->chunks[0].size, file->listOffset);
        EXPECT_EQ (file->listOffset + 8 + 20, (juce::int64) file->bytes.getSize());
    }
}

namespace
{
/** The six parameters' VST3 IDs, in the parameter table's order. */
const Steinberg::Vst::ParamID presetParameterIds[] { Vst3ParameterIds::nNotes, Vst3ParameterIds::clearMidi, Vst3ParameterIds::syncTime, Vst3ParameterIds::staccato, Vst3ParameterIds::velocity, Vst3ParameterIds::octave };
} // namespace

// What a host that reads the file itself does: the component-state chunk to the component and
// to the controller. The controller then shows the preset's values, and the component saves the
// very block the chunk holds (followed by the client's trailer).
TEST (Vst3PresetFiles, RestoreTheirValuesIntoAComponentAndItsController)
{
    HostedVst3Module module;
    ASSERT_TRUE (module.isLoaded()) << module.loadError;
    HostedVst3Instance plugin (module);
    ASSERT_TRUE (plugin.isValid());

    for (const auto& preset : NordwispPresets::all)
    {
        SCOPED_TRACE (preset.name);
        const auto file = readVst3Preset (contentsOf (vst3PresetFileOf (preset)));
        ASSERT_TRUE (file.has_value());
        const auto chunk = file->chunk ("Comp");
        ASSERT_TRUE (chunk.has_value());

        HostedStream forComponent (*chunk), forController (*chunk);
        ASSERT_EQ (plugin.component->setState (&forComponent), Steinberg::kResultOk);
        // The SDK's preset loading takes "not implemented" from the controller as success too; the
        // framework's controller answers so and follows the component's values.
        const auto controllerResult = plugin.controller->setComponentState (&forController);
        EXPECT_TRUE (controllerResult == Steinberg::kResultOk || controllerResult == Steinberg::kNotImplemented) << controllerResult;

        std::vector<float> values;

        for (const auto id : presetParameterIds)
            values.push_back ((float) plugin.controller->getParamNormalized (id));

        expectValues (values, normalisedValuesOf (preset));

        HostedStream saved;
        ASSERT_EQ (plugin.component->getState (&saved), Steinberg::kResultOk);
        ASSERT_GT (saved.data.getSize(), chunk->getSize());
        EXPECT_TRUE (juce::MemoryBlock (saved.data.getData(), chunk->getSize()) == *chunk);
    }
}

// The framework's controller asks the host to re-read the parameters from inside
// setComponentState, once for each load, and answers "not implemented". Ardour holds a lock of
// its own around that call and takes it again in restartComponent, so it would wait on itself
// (7.3 froze on choosing a preset); it reads the parameters back by itself once the call has
// answered kResultOk. So for a host that names itself Ardour, and only for it, the controller
// asks nothing, neither inside the call nor later from the message loop, and answers kResultOk
// (see the framework differences). In every case the controller then shows the preset's values.
TEST (Vst3PresetFiles, TheControllerAsksForARestartInsideTheHostsCallUnlessTheHostIsArdour)
{
    struct Host
    {
        const char* name; // nullptr: no host context at all
        bool asksForARestart;
        Steinberg::tresult result;
    };

    const Host hosts[] {
        { nullptr, true, Steinberg::kNotImplemented },
        { "Nordwisp Test Host", true, Steinberg::kNotImplemented },
        { "Ardour", false, Steinberg::kResultOk },
    };

    HostedVst3Module module;
    ASSERT_TRUE (module.isLoaded()) << module.loadError;
    const auto& preset = NordwispPresets::all.back();
    const auto file = readVst3Preset (contentsOf (vst3PresetFileOf (preset)));
    ASSERT_TRUE (file.has_value());

    for (const auto& host : hosts)
    {
        SCOPED_TRACE (host.name != nullptr ? host.name : "no host context");
        std::optional<HostedHostApplication> application;

        if (host.name != nullptr)
            application.emplace (host.name);

        HostedVst3Instance plugin (module, application.has_value() ? &*application : nullptr);
        ASSERT_TRUE (plugin.isValid());
        HostedComponentHandler handler;
        ASSERT_EQ (plugin.controller->setComponentHandler (&handler), Steinberg::kResultOk);

        HostedStream forComponent (*file->chunk ("Comp")), forController (*file->chunk ("Comp"));
        ASSERT_EQ (plugin.component->setState (&forComponent), Steinberg::kResultOk);
        handler.takeRestarts();

        handler.inHostCall = true;
        EXPECT_EQ (plugin.controller->setComponentState (&forController), host.result);
        handler.inHostCall = false;

        // Whatever else might come from the message loop comes too.
        pumpPendingMessages (50);
        const auto restarts = handler.takeRestarts();

        if (host.asksForARestart)
        {
            ASSERT_EQ (restarts.size(), 1u);
            EXPECT_TRUE (restarts[0].duringHostCall);
            EXPECT_NE (restarts[0].flags & Steinberg::Vst::kParamValuesChanged, 0);
        }
        else
        {
            EXPECT_TRUE (restarts.empty());
        }

        std::vector<float> values;

        for (const auto id : presetParameterIds)
            values.push_back ((float) plugin.controller->getParamNormalized (id));

        expectValues (values, normalisedValuesOf (preset));
        plugin.controller->setComponentHandler (nullptr);
    }
}

//==============================================================================
namespace
{
/** A prepared instance of a format's bundle whose six values are read by name; the LV2 host
    learns them from the blocks it runs, so each change here is followed by one.
*/
struct PresetPlugin : HostedPlugin
{
    explicit PresetPlugin (HostedFormat format) :
        HostedPlugin (format)
    {
        if (isLoaded())
            prepare (48000.0, 512);
    }

    std::vector<float> values()
    {
        std::vector<float> result;

        for (const auto& info : NordwispParameters::all)
            result.push_back (findParameter (info.name)->getValue());

        return result;
    }

    /** Runs a block, then turns the message loop, as a DAW's does, for at least the given time
        and until the host shows the expected values (at most two seconds): the framework's VST3
        host takes a loaded preset's values from the controller when asked to re-read them.
    */
    void settle (const std::vector<float>& expected, int minimumMs = 20)
    {
        processBlock (512);
        const auto start = juce::Time::getMillisecondCounter();

        for (;;)
        {
            pumpPendingMessages (5);
            const auto elapsed = juce::Time::getMillisecondCounter() - start;

            if (elapsed >= 2000 || (elapsed >= (juce::uint32) minimumMs && matches (expected)))
                return;
        }
    }

private:
    bool matches (const std::vector<float>& expected)
    {
        const auto actual = values();

        for (size_t i = 0; i < actual.size(); ++i)
            if (std::abs (actual[i] - expected[i]) > 1.0e-4f)
                return false;

        return true;
    }
};

class PresetsHosted : public testing::TestWithParam<HostedFormat>
{
};

#if JUCE_PLUGINHOST_LV2 && defined(NORDWISP_LV2_PRESETS_BUNDLE)
juce::String lv2PresetTurtleOf (const Preset& preset)
{
    return juce::File (NORDWISP_LV2_PRESETS_BUNDLE).getChildFile (juce::String (NordwispPresets::slug (preset)) + ".ttl").loadFileAsString();
}
#endif

/** Hands a .vstpreset file's bytes to the framework's VST3 host, which reads it with the SDK's
    own preset reader; false where that refuses the file.
*/
bool setVst3Preset (juce::AudioPluginInstance& instance, const juce::MemoryBlock& bytes)
{
    struct Visitor : juce::ExtensionsVisitor
    {
        explicit Visitor (const juce::MemoryBlock& b) :
            bytes (b) {}
        void visitVST3Client (const VST3Client& client) override { result = client.setPreset (bytes); }

        const juce::MemoryBlock& bytes;
        bool result = false;
    };

    Visitor visitor (bytes);
    instance.getExtensions (visitor);
    return visitor.result;
}

/** Loads a preset file the way a DAW built on the framework does: a .vstpreset through the VST3
    host's reader (the SDK's own), an LV2 preset's Turtle as a state through lilv.
*/
void loadPresetFile (HostedFormat format, juce::AudioPluginInstance& instance, const Preset& preset)
{
    if (format == HostedFormat::vst3)
    {
        EXPECT_TRUE (setVst3Preset (instance, contentsOf (vst3PresetFileOf (preset))));
        return;
    }

#if JUCE_PLUGINHOST_LV2 && defined(NORDWISP_LV2_PRESETS_BUNDLE)
    const auto turtle = lv2PresetTurtleOf (preset);
    ASSERT_TRUE (turtle.isNotEmpty());
    instance.setStateInformation (turtle.toRawUTF8(), (int) turtle.getNumBytesAsUTF8());
#endif
}
} // namespace

// Every preset file, loaded into an instance that holds another preset's values, sets the six
// values it names.
TEST_P (PresetsHosted, EachFileSetsTheSixValuesItNames)
{
    PresetPlugin plugin (GetParam());
    ASSERT_TRUE (plugin.isLoaded()) << plugin.loadError;

    for (const auto& preset : NordwispPresets::all)
    {
        SCOPED_TRACE (preset.name);
        loadPresetFile (GetParam(), *plugin.instance, otherPresetThan (preset));
        plugin.settle (normalisedValuesOf (otherPresetThan (preset)));
        loadPresetFile (GetParam(), *plugin.instance, preset);
        plugin.settle (normalisedValuesOf (preset));
        expectValues (plugin.values(), normalisedValuesOf (preset));
    }
}

// The framework's LV2 host offers the presets it finds for a plug-in as its programs, by name;
// choosing one sets its values. (Its VST3 host builds programs from a program-change parameter,
// which Nordwisp has none of: a VST3 host reads the preset files instead.)
TEST_P (PresetsHosted, TheLv2HostListsThemByNameAndChoosingOneSetsItsValues)
{
    PresetPlugin plugin (GetParam());
    ASSERT_TRUE (plugin.isLoaded()) << plugin.loadError;

    if (GetParam() == HostedFormat::vst3)
    {
        EXPECT_EQ (plugin.instance->getNumPrograms(), 0);
        return;
    }

    std::set<juce::String> expected, listed;

    for (const auto& preset : NordwispPresets::all)
        expected.insert (preset.name);

    for (int program = 0; program < plugin.instance->getNumPrograms(); ++program)
        listed.insert (plugin.instance->getProgramName (program));

    ASSERT_EQ (listed, expected);

    for (int program = 0; program < plugin.instance->getNumPrograms(); ++program)
    {
        const auto name = plugin.instance->getProgramName (program);
        SCOPED_TRACE (name);
        const auto* preset = std::find_if (NordwispPresets::all.begin(), NordwispPresets::all.end(), [&] (const Preset& p)
                                           { return name == p.name; });
        plugin.instance->setCurrentProgram (program);
        plugin.settle (normalisedValuesOf (*preset));
        expectValues (plugin.values(), normalisedValuesOf (*preset));
    }
}

// What a musician hears: after each preset, seven pitch classes played on channel 2 come back as
// chords of the preset's density (at most the seven), in its octave and the one above, at its
// velocity, with the played notes passed on only where the preset keeps them.
TEST_P (PresetsHosted, EachPresetShapesTheChords)
{
    PresetPlugin plugin (GetParam());
    ASSERT_TRUE (plugin.isLoaded()) << plugin.loadError;

    // 960 bpm in 4/4 at 4 kHz: a bar of 1,000 samples, in blocks of 250.
    plugin.setTempo (960.0, 4, 4);
    const int scale[] { 60, 62, 64, 65, 67, 69, 71 };

    for (const auto& preset : NordwispPresets::all)
    {
        SCOPED_TRACE (preset.name);
        plugin.prepare (4000.0, 250);
        loadPresetFile (GetParam(), *plugin.instance, preset);

        const auto events = plugin.run (12, 250, [&] (int block, juce::MidiBuffer& input)
                                        {
                                            if (block == 1)
                                                for (const auto note : scale)
                                                    input.addEvent (juce::MidiMessage::noteOn (2, note, (juce::uint8) 90), 0); });

        std::vector<juce::MidiMessage> firstChord, played;
        juce::int64 chordStart = -1;

        for (const auto& event : hostedNoteOns (events))
        {
            if (event.message.getChannel() == 2)
                played.push_back (event.message);
            else if (chordStart < 0 || event.sample == chordStart)
            {
                chordStart = event.sample;
                firstChord.push_back (event.message);
            }
        }

        const auto density = (int) preset.values[NordwispParameters::nNotesIndex];
        const auto octave = (int) preset.values[NordwispParameters::octaveIndex];
        const auto discards = preset.values[NordwispParameters::clearMidiIndex] >= 0.5;
        EXPECT_EQ ((int) firstChord.size(), std::min (density, 7));
        EXPECT_EQ (played.size(), discards ? 0u : 7u);

        for (const auto& note : firstChord)
        {
            EXPECT_GE (note.getNoteNumber(), 12 * (octave + 1));
            EXPECT_LT (note.getNoteNumber(), 12 * (octave + 3));
            EXPECT_EQ (note.getVelocity(), (int) preset.values[NordwispParameters::velocityIndex]);
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, PresetsHosted, testing::ValuesIn (builtHostedFormats()), HostedFormatName());

//==============================================================================
namespace
{
/** A preset file damaged, or made foreign, in one way. */
struct DamagedVst3Preset
{
    const char* what;
    std::function<void (juce::MemoryBlock&)> damage;
};

void writeInt64At (juce::MemoryBlock& bytes, size_t offset, juce::int64 value)
{
    const auto little = juce::ByteOrder::swapIfBigEndian ((juce::uint64) value);
    bytes.copyFrom (&little, (int) offset, sizeof (little));
}

/** Replaces every occurrence of a text in the bytes with another of the same length. */
void replaceText (juce::MemoryBlock& bytes, const char* from, const char* to)
{
    const auto length = std::strlen (from);
    auto* data = static_cast<char*> (bytes.getData());

    for (size_t i = 0; i + length <= bytes.getSize(); ++i)
        if (std::memcmp (data + i, from, length) == 0)
            std::memcpy (data + i, to, length);
}

constexpr size_t listOffsetAt = 40, chunkSizeAt = 16; // the header's list offset; in the list, after "List", the count, "Comp" and the offset

const DamagedVst3Preset damagedVst3Presets[] {
    { "cut inside the header", [] (juce::MemoryBlock& b)
      { b.setSize (40); } },
    { "cut before its chunk list", [] (juce::MemoryBlock& b)
      { b.setSize ((size_t) juce::ByteOrder::littleEndianInt64 (b.begin() + listOffsetAt)); } },
    { "a chunk list beyond the end", [] (juce::MemoryBlock& b)
      { writeInt64At (b, listOffsetAt, (juce::int64) b.getSize() + 100); } },
    { "a component chunk beyond the end",
      [] (juce::MemoryBlock& b)
      { writeInt64At (b, (size_t) juce::ByteOrder::littleEndianInt64 (b.begin() + listOffsetAt) + chunkSizeAt, 1 << 20); } },
    { "another plug-in's class ID", [] (juce::MemoryBlock& b)
      { b[8 + 31] = b[8 + 31] == '0' ? '1' : '0'; } },
    { "another plug-in's state in the chunk", [] (juce::MemoryBlock& b)
      { replaceText (b, "Nordwisp>", "Othersyn>"); } },
    { "damaged XML in the chunk", [] (juce::MemoryBlock& b)
      { replaceText (b, "<PARAM id=\"n_notes\"", "<<<<<<<<<<<<<<<<<<<"); } },
    { "a state block of length 0", [] (juce::MemoryBlock& b)
      { std::memset (b.begin() + 48 + 4, 0, 4); } },
    { "no component chunk in its list", [] (juce::MemoryBlock& b)
      { replaceText (b, "Comp", "Cont"); } },
};
} // namespace

// A damaged or foreign .vstpreset, given to the framework's VST3 host, changes none of the values
// the instance holds.
TEST (Vst3PresetFiles, DamagedOrForeignChangeNothing)
{
    PresetPlugin plugin (HostedFormat::vst3);
    ASSERT_TRUE (plugin.isLoaded()) << plugin.loadError;
    const auto& before = NordwispPresets::all.front();
    const auto& damagedPreset = NordwispPresets::all.back();

    for (const auto& row : damagedVst3Presets)
    {
        SCOPED_TRACE (row.what);
        ASSERT_TRUE (setVst3Preset (*plugin.instance, contentsOf (vst3PresetFileOf (before))));
        plugin.settle (normalisedValuesOf (before));

        auto bytes = contentsOf (vst3PresetFileOf (damagedPreset));
        row.damage (bytes);
        setVst3Preset (*plugin.instance, bytes);
        // Long enough for a change the load might have made to reach the host.
        plugin.settle (normalisedValuesOf (before), 200);
        expectValues (plugin.values(), normalisedValuesOf (before));
    }
}

#if JUCE_PLUGINHOST_LV2 && defined(NORDWISP_LV2_PRESETS_BUNDLE)
namespace
{
/** An LV2 preset's Turtle damaged, or made foreign, in one way. */
struct DamagedLv2Preset
{
    const char* what;
    std::function<juce::String (const juce::String&)> damage;
};

/** The Base64 text of the state in a preset's Turtle, replaced by what the function makes of the block. */
juce::String withState (const juce::String& turtle, const std::function<void (juce::MemoryBlock&)>& change)
{
    const auto start = turtle.indexOf ("StateString> \"") + 14;
    const auto end = turtle.indexOfChar (start, '"');
    juce::MemoryBlock block;
    block.fromBase64Encoding (turtle.substring (start, end));
    change (block);
    return turtle.substring (0, start) + block.toBase64Encoding() + turtle.substring (end);
}

const DamagedLv2Preset damagedLv2Presets[] {
    { "cut in half", [] (const juce::String& t)
      { return t.substring (0, t.length() / 2); } },
    { "a state that is not the client's Base64", [] (const juce::String& t)
      { return t.replace ("StateString> \"", "StateString> \"not-base-64 "); } },
    { "no state under the client's key", [] (const juce::String& t)
      { return t.replace ("StateString>", "OtherString>"); } },
    { "another plug-in's state", [] (const juce::String& t)
      { return withState (t, [] (juce::MemoryBlock& b)
                          { replaceText (b, "Nordwisp>", "Othersyn>"); }); } },
    { "a damaged state block", [] (const juce::String& t)
      { return withState (t, [] (juce::MemoryBlock& b)
                          { b[0] = 'X'; }); } },
};
} // namespace

/** A preset's file read by lilv, as hosts built on it read a preset. */
static HostedLv2Instance::State lv2PresetState (const Preset& preset)
{
    const auto slug = juce::String (NordwispPresets::slug (preset));
    return HostedLv2Instance::loadState (juce::File (NORDWISP_LV2_PRESETS_BUNDLE).getChildFile (slug + ".ttl"),
                                         juce::String (NORDWISP_LV2_URI) + ":preset:" + slug);
}

// Every LV2 preset, read by lilv as a host built on it reads one (Ardour, jalv), carries the six
// values of its control ports, which the host puts into its controls, and the plug-in's state;
// restored with the port values into an instance holding another preset, the ports and the
// plug-in hold the preset's values, and keep them over the next blocks.
TEST (Lv2PresetFiles, LilvReadsTheSixPortValuesAndTheStateOfEach)
{
    for (const auto& preset : NordwispPresets::all)
    {
        SCOPED_TRACE (preset.name);
        const auto state = lv2PresetState (preset);
        ASSERT_NE (state, nullptr);

        for (size_t i = 0; i < NordwispParameters::all.size(); ++i)
        {
            const auto value = HostedLv2Instance::portValueOf (*state, NordwispParameters::all[i].id);
            ASSERT_TRUE (value.has_value()) << NordwispParameters::all[i].id;
            EXPECT_NEAR (*value, (float) preset.values[i], 1.0e-6f) << NordwispParameters::all[i].id;
        }

        HostedLv2Instance plugin;
        ASSERT_TRUE (plugin.isLoaded());
        const auto other = lv2PresetState (otherPresetThan (preset));
        ASSERT_NE (other, nullptr);
        plugin.restoreState (*other);
        plugin.run();

        plugin.restoreState (*state);

        for (int block = 0; block < 3; ++block)
            plugin.run();

        const auto held = plugin.heldValues();

        for (size_t i = 0; i < NordwispParameters::all.size(); ++i)
        {
            const auto* id = NordwispParameters::all[i].id;
            EXPECT_NEAR (plugin.port (id), (float) preset.values[i], 1.0e-6f) << id;
            ASSERT_EQ (held.count (id), 1u) << id;
            EXPECT_NEAR (held.at (id), (float) preset.values[i], 1.0e-6f) << id;
        }
    }
}

/** A preset's Turtle without the values of the control ports: the plug-in's state alone. */
static juce::String withoutPortValues (const juce::String& turtle)
{
    const auto start = turtle.indexOf ("    lv2:port [");
    const auto end = turtle.indexOf ("    state:state [");
    EXPECT_TRUE (start > 0 && end > start) << turtle;
    return start > 0 && end > start ? turtle.substring (0, start) + turtle.substring (end) : turtle;
}

// A damaged or foreign LV2 preset, given to the framework's LV2 host as a state, changes none of
// the values the instance holds. (The damage is to the plug-in's state; the preset's port values
// are taken out, as a host applies those itself, whatever the state.)
TEST (Lv2PresetFiles, DamagedOrForeignChangeNothing)
{
    PresetPlugin plugin (HostedFormat::lv2);
    ASSERT_TRUE (plugin.isLoaded()) << plugin.loadError;
    const auto& before = NordwispPresets::all.front();
    const auto damagedPreset = withoutPortValues (lv2PresetTurtleOf (NordwispPresets::all.back()));

    for (const auto& row : damagedLv2Presets)
    {
        SCOPED_TRACE (row.what);
        loadPresetFile (HostedFormat::lv2, *plugin.instance, before);
        plugin.settle (normalisedValuesOf (before));

        const auto damaged = row.damage (damagedPreset);
        ASSERT_NE (damaged, damagedPreset);
        plugin.instance->setStateInformation (damaged.toRawUTF8(), (int) damaged.getNumBytesAsUTF8());
        plugin.settle (normalisedValuesOf (before), 200);
        expectValues (plugin.values(), normalisedValuesOf (before));
    }
}
#endif

#endif
