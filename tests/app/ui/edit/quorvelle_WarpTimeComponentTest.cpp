// The warp-marker editor over a real warped wave clip: creating, dragging, resetting and
// removing markers with undo, snapping, transients, the end marker, the marker menu, the
// wheel zoom and the saved view, and its painting (warped waveform, flat lines, the line at
// warp time 0, transients, marker glyphs and the end marker) in both colour schemes.

#include "trackitems/quorvelle_TrackItemTestSupport.h"
#include "trackitems/quorvelle_AudioStripTestSupport.h"
#include "../../quorvelle_AppTestSupport.h"
#include "../../quorvelle_XTestSupport.h"

#include <ui/edit/WarpTimeComponent.h>
#include <ui/edit/WarpTimePreviewComponent.h>
#include <ui/ColourScheme.h>
#include <misc/UIInteraction.h>

#include <quorvelle_engine/model/clips/quorvelle_WaveAudioClip.h>
#include <quorvelle_engine/model/edit/quorvelle_EditMidiSync.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/model/edit/quorvelle_UndoTransactionTimer.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;
using quorvelle_test::pumpUntil;

namespace
{
    const auto leftButton = juce::ModifierKeys::leftButtonModifier;
    const auto shift = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);
    const auto ctrl = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier);

    /** A stereo source of 4 s: silent for the first two seconds, a 0.5-peak sine after. */
    juce::File writeWarpStep (const juce::File& f)
    {
        return writeWave (f, 2, 4.0, [] (int, int i) { return i < 2 * 44100 ? 0.0f : 0.5f * sine441 (i); });
    }

    /** A stereo source of 4 s of silence with short loud bursts starting at the times. */
    juce::File writeWarpBursts (const juce::File& f, std::vector<double> times)
    {
        return writeWave (f, 2, 4.0, [times] (int, int i)
        {
            for (auto t : times)
                if (i >= (int) (t * 44100) && i < (int) (t * 44100) + 2000)
                    return 0.8f * sine441 (i * 7);

            return 0.0f;
        });
    }

    double warpBrightness (juce::Colour c)   { return (c.getRed() + c.getGreen() + c.getBlue()) / 3.0; }
}

class WarpTimeComponentTest  : public TrackItemTest
{
protected:
    void SetUp() override
    {
        TrackItemTest::SetUp();
        UIInteraction::setResponder (&responder);
        makeEdit (1, 1000, 400);
        track = audioTracks().getFirst();
    }

    void TearDown() override
    {
        editor.reset();
        juce::ModifierKeys::currentModifiers = {};
        UIInteraction::setResponder (nullptr);
        TrackItemTest::TearDown();
    }

    /** A warped wave clip of the file from 1 s; its loop information counts the beats. */
    WaveAudioClip& addWarpedClip (const juce::File& f, double beats = 4.0)
    {
        auto v = newClipState ("wave", "warped", 1.0, 4.0);
        track->state.appendChild (v, nullptr);
        auto* clip = dynamic_cast<WaveAudioClip*> (track->getClips().getLast());
        EXPECT_NE (clip, nullptr);
        clip->setSourceItemFile (f);
        clip->setWarpTime (true);

        clip->loopInfo.setDouble (ModelIds::numBeats, beats);
        EXPECT_NE (clip->getWarpTimeManager(), nullptr);
        newTransaction();
        return *clip;
    }

    /** The clip's warp preview row, 400 x 120: the view 0 to 4 s gives 100 pixels a second. */
    WarpTimeComponent& openEditor (WaveAudioClip& clip, int width = 400, int height = 120)
    {
        editor = std::make_unique<WarpTimePreviewComponent> (clip, selectionOf (clip));
        editor->setBounds (0, 0, width, height);
        auto& w = editor->warpComponent;
        w.getViewState().setVisibleTimeRange (false, 0.0, 4.0);
        w.viewRangeChanged();
        return w;
    }

    static SelectableList selectionOf (Clip& c)
    {
        SelectableList l;
        l.add (&c);
        return l;
    }

    WarpTimeManager& markersOf (WaveAudioClip& c)   { return *c.getWarpTimeManager(); }

    static juce::Array<WarpPoint> pointsOf (WarpTimeManager& m)  { return m.getMarkerPoints(); }

    static void press (juce::Component& c, juce::Point<float> p, juce::ModifierKeys mods = leftButton)
    {
        juce::ModifierKeys::currentModifiers = mods;
        c.mouseDown (mouseEventOn (c, p, mods));
    }

    static void dragTo (juce::Component& c, juce::Point<float> from, juce::Point<float> to, juce::ModifierKeys mods = leftButton)
    {
        juce::ModifierKeys::currentModifiers = mods;
        c.mouseDrag (mouseEventMoved (c, to, from, true, mods));
    }

