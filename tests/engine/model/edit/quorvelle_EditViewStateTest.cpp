/*
 * Drives an edit's view state, meaning its visible range, cursor, marks, snapping, zoom history
 * and insert point, and checks the values it settles on. These belong to the VIEWSTATE child of
 * the edit's state, outside the undo history. Some calls build on earlier ones: the snap type
 * depends on the scale, which follows from the visible range and the pixel width given to
 * getSecondsPerPixel, so both are set first. Hooks on the edit stand in for a playing or recording
 * transport.
 */
#include "../support/quorvelle_TestSupport.h"
#include "control_surfaces/quorvelle_TestControlSurface.h"
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_TempoTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_MarkerTrack.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VolumeAndPanFilter.h>

using namespace quorvelle_engine;

namespace
{
    // The two helpers show the same settings from two sides: vs() gives the values in effect,
    // defaults included, and viewTree() only what has been stored.
    struct EditViewStateTest  : public quorvelle_test::EditTest
    {
        EditViewState& vs()     { return edit->getViewState(); }
        juce::ValueTree viewTree()  { return edit->state.getChildWithName (ModelIds::VIEWSTATE); }
    };
}

TEST_F (EditViewStateTest, NewEditHasDefaultsWithoutWritingThemOrUsingUndo)
{
    auto& v = vs();
    EXPECT_EQ (v.viewLeft.get(), 0.0);
    EXPECT_EQ (v.viewRight.get(), 37.0);
    EXPECT_EQ (v.cursorPosition.get(), 0.0);
    EXPECT_EQ (v.getMarkedRegion(), juce::Range<double> (0.0, 0.0));
    EXPECT_EQ (v.markerMode.get(), 0);
    EXPECT_TRUE (v.snapToTimecode.get());
    EXPECT_TRUE (v.scrollWhenPlaying.get());
    EXPECT_FLOAT_EQ (v.rackEditorHeight.get(), -0.4f);
    // Reading a default must not store it: viewRight reports 37 although the tree has no such
    // property.
    EXPECT_FALSE (viewTree().hasProperty (ModelIds::viewright));

    // Cleared first, so that anything undoable afterwards could only come from the view changes.
    edit->getUndoManager().clearUndoHistory();
    v.setVisibleTimeRange (false, 3.0, 9.0);
    v.setCursorPosition (4.0, false);
    v.setMarkIn (2.0);
    EXPECT_FALSE (edit->getUndoManager().canUndo());
    EXPECT_EQ ((double) viewTree()[ModelIds::viewleft], 3.0);
}

TEST_F (EditViewStateTest, VisibleRangeLimits)
{
    struct Case { bool clamp; double start, end, expectedStart, expectedEnd; };
    // With the clamp on, the start may not go below -1, and the end stops at 172800 either way.
    // The first row is 30 s long and moves as a whole from -10 to -1, so it ends at 29. The third
    // ends 100 s too late and moves back by 100. The fourth would then start at -100.5, so its
    // start is limited to -1 and the range gets shorter. A start of 0.00001 becomes exactly 0.
    const Case cases[] =
    {
        { true,  -10.0,   20.0,            -1.0,     29.0 },
        { false, -10.0,   20.0,           -10.0,     20.0 },
        { true,  1000.0,  172900.0,    900.0,    172800.0 },
        { true,  -0.5,    172900.0,       -1.0,  172800.0 },   // moved back, then start limited
        { true,  0.00001, 10.0,             0.0,     10.0 },
    };

    for (auto& c : cases)
    {
        // Starts each case from the same range, which matches none of the expected ones, so a call
        // that did nothing would fail.
        vs().setVisibleTimeRange (false, 50.0, 60.0);
        vs().clampViewStart = c.clamp;
        vs().setVisibleTimeRange (false, c.start, c.end);
        EXPECT_DOUBLE_EQ (vs().viewLeft.get(), c.expectedStart) << c.start << " " << c.end;
        EXPECT_DOUBLE_EQ (vs().viewRight.get(), c.expectedEnd) << c.start << " " << c.end;
    }

    // A range of 1 ms is too short to show, so the view falls back to 0 to 10 instead of staying
    // near 5.
    vs().setVisibleTimeRange (false, 5.0, 5.001);
    EXPECT_EQ (vs().viewLeft.get(), 0.0);
    EXPECT_EQ (vs().viewRight.get(), 10.0);
}

