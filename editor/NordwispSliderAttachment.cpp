#include "NordwispSliderAttachment.h"

NordwispSliderAttachment::NordwispSliderAttachment (juce::RangedAudioParameter& parameter, juce::Slider& sliderToBind) :
    slider (sliderToBind),
    attachment (
        parameter,
        [this] (float value)
        {
            const juce::ScopedValueSetter<bool> fromParameter (ignoreCallbacks, true);
            slider.setValue (value, juce::sendNotificationSync);
        })
{
    // The control shows and takes the parameter's own texts, steps and default.
    slider.valueFromTextFunction = [&parameter] (const juce::String& text)
    { return (double) parameter.convertFrom0to1 (parameter.getValueForText (text)); };
    slider.textFromValueFunction = [&parameter] (double value)
    { return parameter.getText (parameter.convertTo0to1 ((float) value), 0); };
    slider.setDoubleClickReturnValue (true, parameter.convertFrom0to1 (parameter.getDefaultValue()));

    const auto& range = parameter.getNormalisableRange();
    slider.setNormalisableRange ({ (double) range.start, (double) range.end, (double) range.interval, (double) range.skew, range.symmetricSkew });

    attachment.sendInitialUpdate();
    slider.updateText();
    slider.addListener (this);
}

NordwispSliderAttachment::~NordwispSliderAttachment()
{
    slider.removeListener (this);
    stopTimer();
    endGesture();
}

void NordwispSliderAttachment::sliderValueChanged (juce::Slider*)
{
    if (ignoreCallbacks)
        return;

    attachment.setValueAsPartOfGesture ((float) slider.getValue());

    if (releaseWhenQuiet && gestureOpen)
        startTimer (gestureHoldMilliseconds);
}

void NordwispSliderAttachment::sliderDragStarted (juce::Slider*)
{
    // The slider names the thumb a press drags; a change without one (the wheel, the keyboard,
    // an accessibility client) has none. A press during a held gesture takes it over, and its
    // release ends it.
    stopTimer();
    releaseWhenQuiet = slider.getThumbBeingDragged() < 0;

    if (! gestureOpen)
    {
        attachment.beginGesture();
        gestureOpen = true;
    }
}

void NordwispSliderAttachment::sliderDragEnded (juce::Slider*)
{
    if (releaseWhenQuiet)
        startTimer (gestureHoldMilliseconds);
    else
        endGesture();
}

void NordwispSliderAttachment::timerCallback()
{
    stopTimer();
    endGesture();
}

void NordwispSliderAttachment::endGesture()
{
    if (! gestureOpen)
        return;

    gestureOpen = false;
    attachment.endGesture();
}
