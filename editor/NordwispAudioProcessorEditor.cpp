/*
 * Builds the plug-in window from two tables, one of rotary controls and one of toggles, whose rows
 * tie a widget to a parameter index and an attachment slot. The constructor walks each table, sets
 * the widget up from the parameter's entry in NordwispParameters::all and only then binds it to
 * the parameter. From there on the attachments carry the values both ways, and painting and layout
 * never touch them. The logo may be missing, so the code that uses it checks for null first.
 */
#include "NordwispAudioProcessorEditor.h"

#include "NordwispBinaryData.h"

namespace
{
// A row refers to the editor's own members and owns nothing: filling `attachment` through it fills
// the member, which outlives the table.
struct RotaryControl
{
    juce::Slider& slider;
    juce::Label& label;
    std::unique_ptr<NordwispSliderAttachment>& attachment;
    NordwispParameters::Index parameter;
};

// Toggles use the framework's ButtonAttachment, which finds its parameter by ID in the state,
// where NordwispSliderAttachment is handed the parameter itself.
struct ToggleControl
{
    juce::TextButton& button;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment>& attachment;
    NordwispParameters::Index parameter;
    const char* caption;
};
} // namespace

//==============================================================================
std::unique_ptr<juce::Drawable> NordwispAudioProcessorEditor::createLogo (const juce::String& svgText)
{
    // Text that is not well-formed XML gives a null element here; well-formed XML with another
    // root element gets past this check and comes back null from createFromSVG().
    const auto svg = juce::XmlDocument (svgText).getDocumentElement();

    if (svg == nullptr)
        return nullptr;

    return juce::Drawable::createFromSVG (*svg);
}

NordwispAudioProcessorEditor::NordwispAudioProcessorEditor (NordwispAudioProcessor& processorToEdit,
                                                            juce::AudioProcessorValueTreeState& state) :
    NordwispAudioProcessorEditor (processorToEdit, state, BinaryData::Nordwisp_svg)
{
}