TEST_F (EditViewStateTest, KeepCursorOnScreenPullsTheCursorIntoTheNewRange)
{
    vs().keepCursorOnScreen = true;
    vs().setCursorPosition (1.0, false);
    vs().setVisibleTimeRange (true, 10.0, 20.0);
    // The cursor is placed 2 % of the view's length inside the nearer edge: 10 + 0.2 for a view of
    // 10 s, and 5 - 0.1 for the 5 s view below.
    EXPECT_DOUBLE_EQ (vs().cursorPosition.get(), 10.2);
    vs().setVisibleTimeRange (true, 0.0, 5.0);
    EXPECT_DOUBLE_EQ (vs().cursorPosition.get(), 4.9);

    // While the transport plays, a new range leaves the cursor alone, even though 4.9 is far
    // outside 100 to 110.
    edit->transportHooks.isPlaying = [] { return true; };
    vs().setVisibleTimeRange (true, 100.0, 110.0);
    EXPECT_DOUBLE_EQ (vs().cursorPosition.get(), 4.9);
}

TEST_F (EditViewStateTest, CursorIsNeverNegativeAndScrollsIntoView)
{
    vs().setVisibleTimeRange (false, 10.0, 20.0);
    vs().setCursorPosition (-3.0, false);
    EXPECT_EQ (vs().cursorPosition.get(), 0.0);
    EXPECT_EQ (vs().insertPointTime, 0.0);
    // 0 is shown with a margin of 5 % of the view's length.
    EXPECT_DOUBLE_EQ (vs().viewLeft.get(), -0.5);
    EXPECT_DOUBLE_EQ (vs().viewRight.get(), 9.5);

    // While the hold count is above zero, the cursor still moves but the insert point stays where
    // it was.
    vs().insertPointHoldCount = 1;
    vs().setCursorPosition (3.0, false);
    EXPECT_EQ (vs().insertPointTime, 0.0);
}

TEST_F (EditViewStateTest, PageFollowingJumpsByNinetyPercent)
{
    vs().setVisibleTimeRange (false, 0.0, 10.0);
    // At 9.6 the cursor is still inside the view but close to its end, so the view moves on by 9
    // s, 90 % of its length.
    vs().setCursorPosition (9.6, true);
    EXPECT_DOUBLE_EQ (vs().viewLeft.get(), 9.0);
    EXPECT_DOUBLE_EQ (vs().viewRight.get(), 19.0);

    vs().enableScrollWhenPlaying (false);
    // This is 97 % of the way through the view from 9 to 19, further than the 96 % that turned the
    // page above. The view stays put only because following is off.
    vs().setCursorPosition (18.7, true);
    EXPECT_DOUBLE_EQ (vs().viewLeft.get(), 9.0);
}

