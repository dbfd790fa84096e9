// The effect editors' shared icons and knob faces painted headless: every icon draws, no two
// look alike, the open ones are single polylines, the icons keep the proportions of their
// design boxes and show what they stand for, and each scheme's knob is a cog wheel of eight
// teeth whose pointer dot follows the knob's angle.

#include "../quorvelle_IconInkTestHelpers.h"

#include <gtest/gtest.h>
#include <quorvelle_effects/lookandfeel/quorvelle_PluginLookAndFeel.h>

using namespace quorvelle;
using quorvelle_test::InkMap;

namespace
{
    const PluginGraphics& graphics()   { return *PluginLookAndFeelInstances::getInstance()->graphics; }

    struct Icon { const char* name; const juce::Path* path; bool open; };

    /** The 26 icons in their order, with whether each is an open polyline. */
    std::vector<Icon> allIcons()
    {
        const auto& g = graphics();
        return { { "productMark", &g.productMark, false }, { "gear", &g.gear, false }, { "wrench", &g.wrench, false },
                 { "menu", &g.menu, false }, { "undo", &g.undo, false }, { "redo", &g.redo, false },
                 { "previous", &g.previous, false }, { "next", &g.next, false }, { "clipWave", &g.clipWave, true },
                 { "foldWave", &g.foldWave, true }, { "wrapWave", &g.wrapWave, true }, { "sidechain", &g.sidechain, false },
                 { "softKnee", &g.softKnee, true }, { "sineWave", &g.sineWave, true }, { "triangleWave", &g.triangleWave, true },
                 { "leftRight", &g.leftRight, false }, { "left", &g.left, false }, { "right", &g.right, false },
                 { "power", &g.power, false }, { "tick", &g.tick, false }, { "cross", &g.cross, false },
                 { "info", &g.info, false }, { "halfNote", &g.halfNote, false }, { "quarterNote", &g.quarterNote, false },
                 { "eighthNote", &g.eighthNote, false }, { "sixteenthNote", &g.sixteenthNote, false } };
    }

    /** The icon fitted into a 64 x 64 image less 4 on every side, keeping its proportions:
        an open one stroked 2 pixels wide, a closed one filled.
    */
    InkMap paintIcon (const Icon& icon)
    {
        juce::Image image (juce::Image::ARGB, 64, 64, true);
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        const auto placement = icon.path->getTransformToScaleToFit (4.0f, 4.0f, 56.0f, 56.0f, true);

        if (icon.open)
        {
            juce::Path p (*icon.path);
            p.applyTransform (placement);
            g.strokePath (p, juce::PathStrokeType (2.0f));
        }
        else
        {
            g.fillPath (*icon.path, placement);
        }

        return InkMap (image);
    }

    /** How many sub-paths the path has, and how many of them are closed. */
    std::pair<int, int> countSubPaths (const juce::Path& p)
    {
        int starts = 0, closes = 0;

        for (juce::Path::Iterator it (p); it.next();)
        {
            starts += it.elementType == juce::Path::Iterator::startNewSubPath ? 1 : 0;
            closes += it.elementType == juce::Path::Iterator::closePath ? 1 : 0;
        }

        return { starts, closes };
    }
}

TEST (PluginGraphicsTest, EveryIconDrawsAndNoTwoLookAlike)
{
    const auto icons = allIcons();
    ASSERT_EQ (icons.size(), 26u);
    std::vector<InkMap> painted;

    for (const auto& icon : icons)
    {
        painted.push_back (paintIcon (icon));
        EXPECT_GT (painted.back().count, 60) << icon.name << " draws almost nothing";

        // An open icon is one polyline, left open; every other is made of closed shapes.
        const auto [starts, closes] = countSubPaths (*icon.path);

        if (icon.open)
        {
            EXPECT_EQ (starts, 1) << icon.name;
            EXPECT_EQ (closes, 0) << icon.name;
        }
        else
        {
            EXPECT_GE (starts, 1) << icon.name;
            EXPECT_EQ (closes, starts) << icon.name;
        }
    }

    // Two icons that differ in fewer than 80 of the 4096 pixels would read as one.
    for (size_t a = 0; a < icons.size(); ++a)
        for (size_t b = a + 1; b < icons.size(); ++b)
            EXPECT_GT (painted[a].countDifferences (painted[b]), 80) << icons[a].name << " and " << icons[b].name;
}

