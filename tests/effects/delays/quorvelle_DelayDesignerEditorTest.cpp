// The multi-tap delay's editor headless: its layout at the default size, the tap editor's
// window and overview drags, the tap columns (added, moved, removed, selected), the tap
// bars bound to their parameters with gestures and undo, the timing-mode changes that keep
// the taps in place, the view state kept across closing, and painting in both schemes.

#include "../quorvelle_EffectTestHelpers.h"
#include "../quorvelle_IconInkTestHelpers.h"
#include <quorvelle_effects/delays/quorvelle_DelayDesignerAudioProcessorEditor.h>
#include <quorvelle_effects/lookandfeel/quorvelle_PluginLookAndFeel.h>

using namespace quorvelle;
using namespace quorvelle_test;

namespace
{
    using DD = DelayDesignerAudioProcessor;
    using Editor = DelayDesignerAudioProcessorEditor;

    constexpr int tapParameter (int tap, int field)      { return DD::getTapParameterIndex (tap, field); }

    /** Counts the gestures the host is told of, per parameter index. */
    struct GestureCounter  : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override    { ++changes[index]; }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override          {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { ++begun[index]; }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override   { ++ended[index]; }

        std::map<int, int> begun, ended, changes;
    };

    class DelayDesignerEditorTest  : public ::testing::Test
    {
    protected:
        ScopedPresetsFolder presets { "#QEcho Workbench" };

        void SetUp() override
        {
            dd.setColourScheme (0);
        }

        std::unique_ptr<Editor> open()
        {
            return std::make_unique<Editor> (dd);
        }

        void set (int index, float v)
        {
            auto* parameter = dd.getRangedParameter (index);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (v));
        }

        float get (int index) const      { return dd.getParameterValueInUnits (index); }

        /** Switches a tap on at a delay in milliseconds. */
        void enableTap (int tap, float ms)
        {
            set (tapParameter (tap, DD::delayMsField), ms);
            set (tapParameter (tap, DD::tapEnableField), 1.0f);
        }

        /** The parameter state's history starts after the settings made so far. */
        void startHistory()
        {
            ASSERT_TRUE (pumpUntil ([&] { return isSettled (dd); }));
            dd.undoManager.clearUndoHistory();
        }

        /** Undoes everything done since startHistory. */
        void undoAll()
        {
            ASSERT_TRUE (pumpUntil ([&] { return dd.undoManager.canUndo() && dd.undoManager.getNumActionsInCurrentTransaction() == 0; }));

            while (dd.undoManager.canUndo())
                dd.undoManager.undo();
        }

        static juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> at, juce::Point<float> down, int clicks = 1)
        {
            return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, juce::ModifierKeys::leftButtonModifier,
                                     1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, juce::Time::getCurrentTime(), down,
                                     juce::Time::getCurrentTime(), clicks, false);
        }

        /** A press at from, a drag to to (both in c's coordinates) and the release. */
        static void drag (juce::Component& c, juce::Point<float> from, juce::Point<float> to)
        {
            c.mouseDown (mouseAt (c, from, from));
            c.mouseDrag (mouseAt (c, to, from));
            c.mouseUp (mouseAt (c, to, from));
        }

        static void doubleClick (juce::Component& c, juce::Point<float> at)
        {
            c.mouseDoubleClick (mouseAt (c, at, at, 2));
        }

        static juce::Image paint (juce::Component& c)
        {
            juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
            juce::Graphics g (image);
            c.paintEntireComponent (g, false);
            return image;
        }

        static bool sameHue (juce::Colour a, juce::Colour b, float tolerance = 0.06f)
        {
            const float d = std::abs (a.getHue() - b.getHue());
            return juce::jmin (d, 1.0f - d) < tolerance && a.getSaturation() > 0.2f;
        }

        /** Whether a pixel's hue is nearer a's than b's, in a colour that has one. */
        static bool nearerHue (juce::Colour pixel, juce::Colour a, juce::Colour b)
        {
            auto distance = [] (juce::Colour x, juce::Colour y) { const float d = std::abs (x.getHue() - y.getHue()); return juce::jmin (d, 1.0f - d); };
            return pixel.getSaturation() > 0.2f && distance (pixel, a) < distance (pixel, b);
        }

        DD dd;
    };
}

