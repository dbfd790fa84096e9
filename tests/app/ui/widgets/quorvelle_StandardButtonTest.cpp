// The standard button: fonts by height, menu buttons, the light, flashing faces and
// icon areas, painted without a window.

#include "../quorvelle_LookAndFeelTestSupport.h"

#include <ui/widgets/StandardButton.h>

using namespace quorvelle_app_test;

namespace
{
    class StandardButtonTest  : public LookAndFeelTest
    {
    protected:
        juce::Image paintButton (StandardButton& b)
        {
            b.setLookAndFeel (&dark());
            auto image = paintComponent (b, juce::Colours::black);
            b.setLookAndFeel (nullptr);
            return image;
        }

        static juce::Image paintFace (const std::function<void (juce::Graphics&)>& f, int w, int h)
        {
            return paintImage (w, h, juce::Colours::black, f);
        }
    };
}

TEST_F (StandardButtonTest, TheFontHeightFollowsTheButtonsHeight)
{
    struct Case { int height; float font; };
    const Case cases[] = { { 19, 15.6f }, { 20, 15.6f }, { 23, 17.94f }, { 30, 17.94f }, { 10, 15.6f } };

    for (const auto& c : cases)
    {
        StandardButton b ("OK", 3, {});
        b.setSize (80, c.height);
        EXPECT_NEAR (b.getFont().getHeight(), c.font, 1.0e-4f) << c.height;
    }
}

TEST_F (StandardButtonTest, AMenuButtonFiresOnPressAndDrawsItsArrowThirteenPixelsFromTheRight)
{
    StandardButton add ("Add<p>", 3, "Adds$markerslistadd");
    EXPECT_TRUE (add.getTriggeredOnMouseDown());
    EXPECT_EQ (add.getTooltip(), "Adds$markerslistadd");
    add.setTooltip ("other");
    EXPECT_EQ (add.getTooltip(), "Adds$markerslistadd");

    add.setSize (100, 30);
    const auto image = paintButton (add);

    // The arrow: from x = 87 at 0.35 h .. 0.65 h to its tip 6.9 px further right.
    const auto arrowPixel = image.getPixelAt (88, 15);
    const auto beyondTip = image.getPixelAt (95, 15);
    EXPECT_GT (arrowPixel.getBrightness(), beyondTip.getBrightness() + 0.2f) << describe (arrowPixel);

    // The renamed button fires on press from its next paint.
    StandardButton later ("Add", 3, {});
    EXPECT_FALSE (later.getTriggeredOnMouseDown());
    later.setName ("More<p>");
    later.setSize (100, 30);
    paintButton (later);
    EXPECT_TRUE (later.getTriggeredOnMouseDown());
}

TEST_F (StandardButtonTest, AMenuButtonsLongCaptionStaysLeftOfItsArrow)
{
    // A caption too long for the button, as a property row's "Rename Output Channel" in a
    // narrow panel: no text may be drawn from the arrow's column on.
    StandardButton rename ("Rename Output Channel<p>", 3, {});
    rename.setSize (120, 20);
    const auto image = paintButton (rename);

    int textPixelsLeft = 0, textPixelsUnderArrow = 0;

    for (int y = 0; y < image.getHeight(); ++y)
    {
        // Above and below the arrow's triangle (0.35 h .. 0.65 h) only text could be drawn.
        const bool besideTriangle = y < 6 || y > 14;

        for (int x = 0; x < image.getWidth(); ++x)
        {
            const bool lit = image.getPixelAt (x, y).getBrightness() > 0.3f;

            if (x < 100)
                textPixelsLeft += lit ? 1 : 0;
            else if (x >= 107 - 2 && besideTriangle)
                textPixelsUnderArrow += lit ? 1 : 0;
        }
    }

    EXPECT_GT (textPixelsLeft, 20);
    EXPECT_EQ (textPixelsUnderArrow, 0);
}

TEST_F (StandardButtonTest, TheFirstSetActiveShowsTheLightEvenWithoutAChange)
{
    StandardButton b ("Loop", 3, {});
    b.setSize (120, 30);
    const auto before = paintButton (b);

    b.setActive (false);
    EXPECT_TRUE (b.isShowingActiveLight());
    EXPECT_FALSE (b.isActive());
    const auto unlit = paintButton (b);

    // The ring at (9, 9, 12, 12): its left edge at x = 9, the middle of the height.
    EXPECT_FALSE (coloursMatch (before.getPixelAt (9, 15), unlit.getPixelAt (9, 15), 20));
    // Unlit: the centre stays as the face.
    EXPECT_COLOUR_NEAR (unlit.getPixelAt (15, 15), before.getPixelAt (15, 15));

    b.setActive (true);
    const auto lit = paintButton (b);
    EXPECT_FALSE (coloursMatch (lit.getPixelAt (15, 15), unlit.getPixelAt (15, 15), 20));
}

TEST_F (StandardButtonTest, AClickTurnsTheLightOnlyWhileEveryParentIsEnabled)
{
    juce::Component parent;
    StandardButton b ("Loop", 3, {});
    parent.addAndMakeVisible (b);
    b.setActive (false);

    b.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_TRUE (b.isActive());

    parent.setEnabled (false);
    b.clicked();
    EXPECT_TRUE (b.isActive());

    // Without a light a click changes nothing.
    StandardButton plain ("Render", 3, {});
    plain.clicked();
    EXPECT_FALSE (plain.isShowingActiveLight());
}

