// Meters, faders, pan controls, progress bars, item frames, alert windows and disabled
// buttons, painted into images and probed.

#include "quorvelle_LookAndFeelTestSupport.h"

#include <misc/AlertBox.h>
#include <ui/widgets/StandardButton.h>

using namespace quorvelle_app_test;

namespace
{
    // A mid grey under each picture, so that both darker and lighter drawing stands out from it.
    // Expected colours are worked out by laying the drawn colour over it.
    const juce::Colour canvas (0xff404040);

    // Blends top onto base by top's own alpha. With the default dark colour at 0x7a over the
    // canvas, red goes from 64 to about 33.
    juce::Colour over (juce::Colour base, juce::Colour top)   { return base.overlaidWith (top); }

    // Stops at the first pixel that is off by more than the tolerance, which leaves room for
    // rounding in the blend. An image without pixels counts as unchanged.
    bool anyPixelDiffers (const juce::Image& image, juce::Colour from, int tolerance = 2)
    {
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (! coloursMatch (image.getPixelAt (x, y), from, tolerance))
                    return true;

        return false;
    }
}

class LookAndFeelControlsTest : public LookAndFeelTest {};

TEST_F (LookAndFeelControlsTest, AFaderAtLevelZeroShowsOnlyItsLevelLineAtTheBottom)
{
    // The draw call takes the rectangle by reference and shrinks it to the inside of the frame: 2
    // pixels go from each side, so 20 x 100 becomes 16 x 96 at (2, 2).
    juce::Rectangle<int> area (0, 0, 20, 100);
    const auto image = paintImage (20, 100, canvas, [&] (juce::Graphics& g) { dark().drawVolumeFader (g, area, 0.0f); });

    EXPECT_EQ (area, juce::Rectangle<int> (2, 2, 16, 96));

    // The 2-px line in glow at 0xcc is centred on y' + h' = 98.
    const auto line = image.getPixelAt (10, 97);
    // A 2-pixel line centred on 98 covers rows 97 and 98, so row 97 must be clearly greener than
    // the middle of the track, where the empty box is all there is.
    EXPECT_GT (line.getGreen(), image.getPixelAt (10, 50).getGreen() + 60);
    EXPECT_COLOUR_NEAR (image.getPixelAt (10, 50), over (canvas, withAlphaByte (schemeColours.dark, 0x7a)));

    // Needs a rectangle of its own, because the first one has already been shrunk.
    juce::Rectangle<int> full (0, 0, 20, 100);
    const auto fullImage = paintImage (20, 100, canvas, [&] (juce::Graphics& g) { dark().drawVolumeFader (g, full, 1.0f); });
    EXPECT_FALSE (coloursMatch (fullImage.getPixelAt (10, 50), image.getPixelAt (10, 50), 3));
}

TEST_F (LookAndFeelControlsTest, APanControlLabelsOnlyTheSidesThatHaveRoom)
{
    // Looks for a pixel in columns x0 up to but not including x1 whose green is more than 40 above
    // the background. The top and bottom 4 rows are left out, so that a frame there does not count
    // as ink.
    auto inkIn = [] (const juce::Image& image, int x0, int x1, juce::Colour background)
    {
        for (int y = 4; y < image.getHeight() - 4; ++y)
            for (int x = x0; x < x1; ++x)
                if (image.getPixelAt (x, y).getGreen() > background.getGreen() + 40)
                    return true;
        return false;
    };

    const auto box = over (canvas, withAlphaByte (schemeColours.dark, 0x7a));

    // The two ends mirror each other: the line sits at one edge, the label of the roomy side lies
    // in the middle, and the strip next to the line stays empty because the other label has no
    // room. The probes find ink, not which letter it is.
    for (auto position : { 0.0f, 1.0f })
    {
        juce::Rectangle<int> area (0, 0, 100, 20);
        const auto image = paintImage (100, 20, canvas, [&] (juce::Graphics& g)
        {
            // Fixes the text size, since the label's room and the columns probed below depend on
            // it.
            g.setFont (12.0f);
            dark().drawPanControl (g, area, position);
        });

        // At the left end the line is at x = 2 and only "R" shows, in the middle of the rest.
        if (position == 0.0f)
        {
            EXPECT_TRUE (inkIn (image, 1, 4, box));
            EXPECT_TRUE (inkIn (image, 40, 60, box));
            EXPECT_FALSE (inkIn (image, 5, 30, box));
        }
        else
        {
            EXPECT_TRUE (inkIn (image, 96, 99, box));
            EXPECT_TRUE (inkIn (image, 40, 60, box));
            EXPECT_FALSE (inkIn (image, 70, 95, box));
        }
    }
}