    static void release (juce::Component& c, juce::Point<float> from, juce::Point<float> to, juce::ModifierKeys mods = leftButton)
    {
        juce::ModifierKeys::currentModifiers = mods.withoutMouseButtons();
        c.mouseUp (mouseEventMoved (c, to, from, from != to, mods));
        juce::ModifierKeys::currentModifiers = {};
    }

    /** Lets the undo timer close the gesture's transaction, as it does after 50 ms. */
    void endGesture()
    {
        pumpUntil ([&] { auto* t = edit->getUndoTransactionTimer(); return t == nullptr || ! t->isTimerRunning(); });
    }

    /** A marker-lane y of the 26-pixel header band, and one of the end-marker lane. */
    static constexpr float laneY = 20.0f, endLaneY = 5.0f;

    TestResponder responder;
    AudioTrack* track = nullptr;
    std::unique_ptr<WarpTimePreviewComponent> editor;
};

//==============================================================================
TEST_F (WarpTimeComponentTest, AClickMakesAMarkerADragMovesItAndUndoTakesEachGestureBack)
{
    auto& clip = addWarpedClip (writeWarpStep (temp.folder.getChildFile ("step.wav")));
    auto& m = markersOf (clip);
    auto& w = openEditor (clip);
    ASSERT_EQ (m.getNumMarkers(), 2);

    // A click in the marker lane pins the source under the mouse where it is.
    press (w, { 200.0f, laneY });
    release (w, { 200.0f, laneY }, { 200.0f, laneY });
    endGesture();
    ASSERT_EQ (m.getNumMarkers(), 3);
    EXPECT_DOUBLE_EQ (m.getMarker (1)->warpTime, 2.0);
    EXPECT_DOUBLE_EQ (m.getMarker (1)->sourceTime, 2.0);

    // Dragging it with ctrl (no snapping) moves its warp time with the mouse; the source
    // stays pinned.
    press (w, { 200.0f, laneY });
    dragTo (w, { 200.0f, laneY }, { 233.0f, laneY }, ctrl);
    dragTo (w, { 200.0f, laneY }, { 150.0f, laneY }, ctrl);
    release (w, { 200.0f, laneY }, { 150.0f, laneY }, ctrl);
    endGesture();
    EXPECT_NEAR (m.getMarker (1)->warpTime, 1.5, 1e-9);
    EXPECT_DOUBLE_EQ (m.getMarker (1)->sourceTime, 2.0);

    // Each gesture is one undo step.
    edit->getUndoManager().undo();
    ASSERT_EQ (m.getNumMarkers(), 3);
    EXPECT_DOUBLE_EQ (m.getMarker (1)->warpTime, 2.0);
    edit->getUndoManager().undo();
    EXPECT_EQ (m.getNumMarkers(), 2);
}

TEST_F (WarpTimeComponentTest, ADraggedMarkerSnapsToTheSourcesBeatGridUnlessCtrlIsHeld)
{
    // Four beats in 4 s: the editor's grid is that of 60 bpm.
    auto& clip = addWarpedClip (writeWarpStep (temp.folder.getChildFile ("step.wav")), 4.0);
    auto& m = markersOf (clip);
    auto& w = openEditor (clip);
    ASSERT_NE (w.privateEdit->getTempoSequence().getTempo (0), nullptr);
    EXPECT_DOUBLE_EQ (w.privateEdit->getTempoSequence().getTempo (0)->getBpm(), 60.0);
    m.insertMarker (1, { 2.0, 2.0 });

    // Dragged to 2.63 s, the marker lands on a line of the grid (all of them on
    // thirty-seconds at 60 bpm), next to the mouse.
    press (w, { 200.0f, laneY });
    dragTo (w, { 200.0f, laneY }, { 263.0f, laneY });
    const double snapped = m.getMarker (1)->warpTime;
    release (w, { 200.0f, laneY }, { 263.0f, laneY });

    EXPECT_NEAR (std::remainder (snapped, 0.125), 0.0, 1e-9) << snapped;
    EXPECT_NE (snapped, 2.63);
    EXPECT_LE (std::abs (snapped - 2.63), 0.125) << snapped;

    // With ctrl the marker follows the mouse exactly.
    press (w, { (float) w.timeToX (snapped), laneY });
    dragTo (w, { (float) w.timeToX (snapped), laneY }, { 263.0f, laneY }, ctrl);
    release (w, { (float) w.timeToX (snapped), laneY }, { 263.0f, laneY }, ctrl);
    EXPECT_NEAR (m.getMarker (1)->warpTime, 2.63, 1e-9);
}

