/*
 * Checks the binding between the editor's controls and the processor's parameters in both
 * directions: host changes must reach the controls, and user actions must reach the parameters as
 * complete gestures. A recorder listens to a parameter and logs gesture starts, value changes and
 * gesture ends, so the tests can compare the order of notifications as well as the final value.
 * Simulated mouse input goes straight into the slider callbacks, while button clicks and host
 * changes need the message loop pumped before their effect is checked. The last test restores
 * saved state before opening an editor, then confirms that neither side falls back to defaults.
 */
#include "EditorFixture.h"

#include <thread>

namespace
{
/** Records what a parameter tells its listeners, in order. */
class ParameterRecorder : private juce::AudioProcessorParameter::Listener
{
public:
    // Registers on construction and unregisters on destruction, so the parameter must outlive the
    // recorder. Notifications sent before this point are not in the log.
    explicit ParameterRecorder (juce::AudioProcessorParameter& p) :
        parameter (p) { parameter.addListener (this); }
    ~ParameterRecorder() override { parameter.removeListener (this); }

    std::vector<std::string> events;

private:
    // Runs on whichever thread changes the parameter, and the vector has no lock. Tests that write
    // from another thread join it before they read the log.
    void parameterValueChanged (int, float) override { events.push_back ("value"); }
    void parameterGestureChanged (int, bool starting) override { events.push_back (starting ? "begin" : "end"); }

    juce::AudioProcessorParameter& parameter;
};

// Begin, at least one change of value, end: one complete user gesture.
bool isOneGesture (const std::vector<std::string>& events)
{
    // The size test comes first because it keeps front(), back() and the inner range valid. Begin,
    // value, end passes; begin, end fails because nothing changed in between.
    return events.size() >= 3 && events.front() == "begin" && events.back() == "end" && std::all_of (events.begin() + 1, events.end() - 1, [] (const auto& e)
                                                                                                     { return e == "value"; });
}

// Positions are relative to the component, which is passed as both the event's target and its
// originator. The final argument marks the event as a drag when the pointer has left the press
// position, so a press at its own start point is not one.
juce::MouseEvent mouseEventOn (juce::Component& component, juce::Point<float> position, juce::Point<float> downPosition)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(),
             position,
             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
             juce::MouseInputSource::defaultPressure,
             juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation,
             juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY,
             &component,
             &component,
             now,
             downPosition,
             now,
             1,
             position != downPosition };
}

// The user grabs the knob and drags upward, which turns a rotary control up.
void dragUpward (juce::Slider& slider, float pixels)
{
    const auto start = slider.getLocalBounds().getCentre().toFloat();
    slider.mouseDown (mouseEventOn (slider, start, start));

    // Screen y grows downward, so moving up subtracts. A 30-pixel drag sends six moves, at 5, 10,
    // 15, 20, 25 and 30 pixels, each measured from the same press point.
    for (float moved = 5.0f; moved <= pixels; moved += 5.0f)
        slider.mouseDrag (mouseEventOn (slider, start.translated (0.0f, -moved), start));

    slider.mouseUp (mouseEventOn (slider, start.translated (0.0f, -pixels), start));
}

double valueOf (juce::RangedAudioParameter& parameter)
{
    // getValue() is normalised to 0..1; converting it gives the parameter's own units, which is
    // what the sliders show.
    return parameter.convertFrom0to1 (parameter.getValue());
}
} // namespace

class EditorAttachments : public EditorFixture
{
protected:
    juce::RangedAudioParameter& parameter (const char* id)
    {
        auto* p = processor.parameters.getParameter (id);
        EXPECT_NE (p, nullptr) << id;
        return *p;
    }
};

