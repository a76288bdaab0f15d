/*
 * Adapts LV2's tables of C functions to NordwispLv2Plugin: each captureless lambda turns the
 * opaque handle back into the object and forwards the call. The host holds the raw pointer
 * released at instantiation until cleanup wraps it in a temporary unique_ptr, which deletes it.
 */
#include "NordwispLv2.h"
#include "NordwispLv2Plugin.h"

#include <cstring>

namespace
{
NordwispLv2Plugin& instance (LV2_Handle handle) { return *static_cast<NordwispLv2Plugin*> (handle); }

const void* extensionData (const char* uri)
{
    // Static, because the host keeps using the returned pointer after this call.
    static const LV2_State_Interface state {
        [] (LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle storeHandle, uint32_t, const LV2_Feature* const*)
        { return instance (handle).save (store, storeHandle); },
        [] (LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle retrieveHandle, uint32_t, const LV2_Feature* const*)
        { return instance (handle).restore (retrieve, retrieveHandle); }
    };

    return std::strcmp (uri, LV2_STATE__interface) == 0 ? &state : nullptr;
}
} // namespace

const LV2_Descriptor* NordwispLv2::pluginDescriptor (const char* pluginUri)
{
    // Filled in on the first call only, so later calls return the same descriptor with the first
    // URI. An empty result from create() releases to a null handle, which tells the host that
    // instantiation failed.
    static const LV2_Descriptor descriptor {
        pluginUri,
        [] (const LV2_Descriptor* self, double sampleRate, const char*, const LV2_Feature* const* features) -> LV2_Handle
        { return NordwispLv2Plugin::create (self->URI, sampleRate, features).release(); },
        [] (LV2_Handle handle, uint32_t port, void* data)
        { instance (handle).connect (port, data); },
        [] (LV2_Handle handle)
        { instance (handle).activate(); },
        [] (LV2_Handle handle, uint32_t numSamples)
        { instance (handle).run (numSamples); },
        [] (LV2_Handle handle)
        { instance (handle).deactivate(); },
        [] (LV2_Handle handle)
        { std::unique_ptr<NordwispLv2Plugin> { &instance (handle) }; },
        extensionData
    };

    return &descriptor;
}
