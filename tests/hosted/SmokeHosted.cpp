/*
 * Scans the VST3 bundle for plug-in descriptions, then creates an instance from the only one and
 * checks its name.
 */
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

TEST (HostedSmoke, Loads)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, NORDWISP_VST3_BUNDLE);
    // Fatal, because an empty list would make types[0] null below.
    ASSERT_EQ (types.size(), 1);
    juce::String error;
    auto instance = format.createInstanceFromDescription (*types[0], 44100.0, 512, error);
    ASSERT_NE (instance, nullptr) << error;
    EXPECT_EQ (instance->getName(), "Nordwisp");
}
