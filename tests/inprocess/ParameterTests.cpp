/*
 * Holds the processor's six parameters to a fixed table and to the values read through
 * ParameterHandles. Two tests walk the table, using each row's index to find the parameter in the
 * processor's list and its ID to find the handle. Two small helpers turn an ID into a handle or
 * into a plain number, so one loop can serve integer, boolean and float parameters. The remaining
 * tests cover the conversion of host values, display texts and VST3 IDs. Tests that write a value
 * build a new processor for each case, so no case sees what another left behind.
 */
#include <gtest/gtest.h>

#include "NordwispAudioProcessor.h"
#include "ParameterHandles.h"

namespace
{
enum class Kind
{
    integer,
    boolean,
    floating
};

// The index is the position in getParameters(), so reordering registration breaks a row. The
// range, step and default are in the parameter's own units, not the host's 0 to 1.
struct ParameterCase
{
    int index;
    const char* id;
    const char* name;
    Kind kind;
    float minimum, maximum, step, defaultValue;
};

// Booleans get JUCE's 0-to-1 range, whose interval of 1 the boolean's setValue never applies.
const ParameterCase parameterTable[] = {
    { 0, "n_notes", "Density", Kind::integer, 1.0f, 10.0f, 1.0f, 4.0f },
    { 1, "clear_midi", "Discard Notes", Kind::boolean, 0.0f, 1.0f, 1.0f, 0.0f },
    { 2, "sync_time", "Synch Time", Kind::boolean, 0.0f, 1.0f, 1.0f, 1.0f },
    { 3, "staccato", "Staccato", Kind::floating, 0.0f, 1.0f, 0.01f, 0.2f },
    { 4, "velocity", "Velocity", Kind::integer, 0.0f, 127.0f, 1.0f, 100.0f },
    { 5, "octave", "Octave", Kind::integer, -1.0f, 6.0f, 1.0f, 3.0f },
};

// The dynamic type decides, so a parameter registered under the right ID but with another class
// gives false, as does a null pointer.
bool isOfKind (juce::AudioProcessorParameter* p, Kind kind)
{
    switch (kind)
    {
        case Kind::integer:
            return dynamic_cast<juce::AudioParameterInt*> (p) != nullptr;
        case Kind::boolean:
            return dynamic_cast<juce::AudioParameterBool*> (p) != nullptr;
        case Kind::floating:
            return dynamic_cast<juce::AudioParameterFloat*> (p) != nullptr;
    }

    return false;
}

// The ParameterHandles built here is gone on return. The pointer stays usable because the handle
// refers to a parameter the processor owns, so the processor must outlive it.
juce::AudioProcessorParameter* handleFor (NordwispAudioProcessor& p, const juce::String& id)
{
    if (id == "n_notes")
        return &ParameterHandles (p).nNotes;
    if (id == "clear_midi")
        return &ParameterHandles (p).clearMidi;
    if (id == "sync_time")
        return &ParameterHandles (p).syncTime;
    if (id == "staccato")
        return &ParameterHandles (p).staccato;
    if (id == "velocity")
        return &ParameterHandles (p).velocity;
    if (id == "octave")
        return &ParameterHandles (p).octave;
    // An unknown ID gives null, which the caller asserts against before comparing.
    return nullptr;
}

/** What the generator reads through the handle, in the parameter's own units. */
float readThroughHandle (NordwispAudioProcessor& p, const juce::String& id)
{
    if (id == "n_notes")
        return (float) ParameterHandles (p).nNotes.get();
    if (id == "clear_midi")
        return ParameterHandles (p).clearMidi.get() ? 1.0f : 0.0f;
    if (id == "sync_time")
        return ParameterHandles (p).syncTime.get() ? 1.0f : 0.0f;
    if (id == "staccato")
        return ParameterHandles (p).staccato.get();
    if (id == "velocity")
        return (float) ParameterHandles (p).velocity.get();
    if (id == "octave")
        return (float) ParameterHandles (p).octave.get();
    // Below every minimum in the table, the lowest being -1, so an ID without a branch fails its
    // comparison instead of passing as a real value.
    return -1000.0f;
}
} // namespace