//==============================================================================
TEST_F (DelayDesignerEditorTest, TheEditorLaysOutItsMetersColumnsTapEditorAndBottomRow)
{
    auto e = open();
    ASSERT_EQ (e->getWidth(), 1000);
    ASSERT_EQ (e->getHeight(), 650);
    ASSERT_EQ (e->titlebar->getHeight(), 36);

    // Two 14-pixel meters a side inside 5-pixel margins, each group with its marks.
    ASSERT_EQ (e->inputMeters.size(), 2);
    ASSERT_EQ (e->outputMeters.size(), 2);
    EXPECT_EQ (e->inputMeters[0]->getBounds(), juce::Rectangle<int> (7, 46, 10, 594));
    EXPECT_EQ (e->inputMeters[1]->getBounds(), juce::Rectangle<int> (21, 46, 10, 594));
    EXPECT_EQ (e->outputMeters[0]->getBounds(), juce::Rectangle<int> (969, 46, 10, 594));
    EXPECT_EQ (e->outputMeters[1]->getBounds(), juce::Rectangle<int> (983, 46, 10, 594));
    EXPECT_EQ (e->marks[0]->getBounds(), juce::Rectangle<int> (33, 36, 25, 614));
    EXPECT_EQ (e->marks[1]->getBounds(), juce::Rectangle<int> (942, 36, 25, 614));
    EXPECT_EQ (e->centreArea, juce::Rectangle<int> (63, 36, 874, 614));

    // The tap editor and the waveform over it, 688 wide between the two 85-pixel columns.
    EXPECT_EQ (e->tapEditor->getBounds(), juce::Rectangle<int> (156, 44, 688, 548));
    EXPECT_EQ (e->liveWaveform->getBounds(), e->tapEditor->getBounds());
    EXPECT_GT (e->getIndexOfChildComponent (e->liveWaveform.get()), e->getIndexOfChildComponent (e->tapEditor.get()));

    // Ten columns of 87 pixels: the captions over the selected tap's controls.
    ASSERT_EQ (e->tapControls.size(), 10);
    ASSERT_EQ (e->tapControlCaptions.size(), 10);

    for (int i = 0; i < 10; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (e->tapControls[i]->getBounds(), juce::Rectangle<int> (63 + 87 * i, 625, 87, 20));
        EXPECT_EQ (e->tapControlCaptions[i]->getBounds(), juce::Rectangle<int> (63 + 87 * i, 605, 87, 20));
    }

    EXPECT_EQ (e->tapControlCaptions[0]->getText(), "Filter");
    EXPECT_EQ (e->tapControlCaptions[5]->getText(), "Transpose");
    EXPECT_EQ (e->tapControlCaptions[9]->getText(), "Level");

    // The left column: the sync button over the grid box and the swing knob; the right one:
    // the feedback button over the feedback tap box and the feedback, dry and wet knobs.
    EXPECT_EQ (e->syncButton->getBounds(), juce::Rectangle<int> (70, 69, 70, 46));
    EXPECT_EQ (e->gridBox->getBounds(), juce::Rectangle<int> (75, 194, 60, 20));
    EXPECT_EQ (e->swingKnob->getBounds(), juce::Rectangle<int> (71, 282, 68, 68));
    EXPECT_EQ (e->feedbackButton->getBounds(), juce::Rectangle<int> (859, 69, 70, 46));
    EXPECT_EQ (e->feedbackTapBox->getBounds(), juce::Rectangle<int> (864, 194, 60, 20));
    EXPECT_EQ (e->feedbackLevelKnob->getBounds(), juce::Rectangle<int> (860, 282, 68, 68));
    EXPECT_EQ (e->dryKnob->getBounds(), juce::Rectangle<int> (860, 394, 68, 68));
    EXPECT_EQ (e->wetKnob->getBounds(), juce::Rectangle<int> (860, 506, 68, 68));
    ASSERT_NE (e->getLabelFor (e->feedbackTapBox), nullptr);
    EXPECT_LT (e->getLabelFor (e->feedbackTapBox)->getBottom(), e->feedbackTapBox->getY());

    EXPECT_EQ (e->gridBox->getNumItems(), 11);
    EXPECT_EQ (e->gridBox->getItemText (0), "1 / 4");
    EXPECT_EQ (e->gridBox->getItemText (3), "1 / 12");
    EXPECT_EQ (e->gridBox->getItemText (10), "1 / 128");
    EXPECT_EQ (e->feedbackTapBox->getNumItems(), 20);
    EXPECT_EQ (e->feedbackTapBox->getItemText (19), "Tap 20");

    // The section lines and the lines between the bottom row's groups.
    const juce::Rectangle<int> lines[] = { { 63, 36, 1, 614 }, { 148, 36, 1, 564 }, { 937, 36, 1, 614 }, { 852, 36, 1, 564 }, { 63, 600, 874, 1 } };
    ASSERT_EQ (e->separators.size(), 5);

    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (e->separators[i], lines[i]) << i;

    ASSERT_EQ (e->minorSeparators.size(), 3);
    EXPECT_EQ (e->minorSeparators[0], juce::Rectangle<int> (411, 600, 1, 50));
    EXPECT_EQ (e->minorSeparators[1], juce::Rectangle<int> (585, 600, 1, 50));
    EXPECT_EQ (e->minorSeparators[2], juce::Rectangle<int> (846, 600, 1, 50));
}

TEST_F (DelayDesignerEditorTest, AMonoInputGetsOneMeterAndAWiderCentre)
{
    auto layout = dd.getBusesLayout();
    layout.inputBuses.getReference (0) = juce::AudioChannelSet::mono();
    ASSERT_TRUE (dd.setBusesLayout (layout));
    ASSERT_EQ (dd.getMainBusNumInputChannels(), 1);

    auto e = open();
    ASSERT_EQ (e->inputMeters.size(), 1);
    ASSERT_EQ (e->outputMeters.size(), 2);
    EXPECT_EQ (e->inputMeters[0]->getBounds(), juce::Rectangle<int> (7, 46, 10, 594));
    EXPECT_EQ (e->marks[0]->getBounds(), juce::Rectangle<int> (19, 36, 25, 614));
    EXPECT_EQ (e->centreArea, juce::Rectangle<int> (49, 36, 888, 614)) << "14 pixels further left and wider";
    EXPECT_EQ (e->tapEditor->getBounds(), juce::Rectangle<int> (142, 44, 702, 548));
}

TEST_F (DelayDesignerEditorTest, TheFrameScalesTheStripToTheViewAndLaysOutItsTopRow)
{
    auto e = open();
    auto& frame = *e->tapEditor;
    ASSERT_EQ (frame.getWidth(), 688);

    // 0 to 2 s: ten seconds are five frame widths.
    EXPECT_EQ (frame.tapSelector.getBounds(), juce::Rectangle<int> (0, 0, 3440, 548));
    // (The view's Values tell the frame asynchronously.)
    frame.viewLeft = 1.0;
    frame.viewRight = 3.0;
    EXPECT_TRUE (pumpUntil ([&] { return frame.tapSelector.getBounds() == juce::Rectangle<int> (-344, 0, 3440, 548); }))
        << frame.tapSelector.getBounds().toString();
    frame.viewLeft = 0.0;
    frame.viewRight = 10.0;
    EXPECT_TRUE (pumpUntil ([&] { return frame.tapSelector.getBounds() == juce::Rectangle<int> (0, 0, 688, 548); }))
        << frame.tapSelector.getBounds().toString();

    // Switch, box, label, then the mode buttons side by side up to the overview.
    ASSERT_NE (frame.tapEnableButton, nullptr);
    EXPECT_EQ (frame.tapEnableButton->getBounds(), juce::Rectangle<int> (2, 2, 16, 16));
    EXPECT_EQ (frame.tapBox.getBounds(), juce::Rectangle<int> (23, 2, 75, 16));
    EXPECT_EQ (frame.delayLabel.getBounds(), juce::Rectangle<int> (103, 2, 75, 16));
    EXPECT_EQ (frame.overview.getBounds(), juce::Rectangle<int> (511, -2, 175, 24));
    ASSERT_EQ (frame.modeButtons.size(), 5);
    EXPECT_EQ (frame.modeButtons[4]->getRight(), 511);

    for (int k = 0; k < 5; ++k)
    {
        SCOPED_TRACE (k);
        auto* b = frame.modeButtons[k];
        EXPECT_EQ (b->getButtonText(), TapSelectorFrame::modeNames[k]);
        EXPECT_EQ (b->getWidth(), getIconButtonWidth (b));
        EXPECT_GT (b->getWidth(), 10) << "room for the text";

        if (k > 0)
        {
            EXPECT_EQ (frame.modeButtons[k - 1]->getRight(), b->getX());
        }
    }

    EXPECT_GT (frame.modeButtons[0]->getX(), frame.delayLabel.getRight());
    EXPECT_EQ (getIconButtonWidth (frame.tapEnableButton.get()), 32) << "no text";
}

