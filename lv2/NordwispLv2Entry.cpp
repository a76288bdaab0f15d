// Nordwisp.lv2's two entry points: the plug-in and its window. NORDWISP_LV2_URI is the plug-in's
// URI, which host sessions store (the build sets it, cmake/NordwispLv2.cmake).

#include "NordwispLv2.h"

extern "C"
{
    LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
    {
        return index == 0 ? NordwispLv2::pluginDescriptor (NORDWISP_LV2_URI) : nullptr;
    }

    LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (uint32_t index)
    {
        return index == 0 ? NordwispLv2::uiDescriptor (NORDWISP_LV2_URI) : nullptr;
    }
}