TEST (PluginGraphicsTest, TheIconsKeepTheProportionsOfTheirDesignBoxes)
{
    // Width over height of each design box (x range over y range), within a fifth.
    const auto& g = graphics();
    struct Case { const char* name; const juce::Path& path; double designWidth, designHeight; };
    const Case cases[] = {
        { "productMark", g.productMark, 336.95 - 298.45, 314.75 - 263.01 },
        { "gear", g.gear, 31.33 - 0.67, 31.33 - 0.67 },
        { "wrench", g.wrench, 28.81 - 2.19, 28.81 - 2.2 },
        { "sidechain", g.sidechain, 3159.0 + 340.0, 2031.0 - 256.0 },
        { "softKnee", g.softKnee, 203.0 - 1.0, 149.0 - 52.87 },
        { "leftRight", g.leftRight, 2234.31 - 8.0, 1244.0 + 314.34 },
        { "left", g.left, 1664.0 - 192.0, 1739.0 - 181.0 },
        { "right", g.right, 1600.0 - 128.0, 1739.0 - 181.0 },
        { "power", g.power, 1664.0 - 128.0, 1664.0 },
        { "tick", g.tick, 1671.0 - 121.0, 1522.0 - 334.0 },
        { "cross", g.cross, 1490.0 - 302.0, 1554.0 - 366.0 },
        { "info", g.info, 30.53 - 1.47, 30.53 - 1.47 },
    };

    for (const auto& c : cases)
    {
        const auto b = c.path.getBounds();
        ASSERT_GT (b.getHeight(), 0.0f) << c.name;
        const double expected = c.designWidth / c.designHeight;
        EXPECT_NEAR ((double) b.getWidth() / (double) b.getHeight(), expected, 0.2 * expected) << c.name;
    }
}

TEST (PluginGraphicsTest, TheIconsShowWhatTheyStandFor)
{
    const auto& g = graphics();
    auto ink = [] (const juce::Path& p, bool open = false) { return paintIcon ({ "", &p, open }); };

    // The arrows point where their names say.
    EXPECT_EQ (ink (g.left).arrowDirection(), "left");
    EXPECT_EQ (ink (g.right).arrowDirection(), "right");
    EXPECT_EQ (ink (g.leftRight).arrowDirection(), "both");

    // The side chain: an arrow down onto a bar; the soft knee: a line rising into a flat top.
    EXPECT_TRUE (ink (g.sidechain).isArrowDownOntoBar());
    EXPECT_TRUE (ink (g.softKnee, true).isRisingLineIntoFlatTop());

    // The cog wheel's hole and the info sign's letter are cut out of them.
    const auto gear = ink (g.gear), info = ink (g.info);
    EXPECT_FALSE (gear.at (gear.bounds.getCentreX(), gear.bounds.getCentreY()));
    EXPECT_TRUE (gear.at (gear.bounds.getCentreX() + gear.bounds.getWidth() / 4, gear.bounds.getCentreY()));
    EXPECT_FALSE (info.at (info.bounds.getCentreX(), info.bounds.getCentreY() + info.bounds.getHeight() / 8));
    EXPECT_TRUE (info.at (info.bounds.getX() + info.bounds.getWidth() / 5, info.bounds.getCentreY()));

    // The power sign's ring is broken at the top, where its bar stands.
    const auto power = ink (g.power);
    EXPECT_TRUE (power.at (power.bounds.getCentreX(), power.bounds.getY() + 2));
    EXPECT_FALSE (power.at (power.bounds.getCentreX() - power.bounds.getWidth() / 5, power.bounds.getY() + 3));

    // The tick's low point lies left of its middle; the cross meets in its middle but
    // leaves the middle of each edge clear.
    const auto tick = ink (g.tick), cross = ink (g.cross);
    const int bottom = tick.bounds.getBottom() - 2;
    int lowest = 0;

    for (int x = tick.bounds.getX(); x < tick.bounds.getRight(); ++x)
        lowest = tick.at (x, bottom) ? x : lowest;

    EXPECT_LT (lowest, tick.bounds.getCentreX());
    EXPECT_TRUE (cross.at (cross.bounds.getCentreX(), cross.bounds.getCentreY()));
    EXPECT_FALSE (cross.at (cross.bounds.getCentreX(), cross.bounds.getY() + 1));
    EXPECT_FALSE (cross.at (cross.bounds.getX() + 1, cross.bounds.getCentreY()));

    // The spanner runs from the lower left to the upper right.
    const auto wrench = ink (g.wrench);
    const auto wb = wrench.bounds;
    const int q = wb.getWidth() / 4;
    EXPECT_GT (wrench.countIn ({ wb.getX(), wb.getBottom() - q, q, q }), 0);
    EXPECT_GT (wrench.countIn ({ wb.getRight() - q, wb.getY(), q, q }), 0);
    EXPECT_EQ (wrench.countIn ({ wb.getX(), wb.getY(), q, q }), 0);
    EXPECT_EQ (wrench.countIn ({ wb.getRight() - q, wb.getBottom() - q, q, q }), 0);
}