TEST_F (DelayDesignerEditorTest, DraggingTheOverviewMovesAndResizesTheViewWithinItsLimits)
{
    auto e = open();
    auto& frame = *e->tapEditor;
    auto& overview = frame.overview;
    ASSERT_EQ (overview.getWidth(), 175);

    // The overview is 175 pixels for ten seconds: 17.5 pixels a second.
    struct Case { const char* what; double left, right; float downX, dx; double wantLeft, wantRight; };
    const Case cases[] = {
        { "move right, stops at 10 s",        0.0, 2.0,  17.0f,  600.0f, 8.0,  10.0 },
        { "move left, stops at 0 s",          4.0, 6.0,  87.0f, -300.0f, 0.0,   2.0 },
        { "move by 35 px is 2 s",             4.0, 6.0,  87.0f,   35.0f, 6.0,   8.0 },
        { "right edge keeps 0.25 s",          4.0, 6.0, 105.0f, -100.0f, 4.0,   4.25 },
        { "right edge stops at 10 s",         4.0, 6.0, 105.0f,  200.0f, 4.0,  10.0 },
        { "left edge keeps 0.25 s",           4.0, 6.0,  70.0f,  100.0f, 5.75,  6.0 },
        { "left edge stops at 0 s",           4.0, 6.0,  70.0f, -100.0f, 0.0,   6.0 },
        { "a drag under 4 px does nothing",   4.0, 6.0,  87.0f,    3.0f, 4.0,   6.0 },
        { "outside the window nothing",       4.0, 6.0, 150.0f,  -40.0f, 4.0,   6.0 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        frame.viewLeft = c.left;
        frame.viewRight = c.right;
        drag (overview, { c.downX, 10.0f }, { c.downX + c.dx, 10.0f });
        EXPECT_NEAR ((double) frame.viewLeft.getValue(), c.wantLeft, 1.0e-9);
        EXPECT_NEAR ((double) frame.viewRight.getValue(), c.wantRight, 1.0e-9);

        // The strip follows the window.
        const double P = 688.0 * 10.0 / (c.wantRight - c.wantLeft);
        EXPECT_TRUE (pumpUntil ([&] { return frame.tapSelector.getX() == (int) (c.wantLeft * -0.1 * P)
                                             && frame.tapSelector.getWidth() == (int) P; }))
            << frame.tapSelector.getBounds().toString();
    }

    frame.viewLeft = 4.0;
    frame.viewRight = 6.0;
    EXPECT_EQ (overview.getDragMode (72), TapSelectorOverview::leftEdge);
    EXPECT_EQ (overview.getDragMode (100), TapSelectorOverview::rightEdge);
    EXPECT_EQ (overview.getDragMode (87), TapSelectorOverview::wholeWindow);
    EXPECT_EQ (overview.getDragMode (30), TapSelectorOverview::noDrag);
}

TEST_F (DelayDesignerEditorTest, ColumnsStandAtTheirTapsTimesAndDoubleClicksAddAndRemoveTaps)
{
    enableTap (0, 500.0f);
    enableTap (1, 250.0f);
    enableTap (2, 2000.0f);
    auto e = open();
    auto& selector = e->tapEditor->tapSelector;
    ASSERT_EQ (selector.getWidth(), 3440);
    ASSERT_EQ (selector.items.size(), 20);

    // A column's centre on its time: x = 8 + 3424 t / 10, the column 16 wide.
    EXPECT_TRUE (selector.items[0]->isVisible());
    EXPECT_EQ (selector.items[0]->getBounds(), juce::Rectangle<int> (171, 20, 16, 528));
    EXPECT_EQ (selector.items[1]->getX(), 86);
    EXPECT_EQ (selector.items[2]->getX(), 685);

    for (int j = 3; j < 20; ++j)
        EXPECT_FALSE (selector.items[j]->isVisible()) << j;

    // The handle at the column's foot, the bar above it in the middle of the column.
    auto& column = *selector.items[0];
    EXPECT_EQ (column.dragger.getBounds(), juce::Rectangle<int> (0, 508, 16, 20));
    EXPECT_EQ (column.getSlider (0).getBounds(), juce::Rectangle<int> (6, 0, 4, 504));
    EXPECT_TRUE (column.getSlider (0).isVisible());
    EXPECT_FALSE (column.getSlider (4).isVisible());

    // A double-click on empty time switches on the first tap that is off, there, and
    // selects it; at either end of the strip the times are 10 s and 0.005 s.
    struct Case { float x; int tap; float ms; };
    const Case cases[] = { { 8.0f + 342.4f, 3, 1000.0f }, { 3440.0f, 4, 10000.0f }, { 4000.0f, 5, 10000.0f }, { 8.0f, 6, 5.0f } };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.tap);
        doubleClick (selector, { c.x, 300.0f });
        EXPECT_EQ (get (tapParameter (c.tap, DD::tapEnableField)), 1.0f);
        EXPECT_NEAR (get (tapParameter (c.tap, DD::delayMsField)), c.ms, 0.01f);
        EXPECT_EQ (e->getSelectedTapIndex(), c.tap);
        EXPECT_TRUE (selector.items[c.tap]->isVisible());
    }

    EXPECT_EQ (selector.items[3]->getX(), 342);
    EXPECT_TRUE (pumpUntil ([&] { return e->tapEditor->tapBox.getText() == "Tap 7"; })) << "the selection reaches the box: "
        << e->tapEditor->tapBox.getText() << " " << e->getSelectedTapIndex();

    // A double-click on a handle switches its tap off; the next tap added takes its place.
    doubleClick (selector.items[1]->dragger, { 8.0f, 10.0f });
    EXPECT_EQ (get (tapParameter (1, DD::tapEnableField)), 0.0f);
    EXPECT_FALSE (selector.items[1]->isVisible());
    doubleClick (selector, { 8.0f + 171.2f, 300.0f });
    EXPECT_EQ (get (tapParameter (1, DD::tapEnableField)), 1.0f);
    EXPECT_NEAR (get (tapParameter (1, DD::delayMsField)), 500.0f, 0.01f);
    EXPECT_EQ (get (tapParameter (7, DD::tapEnableField)), 0.0f);

    // With every tap on a double-click changes nothing.
    for (int t = 0; t < 20; ++t)
        set (tapParameter (t, DD::tapEnableField), 1.0f);

    startHistory();
    doubleClick (selector, { 2000.0f, 300.0f });
    EXPECT_FALSE (dd.undoManager.canUndo() || dd.undoManager.getNumActionsInCurrentTransaction() > 0);
}

