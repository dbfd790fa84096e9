// What the look-and-feels draw, painted into images without a window and probed.

#include "quorvelle_LookAndFeelTestSupport.h"

using namespace quorvelle_app_test;

namespace
{
    // An opaque mid grey leaves room for a translucent layer to show as lighter or darker, and
    // keeps every blended pixel opaque, so the colours read back can be compared directly with
    // computed ones.
    const juce::Colour drawingCanvas (0xff404040);

    // Argument order matters: the first colour lies beneath. Calls can be nested, since the top
    // may itself be a blend of two translucent layers, as in the caution button's expected colour.
    juce::Colour drawnOver (juce::Colour base, juce::Colour top)   { return base.overlaidWith (top); }
}

class LookAndFeelDrawingTest : public LookAndFeelTest {};

//==============================================================================
TEST_F (LookAndFeelDrawingTest, TextButtonFontsGrowWithTheButtonBetweenTwentyAndTwentyThreePixels)
{
    juce::TextButton b ("OK");

    // The expected font height is 0.78 times the button height, with that height first held
    // between 20 and 23. So 10 counts as 20 and gives 15.6, 22 gives 0.78 × 22 = 17.16, and 40
    // counts as 23 and gives 17.94.
    const std::pair<int, float> cases[] = { { 10, 15.6f }, { 20, 15.6f }, { 22, 17.16f }, { 23, 17.94f }, { 40, 17.94f } };

    for (auto [height, fontHeight] : cases)
    {
        EXPECT_FLOAT_EQ (dark().getTextButtonFont (b, height).getHeight(), fontHeight) << height;
        EXPECT_FLOAT_EQ (light().getTextButtonFont (b, height).getHeight(), fontHeight) << height;
    }

    // The padding equals the button's height: 30 pixels are added to the text width, which is
    // rounded up so that a fractional width never clips the last letter.
    const auto width = dark().getTextButtonWidthToFitText (b, 30);
    EXPECT_EQ (width, 30 + (int) std::ceil (QuorvelleLookAndFeel::getButtonFontForHeight (30).getStringWidthFloat ("OK")));
}

TEST_F (LookAndFeelDrawingTest, ATextButtonFaceIsLightOverTheBackgroundAndLitWhenToggledOn)
{
    // The button has no text, so the probe in its horizontal middle meets only the face. Row 3 is
    // low enough to miss the outer line probed further down.
    juce::TextButton b;
    b.setSize (60, 24);
    b.setLookAndFeel (&dark());

    const auto& c = schemeColours;
    auto face = paintComponent (b, drawingCanvas).getPixelAt (30, 3);
    EXPECT_COLOUR_NEAR (face, drawnOver (drawingCanvas, withAlphaByte (c.light, 0x14)));

    // Only the overlay's alpha differs between the two states: 0x14 is 20/255, about 8 %, and 0xb3
    // is 179/255, about 70 %, of the same light colour.
    b.setToggleState (true, juce::dontSendNotification);
    face = paintComponent (b, drawingCanvas).getPixelAt (30, 3);
    EXPECT_COLOUR_NEAR (face, drawnOver (drawingCanvas, withAlphaByte (c.light, 0xb3)));

    // The outer line: dark at 0x51, half a pixel in, so mostly in the first pixel row.
    const auto edge = paintComponent (b, drawingCanvas).getPixelAt (30, 0);
    // The line covers this row only in part, so its exact blend depends on antialiasing. The check
    // therefore asks just for a pixel darker than the canvas.
    EXPECT_LT (edge.getBrightness(), drawingCanvas.getBrightness());

    // A component refers to its look-and-feel without owning it, so the tests detach it before
    // they end. JUCE asserts if a look-and-feel is destroyed while a component still uses it.
    b.setLookAndFeel (nullptr);
}

TEST_F (LookAndFeelDrawingTest, TheScrollBarShowsOnlyItsRoundedThumb)
{
    // A vertical bar 10 wide: the thumb is inset by 3 on every side of its range.
    const auto image = paintImage (10, 100, drawingCanvas, [&] (juce::Graphics& g)
    {
        juce::ScrollBar bar (true);
        // The thumb starts at 20 and is 40 long, so its range is y 20 to 60. With the inset of 3
        // it fills y 23 to 57 and x 3 to 7, which puts (5, 40) well inside it and (0, 40) in the
        // side margin.
        dark().drawScrollbar (g, bar, 0, 0, 10, 100, true, 20, 40, false, false);
    });

    const auto thumb = drawnOver (drawingCanvas, withAlphaByte (schemeColours.light, 0x28));
    EXPECT_COLOUR_NEAR (image.getPixelAt (5, 40), thumb);
    EXPECT_COLOUR_NEAR (image.getPixelAt (5, 10), drawingCanvas);   // no track
    EXPECT_COLOUR_NEAR (image.getPixelAt (0, 40), drawingCanvas);
    EXPECT_COLOUR_NEAR (image.getPixelAt (5, 90), drawingCanvas);

    const auto none = paintImage (10, 100, drawingCanvas, [&] (juce::Graphics& g)
    {
        juce::ScrollBar bar (true);
        // With a thumb size of 0 nothing may be painted, not even a sliver left over from the
        // inset. The loop below samples every fifth row down the middle.
        dark().drawScrollbar (g, bar, 0, 0, 10, 100, true, 20, 0, false, false);
    });

    for (int y = 0; y < 100; y += 5)
        EXPECT_COLOUR_NEAR (none.getPixelAt (5, y), drawingCanvas);
}