TEST_F (StandardButtonTest, FlashingAlternatesBetweenTheStylesFaceAndTheLitFace)
{
    auto& lf = dark();
    StandardButton b ("Record", 3, {});
    b.setSize (80, 24);

    const auto ordinary = paintFace ([&] (auto& g) { lf.drawStandardButtonBackground (g, { 0, 0, 80, 24 }, false, false); }, 80, 24);
    const auto litFace  = paintFace ([&] (auto& g) { lf.drawLitStandardButtonBackground (g, { 0, 0, 80, 24 }, false, false); }, 80, 24);
    ASSERT_FALSE (coloursMatch (ordinary.getPixelAt (4, 12), litFace.getPixelAt (4, 12), 4)) << "faces must differ to tell them apart";

    b.setFlashing (300);
    EXPECT_TRUE (b.isFlashOn());
    EXPECT_COLOUR_NEAR (paintButton (b).getPixelAt (4, 12), litFace.getPixelAt (4, 12));

    // The first tick of the 300 ms timer turns the light off (however late it comes).
    EXPECT_TRUE (quorvelle_test::pumpUntil ([&] { return ! b.isFlashOn(); }, 5000));
    EXPECT_COLOUR_NEAR (paintButton (b).getPixelAt (4, 12), ordinary.getPixelAt (4, 12));

    b.setFlashing (0);
    EXPECT_FALSE (b.isFlashOn());
    EXPECT_EQ (b.getFlashPeriod(), 0);

    // With a face colour of its own: that colour, and light at 0x14 while on.
    static const juce::Colour face (0xff3060a0);
    StandardButton coloured ("Solo", 3, {});
    coloured.setSize (80, 24);
    coloured.setColours (&face, nullptr);

    const auto ownFace = paintFace ([&] (auto& g) { lf.drawColouredStandardButtonBackground (g, { 0, 0, 80, 24 }, face, false, false); }, 80, 24);
    const auto flashFace = paintFace ([&] (auto& g) { lf.drawColouredStandardButtonBackground (g, { 0, 0, 80, 24 },
                                                                                             schemeColours.light.withAlpha ((juce::uint8) 0x14), false, false); }, 80, 24);
    EXPECT_COLOUR_NEAR (paintButton (coloured).getPixelAt (4, 12), ownFace.getPixelAt (4, 12));
    coloured.setFlashing (250);
    EXPECT_COLOUR_NEAR (paintButton (coloured).getPixelAt (4, 12), flashFace.getPixelAt (4, 12));
    coloured.setFlashing (-1);
    EXPECT_COLOUR_NEAR (paintButton (coloured).getPixelAt (4, 12), ownFace.getPixelAt (4, 12));
}

TEST_F (StandardButtonTest, IconAreasAreACentredFractionOrAFullWidthBand)
{
    juce::Path square;
    square.addRectangle (0.0f, 0.0f, 1.0f, 1.0f);

    struct Case { float proportion; juce::Rectangle<float> area; };

    const Case cases[] =
    {
        { -0.5f, { 25.0f, 10.0f, 50.0f, 20.0f } },            // half the width and height, centred
        { 0.4f,  { 3.0f, 12.0f, 94.0f, 16.0f } },             // indent 1.5: 3 px each side
        { 1.0f,  { 3.0f, 0.0f, 94.0f, 40.0f } },
    };

    for (const auto& c : cases)
    {
        StandardButton b ("icon", new juce::Path (square), 3, {}, c.proportion);
        b.setSize (100, 40);
        EXPECT_EQ (b.getIconArea(), c.area) << c.proportion;
    }

    // The icon is filled, the name is not drawn.
    StandardButton b ("NAME", new juce::Path (square), 3, {}, -0.5f);
    b.setSize (100, 40);
    b.setColours (nullptr, &juce::Colours::white);
    const auto image = paintButton (b);
    EXPECT_COLOUR_NEAR (image.getPixelAt (50, 20), juce::Colours::white);
    EXPECT_FALSE (coloursMatch (image.getPixelAt (10, 20), juce::Colours::white, 30));
}

TEST_F (StandardButtonTest, ADisabledButtonDrawsItsIconAtHalfAlpha)
{
    juce::Path square;
    square.addRectangle (0.0f, 0.0f, 1.0f, 1.0f);
    StandardButton b (square, {});
    b.setSize (40, 40);
    b.setColours (nullptr, &juce::Colours::white);

    const auto enabled = paintButton (b).getPixelAt (20, 20);
    b.setEnabled (false);
    const auto disabled = paintButton (b).getPixelAt (20, 20);
    b.setColours (nullptr, &juce::Colours::transparentWhite);
    const auto face = paintButton (b).getPixelAt (20, 20);

    EXPECT_COLOUR_NEAR (enabled, juce::Colours::white);
    EXPECT_COLOUR_NEAR (disabled, face.overlaidWith (juce::Colours::white.withAlpha ((juce::uint8) 128)));
}