TEST_F (DelayDesignerEditorTest, DraggingAHandleMovesItsTapAndUndoPutsItBack)
{
    enableTap (0, 500.0f);
    enableTap (4, 3000.0f);
    auto e = open();
    auto& selector = e->tapEditor->tapSelector;
    auto& handle = selector.items[4]->dragger;
    startHistory();

    // Pressing the handle selects its tap and shows its time.
    auto toHandle = [&] (float selectorX) { return handle.getLocalPoint (&selector, juce::Point<float> (selectorX, 540.0f)); };
    const auto from = toHandle (8.0f + 1027.2f);
    handle.mouseDown (mouseAt (handle, from, from));
    EXPECT_EQ (e->getSelectedTapIndex(), 4);
    EXPECT_TRUE (pumpUntil ([&] { return e->tapEditor->delayLabel.getText() == "3000 ms"; })) << e->tapEditor->delayLabel.getText();
    ASSERT_NE (handle.getBubble(), nullptr);
    EXPECT_EQ (handle.getBubble()->getParentComponent(), e.get());
    EXPECT_EQ (handle.getBubbleText().getText(), "3000 ms");

    // To 1 s; the column follows the mouse and the bubble the column.
    const auto to = toHandle (8.0f + 342.4f);
    handle.mouseDrag (mouseAt (handle, to, from));
    EXPECT_NEAR (get (tapParameter (4, DD::delayMsField)), 1000.0f, 0.01f);
    EXPECT_EQ (selector.items[4]->getX(), 342);
    EXPECT_EQ (handle.getBubbleText().getText(), "1000 ms");
    EXPECT_EQ (e->tapEditor->delayLabel.getText(), "1000 ms");
    handle.mouseUp (mouseAt (handle, to, from));
    EXPECT_EQ (handle.getBubble(), nullptr);
    EXPECT_NEAR (get (tapParameter (0, DD::delayMsField)), 500.0f, 0.01f) << "only the dragged tap moves";

    undoAll();
    EXPECT_NEAR (get (tapParameter (4, DD::delayMsField)), 3000.0f, 0.01f);
    EXPECT_EQ (selector.items[4]->getX(), 1027);

    // With sync on the tap jumps from grid step to grid step: 1/4 of a 4/4 bar at 120 bpm
    // is 0.5 s, so 0.6 s is step 1 (500 ms) and 1.3 s step 3 (1500 ms).
    set (DD::syncIndex, 1.0f);
    set (DD::gridIndex, 0.0f);

    for (auto [seconds, step, ms] : { std::tuple<float, int, const char*> { 0.6f, 1, "500 ms" }, { 1.3f, 3, "1500 ms" }, { 0.2f, 1, "500 ms" } })
    {
        SCOPED_TRACE (seconds);
        const auto at = toHandle (8.0f + 342.4f * seconds);
        handle.mouseDown (mouseAt (handle, at, at));
        handle.mouseDrag (mouseAt (handle, at, at));
        EXPECT_EQ (get (tapParameter (4, DD::delayIndexField)), (float) step);
        EXPECT_EQ (handle.getBubbleText().getText(), ms);
        handle.mouseUp (mouseAt (handle, at, at));
    }
}

TEST_F (DelayDesignerEditorTest, TheBarsEditTheirParametersAsGesturesAndUndo)
{
    enableTap (2, 1000.0f);
    auto e = open();
    auto& column = *e->tapEditor->tapSelector.items[2];
    GestureCounter host;
    dd.addListener (&host);
    startHistory();

    // The level bar: the top of its 504 pixels is +6 dB, the bottom -100 dB.
    e->tapEditor->showMode (TapSelectorItem::levelSlider);
    auto& level = column.getSlider (TapSelectorItem::levelSlider);
    ASSERT_TRUE (level.isVisible());
    drag (level, { 2.0f, 400.0f }, { 2.0f, 0.0f });
    EXPECT_EQ (get (tapParameter (2, DD::levelField)), 6.0f);
    EXPECT_EQ (e->getSelectedTapIndex(), 2) << "moving a bar selects its tap";
    EXPECT_EQ (host.begun[tapParameter (2, DD::levelField)], 1);
    EXPECT_EQ (host.ended[tapParameter (2, DD::levelField)], 1);
    drag (level, { 2.0f, 0.0f }, { 2.0f, 504.0f });
    EXPECT_EQ (get (tapParameter (2, DD::levelField)), -100.0f);

    // The filter pair: the lower end is the low cut, the upper one the high cut; a drag of
    // one end sends both, and the bubble shows both.
    e->tapEditor->showMode (TapSelectorItem::cutoffSlider);
    auto& cutoff = column.getSlider (TapSelectorItem::cutoffSlider);
    ASSERT_TRUE (cutoff.isPair());
    set (tapParameter (2, DD::lowCutField), 500.0f);
    set (tapParameter (2, DD::highCutField), 8000.0f);
    EXPECT_NEAR (cutoff.getMinValue(), 500.0, 0.01);
    EXPECT_NEAR (cutoff.getMaxValue(), 8000.0, 0.01);

    host.changes.clear();
    const float top = (float) cutoff.getPositionOfValue (8000.0);
    cutoff.mouseDown (mouseAt (cutoff, { 2.0f, top }, { 2.0f, top }));
    ASSERT_NE (cutoff.getBubble(), nullptr);
    EXPECT_EQ (cutoff.getBubbleText().getText(), "500.0 - 8000.0");
    cutoff.mouseDrag (mouseAt (cutoff, { 2.0f, 0.0f }, { 2.0f, top }));
    ASSERT_TRUE (pumpUntil ([&] { return get (tapParameter (2, DD::highCutField)) == 20000.0f; }));
    EXPECT_NEAR (get (tapParameter (2, DD::lowCutField)), 500.0f, 0.01f);
    EXPECT_GE (host.changes[tapParameter (2, DD::highCutField)], 1);
    EXPECT_EQ (host.begun[tapParameter (2, DD::lowCutField)], 1);
    EXPECT_EQ (host.begun[tapParameter (2, DD::highCutField)], 1);
    EXPECT_EQ (host.begun[tapParameter (2, DD::filterEnableField)], 0) << "the enabling switch gets no gesture";
    cutoff.mouseUp (mouseAt (cutoff, { 2.0f, 0.0f }, { 2.0f, top }));
    EXPECT_EQ (cutoff.getBubble(), nullptr);
    EXPECT_EQ (host.ended[tapParameter (2, DD::lowCutField)], 1);
    EXPECT_EQ (host.ended[tapParameter (2, DD::highCutField)], 1);

    dd.removeListener (&host);
    undoAll();
    EXPECT_EQ (get (tapParameter (2, DD::levelField)), 0.0f);
    EXPECT_EQ (get (tapParameter (2, DD::lowCutField)), 20.0f);
    EXPECT_EQ (get (tapParameter (2, DD::highCutField)), 20000.0f);
    EXPECT_NEAR (level.getValue(), 0.0, 1.0e-4) << "the bar follows the parameter";
}