TEST_F (WarpTimeComponentTest, AMarkerIsUnderTheMouseWithinSixPixelsOfTheLowerHalfOfTheHeader)
{
    auto& clip = addWarpedClip (writeWarpStep (temp.folder.getChildFile ("step.wav")));
    auto& m = markersOf (clip);
    auto& w = openEditor (clip);
    m.insertMarker (1, { 2.0, 2.0 });       // at x 200

    struct Case { float x, y; int hovered; juce::MouseCursor::StandardCursorType cursor; };
    const Case cases[] = {
        { 200.0f, laneY, 1, juce::MouseCursor::LeftRightResizeCursor },
        { 205.9f, laneY, 1, juce::MouseCursor::LeftRightResizeCursor },
        { 194.1f, laneY, 1, juce::MouseCursor::LeftRightResizeCursor },
        { 206.0f, laneY, -1, juce::MouseCursor::NormalCursor },
        { 194.0f, laneY, -1, juce::MouseCursor::NormalCursor },
        { 200.0f, 13.0f, 1, juce::MouseCursor::LeftRightResizeCursor },   // the lane starts at h / 2
        { 200.0f, 12.0f, -1, juce::MouseCursor::IBeamCursor },            // the end marker's lane
        { 200.0f, 26.0f, -1, juce::MouseCursor::NormalCursor },           // below the band
        { 3.0f, laneY, 0, juce::MouseCursor::LeftRightResizeCursor },     // the first marker at x 0
    };

    for (const auto& c : cases)
    {
        w.mouseMove (mouseEventOn (w, { c.x, c.y }));
        EXPECT_EQ (w.hoveredMarker, c.hovered) << c.x << ", " << c.y;
        EXPECT_TRUE (w.getMouseCursor() == juce::MouseCursor (c.cursor)) << c.x << ", " << c.y;
    }
}

TEST_F (WarpTimeComponentTest, ShiftClicksResetTheEndMarkersToTheirSourceTimesAndRemoveTheOthers)
{
    auto& clip = addWarpedClip (writeWarpStep (temp.folder.getChildFile ("step.wav")));
    auto& m = markersOf (clip);
    auto& w = openEditor (clip);
    m.insertMarker (1, { 1.0, 1.0 });
    m.insertMarker (2, { 3.0, 3.0 });
    m.moveMarker (0, 0.5);
    m.moveMarker (1, 1.2);
    m.moveMarker (3, 3.6);
    newTransaction();

    // { x of the shift-click, the markers' warp times after it }
    struct Case { float x; std::vector<double> warpTimes; };
    const Case cases[] = {
        { 50.0f,  { 0.0, 1.2, 3.0, 3.6 } },      // the first marker goes back to source time 0
        { 360.0f, { 0.0, 1.2, 3.0, 4.0 } },      // the last one back to 4
        { 120.0f, { 0.0, 3.0, 4.0 } },           // a middle one is removed
        { 250.0f, { 0.0, 3.0, 4.0 } },           // away from every marker: nothing
    };

    for (const auto& c : cases)
    {
        w.mouseMove (mouseEventOn (w, { c.x, laneY }));
        press (w, { c.x, laneY }, shift);
        release (w, { c.x, laneY }, { c.x, laneY }, shift);
        endGesture();

        std::vector<double> times;

        for (auto& p : pointsOf (m))
            times.push_back (p.warpTime);

        ASSERT_EQ (times.size(), c.warpTimes.size()) << c.x;

        for (size_t i = 0; i < times.size(); ++i)
            EXPECT_NEAR (times[i], c.warpTimes[i], 1e-9) << c.x << " marker " << i;
    }

    // Three shift-clicks that changed something, three undo steps back to the start.
    for (int i = 0; i < 3; ++i)
        edit->getUndoManager().undo();

    EXPECT_EQ (m.getNumMarkers(), 4);
    EXPECT_NEAR (m.getMarker (0)->warpTime, 0.5, 1e-9);
    EXPECT_NEAR (m.getMarker (3)->warpTime, 3.6, 1e-9);
}