TEST (Parameters, RegistersSixInOrderWithTheirIdsNamesClassesRangesAndDefaults)
{
    NordwispAudioProcessor p;
    const auto& registered = p.getParameters();
    // Stops the test here, since the loop dereferences one entry per row and a shorter list would
    // have none for the last rows.
    ASSERT_EQ (registered.size(), 6);

    for (const auto& c : parameterTable)
    {
        SCOPED_TRACE (c.id);
        auto* parameter = registered[c.index];
        ASSERT_EQ (parameter->getParameterIndex(), c.index);
        EXPECT_TRUE (isOfKind (parameter, c.kind));

        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        ASSERT_NE (ranged, nullptr);
        EXPECT_EQ (ranged->paramID, c.id);
        // 100 is the length limit for the name, well above the longest in the table, so nothing is
        // cut off.
        EXPECT_EQ (ranged->getName (100), c.name);
        EXPECT_EQ (ranged->getLabel(), juce::String());
        EXPECT_EQ (ranged->getCategory(), juce::AudioProcessorParameter::genericParameter);
        EXPECT_TRUE (ranged->isAutomatable());

        const auto& range = ranged->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, c.minimum);
        EXPECT_FLOAT_EQ (range.end, c.maximum);
        EXPECT_FLOAT_EQ (range.interval, c.step);
        // A skew of 1 that is not symmetric makes the mapping linear; the expected values in the
        // conversion test below depend on that.
        EXPECT_FLOAT_EQ (range.skew, 1.0f);
        EXPECT_FALSE (range.symmetricSkew);

        // The default is kept normalised: Density's 4 in 1 to 10 is (4 - 1) / 9, about 0.333, and
        // converts back to 4. The comparison tolerates the rounding of that round trip.
        EXPECT_FLOAT_EQ (ranged->convertFrom0to1 (ranged->getDefaultValue()), c.defaultValue);

        // A new instance holds the default itself: 0.2f for staccato, not a value near it.
        EXPECT_EQ (readThroughHandle (p, c.id), c.defaultValue);
    }
}

TEST (Parameters, EachCachedHandleIsTheObjectRegisteredUnderItsId)
{
    NordwispAudioProcessor p;

    for (const auto& c : parameterTable)
    {
        SCOPED_TRACE (c.id);
        auto* handle = handleFor (p, c.id);
        ASSERT_NE (handle, nullptr);
        // Compares addresses, not values: a handle to a copy would hold the same default yet miss
        // every later change from the host.
        EXPECT_EQ (handle, p.parameters.getParameter (c.id));
        EXPECT_EQ (handle, p.getParameters()[c.index]);
    }
}

TEST (Parameters, NormalisedValuesFromTheHostAreClampedAndSnappedAsTheGeneratorReadsThem)
{
    struct Case
    {
        const char* id;
        float normalised;
        float expectedRead;
    };

    // Values outside 0 to 1 are clamped before scaling, so octave's 7.0 counts as 1.0 and reads 6.
    // Snapping goes to the nearest step: 0.996 becomes 1.0 for staccato, not 0.99. Booleans switch
    // at 0.5 inclusive.
    const Case cases[] = {
        { "staccato", 0.333f, 0.33f },
        { "staccato", 0.2f, 0.2f },
        { "staccato", 0.996f, 1.0f },
        { "staccato", -0.5f, 0.0f },
        { "staccato", 2.0f, 1.0f },
        { "octave", 1.0f, 6.0f },
        { "octave", 0.0f, -1.0f },
        { "octave", 0.6f, 3.0f }, // -1 + 4.2, snapped to a whole number
        { "octave", -3.0f, -1.0f },
        { "octave", 7.0f, 6.0f },
        { "n_notes", 0.0f, 1.0f },
        { "n_notes", -0.5f, 1.0f },
        { "n_notes", 1.5f, 10.0f },
        { "n_notes", 0.34f, 4.0f }, // 1 + 3.06
        { "velocity", 0.0f, 0.0f },
        { "velocity", 1.0f, 127.0f },
        { "velocity", 0.51f, 65.0f }, // 64.77
        { "clear_midi", 0.5f, 1.0f },
        { "clear_midi", 0.49f, 0.0f },
        { "sync_time", 0.5f, 1.0f },
        { "sync_time", 0.49f, 0.0f },
        { "sync_time", 1.0f, 1.0f },
        { "sync_time", 0.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " <- " + juce::String (c.normalised));
        NordwispAudioProcessor p;
        p.parameters.getParameter (c.id)->setValueNotifyingHost (c.normalised);
        EXPECT_FLOAT_EQ (readThroughHandle (p, c.id), c.expectedRead);
    }
}

