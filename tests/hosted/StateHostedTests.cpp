#include <gtest/gtest.h>

#include "HostedFormats.h"

#include <cstring>

namespace
{
// The six in the plug-in's order, found by name: the LV2 host lists them in another order.
const char* const userParameterNames[] { "Density", "Discard Notes", "Synch Time", "Staccato", "Velocity", "Octave" };

// Values the six parameters can hold exactly: Density 7, Discard on, Synch off, Staccato 0.5,
// Velocity 127, Octave -1.
const std::vector<float> savedValues { 6.0f / 9.0f, 1.0f, 0.0f, 0.5f, 1.0f, 0.0f };
const std::vector<float> otherValues { 0.0f, 0.0f, 1.0f, 0.1f, 0.0f, 1.0f };

/** A prepared instance of the format's bundle. The LV2 host learns the plug-in's values from the
    blocks it runs, so every change here is followed by one.
*/
struct StatePlugin : HostedPlugin
{
    explicit StatePlugin (HostedFormat formatIn) :
        HostedPlugin (formatIn),
        format (formatIn)
    {
        if (isLoaded())
            prepare (48000.0, 512);
    }

    std::vector<float> values()
    {
        std::vector<float> result;

        for (const auto* name : userParameterNames)
            result.push_back (findParameter (name)->getValue());

        return result;
    }

    void setValues (const std::vector<float>& values)
    {
        for (size_t i = 0; i < values.size(); ++i)
            setParameter (userParameterNames[i], values[i]);

        processBlock (512);
    }

    juce::MemoryBlock save() const
    {
        juce::MemoryBlock state;
        instance->getStateInformation (state);
        return state;
    }

    void restore (const juce::MemoryBlock& state)
    {
        instance->setStateInformation (state.getData(), (int) state.getSize());
        processBlock (512);
    }

    const HostedFormat format;
};

/** Where the plug-in's own block sits in the state its host keeps: the VST3 host's XML holds the
    component's block in Base64, the LV2 state holds it as Base64 text under the key
    <urn:brelmor:nordwisp:StateString>.
*/
juce::Range<int> lv2BlockTextRange (const juce::String& text)
{
    const auto key = text.indexOf ("StateString>");

    if (key < 0)
        return {};

    const auto start = text.indexOfChar (key, '"') + 1;
    return { start, text.indexOfChar (start, '"') };
}

juce::MemoryBlock pluginBlockOf (HostedFormat format, const juce::MemoryBlock& hostState)
{
    juce::MemoryBlock block;

    if (format == HostedFormat::lv2)
    {
        const auto text = hostState.toString();
        const auto range = lv2BlockTextRange (text);

        if (! range.isEmpty())
            block.fromBase64Encoding (text.substring (range.getStart(), range.getEnd()));

        return block;
    }

    const auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());

    if (xml != nullptr)
        if (auto* child = xml->getChildByName ("IComponent"))
            block.fromBase64Encoding (child->getAllSubText());

    return block;
}

/** The host's state with the plug-in's block replaced. Of the VST3's, the controller's state is
    left out, so that only the component's restore could change anything.
*/
juce::MemoryBlock withPluginBlock (HostedFormat format, const juce::MemoryBlock& hostState, const juce::MemoryBlock& block)
{
    juce::MemoryBlock result;

    if (format == HostedFormat::lv2)
    {
        const auto text = hostState.toString();
        const auto range = lv2BlockTextRange (text);
        EXPECT_FALSE (range.isEmpty()) << text;
        const auto replaced = text.substring (0, range.getStart()) + block.toBase64Encoding() + text.substring (range.getEnd());
        result.append (replaced.toRawUTF8(), replaced.getNumBytesAsUTF8());
        return result;
    }

    auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    EXPECT_NE (xml, nullptr);

    if (xml == nullptr)
        return result;

    xml->getChildByName ("IComponent")->deleteAllTextElements();
    xml->getChildByName ("IComponent")->addTextElement (block.toBase64Encoding());
    xml->removeChildElement (xml->getChildByName ("IEditController"), true);
    juce::AudioProcessor::copyXmlToBinary (*xml, result);
    return result;
}

void expectValuesNear (const std::vector<float>& actual, const std::vector<float>& expected)
{
    ASSERT_EQ (actual.size(), expected.size());

    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR (actual[i], expected[i], 1.0e-6f) << userParameterNames[i];
}

class StateHosted : public testing::TestWithParam<HostedFormat>
{
};
} // namespace

TEST_P (StateHosted, SavedValuesComeBackAfterEveryParameterChanged)
{
    StatePlugin plugin (GetParam());
    ASSERT_TRUE (plugin.isLoaded()) << plugin.loadError;

    plugin.setValues (savedValues);
    const auto saved = plugin.save();

    plugin.setValues (otherValues);
    expectValuesNear (plugin.values(), otherValues);

    plugin.restore (saved);
    expectValuesNear (plugin.values(), savedValues);
}

