#pragma once

// Talks to the built Nordwisp.lv2 through lilv and the bare LV2 interfaces, the way a host that is
// not built on the framework does (Ardour and jalv are built on lilv): the parameters' control
// ports are plain floats the host sets and reads, and what the plug-in itself holds is read from
// its state, as a host saves it. The lilv is the one compiled into the framework's LV2 hosting.

#include <juce_audio_processors/juce_audio_processors.h>

#if JUCE_PLUGINHOST_LV2 && defined(NORDWISP_LV2_BUNDLE)

extern "C"
{
#include <lilv/lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
}

#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

//==============================================================================
/** One instance of the built Nordwisp.lv2, instantiated, connected and activated as jalv and
    Ardour do, with a float of its own for every control port.
*/
class HostedLv2Instance
{
public:
    static constexpr uint32_t blockSize = 256;

    explicit HostedLv2Instance (double sampleRate = 48000.0)
    {
        auto& host = Host::get();

        if (host.plugin == nullptr)
            return;

        features = { &mapFeature, &optionsFeature, &boundedBlockLengthFeature, nullptr };
        instance = lilv_plugin_instantiate (host.plugin, sampleRate, features.data());

        if (instance == nullptr)
            return;

        const auto numPorts = lilv_plugin_get_num_ports (host.plugin);
        controls.resize (numPorts, 0.0f);
        auto* controlPortClass = lilv_new_uri (host.world, LV2_CORE__ControlPort);

        for (uint32_t i = 0; i < numPorts; ++i)
        {
            const auto* port = lilv_plugin_get_port_by_index (host.plugin, i);
            const std::string symbol (lilv_node_as_string (lilv_port_get_symbol (host.plugin, port)));

            if (symbol == "in")
            {
                lilv_instance_connect_port (instance, i, input.data());
            }
            else if (symbol == "out")
            {
                lilv_instance_connect_port (instance, i, output.data());
            }
            else if (lilv_port_is_a (host.plugin, port, controlPortClass))
            {
                // A host puts the declared default into a control port before the first block.
                LilvNode* defaultValue = nullptr;
                lilv_port_get_range (host.plugin, port, &defaultValue, nullptr, nullptr);
                controls[i] = defaultValue != nullptr ? lilv_node_as_float (defaultValue) : 0.0f;
                lilv_node_free (defaultValue);

                portIndices[symbol] = i;
                lilv_instance_connect_port (instance, i, &controls[i]);
            }
            else
            {
                lilv_instance_connect_port (instance, i, audio.emplace_back (blockSize, 0.0f).data()); // moves keep the data
            }
        }

        lilv_node_free (controlPortClass);
        lilv_instance_activate (instance);
    }

    ~HostedLv2Instance()
    {
        if (instance != nullptr)
        {
            lilv_instance_deactivate (instance);
            lilv_instance_free (instance);
        }
    }

    bool isLoaded() const { return instance != nullptr; }

    /** The host's side of a control port ("n_notes", "enabled"): what the host's control shows. */
    float& port (const std::string& symbol)
    {
        static float none = 0.0f;
        const auto it = portIndices.find (symbol);
        return it != portIndices.end() ? controls[it->second] : none;
    }

    bool hasPort (const std::string& symbol) const { return portIndices.count (symbol) != 0; }

    /** Runs one block. */
    void run()
    {
        prepareRun();
        runPrepared();
    }

    /** run() in its two steps, for a test that watches the plug-in's run alone. */
    void prepareRun()
    {
        LV2_Atom_Forge forge;
        lv2_atom_forge_init (&forge, &mapFeatureData);
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (input.data()), input.size() * sizeof (input[0]));
        LV2_Atom_Forge_Frame sequence;
        lv2_atom_forge_sequence_head (&forge, &sequence, 0);
        lv2_atom_forge_pop (&forge, &sequence);