TEST_F (LookAndFeelControlsTest, TheLightPanControlDrawsABarFromTheCentreWhenLow)
{
    auto paintAt = [&] (float position)
    {
        return paintImage (104, 10, canvas, [&] (juce::Graphics& g)
        {
            // Made anew for each paint, because the call may change the rectangle it is given.
            juce::Rectangle<int> area (0, 0, 104, 10);
            light().drawPanControl (g, area, position);
        });
    };

    const auto centre = paintAt (0.5f);
    const auto right = paintAt (1.0f);

    // u = 100 from x0 = 2: the centre is x = 52. At 0.5 no bar; at 1 it spans 52..102.
    EXPECT_COLOUR_NEAR (centre.getPixelAt (80, 5), centre.getPixelAt (30, 5));
    // x = 80 lies inside the bar's 52..102 and x = 30 outside it. Comparing with the centred
    // picture spares the test from knowing the bar's colour.
    EXPECT_FALSE (coloursMatch (right.getPixelAt (80, 5), centre.getPixelAt (80, 5), 3));
    EXPECT_COLOUR_NEAR (right.getPixelAt (30, 5), centre.getPixelAt (30, 5));
}

TEST_F (LookAndFeelControlsTest, ProgressOfOneOrBelowZeroShowsTheMovingStripesNotAFullBar)
{
    const auto box = over (canvas, withAlphaByte (schemeColours.dark, 0x7a));
    // The fill is glow at 0x33, a fifth, over the box, and a stripe is the same again over the
    // fill. In the default scheme green steps from about 33 to 70 to 99, far enough apart for the
    // tolerances below not to mix them up.
    const auto fill = over (box, withAlphaByte (schemeColours.glow, 0x33));

    auto paintProgress = [&] (double progress)
    {
        return paintImage (200, 20, canvas, [&] (juce::Graphics& g)
        {
            // juce::ProgressBar keeps a reference to the variable it is given. Here that is the
            // lambda's own parameter, which outlives the bar.
            juce::ProgressBar bar (progress);
            dark().drawProgressBar (g, bar, 200, 20, progress, {});
        });
    };

    const auto half = paintProgress (0.5);
    // Half of 200 pixels is filled, so x = 50 lies in the filled part and x = 150 in the bare box.
    EXPECT_COLOUR_NEAR (half.getPixelAt (50, 10), fill);
    EXPECT_COLOUR_NEAR (half.getPixelAt (150, 10), box);

    for (auto progress : { 1.0, -1.0 })
    {
        const auto image = paintProgress (progress);

        // Everything inside is at least the fill, and the stripes make some of it stronger.
        bool stripe = false, plain = false;

        // The stripes move, so the test cannot probe fixed points and scans the middle row
        // instead, keeping 4 pixels away from the ends.
        for (int x = 4; x < 196; ++x)
        {
            const auto p = image.getPixelAt (x, 10);
            EXPECT_FALSE (coloursMatch (p, box, 2)) << progress << " at " << x;
            stripe = stripe || coloursMatch (p, over (fill, withAlphaByte (schemeColours.glow, 0x33)), 3);
            plain = plain || coloursMatch (p, fill, 2);
        }

        // Both must turn up: plain fill alone would be an ordinary full bar, and stripe colour
        // alone would be an even, stronger one.
        EXPECT_TRUE (stripe) << progress;
        EXPECT_TRUE (plain) << progress;
    }
}

TEST_F (LookAndFeelControlsTest, SmallItemsDrawNoFrameOrOutline)
{
    const float alphas[2] = { 0.6f, 1.0f };

    // The limit lies between 50 and 51 pixels of height: at 50 nothing may be drawn, one pixel
    // more brings the outline. The image is 60 high, so neither is cut off.
    EXPECT_FALSE (anyPixelDiffers (paintImage (20, 60, canvas, [&] (juce::Graphics& g)
    {
        dark().drawItemGradientOutline (g, { 0.0f, 0.0f, 20.0f, 50.0f }, juce::Colours::red, alphas);
    }), canvas));

    EXPECT_TRUE (anyPixelDiffers (paintImage (20, 60, canvas, [&] (juce::Graphics& g)
    {
        dark().drawItemGradientOutline (g, { 0.0f, 0.0f, 20.0f, 51.0f }, juce::Colours::red, alphas);
    }), canvas));

    for (auto* lf : { &dark(), &light() })
    {
        // For the frame it is the width that counts, 3 against 4 pixels, and both looks must agree
        // on it.
        EXPECT_FALSE (anyPixelDiffers (paintImage (20, 20, canvas, [&] (juce::Graphics& g) { lf->drawItemFrame (g, { 0, 0, 3, 20 }, false, false); }), canvas));
        EXPECT_TRUE (anyPixelDiffers (paintImage (20, 20, canvas, [&] (juce::Graphics& g) { lf->drawItemFrame (g, { 0, 0, 4, 20 }, false, false); }), canvas));
    }
}