TEST_F (WarpTimeComponentTest, TheMarkerMenuRemovesOneMarkerOrPutsBackTheTwoDefaultOnes)
{
    auto& clip = addWarpedClip (writeWarpStep (temp.folder.getChildFile ("step.wav")));
    auto& m = markersOf (clip);
    auto& w = openEditor (clip);
    m.insertMarker (1, { 1.0, 1.0 });
    m.insertMarker (2, { 3.0, 3.0 });
    clip.getWarpTimeManager()->state.setProperty (ModelIds::warpEndMarkerTime, 3.5, nullptr);
    newTransaction();

    const auto rightButton = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);

    // "Remove marker" on the middle marker at x 100.
    responder.menuAnswers.push_back (1);
    w.mouseMove (mouseEventOn (w, { 100.0f, laneY }));
    press (w, { 100.0f, laneY }, rightButton);
    release (w, { 100.0f, laneY }, { 100.0f, laneY }, rightButton);
    ASSERT_EQ (responder.menusShown.size(), 1u);
    EXPECT_EQ (responder.menusShown[0], juce::StringArray (TRANS("Remove marker"), TRANS("Remove all markers")));
    ASSERT_EQ (m.getNumMarkers(), 3);
    EXPECT_DOUBLE_EQ (m.getMarker (1)->warpTime, 3.0);

    // "Remove all markers" leaves (0, 0) and (L, L) and the end marker at L.
    responder.menuAnswers.push_back (2);
    w.mouseMove (mouseEventOn (w, { 300.0f, laneY }));
    press (w, { 300.0f, laneY }, rightButton);
    release (w, { 300.0f, laneY }, { 300.0f, laneY }, rightButton);
    ASSERT_EQ (m.getNumMarkers(), 2);
    EXPECT_DOUBLE_EQ (m.getMarker (0)->warpTime, 0.0);
    EXPECT_DOUBLE_EQ (m.getMarker (1)->warpTime, 4.0);
    EXPECT_DOUBLE_EQ (m.getMarker (1)->sourceTime, 4.0);
    EXPECT_DOUBLE_EQ (m.getWarpEndMarkerTime(), 4.0);

    // A dismissed menu changes nothing; away from markers no marker menu is shown (the
    // preview outside an edit tab has no time display menu to show either).
    responder.menuAnswers.push_back (0);
    w.mouseMove (mouseEventOn (w, { 0.0f, laneY }));
    press (w, { 0.0f, laneY }, rightButton);
    release (w, { 0.0f, laneY }, { 0.0f, laneY }, rightButton);
    EXPECT_EQ (m.getNumMarkers(), 2);
    w.mouseMove (mouseEventOn (w, { 200.0f, laneY }));
    press (w, { 200.0f, laneY }, rightButton);
    release (w, { 200.0f, laneY }, { 200.0f, laneY }, rightButton);
    EXPECT_EQ (responder.menusShown.size(), 3u);
}

TEST_F (WarpTimeComponentTest, TheUpperHalfOfTheHeaderMovesTheWarpEndMarker)
{
    auto& clip = addWarpedClip (writeWarpStep (temp.folder.getChildFile ("step.wav")));
    auto& m = markersOf (clip);
    auto& w = openEditor (clip);
    m.moveMarker (1, 3.0);
    newTransaction();
    ASSERT_DOUBLE_EQ (m.getWarpEndMarkerTime(), 4.0);

    press (w, { 250.0f, endLaneY });
    release (w, { 250.0f, endLaneY }, { 250.0f, endLaneY });
    EXPECT_DOUBLE_EQ (m.getWarpEndMarkerTime(), 2.5);
    EXPECT_EQ (m.getNumMarkers(), 2);

    // Dragged with ctrl, it follows the mouse.
    press (w, { 250.0f, endLaneY });
    dragTo (w, { 250.0f, endLaneY }, { 321.0f, endLaneY }, ctrl);
    release (w, { 250.0f, endLaneY }, { 321.0f, endLaneY }, ctrl);
    EXPECT_NEAR (m.getWarpEndMarkerTime(), 3.21, 1e-9);

    // Shift puts it at the last marker.
    press (w, { 100.0f, endLaneY }, shift);
    release (w, { 100.0f, endLaneY }, { 100.0f, endLaneY }, shift);
    EXPECT_DOUBLE_EQ (m.getWarpEndMarkerTime(), 3.0);

    // A time at or before 0 is not taken.
    w.getViewState().setVisibleTimeRange (false, -1.0, 3.0);
    w.viewRangeChanged();
    press (w, { 50.0f, endLaneY });
    release (w, { 50.0f, endLaneY }, { 50.0f, endLaneY });
    EXPECT_DOUBLE_EQ (m.getWarpEndMarkerTime(), 3.0);

    edit->getUndoManager().undo();
    EXPECT_DOUBLE_EQ (m.getWarpEndMarkerTime(), 4.0);
}

