#include "HostedFormats.h"
#include "HostedVst3.h"

#include <gtest/gtest.h>

namespace
{
using ClassId = std::array<unsigned char, 16>;

ClassId classIdOf (const Steinberg::TUID cid)
{
    ClassId bytes {};
    std::memcpy (bytes.data(), cid, bytes.size());
    return bytes;
}

// The class IDs as the four 32-bit words that the factory registers: a fixed pair per class,
// then the manufacturer code "Brlm" and the plug-in code "NDWP". The SDK lays the words out in
// the platform's order, and each platform's host compares the bytes as they lie in memory.
#if JUCE_WINDOWS
// Windows keeps the first two words in COM order (the first little-endian, the second as two
// little-endian halves), the last two big-endian: the bytes that a Windows host sees.
const ClassId componentClassId { 0x01, 0xEF, 0xCD, 0xAB, 0x82, 0x91, 0xEB, 0xFA, 0x42, 0x72, 0x6C, 0x6D, 0x4E, 0x44, 0x57, 0x50 };
const ClassId controllerClassId { 0x01, 0xEF, 0xCD, 0xAB, 0x34, 0x12, 0xCD, 0xAB, 0x42, 0x72, 0x6C, 0x6D, 0x4E, 0x44, 0x57, 0x50 };
#else
// Linux stores every word big-endian, so the same IDs read AB CD EF 01 91 82 FA EB ... here.
const ClassId componentClassId { 0xAB, 0xCD, 0xEF, 0x01, 0x91, 0x82, 0xFA, 0xEB, 0x42, 0x72, 0x6C, 0x6D, 0x4E, 0x44, 0x57, 0x50 };
const ClassId controllerClassId { 0xAB, 0xCD, 0xEF, 0x01, 0x12, 0x34, 0xAB, 0xCD, 0x42, 0x72, 0x6C, 0x6D, 0x4E, 0x44, 0x57, 0x50 };
#endif
} // namespace

//==============================================================================
namespace
{
/** What a host's scan reads of each format's bundle beyond what both carry. */
struct ScannedIdentity
{
    const char* formatName;
    const char* category;
    const char* version;
};

ScannedIdentity scannedIdentity (HostedFormat format)
{
    // The framework's LV2 hosting reads no version, and lists the plug-in by its URI, which host
    // sessions store; it must never change. Its category is the label of the plug-in's class,
    // which the test host reads from tests/lv2/class-uris.lv2 alone: the class's URI. The class is
    // lv2:MIDIPlugin, where hosts list MIDI plug-ins (whatever label the machine's packages give it).
    if (format == HostedFormat::lv2)
        return { "LV2", "http://lv2plug.in/ns/lv2core#MIDIPlugin", "" };

    return { "VST3", "Fx|Generator", "1.0.0" };
}

class HostedIdentity : public testing::TestWithParam<HostedFormat>
{
};
} // namespace

TEST_P (HostedIdentity, ScanDescribesOneGeneratorEffectWithStereoBuses)
{
    const auto types = HostedPlugin::scan (GetParam());
    ASSERT_EQ (types.size(), 1);
    const auto& description = *types[0];
    const auto expected = scannedIdentity (GetParam());

    EXPECT_EQ (description.name, "Nordwisp");
    EXPECT_EQ (description.descriptiveName, "Nordwisp");
    EXPECT_EQ (description.manufacturerName, "Brelmor");

    if (expected.category != nullptr)
    {
        EXPECT_EQ (description.category, expected.category);
    }

    EXPECT_EQ (description.version, expected.version);
    EXPECT_EQ (description.pluginFormatName, expected.formatName);
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (description.numInputChannels, 2);
    EXPECT_EQ (description.numOutputChannels, 2);

    if (GetParam() == HostedFormat::lv2)
    {
        EXPECT_EQ (description.fileOrIdentifier, "urn:brelmor:nordwisp");
    }
}