TEST_F (DelayDesignerEditorTest, AHostChangeMovesTheBarWithoutWritingItBack)
{
    enableTap (0, 500.0f);
    auto e = open();
    auto& pan = e->tapEditor->tapSelector.items[0]->getSlider (TapSelectorItem::panSlider);
    GestureCounter host;
    dd.addListener (&host);

    set (tapParameter (0, DD::panField), -0.5f);
    EXPECT_NEAR (pan.getValue(), -0.5, 1.0e-6);
    EXPECT_EQ (host.changes[tapParameter (0, DD::panField)], 1) << "only the host's own change";
    dd.removeListener (&host);

    // The filter switch off halves the bars' alpha and leaves their values.
    auto& resonance = e->tapEditor->tapSelector.items[0]->getSlider (TapSelectorItem::resonanceSlider);
    set (tapParameter (0, DD::filterEnableField), 1.0f);
    EXPECT_TRUE (resonance.isTapFeatureEnabled());
    set (tapParameter (0, DD::filterEnableField), 0.0f);
    EXPECT_FALSE (resonance.isTapFeatureEnabled());
    EXPECT_EQ (get (tapParameter (0, DD::resonanceField)), 1.0f);
    EXPECT_TRUE (pan.isTapFeatureEnabled()) << "pan has no switch";
}

TEST_F (DelayDesignerEditorTest, BarsDrawFromTheBottomOrTheCentreAndDimWhileSwitchedOff)
{
    enableTap (0, 500.0f);
    auto e = open();
    auto& column = *e->tapEditor->tapSelector.items[0];
    auto& lf = e->getLookAndFeel();

    // The height of the bar's colour in a painted bar of 4 x 100.
    // (The track is made transparent, so that every painted pixel is the bar's.)
    auto barRows = [&] (TapSlider& s, juce::Colour* seen = nullptr)
    {
        s.setBounds (0, 0, 4, 100);
        s.setColour (juce::Slider::trackColourId, juce::Colours::transparentBlack);
        const auto image = paint (s);
        juce::Array<int> rows;

        for (int y = 0; y < 100; ++y)
            if (image.getPixelAt (1, y).getAlpha() > 0)
            {
                rows.add (y);

                if (seen != nullptr)
                    *seen = image.getPixelAt (1, y);
            }

        return rows;
    };

    auto& transpose = column.getSlider (TapSelectorItem::transposeSlider);
    auto& level = column.getSlider (TapSelectorItem::levelSlider);

    struct Case { TapSlider* slider; int field; float value; int first, last; };
    const Case cases[] = {
        { &transpose, DD::transposeField,    0.0f, 49, 50 },   // a 2-pixel mark at the centre
        { &transpose, DD::transposeField,   12.0f, -1, 50 },   // from the top to the centre
        { &transpose, DD::transposeField,   -6.0f, 49, 75 },   // from the centre down
        { &level,     DD::levelField,     -100.0f,  0, -1 },   // nothing
        { &level,     DD::levelField,        6.0f,  0, 99 },   // the whole height
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        set (tapParameter (0, c.field), c.value);
        const auto rows = barRows (*c.slider);

        if (c.last < 0)
        {
            EXPECT_TRUE (rows.isEmpty());
            continue;
        }

        ASSERT_FALSE (rows.isEmpty());
        EXPECT_EQ (rows.getFirst(), juce::jmax (0, c.first));
        EXPECT_EQ (rows.getLast(), c.last);
        EXPECT_EQ (rows.size(), rows.getLast() - rows.getFirst() + 1) << "one piece";
    }

    // Each bar has its own hue; the transpose bar at half alpha while transposing is off.
    juce::Colour on, off;
    set (tapParameter (0, DD::transposeField), 12.0f);
    set (tapParameter (0, DD::transposeEnableField), 1.0f);
    barRows (transpose, &on);
    set (tapParameter (0, DD::transposeEnableField), 0.0f);
    barRows (transpose, &off);
    const auto expected = getTapParameterColour (lf, TapSelectorItem::transposeSlider);
    EXPECT_EQ (transpose.findColour (PluginLookAndFeel::accentColourId), expected);
    EXPECT_NE (expected, getTapParameterColour (lf, TapSelectorItem::levelSlider));
    EXPECT_NEAR (off.getFloatAlpha() / on.getFloatAlpha(), 0.5f, 0.02f);
}

TEST_F (DelayDesignerEditorTest, TheSyncButtonAndGridBoxKeepEveryTapAtItsTime)
{
    enableTap (0, 300.0f);
    set (tapParameter (5, DD::delayMsField), 1250.0f);   // off, but converted as well
    set (DD::gridIndex, 4.0f);                            // 1/16: 0.125 s at 120 bpm in 4/4
    auto e = open();
    startHistory();

    // Grid and swing are usable only while sync is on.
    EXPECT_FALSE (e->gridBox->isEnabled());
    EXPECT_FALSE (e->swingKnob->isEnabled());
    EXPECT_FALSE (e->getReadoutFor (e->swingKnob)->isEnabled());
    EXPECT_FALSE (e->syncButton->getToggleState());
    EXPECT_EQ (e->gridBox->getSelectedItemIndex(), 4);

    // Sync on: 0.3 s is nearer step 2 (0.25 s) than step 3 (0.375 s).
    e->syncButton->triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return get (DD::syncIndex) == 1.0f; }));
    EXPECT_EQ (get (tapParameter (0, DD::delayIndexField)), 2.0f);
    EXPECT_EQ (get (tapParameter (5, DD::delayIndexField)), 10.0f);
    EXPECT_TRUE (e->syncButton->getToggleState());
    EXPECT_TRUE (e->gridBox->isEnabled());
    EXPECT_TRUE (e->swingKnob->isEnabled());

    // A coarser grid, 1/4 (0.5 s steps): 0.25 s becomes step 1 (never step 0), and 1.25 s
    // (a hair under it, ten steps of 0.125 s) step 2.
    e->gridBox->setSelectedItemIndex (0, juce::sendNotificationSync);
    EXPECT_EQ (get (DD::gridIndex), 0.0f);
    EXPECT_EQ (get (tapParameter (0, DD::delayIndexField)), 1.0f);
    EXPECT_EQ (get (tapParameter (5, DD::delayIndexField)), 2.0f);

    // Sync off writes the times in milliseconds.
    e->syncButton->triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return get (DD::syncIndex) == 0.0f; }));
    EXPECT_NEAR (get (tapParameter (0, DD::delayMsField)), 500.0f, 0.01f);
    EXPECT_NEAR (get (tapParameter (5, DD::delayMsField)), 1000.0f, 0.01f);
    EXPECT_FALSE (e->gridBox->isEnabled());

    // The host's change of sync or grid converts nothing; the controls follow it.
    set (DD::syncIndex, 1.0f);
    set (DD::gridIndex, 2.0f);
    EXPECT_EQ (get (tapParameter (0, DD::delayIndexField)), 1.0f);
    EXPECT_TRUE (e->syncButton->getToggleState());
    EXPECT_EQ (e->gridBox->getSelectedItemIndex(), 2);

    undoAll();
    EXPECT_EQ (get (DD::syncIndex), 0.0f);
    EXPECT_EQ (get (DD::gridIndex), 4.0f);
    EXPECT_NEAR (get (tapParameter (0, DD::delayMsField)), 300.0f, 0.01f);
    EXPECT_EQ (get (tapParameter (0, DD::delayIndexField)), 1.0f);
}