TEST_F (EditorAttachments, HostChangesFromAnotherThreadShowOnTheControls)
{
    struct Case
    {
        const char* id;
        float normalised;
        std::function<double()> shown;
        double expected;
    };

    // Each entry pairs a normalised host value with what the control should display: 64/127 shows
    // as 64, and 0.333 shows as 0.33 because the value snaps to a step. Buttons are mapped to 1 or
    // 0 so that one comparison serves both kinds of control.
    const Case cases[] = {
        { "velocity", 64.0f / 127.0f, [this]
          { return sliderOf (*editor, "velocity").getValue(); },
          64.0 },
        { "n_notes", 6.0f / 9.0f, [this]
          { return sliderOf (*editor, "n_notes").getValue(); },
          7.0 },
        { "staccato", 0.333f, [this]
          { return sliderOf (*editor, "staccato").getValue(); },
          0.33 },
        { "octave", 1.0f, [this]
          { return sliderOf (*editor, "octave").getValue(); },
          6.0 },
        { "clear_midi", 1.0f, [this]
          { return buttonOf (*editor, "clear_midi").getToggleState() ? 1.0 : 0.0; },
          1.0 },
        { "sync_time", 0.0f, [this]
          { return buttonOf (*editor, "sync_time").getToggleState() ? 1.0 : 0.0; },
          0.0 },
    };

    // Drains what opening the editor left queued, so the loop below tests host changes alone. The
    // next test deliberately leaves this out.
    pumpPendingMessages();

    for (const auto& c : cases)
    {
        auto& p = parameter (c.id);
        std::thread host ([&]
                          { p.setValueNotifyingHost (c.normalised); });
        // Once joined, the parameter already holds the new value; what remains is for the message
        // thread to bring the control up to date.
        host.join();

        EXPECT_TRUE (pumpMessagesUntil ([&]
                                        { return std::abs (c.shown() - c.expected) < 1e-4; }))
            << c.id << " shows " << c.shown() << ", expected " << c.expected;
    }
}

TEST_F (EditorAttachments, HostChangeRightAfterOpeningIsNotOverwrittenByTheControl)
{
    // The host's automation moves velocity before the message loop has turned once since the
    // window opened. The control must follow the host, and nothing may write the control's
    // pre-binding value back into the parameter.
    auto& velocity = parameter ("velocity");
    ParameterRecorder recorder (velocity);
    std::thread host ([&]
                      { velocity.setValueNotifyingHost (velocity.convertTo0to1 (64.0f)); });
    host.join();

    EXPECT_TRUE (pumpMessagesUntil ([&]
                                    { return sliderOf (*editor, "velocity").getValue() == 64.0; }));
    // Pumps once more after the control has caught up, giving a late write-back the chance to show
    // itself before the checks.
    pumpPendingMessages();

    EXPECT_EQ (valueOf (velocity), 64.0);
    EXPECT_EQ (sliderOf (*editor, "velocity").getValue(), 64.0);
    // A single value change with no gesture is the host's own write. A write-back from the control
    // would add entries here even if it carried the same number.
    EXPECT_EQ (recorder.events, std::vector<std::string> { "value" });
}