TEST_P (HostedIdentity, InstanceTakesAndGivesMidiWithoutTailOrLatency)
{
    HostedPlugin plugin (GetParam());
    ASSERT_TRUE (plugin.isLoaded()) << plugin.loadError;
    plugin.prepare (48000.0, 512);

    auto& instance = *plugin.instance;
    EXPECT_EQ (instance.getName(), "Nordwisp");
    EXPECT_EQ (instance.getTotalNumInputChannels(), 2);
    EXPECT_EQ (instance.getTotalNumOutputChannels(), 2);
    EXPECT_TRUE (instance.acceptsMidi());
    EXPECT_TRUE (instance.producesMidi());
    EXPECT_FALSE (instance.isMidiEffect());
    EXPECT_EQ (instance.getTailLengthSeconds(), 0.0);
    EXPECT_EQ (instance.getLatencySamples(), 0);
    EXPECT_TRUE (instance.hasEditor());
}

INSTANTIATE_TEST_SUITE_P (Formats, HostedIdentity, testing::ValuesIn (builtHostedFormats()), HostedFormatName());

//==============================================================================
TEST (HostedFactory, FactoryInfoNamesTheVendorOnlyAndIsUnicode)
{
    HostedVst3Module module;
    ASSERT_NE (module.factory, nullptr);

    Steinberg::PFactoryInfo info {};
    ASSERT_EQ (module.factory->getFactoryInfo (&info), Steinberg::kResultOk);
    EXPECT_STREQ (info.vendor, "Brelmor");
    EXPECT_STREQ (info.url, "");
    EXPECT_STREQ (info.email, "");
    EXPECT_EQ (info.flags, Steinberg::PFactoryInfo::kUnicode);
    EXPECT_EQ (info.flags, 16);
}

// The framework's factory indexed its class list unchecked; our framework patch makes an index
// outside it an error result rather than a read past the end.
TEST (HostedFactory, ClassInfoBeyondTheListIsAnError)
{
    HostedVst3Module module;
    ASSERT_NE (module.factory, nullptr);

    const Steinberg::FUnknownPtr<Steinberg::IPluginFactory2> factory2 (module.factory);
    const Steinberg::FUnknownPtr<Steinberg::IPluginFactory3> factory3 (module.factory);
    ASSERT_NE (factory2, nullptr);
    ASSERT_NE (factory3, nullptr);

    for (const Steinberg::int32 index : { -1, 2, 1000 })
    {
        Steinberg::PClassInfo info {};
        Steinberg::PClassInfo2 info2 {};
        Steinberg::PClassInfoW infoW {};
        EXPECT_EQ (module.factory->getClassInfo (index, &info), Steinberg::kInvalidArgument) << index;
        EXPECT_EQ (factory2->getClassInfo2 (index, &info2), Steinberg::kInvalidArgument) << index;
        EXPECT_EQ (factory3->getClassInfoUnicode (index, &infoW), Steinberg::kInvalidArgument) << index;
    }
}

