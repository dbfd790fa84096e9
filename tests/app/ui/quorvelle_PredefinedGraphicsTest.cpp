// The shared icons, the icon typeface and the search cursor.

#include "quorvelle_LookAndFeelTestSupport.h"

#include <ui/PredefinedGraphics.h>

using namespace quorvelle_app_test;

class PredefinedGraphicsTest : public LookAndFeelTest {};

TEST_F (PredefinedGraphicsTest, TheIconTypefaceIsTheEmbeddedSymbolFont)
{
    auto& graphics = PredefinedGraphics::getInstance();
    ASSERT_NE (graphics.iconTypeface, nullptr);
    EXPECT_EQ (graphics.iconTypeface->getName(), "FontAwesome");
    EXPECT_EQ (&graphics, &PredefinedGraphics::getInstance());
}

TEST_F (PredefinedGraphicsTest, TheSearchCursorIsABlackGlassEdgedInWhite)
{
    const auto& image = PredefinedGraphics::getInstance().searchCursorImage;
    ASSERT_EQ (image.getWidth(), 16);
    ASSERT_EQ (image.getHeight(), 16);

    int black = 0, white = 0, clear = 0;

    for (int y = 0; y < 16; ++y)
    {
        for (int x = 0; x < 16; ++x)
        {
            const auto p = image.getPixelAt (x, y);

            if (p.getAlpha() < 0x10)           ++clear;
            else if (p.getBrightness() < 0.2f) ++black;
            else if (p.getBrightness() > 0.8f) ++white;
        }
    }

    EXPECT_GT (black, 10);
    EXPECT_GT (white, 10);
    EXPECT_GT (clear, 50);
    // The middle of the glass is see-through: the hot spot at (7, 7) sits inside the ring.
    EXPECT_LT (image.getPixelAt (5, 5).getAlpha(), 0x40);
}

TEST_F (PredefinedGraphicsTest, ThePaletteShapesFillTheirUnitSquares)
{
    auto& gr = PredefinedGraphics::getInstance();

    for (auto* p : { &gr.plus, &gr.minus, &gr.speaker, &gr.arrowUp, &gr.arrowDown, &gr.arrowLeft, &gr.arrowRight, &gr.threeBars })
    {
        const auto b = p->getBounds();
        EXPECT_GE (b.getX(), 0.0f);
        EXPECT_GE (b.getY(), 0.0f);
        EXPECT_LE (b.getRight(), 1.0f);
        EXPECT_LE (b.getBottom(), 1.0f);
    }

    EXPECT_TRUE (gr.plus.contains (0.5f, 0.5f));
    EXPECT_TRUE (gr.plus.contains (0.5f, 0.25f));
    EXPECT_FALSE (gr.minus.contains (0.5f, 0.25f));
    EXPECT_TRUE (gr.arrowRight.contains (0.9f, 0.5f));
    EXPECT_FALSE (gr.arrowRight.contains (0.9f, 0.1f));
    EXPECT_EQ (gr.plusAroundOrigin.getBounds(), juce::Rectangle<float> (-5.0f, -5.0f, 10.0f, 10.0f));
    // The window frames are even-odd: the window's pane is a hole.
    EXPECT_FALSE (gr.windowFrame.contains (50.0f, 30.0f));
    EXPECT_TRUE (gr.windowFrame.contains (50.0f, 80.0f));
    EXPECT_FALSE (gr.windowFrameWithPanel.contains (50.0f, 80.0f));
}

TEST_F (PredefinedGraphicsTest, TheWarningIconIsBlackWithAnOutlineInTheWarningColour)
{
    const juce::Colour canvas (0xff808080);
    const auto image = paintImage (40, 40, canvas, [] (juce::Graphics& g) { drawPredefinedIcon (g, 40, 40); });

    // Inside the triangle, away from the mark, it is black; outside, untouched.
    EXPECT_COLOUR_NEAR (image.getPixelAt (12, 30), juce::Colours::black);
    EXPECT_COLOUR_NEAR (image.getPixelAt (2, 2), canvas);

    // Somewhere along its edge the warning colour shows.
    bool sawWarning = false;
    const auto edge = withAlphaByte (schemeColours.warning, 0xb3);

    for (int y = 0; y < 40 && ! sawWarning; ++y)
        for (int x = 0; x < 40 && ! sawWarning; ++x)
            sawWarning = coloursMatch (image.getPixelAt (x, y), juce::Colours::black.overlaidWith (edge), 12);

    EXPECT_TRUE (sawWarning);
}