TEST_F (LookAndFeelDrawingTest, TheLevelMeterLightsSevenBlocksTheLastOneRed)
{
    const auto& c = schemeColours;

    // Gives the x of a block's centre from fractions of the inner width, which is the width less 3
    // pixels on each side. For a width of 146 the inner width is 140, so block i starts at 5 + 20i
    // and is 16 wide. Its centre is 13 + 20i: 13 for the first block and 133 for the last.
    auto blockCentre = [] (int i, int width)
    {
        const float u = (float) (width - 6);
        return juce::roundToInt (3.0f + ((float) i / 7.0f + 0.0142857f) * u + u * 0.1142857f / 2.0f);
    };

    struct Case { float level; int lit; };

    // The lit counts are 7 × level rounded to the nearest whole block: 0.5 gives 3.5 and lights 4,
    // while 0.07 gives 0.49 and lights none.
    for (auto [level, lit] : { Case { 1.0f, 7 }, Case { 0.5f, 4 }, Case { 0.07f, 0 } })
    {
        const auto image = paintImage (146, 20, drawingCanvas, [&] (juce::Graphics& g) { dark().drawLevelMeter (g, 146, 20, level); });
        const auto box = drawnOver (drawingCanvas, withAlphaByte (c.dark, 0x7a));

        for (int i = 0; i < 7; ++i)
        {
            // The last block lights only at the full level, and its red is expected unblended,
            // without the box showing through. Lit green and unlit blocks are translucent, so
            // their expected colours are built over the box, not over the bare canvas.
            const auto expected = i < lit ? (i == 6 ? c.red : drawnOver (box, withAlphaByte (c.green, 0xcc)))
                                          : drawnOver (box, withAlphaByte (c.light, 0x51));
            EXPECT_COLOUR_NEAR (image.getPixelAt (blockCentre (i, 146), 10), expected) << "level " << level << " block " << i;
        }
    }
}

TEST_F (LookAndFeelDrawingTest, ABarSliderFillsItsValueWithAGlowGradientAndANarrowOneOnlyItsFrame)
{
    // Without a text box no value text is drawn across the bar, so the probes see only the frame
    // and the fill.
    juce::Slider s (juce::Slider::LinearBar, juce::Slider::NoTextBox);
    s.setRange (0.0, 1.0);
    s.setValue (0.5);
    s.setLookAndFeel (&dark());

    const auto box = drawnOver (drawingCanvas, withAlphaByte (schemeColours.dark, 0x7a));

    // 206 is 200 plus a 3-pixel margin on each side, which makes the value 0.5 fall exactly 100
    // pixels into the inner width.
    s.setSize (206, 30);
    auto image = paintComponent (s, drawingCanvas);
    // Inner width 200 from x = 3; the value line covers x = 4 + 100 − 2 = 102 and 103,
    // the gradient fill runs to x = 103.
    EXPECT_COLOUR_NEAR (image.getPixelAt (103, 15), drawnOver (box, withAlphaByte (schemeColours.glow, 0xcc)));
    EXPECT_COLOUR_NEAR (image.getPixelAt (150, 15), box);
    // Comparing two points of the fill avoids fixing the gradient's exact stops; only its
    // direction is checked here.
    EXPECT_GT (image.getPixelAt (90, 15).getGreen(), image.getPixelAt (10, 15).getGreen());   // the gradient rises

    // At 10 pixels wide the same value of 0.5 must leave no fill: the middle pixel is the bare box
    // colour.
    s.setSize (10, 30);
    image = paintComponent (s, drawingCanvas);
    EXPECT_COLOUR_NEAR (image.getPixelAt (5, 15), box);

    s.setLookAndFeel (nullptr);
}

