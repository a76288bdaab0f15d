// Hosts the built module through the framework's VST3 hosting, as a DAW does: its identity, its
// parameters, a chord at the bar line, a saved state restored into a new instance and the editor.
// Written to run against the Linux bundle and, cross-built, against the Windows module under wine.
#include "HostedPlugin.h"
#include "MessagePump.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <set>

namespace
{
struct HostedWindowsSmoke : testing::Test
{
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 512;

    void SetUp() override
    {
        instance = HostedPlugin::createInstance (sampleRate, blockSize);
        // A transport that the test moves by hand, one block at a time.
        playHead.playing = true;
        ASSERT_NE (instance, nullptr) << "could not load " << hostedPluginPath();
    }

    void prepare()
    {
        instance->setPlayHead (&playHead);
        instance->prepareToPlay (sampleRate, blockSize);
    }

    juce::MidiBuffer process (const juce::MidiBuffer& input)
    {
        juce::AudioBuffer<float> audio (2, blockSize);
        audio.clear();
        auto midi = input;
        instance->processBlock (audio, midi);
        return midi;
    }

    ScriptedPlayHead playHead;
    std::unique_ptr<juce::AudioPluginInstance> instance;
};
} // namespace

TEST_F (HostedWindowsSmoke, ReportsItsIdentity)
{
    const auto description = instance->getPluginDescription();
    EXPECT_EQ (description.name, "Nordwisp");
    EXPECT_EQ (description.manufacturerName, "Brelmor");
    EXPECT_EQ (description.version, "1.0.0");
    EXPECT_EQ (description.pluginFormatName, "VST3");
    EXPECT_TRUE (description.category.contains ("Generator")) << description.category;
    EXPECT_FALSE (description.isInstrument);
    EXPECT_TRUE (instance->acceptsMidi());
    EXPECT_TRUE (instance->producesMidi());
    EXPECT_TRUE (instance->hasEditor());
}

TEST_F (HostedWindowsSmoke, ListsTheSixParametersFirstWithTheirDefaults)
{
    struct Expected
    {
        const char* name;
        const char* defaultText;
    };

    const Expected expected[] = { { "Density", "4" }, { "Discard Notes", "Off" }, { "Synch Time", "On" }, { "Staccato", "0.20" }, { "Velocity", "100" }, { "Octave", "3" } };

    const auto& parameters = instance->getParameters();
    ASSERT_GE (parameters.size(), 6);

    for (int i = 0; i < 6; ++i)
    {
        SCOPED_TRACE (expected[i].name);
        EXPECT_EQ (parameters[i]->getName (100), expected[i].name);
        EXPECT_EQ (parameters[i]->getCurrentValueAsText(), expected[i].defaultText);
    }

    // Behind them the wrapper's bypass and the MIDI-controller parameters.
    EXPECT_EQ (parameters.size(), 2087);
    EXPECT_NE (findHostedParameter (*instance, "MIDI CC 15|129"), nullptr);
}

TEST_F (HostedWindowsSmoke, PlaysTheChordAtTheBarLineOffset)
{
    prepare();

    // 120 bpm in 4/4 at 48 kHz is a bar of 96000 samples. The block that the host reports at
    // 96100 counts from 95588 in the bar, so the bar line falls 412 samples into it.
    playHead.timeInSamples = 96100;
    const int barLineOffset = 412;

    juce::MidiBuffer input;
    for (const auto note : { 60, 64, 67 })
        input.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 90), 0);

    const auto output = process (input);

    std::set<int> chordPitchClasses;
    int inputNotesPassed = 0;

    for (const auto metadata : output)
    {
        const auto message = metadata.getMessage();
        ASSERT_TRUE (message.isNoteOn()) << message.getDescription();

        if (metadata.samplePosition == 0)
        {
            ++inputNotesPassed;
            continue;
        }

        EXPECT_EQ (metadata.samplePosition, barLineOffset);
        EXPECT_EQ (message.getChannel(), 1);
        EXPECT_EQ (message.getVelocity(), 100);
        // Octave 3: each note sits in MIDI octave 4 or, at random, one above.
        EXPECT_TRUE (message.getNoteNumber() >= 48 && message.getNoteNumber() < 72) << message.getNoteNumber();
        chordPitchClasses.insert (message.getNoteNumber() % 12);
    }

    EXPECT_EQ (inputNotesPassed, 3);
    // Density 4 with three pitch classes in the pool: the chord holds all three.
    EXPECT_EQ (chordPitchClasses, (std::set<int> { 0, 4, 7 }));
}

TEST_F (HostedWindowsSmoke, RestoresItsSavedStateIntoANewInstance)
{
    const struct
    {
        const char* name;
        float normalisedValue;
        const char* text;
    } changes[] = { { "Density", 1.0f, "10" }, { "Discard Notes", 1.0f, "On" }, { "Staccato", 0.5f, "0.50" }, { "Octave", 0.0f, "-1" } };

    for (const auto& change : changes)
    {
        auto* parameter = findHostedParameter (*instance, change.name);
        ASSERT_NE (parameter, nullptr) << change.name;
        parameter->setValueNotifyingHost (change.normalisedValue);
    }

    juce::MemoryBlock state;
    instance->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    auto restored = HostedPlugin::createInstance (sampleRate, blockSize);
    ASSERT_NE (restored, nullptr);
    restored->setStateInformation (state.getData(), (int) state.getSize());

    for (const auto& change : changes)
    {
        auto* parameter = findHostedParameter (*restored, change.name);
        ASSERT_NE (parameter, nullptr) << change.name;
        EXPECT_EQ (parameter->getCurrentValueAsText(), change.text) << change.name;
    }

    // Untouched parameters keep their defaults.
    EXPECT_EQ (findHostedParameter (*restored, "Velocity")->getCurrentValueAsText(), "100");
}

TEST_F (HostedWindowsSmoke, OpensItsEditorInAWindow)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    EXPECT_GT (editor->getWidth(), 0);
    EXPECT_GT (editor->getHeight(), 0);

#if JUCE_WINDOWS
    // The plug-in's view is attached only once the host's window exists. (On Linux a bare virtual
    // display without a window manager lacks the WM_STATE atom, and the framework's first look
    // at a new window's state then fails with BadAtom, so this part runs on Windows only.)
    editor->setVisible (true);
    editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    ASSERT_NE (editor->getPeer(), nullptr);

    pumpPendingMessages (300);

    EXPECT_GT (editor->getWidth(), 0);
    EXPECT_GT (editor->getHeight(), 0);
    editor->removeFromDesktop();
#endif
}
