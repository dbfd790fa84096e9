// The band editor on the equaliser: curves drawn at the bands' own response, handles
// dragged to change frequency and gain with undo, Q by modifier drag and the wheel, bands
// brought in by a press on the overall curve, and presses that must do nothing.

#include "../eq/quorvelle_EqualiserBandEditorTest.h"
#include <quorvelle_effects/lookandfeel/quorvelle_PluginLookAndFeel.h>

using namespace quorvelle;
using namespace quorvelle_test;

namespace
{
    class MultipleFilterEditorTest  : public BandEditorTest
    {
    protected:
        void SetUp() override
        {
            BandEditorTest::SetUp();
            editor = std::make_unique<EqualiserAudioProcessorEditor> (eq);
        }

        void TearDown() override
        {
            editor.reset();
            BandEditorTest::TearDown();
        }

        MultipleFilterEditor& graph()       { return *editor->filterEditor; }

        /** Paints the editor (which places the handles) and answers band b's handle centre. */
        juce::Point<float> handleOf (int b)
        {
            paint (*editor);
            return graph().getHandlePosition (*graph().handles[b]);
        }

        EqualiserAudioProcessor eq;
        std::unique_ptr<EqualiserAudioProcessorEditor> editor;
    };
}

TEST_F (MultipleFilterEditorTest, TheCurvesShowTheBandsOwnResponseAtKnownFrequencies)
{
    // The overall curve's line in the painted editor against the band's design evaluated
    // here on the unit circle, at a column beside the handle (which covers the line under
    // it); and the handle where the design puts it: a peak's centre at its gain, a
    // low-pass 5 px under +1 dB.
    struct Case { int shape; float hz, db, q; int probeOffset; };
    const Case cases[] = {
        { peakNotch, 1000.0f, 12.0f, 1.0f, 9 },
        { peakNotch, 1000.0f, -18.0f, 1.0f, -9 },
        { peakNotch, 4000.0f, 20.0f, 4.0f, 14 },
        { lowPass, 1000.0f, 0.0f, 2.0f, 0 },
        { highShelf, 300.0f, -10.0f, 0.707f, 120 },
    };

    const auto lineColour = juce::Colour (0xffcccccc).withSaturation (0.05f);
    const double rate = 44100.0;

    for (auto& c : cases)
    {
        setBand (eq, 0, c.shape, c.hz, c.db, c.q);
        ASSERT_TRUE (pumpUntil ([&] { return eq.getParameterValueInUnits (4) == (float) c.shape; }));

        const auto area = graph().getBounds();
        const float width = (float) area.getWidth(), height = (float) area.getHeight();
        const auto image = paint (*editor);
        const auto handle = graph().getHandlePosition (*graph().handles[0]);
        const int column = juce::roundToInt (handle.x) + c.probeOffset;

        // |H (e^jw)| of the band's coefficients at the column's frequency.
        const double hz = 20.0 * std::pow (1000.0, column / (double) width);
        const auto k = BiquadFilter::calculateCoefficients (rate, c.hz, c.q, c.db, c.shape);
        const auto z = std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * hz / rate);
        const auto h = ((double) k.b0 + (double) k.b1 * z + (double) k.b2 * z * z) / (1.0 + (double) k.a1 * z + (double) k.a2 * z * z);
        const float expectedDb = (float) (20.0 * std::log10 (std::abs (h)));

        const int found = rowNearest (image, area.getX() + column, { area.getY(), area.getBottom() }, lineColour);
        EXPECT_NEAR ((float) (found - area.getY()), yForDecibels (expectedDb, height), 1.5f)
            << c.shape << " " << c.hz << " Hz at " << hz << " Hz: " << expectedDb << " dB";

        const float handleDb = c.shape == lowPass ? 1.0f : c.db;
        EXPECT_NEAR (handle.x, xForFrequency (c.hz, width), 0.5f);

        if (c.shape == lowPass || c.shape == peakNotch)
        {
            EXPECT_NEAR (handle.y, yForDecibels (handleDb, height) + (c.shape == lowPass ? 5.0f : 0.0f), 0.5f) << c.shape;
        }

        EXPECT_TRUE (graph().getHandleAt (handle) == graph().handles[0]);
    }
}