TEST_F (EditViewStateTest, MarksKeepTheRegionOrdered)
{
    struct Case { double in, out; bool setIn; double t, expectedIn, expectedOut, regionStart, regionEnd; };
    // The two marks may be stored in either order, and only the region runs from the lower to the
    // higher. In the first row, moving the start to 5 leaves markIn at 20 and markOut at 5, for a
    // region of 5 to 20. A start set past the end, or an end set before the start, takes the other
    // mark with it and leaves an empty region, such as 25 to 25.
    const Case cases[] =
    {
        { 10, 20, true,   5,  20,  5,  5, 20 },
        { 10, 20, true,  25,  25, 25, 25, 25 },
        { 10, 20, false, 15,  10, 15, 10, 15 },
        { 10, 20, false,  5,   5,  5,  5,  5 },
        { 10, 20, true,  -4,  20,  0,  0, 20 },
    };

    for (auto& c : cases)
    {
        // These two place one mark each, whereas setMarkIn and setMarkOut below move an edge of
        // the region and may change both.
        vs().setMarkInPosition (c.in);
        vs().setMarkOutPosition (c.out);

        if (c.setIn) vs().setMarkIn (c.t);
        else         vs().setMarkOut (c.t);

        EXPECT_EQ (vs().markIn.get(), c.expectedIn) << c.t;
        EXPECT_EQ (vs().markOut.get(), c.expectedOut) << c.t;
        EXPECT_EQ (vs().getMarkedRegion(), juce::Range<double> (c.regionStart, c.regionEnd)) << c.t;
    }

    vs().setMarkOutPosition (1.0e9);
    // A mark can lie at most 129600 s, or 36 hours, past the end of the edit, and not before 0.
    EXPECT_EQ (vs().markOut.get(), edit->getLength() + 129600.0);
    vs().setMarkInPosition (-1.0);
    EXPECT_EQ (vs().markIn.get(), 0.0);
}

TEST_F (EditViewStateTest, ZoomToFitWithoutClips)
{
    vs().zoomToFitHorizontally();
    EXPECT_DOUBLE_EQ (vs().viewLeft.get(), -1.0);
    EXPECT_DOUBLE_EQ (vs().viewRight.get(), 3.0);
}

TEST_F (EditViewStateTest, BestSnapTypeFollowsFormatAndZoom)
{
    // The family is compared with the type of the snap format, and a level of -1 is not checked.
    // The frame rate takes part in the choice: "frames" gives family 3 at 25 fps and 4 at 30, but
    // at 29 the same family as "barsbeats".
    struct Case { const char* format; int fps; double secondsPerPixel; int family, level; };
    const Case cases[] =
    {
        { "frames",    29, 0.05,   1, -1 },
        { "frames",    25, 0.001,  3,  1 },    // a frame is 40 pixels wide
        { "frames",    30, 1.0e6,  4, 12 },    // nothing is wide enough: the highest frame level
        { "millisecs",  0, 1.0e6,  0, 12 },
        { "barsbeats",  0, 1.0e6,  1, 18 },
    };

    for (auto& c : cases)
    {
        edit->state.setProperty (ModelIds::timecodeFormat, c.format, nullptr);
        edit->state.setProperty (ModelIds::fps, c.fps, nullptr);
        // The view ends at 48 hours at most: very coarse scales come from a narrow width.
        const double viewEnd = std::min (172800.0, c.secondsPerPixel * 1000.0);
        vs().setVisibleTimeRange (false, 0.0, viewEnd);
        // Called for its effect of setting the width. A scale of 0.05 gives a view of 50 s and
        // 1000 pixels, while 1.0e6 is held at 172800 s and its width of 0.17 is cut to 0.
        vs().getSecondsPerPixel ((int) (viewEnd / c.secondsPerPixel));
        auto snap = vs().getBestSnapType();
        EXPECT_EQ ((int) snap.format.type, c.family) << c.format << " " << c.fps;

        if (c.level >= 0)
        {
            EXPECT_EQ (snap.level, c.level) << c.format << " " << c.fps;
        }
    }
}

