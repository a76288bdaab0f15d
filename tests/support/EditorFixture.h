#pragma once

#include "NordwispAudioProcessor.h"
#include "NordwispAudioProcessorEditor.h"
#include "MessagePump.h"
#include "ParameterHandles.h"

#include <gtest/gtest.h>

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
