#pragma once

// Talks to the built Nordwisp.lv2 through lilv and the bare LV2 interfaces, the way a host that is
// not built on the framework does (Ardour and jalv are built on lilv): what the framework's own
// hosting keeps to itself, the patch messages on the atom ports, is reachable here. The lilv is
// the one compiled into the framework's LV2 hosting.

#include <juce_core/juce_core.h>

#if JUCE_PLUGINHOST_LV2 && defined(NORDWISP_LV2_BUNDLE)

extern "C"
{
#include <lilv/lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/urid/urid.h>
}

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

//==============================================================================
/** A patch:Set that left the plug-in: the parameter's ID ("n_notes") and its value, with the atom
    type it came in (atom:Bool for a switch, atom:Float otherwise). Values compare equal to within
    a float's rounding: the plug-in's 0.2 comes from its normalised value.
*/
struct HostedPatchSet
{
    juce::String parameterId;
    float value = 0.0f;
    bool isBool = false;

    bool operator== (const HostedPatchSet& other) const
    {
        return parameterId == other.parameterId && isBool == other.isBool && std::abs (value - other.value) <= 1.0e-6f * juce::jmax (1.0f, std::abs (value));
    }
};

inline std::ostream& operator<< (std::ostream& os, const HostedPatchSet& set)
{
    return os << set.parameterId << (set.isBool ? " bool " : " float ") << set.value;
}

