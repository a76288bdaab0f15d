#include <gtest/gtest.h>

#include "HostedPlugin.h"

namespace
{
std::unique_ptr<juce::AudioPluginInstance> loadNordwisp()
{
    return HostedPlugin::createInstance (48000.0);
}

std::vector<float> normalisedValues (juce::AudioPluginInstance& instance)
{
    std::vector<float> values;

    for (int i = 0; i < 6; ++i)
        values.push_back (instance.getParameters()[i]->getValue());

    return values;
}

void setNormalised (juce::AudioPluginInstance& instance, const std::vector<float>& values)
{
    for (int i = 0; i < 6; ++i)
        instance.getParameters()[i]->setValueNotifyingHost (values[(size_t) i]);
}

// Values the six parameters can hold exactly: Density 7, Discard on, Synch off, Staccato 0.5,
// Velocity 127, Octave -1.
const std::vector<float> savedValues { 6.0f / 9.0f, 1.0f, 0.0f, 0.5f, 1.0f, 0.0f };
const std::vector<float> otherValues { 0.0f, 0.0f, 1.0f, 0.1f, 0.0f, 1.0f };

/** The component's own state block as the host stores it, taken out of the hosting layer's
    wrapper around the component and controller states.
*/
juce::MemoryBlock componentStateOf (const juce::MemoryBlock& hostState)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    juce::MemoryBlock component;

    if (xml != nullptr)
        if (auto* child = xml->getChildByName ("IComponent"))
            component.fromBase64Encoding (child->getAllSubText());

    return component;
}

void expectValuesNear (const std::vector<float>& actual, const std::vector<float>& expected)
{
    ASSERT_EQ (actual.size(), expected.size());

    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR (actual[i], expected[i], 1.0e-6f) << "parameter " << i;
}
} // namespace

TEST (StateHosted, SavedValuesComeBackAfterEveryParameterChanged)
{
    auto instance = loadNordwisp();
    ASSERT_NE (instance, nullptr);

    setNormalised (*instance, savedValues);
    juce::MemoryBlock saved;
    instance->getStateInformation (saved);

    setNormalised (*instance, otherValues);
    expectValuesNear (normalisedValues (*instance), otherValues);

    instance->setStateInformation (saved.getData(), (int) saved.getSize());
    expectValuesNear (normalisedValues (*instance), savedValues);
}

TEST (StateHosted, StateSavedByOneInstanceRestoresIntoAFreshOne)
{
    auto first = loadNordwisp();
    ASSERT_NE (first, nullptr);
    setNormalised (*first, savedValues);
    juce::MemoryBlock saved;
    first->getStateInformation (saved);
    first.reset();

    auto second = loadNordwisp();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (saved.getData(), (int) saved.getSize());
    expectValuesNear (normalisedValues (*second), savedValues);
}

TEST (StateHosted, HostStoresTheXmlBlockFollowedByTheWrapperTrailer)
{
    auto instance = loadNordwisp();
    ASSERT_NE (instance, nullptr);

    juce::MemoryBlock saved;
    instance->getStateInformation (saved);
    const auto component = componentStateOf (saved);
    ASSERT_GT (component.getSize(), 9u + 8u + 8u + 15u);

    const auto* bytes = static_cast<const char*> (component.getData());
    EXPECT_EQ (0, std::memcmp (bytes, "VC2!", 4));

    // No VST2-compatible header in front, and the framework's private-data trailer behind.
    const auto xmlLength = (size_t) juce::ByteOrder::littleEndianInt (bytes + 4);
    const auto blockSize = xmlLength + 9;
    ASSERT_LT (blockSize, component.getSize());
    EXPECT_EQ (bytes[blockSize - 1], 0);
    EXPECT_TRUE (juce::String (bytes + 8, xmlLength).startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Nordwisp><PARAM id=\"clear_midi\""));
    EXPECT_EQ (juce::ByteOrder::littleEndianInt64 (bytes + blockSize), 0);
    EXPECT_EQ (juce::String (bytes + component.getSize() - 15, 15), "JUCEPrivateData");
}

TEST (StateHosted, DamagedComponentStateChangesNothing)
{
    auto instance = loadNordwisp();
    ASSERT_NE (instance, nullptr);
    setNormalised (*instance, savedValues);

    juce::MemoryBlock saved;
    instance->getStateInformation (saved);
    auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (xml, nullptr);

    // The component's block replaced by a foreign one; the controller's state left out so that
    // only the component's restore could change anything.
    juce::MemoryBlock foreign ("RIFF\x10\0\0\0garbage!", 15);
    xml->getChildByName ("IComponent")->deleteAllTextElements();
    xml->getChildByName ("IComponent")->addTextElement (foreign.toBase64Encoding());
    xml->removeChildElement (xml->getChildByName ("IEditController"), true);

    juce::MemoryBlock damaged;
    juce::AudioProcessor::copyXmlToBinary (*xml, damaged);

    setNormalised (*instance, otherValues);
    instance->setStateInformation (damaged.getData(), (int) damaged.getSize());
    expectValuesNear (normalisedValues (*instance), otherValues);
}

TEST (StateHosted, ValueRestoredToTheDefaultIsWrittenByLaterSaves)
{
    // Velocity is at its default already, and the restored child gives it no value.
    auto instance = loadNordwisp();
    ASSERT_NE (instance, nullptr);

    juce::MemoryBlock saved;
    instance->getStateInformation (saved);
    auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (xml, nullptr);

    juce::MemoryBlock component;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML ("<Nordwisp><PARAM id=\"velocity\"/></Nordwisp>"), component);
    xml->getChildByName ("IComponent")->deleteAllTextElements();
    xml->getChildByName ("IComponent")->addTextElement (component.toBase64Encoding());
    xml->removeChildElement (xml->getChildByName ("IEditController"), true);

    juce::MemoryBlock restored;
    juce::AudioProcessor::copyXmlToBinary (*xml, restored);
    instance->setStateInformation (restored.getData(), (int) restored.getSize());

    juce::MemoryBlock again;
    instance->getStateInformation (again);
    const auto block = componentStateOf (again);
    const auto state = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (state, nullptr);
    EXPECT_EQ (state->getNumChildElements(), 6);

    for (auto* param : state->getChildIterator())
        EXPECT_TRUE (param->hasAttribute ("id") && param->hasAttribute ("value")) << param->toString();

    ASSERT_NE (state->getChildByAttribute ("id", "velocity"), nullptr);
    EXPECT_EQ (state->getChildByAttribute ("id", "velocity")->getStringAttribute ("value"), "100.0");
}
