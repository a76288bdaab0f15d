#include "HostedFormats.h"
#include "HostedVst3.h"
#include "NordwispPresets.h"
#include "Vst3ParameterIds.h"

#include <gtest/gtest.h>

namespace
{
using namespace Steinberg;

constexpr int numUserParameters = 6;
constexpr int bypassIndex = 6;
constexpr int firstMidiControllerIndex = 7;
constexpr int numMidiControllerParameters = 16 * 130;
namespace Ids = Vst3ParameterIds;

struct UserParameter
{
    const char* title;
    Vst::ParamID id;
    int32 stepCount;
    double defaultNormalised;
    const char* defaultText;
};

// Density 1..10 default 4, two switches, Staccato 0..1 default 0.2, Velocity 0..127 default 100,
// Octave -1..6 default 3: the defaults as the host's 0-to-1 values. The wrapper gives a step
// count only to parameters that call themselves discrete: the two switches. The integer
// parameters snap to whole values inside the plug-in but reach the host as continuous. The IDs
// are written out: they pin the hashing that every other test takes from Vst3ParameterIds.
const UserParameter userParameters[] {
    { "Density", 1665935280, 0, 3.0 / 9.0, "4" },
    { "Discard Notes", 1414467027, 1, 0.0, "Off" },
    { "Synch Time", 494557681, 1, 1.0, "On" },
    { "Staccato", 1302439964, 0, (double) 0.2f, "0.20" },
    { "Velocity", 2134260957, 0, 100.0 / 127.0, "100" },
    { "Octave", 1125333424, 0, 4.0 / 7.0, "3" },
};

Vst::ParameterInfo parameterInfo (HostedVst3Instance& plugin, int32 index)
{
    Vst::ParameterInfo info {};
    info.id = 0xdeadbeef;
    plugin.controller->getParameterInfo (index, info);
    return info;
}

juce::String valueText (HostedVst3Instance& plugin, Vst::ParamID id, double normalised)
{
    Vst::String128 text {};
    return plugin.controller->getParamStringByValue (id, normalised, text) == kResultOk ? hostedString (text) : "(refused)";
}

class HostedController : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE (plugin.isValid()); }

    HostedVst3Module module;
    HostedVst3Instance plugin { module };
};
} // namespace

//==============================================================================
TEST (HostedParameterIds, TheHashedIdsThatTestsAddressAreTheOnesTheModuleReports)
{
    const Vst::ParamID hashed[] { Ids::nNotes, Ids::clearMidi, Ids::syncTime, Ids::staccato, Ids::velocity, Ids::octave };
    static_assert (std::size (hashed) == std::size (userParameters));

    for (size_t i = 0; i < std::size (hashed); ++i)
        EXPECT_EQ (hashed[i], userParameters[i].id) << userParameters[i].title;
}

TEST_F (HostedController, ListsTheSixThenBypassThenTheMidiControllers)
{
    ASSERT_EQ (plugin.controller->getParameterCount(), numUserParameters + 1 + numMidiControllerParameters);
    EXPECT_EQ (plugin.controller->getParameterCount(), 2087);

    for (int32 index = 0; index < numUserParameters; ++index)
    {
        const auto& expected = userParameters[index];
        SCOPED_TRACE (expected.title);
        const auto info = parameterInfo (plugin, index);

        EXPECT_EQ (hostedString (info.title), expected.title);
        EXPECT_TRUE (juce::String (expected.title).startsWith (hostedString (info.shortTitle)));
        EXPECT_EQ (hostedString (info.units), "");
        EXPECT_EQ (info.id, expected.id);
        EXPECT_EQ (info.stepCount, expected.stepCount);
        EXPECT_NEAR (info.defaultNormalizedValue, expected.defaultNormalised, 1.0e-6);
        EXPECT_EQ (info.unitId, Vst::kRootUnitId);
        EXPECT_EQ (info.flags, (int32) Vst::ParameterInfo::kCanAutomate);
        EXPECT_EQ (plugin.controller->getParamNormalized (expected.id), info.defaultNormalizedValue);
        EXPECT_EQ (valueText (plugin, expected.id, expected.defaultNormalised), expected.defaultText);
    }

    const auto bypass = parameterInfo (plugin, bypassIndex);
    EXPECT_EQ (hostedString (bypass.title), "Bypass");
    EXPECT_EQ (bypass.id, Ids::bypass);
    EXPECT_EQ (bypass.flags, (int32) (Vst::ParameterInfo::kCanAutomate | Vst::ParameterInfo::kIsBypass));
    EXPECT_EQ (bypass.stepCount, 1);
    EXPECT_EQ (bypass.defaultNormalizedValue, 0.0);
    EXPECT_EQ (bypass.unitId, Vst::kRootUnitId);
}

