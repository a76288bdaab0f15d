#include "EditorFixture.h"

#include <optional>

namespace
{
const juce::Colour backgroundColour { 0xffdce4e6 };
const juce::Colour logoColour { 0xff6598af };

// Within a few steps of the logo's colour: the pixel is (nearly) fully covered by a shape.
bool isLogoPixel (juce::Colour pixel)
{
    const auto near = [] (juce::uint8 a, juce::uint8 b)
    { return std::abs ((int) a - (int) b) <= 24; };
    return near (pixel.getRed(), logoColour.getRed()) && near (pixel.getGreen(), logoColour.getGreen()) && near (pixel.getBlue(), logoColour.getBlue());
}

// The region above the controls, where only the background and the logo paint.
constexpr int logoRegionBottom = 225;

std::optional<int> topmostLogoRow (const juce::Image& image)
{
    for (int y = 0; y < logoRegionBottom; ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (isLogoPixel (image.getPixelAt (x, y)))
                return y;

    return std::nullopt;
}

struct Extent
{
    int first = -1, last = -1;

    bool isEmpty() const { return first < 0; }
    int width() const { return last - first + 1; }
    double middle() const { return (first + last + 1) / 2.0; }
};

Extent logoExtentInRow (const juce::Image& image, int y)
{
    Extent extent;

    for (int x = 0; x < image.getWidth(); ++x)
    {
        if (isLogoPixel (image.getPixelAt (x, y)))
        {
            if (extent.first < 0)
                extent.first = x;

            extent.last = x;
        }
    }

    return extent;
}

Extent logoExtent (const juce::Image& image)
{
    Extent extent;

    for (int y = 0; y < logoRegionBottom; ++y)
    {
        const auto row = logoExtentInRow (image, y);

        if (row.isEmpty())
            continue;

        extent.first = extent.first < 0 ? row.first : std::min (extent.first, row.first);
        extent.last = std::max (extent.last, row.last);
    }

    return extent;
}

juce::Image snapshotOf (juce::Component& component)
{
    return component.createComponentSnapshot (component.getLocalBounds());
}

juce::File snapshotFolder()
{
    // The test binary lives in the build folder's tests/ directory.
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile)
        .getParentDirectory()
        .getParentDirectory()
        .getChildFile ("snapshots");
}
} // namespace

class EditorSnapshot : public EditorFixture
{
};

TEST_F (EditorSnapshot, WritesThePngOfTheInitialWindow)
{
    const auto image = snapshotOf (*editor);
    ASSERT_EQ (image.getWidth(), 400);
    ASSERT_EQ (image.getHeight(), 500);

    const auto folder = snapshotFolder();
    ASSERT_TRUE (folder.createDirectory());
    auto file = folder.getChildFile ("editor.png");
    file.deleteFile();

    {
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        juce::PNGImageFormat png;
        ASSERT_TRUE (png.writeImageToStream (image, out));
    }

    const auto reloaded = juce::ImageFileFormat::loadFrom (file);
    ASSERT_TRUE (reloaded.isValid());
    EXPECT_EQ (reloaded.getWidth(), 400);
    EXPECT_EQ (reloaded.getPixelAt (5, 5), backgroundColour);
}

TEST_F (EditorSnapshot, BackgroundShowsWhereNoChildPaints)
{
    const auto image = snapshotOf (*editor);

    // Corners above the logo, the gap between the controls and the buttons, between and beside
    // the buttons.
    const juce::Point<int> points[] = { { 2, 2 }, { 397, 2 }, { 200, 390 }, { 200, 430 }, { 40, 480 }, { 360, 430 } };

    for (auto point : points)
        EXPECT_EQ (image.getPixelAt (point.x, point.y), backgroundColour) << point.toString();
}

TEST_F (EditorSnapshot, LogoShapesArePaintedInTheLogoColour)
{
    const auto image = snapshotOf (*editor);
    const auto top = topmostLogoRow (image);
    ASSERT_TRUE (top.has_value());
    EXPECT_NEAR (*top, logoOf (*editor)->getY(), 1);

    // Inside both eyes, the nose and both ears, in the drawing's units: one pixel per unit, the
    // axis x = 143.1 on the window's middle.
    const juce::Point<double> insideShapes[] = { { 85.63, 73.96 }, { 200.61, 73.97 }, { 143.08, 110.0 }, { 30.0, 24.8 }, { 256.0, 24.8 } };

    for (auto point : insideShapes)
    {
        const auto x = juce::roundToInt (200.0 + point.x - 143.1);
        const auto y = juce::roundToInt (*top + point.y);
        EXPECT_EQ (image.getPixelAt (x, y), logoColour) << point.toString();
    }
}