TEST_F (LookAndFeelDrawingTest, TabWidthsStayBetweenTwoAndEightTimesTheTabDepth)
{
    juce::TabbedButtonBar bar (juce::TabbedButtonBar::TabsAtTop);
    bar.setLookAndFeel (&dark());
    bar.addTab ("x", juce::Colours::grey, -1);
    bar.addTab ("A rather long name for a tab that would not fit", juce::Colours::grey, -1);

    // The bar owns its tab buttons. These pointers stay valid while the tabs exist, and renaming a
    // tab further down changes the text of the same button.
    auto* narrow = bar.getTabButton (0);
    auto* wide = bar.getTabButton (1);

    // At a depth of 20 the limits are 2 × 20 = 40 and 8 × 20 = 160. One letter falls below the
    // lower limit and the long name goes past the upper one, so neither result depends on the
    // font's metrics.
    EXPECT_EQ (dark().getTabButtonBestWidth (*narrow, 20), 40);
    EXPECT_EQ (dark().getTabButtonBestWidth (*wide, 20), 160);

    // The same font has to be rebuilt here to predict an unclamped width: its height is 0.56 of
    // the tab depth, 16.8 at depth 30, times the font factor. The text width is rounded up, 24
    // pixels are added, and the limits at this depth are 60 and 240.
    const juce::Font font (0.56f * 30.0f * QuorvelleLookAndFeel::getFontFactor());
    bar.setTabName (0, "Settings");
    EXPECT_EQ (dark().getTabButtonBestWidth (*narrow, 30),
               juce::jlimit (60, 240, (int) std::ceil (font.getStringWidthFloat ("Settings")) + 12 + 12));

    // The overlap is a fixed 6 pixels and does not scale with the tab depth.
    EXPECT_EQ (dark().getTabButtonOverlap (10), 6);
    EXPECT_EQ (dark().getTabButtonOverlap (40), 6);
    bar.setLookAndFeel (nullptr);
}

TEST_F (LookAndFeelDrawingTest, TheFrontTabIsItsOwnColourAndBackTabsAreDarkened)
{
    juce::TabbedButtonBar bar (juce::TabbedButtonBar::TabsAtTop);
    bar.setLookAndFeel (&dark());
    // Both tabs get one colour, so any difference between them in the image comes from being in
    // front or behind.
    const juce::Colour tabColour (0xff3060a0);
    bar.addTab ("One", tabColour, -1);
    bar.addTab ("Two", tabColour, -1);
    // The bar must have its size before the tab bounds are read below, because laying it out is
    // what places the buttons.
    bar.setSize (400, 30);
    bar.setCurrentTabIndex (0);

    const auto image = paintComponent (bar, drawingCanvas);
    const auto front = bar.getTabButton (0)->getBounds();
    const auto back = bar.getTabButton (1)->getBounds();

    // Probe beside the text, in the lower part of each tab.
    EXPECT_COLOUR_NEAR (image.getPixelAt (front.getX() + 10, 24), tabColour);
    // A back tab is its own colour with dark laid over it at 0x7f, which is 127/255 or about half.
    EXPECT_COLOUR_NEAR (image.getPixelAt (back.getX() + 12, 24), drawnOver (tabColour, withAlphaByte (schemeColours.dark, 0x7f)));
    // The bar behind the tabs.
    EXPECT_COLOUR_NEAR (image.getPixelAt (395, 15), schemeColours.tabBarBackground);
    bar.setLookAndFeel (nullptr);
}

TEST_F (LookAndFeelDrawingTest, TheLowDetailFramedBoxShrinksTheCallersAreaOnlyInTheDarkFormWithABevel)
{
    // The last field tells whether the dark form is expected to change the rectangle it is given.
    // The light form must leave it alone in every case.
    struct Case { bool lowDetail, bevel, allowLowDetail; int height; bool shrinks; };

    const Case cases[] =
    {
        { true,  true,  true,  20, true  },
        { true,  false, true,  20, false },
        { true,  true,  false, 20, false },
        { true,  true,  true,  5,  false },   // 5 px high: no bevel
        { false, true,  true,  20, false },
    };

    for (auto& c : cases)
    {
        // This switch is shared by all drawing, not held by one look-and-feel, so it is set anew
        // for each case. The last case turns it off, which leaves it off once the loop is done.
        setLowDetailDrawing (c.lowDetail);

        juce::Image image (juce::Image::ARGB, 40, 40, true);
        juce::Graphics g (image);

        // The areas are named variables because drawFramedBox can change the rectangle it
        // receives. Each look-and-feel gets its own copy, so the dark form's change cannot reach
        // the light form's check.
        juce::Rectangle<int> darkArea (5, 5, 20, c.height), lightArea = darkArea;
        dark().drawFramedBox (g, darkArea, c.bevel, c.allowLowDetail);
        light().drawFramedBox (g, lightArea, c.bevel, c.allowLowDetail);

        // Shrinking takes one pixel from each side: (5, 5, 20, 20) becomes (6, 6, 18, 18), so the
        // width and height each lose 2. Only the rectangle is checked here, not what was painted.
        EXPECT_EQ (darkArea, c.shrinks ? juce::Rectangle<int> (6, 6, 18, c.height - 2) : juce::Rectangle<int> (5, 5, 20, c.height));
        EXPECT_EQ (lightArea, juce::Rectangle<int> (5, 5, 20, c.height));
    }
}