TEST_F (WarpTimeComponentTest, AClickNearATransientPutsTheMarkerOnItAndCtrlPutsItAtTheMouse)
{
    auto& clip = addWarpedClip (writeWarpBursts (temp.folder.getChildFile ("bursts.wav"), { 1.0, 2.5 }));
    auto& m = markersOf (clip);
    ASSERT_TRUE (pumpUntil ([&] { return m.areTransientsReady(); }, 20000));
    const auto transients = m.getTransientTimes();
    ASSERT_GE (transients.size(), 2);
    const double first = transients[0];
    ASSERT_NEAR (first, 1.0, 0.03);

    auto& w = openEditor (clip);
    const float tx = (float) w.timeToX (first);

    // 4 pixels right of the transient: the marker goes on it.
    w.mouseMove (mouseEventOn (w, { tx + 4.0f, laneY }));
    EXPECT_EQ (w.hoveredTransient, 0);
    press (w, { tx + 4.0f, laneY });
    release (w, { tx + 4.0f, laneY }, { tx + 4.0f, laneY });
    ASSERT_EQ (m.getNumMarkers(), 3);
    EXPECT_NEAR (m.getMarker (1)->warpTime, first, 1e-9);
    EXPECT_NEAR (m.getMarker (1)->sourceTime, first, 1e-9);
    edit->getUndoManager().undo();
    ASSERT_EQ (m.getNumMarkers(), 2);

    // The same click with ctrl puts it at the mouse.
    w.mouseMove (mouseEventOn (w, { tx + 4.0f, laneY }));
    press (w, { tx + 4.0f, laneY }, ctrl);
    release (w, { tx + 4.0f, laneY }, { tx + 4.0f, laneY }, ctrl);
    ASSERT_EQ (m.getNumMarkers(), 3);
    EXPECT_NEAR (m.getMarker (1)->warpTime, w.xToTime (tx + 4.0f), 1e-9);

    // In the end-marker lane there is no transient to hover.
    w.mouseMove (mouseEventOn (w, { tx, endLaneY }));
    EXPECT_EQ (w.hoveredTransient, -1);
}

TEST_F (WarpTimeComponentTest, TheWheelZoomsAboutTheMouseAndNeverShowsMoreThanTheMarkerRange)
{
    auto& clip = addWarpedClip (writeWarpStep (temp.folder.getChildFile ("step.wav")));
    auto& w = openEditor (clip);
    auto& vs = w.getViewState();

    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 1.0f;

    // Zooming in by a quarter of the length keeps the time under the mouse (x 100, 1 s).
    w.mouseWheelMove (mouseEventOn (w, { 100.0f, 60.0f }), wheel);
    EXPECT_NEAR (vs.viewRight.get() - vs.viewLeft.get(), 3.0, 1e-6);
    EXPECT_NEAR (w.xToTime (100.0), 1.0, 1e-6);

    // A horizontal movement scrolls by a quarter of the length per unit.
    juce::MouseWheelDetails sideways {};
    sideways.deltaX = -0.5f;
    const double left = vs.viewLeft.get();
    w.mouseWheelMove (mouseEventOn (w, { 100.0f, 60.0f }), sideways);
    EXPECT_NEAR (vs.viewLeft.get(), left + 0.375, 1e-6);
    EXPECT_NEAR (vs.viewRight.get() - vs.viewLeft.get(), 3.0, 1e-6);

    // Zooming out far shows exactly the markers' range, 0 to 4 s.
    wheel.deltaY = -3.0f;

    for (int i = 0; i < 4; ++i)
        w.mouseWheelMove (mouseEventOn (w, { 300.0f, 60.0f }), wheel);

    EXPECT_DOUBLE_EQ (vs.viewLeft.get(), 0.0);
    EXPECT_DOUBLE_EQ (vs.viewRight.get(), 4.0);

    // The zoom bar's scroll bar follows the view over that range.
    ASSERT_NE (w.zoomBar, nullptr);
    EXPECT_EQ (w.zoomBar->getBounds(), juce::Rectangle<int> (0, 110, 400, 10));
    EXPECT_DOUBLE_EQ (w.zoomBar->scrollBar.getMaximumRangeLimit(), 4.0);
}

TEST_F (WarpTimeComponentTest, ADragPastTheEdgeScrollsThePreviewAndTheViewIsClampedAfterwards)
{
    auto& clip = addWarpedClip (writeWarpStep (temp.folder.getChildFile ("step.wav")));
    auto& m = markersOf (clip);
    auto& w = openEditor (clip);
    auto& vs = w.getViewState();
    vs.setVisibleTimeRange (false, 0.0, 2.0);
    w.viewRangeChanged();
    m.insertMarker (1, { 1.0, 1.0 });

    // The middle marker (x 200) dragged with ctrl past the right edge to x 460 (2.3 s)
    // takes the view along, keeping its length.
    press (w, { 200.0f, laneY });
    dragTo (w, { 200.0f, laneY }, { 460.0f, laneY }, ctrl);
    EXPECT_NEAR (m.getMarker (1)->warpTime, 2.3, 1e-9);
    EXPECT_NEAR (vs.viewRight.get(), 2.3, 1e-9);
    EXPECT_NEAR (vs.viewRight.get() - vs.viewLeft.get(), 2.0, 1e-9);
    release (w, { 200.0f, laneY }, { 460.0f, laneY }, ctrl);

    // Dragged left of the view's start, the view follows it back.
    vs.setVisibleTimeRange (false, 1.0, 3.0);
    w.viewRangeChanged();
    press (w, { 260.0f, laneY });
    dragTo (w, { 260.0f, laneY }, { -100.0f, laneY }, ctrl);
    EXPECT_NEAR (m.getMarker (1)->warpTime, 0.5, 1e-9);
    EXPECT_NEAR (vs.viewLeft.get(), 0.5, 1e-9);
    EXPECT_NEAR (vs.viewRight.get(), 2.5, 1e-9);
    release (w, { 260.0f, laneY }, { -100.0f, laneY }, ctrl);

    // After a gesture the view starts no earlier than the first marker (and 0).
    vs.setVisibleTimeRange (false, -2.0, 2.0);
    w.viewRangeChanged();
    press (w, { 250.0f, laneY });
    release (w, { 250.0f, laneY }, { 250.0f, laneY });
    EXPECT_EQ (m.getNumMarkers(), 3);
    EXPECT_DOUBLE_EQ (vs.viewLeft.get(), 0.0);
    EXPECT_DOUBLE_EQ (vs.viewRight.get(), 2.0);
}