TEST_F (EditorAttachments, DraggingARotaryControlSetsItsParameterInOneGesture)
{
    struct Case
    {
        juce::Slider& slider;
        const char* id;
    };

    const Case cases[] = {
        { sliderOf (*editor, "velocity"), "velocity" },
        { sliderOf (*editor, "n_notes"), "n_notes" },
        { sliderOf (*editor, "staccato"), "staccato" },
        { sliderOf (*editor, "octave"), "octave" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        auto& p = parameter (c.id);
        const auto before = valueOf (p);
        // A new recorder for each control starts with an empty log, so the gesture check covers
        // this drag alone.
        ParameterRecorder recorder (p);

        dragUpward (c.slider, 30.0f);

        EXPECT_GT (valueOf (p), before);
        EXPECT_NEAR (valueOf (p), c.slider.getValue(), 1e-4);
        EXPECT_TRUE (isOneGesture (recorder.events)) << ::testing::PrintToString (recorder.events);
    }
}

TEST_F (EditorAttachments, WheelNotchesInARowAreOneGestureLetGoAMomentAfterTheLast)
{
    // Three notches of the wheel over Density: one gesture, still open after the last notch, so
    // that a host recording while a control is touched (Touch mode) takes the turn, and ended
    // once the control has been left alone for the hold.
    auto& slider = sliderOf (*editor, "n_notes");
    auto& p = parameter ("n_notes");
    ParameterRecorder recorder (p);
    const auto centre = slider.getLocalBounds().getCentre().toFloat();
    juce::MouseWheelDetails notch {};
    notch.deltaY = 1.0f;

    for (int i = 0; i < 3; ++i)
    {
        // A notch of its own: the slider passes over one with the last one's time stamp.
        const auto event = mouseEventOn (slider, centre, centre).withNewPosition (centre);
        // Rebuilt because mouseEventOn reports the left button as held, and a slider ignores the
        // wheel while a button is down. Adding 0, 10 and 20 ms keeps the three time stamps
        // distinct even if the clock has not advanced between notches.
        const juce::MouseEvent wheel (event.source, event.position, juce::ModifierKeys(), event.pressure, event.orientation, event.rotation, event.tiltX, event.tiltY, &slider, &slider, juce::Time (event.eventTime.toMilliseconds() + 10 * i), event.mouseDownPosition, event.mouseDownTime, 0, false);
        slider.mouseWheelMove (wheel, notch);
    }

    EXPECT_EQ (valueOf (p), 7.0);
    const std::vector<std::string> held { "begin", "value", "value", "value" };
    EXPECT_EQ (recorder.events, held) << "the gesture is held";

    // Waits for any fifth entry, then compares the whole log, so a further value or a second begin
    // fails just as a missing end does.
    EXPECT_TRUE (pumpMessagesUntil ([&]
                                    { return recorder.events.size() > held.size(); },
                                    5000));
    auto ended = held;
    ended.push_back ("end");
    EXPECT_EQ (recorder.events, ended);
}

TEST_F (EditorAttachments, ClickingAButtonFlipsItsParameterInOneGesture)
{
    struct Case
    {
        juce::TextButton& button;
        const char* id;
        bool before;
    };

    // One button starts off and the other on, so the flip is tested in both directions.
    const Case cases[] = {
        { buttonOf (*editor, "clear_midi"), "clear_midi", false },
        { buttonOf (*editor, "sync_time"), "sync_time", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        auto& p = parameter (c.id);
        ASSERT_EQ (p.getValue() >= 0.5f, c.before);
        ParameterRecorder recorder (p);

        // triggerClick() posts the click instead of performing it, so the parameter changes once
        // messages are pumped.
        c.button.triggerClick();

        EXPECT_TRUE (pumpMessagesUntil ([&]
                                        { return (p.getValue() >= 0.5f) != c.before; }));
        EXPECT_EQ (c.button.getToggleState(), ! c.before);
        EXPECT_TRUE (isOneGesture (recorder.events)) << ::testing::PrintToString (recorder.events);
    }
}

TEST (EditorOpening, ShowsTheProjectsValuesNotTheDefaults)
{
    // A project saved with velocity 64, discard on and sync off, reopened in a new instance.
    juce::MemoryBlock project;
    {
        // The inner scope destroys this instance before the next is created, leaving the memory
        // block as the sole carrier of the values.
        NordwispAudioProcessor saved;
        const ParameterHandles set (saved);
        set.velocity.setValueNotifyingHost (set.velocity.convertTo0to1 (64.0f));
        set.clearMidi.setValueNotifyingHost (1.0f);
        set.syncTime.setValueNotifyingHost (0.0f);
        saved.getStateInformation (project);
    }

    NordwispAudioProcessor processor;
    const ParameterHandles read (processor);
    processor.setStateInformation (project.getData(), (int) project.getSize());
    // Confirms the restore before an editor exists, so a later mismatch points to the editor and
    // not to the saved state.
    ASSERT_EQ (read.velocity.get(), 64);

    const auto editor = openEditor (processor);
    ASSERT_NE (editor, nullptr);

    // Let the notifications that construction posted arrive: they must not bring back the
    // values set before binding.
    pumpPendingMessages();

    auto& velocity = sliderOf (*editor, "velocity");
    EXPECT_EQ (velocity.getValue(), 64.0);
    EXPECT_EQ (velocity.getTextFromValue (velocity.getValue()), "64");
    EXPECT_TRUE (buttonOf (*editor, "clear_midi").getToggleState());
    EXPECT_FALSE (buttonOf (*editor, "sync_time").getToggleState());
    // Reads the parameters again after the editor has opened and the messages have run, to show
    // that binding the controls did not write other values into them.
    EXPECT_EQ (read.velocity.get(), 64);
    EXPECT_TRUE (read.clearMidi.get());
    EXPECT_FALSE (read.syncTime.get());
}