        // The output's capacity, as a host hands it over
        auto* out = reinterpret_cast<LV2_Atom_Sequence*> (output.data());
        out->atom.type = map (LV2_ATOM__Chunk);
        out->atom.size = (uint32_t) (output.size() * sizeof (output[0]) - sizeof (LV2_Atom));
    }

    void runPrepared() { lilv_instance_run (instance, blockSize); }

    /** What the plug-in holds, parameter ID to value in the parameter's own units, as its state
        (which the plug-in writes itself) says; empty where it gives none.
    */
    std::map<juce::String, float> heldValues() const
    {
        const auto* interface = static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (instance, LV2_STATE__interface));

        if (interface == nullptr)
            return {};

        juce::String text;
        interface->save (
            lilv_instance_get_handle (instance),
            [] (LV2_State_Handle handle, uint32_t, const void* value, size_t size, uint32_t type, uint32_t)
            {
                if (type == map (LV2_ATOM__String))
                    *static_cast<juce::String*> (handle) = juce::String::fromUTF8 (static_cast<const char*> (value), (int) size - 1);

                return (LV2_State_Status) LV2_STATE_SUCCESS;
            },
            &text,
            0,
            features.data());

        juce::MemoryBlock block;
        block.fromBase64Encoding (text);
        std::map<juce::String, float> result;

        if (const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize()))
            for (const auto* child : xml->getChildWithTagNameIterator ("PARAM"))
                result[child->getStringAttribute ("id")] = (float) child->getDoubleAttribute ("value");

        return result;
    }

    /** The plug-in's state as a host saves it (with the control ports' values), and restoring one:
        with the ports' values put back first, as hosts do on reopening a session, or the
        plug-in's own state alone, as from a session of a host that kept no port values.
    */
    using State = std::unique_ptr<LilvState, decltype (&lilv_state_free)>;

    State saveState()
    {
        return { lilv_state_new_from_instance (Host::get().plugin, instance, &mapFeatureData, nullptr, nullptr, nullptr, nullptr, getPortValue, this, 0, features.data()),
                 &lilv_state_free };
    }

    void restoreState (const LilvState& state, bool withPortValues = true)
    {
        lilv_state_restore (&state, instance, withPortValues ? setPortValue : nullptr, this, 0, features.data());
    }

    /** The state that a preset file describes for its subject (the preset's URI), as a host reads
        it (the port values and the plug-in's state), or none where lilv cannot read one.
    */
    static State loadState (const juce::File& file, const juce::String& subjectUri)
    {
        auto& host = Host::get();
        auto* subject = lilv_new_uri (host.world, subjectUri.toRawUTF8());
        State state { lilv_state_new_from_file (host.world, &host.mapFeatureData, subject, file.getFullPathName().toRawUTF8()), &lilv_state_free };
        lilv_node_free (subject);
        return state;
    }

    /** A state's value for a port, as a host that sets its controls from a preset reads it. */
    static std::optional<float> portValueOf (const LilvState& state, const std::string& symbol)
    {
        struct Query
        {
            const std::string& symbol;
            std::optional<float> result;
        } query { symbol, {} };

        lilv_state_emit_port_values (
            &state,
            [] (const char* portSymbol, void* user, const void* value, uint32_t size, uint32_t type)
            {
                auto& q = *static_cast<Query*> (user);

                if (q.symbol == portSymbol && size == sizeof (float) && type == map (LV2_ATOM__Float))
                {
                    float v;
                    std::memcpy (&v, value, sizeof (float));
                    q.result = v;
                }
            },
            &query);

        return query.result;
    }

    static LV2_URID map (const juce::String& uri) { return Host::get().urids.map (uri.toStdString()); }

    /** The description's default of a control port, as lilv reads it. */
    static float defaultOf (const std::string& symbol)
    {
        auto& host = Host::get();
        auto* symbolNode = lilv_new_string (host.world, symbol.c_str());
        const auto* port = lilv_plugin_get_port_by_symbol (host.plugin, symbolNode);
        lilv_node_free (symbolNode);

        if (port == nullptr)
            return -1.0e9f;

        LilvNode* defaultValue = nullptr;
        lilv_port_get_range (host.plugin, port, &defaultValue, nullptr, nullptr);
        const auto result = defaultValue != nullptr ? lilv_node_as_float (defaultValue) : -1.0e9f;
        lilv_node_free (defaultValue);
        return result;
    }

private:
    /** URIDs as a host hands them out: one number per URI, for the life of the process. */
    struct UridMap
    {
        LV2_URID map (const std::string& uri)
        {
            for (size_t i = 0; i < uris.size(); ++i)
                if (uris[i] == uri)
                    return (LV2_URID) i + 1;

            uris.push_back (uri);
            return (LV2_URID) uris.size();
        }

        std::vector<std::string> uris;
    };

    /** The lilv world with the built bundle, and the URID map, shared by the instances (a
        state saved from one instance restores into another with the same URIDs).
    */
    struct Host
    {
        static Host& get()
        {
            static Host host;
            return host;
        }

        Host()
        {
            const auto bundleUri = "file://" + juce::File (NORDWISP_LV2_BUNDLE).getFullPathName() + "/";
            auto* bundle = lilv_new_uri (world, bundleUri.toRawUTF8());
            lilv_world_load_bundle (world, bundle);
            lilv_node_free (bundle);

            auto* uri = lilv_new_uri (world, NORDWISP_LV2_URI);
            plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
            lilv_node_free (uri);
        }

        ~Host() { lilv_world_free (world); }

        LilvWorld* world = lilv_world_new();
        const LilvPlugin* plugin = nullptr;
        UridMap urids;
        LV2_URID_Map mapFeatureData { nullptr, [] (LV2_URID_Map_Handle, const char* uri)
                                      { return map (uri); } };
    };

    static const void* getPortValue (const char* symbol, void* self, uint32_t* size, uint32_t* type)
    {
        auto& instance = *static_cast<HostedLv2Instance*> (self);
        *size = sizeof (float);
        *type = map (LV2_ATOM__Float);
        return instance.hasPort (symbol) ? &instance.port (symbol) : nullptr;
    }

    static void setPortValue (const char* symbol, void* self, const void* value, uint32_t size, uint32_t type)
    {
        auto& instance = *static_cast<HostedLv2Instance*> (self);

        if (instance.hasPort (symbol) && size == sizeof (float) && type == map (LV2_ATOM__Float))
            std::memcpy (&instance.port (symbol), value, sizeof (float));
    }

    LV2_URID_Map mapFeatureData { this, [] (LV2_URID_Map_Handle, const char* uri)
                                  { return map (uri); } };
    const int32_t maxBlockLength = (int32_t) blockSize;
    const LV2_Options_Option options[2] {
        { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), map (LV2_ATOM__Int), &maxBlockLength },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    LV2_Feature mapFeature { LV2_URID__map, &mapFeatureData };
    LV2_Feature optionsFeature { LV2_OPTIONS__options, const_cast<LV2_Options_Option*> (options) };
    LV2_Feature boundedBlockLengthFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    std::vector<const LV2_Feature*> features;

    LilvInstance* instance = nullptr;
    std::vector<std::vector<float>> audio;
    std::vector<uint64_t> input = std::vector<uint64_t> (8192), output = std::vector<uint64_t> (8192); // 64 KiB each, 8-byte aligned
    std::vector<float> controls;                                                                       // by port index; the latency port's too
    std::map<std::string, uint32_t> portIndices;                                                       // the control ports, by symbol
};

#endif
