/*
 * Pins down what a host learns from the processor without playing it: its fixed answers, its
 * single program, its buses and its editor. The bus tests first check the default stereo pair,
 * then put a table of proposed layouts both to the query and to the call that applies them, so the
 * two cannot drift apart. No test calls prepareToPlay or processBlock; a newly constructed
 * processor is enough.
 */
#include <gtest/gtest.h>

#include "NordwispAudioProcessor.h"
#include "NordwispAudioProcessorEditor.h"

#include <memory>
#include <optional>

using juce::AudioChannelSet;

TEST (ProcessorIdentity, AnswersTheHostsConstantQuestions)
{
    NordwispAudioProcessor p;

    EXPECT_EQ (p.getName(), "Nordwisp");
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (p.acceptsMidi());
    EXPECT_TRUE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_FALSE (p.supportsDoublePrecisionProcessing());
    EXPECT_EQ (p.getBypassParameter(), nullptr);
}

TEST (ProcessorIdentity, HasOneUnnamedProgramThatCannotBeChangedOrRenamed)
{
    NordwispAudioProcessor p;

    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);

    // Only 0 is a valid index here; the others show that a host asking for a program out of range
    // changes nothing either.
    for (const auto index : { -1, 0, 1, 7, 1000 })
    {
        p.setCurrentProgram (index);
        p.changeProgramName (index, "Renamed");
        EXPECT_EQ (p.getCurrentProgram(), 0) << "index " << index;
        EXPECT_EQ (p.getProgramName (index), juce::String()) << "index " << index;
    }
}

TEST (ProcessorBuses, DeclaresOneStereoInputAndOutputEnabledByDefault)
{
    NordwispAudioProcessor p;

    // Fatal, because the loop below asks for bus 0 in each direction.
    ASSERT_EQ (p.getBusCount (true), 1);
    ASSERT_EQ (p.getBusCount (false), 1);

    struct Expected
    {
        bool isInput;
        const char* name;
    };

    for (const auto& expected : { Expected { true, "Input" }, Expected { false, "Output" } })
    {
        const auto* bus = p.getBus (expected.isInput, 0);
        // Must stop the test, as the next lines dereference the pointer.
        ASSERT_NE (bus, nullptr);
        EXPECT_EQ (bus->getName(), expected.name);
        EXPECT_EQ (bus->getDefaultLayout(), AudioChannelSet::stereo());
        EXPECT_EQ (bus->getCurrentLayout(), AudioChannelSet::stereo());
        EXPECT_TRUE (bus->isEnabledByDefault());
        EXPECT_TRUE (bus->isEnabled());
    }

    // Totals over all buses of a direction, so one stereo bus gives 2.
    EXPECT_EQ (p.getTotalNumInputChannels(), 2);
    EXPECT_EQ (p.getTotalNumOutputChannels(), 2);
}

//==============================================================================
namespace
{
// An absent bus is a proposal that lists no bus at all in that direction.
std::optional<AudioChannelSet> absent() { return std::nullopt; }

// An empty optional and a disabled set are different proposals: the first lists no bus, the second
// lists a bus with no channels. Both must be refused, whichever side they are on.
struct LayoutCase
{
    const char* description;
    std::optional<AudioChannelSet> in, out;
    bool accepted;
};

// Adds at most one bus per direction. For "absent / stereo" the input list stays empty, while
// "disabled / stereo" gives it one entry of zero channels.
juce::AudioProcessor::BusesLayout makeLayout (const LayoutCase& c)
{
    juce::AudioProcessor::BusesLayout layout;

    if (c.in.has_value())
        layout.inputBuses.add (*c.in);

    if (c.out.has_value())
        layout.outputBuses.add (*c.out);

    return layout;
}
} // namespace

TEST (ProcessorBuses, AcceptsOnlyMonoToMonoAndStereoToStereo)
{
    const auto mono = AudioChannelSet::mono();
    const auto stereo = AudioChannelSet::stereo();
    const auto disabled = AudioChannelSet::disabled();

    // Matching sides are not enough, as the 5.1, quadraphonic and LCR rows show. Nor is the
    // channel count: discrete 2 has two channels like stereo but is another channel set, so it is
    // refused.
    const LayoutCase cases[] = {
        { "mono / mono", mono, mono, true },
        { "stereo / stereo", stereo, stereo, true },
        { "mono / stereo", mono, stereo, false },
        { "stereo / mono", stereo, mono, false },
        { "absent / stereo", absent(), stereo, false },
        { "disabled / stereo", disabled, stereo, false },
        { "absent / mono", absent(), mono, false },
        { "disabled / mono", disabled, mono, false },
        { "stereo / absent", stereo, absent(), false },
        { "stereo / disabled", stereo, disabled, false },
        { "mono / disabled", mono, disabled, false },
        { "disabled / disabled", disabled, disabled, false },
        { "absent / absent", absent(), absent(), false },
        { "5.1 / 5.1", AudioChannelSet::create5point1(), AudioChannelSet::create5point1(), false },
        { "quadraphonic / quadraphonic", AudioChannelSet::quadraphonic(), AudioChannelSet::quadraphonic(), false },
        { "LCR / LCR", AudioChannelSet::createLCR(), AudioChannelSet::createLCR(), false },
        { "5.1 / stereo", AudioChannelSet::create5point1(), stereo, false },
        { "discrete 2 / discrete 2", AudioChannelSet::discreteChannels (2), AudioChannelSet::discreteChannels (2), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        // A new processor for each row, so that a layout applied by one row is not the starting
        // point of the next.
        NordwispAudioProcessor p;
        const auto proposal = makeLayout (c);

        EXPECT_EQ (p.isBusesLayoutSupported (proposal), c.accepted);

        // Applying goes through the same rule; a refusal leaves the layout in force.
        const auto before = p.getBusesLayout();
        EXPECT_EQ (p.setBusesLayout (proposal), c.accepted);
        // After "mono / mono" the processor must hold mono on both sides; after "mono / stereo" it
        // must still hold the stereo pair it started with.
        EXPECT_TRUE (p.getBusesLayout() == (c.accepted ? proposal : before));
    }
}

//==============================================================================
TEST (ProcessorIdentity, CreateEditorBuildsTheNordwispEditorForThisProcessor)
{
    NordwispAudioProcessor p;
    // createEditor hands over a raw pointer that the caller owns. Declared after the processor,
    // the editor is destroyed first, while the processor it refers to still exists.
    std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditor());

    ASSERT_NE (editor, nullptr);
    EXPECT_NE (dynamic_cast<NordwispAudioProcessorEditor*> (editor.get()), nullptr);
    // The editor holds a reference to its processor, so comparing addresses proves it is this very
    // object and not another instance.
    EXPECT_EQ (&editor->processor, &p);
}