// A boolean returns to the host exactly what was set, so 1.5 stays 1.5; only get() reduces it to
// true or false.
TEST (Parameters, BooleansStoreTheHostsValueUnclampedAndUnsnapped)
{
    for (const auto value : { 0.7f, 0.49f, 1.5f, -0.25f })
    {
        SCOPED_TRACE (value);
        NordwispAudioProcessor p;
        ParameterHandles (p).clearMidi.setValueNotifyingHost (value);
        // The cast is needed because AudioParameterBool overrides getValue() privately, while the
        // base class makes it public.
        EXPECT_EQ (static_cast<juce::AudioProcessorParameter*> (&ParameterHandles (p).clearMidi)->getValue(), value);
        EXPECT_EQ (ParameterHandles (p).clearMidi.get(), value >= 0.5f);
    }
}

TEST (Parameters, ShowTheirValuesAsJucesDefaultTexts)
{
    NordwispAudioProcessor p;
    ParameterHandles handles (p);

    struct Case
    {
        juce::RangedAudioParameter* parameter;
        float value;
        const char* text;
    };

    const Case cases[] = {
        { &handles.clearMidi, 1.0f, "On" },
        { &handles.clearMidi, 0.0f, "Off" },
        { &handles.syncTime, 1.0f, "On" },
        { &handles.staccato, 0.2f, "0.20" },
        { &handles.staccato, 0.0f, "0.00" },
        { &handles.staccato, 1.0f, "1.00" },
        { &handles.nNotes, 4.0f, "4" },
        { &handles.velocity, 0.0f, "0" },
        { &handles.velocity, 127.0f, "127" },
        { &handles.octave, -1.0f, "-1" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.parameter->paramID + " = " + juce::String (c.value));
        // getText() expects a normalised value, hence the conversion. It only formats and leaves
        // the parameter unchanged, so the checks after the loop still see defaults. Staccato's two
        // decimals follow from its 0.01 step.
        EXPECT_EQ (c.parameter->getText (c.parameter->convertTo0to1 (c.value), 100), c.text);
    }

    EXPECT_EQ (ParameterHandles (p).staccato.getCurrentValueAsText(), "0.20");
    EXPECT_EQ (ParameterHandles (p).syncTime.getCurrentValueAsText(), "On");
    EXPECT_EQ (ParameterHandles (p).clearMidi.getCurrentValueAsText(), "Off");
}

TEST (Parameters, Vst3IdsAreTheClientsHashOfEachId)
{
    // The client hashes the string ID and clears bit 31; the values are what a host sees.
    struct Case
    {
        NordwispParameters::Index index;
        juce::uint32 expected;
    };

    // Written out as literals so that renaming an ID fails here; a value computed from the ID
    // would change along with it.
    const Case cases[] = {
        { NordwispParameters::nNotesIndex, 1665935280u },
        { NordwispParameters::clearMidiIndex, 1414467027u },
        { NordwispParameters::syncTimeIndex, 494557681u },
        { NordwispParameters::staccatoIndex, 1302439964u },
        { NordwispParameters::velocityIndex, 2134260957u },
        { NordwispParameters::octaveIndex, 1125333424u },
    };

    for (const auto& c : cases)
    {
        // The enumerator doubles as the array position, so both must keep the same order.
        const auto* id = NordwispParameters::all[(size_t) c.index].id;
        SCOPED_TRACE (id);
        EXPECT_EQ (NordwispParameters::vst3ParameterId (c.index), c.expected);
        // The hash is signed, so it is cast to unsigned before the mask clears the top bit. This
        // checks the overload taking a string, the line above the one taking an index.
        EXPECT_EQ (NordwispParameters::vst3ParameterId (id), (juce::uint32) juce::String (id).hashCode() & 0x7fffffffu);
    }
}
