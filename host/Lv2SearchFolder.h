#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

#if JUCE_PLUGINHOST_LV2
/** A folder of links to the given LV2 bundles, and the framework's LV2 hosting made to read only
    them.

    The framework's LV2 world reads its search path once, when the format is made, and of two
    bundles with one plug-in URI the first one read wins; a user's ~/.lv2 or an installed package
    may hold another copy of the same plug-in, and other packages relabel the core classes. The
    format is made with LV2_PATH naming this folder alone (patches/juce-lv2-host-lv2-path.patch),
    so it sees nothing else. (Reading the folder afterwards instead would rescan, on which the
    framework's lilv leaks.) The folder is removed when this is destroyed.
*/
class Lv2SearchFolder
{
public:
    explicit Lv2SearchFolder (const std::vector<juce::File>& bundles);
    ~Lv2SearchFolder();

    /** False when the folder or a link could not be made. */
    bool isReady() const noexcept { return ready; }

    /** The framework's LV2 hosting, reading only this folder's bundles. LV2_PATH is set to it
        while the format is made and put back at once.
    */
    std::unique_ptr<juce::LV2PluginFormat> createFormat() const;

    const juce::File folder;

private:
    bool ready = false;

    JUCE_DECLARE_NON_COPYABLE (Lv2SearchFolder)
};
#endif
