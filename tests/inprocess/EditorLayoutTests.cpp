#include "EditorFixture.h"

class EditorLayout : public EditorFixture
{
};

TEST_F (EditorLayout, ChildrenFollowTheWidthWithTruncatingDivisions)
{
    struct Case
    {
        int width, height;
        // x of the four sliders and their common width; x of the two buttons and their width
        int velocityX, densityX, staccatoX, octaveX, sliderWidth;
        int discardX, syncX, buttonWidth;
        int logoCentreX;
    };

    // 401: w - 240 odd; 403: w - 100 not a multiple of 4; 230: buttons vanish; 90: everything
    // vanishes, and the negative quotients truncate toward zero (b = -2, c = -75).
    const Case cases[] = {
        { 400, 500, 20, 115, 210, 305, 75, 80, 240, 80, 200 },
        { 400, 300, 20, 115, 210, 305, 75, 80, 240, 80, 200 },
        { 401, 500, 20, 115, 210, 305, 75, 80, 240, 80, 200 },
        { 403, 500, 20, 115, 210, 305, 75, 80, 241, 81, 201 },
        { 700, 900, 20, 190, 360, 530, 150, 80, 390, 230, 350 },
        { 230, 500, 20, 72, 124, 176, 32, 80, 155, 0, 115 },
        { 90, 500, 20, 38, 56, 74, 0, 80, 85, 0, 45 },
    };

    ASSERT_NE (logoOf (*editor), nullptr);
    const auto logoWidth = logoOf (*editor)->getWidth();
    const auto logoHeight = logoOf (*editor)->getHeight();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + "x" + juce::String (c.height));
        editor->setSize (c.width, c.height);

        EXPECT_EQ (sliderOf (*editor, "velocity").getBounds(), juce::Rectangle<int> (c.velocityX, 240, c.sliderWidth, 120));
        EXPECT_EQ (sliderOf (*editor, "n_notes").getBounds(), juce::Rectangle<int> (c.densityX, 260, c.sliderWidth, 120));
        EXPECT_EQ (sliderOf (*editor, "staccato").getBounds(), juce::Rectangle<int> (c.staccatoX, 260, c.sliderWidth, 120));
        EXPECT_EQ (sliderOf (*editor, "octave").getBounds(), juce::Rectangle<int> (c.octaveX, 240, c.sliderWidth, 120));
        EXPECT_EQ (buttonOf (*editor, "clear_midi").getBounds(), juce::Rectangle<int> (c.discardX, 400, c.buttonWidth, 60));
        EXPECT_EQ (buttonOf (*editor, "sync_time").getBounds(), juce::Rectangle<int> (c.syncX, 400, c.buttonWidth, 60));

        // The captions follow their sliders.
        EXPECT_EQ (captionOf (*editor, "velocity").getX(), c.velocityX);
        EXPECT_EQ (captionOf (*editor, "octave").getWidth(), c.sliderWidth);
        EXPECT_EQ (captionOf (*editor, "n_notes").getBottom(), 260);

        // The logo is moved, never resized.
        EXPECT_EQ (logoOf (*editor)->getBounds().getCentre(), juce::Point<int> (c.logoCentreX, 130));
        EXPECT_EQ (logoOf (*editor)->getWidth(), logoWidth);
        EXPECT_EQ (logoOf (*editor)->getHeight(), logoHeight);
    }
}
