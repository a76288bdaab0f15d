#pragma once

// The formats a hosted test runs through: each table of hosted tests is one value-parameterised
// suite, instantiated over the formats this build makes.

#include "HostedPlugin.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

/** The formats built here: the VST3 everywhere, the LV2 where it is built (Linux). */
inline std::vector<HostedFormat> builtHostedFormats()
{
#if JUCE_PLUGINHOST_LV2 && defined(NORDWISP_LV2_BUNDLE)
    return { HostedFormat::vst3, HostedFormat::lv2 };
#else
    return { HostedFormat::vst3 };
#endif
}

inline const char* hostedFormatName (HostedFormat format)
{
    return format == HostedFormat::lv2 ? "Lv2" : "Vst3";
}

inline void PrintTo (HostedFormat format, std::ostream* stream)
{
    *stream << hostedFormatName (format);
}

/** Names a suite's instances by format: "Formats/EditorHosted.Opens.../Lv2". */
struct HostedFormatName
{
    std::string operator() (const testing::TestParamInfo<HostedFormat>& info) const { return hostedFormatName (info.param); }
};
