// The round knobs on their own: value texts, setting by the pointer's angle around the
// centre, the opening at the bottom, the dead centre, the double-click reset, change
// messages, the hit area and the drawing in both schemes.

#include "../../quorvelle_LookAndFeelTestSupport.h"
#include "../../edit/quorvelle_TrackListTestSupport.h"

#include <tests/app/quorvelle_XTestSupport.h>
#include <ui/ColourScheme.h>
#include <ui/propertypanels/plugins/CircularKnob.h>

using namespace quorvelle_app_test;

namespace
{
    struct KnobChangeCounter  : public juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override   { ++count; }
        int count = 0;
    };

    /** An event at a point of the knob, as a release or drag would give it. */
    juce::MouseEvent knobEventAt (CircularKnob& k, int x, int y)
    {
        return mouseEventOn (k, { (float) x, (float) y });
    }

    class CircularKnobTest  : public LookAndFeelTest
    {
    protected:
        // 80 x 100: the centre is (40, 50) and the radius 34.
        void SetUp() override
        {
            LookAndFeelTest::SetUp();
            pan.setBounds (0, 0, 80, 100);
            vol.setBounds (0, 0, 80, 100);
        }

        PanKnob pan { "Pan", -1.0f, 1.0f, "pan tip" };
        VolKnob vol { "vol", -24.0f, 24.0f, "vol tip" };
    };
}

TEST_F (CircularKnobTest, ValueTextsHaveFixedDecimalPlaces)
{
    CircularKnob plain ("k", -10.0f, 10.0f, {});
    struct Case { CircularKnob& knob; float value; const char* text; };
    const Case cases[] = {
        { plain, 0.25f,   "0.25" },
        { plain, -0.125f, "-0.13" },    // half away from zero
        { plain, 3.0f,    "3.00" },
        { pan,   -0.5f,   "-0.5" },
        { pan,   -0.04f,  "-0.0" },
        { pan,   0.0f,    "0.0" },
        { vol,   0.0f,    "+0.0 dB" },
        { vol,   -3.25f,  "-3.3 dB" },
        { vol,   3.25f,   "+3.3 dB" },
        { vol,   24.0f,   "+24.0 dB" },
    };

    for (auto& c : cases)
    {
        EXPECT_EQ (c.knob.getTextFromValue (c.value), c.text) << c.value;
        c.knob.setValue (c.value);
        EXPECT_EQ (c.knob.getValueText(), c.text) << c.value;
    }

    // A new knob stands at its minimum and shows it in its own format.
    const VolKnob fresh ("vol", -24.0f, 24.0f, {});
    EXPECT_EQ (fresh.getValue(), -24.0f);
    EXPECT_EQ (fresh.getValueText(), "-24.0 dB");
    EXPECT_EQ (PanKnob ("p", -1.0f, 1.0f, {}).getValueText(), "-1.0");
}

TEST_F (CircularKnobTest, ThePointersAngleAroundTheCentreSetsTheValue)
{
    // The knob travels 252 degrees, from 126 degrees left of straight up to 126 right.
    struct Case { int x, y; float expected; const char* where; };
    const Case cases[] = {
        { 40, 20, 0.0f,                         "straight up: the middle" },
        { 70, 50, -1.0f + 2.0f * 216.0f / 252.0f, "three o'clock" },
        { 10, 50, -1.0f + 2.0f * 36.0f / 252.0f,  "nine o'clock" },
        { 39, 80, -1.0f,                        "the opening, just left of six" },
        { 41, 80, 1.0f,                         "the opening, just right of six" },
        { 90, 50, -1.0f + 2.0f * 216.0f / 252.0f, "outside the circle still steers a drag" },
    };

    for (auto& c : cases)
    {
        pan.mouseDrag (knobEventAt (pan, c.x, c.y));
        EXPECT_NEAR (pan.getValue(), c.expected, 1.0e-5f) << c.where;
    }

    // A release sets it too, so a click without movement counts.
    pan.mouseUp (knobEventAt (pan, 40, 20));
    EXPECT_EQ (pan.getValue(), 0.0f);

    // Dragged to the top, the gain knob shows no change of level.
    vol.mouseDrag (knobEventAt (vol, 40, 5));
    EXPECT_EQ (vol.getValueText(), "+0.0 dB");
}