TEST_F (EditViewStateTest, BestSnapTypeChoosesTheFirstLevelWiderThanTwelvePixels)
{
    edit->state.setProperty (ModelIds::timecodeFormat, "millisecs", nullptr);
    vs().setVisibleTimeRange (false, 0.0, 10.0);
    vs().getSecondsPerPixel (1000);   // 10 ms a pixel
    auto snap = vs().getBestSnapType();
    auto* tempo = edit->getTempoSequence().getTempo (0);
    ASSERT_NE (tempo, nullptr);

    // Dividing by 0.01 s a pixel turns the interval into pixels, so it has to be longer than 0.12
    // s.
    EXPECT_GT (snap.getIntervalTime (*tempo, false) / 0.01, 12.0);

    // The next finer level must be too narrow, or the chosen one would not be the first that fits.
    // Level 0 has no finer one to compare.
    if (snap.level > 0)
    {
        EXPECT_LE (SnapResolution (snap.format, snap.level - 1).getIntervalTime (*tempo, false) / 0.01, 12.0);
    }

    // A change of the timecode format drops the cached answer.
    edit->state.setProperty (ModelIds::timecodeFormat, "barsbeats", nullptr);
    EXPECT_TRUE (vs().getBestSnapType().format.isBarsBeats());
}

TEST_F (EditViewStateTest, ZoomHistoryRecordsZoomsOnlyAndIsBounded)
{
    auto& history = *vs().zoomHistory;
    vs().setVisibleTimeRange (false, 0.0, 40.0);
    history.addCurrentState();
    vs().setVisibleTimeRange (false, 0.0, 20.0);
    history.addCurrentState();
    vs().setVisibleTimeRange (false, 5.0, 25.0);   // scroll only
    history.addCurrentState();
    // Three calls but two states: going from 0 to 20 on to 5 to 25 keeps the length of 20 s, so it
    // is no zoom.
    EXPECT_EQ (history.states.size(), 2u);

    vs().setVisibleTimeRange (false, 0.0, 10.0);
    history.addCurrentState();
    // Goes back from the third state to the second, which still holds 0 to 20 and not the range
    // scrolled to afterwards.
    history.restoreState (history.currentIndex - 1);
    EXPECT_EQ (vs().viewLeft.get(), 0.0);
    EXPECT_EQ (vs().viewRight.get(), 20.0);
    // An index outside the list is ignored and leaves the current one at 1.
    history.restoreState (-1);
    EXPECT_EQ (history.currentIndex, 1);

    for (int i = 0; i < 150; ++i)
    {
        vs().setVisibleTimeRange (false, 0.0, 1.0 + i);
        history.addCurrentState();
    }

    // The oldest states are dropped to stay at 101, so the newest, ending at 150, is at index 100.
    EXPECT_EQ (history.states.size(), 101u);
    EXPECT_EQ (history.states.back().viewRight, 150.0);
    EXPECT_EQ (history.currentIndex, 100);
}

TEST_F (EditViewStateTest, InsertPointSkipsMarkerTracksAndSnapsAwayFromTheCursor)
{
    auto* audio = edit->getTracksOfType<AudioTrack>().getFirst();
    ASSERT_NE (audio, nullptr);
    auto* marker = edit->getMarkerTrack (0);
    ASSERT_NE (marker, nullptr);

    edit->state.setProperty (ModelIds::timecodeFormat, "millisecs", nullptr);
    vs().setVisibleTimeRange (false, 0.0, 1000.0);
    // 1000 s over 10 pixels makes 100 s a pixel.
    vs().getSecondsPerPixel (10);   // a coarse grid

    vs().setCursorPosition (12.3, false);
    // A marker track can't take the insertion, so the audio track has to be chosen in its place.
    vs().insertPointTrackID = marker->itemID;

    Track::Ptr track;
    double time = -1.0;
    vs().chooseInsertPoint (track, time, false, false);
    EXPECT_EQ (track.get(), audio);
    EXPECT_EQ (time, 12.3);   // equal to the cursor: not snapped

    // Only 0.4 s from the cursor, but no longer equal to it, so this time is rounded to the grid.
    vs().insertPointTime = 12.3 + 0.4;
    vs().chooseInsertPoint (track, time, false, false);
    auto snap = vs().getBestSnapType();
    EXPECT_EQ (time, snap.roundTime (edit->getTempoSequence(), false, 12.7, 0.4999999999));
    EXPECT_NE (time, 12.7);
}

