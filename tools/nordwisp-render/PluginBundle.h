#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

/** The plug-in loaded from a VST3 or LV2 bundle. An LV2 bundle is a folder whose name ends in
    ".lv2" or that holds a manifest.ttl: the plug-in its manifest declares is loaded from exactly
    that bundle, even where another with the same URI is installed. Anything else is taken as a
    VST3 bundle. The instance goes before its format: an LV2 instance uses the format's world.
*/
struct LoadedPlugin
{
    std::unique_ptr<juce::AudioPluginFormat> format;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    bool isLv2 = false;

    /** Fails with "not a loadable VST3 bundle: PATH" (or LV2), and why where that is known. */
    juce::Result open (const juce::File& bundle, double sampleRate, int blockSize);
};