//==============================================================================
/** One instance of the built Nordwisp.lv2, instantiated, connected and activated as jalv and
    Ardour do, with patch messages to send and the patch:Set messages it answers with.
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

        for (uint32_t i = 0; i < lilv_plugin_get_num_ports (host.plugin); ++i)
        {
            const auto* port = lilv_plugin_get_port_by_index (host.plugin, i);
            const juce::String symbol (lilv_node_as_string (lilv_port_get_symbol (host.plugin, port)));

            if (symbol == "in")
                lilv_instance_connect_port (instance, i, input.data());
            else if (symbol == "out")
                lilv_instance_connect_port (instance, i, output.data());
            else if (symbol == "latency")
                lilv_instance_connect_port (instance, i, &latency);
            else if (symbol == "freeWheeling")
                lilv_instance_connect_port (instance, i, &freeWheeling);
            else if (symbol == "enabled")
                lilv_instance_connect_port (instance, i, &enabled);
            else
                lilv_instance_connect_port (instance, i, audio.emplace_back (blockSize, 0.0f).data()); // moves keep the data
        }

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

    void deactivate() { lilv_instance_deactivate (instance); }
    void activate() { lilv_instance_activate (instance); }

    /** A patch:Get for the next run: for one parameter (by its ID, or any URI), or all of them
        without one; addressed to the plug-in, or to `subject` where given.
    */
    void get (const juce::String& parameterId = {}, const juce::String& subject = {})
    {
        pending.push_back ([parameterId, subject] (LV2_Atom_Forge& forge)
                           {
            LV2_Atom_Forge_Frame frame;
            lv2_atom_forge_object (&forge, &frame, 0, map (LV2_PATCH__Get));

            if (subject.isNotEmpty())
            {
                lv2_atom_forge_key (&forge, map (LV2_PATCH__subject));
                lv2_atom_forge_urid (&forge, map (subject));
            }

            if (parameterId.isNotEmpty())
            {
                lv2_atom_forge_key (&forge, map (LV2_PATCH__property));
                lv2_atom_forge_urid (&forge, map (propertyUri (parameterId)));
            }

            lv2_atom_forge_pop (&forge, &frame); });
    }

    /** A patch:Set for the next run, with a Float value, or a Bool one for `asBool`. */
    void set (const juce::String& parameterId, float value, bool asBool = false)
    {
        pending.push_back ([parameterId, value, asBool] (LV2_Atom_Forge& forge)
                           {
            LV2_Atom_Forge_Frame frame;
            lv2_atom_forge_object (&forge, &frame, 0, map (LV2_PATCH__Set));
            lv2_atom_forge_key (&forge, map (LV2_PATCH__property));
            lv2_atom_forge_urid (&forge, map (propertyUri (parameterId)));
            lv2_atom_forge_key (&forge, map (LV2_PATCH__value));

            if (asBool)
                lv2_atom_forge_bool (&forge, value >= 0.5f);
            else
                lv2_atom_forge_float (&forge, value);

            lv2_atom_forge_pop (&forge, &frame); });
    }

    /** Runs one block with the messages sent since the last; gives back the patch:Set messages
        that came out, in order.
    */
    std::vector<HostedPatchSet> run()
    {
        prepareRun();
        runPrepared();
        return takeOutput();
    }

    /** run() in its three steps, for a test that watches the plug-in's run alone: the messages
        written into the input port, the plug-in's run, the output read.
    */
    void prepareRun()
    {
        LV2_Atom_Forge forge;
        lv2_atom_forge_init (&forge, &mapFeatureData);
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (input.data()), input.size() * sizeof (input[0]));
        LV2_Atom_Forge_Frame sequence;
        lv2_atom_forge_sequence_head (&forge, &sequence, 0);

        for (const auto& message : pending)
        {
            lv2_atom_forge_frame_time (&forge, 0);
            message (forge);
        }

        pending.clear();
        lv2_atom_forge_pop (&forge, &sequence);

        // The output's capacity, as a host hands it over
        auto* out = reinterpret_cast<LV2_Atom_Sequence*> (output.data());
        out->atom.type = map (LV2_ATOM__Chunk);
        out->atom.size = (uint32_t) (output.size() * sizeof (output[0]) - sizeof (LV2_Atom));
    }

    void runPrepared() { lilv_instance_run (instance, blockSize); }

    std::vector<HostedPatchSet> takeOutput()
    {
        auto* out = reinterpret_cast<LV2_Atom_Sequence*> (output.data());
        std::vector<HostedPatchSet> result;
        const auto prefix = juce::String (NORDWISP_LV2_URI) + ":";

        LV2_ATOM_SEQUENCE_FOREACH (out, event)
        {
            if (event->body.type != map (LV2_ATOM__Object))
                continue;

            const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);

            if (object->body.otype != map (LV2_PATCH__Set))
                continue;

            const LV2_Atom* property = nullptr;
            const LV2_Atom* value = nullptr;
            lv2_atom_object_get (object, map (LV2_PATCH__property), &property, map (LV2_PATCH__value), &value, 0);

            if (property == nullptr || property->type != map (LV2_ATOM__URID) || value == nullptr)
            {
                result.push_back ({ "(malformed)" });
                continue;
            }

            HostedPatchSet set { juce::String (unmap (reinterpret_cast<const LV2_Atom_URID*> (property)->body)).fromFirstOccurrenceOf (prefix, false, false) };

            if (value->type == map (LV2_ATOM__Bool))
                set = { set.parameterId, reinterpret_cast<const LV2_Atom_Bool*> (value)->body != 0 ? 1.0f : 0.0f, true };
            else if (value->type == map (LV2_ATOM__Float))
                set.value = reinterpret_cast<const LV2_Atom_Float*> (value)->body;
            else
                set.parameterId << " (of another type)";

            result.push_back (set);
        }

        return result;
    }

    /** The plug-in's state as a host saves it, and restoring one, as a host does on reopening a
        session or loading a preset.
    */
    using State = std::unique_ptr<LilvState, decltype (&lilv_state_free)>;

    State saveState()
    {
        return { lilv_state_new_from_instance (Host::get().plugin, instance, &mapFeatureData, nullptr, nullptr, nullptr, nullptr, getPortValue, this, 0, features.data()),
                 &lilv_state_free };
    }

    void restoreState (const LilvState& state)
    {
        lilv_state_restore (&state, instance, nullptr, nullptr, 0, features.data());
    }

    static LV2_URID map (const juce::String& uri) { return Host::get().urids.map (uri.toStdString()); }
    static juce::String unmap (LV2_URID urid) { return Host::get().urids.unmap (urid); }
    static juce::String propertyUri (const juce::String& parameterId) { return juce::String (NORDWISP_LV2_URI) + ":" + parameterId; }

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

        const char* unmap (LV2_URID urid) const { return urid >= 1 && urid <= uris.size() ? uris[urid - 1].c_str() : ""; }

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
    };

    static const void* getPortValue (const char* symbol, void* self, uint32_t* size, uint32_t* type)
    {
        auto& instance = *static_cast<HostedLv2Instance*> (self);
        *size = sizeof (float);
        *type = map (LV2_ATOM__Float);

        if (std::strcmp (symbol, "enabled") == 0)
            return &instance.enabled;

        if (std::strcmp (symbol, "freeWheeling") == 0)
            return &instance.freeWheeling;

        return nullptr;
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
    float latency = 0.0f, freeWheeling = 0.0f, enabled = 1.0f;
    std::vector<std::function<void (LV2_Atom_Forge&)>> pending;
};

#endif