NordwispAudioProcessorEditor::NordwispAudioProcessorEditor (NordwispAudioProcessor& processorToEdit,
                                                            juce::AudioProcessorValueTreeState& state,
                                                            const juce::String& logoSvgText) :
    AudioProcessorEditor (processorToEdit),
    audioProcessor (processorToEdit),
    valueTreeState (state)
{
    // The colours land on the default look-and-feel and must be in place before the sliders'
    // value boxes are built, which copy their colours when created.
    auto& sharedLookAndFeel = getLookAndFeel();
    sharedLookAndFeel.setColour (juce::ResizableWindow::backgroundColourId, juce::Colour (0xffdce4e6));
    sharedLookAndFeel.setColour (juce::Slider::textBoxTextColourId, juce::Colour (0xff000000));
    sharedLookAndFeel.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colour (0xffffffff));
    sharedLookAndFeel.setColour (juce::TextButton::buttonColourId, juce::Colour (0xffe3bacd));
    sharedLookAndFeel.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff7cc28d));
    // Text has the same colour on and off, so a toggle shows its state by its fill alone.
    sharedLookAndFeel.setColour (juce::TextButton::textColourOffId, juce::Colour (0xff2e2559));
    sharedLookAndFeel.setColour (juce::TextButton::textColourOnId, juce::Colour (0xff2e2559));
    sharedLookAndFeel.setColour (juce::Label::textColourId, juce::Colour (0xff2e2559));

    setResizable (true, true);

    // The order of these rows is the order of the children.
    const RotaryControl rotaryControls[] = {
        { velocitySlider, velocityLabel, velocityAttachment, NordwispParameters::velocityIndex },
        { densitySlider, densityLabel, densityAttachment, NordwispParameters::nNotesIndex },
        { staccatoSlider, staccatoLabel, staccatoAttachment, NordwispParameters::staccatoIndex },
        { octaveSlider, octaveLabel, octaveAttachment, NordwispParameters::octaveIndex },
    };

    for (const auto& control : rotaryControls)
    {
        const auto& info = NordwispParameters::all[(size_t) control.parameter];

        addAndMakeVisible (control.slider);
        control.slider.setComponentID (info.id);
        control.slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        // The range must precede the value: a new slider runs from 0 to 10 and setValue() clips to
        // the range in force, so a default of 64 would end up as 10.
        control.slider.setRange (info.minimum, info.maximum, info.step);
        control.slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 50, 20);
        // Silently: nothing listens yet, and a posted notification would arrive after binding and
        // write this value over any change the host made to the parameter in the meantime.
        control.slider.setValue (info.defaultValue, juce::dontSendNotification);

        addAndMakeVisible (control.label);
        control.label.setComponentID (juce::String (info.id) + captionSuffix);
        control.label.setText (info.name, juce::dontSendNotification);
        // With false the label sits above its slider and follows it when it moves, which is why
        // resized() gives the labels no bounds.
        control.label.attachToComponent (&control.slider, false);
        control.label.setJustificationType (juce::Justification::centredBottom);

        // Every entry of the table is a ranged parameter registered in the state.
        control.attachment = std::make_unique<NordwispSliderAttachment> (*valueTreeState.getParameter (info.id), control.slider);
    }

    // The toggles' captions are their own: "Synch Play" for the parameter the host lists as
    // "Synch Time".
    const ToggleControl toggleControls[] = {
        { discardNotesButton, clearMidiAttachment, NordwispParameters::clearMidiIndex, "Discard\nNotes" },
        { syncPlayButton, syncTimeAttachment, NordwispParameters::syncTimeIndex, "Synch\nPlay" },
    };

    for (const auto& control : toggleControls)
    {
        const auto& info = NordwispParameters::all[(size_t) control.parameter];

        addAndMakeVisible (control.button);
        control.button.setComponentID (info.id);
        // Without this a click would leave the toggle state as it was, and the attachment would
        // have no change to pass on.
        control.button.setClickingTogglesState (true);
        // The table holds defaults as numbers, so 0 starts the button off and 1 starts it on.
        control.button.setToggleState (info.defaultValue >= 0.5, juce::dontSendNotification);
        control.button.setButtonText (control.caption);
        // Binding comes last because it brings the button to the parameter's current value,
        // replacing the default set above.
        control.attachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (valueTreeState,
                                                                                                     info.id,
                                                                                                     control.button);
    }

    logo = createLogo (logoSvgText);

    if (logo != nullptr)
    {
        logo->setComponentID (logoId);
        // Added by reference, so the window shows the drawable while the `logo` member keeps
        // ownership.
        addAndMakeVisible (*logo);
    }

    // Setting the size calls resized() at once, so the logo has to exist by now; made later, it
    // would stay unplaced until the next resize.
    setSize (400, 500);
}

NordwispAudioProcessorEditor::~NordwispAudioProcessorEditor() = default;

//==============================================================================
void NordwispAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

void NordwispAudioProcessorEditor::resized()
{
    const auto w = getWidth();
    // Four sliders share the width left by five spaces of 20, and two buttons what three spaces of
    // 80 leave. At a width of 400, b is 75 and c is 80: the sliders start at 20, 115, 210 and 305,
    // the buttons at 80 and 240. Division drops the remainder, which widens the right margin by a
    // few pixels.
    const auto b = (w - 100) / 4;
    const auto c = (w - 240) / 2;

    // Only the centre moves; the logo keeps its own size at any window width.
    if (logo != nullptr)
        logo->setCentrePosition (w / 2, 130);

    // Vertical positions are fixed, so a taller window only gains space at the bottom. The outer
    // sliders sit 20 pixels above the inner two.
    velocitySlider.setBounds (20, 240, b, 120);
    densitySlider.setBounds (b + 40, 260, b, 120);
    staccatoSlider.setBounds (2 * b + 60, 260, b, 120);
    octaveSlider.setBounds (3 * b + 80, 240, b, 120);
    discardNotesButton.setBounds (80, 400, c, 60);
    syncPlayButton.setBounds (c + 160, 400, c, 60);
}
