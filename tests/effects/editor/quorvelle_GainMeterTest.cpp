// Level meters painted in both colour schemes: the red, amber and green bar over its faint
// track on the editor's background, the bar's extent by mode, and the dB marks' places.

#include "../quorvelle_EffectTestHelpers.h"
#include <quorvelle_effects/editor/quorvelle_GainMeter.h>
#include <quorvelle_effects/lookandfeel/quorvelle_PluginLookAndFeel.h>

using namespace quorvelle;

namespace gain_meter_test
{
    PluginLookAndFeel& meterLook (int s)     { return PluginLookAndFeelInstances::getInstance()->getScheme (s); }

    const juce::Colour red (0xffff4d4d), amber (0xffffc44d), green (0xff41d980);

    // Alpha is not compared. The channels are uint8 and promote to int, so a difference can go
    // negative before std::abs.
    bool meterCloseTo (juce::Colour a, juce::Colour b, int tolerance)
    {
        return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
            && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
    }

    /** A 10 x 100 meter 50 pixels down a 200-pixel-high editor. */
    struct MeterInEditor
    {
        // The lambda reads level when it is called. Members are initialised in declaration order,
        // so level gets its value after meter is constructed, and update() in the body comes late
        // enough to read it.
        MeterInEditor (int s, float levelDb, int mode)
            : meter ([this] { return level; }, { -60.0f, 0.0f }, mode), level (levelDb)
        {
            // Set on the parent: the meter finds the scheme through its parent, and background()
            // reads the same colours.
            editor.setLookAndFeel (&meterLook (s));
            editor.setSize (40, 200);
            editor.addAndMakeVisible (meter);
            meter.setBounds (0, 50, 10, 100);
            meter.update();
        }

        ~MeterInEditor()   { editor.setLookAndFeel (nullptr); }

        // y is a row of the meter, which sits 50 pixels down, so row 12 is editor row 62 and lies
        // 62 / 200 = 0.31 of the way from the start colour to the end colour.
        juce::Colour background (int y) const
        {
            const auto& lf = editor.getLookAndFeel();
            return lf.findColour (PluginLookAndFeel::backgroundGradientStartColourId)
                     .interpolatedWith (lf.findColour (PluginLookAndFeel::backgroundGradientEndColourId), (float) (50 + y) / 200.0f);
        }

        // Declared before meter so that the meter, its child, is destroyed first.
        juce::Component editor;
        GainMeter meter;
        float level;
    };
}

using namespace gain_meter_test;

TEST (GainMeterTest, TheBarIsDrawnInTheMeterColoursOverItsTrackOnTheEditorBackground)
{
    // Colours along a rising meter: red at the top, amber at 0.16, green at the bottom.
    struct Case { const char* name; int mode; float dB; int y; bool inBar; juce::Colour bar; juce::Colour track; };
    // On the -60 .. 0 scale -6 dB is 0.9, so the rising bar starts at row 10 and the hanging one
    // ends there. Red reaches amber at row 16, which puts row 12 at 12 / 16 = 0.75 of the way.
    const Case cases[] = {
        { "0 dB top",           GainMeter::rising,  0.0f,  0,  true,  red,                              red },
        { "-6 dB near the top", GainMeter::rising,  -6.0f, 12, true,  red.interpolatedWith (amber, 0.75f), red.interpolatedWith (amber, 0.75f) },
        { "-6 dB bottom",       GainMeter::rising,  -6.0f, 99, true,  green,                            green },
        { "-6 dB above the bar", GainMeter::rising, -6.0f, 5,  false, {},                               red.interpolatedWith (amber, 5.0f / 16.0f) },
        { "reduction top",      GainMeter::hanging, -6.0f, 1,  true,  amber,                            red },
        { "reduction below",    GainMeter::hanging, -6.0f, 50, false, {},                               red },
    };

    for (int s : { 0, 1 })
        for (auto& c : cases)
        {
            MeterInEditor m (s, c.dB, c.mode);
            EXPECT_EQ (m.meter.findColour (GainMeter::redColourId), red) << "no look-and-feel changes the meter colours";

            // A snapshot paints the meter without its parent, so the background expected below has
            // to be painted by the meter itself.
            const auto image = m.meter.createComponentSnapshot (m.meter.getLocalBounds(), true, 1.0f);
            // The layers go on in painting order: background, track at 12 / 255, then the bar at
            // 204 / 255. The track still tints the result slightly under the bar.
            auto expected = m.background (c.y).overlaidWith (c.track.withAlpha ((juce::uint8) 0x0c));

            if (c.inBar)
                expected = expected.overlaidWith (c.bar.withAlpha ((juce::uint8) 0xcc));

            const auto seen = image.getPixelAt (5, c.y);
            EXPECT_TRUE (meterCloseTo (seen, expected, 6)) << c.name << " scheme " << s << ": " << seen.toString()
                                                    << " not " << expected.toString();
        }
}

