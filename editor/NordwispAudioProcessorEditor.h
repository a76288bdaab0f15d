#pragma once

#include "NordwispAudioProcessor.h"
#include "NordwispSliderAttachment.h"

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/** The plug-in window: four rotary controls with captions, two toggles and the logo, every
    control bound to its parameter.
*/
class NordwispAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    NordwispAudioProcessorEditor (NordwispAudioProcessor& processorToEdit, juce::AudioProcessorValueTreeState& state);

    /** The same window with its logo made from other SVG text; text that yields no drawable
        leaves the window without a logo.
    */
    NordwispAudioProcessorEditor (NordwispAudioProcessor& processorToEdit,
                                  juce::AudioProcessorValueTreeState& state,
                                  const juce::String& logoSvgText);
    ~NordwispAudioProcessorEditor() override;

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Makes the logo from SVG text. Returns nullptr when the text is not an SVG document that
        yields a drawable; the editor then opens without a logo rather than failing.
    */
    static std::unique_ptr<juce::Drawable> createLogo (const juce::String& svgText);

    // Component IDs: each control has its parameter's ID, its caption that ID with this suffix.
    static constexpr const char* captionSuffix = ".caption";
    static constexpr const char* logoId = "logo";

private:
    // Declaration order is destruction order in reverse: attachments go before the controls they
    // bind, the logo before the controls. The processor is held for the window's life although
    // the controls reach it through the value tree state alone.
    [[maybe_unused]] NordwispAudioProcessor& audioProcessor;
    juce::AudioProcessorValueTreeState& valueTreeState;

    juce::Slider velocitySlider;
    juce::Slider densitySlider;
    juce::Slider staccatoSlider;
    juce::Slider octaveSlider;

    juce::Label velocityLabel;
    juce::Label densityLabel;
    juce::Label staccatoLabel;
    juce::Label octaveLabel;

    juce::TextButton discardNotesButton;
    juce::TextButton syncPlayButton;

    std::unique_ptr<juce::Drawable> logo;

    std::unique_ptr<NordwispSliderAttachment> velocityAttachment;
    std::unique_ptr<NordwispSliderAttachment> densityAttachment;
    std::unique_ptr<NordwispSliderAttachment> staccatoAttachment;
    std::unique_ptr<NordwispSliderAttachment> octaveAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> clearMidiAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> syncTimeAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NordwispAudioProcessorEditor)
};