TEST_F (WarpTimeComponentTest, TheViewAndTimeDisplayAreSavedInTheClipAndRestoredByTheNextEditor)
{
    auto& clip = addWarpedClip (writeWarpStep (temp.folder.getChildFile ("step.wav")));
    auto& w = openEditor (clip);
    w.getViewState().setVisibleTimeRange (false, 0.5, 2.5);
    EditMidiSync::setTimecodeFormat (*w.privateEdit, 3);
    const int undoSteps = edit->getUndoManager().getNumActionsInCurrentTransaction();
    editor.reset();

    const auto state = clip.getWarpTimeManager()->state;
    EXPECT_EQ ((int) state.getProperty (ModelIds::timecodeFormat), 3);
    EXPECT_DOUBLE_EQ ((double) state.getProperty (ModelIds::viewleft), 0.5);
    EXPECT_DOUBLE_EQ ((double) state.getProperty (ModelIds::viewright), 2.5);
    EXPECT_EQ (edit->getUndoManager().getNumActionsInCurrentTransaction(), undoSteps);

    editor = std::make_unique<WarpTimePreviewComponent> (clip, selectionOf (clip));
    EXPECT_DOUBLE_EQ (editor->warpComponent.getViewState().viewLeft.get(), 0.5);
    EXPECT_DOUBLE_EQ (editor->warpComponent.getViewState().viewRight.get(), 2.5);
    EXPECT_EQ (EditMidiSync::getTimecodeFormat (*editor->warpComponent.privateEdit), 3);

    // Its text names the key that turns snapping off here.
    EXPECT_EQ (editor->getTooltip(),
               "Click in time bar to create markers; Shift click to remove; Hold ctrl to disable snapping.");
}

TEST_F (WarpTimeComponentTest, ThePrivateEditOfAnOpenEditorLeavesThePropertyPanelsAlone)
{
    // A properties panel rebuilds its rows, and with them this editor and its private
    // edit, whenever the panels are refreshed: the private edit must not refresh them.
    auto& clip = addWarpedClip (writeWarpStep (temp.folder.getChildFile ("step.wav")));
    auto& w = openEditor (clip);

    // As in an edit tab, the selection is the user's edit's.
    selection->editViewState = &edit->getViewState();
    selection->edit = edit.get();
    const int before = selection->getChangeCount();
    w.privateEdit->updateTrackStatuses();
    EXPECT_EQ (selection->getChangeCount(), before);

    // The user's edit does.
    edit->updateTrackStatuses();
    EXPECT_GT (selection->getChangeCount(), before);
}

//==============================================================================
// Painting, in both schemes.

class WarpTimePaintingTest  : public WarpTimeComponentTest,
                              public ::testing::WithParamInterface<bool>
{
protected:
    void SetUp() override
    {
        WarpTimeComponentTest::SetUp();
        instances().setLightColourScheme (GetParam());
    }

    void TearDown() override
    {
        instances().setLightColourScheme (false);
        WarpTimeComponentTest::TearDown();
    }

    /** The editor painted once its waveform has loaded. */
    juce::Image paintLoaded (WarpTimeComponent& w)
    {
        EXPECT_TRUE (pumpUntil ([&]
        {
            return w.thumbnail != nullptr && ! w.thumbnail->needsToReload()
                     && w.thumbnail->getNumSamplesFinished() > 0 && w.thumbnail->isFullyLoaded();
        }, 10000));
        return paintComponent (w, juce::Colours::transparentBlack);
    }

    /** How far a pixel is from the background, in mean channel steps. */
    static double offBackground (const juce::Image& image, int x, int y)
    {
        const auto c = image.getPixelAt (x, y), b = schemeColours.background;
        return (std::abs (c.getRed() - b.getRed()) + std::abs (c.getGreen() - b.getGreen()) + std::abs (c.getBlue() - b.getBlue())) / 3.0;
    }

    /** Whether any pixel of the column between the rows shows the waveform. */
    static bool columnHasWave (const juce::Image& image, int x, int fromY, int toY)
    {
        for (int y = fromY; y < toY; ++y)
            if (offBackground (image, x, y) > 20.0)
                return true;

        return false;
    }
};