TEST_F (CircularKnobTest, TheDeadCentreAndTheDoubleClick)
{
    pan.setValue (0.5f);

    // Within 4 pixels of the centre nothing changes; just beyond, the angle counts.
    for (auto p : { juce::Point<int> (40, 50), juce::Point<int> (42, 52), juce::Point<int> (44, 50) })
    {
        pan.mouseDrag (knobEventAt (pan, p.x, p.y));
        pan.mouseUp (knobEventAt (pan, p.x, p.y));
        EXPECT_EQ (pan.getValue(), 0.5f) << p.toString();
    }

    pan.mouseUp (knobEventAt (pan, 40, 45));
    EXPECT_EQ (pan.getValue(), 0.0f);

    // The double click goes to 0, or to the end of the range nearest to it.
    vol.setValue (12.0f);
    vol.mouseDoubleClick (knobEventAt (vol, 40, 50));
    EXPECT_EQ (vol.getValueText(), "+0.0 dB");

    CircularKnob above ("a", 1.0f, 5.0f, {}), below ("b", -5.0f, -1.0f, {});
    above.setValue (4.0f);
    below.setValue (-4.0f);
    above.mouseDoubleClick (knobEventAt (above, 0, 0));
    below.mouseDoubleClick (knobEventAt (below, 0, 0));
    EXPECT_EQ (above.getValue(), 1.0f);
    EXPECT_EQ (below.getValue(), -1.0f);
}

TEST_F (CircularKnobTest, ChangeMessagesOnlyForNewValuesAndClamping)
{
    KnobChangeCounter counter;
    pan.addChangeListener (&counter);

    pan.setValue (0.3f);
    pan.dispatchPendingMessages();
    EXPECT_EQ (counter.count, 1);

    pan.setValue (0.3f);             // the value it already has
    pan.dispatchPendingMessages();
    EXPECT_EQ (counter.count, 1);

    pan.setValue (7.0f);             // clamped to the maximum
    pan.dispatchPendingMessages();
    EXPECT_EQ (pan.getValue(), 1.0f);
    EXPECT_EQ (counter.count, 2);

    pan.setValue (2.0f);             // clamps to the same maximum: no change
    pan.dispatchPendingMessages();
    EXPECT_EQ (counter.count, 2);

    // Messages arrive by themselves through the message loop too.
    pan.setValue (-0.2f);
    EXPECT_TRUE (quorvelle_test::pumpUntil ([&] { return counter.count == 3; }));
    pan.removeChangeListener (&counter);
}

TEST_F (CircularKnobTest, OnlyTheCircleBelongsToTheKnob)
{
    struct Case { int x, y; bool inside; };
    const Case cases[] = { { 40, 50, true }, { 40, 17, true }, { 40, 16, false }, { 73, 50, true },
                           { 74, 50, false }, { 0, 0, false }, { 40, 95, false } };

    for (auto& c : cases)
        EXPECT_EQ (pan.hitTest (c.x, c.y), c.inside) << c.x << ", " << c.y;

    EXPECT_EQ (pan.getTooltip(), "pan tip");
}

TEST_F (CircularKnobTest, PaintsTrackPointerAndTextsInBothSchemes)
{
    for (const bool light : { false, true })
    {
        SCOPED_TRACE (light ? "Light Scheme" : "Default");
        instances().setLightColourScheme (light);

        const auto background = schemeColours.containerBackground;
        const auto track = background.overlaidWith (schemeColours.glow.withAlpha ((juce::uint8) 0x4C));
        const auto text = schemeColours.schemeTextColour;

        // In the middle of the range the pointer stands straight up, over (40, 30);
        // (30, 30) beside it shows the track.
        pan.setValue (0.0f);
        auto middle = paintComponent (pan, background);
        saveScreenshot (middle, juce::String ("circular knob ") + (light ? "light" : "dark"));

        EXPECT_COLOUR_NEAR (middle.getPixelAt (30, 30), track);
        const auto pointer = middle.getPixelAt (40, 30);
        EXPECT_LT (std::abs (pointer.getPerceivedBrightness() - text.getPerceivedBrightness()),
                   std::abs (track.getPerceivedBrightness() - text.getPerceivedBrightness())) << describe (pointer);
        EXPECT_COLOUR_NEAR (middle.getPixelAt (2, 50), background);    // outside the circle
        EXPECT_COLOUR_NEAR (middle.getPixelAt (40, 64), background);   // the opening

        // At the maximum the pointer has gone to the lower right: the top is all track.
        pan.setValue (1.0f);
        auto atMaximum = paintComponent (pan, background);
        EXPECT_COLOUR_NEAR (atMaximum.getPixelAt (40, 30), track);

        // The name above the circle (y < 16) and the value under the centre (y >= 70).
        auto inkIn = [&] (const juce::Image& im, juce::Rectangle<int> area)
        {
            int n = 0;

            for (int y = area.getY(); y < area.getBottom(); ++y)
                for (int x = area.getX(); x < area.getRight(); ++x)
                    if (! coloursMatch (im.getPixelAt (x, y), background, 12) && ! coloursMatch (im.getPixelAt (x, y), track, 12))
                        ++n;

            return n;
        };

        EXPECT_GT (inkIn (atMaximum, { 20, 0, 40, 16 }), 5);
        EXPECT_GT (inkIn (atMaximum, { 25, 73, 30, 20 }), 5);
    }

    instances().setLightColourScheme (false);
}