TEST_F (LookAndFeelDrawingTest, TheLightFramedBoxDrawsNothingOnTwoPixelsAndABodyOnThree)
{
    // A box of 2 pixels in either direction has no room left once a pixel is taken from each edge.
    // At 3 x 3, placed at (1, 1), exactly one pixel remains, at (2, 2).
    for (auto [w, h, drawn] : { std::tuple { 2, 10, false }, std::tuple { 10, 2, false }, std::tuple { 3, 3, true } })
    {
        const auto image = paintImage (12, 12, drawingCanvas, [&] (juce::Graphics& g)
        {
            juce::Rectangle<int> r (1, 1, w, h);
            light().drawFramedBox (g, r, true, true);
        });

        // The whole image is searched with a tolerance of 0, so even the faintest stray pixel,
        // inside or outside the box, counts as drawing.
        bool changed = false;

        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 12; ++x)
                changed = changed || ! coloursMatch (image.getPixelAt (x, y), drawingCanvas, 0);

        EXPECT_EQ (changed, drawn) << w << " x " << h;

        if (drawn)
        {
            // Only the one-pixel body inside the box's edge.
            EXPECT_FALSE (coloursMatch (image.getPixelAt (2, 2), drawingCanvas, 8));
            EXPECT_COLOUR_NEAR (image.getPixelAt (1, 1), drawingCanvas);
            EXPECT_COLOUR_NEAR (image.getPixelAt (3, 3), drawingCanvas);
        }
    }
}

TEST_F (LookAndFeelDrawingTest, StandardButtonFacesFollowTheirStyle)
{
    const auto& c = schemeColours;
    // Paints a face over a fresh canvas and returns its middle pixel, away from edges and corners.
    // The caller's lambda chooses which background to draw, so one helper serves both the dark and
    // the light form.
    auto centreOf = [&] (QuorvelleLookAndFeel& lf, auto draw)
    {
        return paintImage (40, 20, drawingCanvas, [&] (juce::Graphics& g) { draw (lf, g); }).getPixelAt (20, 10);
    };

    using LF = QuorvelleLookAndFeel;
    const juce::Rectangle<int> r (0, 0, 40, 20);

    EXPECT_COLOUR_NEAR (centreOf (dark(), [&] (LF& lf, juce::Graphics& g) { lf.drawAccentStandardButtonBackground (g, r, false, false); }),
                        drawnOver (drawingCanvas, withAlphaByte (c.glow, 0x66)));
    // The pressed state adds light at 0x1e on top of the red at 0x66. The two translucent layers
    // are blended with each other first and the result is then laid over the canvas.
    EXPECT_COLOUR_NEAR (centreOf (dark(), [&] (LF& lf, juce::Graphics& g) { lf.drawCautionStandardButtonBackground (g, r, false, true); }),
                        drawnOver (drawingCanvas, drawnOver (withAlphaByte (c.red, 0x66), withAlphaByte (c.light, 0x1e))));
    // A flat face shows only the hover overlay.
    EXPECT_COLOUR_NEAR (centreOf (dark(), [&] (LF& lf, juce::Graphics& g) { lf.drawFlatStandardButtonBackground (g, r, false, false); }),
                        drawingCanvas);
    EXPECT_COLOUR_NEAR (centreOf (dark(), [&] (LF& lf, juce::Graphics& g) { lf.drawFlatStandardButtonBackground (g, r, true, false); }),
                        drawnOver (drawingCanvas, withAlphaByte (c.light, 0x14)));

    // The light form: a flat face draws nothing at all when idle.
    const auto idle = paintImage (40, 20, drawingCanvas, [&] (juce::Graphics& g) { light().drawFlatStandardButtonBackground (g, r, false, false); });
    for (int y = 0; y < 20; y += 3)
        for (int x = 0; x < 40; x += 3)
            EXPECT_COLOUR_NEAR (idle.getPixelAt (x, y), drawingCanvas);

    // A coloured face whose fill is almost transparent becomes the standard light face.
    EXPECT_COLOUR_NEAR (centreOf (light(), [&] (LF& lf, juce::Graphics& g)
                                  { lf.drawColouredStandardButtonBackground (g, r, juce::Colour (0x19ff0000), false, false); }),
                        drawnOver (drawingCanvas, withAlphaByte (c.light, 0xcc)));
    // These two fills sit on either side of the limit: alpha 0x19 is 25/255, about 0.098, and is
    // replaced by the standard light face, while 0x1a is 26/255, about 0.102, and is kept as
    // given. Moving the limit by a single alpha step would fail one of the two checks.
    EXPECT_COLOUR_NEAR (centreOf (light(), [&] (LF& lf, juce::Graphics& g)
                                  { lf.drawColouredStandardButtonBackground (g, r, juce::Colour (0x1aff0000), false, false); }),
                        drawnOver (drawingCanvas, juce::Colour (0x1aff0000)));

    // In the light form the first argument picks the colour: 0 and 2 give white and 1 the scheme's
    // text colour. With the second argument true, 0 gives the container background instead.
    EXPECT_EQ (light().getStandardButtonTextColour (0, false), juce::Colours::white);
    EXPECT_EQ (light().getStandardButtonTextColour (2, false), juce::Colours::white);
    EXPECT_EQ (light().getStandardButtonTextColour (1, false), c.schemeTextColour);
    EXPECT_EQ (light().getStandardButtonTextColour (0, true), c.containerBackground);
    EXPECT_EQ (dark().getStandardButtonTextColour (0, false), c.schemeTextColour);
}

