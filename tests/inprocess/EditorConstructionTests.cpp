/*
 * Checks the state of a newly opened editor: window size and limits, child order, colours, and how
 * the rotary controls and buttons reflect their parameters. The tests look controls up by
 * parameter name and compare them with literal values kept in tables, so a changed value in the
 * editor shows up here. Colours live in the process-wide default look-and-feel and therefore
 * outlast a single test. That is why the value-box test overwrites two of them first and only then
 * opens its own editor.
 */
#include "EditorFixture.h"

// Adds nothing to the fixture; TEST_F takes its suite name from the class, so this groups the
// tests under a name of their own.
class EditorConstruction : public EditorFixture
{
};

TEST_F (EditorConstruction, OpensAt400By500AndIsResizableWithACorner)
{
    EXPECT_EQ (editor->getWidth(), 400);
    EXPECT_EQ (editor->getHeight(), 500);
    EXPECT_TRUE (editor->isResizable());
    // Fatal on failure, because the lines below dereference the corner.
    ASSERT_NE (editor->resizableCorner, nullptr);
    EXPECT_TRUE (editor->resizableCorner->isVisible());
    EXPECT_EQ (editor->resizableCorner->getParentComponent(), editor.get());
    // Both points are in the editor's coordinates. Right and bottom edges are exclusive, so at the
    // opening size they meet at (400, 500).
    EXPECT_EQ (editor->resizableCorner->getBounds().getBottomRight(), editor->getLocalBounds().getBottomRight());

    // No size limits and no aspect ratio.
    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    // Loose bounds instead of exact numbers: whatever the constrainer's defaults are, a minimum of
    // at most 1 and a maximum of at least 10000 leave the window practically unlimited.
    EXPECT_LE (constrainer->getMinimumWidth(), 1);
    EXPECT_LE (constrainer->getMinimumHeight(), 1);
    EXPECT_GE (constrainer->getMaximumWidth(), 10000);
    EXPECT_GE (constrainer->getMaximumHeight(), 10000);
    EXPECT_EQ (constrainer->getFixedAspectRatio(), 0.0);
}

TEST_F (EditorConstruction, ChildrenStandInPaintOrderWithTheLogoOnTop)
{
    // JUCE lists children from back to front, so a later entry paints over an earlier one.
    // Addresses are compared, so a missing, extra or swapped child fails. Without a logo the last
    // entry would be null and match no child.
    std::vector<juce::Component*> expected {
        &sliderOf (*editor, "velocity"),
        &captionOf (*editor, "velocity"),
        &sliderOf (*editor, "n_notes"),
        &captionOf (*editor, "n_notes"),
        &sliderOf (*editor, "staccato"),
        &captionOf (*editor, "staccato"),
        &sliderOf (*editor, "octave"),
        &captionOf (*editor, "octave"),
        &buttonOf (*editor, "clear_midi"),
        &buttonOf (*editor, "sync_time"),
        logoOf (*editor)
    };

    // The resize corner is kept above everything by the framework; leave it out.
    std::vector<juce::Component*> children;

    for (auto* child : editor->getChildren())
        if (child != editor->resizableCorner.get())
            children.push_back (child);

    EXPECT_EQ (children, expected);

    for (auto* child : children)
        EXPECT_TRUE (child->isVisible());

    EXPECT_EQ (editor->getChildren().getLast(), editor->resizableCorner.get());
}

TEST_F (EditorConstruction, SetsTheEightColoursOnTheDefaultLookAndFeel)
{
    struct Case
    {
        int colourId, expectedIdValue;
        juce::uint32 argb;
    };

    const Case cases[] = {
        { juce::ResizableWindow::backgroundColourId, 0x1005700, 0xffdce4e6 },
        { juce::Slider::textBoxTextColourId, 0x1001400, 0xff000000 },
        { juce::Slider::textBoxBackgroundColourId, 0x1001500, 0xffffffff },
        { juce::TextButton::buttonColourId, 0x1000100, 0xffe3bacd },
        { juce::TextButton::buttonOnColourId, 0x1000101, 0xff7cc28d },
        { juce::TextButton::textColourOffId, 0x1000102, 0xff2e2559 },
        { juce::TextButton::textColourOnId, 0x1000103, 0xff2e2559 },
        { juce::Label::textColourId, 0x1000281, 0xff2e2559 },
    };

    auto& defaultLookAndFeel = juce::LookAndFeel::getDefaultLookAndFeel();
    // Same address, not merely equal colours: the editor has no look-and-feel of its own, so
    // changing the default one reaches it and its controls.
    EXPECT_EQ (&editor->getLookAndFeel(), &defaultLookAndFeel);

    for (const auto& c : cases)
    {
        // Pins the framework's numeric IDs too, so a renumbering is reported separately from a
        // wrong colour.
        EXPECT_EQ (c.colourId, c.expectedIdValue);
        EXPECT_EQ (defaultLookAndFeel.findColour (c.colourId), juce::Colour (c.argb)) << std::hex << c.colourId;
    }

    // The controls pick them up from there.
    EXPECT_EQ (buttonOf (*editor, "sync_time").findColour (juce::TextButton::buttonOnColourId), juce::Colour (0xff7cc28d));
    EXPECT_EQ (captionOf (*editor, "velocity").findColour (juce::Label::textColourId), juce::Colour (0xff2e2559));
}

