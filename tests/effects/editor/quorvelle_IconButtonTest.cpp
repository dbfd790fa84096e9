// Icon buttons painted in both colour schemes: the icon's colour by colour mode, toggle
// state and enablement, the caption's strip under the icon, and the hover and press fills.

#include "../quorvelle_EffectTestHelpers.h"
#include <quorvelle_effects/editor/quorvelle_IconButton.h>
#include <quorvelle_effects/lookandfeel/quorvelle_PluginLookAndFeel.h>

using namespace quorvelle;

namespace icon_button_test
{
    // A filled square covers the middle of whatever area it is fitted into, so one pixel sampled
    // there shows the icon's plain colour.
    juce::Path square()
    {
        juce::Path p;
        p.addRectangle (0.0f, 0.0f, 10.0f, 10.0f);
        return p;
    }

    /** The button painted over opaque black, as the given mouse state. */
    juce::Image paintOverBlack (IconButton& b, bool over = false, bool down = false)
    {
        juce::Image image (juce::Image::RGB, b.getWidth(), b.getHeight(), true);
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        // Calls the paint method directly with the wanted state, so neither a window nor a real
        // mouse is involved.
        b.paintButton (g, over, down);
        return image;
    }

    bool closeTo (juce::Colour a, juce::Colour b, int tolerance = 2)
    {
        return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
            && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
    }

    PluginLookAndFeel& lookOf (int s)     { return PluginLookAndFeelInstances::getInstance()->getScheme (s); }
}

using namespace icon_button_test;

TEST (IconButtonTest, TheIconTakesItsColourFromTheModeTheToggleStateAndTheEnablement)
{
    struct Case { const char* name; int mode; bool on; bool enabled; int colourId; };
    // The modes differ in the off colour and share the accent colour when on. The disabled case
    // keeps its toggle colour, which is then dimmed.
    const Case cases[] = {
        { "mode 0 off",      0, false, true,  PluginLookAndFeel::mainTextColourId },
        { "mode 0 on",       0, true,  true,  PluginLookAndFeel::accentColourId },
        { "mode 1 off",      1, false, true,  PluginLookAndFeel::inactiveColourId },
        { "mode 1 on",       1, true,  true,  PluginLookAndFeel::accentColourId },
        { "mode 1 disabled", 1, true,  false, PluginLookAndFeel::accentColourId },
    };

    for (int s : { 0, 1 })
        for (auto& c : cases)
        {
            // The constructor chosen decides the colour mode: the one taking a path and a number
            // gives mode 0, the one taking a text, a path and a bool gives mode 1.
            std::unique_ptr<IconButton> b (c.mode == 0 ? new IconButton (square(), 2)
                                                       : new IconButton ({}, square(), false));
            b->setLookAndFeel (&lookOf (s));
            b->setSize (40, 40);
            b->setToggleState (c.on, juce::dontSendNotification);
            b->setEnabled (c.enabled);

            auto colour = lookOf (s).findColour (c.colourId);

            // Dimming scales red, green and blue by 5 / 7 in integer arithmetic and leaves alpha
            // alone: 255 becomes 1275 / 7 = 182.
            if (! c.enabled)
                colour = juce::Colour ((juce::uint8) (colour.getRed() * 5 / 7), (juce::uint8) (colour.getGreen() * 5 / 7),
                                       (juce::uint8) (colour.getBlue() * 5 / 7), colour.getAlpha());

            const auto image = paintOverBlack (*b);
            // Scheme colours may be translucent, so the expected pixel is the colour blended over
            // the black backdrop, not the colour itself.
            const auto expected = juce::Colours::black.overlaidWith (colour);
            EXPECT_TRUE (closeTo (image.getPixelAt (20, 20), expected)) << c.name << " scheme " << s << ": "
                << image.getPixelAt (20, 20).toString() << " not " << expected.toString();
            EXPECT_EQ (image.getPixelAt (1, 20), juce::Colours::black) << c.name << ": the margin stays clear";
            b->setLookAndFeel (nullptr);
        }
}

TEST (IconButtonTest, ADisabledParentDimsTheIconToFiveSevenths)
{
    juce::Component parent;
    IconButton b (square(), 2);
    parent.addAndMakeVisible (b);
    b.setSize (40, 40);
    // A colour set on the button itself wins over its look-and-feel, so the numbers here do not
    // depend on a scheme.
    b.setColour (PluginLookAndFeel::mainTextColourId, juce::Colour (119, 153, 255));

    EXPECT_EQ (paintOverBlack (b).getPixelAt (20, 20), juce::Colour (119, 153, 255));

    // The button's own enabled flag stays set; isEnabled() also asks the parents. Each channel is
    // cut to 5 / 7 and rounded down: 119 to 85, 153 to 109, 255 to 182.
    parent.setEnabled (false);
    EXPECT_EQ (paintOverBlack (b).getPixelAt (20, 20), juce::Colour (85, 109, 182));
}

