// The drawing the light and dark looks share: shaped buttons, rack connectors, item frames and
// glow fills, each look with its own alphas.

#include "quorvelle_LookAndFeelTestSupport.h"

using namespace quorvelle_app_test;

namespace
{
    class LookAndFeelSharedDrawingTest  : public LookAndFeelTest
    {
    protected:
        /** Selects the scheme of the look and low detail, so that every fill is flat. */
        QuorvelleLookAndFeel& flatLook (bool isLight)
        {
            instances().setLightColourScheme (isLight);
            setLowDetailDrawing (true);
            return isLight ? light() : dark();
        }
    };

    enum class Face { plugin, mute, solo, record };

    /** The expected alpha byte of a face in the colour, scaled by the look's alpha: the light
        look fills with it as it is, the dark one raises it to 255 − (255 − a) × 235 / 256.
    */
    int expectedFaceAlpha (bool isLight, float scale)
    {
        const int a = juce::roundToInt (255.0f * scale);
        return isLight ? a : 255 - (255 - a) * 235 / 256;
    }
}

TEST_F (LookAndFeelSharedDrawingTest, ShapedButtonsFillWithTheirLooksAlphaForOnAndOff)
{
    struct Case { bool isLight; Face face; bool isOn; float scale; };
    const Case cases[] =
    {
        { false, Face::plugin, true, 0.3f },  { false, Face::plugin, false, 0.02f },
        { false, Face::mute,   true, 0.8f },  { false, Face::mute,   false, 0.02f },
        { false, Face::solo,   true, 0.8f },  { false, Face::solo,   false, 0.02f },
        { false, Face::record, true, 0.8f },  { false, Face::record, false, 0.02f },
        { true,  Face::plugin, true, 0.3f },  { true,  Face::plugin, false, 0.3f },
        { true,  Face::mute,   true, 1.0f },  { true,  Face::mute,   false, 0.3f },
        { true,  Face::solo,   true, 0.8f },  { true,  Face::solo,   false, 0.3f },
        { true,  Face::record, true, 0.8f },  { true,  Face::record, false, 0.3f },
    };

    const juce::Colour colour (0xffd04a3a);
    const juce::Rectangle<float> area (2.0f, 2.0f, 40.0f, 18.0f);
    juce::Path shape, outline;
    shape.addRoundedRectangle (area.reduced (1.0f), 3.0f);
    juce::PathStrokeType (1.0f).createStrokedPath (outline, shape);

    for (auto& c : cases)
    {
        auto& lf = flatLook (c.isLight);
        const auto background = schemeColours.background;

        const auto image = paintImage (44, 22, background, [&] (juce::Graphics& g)
        {
            switch (c.face)
            {
                case Face::plugin:  lf.drawPluginBlock (g, area, shape, outline, colour, c.isOn); break;
                case Face::mute:    lf.drawMuteButton (g, area, shape, outline, colour, c.isOn); break;
                case Face::solo:    lf.drawSoloButton (g, area, shape, outline, colour, c.isOn); break;
                case Face::record:  lf.drawRecordButton (g, area, shape, outline, colour, c.isOn); break;
            }
        });

        SCOPED_TRACE (testing::Message() << (c.isLight ? "light " : "dark ") << (int) c.face << (c.isOn ? " on" : " off"));
        const auto expected = background.overlaidWith (colour.withAlpha ((juce::uint8) expectedFaceAlpha (c.isLight, c.scale)));
        EXPECT_COLOUR_NEAR (image.getPixelAt (22, 11), expected);
        EXPECT_COLOUR_NEAR (image.getPixelAt (0, 0), background);
    }
}