TEST_F (MultipleFilterEditorTest, DraggingAHandleMovesFrequencyAndGainAndUndoTakesItBack)
{
    setBand (eq, 1, peakNotch, 1000.0f, 0.0f, 1.0f);
    ASSERT_TRUE (pumpUntil ([&] { return graph().handles[1]->isActive(); }));
    pumpMessageLoop (400);      // the settings reach the state tree before the history starts
    eq.undoManager.clearUndoHistory();

    const auto from = handleOf (1);
    const juce::Point<float> to = from + juce::Point<float> (60.0f, -40.0f);
    drag (graph(), from, to);

    // Frequency where the handle was let go, gain 40 px of the 60 dB span higher.
    const float width = (float) graph().getWidth(), height = (float) graph().getHeight();
    const float expectedHz = 20.0f * std::pow (1000.0f, to.x / width);
    EXPECT_NEAR (get (eq, 7), expectedHz, expectedHz * 0.001f);
    EXPECT_NEAR (get (eq, 8), 40.0f / height * 60.0f, 0.01f);
    EXPECT_TRUE (editor->selectedBandValue.getValue() == juce::var (1)) << "a drag selects the band";

    ASSERT_TRUE (pumpUntil ([&] { return eq.undoManager.canUndo() && eq.undoManager.getNumActionsInCurrentTransaction() == 0; }));
    eq.undoManager.undo();
    ASSERT_TRUE (pumpUntil ([&] { return std::abs (get (eq, 7) - 1000.0f) < 0.01f; }));
    EXPECT_NEAR (get (eq, 8), 0.0f, 0.001f);
}

TEST_F (MultipleFilterEditorTest, ModifierDragsAndTheWheelChangeOnlyQ)
{
    setBand (eq, 0, peakNotch, 1000.0f, 6.0f, 1.0f);
    ASSERT_TRUE (pumpUntil ([&] { return graph().handles[0]->isActive(); }));
    auto& q = graph().handles[0]->q;
    const float height = (float) graph().getHeight();

    struct Case { juce::ModifierKeys mods; float dy; };

    for (auto c : { Case { juce::ModifierKeys::shiftModifier, -50.0f }, Case { juce::ModifierKeys::ctrlModifier, 30.0f },
                    Case { juce::ModifierKeys::altModifier, -2.0f * height } })
    {
        const float startQ = q.getNormalised();
        const auto from = handleOf (0);
        drag (graph(), from, from + juce::Point<float> (40.0f, c.dy), c.mods.withFlags (juce::ModifierKeys::leftButtonModifier));

        // Up adds dy / height to the normalised Q, held at 1; frequency and gain stay.
        EXPECT_NEAR (q.getNormalised(), juce::jlimit (0.0f, 1.0f, startQ - c.dy / height), 0.002f) << c.dy;
        EXPECT_NEAR (get (eq, 1), 1000.0f, 0.01f);
        EXPECT_NEAR (get (eq, 2), 6.0f, 0.001f);
    }

    struct WheelCase { float delta; bool reversed; float change; };

    for (auto w : { WheelCase { 1.0f, false, 0.15f }, WheelCase { 1.0f, true, -0.15f }, WheelCase { -0.5f, false, -0.075f } })
    {
        set (eq, 3, 1.0f);
        const float startQ = q.getNormalised();
        const auto at = handleOf (0);
        juce::MouseWheelDetails wheel {};
        wheel.deltaY = w.delta;
        wheel.isReversed = w.reversed;
        graph().mouseWheelMove (mouseAt (graph(), at, at, {}), wheel);
        EXPECT_NEAR (q.getNormalised(), startQ + w.change, 0.002f) << w.delta << w.reversed;
    }

    // The wheel away from every handle changes nothing.
    const float before = q.getNormalised();
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 1.0f;
    graph().mouseWheelMove (mouseAt (graph(), { 3.0f, 3.0f }, { 3.0f, 3.0f }, {}), wheel);
    EXPECT_EQ (q.getNormalised(), before);
}