TEST (HostedFactory, ListsComponentThenControllerWithTheirClassInfo)
{
    HostedVst3Module module;
    ASSERT_NE (module.factory, nullptr);
    ASSERT_EQ (module.factory->countClasses(), 2);

    const Steinberg::FUnknownPtr<Steinberg::IPluginFactory2> factory2 (module.factory);
    const Steinberg::FUnknownPtr<Steinberg::IPluginFactory3> factory3 (module.factory);
    ASSERT_NE (factory2, nullptr);
    ASSERT_NE (factory3, nullptr);

    struct Expected
    {
        const char* category;
        ClassId classId;
    };

    const Expected expected[] { { "Audio Module Class", componentClassId },
                                { "Component Controller Class", controllerClassId } };

    for (Steinberg::int32 index = 0; index < 2; ++index)
    {
        SCOPED_TRACE (expected[index].category);

        Steinberg::PClassInfo info {};
        ASSERT_EQ (module.factory->getClassInfo (index, &info), Steinberg::kResultOk);
        EXPECT_EQ (classIdOf (info.cid), expected[index].classId);
        EXPECT_EQ (info.cardinality, Steinberg::PClassInfo::kManyInstances);
        EXPECT_EQ (info.cardinality, 2147483647);
        EXPECT_STREQ (info.category, expected[index].category);
        EXPECT_STREQ (info.name, "Nordwisp");

        Steinberg::PClassInfo2 info2 {};
        ASSERT_EQ (factory2->getClassInfo2 (index, &info2), Steinberg::kResultOk);
        EXPECT_EQ (classIdOf (info2.cid), expected[index].classId);
        EXPECT_EQ (info2.cardinality, Steinberg::PClassInfo::kManyInstances);
        EXPECT_STREQ (info2.category, expected[index].category);
        EXPECT_STREQ (info2.name, "Nordwisp");
        EXPECT_EQ (info2.classFlags, 0u);
        EXPECT_STREQ (info2.subCategories, "Fx|Generator");
        EXPECT_STREQ (info2.vendor, "Brelmor");
        EXPECT_STREQ (info2.version, "1.0.0");
        EXPECT_STREQ (info2.sdkVersion, "VST 3.6.13");

        Steinberg::PClassInfoW infoW {};
        ASSERT_EQ (factory3->getClassInfoUnicode (index, &infoW), Steinberg::kResultOk);
        EXPECT_EQ (classIdOf (infoW.cid), expected[index].classId);
        EXPECT_EQ (hostedString (infoW.name), "Nordwisp");
        EXPECT_EQ (hostedString (infoW.vendor), "Brelmor");
        EXPECT_EQ (hostedString (infoW.version), "1.0.0");
        EXPECT_EQ (hostedString (infoW.sdkVersion), "VST 3.6.13");
        EXPECT_STREQ (infoW.subCategories, "Fx|Generator");
        EXPECT_EQ (infoW.classFlags, 0u);
    }
}

TEST (HostedFactory, ClassIdsAreTheTwoCodesAsRegisteredWords)
{
    // The same IDs built from the words the way this platform's SDK lays them out, so that the
    // byte table above cannot drift from the words it stands for.
    const Steinberg::TUID component = INLINE_UID (0xABCDEF01, 0x9182FAEB, 0x42726C6D, 0x4E445750);
    const Steinberg::TUID controller = INLINE_UID (0xABCDEF01, 0x1234ABCD, 0x42726C6D, 0x4E445750);
    EXPECT_EQ (classIdOf (component), componentClassId);
    EXPECT_EQ (classIdOf (controller), controllerClassId);
}

TEST (HostedFactory, ComponentNamesTheControllerClassAndEveryCallGivesTheSameFactory)
{
    HostedVst3Module module;
    HostedVst3Instance plugin (module);
    ASSERT_TRUE (plugin.isValid());

    Steinberg::TUID controllerId {};
    ASSERT_EQ (plugin.component->getControllerClassId (controllerId), Steinberg::kResultOk);
    EXPECT_EQ (classIdOf (controllerId), controllerClassId);

    using GetFactoryFunction = Steinberg::IPluginFactory*(PLUGIN_API*) ();
    auto getFactory = reinterpret_cast<GetFactoryFunction> (module.getFunction ("GetPluginFactory"));
    ASSERT_NE (getFactory, nullptr);
    auto again = Steinberg::owned (getFactory());
    EXPECT_EQ (again.get(), module.factory.get());
}

TEST (HostedFactory, UnknownClassIsNotCreated)
{
    HostedVst3Module module;
    ASSERT_NE (module.factory, nullptr);

    const Steinberg::TUID unknown = INLINE_UID (0x01020304, 0x05060708, 0x090A0B0C, 0x0D0E0F10);
    void* object = nullptr;
    EXPECT_NE (module.factory->createInstance (unknown, Steinberg::Vst::IComponent::iid, &object), Steinberg::kResultOk);
    EXPECT_EQ (object, nullptr);
}