TEST_F (LookAndFeelSharedDrawingTest, AMuteButtonDiffersBetweenOnAndOffOnlyInsideItsShape)
{
    // The alpha of the face is all that the state changes: the ring and the outside stay.
    const juce::Colour colour (0xff3ad04a);
    const juce::Rectangle<float> area (4.0f, 4.0f, 30.0f, 16.0f);
    juce::Path shape, outline;
    shape.addRectangle (area.reduced (2.0f));
    juce::PathStrokeType (1.0f).createStrokedPath (outline, shape);
    const auto inside = area.reduced (4.0f).toNearestInt();

    for (bool isLight : { false, true })
    {
        auto& lf = flatLook (isLight);
        auto paint = [&] (bool isOn)
        {
            return paintImage (38, 24, schemeColours.background,
                               [&] (juce::Graphics& g) { lf.drawMuteButton (g, area, shape, outline, colour, isOn); });
        };

        const auto on = paint (true), off = paint (false);
        int differing = 0;

        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 38; ++x)
                if (on.getPixelAt (x, y) != off.getPixelAt (x, y))
                {
                    ++differing;
                    EXPECT_TRUE (area.reduced (1.0f).contains ((float) x + 0.5f, (float) y + 0.5f))
                        << (isLight ? "light" : "dark") << " differs outside the face at " << x << ", " << y;
                }

        EXPECT_GE (differing, inside.getWidth() * inside.getHeight()) << (isLight ? "light" : "dark");
    }
}

TEST_F (LookAndFeelSharedDrawingTest, ConnectorsFramesAndGlowFillsUseTheirLooksAlphas)
{
    struct Case { bool isLight; int wireShadow, pinShadow, pinHighlight, frame, faint, strong; };
    const Case cases[] = { { false, 0x51, 0x51, 0x28, 0xa3, 0x0c, 0x33 },
                           { true,  0x3d, 0x3d, 0x51, 0x1e, 0x26, 0x7f } };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.isLight ? "light" : "dark");
        auto& lf = flatLook (c.isLight);
        const auto bg = schemeColours.background;
        auto over = [&] (juce::Colour colour, int alpha) { return bg.overlaidWith (colour.withAlpha ((juce::uint8) alpha)); };

        // Wire shadow alone at the left; at the right a pin with a small square outline at its
        // centre, which both rings (grown and shrunk by a pixel) cover whole.
        juce::Path wire, shadow, pin, pinOutline;
        shadow.addRectangle (2.0f, 2.0f, 8.0f, 8.0f);
        pin.addRectangle (20.0f, 2.0f, 16.0f, 16.0f);
        pinOutline.addRectangle (26.0f, 8.0f, 4.0f, 4.0f);
        const auto rack = paintImage (40, 20, bg, [&] (juce::Graphics& g)
                                      { lf.drawRackConnector (g, wire, shadow, pin, pinOutline, false, false, false); });
        EXPECT_COLOUR_NEAR (rack.getPixelAt (5, 5), over (juce::Colours::black, c.wireShadow));

        const auto pinColour = schemeColours.rackEditorAudioConnector;
        EXPECT_COLOUR_NEAR (rack.getPixelAt (22, 4), bg.overlaidWith (pinColour));
        EXPECT_COLOUR_NEAR (rack.getPixelAt (28, 10), bg.overlaidWith (pinColour)
                                                        .overlaidWith (schemeColours.dark.withAlpha ((juce::uint8) c.pinShadow))
                                                        .overlaidWith (schemeColours.light.withAlpha ((juce::uint8) c.pinHighlight)));

        // Item frame: the top row of a low-detail frame, the inside left as it was.
        const auto frame = paintImage (30, 12, bg, [&] (juce::Graphics& g) { lf.drawItemFrame (g, { 2, 2, 26, 8 }, false, false); });
        EXPECT_COLOUR_NEAR (frame.getPixelAt (10, 2), over (schemeColours.dark, c.frame));
        EXPECT_COLOUR_NEAR (frame.getPixelAt (10, 5), bg);

        // Level bar: a horizontal glow gradient from faint at the left edge to strong at the width.
        const auto bar = paintImage (200, 10, bg, [&] (juce::Graphics& g) { lf.drawLevelBar (g, { 0, 0, 200, 10 }, 200.0f); });
        // (the framework's gradient table rounds its steps, hence the wider tolerance)
        const auto left = bar.getPixelAt (0, 5), right = bar.getPixelAt (199, 5);
        EXPECT_TRUE (coloursMatch (left, over (schemeColours.glow, c.faint), 4)) << describe (left);
        EXPECT_TRUE (coloursMatch (right, over (schemeColours.glow, c.strong), 4)) << describe (right);
    }
}