TEST_F (LookAndFeelControlsTest, InLowDetailAnItemFrameLeavesItsOpenSidesWithoutALine)
{
    setLowDetailDrawing (true);

    // The two flags leave the left side open and the right one closed. The frame covers columns 5
    // to 24 and rows 5 to 14, so its last column is 5 + 20 - 1 = 24 and its last row 5 + 10 - 1 =
    // 14, as probed below.
    const auto image = paintImage (40, 20, canvas, [&] (juce::Graphics& g) { dark().drawItemFrame (g, { 5, 5, 20, 10 }, true, false); });
    const auto lineColour = over (canvas, withAlphaByte (schemeColours.dark, 0xa3));

    EXPECT_COLOUR_NEAR (image.getPixelAt (10, 5), lineColour);    // top
    EXPECT_COLOUR_NEAR (image.getPixelAt (10, 14), lineColour);   // bottom
    EXPECT_COLOUR_NEAR (image.getPixelAt (5, 10), canvas);        // open left
    EXPECT_COLOUR_NEAR (image.getPixelAt (24, 10), lineColour);   // closed right
}

TEST_F (LookAndFeelControlsTest, AlertTextEditorsAreFramedBoxesOnTheContainerBackground)
{
    auto& alertLook = *instances().alertWindowLookAndFeel;

    juce::TextEditor editor;
    editor.setSize (100, 24);
    editor.setLookAndFeel (&alertLook);
    // The editor's own colour is not the one expected in the picture: being opaque, it brings up
    // the box, which is then painted on containerBackground.
    editor.setColour (juce::TextEditor::backgroundColourId, schemeColours.background);   // opaque

    const auto opaque = paintImage (100, 24, canvas, [&] (juce::Graphics& g) { alertLook.fillTextEditorBackground (g, 100, 24, editor); });
    EXPECT_COLOUR_NEAR (opaque.getPixelAt (50, 12), over (schemeColours.containerBackground, withAlphaByte (schemeColours.dark, 0x7a)));

    // With a transparent background nothing at all may be painted, not even the frame.
    editor.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    const auto clear = paintImage (100, 24, canvas, [&] (juce::Graphics& g) { alertLook.fillTextEditorBackground (g, 100, 24, editor); });
    EXPECT_FALSE (anyPixelDiffers (clear, canvas));

    editor.setLookAndFeel (nullptr);
}