TEST_F (DelayDesignerEditorTest, TheBottomRowFollowsTheSelectedTapAndItsSwitches)
{
    enableTap (4, 1000.0f);
    set (tapParameter (4, DD::resonanceField), 2.5f);
    auto e = open();
    EXPECT_EQ (e->getSelectedTapIndex(), 0);

    // Moving the resonance bar of tap 5 selects tap 5: its controls and its box.
    e->tapEditor->showMode (TapSelectorItem::resonanceSlider);
    auto& resonance = e->tapEditor->tapSelector.items[4]->getSlider (TapSelectorItem::resonanceSlider);
    drag (resonance, { 2.0f, 300.0f }, { 2.0f, 200.0f });
    EXPECT_EQ (e->getSelectedTapIndex(), 4);
    EXPECT_EQ (e->tapEditor->tapBox.getSelectedItemIndex(), 4);
    EXPECT_EQ (e->tapEditor->delayLabel.getText(), "1000 ms");

    // The bottom row is rebuilt when the selection reaches it.
    ParamReadout tap5Resonance (dd, tapParameter (4, DD::resonanceField), juce::Justification::centred);
    ParamReadout tap1Resonance (dd, tapParameter (0, DD::resonanceField), juce::Justification::centred);
    ASSERT_NE (tap5Resonance.getValueText(), tap1Resonance.getValueText());
    EXPECT_TRUE (pumpUntil ([&]
    {
        auto* readout = dynamic_cast<ParamReadout*> (e->tapControls[3]);
        return readout != nullptr && readout->getValueText() == tap5Resonance.getValueText();
    }));

    // The filter readouts only while the filter is on, the transpose readout only while
    // transposing is on; the pan readout always.
    auto enabled = [&] (int i) { return e->tapControls[i]->isEnabled(); };
    EXPECT_FALSE (enabled (1) || enabled (2) || enabled (3) || enabled (5));
    EXPECT_TRUE (enabled (7));
    set (tapParameter (4, DD::filterEnableField), 1.0f);
    EXPECT_TRUE (enabled (1) && enabled (2) && enabled (3));
    EXPECT_FALSE (enabled (5));
    set (tapParameter (4, DD::transposeEnableField), 1.0f);
    EXPECT_TRUE (enabled (5));

    // The power buttons switch the selected tap's features: the filter here.
    auto* filterButton = dynamic_cast<juce::Button*> (e->tapControls[0]);
    ASSERT_NE (filterButton, nullptr);
    EXPECT_TRUE (filterButton->getToggleState());
    filterButton->triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return get (tapParameter (4, DD::filterEnableField)) == 0.0f; }));
    EXPECT_EQ (get (tapParameter (0, DD::filterEnableField)), 0.0f);

    // The tap box picks another tap; the frame's switch is the selected tap's.
    e->tapEditor->tapBox.setSelectedItemIndex (7, juce::sendNotificationSync);
    EXPECT_EQ (e->getSelectedTapIndex(), 7);
    ASSERT_TRUE (pumpUntil ([&] { return e->tapEditor->delayLabel.getText() == "500 ms"; })) << "tap 8's default delay";
    e->tapEditor->tapEnableButton->triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return get (tapParameter (7, DD::tapEnableField)) == 1.0f; }));
    EXPECT_TRUE (e->tapEditor->tapSelector.items[7]->isVisible());
}