TEST (GainMeterTest, TheBarCoversItsModesExtent)
{
    struct Case { int mode; int w, h; float p; juce::Rectangle<float> bar; };
    // Rising bars cover p from the bottom or the left. Hanging ones cover 1 - p from the top or
    // the right, so 0.75 of 100 pixels leaves 25. Centred ones span from the middle to p, so an
    // upright 0.25 gives rows 50 to 75. Mode 7 is none of the three and yields an empty area.
    const Case cases[] = {
        { GainMeter::rising,  10, 100, 0.5f,  { 0, 50, 10, 50 } },
        { GainMeter::rising,  100, 10, 0.25f, { 0, 0, 25, 10 } },
        { GainMeter::hanging, 10, 100, 0.75f, { 0, 0, 10, 25 } },
        { GainMeter::hanging, 100, 10, 0.75f, { 75, 0, 25, 10 } },
        { GainMeter::centred, 10, 100, 0.75f, { 0, 25, 10, 25 } },
        { GainMeter::centred, 10, 100, 0.25f, { 0, 50, 10, 25 } },
        { GainMeter::centred, 100, 10, 0.25f, { 25, 0, 25, 10 } },
        { 7,                  10, 100, 0.5f,  {} },
    };

    for (auto& c : cases)
    {
        GainMeter meter (nullptr, { -60.0f, 0.0f }, c.mode);
        meter.setSize (c.w, c.h);
        EXPECT_EQ (meter.getBarArea (c.p), c.bar) << c.mode << " " << c.w << "x" << c.h << " at " << c.p;
    }

    GainMeter centred (nullptr, { -60.0f, 0.0f }, GainMeter::centred);
    centred.setSize (10, 100);
    // At exactly half, the bar would start and end in the middle.
    EXPECT_TRUE (centred.getBarArea (0.5f).isEmpty());

    // Square meters are horizontal: the refresh and the bar agree on it.
    GainMeter square (nullptr, { -60.0f, 0.0f }, GainMeter::rising);
    square.setSize (20, 20);
    EXPECT_EQ (square.getBarArea (0.5f), juce::Rectangle<float> (0, 0, 10, 20));
    // The change runs from 0.25 * 20 = 5 to 0.5 * 20 = 10, and the strip is a pixel wider on
    // either side: 4 to 11.
    EXPECT_EQ (square.getRepaintStrip (0.25f, 0.5f), juce::Rectangle<int> (4, 0, 7, 20));
}

TEST (GainMeterTest, MarksAreCentredOnTheirLevelsInTwentyPixelBoxes)
{
    for (int s : { 0, 1 })
    {
        MeterInEditor m (s, -30.0f, GainMeter::rising);
        // The marks are given the meter by pointer, so m is declared first and outlives them.
        GainMarks marks (&m.meter);
        m.editor.addAndMakeVisible (marks);
        marks.setBounds (12, 40, 28, 120);   // ten pixels above and below the meter

        juce::Image image (juce::Image::ARGB, 28, 120, true);
        {
            juce::Graphics g (image);
            marks.paintEntireComponent (g, true);
        }

        // Rows that carry ink, with the mean of each run of them.
        juce::Array<float> centres;
        int runStart = -1;

        // Goes one row past the image: row 120 counts as clear, which closes a run that reaches
        // the last row.
        for (int y = 0; y <= 120; ++y)
        {
            bool ink = false;
            for (int x = 0; y < 120 && x < 28; ++x)
                ink = ink || image.getPixelAt (x, y).getAlpha() > 0x20;

            if (ink && runStart < 0)
                runStart = y;
            else if (! ink && runStart >= 0)
            {
                // y is the first clear row, so the run ends at y - 1: ink in rows 5 to 14 gives (5
                // + 15 - 1) / 2 = 9.5.
                centres.add ((float) (runStart + y - 1) / 2.0f);
                runStart = -1;
            }
        }

        // 0, -20, -40 and -60 sit at 0, 33, 66 and 100 in the meter, 10 more in the marks.
        ASSERT_EQ (centres.size(), 4) << s;
        const float expected[] = { 10.0f, 43.0f, 76.0f, 110.0f };

        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR (centres[i], expected[i], 1.5f) << "mark " << i << " scheme " << s;

        // Marks exactly as tall as the meter: the end marks' boxes stay centred on the
        // ends, so only the inner halves of their texts show.
        marks.setBounds (12, 50, 28, 100);
        juce::Image flush (juce::Image::ARGB, 28, 100, true);
        {
            juce::Graphics g (flush);
            marks.paintEntireComponent (g, true);
        }

        auto rowHasInk = [&] (int y)
        {
            for (int x = 0; x < 28; ++x)
                if (flush.getPixelAt (x, y).getAlpha() > 0x20)
                    return true;
            return false;
        };

        EXPECT_TRUE (rowHasInk (0)) << s;
        // A 20-pixel box pushed down to fit inside would have its middle at row 10, and the text's
        // ink would show up here.
        EXPECT_FALSE (rowHasInk (6)) << "the 0 mark is not moved down into the meter, scheme " << s;
        EXPECT_TRUE (rowHasInk (99)) << s;
        EXPECT_FALSE (rowHasInk (93)) << "nor the -60 mark up, scheme " << s;
    }
}
