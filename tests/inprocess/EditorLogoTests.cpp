#include "EditorFixture.h"

#include "NordwispBinaryData.h"

class EditorLogo : public EditorFixture
{
};

TEST_F (EditorLogo, IsADrawableTheSizeOfItsDrawingInUserUnits)
{
    ASSERT_NE (logoOf (*editor), nullptr);
    EXPECT_NE (dynamic_cast<juce::Drawable*> (logoOf (*editor)), nullptr);
    EXPECT_EQ (logoOf (*editor)->getParentComponent(), editor.get());
    EXPECT_TRUE (logoOf (*editor)->isVisible());

    // One pixel per user unit: the drawn content is about 268 units wide (9.27 to 277.05) and
    // reaches from 0 down to below the word's baseline at 176.08. The millimetre size on the root
    // (285.3035mm by 178.26221mm, over 1000 pixels wide) must not enlarge it.
    EXPECT_NEAR (logoOf (*editor)->getWidth(), 268, 3);
    EXPECT_GT (logoOf (*editor)->getHeight(), 176);
    EXPECT_LT (logoOf (*editor)->getHeight(), 200);
    EXPECT_EQ (logoOf (*editor)->getBounds().getCentre(), juce::Point<int> (200, 130));
}

TEST_F (EditorLogo, TakesNoMouseClicksSoControlsUnderItStillGetThem)
{
    auto& logo = *logoOf (*editor);
    editor->setVisible (true); // as the host shows it; hidden components take no clicks at all

    bool clicksOnLogo = true, clicksOnParts = true;
    logo.getInterceptsMouseClicks (clicksOnLogo, clicksOnParts);
    EXPECT_FALSE (clicksOnLogo);
    EXPECT_FALSE (clicksOnParts);

    // A point on the left eye, with nothing under it, goes to the editor itself.
    const auto eye = logo.getPosition() + juce::Point<int> (76, 74);
    EXPECT_EQ (editor->getComponentAt (eye), editor.get());

    // Put a control under the logo's middle: a click there reaches the control.
    sliderOf (*editor, "n_notes").setBounds (logo.getBounds().withSizeKeepingCentre (80, 80));
    const auto centre = logo.getBounds().getCentre();
    ASSERT_TRUE (logo.getBounds().contains (centre));
    EXPECT_EQ (editor->getComponentAt (centre), &sliderOf (*editor, "n_notes"));
}

TEST (EditorLogoAsset, IsSevenBitSvgEndingInALineFeed)
{
    const juce::String text (BinaryData::Nordwisp_svg);
    EXPECT_EQ ((int) text.length(), BinaryData::Nordwisp_svgSize);
    EXPECT_NEAR (BinaryData::Nordwisp_svgSize, 4500, 600);
    EXPECT_EQ (BinaryData::Nordwisp_svg[BinaryData::Nordwisp_svgSize], 0);
    EXPECT_EQ (BinaryData::Nordwisp_svg[BinaryData::Nordwisp_svgSize - 1], '\n');

    for (int i = 0; i < BinaryData::Nordwisp_svgSize; ++i)
        ASSERT_LT ((unsigned char) BinaryData::Nordwisp_svg[i], 0x80u) << "byte " << i;

    const auto svg = juce::XmlDocument (text).getDocumentElement();
    ASSERT_NE (svg, nullptr);
    EXPECT_TRUE (svg->hasTagName ("svg"));
    EXPECT_EQ (svg->getStringAttribute ("version"), "1.1");
    EXPECT_EQ (svg->getStringAttribute ("width"), "285.3035mm");
    EXPECT_EQ (svg->getStringAttribute ("height"), "178.26221mm");
    EXPECT_EQ (svg->getStringAttribute ("viewBox"), "0 0 285.3035 178.26221");
    EXPECT_FALSE (svg->hasAttribute ("preserveAspectRatio"));
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>"));

    // One group holding the twelve drawn elements, all in the logo's colour.
    auto* group = svg->getChildByName ("g");
    ASSERT_NE (group, nullptr);
    EXPECT_EQ (group->getStringAttribute ("transform"), "translate(413.70914,34.04963)");

    const juce::StringArray expectedTags { "ellipse", "ellipse", "path", "path", "path", "path", "path", "path", "path", "path", "path", "text" };
    juce::StringArray tags;

    for (auto* element : group->getChildIterator())
    {
        tags.add (element->getTagName());
        EXPECT_TRUE (element->getStringAttribute ("style").contains ("#6598af")) << element->getTagName();
    }

    EXPECT_EQ (tags, expectedTags);
    EXPECT_EQ (group->getChildByName ("text")->getAllSubText(), "Nordwisp");
}

TEST (EditorLogoAsset, TextThatIsNotAnSvgDocumentGivesNoLogo)
{
    struct Case
    {
        const char* what;
        const char* text;
        bool givesLogo;
    };

    const Case cases[] = {
        { "the asset", BinaryData::Nordwisp_svg, true },
        { "an empty svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>", true },
        { "empty text", "", false },
        { "plain text", "Nordwisp", false },
        { "truncated document", "<?xml version=\"1.0\"?><svg><g><ellipse cx=\"1\"", false },
        { "unmatched tags", "<svg><g></svg>", false },
        { "xml that is not svg", "<html><body/></html>", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (NordwispAudioProcessorEditor::createLogo (c.text) != nullptr, c.givesLogo) << c.what;
}

TEST_F (EditorLogo, WindowWithoutALogoStillLaysOutAndPaints)
{
    // Logo text that yields no drawable: the same window, only without the logo.
    editor.reset();
    NordwispAudioProcessorEditor bare (processor, processor.parameters, "Nordwisp");
    EXPECT_EQ (logoOf (bare), nullptr);
    EXPECT_EQ (bare.getNumChildComponents(), 11); // ten controls and the resize corner

    bare.setSize (500, 400);
    EXPECT_EQ (sliderOf (bare, "velocity").getBounds(), juce::Rectangle<int> (20, 240, 100, 120));

    const auto image = bare.createComponentSnapshot (bare.getLocalBounds());
    EXPECT_EQ (image.getPixelAt (250, 100), juce::Colour (0xffdce4e6));
}
