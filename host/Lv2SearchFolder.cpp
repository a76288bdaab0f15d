#include "Lv2SearchFolder.h"

#if JUCE_PLUGINHOST_LV2
#include <cstdlib>
#include <optional>
#include <string>

namespace
{
// Made by mkdtemp, which creates a new folder or fails: processes running side by side each get
// their own, and none removes another's when it ends.
juce::File makeFolder()
{
    auto name = juce::File::getSpecialLocation (juce::File::tempDirectory)
                    .getChildFile ("nordwisp-lv2-XXXXXX")
                    .getFullPathName()
                    .toStdString();

    if (mkdtemp (name.data()) == nullptr)
        return {};

    return juce::File (name);
}
} // namespace

Lv2SearchFolder::Lv2SearchFolder (const std::vector<juce::File>& bundles) :
    folder (makeFolder())
{
    ready = folder != juce::File();

    for (const auto& bundle : bundles)
        ready = ready && bundle.createSymbolicLink (folder.getChildFile (bundle.getFileName()), false);
}

Lv2SearchFolder::~Lv2SearchFolder()
{
    if (folder != juce::File())
        folder.deleteRecursively (false);
}

std::unique_ptr<juce::LV2PluginFormat> Lv2SearchFolder::createFormat() const
{
    const auto* previous = std::getenv ("LV2_PATH");
    const auto saved = previous != nullptr ? std::optional<std::string> (previous) : std::nullopt;

    // Without its folder the format reads none at all rather than the default ones.
    const auto path = folder != juce::File() ? folder.getFullPathName() : juce::String ("/nonexistent/nordwisp-lv2");
    setenv ("LV2_PATH", path.toRawUTF8(), 1);
    auto format = std::make_unique<juce::LV2PluginFormat>();

    if (saved.has_value())
        setenv ("LV2_PATH", saved->c_str(), 1);
    else
        unsetenv ("LV2_PATH");

    return format;
}
#endif
