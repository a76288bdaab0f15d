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

    ASSERT_NE (editor->logo, nullptr);
    const auto logoWidth = editor->logo->getWidth();
    const auto logoHeight = editor->logo->getHeight();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + "x" + juce::String (c.height));
        editor->setSize (c.width, c.height);

        EXPECT_EQ (editor->velocitySlider.getBounds(), juce::Rectangle<int> (c.velocityX, 240, c.sliderWidth, 120));
        EXPECT_EQ (editor->densitySlider.getBounds(), juce::Rectangle<int> (c.densityX, 260, c.sliderWidth, 120));
        EXPECT_EQ (editor->staccatoSlider.getBounds(), juce::Rectangle<int> (c.staccatoX, 260, c.sliderWidth, 120));
        EXPECT_EQ (editor->octaveSlider.getBounds(), juce::Rectangle<int> (c.octaveX, 240, c.sliderWidth, 120));
        EXPECT_EQ (editor->discardNotesButton.getBounds(), juce::Rectangle<int> (c.discardX, 400, c.buttonWidth, 60));
        EXPECT_EQ (editor->syncPlayButton.getBounds(), juce::Rectangle<int> (c.syncX, 400, c.buttonWidth, 60));

        // The captions follow their sliders.
        EXPECT_EQ (editor->velocityLabel.getX(), c.velocityX);
        EXPECT_EQ (editor->octaveLabel.getWidth(), c.sliderWidth);
        EXPECT_EQ (editor->densityLabel.getBottom(), 260);

        // The logo is moved, never resized.
        EXPECT_EQ (editor->logo->getBounds().getCentre(), juce::Point<int> (c.logoCentreX, 130));
        EXPECT_EQ (editor->logo->getWidth(), logoWidth);
        EXPECT_EQ (editor->logo->getHeight(), logoHeight);
    }
}