TEST_F (LookAndFeelDrawingTest, PaletteAndTrackHeaderColoursFollowTheirRules)
{
    EXPECT_EQ (getPaletteColourForHue (0.0f).getARGB(), 0xffff4c4cu);
    // Hues 0.94 and 0.95 bracket the point where the palette stops following the hue and gives
    // white. An index of -1 also gives white, so callers can pass it without a check of their own.
    EXPECT_EQ (getPaletteColourForHue (0.94f).getARGB(), 0xffd941a5u);
    EXPECT_EQ (getPaletteColourForHue (0.95f), juce::Colours::white);
    EXPECT_EQ (getPaletteColour (-1), juce::Colours::white);
    EXPECT_EQ (getPaletteColour (4).getARGB(), 0xff4cc3ffu);

    // White moved 148/256 of the way to the track colour, at 0x3e, over the background.
    const juce::Colour track (0xff0080ff);
    // The integer division is part of the expected result, because the comparison is exact. For
    // this track red is 255 - 147 = 108, green is 255 - 73 = 182, the negative quotient being cut
    // towards zero, and blue stays 255.
    const juce::Colour tinted ((juce::uint8) (255 - 255 * 148 / 256), (juce::uint8) (255 + (128 - 255) * 148 / 256),
                               (juce::uint8) 255, (juce::uint8) 0x3e);
    EXPECT_EQ (dark().getTrackHeaderColour (track), schemeColours.background.overlaidWith (tinted));

    // A hue in the last ninth makes the waveform white rather than red.
    const auto waveform = dark().getClipWaveformColour (juce::Colour::fromHSV (0.97f, 1.0f, 1.0f, 1.0f), true, false);
    EXPECT_EQ (waveform, schemeColours.backgroundContrastColour.overlaidWith (withAlphaByte (juce::Colours::white, 0x99)));
}

//==============================================================================
TEST_F (LookAndFeelDrawingTest, TheNewTabButtonIsFilledByItsStateOverItsBackground)
{
    auto& lf = *instances().newTabButtonLookAndFeel;
    const juce::Colour background (0xff203040);
    const auto& c = schemeColours;

    juce::TextButton b;
    b.setSize (60, 24);

    struct Case { bool over, down; juce::Colour fill; };

    // The fill colours are built over the button's own background, not over the canvas, so the
    // face stays opaque in every state. The states are passed in directly, with no mouse input to
    // simulate.
    for (auto& k : { Case { false, true,  drawnOver (background, withAlphaByte (c.light, 0x28)) },
                     Case { true,  false, drawnOver (background, withAlphaByte (c.light, 0x14)) },
                     Case { false, false, background } })
    {
        const auto image = paintImage (60, 24, drawingCanvas, [&] (juce::Graphics& g) { lf.drawButtonBackground (g, b, background, k.over, k.down); });
        EXPECT_COLOUR_NEAR (image.getPixelAt (30, 12), k.fill);
        // Leaning right: the top-left corner is inside the shape, the bottom-left outside.
        EXPECT_COLOUR_NEAR (image.getPixelAt (1, 22), drawingCanvas);
        // The top-right corner is outside too, so the right edge slants the same way as the left.
        EXPECT_COLOUR_NEAR (image.getPixelAt (58, 2), drawingCanvas);
    }
}

