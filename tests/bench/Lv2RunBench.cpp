// Instructions per run() of an LV2 plug-in in a lilv host, as Ardour and jalv run it: 48 kHz,
// 120 bpm in 4/4, a C major triad played in the first block, then four bars. Measured under
// callgrind, which counts the instructions inside measuredRun() only (scripts/bench-lv2-run.sh
// runs it for Nordwisp.lv2 and x42's MIDI Chord and MIDI Thru and prints the table; see
// docs/performance.md).
//
//   NordwispLv2RunBench <plug-in URI> <frames> <every|change> [held|staccato] [inplace|separate]
//
// every: a time:Position in every block; change: only in the first (hosts send it when the
// transport changes). held: Nordwisp's Staccato 0, the chord sounds to the bar line; staccato:
// 0.5, released half-way. inplace: the audio output is the input's buffer (as Ardour hands it);
// separate: buffers of their own (as jalv does).

#include <juce_core/juce_core.h>

extern "C"
{
#include <lilv/lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>
}

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
std::vector<std::string> uris;

LV2_URID map (LV2_URID_Map_Handle, const char* uri)
{
    for (size_t i = 0; i < uris.size(); ++i)
        if (uris[i] == uri)
            return (LV2_URID) i + 1;

    uris.emplace_back (uri);
    return (LV2_URID) uris.size();
}

LV2_URID_Map mapData { nullptr, map };