TEST_F (DelayDesignerEditorTest, TheViewModeWindowAndTapSurviveClosingAndSavingTheEffect)
{
    enableTap (3, 4000.0f);
    {
        auto e = open();
        auto& frame = *e->tapEditor;
        frame.modeButtons[TapSelectorItem::panSlider]->triggerClick();
        ASSERT_TRUE (pumpUntil ([&] { return frame.tapSelector.items[3]->getShownSlider() == TapSelectorItem::panSlider; }));

        for (auto* item : frame.tapSelector.items)
            EXPECT_EQ (item->getShownSlider(), TapSelectorItem::panSlider);

        for (int k = 0; k < 5; ++k)
            EXPECT_EQ (frame.modeButtons[k]->getToggleState(), k == TapSelectorItem::panSlider) << k;

        frame.viewLeft = 3.0;
        frame.viewRight = 5.5;
        e->setSelectedTap (3);
    }

    // Reopened, and restored into another instance from the saved state.
    juce::MemoryBlock saved;
    dd.getStateInformation (saved);
    DD other;
    other.setStateInformation (saved.getData(), (int) saved.getSize());

    for (DD* p : { &dd, &other })
    {
        auto e = std::make_unique<Editor> (*p);
        auto& frame = *e->tapEditor;
        EXPECT_EQ (frame.tapSelector.items[0]->getShownSlider(), TapSelectorItem::panSlider);
        EXPECT_TRUE (frame.modeButtons[TapSelectorItem::panSlider]->getToggleState());
        EXPECT_FALSE (frame.modeButtons[TapSelectorItem::cutoffSlider]->getToggleState());
        EXPECT_EQ ((double) frame.viewLeft.getValue(), 3.0);
        EXPECT_EQ ((double) frame.viewRight.getValue(), 5.5);
        EXPECT_EQ (e->getSelectedTapIndex(), 3);
        EXPECT_EQ (frame.delayLabel.getText(), "4000 ms");
    }

    // Stored values that the editor cannot use are brought into range.
    struct Case { juce::var tap, left, right, mode; int wantTap; double wantLeft, wantRight; int wantMode; };
    const Case cases[] = {
        { 25, -3.0, 20.0, 7, 19, 0.0, 10.0, TapSelectorItem::cutoffSlider },
        { -4, 6.0, 6.1, -1, 0, 6.0, 6.25, TapSelectorItem::cutoffSlider },
        { 2, 9.9, 1.0, 4, 2, 9.75, 10.0, TapSelectorItem::levelSlider },
        { 1, std::numeric_limits<double>::quiet_NaN(), 3.0, 2, 1, 0.0, 2.0, TapSelectorItem::transposeSlider },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE ((int) c.tap);
        DD fresh;
        auto& state = fresh.parameterState.state;
        state.setProperty (EffectIds::selectedTap, c.tap, nullptr);
        state.setProperty (EffectIds::viewLeft, c.left, nullptr);
        state.setProperty (EffectIds::viewRight, c.right, nullptr);
        state.setProperty (EffectIds::viewMode, c.mode, nullptr);
        auto e = std::make_unique<Editor> (fresh);
        EXPECT_EQ (e->getSelectedTapIndex(), c.wantTap);
        EXPECT_EQ ((double) e->tapEditor->viewLeft.getValue(), c.wantLeft);
        EXPECT_EQ ((double) e->tapEditor->viewRight.getValue(), c.wantRight);
        EXPECT_EQ (e->tapEditor->tapSelector.items[0]->getShownSlider(), c.wantMode);
    }
}

TEST_F (DelayDesignerEditorTest, TheStripTicksFollowTheGridAndSwing)
{
    auto e = open();
    auto& selector = e->tapEditor->tapSelector;

    // Sync off: every 0.25 s, 85.6 pixels apart on the 3440-pixel strip.
    auto ticks = selector.getTickPositions();
    ASSERT_EQ (ticks.size(), 41);
    EXPECT_EQ (ticks[0], 8);
    EXPECT_EQ (ticks[1], 93);
    EXPECT_EQ (ticks[40], 3432);

    // Sync on, 1/4 at 120 bpm (0.5 s steps): step 0 at 0.005 s, then every 0.5 s; with
    // swing 66 each odd step 1.32 steps (0.66 s) after the even one before it.
    set (DD::syncIndex, 1.0f);
    set (DD::gridIndex, 0.0f);
    ticks = selector.getTickPositions();
    ASSERT_EQ (ticks.size(), 21);
    EXPECT_EQ (ticks[0], (int) (8 + 3424 * 0.0005));
    EXPECT_EQ (ticks[1], (int) (8 + 3424 * 0.05 * 0.9999999));
    EXPECT_EQ (ticks[2], 350);

    set (DD::swingIndex, 66.0f);
    ticks = selector.getTickPositions();
    EXPECT_EQ (ticks[1], (int) (8 + 3424 * 0.066));
    EXPECT_EQ (ticks[3], (int) (8 + 3424 * 0.166));
    EXPECT_EQ (ticks[2], 350);

    // The ticks in the faint colour along the bottom 10 pixels, nothing above them.
    selector.setBounds (0, 0, 688, 100);
    const auto image = paint (selector);
    const auto faint = selector.findColour (PluginLookAndFeel::faintLineColourId);
    const int x = selector.getTickPositions()[2];
    EXPECT_EQ (image.getPixelAt (x, 95).getAlpha(), faint.getAlpha());
    EXPECT_EQ (image.getPixelAt (x, 85).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (x + 3, 95).getAlpha(), 0);
}

TEST_F (DelayDesignerEditorTest, TheEditorPaintsInBothSchemes)
{
    const auto outputFolder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("delay-designer-shots");
    outputFolder.createDirectory();
    enableTap (0, 500.0f);
    enableTap (1, 1250.0f);
    set (tapParameter (1, DD::lowCutField), 400.0f);
    set (tapParameter (1, DD::highCutField), 5000.0f);
    set (tapParameter (1, DD::filterEnableField), 1.0f);
    juce::Colour backgrounds[2];

    for (int scheme : { 0, 1 })
    {
        SCOPED_TRACE (scheme);
        dd.setColourScheme (scheme);
        auto e = open();
        auto& lf = PluginLookAndFeelInstances::getInstance()->getScheme (scheme);
        ASSERT_EQ (&e->getLookAndFeel(), &lf);
        const auto shot = paint (*e);

        juce::PNGImageFormat png;
        juce::FileOutputStream out (outputFolder.getChildFile (scheme == 0 ? "designer-dark.png" : "designer-light.png"));
        out.setPosition (0);
        out.truncate();
        png.writeImageToStream (shot, out);

        backgrounds[scheme] = shot.getPixelAt (500, 30);

        // The section line at the centre area's left edge, and a group line at the bottom.
        EXPECT_NE (shot.getPixelAt (63, 300), shot.getPixelAt (65, 300));
        EXPECT_NE (shot.getPixelAt (411, 620), shot.getPixelAt (413, 620));

        // Tap 1's handle at 0.5 s (x 156 + 171, at the foot of the tap editor) in the
        // accent's hue; its cutoff bar above it in the first mode's hue, over the whole
        // height with the default 20 Hz to 20 kHz.
        const auto accent = lf.findColour (PluginLookAndFeel::accentColourId);
        EXPECT_TRUE (sameHue (shot.getPixelAt (330, 576), accent)) << shot.getPixelAt (330, 576).toString();
        // (The bar is translucent over the track, and the waveform lies over both.)
        const auto cutoffHue = getTapParameterColour (lf, 0);
        EXPECT_TRUE (nearerHue (shot.getPixelAt (334, 70), cutoffHue, accent)) << shot.getPixelAt (334, 70).toString();
        EXPECT_TRUE (nearerHue (shot.getPixelAt (334, 560), cutoffHue, accent));
        EXPECT_EQ (shot.getPixelAt (338, 300), shot.getPixelAt (345, 300)) << "the bar is 4 pixels wide";

        // Tap 2 at 1.25 s (x 156 + 428): its bar from 400 Hz to 5 kHz only.
        auto& pair = e->tapEditor->tapSelector.items[1]->getSlider (0);
        const int barTop = pair.getScreenY() - e->getScreenY() + (int) pair.getPositionOfValue (5000.0);
        EXPECT_TRUE (nearerHue (shot.getPixelAt (591, barTop + 3), cutoffHue, accent));
        EXPECT_FALSE (nearerHue (shot.getPixelAt (591, barTop - 5), cutoffHue, accent)) << "only the track above the bar";

        // The overview shows the taps as lines in the accent colour: 0.5 s at 9 pixels.
        const auto& ov = e->tapEditor->overview;
        const auto ovPos = ov.getScreenPosition() - e->getScreenPosition();
        EXPECT_TRUE (sameHue (shot.getPixelAt (ovPos.x + 9, ovPos.y + 10), accent));

        // The mode buttons' text in their hues: the lit Cutoff one and an unlit one.
        auto* cutoffButton = e->tapEditor->modeButtons[0];
        auto* levelButton = e->tapEditor->modeButtons[4];
        EXPECT_EQ (cutoffButton->findColour (PluginLookAndFeel::accentColourId), cutoffHue);
        EXPECT_EQ (levelButton->findColour (PluginLookAndFeel::inactiveColourId), getTapParameterColour (lf, 4).withMultipliedAlpha (0.5f));
    }

    EXPECT_NE (backgrounds[0], backgrounds[1]);
}