TEST_F (LookAndFeelDrawingTest, TreeTrianglesContrastWithTheTreeBackground)
{
    auto& tree = *instances().treeviewLookAndFeel;

    struct Case { juce::Colour background; juce::Colour expected; };

    // A transparent or pure white background falls back to the scheme's text colour. Otherwise the
    // triangle contrasts: white on black, black on light grey. For those two the alphas multiply,
    // 0xcc × 0.75 = 0x99, or 60 %.
    const Case cases[] =
    {
        { juce::Colours::transparentBlack, withAlphaTimes (schemeColours.schemeTextColour, 0.75f) },
        { juce::Colours::white,            withAlphaTimes (schemeColours.schemeTextColour, 0.75f) },
        { juce::Colours::black,            withAlphaTimes (withAlphaByte (juce::Colours::white, 0xcc), 0.75f) },
        { juce::Colour (0xffc0c0c0),       withAlphaTimes (withAlphaByte (juce::Colours::black, 0xcc), 0.75f) },
    };

    for (auto& c : cases)
    {
        // Closed: a right-pointing triangle fitted into (2, 10, 26, 10), i.e. x 10..20.
        const auto image = paintImage (30, 30, drawingCanvas, [&] (juce::Graphics& g)
        {
            tree.drawTreeviewPlusMinusBox (g, { 0.0f, 0.0f, 30.0f, 30.0f }, c.background, false, false);
        });

        // The probe lies near the triangle's upright side at half its height, where the shape is
        // tallest and fully covers the pixel. The second probe is above the shape and must stay
        // bare.
        EXPECT_COLOUR_NEAR (image.getPixelAt (12, 15), drawnOver (drawingCanvas, c.expected)) << describe (c.background);
        EXPECT_COLOUR_NEAR (image.getPixelAt (12, 5), drawingCanvas);
    }

    const auto none = paintImage (30, 30, drawingCanvas, [&] (juce::Graphics& g)
    {
        // Both flags are true here, so the variant is shown to draw nothing even for an open item
        // under the mouse.
        instances().noPlusMinusLookAndFeel->drawTreeviewPlusMinusBox (g, { 0.0f, 0.0f, 30.0f, 30.0f }, {}, true, true);
    });

    EXPECT_COLOUR_NEAR (none.getPixelAt (12, 12), drawingCanvas);
}

TEST_F (LookAndFeelDrawingTest, NumericSlidersUseMonospacedLabelsAndShowTheirValueInGlow)
{
    auto& lf = *instances().numberCompLookAndFeel;
    juce::Label label;

    // The font height is not a fixed share of the label's: 8 is 0.8 of 10, but 0.8 of 30 would be
    // 24 and only 16 is expected.
    for (auto [height, fontHeight] : { std::pair { 10, 8.0f }, std::pair { 30, 16.0f } })
    {
        label.setSize (80, height);
        const auto font = lf.getLabelFont (label);
        EXPECT_FLOAT_EQ (font.getHeight(), fontHeight);
        EXPECT_EQ (font.getTypefacePtr(), instances().monoTypeface);
    }

    // Enabled text is glow at full alpha whatever glow's own alpha; disabled at 0x7f.
    label.setSize (80, 20);
    label.setText ("8888888", juce::dontSendNotification);
    label.setLookAndFeel (&lf);
    label.setJustificationType (juce::Justification::centredLeft);

    // Finds the pixel with the highest alpha, which is one that a glyph covers fully, so
    // antialiased edges do not blur the comparison. This needs an image with nothing painted
    // behind the text. If no text is drawn the result is transparent and the checks fail.
    auto strongest = [] (const juce::Image& image)
    {
        juce::Colour best;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > best.getAlpha())
                    best = image.getPixelAt (x, y);
        return best;
    };

    EXPECT_COLOUR_NEAR (strongest (paintComponent (label)), schemeColours.glow);
    label.setEnabled (false);
    EXPECT_COLOUR_NEAR (strongest (paintComponent (label)), withAlphaByte (schemeColours.glow, 0x7f));
    label.setLookAndFeel (nullptr);
}

TEST_F (LookAndFeelDrawingTest, MenuVariantsSizeTheirItemsAndFonts)
{
    auto& tick = *instances().tickAndIconLookAndFeel;
    EXPECT_FLOAT_EQ (tick.getPopupMenuFont().getHeight(), 14.0f);

    int w = 0, h = 0;
    tick.getIdealPopupMenuItemSize ("Item", false, 0, w, h);
    EXPECT_EQ (h, 18);   // 14 × 1.3 rounded

    // The framework's width for that font is the text's width plus twice the height.
    EXPECT_EQ (w, tick.getPopupMenuFont().getStringWidth ("Item") + 2 * 18 + 22);

    // A separator has a fixed size and ignores the text, so an empty string is enough.
    tick.getIdealPopupMenuItemSize ({}, true, 0, w, h);
    EXPECT_EQ (w, 62);
    EXPECT_EQ (h, 10);

    using Filter = FilterMenuLookAndFeel<DarkLookAndFeel>;
    // The size follows the height passed in, 15 × height / 1024, with a floor of 11.5. 1440 gives
    // 21.09375, while 768 would give 11.25 and is raised to 11.5.
    EXPECT_FLOAT_EQ (Filter::getFilterMenuFont (768.0f).getHeight(), 11.5f);
    EXPECT_FLOAT_EQ (Filter::getFilterMenuFont (1024.0f).getHeight(), 15.0f);
    EXPECT_FLOAT_EQ (Filter::getFilterMenuFont (1440.0f).getHeight(), 21.09375f);
    EXPECT_FLOAT_EQ (Filter::getFilterMenuFont (1024.0f).getExtraKerningFactor(), 0.05f);
}