TEST_F (EditViewStateTest, SelectedTrackBecomesTheInsertTrackUnsnapped)
{
    auto* first = edit->getTracksOfType<AudioTrack>().getFirst();
    auto* second = edit->insertNewAudioTrack (TrackPlacement ({}, first->itemID), nullptr);
    ASSERT_NE (second, nullptr);
    ASSERT_EQ (edit->getTracksOfType<AudioTrack>().getLast(), second);
    SelectionManager sm;
    // Ties the selection to this view state, so that chooseInsertPoint can find the selected
    // track.
    sm.editViewState = &vs();
    sm.select (second, false);

    vs().insertPointTime = 7.77;
    Track::Ptr track;
    double time = 0;
    vs().chooseInsertPoint (track, time, false, false);
    EXPECT_EQ (track.get(), second);
    EXPECT_EQ (time, 7.77);

    // Ignoring the selected track, afterSelection without selected clips uses the cursor.
    vs().setCursorPosition (3.0, false);
    // Cleared so that the track can't come from an earlier choice, which leaves the first audio
    // track as the fallback.
    vs().insertPointTrackID = {};
    vs().chooseInsertPoint (track, time, true, true);
    EXPECT_EQ (track.get(), first);
    EXPECT_EQ (time, 3.0);
}

TEST_F (EditViewStateTest, SwitchesTellTheControlSurfacesOfThisEdit)
{
    quorvelle_test::ScopedTestSurfaces surfaces;
    auto& surface = surfaces.add();

    // Not followed by the surfaces: they hear nothing.
    vs().setSnapToTimecode (true);
    EXPECT_TRUE (surface.callsStartingWith ("snap").isEmpty());

    // From here on the surfaces follow this view state, so its switches are passed on to them.
    surfaces.manager().setCurrentEdit (&vs(), nullptr);
    vs().setSnapToTimecode (false);
    vs().setLoopPlayback (true);
    vs().setLoopPlayback (true);   // unchanged: nothing
    EXPECT_EQ (surface.callsStartingWith ("snap"), juce::StringArray ("snap 0"));
    EXPECT_EQ (surface.callsStartingWith ("loop"), juce::StringArray ("loop 1"));

    bool stopped = false;
    // Changing the loop switch during a recording has to stop the recording first, through the
    // hook that keeps it, and the switch must still change.
    edit->transportHooks.isRecording = [] { return true; };
    edit->transportHooks.stopKeepingRecording = [&] { stopped = true; };
    vs().setLoopPlayback (false);
    EXPECT_TRUE (stopped);
    EXPECT_FALSE (vs().loopPlayback.get());
}

TEST_F (EditViewStateTest, ABurstOfCursorMovesAppliesTheAutomationAtTheLastPosition)
{
    // A volume that rises from 0.2 at 0 s to 0.7 at 1 s.
    auto* track = edit->getTracksOfType<AudioTrack>().getFirst();
    auto f = track->getFilterList()->insertFilter (VolumeAndPanFilter::create(), -1);
    auto* vp = dynamic_cast<VolumeAndPanFilter*> (f.get());
    ASSERT_NE (vp, nullptr);
    vp->volumeParameter->getCurve().addPoint (0.0, 0.2f, 0.0f);
    vp->volumeParameter->getCurve().addPoint (1.0, 0.7f, 0.0f);
    // The curve becomes active only once the message loop has run, so the cursor may not be moved
    // before that.
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return vp->hasActiveAutomation(); }, 2000));

    // No messages are handled between these moves, so the timer can't fire until the wait below.
    for (int i = 1; i <= 5; ++i)
        vs().setCursorPosition (i * 0.1, false);

    // The one-shot timer fires once the moves stop: the cursor's last place counts.
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return vp->getLastTime() == 0.5; }, 2000));
    // Half way along the curve: 0.2 + 0.5 * 0.5 = 0.45.
    EXPECT_NEAR (vp->volumeParameter->getCurrentValue(), 0.45f, 1.0e-5f);
}