TEST_F (HostedController, EveryMidiControllerParameterIsNamedNumberedAndInert)
{
    for (int channel = 0; channel < 16; ++channel)
    {
        for (int controller = 0; controller < 130; ++controller)
        {
            const auto index = firstMidiControllerIndex + 130 * channel + controller;
            const auto info = parameterInfo (plugin, index);
            const auto expectedTitle = "MIDI CC " + juce::String (channel) + "|" + juce::String (controller);

            if (hostedString (info.title) != expectedTitle || info.id != Ids::midiController (channel, controller) || info.flags != 0 || info.stepCount != 0 || info.defaultNormalizedValue != 0.0 || info.unitId != Vst::kRootUnitId)
            {
                FAIL() << "parameter " << index << ": " << hostedString (info.title) << " id " << info.id
                       << " flags " << info.flags << " steps " << info.stepCount;
            }
        }
    }

    EXPECT_EQ (parameterInfo (plugin, firstMidiControllerIndex + numMidiControllerParameters - 1).id, Ids::midiController (15, 129));
}

// The SDK's edit controller, which the framework's controller builds on, looked the index up with
// std::vector::at, so a host that asked beyond the list got a C++ exception out of the module; our
// framework patch makes it an error result.
TEST_F (HostedController, ParameterInfoBeyondTheListIsAnError)
{
    for (const int32 index : { -1, 2087, 100000 })
    {
        Vst::ParameterInfo beyond {};
        EXPECT_EQ (plugin.controller->getParameterInfo (index, beyond), kResultFalse) << index;
    }
}

TEST_F (HostedController, NoParameterIsAProgramChange)
{
    for (int32 index = 0; index < plugin.controller->getParameterCount(); ++index)
        ASSERT_EQ (parameterInfo (plugin, index).flags & Vst::ParameterInfo::kIsProgramChange, 0) << index;
}

TEST_F (HostedController, MidiMappingAnswersEveryControllerOnEveryChannelForAnyBus)
{
    const FUnknownPtr<Vst::IMidiMapping> mapping (plugin.controller);
    ASSERT_NE (mapping, nullptr);

    for (const int32 bus : { 0, 1, 7 })
    {
        for (int16 channel = 0; channel < 16; ++channel)
        {
            for (Vst::CtrlNumber controller = 0; controller < 130; ++controller)
            {
                Vst::ParamID id = 0;
                const auto result = mapping->getMidiControllerAssignment (bus, channel, controller, id);

                if (result != kResultTrue || id != Ids::midiController (channel, controller))
                    FAIL() << "bus " << bus << " channel " << channel << " controller " << controller << ": " << id;
            }
        }
    }
}