TEST_F (LookAndFeelDrawingTest, ATickedMenuItemDrawsItsTickInTheColumnLeftOfTheText)
{
    auto& tick = *instances().tickAndIconLookAndFeel;

    // The text colour is passed as a pointer to a local, which has to live only until the draw
    // call returns.
    auto paintItem = [&] (bool ticked, bool separator)
    {
        return paintImage (200, 18, drawingCanvas, [&] (juce::Graphics& g)
        {
            const juce::Colour white (juce::Colours::white);
            tick.drawPopupMenuItem (g, { 0, 0, 200, 18 }, separator, true, false, ticked, false, "Item", {}, nullptr, &white);
        });
    };

    // The column range is half open: x0 is searched and x1 is not, so 0 to 22 and 22 to 200 meet
    // without sharing a column. Differences within 8 are taken as rounding, not as ink.
    auto columnHasInk = [] (const juce::Image& image, int x0, int x1)
    {
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = x0; x < x1; ++x)
                if (! coloursMatch (image.getPixelAt (x, y), drawingCanvas, 8))
                    return true;
        return false;
    };

    // An 18-pixel item has a tick column 22 wide.
    EXPECT_TRUE (columnHasInk (paintItem (true, false), 2, 20));
    EXPECT_FALSE (columnHasInk (paintItem (false, false), 0, 22));
    EXPECT_FALSE (columnHasInk (paintItem (false, true), 0, 22));
    EXPECT_TRUE (columnHasInk (paintItem (false, true), 22, 200));   // the separator line
}

TEST_F (LookAndFeelDrawingTest, TableHeaderVariantLeavesTheBottomEightPixelsEmpty)
{
    juce::TableHeaderComponent header;
    // The columns are 50 and 60 wide, so they end at x = 50 and x = 110. Each dividing line lies
    // in the last pixel of its column, at 49 and 109.
    header.addColumn ("A", 1, 50);
    header.addColumn ("B", 2, 60);
    header.setSize (200, 24);

    auto lineColour = drawnOver (drawingCanvas, withAlphaTimes (schemeColours.schemeTextColour, 0.125f));

    const auto base = paintImage (200, 24, drawingCanvas, [&] (juce::Graphics& g) { dark().drawTableHeaderBackground (g, header); });
    EXPECT_COLOUR_NEAR (base.getPixelAt (49, 5), lineColour);
    EXPECT_COLOUR_NEAR (base.getPixelAt (49, 20), lineColour);
    EXPECT_COLOUR_NEAR (base.getPixelAt (109, 20), lineColour);

    auto& variant = *instances().tableHeaderLookAndFeel;
    // The header is 24 high, so with 8 rows left empty the lines run through rows 0 to 15. Rows 15
    // and 17 are probed on either side of that end. The base form above draws the same lines down
    // to row 20 and beyond the variant's limit.
    const auto image = paintImage (200, 24, drawingCanvas, [&] (juce::Graphics& g) { variant.drawTableHeaderBackground (g, header); });
    EXPECT_COLOUR_NEAR (image.getPixelAt (49, 5), lineColour);
    EXPECT_COLOUR_NEAR (image.getPixelAt (49, 15), lineColour);
    EXPECT_COLOUR_NEAR (image.getPixelAt (49, 17), drawingCanvas);
    EXPECT_COLOUR_NEAR (image.getPixelAt (109, 20), drawingCanvas);
    EXPECT_COLOUR_NEAR (image.getPixelAt (20, 5), drawingCanvas);
}