TEST_F (MultipleFilterEditorTest, APressOnTheOverallCurveBringsInAFreeBandAtTheCurvesLevel)
{
    // A high shelf of +4 dB from 500 Hz: at 8 kHz the overall curve stands at +4 dB, far
    // from the shelf's handle.
    setBand (eq, 0, highShelf, 500.0f, 4.0f, 0.707f);
    ASSERT_TRUE (pumpUntil ([&] { return graph().handles[0]->isActive(); }));
    paint (*editor);

    const float width = (float) graph().getWidth();
    const float x = xForFrequency (8000.0f, width);
    const float y = graph().overall->graph.curve.getYForX (x);
    const float levelThere = graph().getLevelForY (y);
    ASSERT_NEAR (levelThere, 4.0f, 0.1f);

    ASSERT_TRUE (graph().hitTest ((int) x, (int) y));
    click (graph(), { x, y });

    // The first free band (band 2) comes in as a peak of Q 1 there, at the curve's level.
    EXPECT_EQ (get (eq, 6), 1.0f);
    EXPECT_NEAR (get (eq, 7), 20.0f * std::pow (1000.0f, x / width), 1.0f);
    EXPECT_NEAR (get (eq, 8), levelThere, 0.01f);
    EXPECT_EQ (get (eq, 10), (float) peakNotch);
    EXPECT_NEAR (get (eq, 9), 1.0f, 0.001f);

    // With every band in use a press on the curve adds nothing and starts no drag.
    for (int b = 2; b < 5; ++b)
        setBand (eq, b, peakNotch, 100.0f + 50.0f * (float) b, 0.0f, 1.0f);

    paint (*editor);
    const float x2 = xForFrequency (12000.0f, width);
    const float y2 = graph().overall->graph.curve.getYForX (x2);
    const float before[] = { get (eq, 7), get (eq, 13), get (eq, 19), get (eq, 25) };
    graph().mouseDown (mouseAt (graph(), { x2, y2 }, { x2, y2 }));
    EXPECT_EQ (graph().drag, nullptr);
    graph().mouseUp (mouseAt (graph(), { x2, y2 }, { x2, y2 }));
    EXPECT_EQ (get (eq, 7), before[0]);
    EXPECT_EQ (get (eq, 13), before[1]);
    EXPECT_EQ (get (eq, 19), before[2]);
    EXPECT_EQ (get (eq, 25), before[3]);
}