TEST_P (WarpTimePaintingTest, TheWaveformIsDrawnInWarpedTimeAndFollowsAMovedMarker)
{
    auto& clip = addWarpedClip (writeWarpStep (temp.folder.getChildFile ("step.wav")));
    auto& m = markersOf (clip);
    auto& w = openEditor (clip);
    m.insertMarker (1, { 2.0, 2.0 });

    // The source is silent until 2 s: sound from x 200 on (the wave area is below the
    // 26-pixel band; stereo, both channels, so two lanes of 47 pixels).
    auto image = paintLoaded (w);
    saveScreenshot (image, juce::String ("warp editor ") + (GetParam() ? "light" : "dark"));
    EXPECT_FALSE (columnHasWave (image, 150, 30, 48));
    EXPECT_TRUE (columnHasWave (image, 250, 30, 48));
    EXPECT_TRUE (columnHasWave (image, 250, 78, 96));

    // The source's 2 s pinned at warp time 1 s: the sound starts at x 100.
    m.moveMarker (1, 1.0);
    image = paintComponent (w, juce::Colours::transparentBlack);
    EXPECT_TRUE (columnHasWave (image, 150, 30, 48));
    EXPECT_FALSE (columnHasWave (image, 80, 30, 48));
}

TEST_P (WarpTimePaintingTest, MarkerGlyphsSitInTheHeaderAndGrowUnderTheMouse)
{
    auto& clip = addWarpedClip (writeWarpStep (temp.folder.getChildFile ("step.wav")));
    auto& m = markersOf (clip);
    auto& w = openEditor (clip);
    const auto contrast = schemeColours.contrastOnContainerColour.withAlpha ((juce::uint8) 0xcc);
    const auto without = paintLoaded (w);

    // The glyph of a marker at 2 s: 10 pixels wide from y 16 to 28, centred on x 200,
    // over the ruler.
    m.insertMarker (1, { 2.0, 2.0 });
    auto image = paintComponent (w, juce::Colours::transparentBlack);
    saveScreenshot (image, juce::String ("warp editor marker ") + (GetParam() ? "light" : "dark"));
    const auto glyphAt = [&] (const juce::Image& i, int x, int y)
    {
        return coloursMatch (i.getPixelAt (x, y), without.getPixelAt (x, y).overlaidWith (contrast), 3);
    };

    for (auto [x, y] : { std::pair (200, 20), std::pair (197, 18), std::pair (203, 24), std::pair (200, 25) })
        EXPECT_TRUE (glyphAt (image, x, y)) << x << ", " << y << ": " << describe (image.getPixelAt (x, y));

    for (auto [x, y] : { std::pair (207, 20), std::pair (193, 20), std::pair (200, 13) })
        EXPECT_FALSE (glyphAt (image, x, y)) << x << ", " << y;

    // Under the mouse it is 1.3 times as wide, in the same colour (no button is down).
    w.mouseMove (mouseEventOn (w, { 200.0f, laneY }));
    image = paintComponent (w, juce::Colours::transparentBlack);
    EXPECT_TRUE (glyphAt (image, 205, 20)) << describe (image.getPixelAt (205, 20));
    EXPECT_FALSE (glyphAt (image, 208, 20));
}

TEST_P (WarpTimePaintingTest, FlatLinesMarkWarpTimeWithoutSourceAndTheZeroLineIsDrawn)
{
    auto& clip = addWarpedClip (writeWarpStep (temp.folder.getChildFile ("step.wav")));
    auto& w = openEditor (clip);

    // View -1 .. 3 s: warp time 0 at x 100; before it no source plays.
    w.getViewState().setVisibleTimeRange (false, -1.0, 3.0);
    w.viewRangeChanged();
    auto image = paintLoaded (w);

    // Two lanes: at 26 + 0.25 x 94 and 26 + 0.75 x 94 (y 49.5 and 96.5).
    EXPECT_GT (offBackground (image, 50, 49), 20.0);
    EXPECT_GT (offBackground (image, 50, 96), 20.0);
    EXPECT_LT (offBackground (image, 50, 60), 2.0);

    // The line at warp time 0, black at 0x4c, half on each of the pixels 99 and 100.
    const auto zero = image.getPixelAt (100, 60), beside = image.getPixelAt (110, 60);
    EXPECT_LT (warpBrightness (zero), warpBrightness (beside) - 1.5) << describe (zero) << " " << describe (beside);

    // The left channel alone: one lane at half height (y 73).
    clip.channels = "l";
    ASSERT_TRUE (pumpUntil ([&] { return ! clip.isRightChannelActive(); }));
    image = paintComponent (w, juce::Colours::transparentBlack);
    EXPECT_GT (offBackground (image, 50, 73), 20.0);
    EXPECT_LT (offBackground (image, 50, 49), 2.0);

    // One marker alone: no flat lines.
    auto markers = clip.getWarpTimeManager()->state.getChildWithName (ModelIds::WARPMARKERS);
    markers.removeChild (1, nullptr);
    image = paintComponent (w, juce::Colours::transparentBlack);
    EXPECT_LT (offBackground (image, 50, 73), 2.0);
}