TEST (EditorColours, SliderValueBoxesTakeTheEditorsColoursOnTheFirstOpening)
{
    // A value box copies the look-and-feel's colours when it is built, so the colours have to be
    // set before the sliders are styled. Start from other colours, as a fresh process would.
    auto& defaultLookAndFeel = juce::LookAndFeel::getDefaultLookAndFeel();
    // Red and green differ from the expected black and white. Without this, colours left by an
    // earlier test could hide sliders being styled too early.
    defaultLookAndFeel.setColour (juce::Slider::textBoxTextColourId, juce::Colours::red);
    defaultLookAndFeel.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::green);

    // Declared before the editor so that it outlives it.
    NordwispAudioProcessor processor;
    const auto editor = openEditor (processor);
    ASSERT_NE (editor, nullptr);

    for (auto* slider : { &sliderOf (*editor, "velocity"), &sliderOf (*editor, "n_notes"), &sliderOf (*editor, "staccato"), &sliderOf (*editor, "octave") })
    {
        juce::Label* valueBox = nullptr;

        // The slider gives no direct access to its value box, so it is found by type. The caption
        // can't be mistaken for it, being a child of the editor.
        for (auto* child : slider->getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                valueBox = label;

        ASSERT_NE (valueBox, nullptr);
        EXPECT_EQ (valueBox->findColour (juce::Label::textColourId), juce::Colours::black);
        EXPECT_EQ (valueBox->findColour (juce::Label::backgroundColourId), juce::Colours::white);
    }
}

TEST_F (EditorConstruction, RotaryControlsTakeStyleRangeAndDefaultFromTheirParameters)
{
    struct Case
    {
        juce::Slider& slider;
        juce::Label& label;
        const char* caption;
        // The value is both the opening position and the one a double-click returns to.
        double minimum, maximum, interval, value;
    };

    const Case cases[] = {
        { sliderOf (*editor, "velocity"), captionOf (*editor, "velocity"), "Velocity", 0.0, 127.0, 1.0, 100.0 },
        { sliderOf (*editor, "n_notes"), captionOf (*editor, "n_notes"), "Density", 1.0, 10.0, 1.0, 4.0 },
        { sliderOf (*editor, "staccato"), captionOf (*editor, "staccato"), "Staccato", 0.0, 1.0, 0.01, 0.2 },
        { sliderOf (*editor, "octave"), captionOf (*editor, "octave"), "Octave", -1.0, 6.0, 1.0, 3.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.caption);
        EXPECT_EQ (c.slider.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
        EXPECT_EQ (c.slider.getTextBoxPosition(), juce::Slider::TextBoxBelow);
        EXPECT_TRUE (c.slider.isTextBoxEditable());
        EXPECT_EQ (c.slider.getTextBoxWidth(), 50);
        EXPECT_EQ (c.slider.getTextBoxHeight(), 20);

        EXPECT_DOUBLE_EQ (c.slider.getMinimum(), c.minimum);
        EXPECT_DOUBLE_EQ (c.slider.getMaximum(), c.maximum);
        // Steps and values such as 0.01 and 0.2 have no exact float form, so a small tolerance
        // absorbs the rounding; the range ends are whole numbers and can be compared strictly.
        EXPECT_NEAR (c.slider.getInterval(), c.interval, 1e-6);
        EXPECT_NEAR (c.slider.getValue(), c.value, 1e-6);
        EXPECT_TRUE (c.slider.isDoubleClickReturnEnabled());
        EXPECT_NEAR (c.slider.getDoubleClickReturnValue(), c.value, 1e-6);

        // The caption rides directly above its slider, as wide as it.
        EXPECT_EQ (c.label.getText(), c.caption);
        EXPECT_EQ (c.label.getAttachedComponent(), &c.slider);
        EXPECT_FALSE (c.label.isAttachedOnLeft());
        EXPECT_EQ (c.label.getJustificationType(), juce::Justification::centredBottom);
        // 20 is horizontally centred (4) plus bottom (16).
        EXPECT_EQ (c.label.getJustificationType().getFlags(), 20);
        // The bottom edge is exclusive, so equality means the two touch without overlapping.
        EXPECT_EQ (c.label.getBottom(), c.slider.getY());
        EXPECT_EQ (c.label.getX(), c.slider.getX());
        EXPECT_EQ (c.label.getWidth(), c.slider.getWidth());
    }

    // The value texts come from the parameters: staccato shows two decimals.
    EXPECT_EQ (sliderOf (*editor, "staccato").getTextFromValue (sliderOf (*editor, "staccato").getValue()), "0.20");
}

TEST_F (EditorConstruction, ButtonsAreTwoLineTogglesShowingTheirParameters)
{
    struct Case
    {
        juce::TextButton& button;
        const char* text;
        bool toggledAtStart;
    };

    const Case cases[] = {
        { buttonOf (*editor, "clear_midi"), "Discard\nNotes", false },
        { buttonOf (*editor, "sync_time"), "Synch\nPlay", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (c.button.getButtonText(), c.text);
        EXPECT_TRUE (c.button.getClickingTogglesState());
        // The two buttons start in opposite states, so one that ignored its parameter and kept a
        // common default would fail one of the cases.
        EXPECT_EQ (c.button.getToggleState(), c.toggledAtStart);
    }
}