TEST_F (HostedController, HostValuesConvertToTheParametersOwnSteps)
{
    struct Case
    {
        Vst::ParamID id;
        double normalised;
        const char* text;
    };

    const Case cases[] {
        { Ids::staccato, 0.333, "0.33" }, // Staccato snaps to its 0.01 steps
        { Ids::staccato, 1.5, "1.00" },   // and is clamped to its range
        { Ids::octave, 1.0, "6" },        // Octave at the top
        { Ids::octave, 0.0, "-1" },       // and at the bottom: -1, not 0
        { Ids::nNotes, 0.0, "1" },        // Density never below 1
        { Ids::nNotes, 1.0, "10" },       // nor above 10
        { Ids::velocity, 0.0, "0" },      // Velocity may be 0
        { Ids::syncTime, 0.5, "On" },     // a switch is on from 0.5
        { Ids::syncTime, 0.49, "Off" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (valueText (plugin, c.id, c.normalised), c.text) << c.id << " at " << c.normalised;
}

//==============================================================================
TEST_F (HostedController, OneProgramListWithOneUnnamedProgram)
{
    const FUnknownPtr<Vst::IUnitInfo> units (plugin.controller);
    ASSERT_NE (units, nullptr);

    ASSERT_EQ (units->getProgramListCount(), 1);
    Vst::ProgramListInfo list {};
    ASSERT_EQ (units->getProgramListInfo (0, list), kResultTrue);
    EXPECT_EQ (list.id, Ids::programList);
    EXPECT_EQ (hostedString (list.name), "Factory Presets");
    EXPECT_EQ (list.programCount, 1);

    Vst::String128 name {};
    name[0] = 'x';
    EXPECT_EQ (units->getProgramName (Ids::programList, 0, name), kResultTrue);
    EXPECT_EQ (hostedString (name), "");

    struct Refused
    {
        Vst::ProgramListID list;
        int32 program;
    };

    for (const auto& refused : { Refused { Ids::programList, 1 }, Refused { Ids::programList, -1 }, Refused { 0, 0 }, Refused { Vst::kNoProgramListId, 0 } })
    {
        name[0] = 'x';
        EXPECT_EQ (units->getProgramName (refused.list, refused.program, name), kResultFalse) << refused.list << ", " << refused.program;
        EXPECT_EQ (hostedString (name), "");
    }
}

// The framework's root unit names the program list as its own, where a unit without programs
// would carry kNoProgramListId.
TEST_F (HostedController, RootUnitCarriesTheProgramList)
{
    const FUnknownPtr<Vst::IUnitInfo> units (plugin.controller);
    ASSERT_NE (units, nullptr);
    ASSERT_EQ (units->getUnitCount(), 1);

    Vst::UnitInfo root {};
    ASSERT_EQ (units->getUnitInfo (0, root), kResultTrue);
    EXPECT_EQ (root.id, Vst::kRootUnitId);
    EXPECT_EQ (root.parentUnitId, Vst::kNoParentUnitId);
    EXPECT_EQ (hostedString (root.name), "Root Unit");
    EXPECT_EQ (root.programListId, Ids::programList);

    Vst::UnitInfo beyond {};
    EXPECT_NE (units->getUnitInfo (1, beyond), kResultTrue);
}

//==============================================================================
TEST (HostedParametersVst3, FrameworkHostListsTheSixFirstThenBypassThenTheControllers)
{
    HostedPlugin plugin;
    ASSERT_TRUE (plugin.isLoaded()) << plugin.loadError;

    const auto& parameters = plugin.instance->getParameters();
    ASSERT_EQ (parameters.size(), 2087);

    for (int index = 0; index < numUserParameters; ++index)
        EXPECT_EQ (parameters[index]->getName (1024), userParameters[index].title);

    ASSERT_NE (plugin.instance->getBypassParameter(), nullptr);
    EXPECT_EQ (plugin.instance->getBypassParameter(), parameters[bypassIndex]);
    EXPECT_EQ (parameters[bypassIndex]->getName (1024), "Bypass");
    EXPECT_EQ (parameters[firstMidiControllerIndex]->getName (1024), "MIDI CC 0|0");
    EXPECT_EQ (parameters.getLast()->getName (1024), "MIDI CC 15|129");

    // The framework's host builds its program list from a program-change parameter; there is
    // none, so it offers no programs at all.
    EXPECT_EQ (plugin.instance->getNumPrograms(), 0);
}

//==============================================================================
namespace
{
/** A parameter as the framework's host shows it, in each format's texts: both name the switches'
    states; the LV2 host shows every other value as a plain number.
*/
struct ShownParameter
{
    const char* name;
    const char* vst3Texts[3]; // minimum, maximum, default
    const char* lv2Texts[3];
};

const ShownParameter shownParameters[] {
    { "Density", { "1", "10", "4" }, { "1", "10", "4" } },
    { "Discard Notes", { "Off", "On", "Off" }, { "Off", "On", "Off" } },
    { "Synch Time", { "Off", "On", "On" }, { "Off", "On", "On" } },
    { "Staccato", { "0.00", "1.00", "0.20" }, { "0", "1", "0.2" } },
    { "Velocity", { "0", "127", "100" }, { "0", "127", "100" } },
    { "Octave", { "-1", "6", "3" }, { "-1", "6", "3" } },
};

class HostedParameters : public testing::TestWithParam<HostedFormat>
{
};
} // namespace

// Found by name, as the hosts list them in different orders: the six with their ranges and
// defaults, a bypass, and no program list.
TEST_P (HostedParameters, TheSixShowTheirRangesAndDefaultsBesideABypass)
{
    HostedPlugin plugin (GetParam());
    ASSERT_TRUE (plugin.isLoaded()) << plugin.loadError;

    for (const auto& row : shownParameters)
    {
        SCOPED_TRACE (row.name);
        auto* parameter = plugin.findParameter (row.name);
        ASSERT_NE (parameter, nullptr);

        const auto& texts = GetParam() == HostedFormat::lv2 ? row.lv2Texts : row.vst3Texts;
        EXPECT_EQ (parameter->getText (0.0f, 1024), texts[0]);
        EXPECT_EQ (parameter->getText (1.0f, 1024), texts[1]);
        EXPECT_EQ (parameter->getText (parameter->getDefaultValue(), 1024), texts[2]);
        EXPECT_EQ (parameter->getCurrentValueAsText(), texts[2]);
    }

    auto* bypass = plugin.instance->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    EXPECT_EQ (bypass->getName (1024), "Bypass");
    EXPECT_EQ (bypass->getValue(), 0.0f);

    // The VST3 client lists no program-change parameter, the LV2 client a preset only where there
    // is more than one program: Nordwisp's single unnamed program makes no program list. The
    // framework's LV2 host lists the LV2 presets it finds as programs: the factory presets.
#if defined(NORDWISP_LV2_PRESETS_BUNDLE)
    const auto lv2Programs = (int) NordwispPresets::all.size();
#else
    const auto lv2Programs = 0;
#endif
    EXPECT_EQ (plugin.instance->getNumPrograms(), GetParam() == HostedFormat::lv2 ? lv2Programs : 0);
}

INSTANTIATE_TEST_SUITE_P (Formats, HostedParameters, testing::ValuesIn (builtHostedFormats()), HostedFormatName());