TEST_F (EditorSnapshot, LogoStaysCentredAndKeepsItsWidthWhenTheWindowWidens)
{
    struct Case
    {
        int width, height;
    };

    const Case cases[] = { { 400, 500 }, { 401, 500 }, { 640, 500 }, { 900, 800 } };

    std::optional<int> topAtFirstSize;

    for (const auto& size : cases)
    {
        SCOPED_TRACE (juce::String (size.width) + "x" + juce::String (size.height));
        editor->setSize (size.width, size.height);
        const auto image = snapshotOf (*editor);
        const auto axis = (double) (size.width / 2);

        const auto extent = logoExtent (image);
        ASSERT_FALSE (extent.isEmpty());
        EXPECT_NEAR (extent.width(), 268, 3);
        EXPECT_NEAR (extent.middle(), axis, 1.0);

        const auto top = topmostLogoRow (image);
        ASSERT_TRUE (top.has_value());

        if (! topAtFirstSize.has_value())
            topAtFirstSize = top;

        EXPECT_EQ (*top, *topAtFirstSize);

        // The ears, the eyes and the whiskers are each mirrored about the axis.
        for (auto row : { 5, 74, 117 })
        {
            const auto rowExtent = logoExtentInRow (image, *top + row);
            ASSERT_FALSE (rowExtent.isEmpty()) << row;
            EXPECT_NEAR (rowExtent.middle(), axis, 1.0) << row;
        }
    }
}

namespace
{
bool isNear (juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs ((int) a.getRed() - (int) b.getRed()) <= tolerance && std::abs ((int) a.getGreen() - (int) b.getGreen()) <= tolerance && std::abs ((int) a.getBlue() - (int) b.getBlue()) <= tolerance;
}

const juce::Colour captionColour { 0xff2e2559 };

// Which rows of the button hold caption ink.
std::vector<bool> rowsWithInk (const juce::Image& image)
{
    std::vector<bool> rows ((size_t) image.getHeight(), false);

    for (int y = 4; y < image.getHeight() - 4; ++y)
        for (int x = 4; x < image.getWidth() - 4 && ! rows[(size_t) y]; ++x)
            rows[(size_t) y] = isNear (image.getPixelAt (x, y), captionColour, 40);

    return rows;
}

juce::Colour darkestPixel (const juce::Image& image)
{
    auto darkest = juce::Colours::white;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getPerceivedBrightness() < darkest.getPerceivedBrightness())
                darkest = image.getPixelAt (x, y);

    return darkest;
}
} // namespace

TEST_F (EditorSnapshot, SyncButtonBodyTurnsToTheOffColourWhenClickedAndItsCaptionKeepsItsColour)
{
    // The framework's button drawing tones the body down slightly, so compare loosely; the two
    // body colours are far apart.
    auto& button = buttonOf (*editor, "sync_time");
    const auto bodyPoint = juce::Point<int> (10, 10);

    const auto before = editor->createComponentSnapshot (button.getBounds());
    EXPECT_TRUE (isNear (before.getPixelAt (bodyPoint.x, bodyPoint.y), juce::Colour (0xff7cc28d), 12))
        << before.getPixelAt (bodyPoint.x, bodyPoint.y).toDisplayString (true);
    EXPECT_TRUE (isNear (darkestPixel (before), captionColour, 16)) << darkestPixel (before).toDisplayString (true);

    button.triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    { return ! ParameterHandles (processor).syncTime.get(); }));
    // A click shows the button pressed until it has been painted once and its release timer has
    // fired; let that pass.
    editor->createComponentSnapshot (button.getBounds());
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    { return button.getState() == juce::Button::buttonNormal; }));

    const auto after = editor->createComponentSnapshot (button.getBounds());
    EXPECT_TRUE (isNear (after.getPixelAt (bodyPoint.x, bodyPoint.y), juce::Colour (0xffe3bacd), 12))
        << after.getPixelAt (bodyPoint.x, bodyPoint.y).toDisplayString (true);
    EXPECT_TRUE (isNear (darkestPixel (after), captionColour, 16)) << darkestPixel (after).toDisplayString (true);
}

TEST_F (EditorSnapshot, ButtonCaptionsRenderOnTwoLines)
{
    // Wide enough that each caption would fit on one line if it had no line break.
    editor->setSize (900, 500);

    for (auto* button : { &buttonOf (*editor, "clear_midi"), &buttonOf (*editor, "sync_time") })
    {
        SCOPED_TRACE (button->getButtonText());
        const auto rows = rowsWithInk (editor->createComponentSnapshot (button->getBounds()));
        const auto first = (int) (std::find (rows.begin(), rows.end(), true) - rows.begin());
        const auto last = (int) (rows.rend() - std::find (rows.rbegin(), rows.rend(), true)) - 1;
        ASSERT_LT (first, last);

        // One line of the button's 16-pixel font is at most 16 rows of ink; two stand taller, with
        // blank rows between them in the middle.
        EXPECT_GT (last - first + 1, 24);
        const auto third = (last - first) / 3;
        EXPECT_NE (std::find (rows.begin() + first + third, rows.begin() + last - third, false), rows.begin() + last - third);
    }
}