TEST_F (DelayDesignerEditorTest, TheMetersMoveOnlyWhileTheEditorIsOpen)
{
    // Closed, a full-scale block leaves every meter at rest; open, the input meters reach
    // full scale and the output meters the dry share of it; closed again, a fresh
    // processor's meters stay at rest through a block.
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;

    auto fill = [&block]
    {
        for (int i = 0; i < 512; ++i)
            for (int c = 0; c < 2; ++c)
                block.setSample (c, i, std::sin (juce::MathConstants<float>::twoPi * 441.0f * (float) i / 44100.0f));
    };

    dd.prepareToPlay (44100.0, 512);
    fill();
    dd.processBlock (block, midi);

    for (auto& m : dd.levelMeasurers)
        EXPECT_LE (m.getLevel(), -100.0f);

    {
        auto e = open();
        fill();
        dd.processBlock (block, midi);
        EXPECT_NEAR (dd.levelMeasurers[0].getLevel(), 0.0f, 0.1f);
        EXPECT_NEAR (dd.levelMeasurers[1].getLevel(), 0.0f, 0.1f);
        EXPECT_GT (dd.levelMeasurers[2].getLevel(), -60.0f);
        EXPECT_GT (dd.levelMeasurers[3].getLevel(), -60.0f);
    }

    DD closed;
    closed.prepareToPlay (44100.0, 512);
    std::make_unique<Editor> (closed).reset();
    fill();
    closed.processBlock (block, midi);

    for (auto& m : closed.levelMeasurers)
        EXPECT_LE (m.getLevel(), -100.0f);
}

TEST_F (DelayDesignerEditorTest, TheWaveformShowsTheProcessedAudioUntilTheEditorCloses)
{
    dd.prepareToPlay (44100.0, 512);
    EXPECT_FALSE ((bool) dd.liveAudioCallback);
    auto e = open();
    EXPECT_TRUE ((bool) dd.liveAudioCallback);

    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;

    for (int i = 0; i < 512; ++i)
        for (int c = 0; c < 2; ++c)
            block.setSample (c, i, std::sin (juce::MathConstants<float>::twoPi * 441.0f * (float) i / 44100.0f));

    dd.processBlock (block, midi);
    juce::AudioBuffer<float> window (2, 44100);
    ASSERT_TRUE (e->liveWaveform->fifo.copyOldest (window, 44100));
    EXPECT_GT (window.getMagnitude (0, 44100 - 512, 512), 0.3f) << "the dry 70 % of the block";
    EXPECT_EQ (window.getMagnitude (0, 0, 44100 - 512), 0.0f);

    e.reset();
    EXPECT_FALSE ((bool) dd.liveAudioCallback);
    dd.processBlock (block, midi);
}

TEST_F (DelayDesignerEditorTest, TheSyncAndFeedbackButtonsShowTheirIconsOverTheirCaptions)
{
    for (int s : { 0, 1 })
    {
        dd.setColourScheme (s);
        auto e = open();
        ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return &e->getLookAndFeel() == &PluginLookAndFeelInstances::getInstance()->getScheme (s); }));

        // Switched on, so that they draw in the accent colour (off, they are faint).
        e->syncButton->setToggleState (true, juce::dontSendNotification);
        e->feedbackButton->setToggleState (true, juce::dontSendNotification);

        struct Case { juce::Button* button; const char* caption; };
        const Case cases[] = { { e->syncButton.get(), "Sync" }, { e->feedbackButton, "Feedback" } };

        for (auto& c : cases)
        {
            ASSERT_NE (c.button, nullptr);
            EXPECT_EQ (c.button->getLocalBounds(), juce::Rectangle<int> (0, 0, 70, 46));
            juce::Image image (juce::Image::ARGB, 70, 46, true);
            {
                juce::Graphics g (image);
                c.button->paintEntireComponent (g, false);
            }

            // Inside the margin of 2: the icon in the top 22 pixels, the caption under it.
            const quorvelle_test::InkMap icon (image.getClippedImage ({ 2, 2, 66, 22 }));
            const quorvelle_test::InkMap caption (image.getClippedImage ({ 2, 24, 66, 20 }));
            EXPECT_GT (icon.count, 40) << c.caption << " scheme " << s;
            EXPECT_GT (caption.count, 30) << c.caption << " scheme " << s;
            EXPECT_GT (caption.bounds.getWidth(), 18) << c.caption << ": a word, not a mark";
        }

        // The feedback icon is a loop: wider than tall and hollow, unlike the undo arrow.
        juce::Image image (juce::Image::ARGB, 70, 46, true);
        {
            juce::Graphics g (image);
            e->feedbackButton->paintEntireComponent (g, false);
        }
        const quorvelle_test::InkMap loop (image.getClippedImage ({ 2, 2, 66, 22 }));
        EXPECT_GT (loop.bounds.getWidth(), loop.bounds.getHeight() * 5 / 4) << s;
        EXPECT_FALSE (loop.at (loop.bounds.getCentreX(), loop.bounds.getCentreY())) << s;
        EXPECT_TRUE (loop.at (loop.bounds.getX() + 1, loop.bounds.getCentreY())) << s;
        EXPECT_TRUE (loop.at (loop.bounds.getRight() - 2, loop.bounds.getCentreY())) << s;
    }

    dd.setColourScheme (0);
}
