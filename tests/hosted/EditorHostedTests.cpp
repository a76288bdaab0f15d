#include <gtest/gtest.h>
#include "HostedFormats.h"
#include "SanitizedBuild.h"
#include "ProcessMemory.h"
#include "WindowManagerAtoms.h"

namespace
{
/** Opens the plug-in's window as a host does: the editor on the desktop, shown, the message loop
    turning for a moment so that the plug-in builds and attaches its view; then closes it.
*/
struct OpenedWindow
{
    explicit OpenedWindow (juce::AudioPluginInstance& instance) :
        editor (instance.createEditorIfNeeded())
    {
        if (editor == nullptr)
            return;

        editor->addToDesktop (0);
        editor->setVisible (true);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor;
};
} // namespace

// The editor is the VST3's view, or the LV2's X11 UI, which the host embeds.
class EditorHosted : public testing::TestWithParam<HostedFormat>
{
protected:
    void SetUp() override
    {
        WindowManagerAtoms::ensureExist();
        instance = HostedPlugin::createInstance (GetParam(), 44100.0);
        ASSERT_NE (instance, nullptr);
        ASSERT_TRUE (instance->hasEditor());
    }

    std::unique_ptr<juce::AudioPluginInstance> instance;
};

TEST_P (EditorHosted, WindowOpensAt400By500AndClosesAgainRepeatedly)
{
    for (int round = 0; round < 5; ++round)
    {
        SCOPED_TRACE (round);
        {
            OpenedWindow window (*instance);
            ASSERT_NE (window.editor, nullptr);
            EXPECT_EQ (instance->getActiveEditor(), window.editor.get());
            EXPECT_EQ (window.editor->getWidth(), 400);
            EXPECT_EQ (window.editor->getHeight(), 500);
            EXPECT_TRUE (window.editor->isOnDesktop());
        }

        EXPECT_EQ (instance->getActiveEditor(), nullptr);
    }

    // The instance outlives its windows: it still processes and answers.
    instance->prepareToPlay (44100.0, 512);
    juce::AudioBuffer<float> audio (2, 512);
    audio.clear();
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    instance->processBlock (audio, midi);
    instance->releaseResources();
    EXPECT_EQ (instance->getName(), "Nordwisp");

    // And a window opened after all that is as good as the first.
    OpenedWindow window (*instance);
    ASSERT_NE (window.editor, nullptr);
    EXPECT_EQ (window.editor->getBounds(), juce::Rectangle<int> (window.editor->getX(), window.editor->getY(), 400, 500));
}

TEST_P (EditorHosted, OpeningAndClosingTheWindowDoesNotKeepMemory)
{
    // The first openings fill the framework's caches (fonts, typefaces, the X connection): the
    // heap grows by tens of kilobytes over about the first eight.
    for (int round = 0; round < 10; ++round)
        OpenedWindow window (*instance);

    if (sanitizedBuild)
        GTEST_SKIP() << "the sanitizer holds freed memory back, so the heap in use grows anyway";

    // The heap still in use, not the resident size: on a busy machine the pages that happen to
    // be touched grow with the scheduling, while only a leak keeps allocations alive.
    const auto before = processHeapInUseKilobytes();
    ASSERT_GT (before, 0) << "this system's heap in use could not be read";

    for (int round = 0; round < 30; ++round)
    {
        OpenedWindow window (*instance);
        ASSERT_NE (window.editor, nullptr);
    }

    // After that each opening and closing leaves about a kilobyte behind at most (30 kB over these
    // rounds). An open window holds about 30 kB of heap: leaving a third of it behind at each
    // closing adds 300 kB, a whole window 900 kB.
    EXPECT_LT (processHeapInUseKilobytes() - before, 256);
}

INSTANTIATE_TEST_SUITE_P (Formats, EditorHosted, testing::ValuesIn (builtHostedFormats()), HostedFormatName());