TEST_F (LookAndFeelControlsTest, ADisabledButtonsCaptionOrIconFadesInBothSchemes)
{
    juce::Path star;
    star.addStar ({ 10.0f, 10.0f }, 5, 4.0f, 10.0f);

    // Each kind made with its caption or icon, and without (the face alone).
    struct Kind { const char* name; std::function<std::unique_ptr<juce::Button> (bool withInk)> make; };
    // The icon entry holds the star by reference, so the path must live as long as this table. The
    // other entries capture nothing.
    const Kind kinds[] =
    {
        { "text button",     [] (bool ink) { return std::make_unique<juce::TextButton> (ink ? "Test" : ""); } },
        { "standard button", [] (bool ink) { return std::make_unique<StandardButton> (ink ? "Test" : "", 3, juce::String()); } },
        { "accent button",   [] (bool ink) { return std::make_unique<StandardButton> (ink ? "Test" : "", 0, juce::String()); } },
        { "icon button",     [&] (bool ink) { return std::make_unique<StandardButton> (ink ? star : juce::Path(), juce::String()); } },
        { "toggle button",   [] (bool ink) { return std::make_unique<juce::ToggleButton> (ink ? "Test" : ""); } },
    };

    for (const char* schemeName : { "Default", "Light Scheme" })
    {
        SCOPED_TRACE (schemeName);
        const bool lightScheme = juce::String (schemeName) != "Default";
        instances().setLightColourScheme (lightScheme);
        auto& lf = lightScheme ? light() : dark();
        ASSERT_EQ (instances().lookAndFeel, &lf);
        // The look refreshes its colours after the scheme switch and before any button is painted
        // with it.
        lf.updateColours();

        for (const auto& kind : kinds)
        {
            SCOPED_TRACE (kind.name);

            // How far the caption or icon stands out from the face: the summed colour
            // distance of the button with it from the button without it.
            const auto ink = [&] (bool enabled)
            {
                juce::Image pictures[2];

                // Picture 0 is the bare face and picture 1 has the caption or icon. Everything
                // else about the two buttons is the same, so the difference between them is the
                // ink alone, even where a disabled face looks different too.
                for (int withInk = 0; withInk < 2; ++withInk)
                {
                    auto b = kind.make (withInk != 0);
                    b->setLookAndFeel (&lf);
                    b->setSize (80, 22);
                    b->setEnabled (enabled);
                    // The backdrop is made opaque, so a see-through face blends with the same
                    // solid colour in both pictures.
                    pictures[withInk] = paintComponent (*b, schemeColours.containerBackground.withAlpha (1.0f));
                    b->setLookAndFeel (nullptr);
                }

                juce::int64 total = 0;

                for (int y = 0; y < 22; ++y)
                    for (int x = 0; x < 80; ++x)
                        total += colourDistance (pictures[0].getPixelAt (x, y), pictures[1].getPixelAt (x, y));

                return total;
            };

            const auto enabled = ink (true), disabled = ink (false);
            // Makes sure there is enough ink to measure; with next to none the ratio below would
            // mean little.
            EXPECT_GT (enabled, 2000);
            EXPECT_GT (disabled, 0);                                // still there to read
            // A disabled caption may keep less than 70 % of its strength: with 3000 enabled, it
            // must stay below 2100.
            EXPECT_LT ((double) disabled, 0.7 * (double) enabled) << enabled << " " << disabled;
        }
    }
}

TEST_F (LookAndFeelControlsTest, AnAlertBoxsIconKeepsToItsColumnLeftOfTheText)
{
    const juce::String shortText ("The file could not be read."), longText = juce::String::repeatedString ("This line of a long message goes on. ", 12);

    // The colour is a pointer to a member, so the table names an entry and its value is read from
    // schemeColours when the case runs. The message points at one of the strings above, which
    // outlive the table.
    struct Case { juce::MessageBoxIconType type; juce::Colour ColourSchemeColours::* colour; const juce::String* message; };
    const Case cases[] =
    {
        { juce::MessageBoxIconType::WarningIcon,  &ColourSchemeColours::red,     &shortText },
        { juce::MessageBoxIconType::WarningIcon,  &ColourSchemeColours::red,     &longText },
        { juce::MessageBoxIconType::InfoIcon,     &ColourSchemeColours::blue,    &longText },
        { juce::MessageBoxIconType::QuestionIcon, &ColourSchemeColours::warning, &longText },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ((int) c.type);
        AlertBox box (c.type, "Unable to Open", *c.message);
        box->addButton ("OK", 1);
        auto& window = box.getWindow();
        // A window that was not laid out would give an image with nothing in it to find, so the
        // test stops here.
        ASSERT_GT (window.getHeight(), 100);

        const auto image = paintComponent (window, schemeColours.background);
        // The icon is expected at half strength, 0x7f, over the container background. The
        // tolerance of 6 used with it allows for blending.
        const auto iconColour = schemeColours.containerBackground.overlaidWith (withAlphaByte (schemeColours.*c.colour, 0x7f));

        // The text starts 80 pixels right of the text area's left edge (10): the icon
        // stays left of it, whole, and never reaches under the text or out of the window.
        int inColumn = 0, underText = 0;

        // Sorts the icon's pixels by column: the text begins at 10 + 80 = 90, so x = 89 still
        // belongs to the icon's column and x = 90 to the text.
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (coloursMatch (image.getPixelAt (x, y), iconColour, 6))
                    ++(x < 90 ? inColumn : underText);

        // More than 800 pixels is about the area of a 28 x 28 square, so an icon that is missing
        // or mostly cut away fails here.
        EXPECT_GT (inColumn, 800);
        EXPECT_EQ (underText, 0);

        // Icon colour in row 2 would mean that the icon runs up against the window's top edge.
        for (int x = 0; x < 90; ++x)
        {
            EXPECT_FALSE (coloursMatch (image.getPixelAt (x, 2), iconColour, 6)) << x;      // not cut off at the top
        }
    }
}
