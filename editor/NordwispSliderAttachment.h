#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

//==============================================================================
/** Binds a rotary control to its parameter, both ways, as the framework's slider attachment does,
    but with the gestures a host can record. A drag with the mouse is one gesture from press to
    release. A change made without a button held (a notch of the wheel, the keyboard, an
    accessibility client) opens a gesture that stays open until the control has been left alone
    for gestureHoldMilliseconds: a host that records while a control is touched (Ardour's Touch
    mode) sees the turn of the wheel as one touch, where a gesture opened and closed around each
    notch records nothing.
*/
class NordwispSliderAttachment : private juce::Slider::Listener, private juce::Timer
{
public:
    NordwispSliderAttachment (juce::RangedAudioParameter& parameter, juce::Slider& slider);
    ~NordwispSliderAttachment() override;

    static constexpr int gestureHoldMilliseconds = 100;

private:
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;
    void timerCallback() override;
    void endGesture();

    juce::Slider& slider;
    juce::ParameterAttachment attachment;
    bool ignoreCallbacks = false;
    bool gestureOpen = false, releaseWhenQuiet = false;

    JUCE_DECLARE_NON_COPYABLE (NordwispSliderAttachment)
};