TEST_F (MultipleFilterEditorTest, PressesAwayFromHandlesAndTheCurveDoNothing)
{
    setBand (eq, 0, peakNotch, 1000.0f, 12.0f, 1.0f);
    ASSERT_TRUE (pumpUntil ([&] { return graph().handles[0]->isActive(); }));
    paint (*editor);

    // Far above the curve, and a right-click there.
    const juce::Point<float> empty (xForFrequency (100.0f, (float) graph().getWidth()), 4.0f);
    EXPECT_FALSE (graph().hitTest ((int) empty.x, (int) empty.y));
    click (graph(), empty, juce::ModifierKeys::rightButtonModifier);
    click (graph(), empty);
    EXPECT_TRUE (TestCallouts::get().menusShown.empty());

    for (int b = 1; b < 5; ++b)
        EXPECT_EQ (get (eq, 6 * b), 0.0f) << b;

    // A right-click on the handle shows the band's menu and starts no drag.
    const auto at = handleOf (0);
    click (graph(), at, juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (TestCallouts::get().menusShown.size(), 1u);
    EXPECT_EQ (graph().drag, nullptr);
    EXPECT_NEAR (get (eq, 1), 1000.0f, 0.01f);
}

TEST_F (MultipleFilterEditorTest, ClicksAndDoubleClicksReachTheBandButDragsDoNot)
{
    setBand (eq, 0, peakNotch, 300.0f, 6.0f, 1.0f);
    setBand (eq, 3, peakNotch, 3000.0f, -6.0f, 1.0f);
    ASSERT_TRUE (pumpUntil ([&] { return graph().handles[3]->isActive(); }));

    // A click selects the band; the second click of a double click solos it, another
    // double click unsolos it.
    click (graph(), handleOf (3));
    EXPECT_TRUE (editor->selectedBandValue.getValue() == juce::var (3));

    for (float expected : { 3.0f, -1.0f })
    {
        const auto at = handleOf (3);
        click (graph(), at);
        click (graph(), at, juce::ModifierKeys::leftButtonModifier, 2);
        EXPECT_EQ (get (eq, EqualiserAudioProcessor::soloBandIndex), expected);
    }

    // A drag ends without a click: a second-click drag solos nothing.
    const auto at = handleOf (0);
    graph().mouseDown (mouseAt (graph(), at, at, juce::ModifierKeys::leftButtonModifier, 2));
    graph().mouseDrag (mouseAt (graph(), at + juce::Point<float> (5.0f, 0.0f), at, juce::ModifierKeys::leftButtonModifier, 2, true));
    graph().mouseUp (mouseAt (graph(), at + juce::Point<float> (5.0f, 0.0f), at, juce::ModifierKeys::leftButtonModifier, 2, true));
    EXPECT_EQ (get (eq, EqualiserAudioProcessor::soloBandIndex), -1.0f);
}

TEST_F (MultipleFilterEditorTest, ABandNeitherOnNorOffIsHalfTransparentDraggableAndLeftOutOfTheOverallCurve)
{
    // Two overlapping handles: the first in order is hit.
    setBand (eq, 0, peakNotch, 1000.0f, 12.0f, 1.0f);
    setBand (eq, 1, peakNotch, 1000.0f, 12.0f, 1.0f, 2.0f);
    ASSERT_TRUE (pumpUntil ([&] { return graph().handles[1]->isActive(); }));
    paint (*editor);
    EXPECT_TRUE (graph().getHandleAt (graph().getHandlePosition (*graph().handles[0])) == graph().handles[0]);

    // The overall curve counts only band 0: at 1 kHz it stands at +12 dB, not +24.
    const float x = xForFrequency (1000.0f, (float) graph().getWidth());
    EXPECT_NEAR (graph().getLevelForY (graph().overall->graph.curve.getYForX (x)), 12.0f, 0.1f);
    EXPECT_TRUE (graph().handles[0]->graph.curve.highlighted);
    EXPECT_FALSE (graph().handles[1]->graph.curve.highlighted);

    // Painted alone, the disabled band's handle is its colour at half alpha (looked at
    // off its curve's line and the grid's lines, against the background below it).
    set (eq, 0, 0.0f);
    ASSERT_TRUE (pumpUntil ([&] { return ! graph().handles[0]->isActive(); }));
    const auto image = paint (*editor);
    const auto centre = graph().getHandlePosition (*graph().handles[1]).roundToInt() + graph().getPosition();
    const auto pixel = image.getPixelAt (centre.x + 3, centre.y + 3);
    const auto background = image.getPixelAt (centre.x + 3, centre.y + 20);
    const auto expected = background.overlaidWith (getBandColour (1, 5).withAlpha ((juce::uint8) 128));
    EXPECT_NEAR (pixel.getRed(), expected.getRed(), 12);
    EXPECT_NEAR (pixel.getGreen(), expected.getGreen(), 12);
    EXPECT_NEAR (pixel.getBlue(), expected.getBlue(), 12);

    // It can still be dragged.
    const auto from = graph().getHandlePosition (*graph().handles[1]);
    drag (graph(), from, from + juce::Point<float> (0.0f, 30.0f));
    EXPECT_LT (get (eq, 8), 12.0f - 5.0f);
}

//==============================================================================
TEST (InteractionTimerTest, GlidesBetweenLevelsAndSharesOneTimer)
{
    ASSERT_FALSE (InteractionTimer::hasSharedUpdater());

    {
        InteractionTimer t;
        EXPECT_TRUE (InteractionTimer::hasSharedUpdater());
        EXPECT_EQ (t.getLevel(), 0.0f);

        // 0 -> 2, and half way through the glide back to 0: the glide back starts at 0.5.
        t.setState (2);
        const auto start = t.startTime;
        EXPECT_TRUE (t.isGliding());
        t.setState (2);
        EXPECT_EQ (t.startTime, start) << "the same state again does not restart";
        EXPECT_NEAR (t.getLevelAt (start + 165), 0.5f, 0.01f);
        EXPECT_NEAR (t.getLevelAt (start + 330), 1.0f, 0.001f);

        t.startTime -= 165;
        t.setState (0);
        EXPECT_NEAR (t.startLevel, 0.5f, 0.02f);
        EXPECT_NEAR (t.getLevelAt (t.startTime + 330), 0.0f, 0.001f);

        // The glide ends and the shared timer stops.
        EXPECT_TRUE (pumpUntil ([&] { return ! t.isGliding(); }, 2000));
        EXPECT_FALSE (InteractionTimer::isSharedTimerRunning());
    }

    EXPECT_FALSE (InteractionTimer::hasSharedUpdater());
    InteractionTimer again;
    EXPECT_TRUE (InteractionTimer::hasSharedUpdater());
}