TEST (PluginGraphicsTest, EachKnobFaceIsACogWheelOfEightTeethWithItsDotAtTheKnobsAngle)
{
    for (int s : { 0, 1 })
    {
        auto& lf = PluginLookAndFeelInstances::getInstance()->getScheme (s);
        const auto* knob = lf.getKnobDrawable();
        ASSERT_NE (knob, nullptr);

        // Unturned, 116 pixels across: round a circle between the body and the teeth's
        // tips the face is drawn eight times and left out eight times.
        juce::Image image (juce::Image::ARGB, 116, 116, true);
        {
            juce::Graphics g (image);
            knob->drawWithin (g, { 0.0f, 0.0f, 116.0f, 116.0f }, juce::RectanglePlacement::centred, 1.0f);
        }

        int teeth = 0;
        bool wasOn = image.getPixelAt (58, 58 - 53).getAlpha() > 0x80;
        const bool first = wasOn;

        for (int i = 1; i <= 720; ++i)
        {
            const float a = juce::MathConstants<float>::twoPi * (float) i / 720.0f;
            const bool on = image.getPixelAt (juce::roundToInt (58.0f + 53.0f * std::sin (a)),
                                              juce::roundToInt (58.0f - 53.0f * std::cos (a))).getAlpha() > 0x80;
            teeth += on && ! wasOn ? 1 : 0;
            wasOn = on;
        }

        EXPECT_EQ (teeth, 8) << s;
        EXPECT_TRUE (first) << s << ": a tooth stands at twelve o'clock";
        EXPECT_EQ (image.getPixelAt (58, 40).getAlpha(), 255) << s << ": the body is solid";

        // The rotary slider turns the face: a quarter turn right puts the dot at three o'clock.
        juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
        slider.setLookAndFeel (&lf);
        auto drawAt = [&] (float angle)
        {
            juce::Image knobOnly (juce::Image::ARGB, 130, 130, true);
            juce::Graphics g (knobOnly);
            lf.drawRotarySlider (g, 0, 0, 130, 130, 0.0f, angle, angle + 1.0f, slider);
            return knobOnly;
        };

        // The face fills (7, 7, 116, 116): twice its own size, the dot 46 pixels above the
        // middle (65, 65) and the body all round it.
        const auto up = drawAt (0.0f), turned = drawAt (juce::MathConstants<float>::halfPi);
        const auto dotUp = up.getPixelAt (65, 65 - 46), dotTurned = turned.getPixelAt (65 + 46, 65);
        const auto body = up.getPixelAt (65, 65 - 30);
        auto close = [] (juce::Colour a, juce::Colour b)
        {
            return std::abs (a.getRed() - b.getRed()) <= 8 && std::abs (a.getGreen() - b.getGreen()) <= 8
                     && std::abs (a.getBlue() - b.getBlue()) <= 8;
        };

        EXPECT_FALSE (close (dotUp, body)) << s << ": the dot stands out on the face";
        EXPECT_TRUE (close (dotTurned, dotUp)) << s << " " << dotUp.toString() << " " << dotTurned.toString();
        EXPECT_TRUE (close (up.getPixelAt (65 + 46, 65), body)) << s << ": no dot at three o'clock unturned";
        EXPECT_TRUE (close (turned.getPixelAt (65, 65 - 46), turned.getPixelAt (65 - 30, 65))) << s << ": the dot left twelve o'clock";
        slider.setLookAndFeel (nullptr);
    }
}