TEST_P (StateHosted, StateSavedByOneInstanceRestoresIntoAFreshOne)
{
    juce::MemoryBlock saved;

    {
        StatePlugin first (GetParam());
        ASSERT_TRUE (first.isLoaded()) << first.loadError;
        first.setValues (savedValues);
        saved = first.save();
    }

    StatePlugin second (GetParam());
    ASSERT_TRUE (second.isLoaded()) << second.loadError;
    second.restore (saved);
    expectValuesNear (second.values(), savedValues);
}

// A damaged block inside an intact host state is ignored by the plug-in. Through the VST3 the
// values stay as they were. The LV2 host's state also holds the values of the parameters' control
// ports, which the host puts back and the plug-in takes: the saved ones (the plug-in's own refusal
// of the block shows through the VST3 and in the in-process tests).
TEST_P (StateHosted, DamagedPluginStateChangesNothing)
{
    StatePlugin plugin (GetParam());
    ASSERT_TRUE (plugin.isLoaded()) << plugin.loadError;
    plugin.setValues (savedValues);
    const auto saved = plugin.save();

    const juce::MemoryBlock damagedBlocks[] {
        juce::MemoryBlock ("RIFF\x10\0\0\0garbage!", 15),
        juce::MemoryBlock ("VC2!garbage", 11),
        juce::MemoryBlock ("<Nordwisp/>", 11),
        juce::MemoryBlock(),
    };

    for (const auto& block : damagedBlocks)
    {
        SCOPED_TRACE (block.toBase64Encoding());
        plugin.setValues (otherValues);
        plugin.restore (withPluginBlock (GetParam(), saved, block));
        expectValuesNear (plugin.values(), GetParam() == HostedFormat::lv2 ? savedValues : otherValues);
    }
}

TEST_P (StateHosted, ValueRestoredToTheDefaultIsWrittenByLaterSaves)
{
    // Velocity is at its default already, and the restored child gives it no value.
    StatePlugin plugin (GetParam());
    ASSERT_TRUE (plugin.isLoaded()) << plugin.loadError;

    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML ("<Nordwisp><PARAM id=\"velocity\"/></Nordwisp>"), block);
    plugin.restore (withPluginBlock (GetParam(), plugin.save(), block));

    const auto again = pluginBlockOf (GetParam(), plugin.save());
    const auto state = juce::AudioProcessor::getXmlFromBinary (again.getData(), (int) again.getSize());
    ASSERT_NE (state, nullptr);
    EXPECT_EQ (state->getNumChildElements(), 6);

    for (auto* param : state->getChildIterator())
        EXPECT_TRUE (param->hasAttribute ("id") && param->hasAttribute ("value")) << param->toString();

    ASSERT_NE (state->getChildByAttribute ("id", "velocity"), nullptr);
    EXPECT_EQ (state->getChildByAttribute ("id", "velocity")->getStringAttribute ("value"), "100.0");
}

INSTANTIATE_TEST_SUITE_P (Formats, StateHosted, testing::ValuesIn (builtHostedFormats()), HostedFormatName());

//==============================================================================
TEST (StateHostedVst3, HostStoresTheXmlBlockFollowedByTheWrapperTrailer)
{
    StatePlugin plugin (HostedFormat::vst3);
    ASSERT_TRUE (plugin.isLoaded()) << plugin.loadError;

    const auto component = pluginBlockOf (HostedFormat::vst3, plugin.save());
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

#if JUCE_PLUGINHOST_LV2 && defined(NORDWISP_LV2_BUNDLE)
// The block the LV2 keeps is the one the VST3 writes (the VST3 client adds its trailer after it).
TEST (StateHostedLv2, StateIsTheVst3sBlock)
{
    StatePlugin lv2 (HostedFormat::lv2), vst3 (HostedFormat::vst3);
    ASSERT_TRUE (lv2.isLoaded()) << lv2.loadError;
    ASSERT_TRUE (vst3.isLoaded()) << vst3.loadError;
    lv2.setValues (savedValues);
    vst3.setValues (savedValues);

    const std::vector<juce::String> saved { "7", "On", "Off", "0.5", "127", "-1" };

    std::vector<juce::String> texts;

    for (const auto* name : userParameterNames)
        texts.push_back (lv2.findParameter (name)->getCurrentValueAsText());

    EXPECT_EQ (texts, saved);

    const auto lv2Block = pluginBlockOf (HostedFormat::lv2, lv2.save());
    const auto vst3Block = pluginBlockOf (HostedFormat::vst3, vst3.save());
    ASSERT_GT (lv2Block.getSize(), 8u);
    EXPECT_EQ (std::memcmp (lv2Block.getData(), "VC2!", 4), 0);
    ASSERT_LE (lv2Block.getSize(), vst3Block.getSize());
    EXPECT_TRUE (juce::MemoryBlock (vst3Block.getData(), lv2Block.getSize()) == lv2Block)
        << lv2Block.getSize() << " bytes of " << vst3Block.getSize();
}
#endif