TEST_F (LookAndFeelDrawingTest, APluginWindowDrawsItsTitleBesideItsTitleBarButtonsWhateverItsResizer)
{
    // A window resized by its corner and one resized by a border round it, each with a
    // button at the right of its title bar: both titles are drawn, and never under the button.
    for (const bool border : { false, true })
    {
        SCOPED_TRACE (border ? "border" : "corner");
        // The last argument keeps the window off the desktop, so no native window is needed.
        juce::DocumentWindow window ("Plugin Rack: Strings", drawingCanvas, juce::DocumentWindow::closeButton, false);
        window.setLookAndFeel (instances().pluginWindowLookAndFeel);
        window.setUsingNativeTitleBar (false);
        window.setResizable (true, ! border);
        window.setSize (400, 300);

        juce::ShapeButton button ("lock", juce::Colours::white, juce::Colours::white, juce::Colours::white);
        // The button is declared after the window and so is destroyed first, taking itself out of
        // its parent while that parent still exists.
        window.addAndMakeVisible (button);
        const auto bar = window.getTitleBarArea();
        button.setBounds (bar.getRight() - 36, bar.getY(), 36, bar.getHeight());

        const auto image = paintImage (bar.getWidth(), bar.getHeight(), drawingCanvas, [&] (juce::Graphics& g)
        {
            // The whole bar is offered as title space, from 0 to its full width. Nothing in the
            // arguments mentions the button, so the drawing code must find it among the window's
            // children and keep clear of it.
            window.getLookAndFeel().drawDocumentWindowTitleBar (window, g, bar.getWidth(), bar.getHeight(),
                                                                0, bar.getWidth(), nullptr, false);
        });

        int inkBesideButton = 0, inkUnderButton = 0;

        // Image columns count from the bar's left edge and the button's position from the
        // window's, so bar.getX() is added before comparing them. The 5 pixels left of the button
        // count as under it, which demands a small gap. The threshold of 60 passes over faint
        // differences from the canvas.
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (colourDistance (image.getPixelAt (x, y), drawingCanvas) > 60)
                    ++(x + bar.getX() >= button.getX() - 5 ? inkUnderButton : inkBesideButton);

        EXPECT_GT (inkBesideButton, 60);
        EXPECT_EQ (inkUnderButton, 0);
        window.setLookAndFeel (nullptr);
    }
}

TEST_F (LookAndFeelDrawingTest, TheTrackHeaderPaintsAsItsShapesFilledInTurnUnderAnyClip)
{
    // The body's rows between its corners are filled as a rectangle: every pixel must
    // stay as the shapes filled one after another give it, the partly covered last
    // column before a clip's right edge among them.
    const auto& sc = schemeColours;
    const auto trackColour = juce::Colour (0xff4cc3ff);
    const auto body = dark().getTrackHeaderColour (trackColour);
    // An opaque colour replaces whatever it fully covers, so filling the body in pieces can match
    // filling it whole. The assertion ends the test at once if the body were translucent.
    ASSERT_TRUE (body.isOpaque());

    // Heights 48 and 9 stay below the limit of 50 for the third shape, and 70 and 60 exceed it.
    // The clips cut through the areas at the right, the left, and the top and bottom. The area 120
    // wide misses two of them entirely, and then the pattern must come through untouched.
    const juce::Rectangle<int> areas[] = { { 0, 0, 300, 48 }, { 2, 1, 300, 70 }, { 5, 3, 120, 9 }, { 0, 4, 640, 60 } };
    const juce::Rectangle<int> clips[] = { { 0, 0, 640, 80 }, { 0, 0, 100, 80 }, { 180, 0, 460, 80 }, { 0, 20, 640, 17 } };

    for (auto format : { juce::Image::RGB, juce::Image::ARGB })
        for (auto area : areas)
            for (auto clip : clips)
            {
                SCOPED_TRACE (area.toString() + " clipped to " + clip.toString() + (format == juce::Image::RGB ? ", RGB" : ", ARGB"));

                auto paint = [&] (bool byShapes)
                {
                    // The image starts uncleared, so the loop sets every pixel. The values wrap at
                    // 256 and vary in both directions, which makes a pixel blended twice, or not
                    // at all, stand out more than it would on a flat colour.
                    juce::Image image (format, 640, 80, false);

                    for (int y = 0; y < 80; ++y)
                        for (int x = 0; x < 640; ++x)
                            image.setPixelAt (x, y, juce::Colour ((juce::uint8) (x * 5), (juce::uint8) (y * 11), (juce::uint8) (x ^ y)));

                    juce::Graphics g (image);
                    g.reduceClipRegion (clip);

                    if (! byShapes)
                    {
                        dark().drawTrackHeader (g, area, trackColour);
                        return image;
                    }

                    // This is the reference drawing, and its order matters: the frame, then the
                    // second shape, then the body over it, and last the faint light shape for
                    // areas taller than 50. Filling the body earlier would let the translucent
                    // dark shape tint it.
                    g.setColour (sc.background);
                    g.drawRect (area, 2);
                    const auto& shapes = getTrackHeaderShapes (area);
                    g.setColour (withAlphaByte (sc.dark, 0x51));
                    g.fillPath (shapes[1]);
                    g.setColour (body);
                    g.fillPath (shapes[0]);

                    if (area.getHeight() > 50)
                    {
                        g.setColour (withAlphaByte (sc.light, 0x05));
                        g.fillPath (shapes[2]);
                    }

                    return image;
                };

                const auto expected = paint (true), actual = paint (false);
                int differing = 0;

                // The pixels are compared exactly and counted, so a mismatch gives one failure
                // with the number of wrong pixels instead of up to 51,200 separate messages.
                for (int y = 0; y < 80; ++y)
                    for (int x = 0; x < 640; ++x)
                        differing += expected.getPixelAt (x, y) != actual.getPixelAt (x, y) ? 1 : 0;

                EXPECT_EQ (differing, 0);
            }
}