TEST (IconButtonTest, TheCaptionTakesAStripUnderTheIcon)
{
    for (int s : { 0, 1 })
    {
        IconButton b ("Sync", square(), false);
        b.setLookAndFeel (&lookOf (s));
        b.setSize (60, 40);
        b.setToggleState (true, juce::dontSendNotification);
        const auto ink = juce::Colours::black.overlaidWith (lookOf (s).findColour (PluginLookAndFeel::accentColourId));
        const auto image = paintOverBlack (b);

        // Counts pixels that differ from black at all, so the soft edges of text count as ink too.
        auto inkIn = [&] (juce::Rectangle<int> r)
        {
            int n = 0;
            for (int y = r.getY(); y < r.getBottom(); ++y)
                for (int x = r.getX(); x < r.getRight(); ++x)
                    n += image.getPixelAt (x, y) != juce::Colours::black ? 1 : 0;
            return n;
        };

        // Content 56 x 36: the icon fits into the top 16 pixels, a 16-pixel square centred
        // at x 22 .. 38; the caption has the 20 pixels under it.
        EXPECT_TRUE (closeTo (image.getPixelAt (30, 10), ink)) << s;
        // Columns 2 to 20 stop just short of the icon's left edge at 22.
        EXPECT_EQ (inkIn ({ 2, 2, 19, 16 }), 0) << "beside the icon";
        EXPECT_GT (inkIn ({ 2, 18, 56, 20 }), 40) << "the caption is drawn";
        b.setLookAndFeel (nullptr);
    }

    // With no room left under the caption, the icon is not drawn at all: only the text.
    IconButton small ("Sync", square(), false);
    small.setLookAndFeel (&lookOf (0));
    small.setToggleState (true, juce::dontSendNotification);
    small.setSize (30, 20);
    EXPECT_EQ (small.getContentArea(), juce::Rectangle<int> (2, 2, 26, 16));
    const auto image = paintOverBlack (small);
    // full counts pixels in the undiluted icon colour, inked anything that is not black. Text is
    // mostly thin strokes and soft edges, whereas a square fitted into the 26 x 16 content would
    // add 16 * 16 = 256 full pixels, well over the limit of 100.
    int full = 0, inked = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x)
        {
            full += image.getPixelAt (x, y) == juce::Colours::black.overlaidWith (small.getIconColour()) ? 1 : 0;
            inked += image.getPixelAt (x, y) != juce::Colours::black ? 1 : 0;
        }
    EXPECT_LT (full, 100) << "no filled square behind the text";
    EXPECT_GT (inked, 20) << "the text is drawn";
    small.setLookAndFeel (nullptr);
}

TEST (IconButtonTest, HoverAndPressLayAWhiteFillAndLeaveTheIconColour)
{
    struct Case { bool over; bool down; int alpha; };
    // Pressed wins over hovered, and gives the same fill whether or not the mouse is over. 0x26 is
    // 38 / 255, about 15 % white, and 0x4c is 76 / 255, about 30 %.
    const Case cases[] = { { false, false, 0 }, { true, false, 0x26 }, { true, true, 0x4c }, { false, true, 0x4c } };

    for (int s : { 0, 1 })
        for (auto& c : cases)
        {
            IconButton b (square(), 6);
            b.setLookAndFeel (&lookOf (s));
            b.setSize (40, 40);
            const auto image = paintOverBlack (b, c.over, c.down);
            const auto fill = juce::Colours::black.overlaidWith (juce::Colours::white.withAlpha ((juce::uint8) c.alpha));
            // Column 3 is inside the fill but left of the icon, so it shows the fill alone: over
            // black, alpha 0x26 gives a grey of 38.
            EXPECT_TRUE (closeTo (image.getPixelAt (3, 20), fill)) << s << " " << c.alpha << ": " << image.getPixelAt (3, 20).toString();
            EXPECT_EQ (image.getPixelAt (0, 0), juce::Colours::black) << "rounded corner";

            // The icon is painted on top of the fill, so a translucent icon colour lets some of
            // the fill through.
            const auto icon = fill.overlaidWith (lookOf (s).findColour (PluginLookAndFeel::mainTextColourId));
            EXPECT_TRUE (closeTo (image.getPixelAt (20, 20), icon)) << s << " " << c.alpha << ": the icon keeps its off colour";
            b.setLookAndFeel (nullptr);
        }
}