TEST_P (WarpTimePaintingTest, TheEndMarkerIsAGlowingFlagAndLine)
{
    auto& clip = addWarpedClip (writeWarpStep (temp.folder.getChildFile ("step.wav")));
    auto& w = openEditor (clip, 500);
    w.getViewState().setVisibleTimeRange (false, 0.0, 5.0);
    w.viewRangeChanged();

    // The end at 4 s, x 400: its line down the whole editor, its flag left of it.
    const auto image = paintLoaded (w);
    EXPECT_COLOUR_NEAR (image.getPixelAt (400, 70), schemeColours.glow);
    EXPECT_COLOUR_NEAR (image.getPixelAt (393, 6), schemeColours.glow);
    EXPECT_FALSE (coloursMatch (image.getPixelAt (385, 6), schemeColours.glow, 30));
}

TEST_P (WarpTimePaintingTest, TransientsAreFaintLinesInTheWaveArea)
{
    auto& clip = addWarpedClip (writeWarpBursts (temp.folder.getChildFile ("bursts.wav"), { 1.0, 2.5 }));
    auto& m = markersOf (clip);
    ASSERT_TRUE (pumpUntil ([&] { return m.areTransientsReady(); }, 20000));
    ASSERT_FALSE (m.getTransientTimes().isEmpty());
    auto& w = openEditor (clip);
    const int x = (int) std::floor (w.timeToX (m.getTransientTimes()[0]) - 0.5);

    // Half a pixel wide at 0x4c: a faint line below the band, none in it.
    const auto image = paintLoaded (w);
    // (y 28 lies above the bursts' own waveform in the upper lane.)
    const auto line = image.getPixelAt (x, 28), beside = image.getPixelAt (x - 4, 28);
    EXPECT_GT (std::abs (warpBrightness (line) - warpBrightness (beside)), 3.0) << describe (line) << " " << describe (beside);
    EXPECT_LT (std::abs (warpBrightness (line) - warpBrightness (beside)), 60.0);

    // Hovering near it in the marker lane outlines where a click would put a marker, an
    // enlarged glyph 13 pixels wide on the transient; holding ctrl takes the outline away.
    const int tx = juce::roundToInt (w.timeToX (m.getTransientTimes()[0]));
    const juce::Rectangle<int> around (tx - 8, 12, 17, 18);
    const auto changedIn = [&] (const juce::Image& a)
    {
        int n = 0;

        for (int y = around.getY(); y < around.getBottom(); ++y)
            for (int x = around.getX(); x < around.getRight(); ++x)
                n += coloursMatch (a.getPixelAt (x, y), image.getPixelAt (x, y), 3) ? 0 : 1;

        return n;
    };

    w.mouseMove (mouseEventOn (w, { (float) tx + 3.0f, laneY }));
    ASSERT_EQ (w.hoveredTransient, 0);
    const auto outlined = paintComponent (w, juce::Colours::transparentBlack);
    EXPECT_GT (changedIn (outlined), 20);
    EXPECT_FALSE (coloursMatch (outlined.getPixelAt (tx - 7, 20), image.getPixelAt (tx - 7, 20), 3)
                   && coloursMatch (outlined.getPixelAt (tx - 6, 20), image.getPixelAt (tx - 6, 20), 3));
    EXPECT_TRUE (coloursMatch (outlined.getPixelAt (tx, 20), image.getPixelAt (tx, 20), 3));   // an outline, not filled

    juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::ctrlModifier);
    EXPECT_EQ (changedIn (paintComponent (w, juce::Colours::transparentBlack)), 0);
    juce::ModifierKeys::currentModifiers = {};
}

INSTANTIATE_TEST_SUITE_P (Schemes, WarpTimePaintingTest, ::testing::Values (false, true),
                          [] (const auto& info) { return info.param ? "Light" : "Dark"; });
