#pragma once

#include <lv2/core/lv2.h>
#include <lv2/ui/ui.h>

//==============================================================================
/** Nordwisp.lv2's LV2 layer, as the module's two entry points hand it out (NordwispLv2Entry.cpp).
    The layer is compiled with the plug-in's own code; this header needs no framework.
*/
namespace NordwispLv2
{
/** The plug-in's descriptor, for the plug-in `pluginUri` (a string that lives as long as the
    module).
*/
const LV2_Descriptor* pluginDescriptor (const char* pluginUri);

/** The descriptor of its window, whose URI is the plug-in's followed by ":UI": the plug-in's window (the processor's
    editor) in the host's parent window, with access to the plug-in's instance. A control turned
    in it is written to its parameter's port within a ui:touch gesture, so that hosts record
    automation in their Write and Touch modes; the host's changes reach it through the parameters.
*/
const LV2UI_Descriptor* uiDescriptor (const char* pluginUri);
} // namespace NordwispLv2