// Not inlined: callgrind counts what runs inside it (--toggle-collect=measuredRun).
__attribute__ ((noinline)) void measuredRun (LilvInstance* instance, uint32_t frames)
{
    lilv_instance_run (instance, frames);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 4)
    {
        std::fprintf (stderr, "usage: NordwispLv2RunBench <plug-in URI> <frames> <every|change> [held|staccato] [inplace|separate]\n");
        return 2;
    }

    const std::string pluginUri (argv[1]);
    const auto frames = (uint32_t) std::atoi (argv[2]);
    const bool everyBlock = std::string (argv[3]) == "every";
    const bool staccato = argc > 4 && std::string (argv[4]) == "staccato";
    const bool inPlace = argc <= 5 || std::string (argv[5]) != "separate";
    constexpr double sampleRate = 48000.0, bpm = 120.0;
    constexpr int64_t totalSamples = 4 * 96000; // four bars

    auto* world = lilv_world_new();
    lilv_world_load_all (world); // LV2_PATH: the built bundle and the system's
    auto* uriNode = lilv_new_uri (world, pluginUri.c_str());
    const auto* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uriNode);

    if (plugin == nullptr)
    {
        std::fprintf (stderr, "no plug-in %s\n", pluginUri.c_str());
        return 1;
    }

    const int32_t maxBlock = (int32_t) frames;
    const LV2_Options_Option options[] {
        { LV2_OPTIONS_INSTANCE, 0, map (nullptr, LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), map (nullptr, LV2_ATOM__Int), &maxBlock },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    LV2_Feature mapFeature { LV2_URID__map, &mapData };
    LV2_Feature optionsFeature { LV2_OPTIONS__options, const_cast<LV2_Options_Option*> (options) };
    LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    const LV2_Feature* features[] { &mapFeature, &optionsFeature, &boundedFeature, nullptr };

    auto* instance = lilv_plugin_instantiate (plugin, sampleRate, features);

    if (instance == nullptr)
    {
        std::fprintf (stderr, "cannot instantiate %s\n", pluginUri.c_str());
        return 1;
    }

    // Every port connected, as a host connects them: controls at their defaults.
    std::vector<uint64_t> input (2048), output (2048); // 16 KiB each, 8-byte aligned
    std::vector<std::vector<float>> audio;
    const auto numPorts = lilv_plugin_get_num_ports (plugin);
    std::vector<float> controls (numPorts, 0.0f);
    auto* audioClass = lilv_new_uri (world, LV2_CORE__AudioPort);
    auto* atomClass = lilv_new_uri (world, LV2_ATOM__AtomPort);
    auto* inputClass = lilv_new_uri (world, LV2_CORE__InputPort);
    std::vector<float> inPlaceBuffers[2] { std::vector<float> (frames, 0.0f), std::vector<float> (frames, 0.0f) };
    int audioInputs = 0, audioOutputs = 0;
    audio.reserve (numPorts);

    for (uint32_t i = 0; i < numPorts; ++i)
    {
        const auto* port = lilv_plugin_get_port_by_index (plugin, i);
        const bool isInput = lilv_port_is_a (plugin, port, inputClass);
        const std::string symbol (lilv_node_as_string (lilv_port_get_symbol (plugin, port)));

        if (lilv_port_is_a (plugin, port, atomClass))
        {
            lilv_instance_connect_port (instance, i, isInput ? input.data() : output.data());
        }
        else if (lilv_port_is_a (plugin, port, audioClass))
        {
            auto& count = isInput ? audioInputs : audioOutputs;

            if (inPlace && count < 2)
                lilv_instance_connect_port (instance, i, inPlaceBuffers[count].data());
            else
                lilv_instance_connect_port (instance, i, audio.emplace_back (frames, 0.0f).data());

            ++count;
        }
        else
        {
            LilvNode* defaultValue = nullptr;
            lilv_port_get_range (plugin, port, &defaultValue, nullptr, nullptr);
            controls[i] = defaultValue != nullptr ? lilv_node_as_float (defaultValue) : 0.0f;
            lilv_node_free (defaultValue);

            if (symbol == "staccato")
                controls[i] = staccato ? 0.5f : 0.0f;

            lilv_instance_connect_port (instance, i, &controls[i]);
        }
    }

    lilv_instance_activate (instance);

    LV2_Atom_Forge forge;
    lv2_atom_forge_init (&forge, &mapData);
    const auto midiEvent = map (nullptr, LV2_MIDI__MidiEvent);
    const auto key = [] (const char* uri)
    { return map (nullptr, uri); };
    const auto samplesPerBeat = sampleRate * 60.0 / bpm;
    int64_t runs = 0;

    for (int64_t sample = 0; sample < totalSamples; sample += frames)
    {
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (input.data()), input.size() * sizeof (uint64_t));
        LV2_Atom_Forge_Frame sequence;
        lv2_atom_forge_sequence_head (&forge, &sequence, 0);

        if (everyBlock || sample == 0)
        {
            // As Ardour sends it: the sample, the speed, the bar and the beats into it.
            const auto beats = (double) sample / samplesPerBeat;
            const auto bar = (int64_t) (beats / 4.0);
            lv2_atom_forge_frame_time (&forge, 0);
            LV2_Atom_Forge_Frame object;
            lv2_atom_forge_object (&forge, &object, 0, key (LV2_TIME__Position));
            lv2_atom_forge_key (&forge, key (LV2_TIME__frame));
            lv2_atom_forge_long (&forge, sample);
            lv2_atom_forge_key (&forge, key (LV2_TIME__speed));
            lv2_atom_forge_float (&forge, 1.0f);
            lv2_atom_forge_key (&forge, key (LV2_TIME__bar));
            lv2_atom_forge_long (&forge, bar);
            lv2_atom_forge_key (&forge, key (LV2_TIME__barBeat));
            lv2_atom_forge_float (&forge, (float) (beats - 4.0 * (double) bar));
            lv2_atom_forge_key (&forge, key (LV2_TIME__beatUnit));
            lv2_atom_forge_int (&forge, 4);
            lv2_atom_forge_key (&forge, key (LV2_TIME__beatsPerBar));
            lv2_atom_forge_float (&forge, 4.0f);
            lv2_atom_forge_key (&forge, key (LV2_TIME__beatsPerMinute));
            lv2_atom_forge_float (&forge, (float) bpm);
            lv2_atom_forge_pop (&forge, &object);
        }

        if (sample == 0)
        {
            for (const uint8_t note : { 60, 64, 67 })
            {
                const uint8_t bytes[] { 0x90, note, 90 };
                lv2_atom_forge_frame_time (&forge, 0);
                lv2_atom_forge_atom (&forge, sizeof (bytes), midiEvent);
                lv2_atom_forge_write (&forge, bytes, sizeof (bytes));
            }
        }

        lv2_atom_forge_pop (&forge, &sequence);

        auto* out = reinterpret_cast<LV2_Atom_Sequence*> (output.data());
        out->atom.type = map (nullptr, LV2_ATOM__Chunk);
        out->atom.size = (uint32_t) (output.size() * sizeof (uint64_t) - sizeof (LV2_Atom));

        // The first block (instantiation's aftermath, the triad) is not counted.
        if (sample == 0)
        {
            lilv_instance_run (instance, frames);
        }
        else
        {
            measuredRun (instance, frames);
            ++runs;
        }
    }

    std::printf ("runs %lld\n", (long long) runs);

    lilv_instance_deactivate (instance);
    lilv_instance_free (instance);
    lilv_node_free (audioClass);
    lilv_node_free (atomClass);
    lilv_node_free (inputClass);
    lilv_node_free (uriNode);
    lilv_world_free (world);
    return 0;
}
