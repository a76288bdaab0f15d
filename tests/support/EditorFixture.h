#pragma once

#include "NordwispAudioProcessor.h"
#include "NordwispAudioProcessorEditor.h"
#include "ParameterHandles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

// The framework's own message dispatcher. The plug-in's library is built without modal loops, so
// MessageManager::runDispatchLoopUntil doesn't exist in it; this is the call that loop is made of.
namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

/** Runs the message loop until the condition holds or the time is up, and says whether it held.
    Attachments carry values from other threads to the controls through posted messages.
*/
inline bool pumpMessagesUntil (const std::function<bool()>& condition, int timeoutMilliseconds = 2000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMilliseconds);

    while (! condition())
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;

        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }

    return true;
}

/** Delivers whatever messages are already waiting, for a short while. */
inline void pumpPendingMessages (int milliseconds = 50)
{
    pumpMessagesUntil ([]
                       { return false; },
                       milliseconds);
}

/** The editor as the host gets it: made by the processor's createEditor, owned by the caller. */
inline std::unique_ptr<NordwispAudioProcessorEditor> openEditor (NordwispAudioProcessor& processor)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    auto* nordwispEditor = dynamic_cast<NordwispAudioProcessorEditor*> (editor.get());

    if (nordwispEditor != nullptr)
        editor.release();

    return std::unique_ptr<NordwispAudioProcessorEditor> (nordwispEditor);
}

/** The editor's child with this component ID, as the class it is: a control has its parameter's
    ID, a caption the ID with the caption suffix, the logo its own ID. Fails the test when absent.
*/
template <typename ComponentType>
ComponentType& childOf (juce::Component& editor, const juce::String& componentId)
{
    auto* child = dynamic_cast<ComponentType*> (editor.findChildWithID (componentId));

    if (child == nullptr)
        ADD_FAILURE() << "no child " << componentId << " of the expected class";

    return *child;
}

inline juce::Slider& sliderOf (juce::Component& editor, const juce::String& parameterId)
{
    return childOf<juce::Slider> (editor, parameterId);
}

inline juce::Label& captionOf (juce::Component& editor, const juce::String& parameterId)
{
    return childOf<juce::Label> (editor, parameterId + NordwispAudioProcessorEditor::captionSuffix);
}

inline juce::TextButton& buttonOf (juce::Component& editor, const juce::String& parameterId)
{
    return childOf<juce::TextButton> (editor, parameterId);
}

/** The logo, or nullptr for a window without one. */
inline juce::Component* logoOf (juce::Component& editor)
{
    return editor.findChildWithID (NordwispAudioProcessorEditor::logoId);
}

/** A processor with its editor open. The processor is declared first, so the editor goes first. */
class EditorFixture : public testing::Test
{
protected:
    NordwispAudioProcessor processor;
    std::unique_ptr<NordwispAudioProcessorEditor> editor { openEditor (processor) };

    void SetUp() override
    {
        ASSERT_NE (editor, nullptr);
    }
};
