// The shared actions that nudge clips, flip settings, zoom and scroll the view, show panels
// and insert tempo changes, run on the current edit of the stand-in call-outs.

#include <quorvelle_TestSupport.h>

#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/model/clips/quorvelle_Clip.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditMidiSync.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_ClipInsertion.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_EngineActions.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

using namespace quorvelle_engine;
using namespace quorvelle_test;

namespace
{
    // The actions take no edit or selection as arguments: they find both through the shared
    // call-outs. The fixture therefore points the call-outs at its own edit and selection before a
    // test and clears them afterwards.
    class EngineViewActionsTest  : public EditTest
    {
    protected:
        void SetUp() override
        {
            EditTest::SetUp();
            edit->getTransportControl();
            TestCallouts::get().currentEdit = edit.get();
            TestCallouts::get().currentSelectionManager = &selection;
            selection.editViewState = &edit->getViewState();
            edit->getViewState().snapToTimecode = false;
            // The callback captures this fixture, so TearDown has to replace it with an empty one
            // before the fixture goes.
            EngineActions::setSnapLevelDisplay ([this] (int ms) { snapLevelDisplays.add (ms); });
        }

        // Everything that refers to the edit is let go before the base class tears down: the
        // selection is emptied first, then its view state pointer and the call-outs are cleared.
        void TearDown() override
        {
            EngineActions::setSnapLevelDisplay ({});
            selection.deselectAll();
            selection.editViewState = nullptr;
            TestCallouts::get().currentEdit = nullptr;
            TestCallouts::get().currentSelectionManager = nullptr;
            EditTest::TearDown();
        }

        // Adds audio tracks until the index exists, so track (2) leaves at least three. Existing
        // tracks are reused, which lets tests call it repeatedly with the same index.
        AudioTrack& track (int index)
        {
            while (edit->getTracksOfType<AudioTrack>().size() <= index)
                edit->insertNewAudioTrack ({}, nullptr);

            return *edit->getTracksOfType<AudioTrack>()[index];
        }

        Clip& clip (int trackIndex, double start, double length)
        {
            auto* c = insertNewClip (track (trackIndex), { start, start + length }, TrackItem::Type::midi, nullptr);
            EXPECT_NE (c, nullptr);
            return *c;
        }

        SelectionManager selection;
        juce::Array<int> snapLevelDisplays;
    };

    // At the new edit's 120 bpm a beat lasts half a second.
    const SnapResolution beats { TimecodeFormat::barsBeats, 9 };
}

TEST_F (EngineViewActionsTest, NudgingInTimeAlwaysLeavesTheGridPointAndMovesOtherClipsByTheSameDistance)
{
    struct Case { double first, second; const char* direction; double expectedFirst, expectedSecond; };
    // The first clip sets the distance: from 1.2 it goes to 1.5, so the second moves by the same
    // 0.3, from 3.0 to 3.3. A first clip already at 0 gives a distance of 0, and the second stays
    // put. Clips are stopped at 0 one by one: with 0.5 and 0.2 the distance is -0.5, but the
    // second moves only 0.2.
    const Case cases[] = {
        { 1.0,  2.2, "right",   1.5, 2.7 },    // on a grid point: to the next one
        { 1.0,  2.2, "left",    0.5, 1.7 },    // and to the previous one
        { 1.2,  3.0, "right",   1.5, 3.3 },    // off the grid: to the next point; the second keeps off it
        { 0.0,  0.3, "left",    0.0, 0.3 },    // nothing before 0
        { 0.5,  0.2, "left",    0.0, 0.0 },    // the second would start before 0
        { 1.0,  2.2, "upright", 1.5, 2.7 },    // "right" is tested before "up"
    };

    for (auto& c : cases)
    {
        auto& a = clip (0, c.first, 0.25);
        auto& b = clip (1, c.second, 0.25);
        // The order matters, because the clip selected first decides the distance. Passing false
        // replaces the selection and true adds to it.
        selection.select (&a, false);
        selection.select (&b, true);

        EngineActions::nudgeSelected (beats, c.direction);

        EXPECT_NEAR (a.getStartTime(), c.expectedFirst, 1.0e-6) << c.first << " " << c.direction;
        EXPECT_NEAR (b.getStartTime(), c.expectedSecond, 1.0e-6) << c.second << " " << c.direction;
        EXPECT_NEAR (a.getLength(), 0.25, 1.0e-9);

        // The clips leave the selection before they leave their tracks, and the next case starts
        // on empty tracks.
        selection.deselectAll();
        a.removeFromParent();
        b.removeFromParent();
    }
}

TEST_F (EngineViewActionsTest, NudgingAcrossTracksMovesOnePlaceInTheTrackListAndStopsAtItsEnd)
{
    track (2);
    const auto tracks = edit->getAllTracks (true);
    juce::Array<AudioTrack*> audio;   // in the order of the track list

    for (auto* t : tracks)
        if (auto* a = dynamic_cast<AudioTrack*> (t))
            audio.add (a);

    // A nudge moves by one place in the whole track list, which may hold other kinds of track. The
    // checks below name audio tracks, so the first two must be neighbours and the last must end
    // the list.
    ASSERT_EQ (tracks.indexOf (audio[1]), tracks.indexOf (audio[0]) + 1);
    ASSERT_EQ (audio.getLast(), tracks.getLast());

    auto& upper = *insertNewClip (*audio[0], { 1.0, 2.0 }, TrackItem::Type::midi, nullptr);
    auto& lower = *insertNewClip (*audio.getLast(), { 3.0, 4.0 }, TrackItem::Type::midi, nullptr);

    selection.select (&upper, false);
    selection.select (&lower, true);

    // The move is all or nothing: upper has room below it, but stays because lower has none.
    EngineActions::nudgeSelected (beats, "down");   // the last track has nothing below it
    EXPECT_EQ (upper.getTrack(), audio[0]);
    EXPECT_EQ (lower.getTrack(), audio.getLast());

    selection.deselectAll();
    selection.select (&upper, false);
    EngineActions::nudgeSelected (beats, "down");
    EXPECT_EQ (upper.getTrack(), audio[1]);

    EngineActions::nudgeSelected (beats, "up");
    EXPECT_EQ (upper.getTrack(), audio[0]);

    // An unknown direction changes neither the time nor the track.
    EngineActions::nudgeSelected (beats, "sideways");
    EXPECT_NEAR (upper.getStartTime(), 1.0, 1.0e-9);
    EXPECT_EQ (upper.getTrack(), audio[0]);
}

TEST_F (EngineViewActionsTest, TheTimecodeFormatStepsRoundTheFiveFormats)
{
    struct Case { const char* format; int fps; int expected; };
    // The formats are numbered 0 to 4 and the action steps to the next, wrapping at the end:
    // millisecs is 0 and gives 1, while 30 frames is 4 and gives 0. At 29 the format reads as 1,
    // the same as bars, so the step gives 2.
    const Case cases[] = {
        { "millisecs", 0,  1 },
        { "bars",      0,  2 },
        { "frames",    24, 3 },
        { "frames",    25, 4 },
        { "frames",    30, 0 },
        { "frames",    29, 2 },    // an odd rate reads as bars and beats
    };

    for (auto& c : cases)
    {
        edit->state.setProperty (ModelIds::timecodeFormat, c.format, nullptr);
        edit->state.setProperty (ModelIds::fps, c.fps, nullptr);
        EngineActions::toggleTimecodeFormat();
        EXPECT_EQ (EditMidiSync::getTimecodeFormat (*edit), c.expected) << c.format << " " << c.fps;
    }
}

TEST_F (EngineViewActionsTest, SettingFlipsChangeTheEditAndTheViewState)
{
    auto& view = edit->getViewState();
    // A ValueTree is a handle to shared data, so this copy sees what the actions write later.
    auto viewTree = edit->state.getOrCreateChildWithName (ModelIds::VIEWSTATE, nullptr);

    struct Case { std::function<void()> action; std::function<bool()> read; };
    // The two settings read from the tree differ when nothing has been stored: punch recording
    // then reads as false, but endToEnd defaults to true, so its first flip has to give false.
    const Case cases[] = {
        { EngineActions::toggleLoop,                       [&] { return view.loopPlayback.get(); } },
        { EngineActions::toggleSnap,                       [&] { return view.snapToTimecode.get(); } },
        { EngineActions::toggleScrollWhenPlaying,          [&] { return view.scrollWhenPlaying.get(); } },
        { EngineActions::toggleClick,                      [&] { return edit->isClickTrackActive(); } },
        { EngineActions::togglePunchRecording,             [&] { return (bool) viewTree.getProperty (ModelIds::recordPunchInOut); } },
        { EngineActions::togglePlayAudioEngineWhenStopped, [&] { return (bool) viewTree.getProperty (ModelIds::endToEnd, true); } },
        { EngineActions::toggleVideoPanel,                 [&] { return view.videoActive.get(); } },
        { EngineActions::toggleInputsPanel,                [&] { return view.inputsVisible.get(); } },
        { EngineActions::togglePluginsPanel,               [&] { return view.filtersVisible.get(); } },
    };

    int i = 0;

    for (auto& c : cases)
    {
        const bool before = c.read();
        c.action();
        EXPECT_EQ (c.read(), ! before) << i;
        // The second flip proves that the action toggles and does not just set a value, whatever
        // the setting was at first.
        c.action();
        EXPECT_EQ (c.read(), before) << i;
        ++i;
    }
}

TEST_F (EngineViewActionsTest, AllPanelsShowOnlyWhenAllThreeWereHidden)
{
    auto& view = edit->getViewState();
    view.sidePanelsShown = false;
    view.controlsVisible = false;
    // One visible panel is enough to make the first toggle hide all three instead of showing the
    // other two.
    view.filtersVisible = true;

    EngineActions::toggleAllPanels();
    EXPECT_FALSE (view.sidePanelsShown.get() || view.controlsVisible.get() || view.filtersVisible.get());

    EngineActions::toggleAllPanels();
    EXPECT_TRUE (view.sidePanelsShown.get() && view.controlsVisible.get() && view.filtersVisible.get());
}

TEST_F (EngineViewActionsTest, ZoomingKeepsThePlayPositionJustInsideAndShowsTheSnapLevel)
{
    auto& view = edit->getViewState();

    // Factor 0.86 about the cursor; its margin is 0.025 x 0.86 x the old width.
    struct Case { double left, right, cursor; bool in; double expectedLeft, expectedRight; };
    // With the cursor at 15, each edge keeps 0.86 of its distance: 15 - 5 x 0.86 = 10.7. With the
    // cursor at 30, scaling gives 12.8 to 21.4, which leaves it outside, so the view shifts until
    // its right edge is 0.215 past the cursor, at 30.215. Zooming out uses 1.14, not 1 / 0.86, so
    // zooming in and then out does not restore the width: 10 becomes 8.6, then 9.804.
    const Case cases[] = {
        { 10.0, 20.0, 15.0, true,  10.7,   19.3 },
        { 10.0, 20.0, 30.0, true,  21.615, 30.215 },
        { 10.0, 20.0, 15.0, false, 9.3,    20.7 },
    };

    for (auto& c : cases)
    {
        view.setVisibleTimeRange (false, c.left, c.right);
        view.cursorPosition = c.cursor;
        c.in ? EngineActions::zoomIn() : EngineActions::zoomOut();
        EXPECT_NEAR (view.viewLeft.get(), c.expectedLeft, 1.0e-5) << c.cursor << c.in;
        EXPECT_NEAR (view.viewRight.get(), c.expectedRight, 1.0e-5) << c.cursor << c.in;
    }

    // The fixture's callback adds one entry per report, so each of the three zooms must report
    // exactly once.
    EXPECT_EQ (snapLevelDisplays, juce::Array<int> ({ 500, 500, 500 }));
}

TEST_F (EngineViewActionsTest, ScrollingShiftsTheViewByATenthAndTheTracksByThirtyPixels)
{
    auto& view = edit->getViewState();
    // The view is 10 seconds wide, so one step is 1 second: left gives 19 to 29, and two steps
    // right then give 21.
    view.setVisibleTimeRange (false, 20.0, 30.0);
    view.cursorPosition = 25.0;

    EngineActions::scrollTracksLeft();
    EXPECT_NEAR (view.viewLeft.get(), 19.0, 1.0e-9);
    EXPECT_NEAR (view.viewRight.get(), 29.0, 1.0e-9);
    EngineActions::scrollTracksRight();
    EngineActions::scrollTracksRight();
    EXPECT_NEAR (view.viewLeft.get(), 21.0, 1.0e-9);

    // Eight tracks give the track area enough height to be scrolled away from its top.
    for (int i = 0; i < 8; ++i)
        track (i);

    // The track area scrolls between its top (0) and further down (negative).
    view.scrollToTrackIndex (0, false, -60.0);
    // The position reached is read back, not assumed to be -60; the steps below are measured from
    // it.
    const double top = view.trackTop.get();
    ASSERT_LT (top, 0.0);
    EngineActions::scrollTracksDown();
    // Scrolling down raises trackTop towards 0, so the start must be at least 30 pixels from the
    // top for a full step.
    EXPECT_NEAR (view.trackTop.get(), top + 30.0, 1.0e-9);
    EngineActions::scrollTracksUp();
    EXPECT_NEAR (view.trackTop.get(), top, 1.0e-9);
}

TEST_F (EngineViewActionsTest, TempoChangesGoOnTheNearestBeatAndStopAtOneHundredAndTwentyEight)
{
    auto& view = edit->getViewState();
    auto& tempos = edit->getTempoSequence();
    ASSERT_EQ (tempos.getNumTempos(), 1);

    view.cursorPosition = 1.2;   // 2.4 beats: the nearest beat is the second
    EngineActions::insertTempoChange();
    ASSERT_EQ (tempos.getNumTempos(), 2);
    EXPECT_EQ (tempos.getTempo (1)->getStartBeat(), 2);
    EXPECT_TRUE (selection.isSelected (tempos.getTempo (1)));

    // Starting with two tempos, the loop adds 125 on beats 4, 6 and so on up to 252. Even beats
    // from 4 avoid the tempo already on beat 2, and the later insertions at 400 and 410 lie clear
    // of them all.
    for (int beat = 4; tempos.getNumTempos() < 127; beat += 2)
        ASSERT_NE (tempos.insertTempo (tempos.beatsToTime (beat), nullptr), nullptr);

    view.cursorPosition = tempos.beatsToTime (400.0);
    EngineActions::insertTempoChange();
    EXPECT_EQ (tempos.getNumTempos(), 128);
    // The tempo that brings the count to 128 is still accepted without a warning; the limit
    // refuses only the next one.
    EXPECT_TRUE (TestCallouts::get().warningsShown.isEmpty());

    // Beat 410 holds no tempo yet, so the refusal comes from the count and not from a clash of
    // positions.
    view.cursorPosition = tempos.beatsToTime (410.0);
    EngineActions::insertTempoChange();
    EXPECT_EQ (tempos.getNumTempos(), 128);
    EXPECT_EQ (TestCallouts::get().warningsShown, juce::StringArray ("Can't insert tempo: There are already too many tempos in this edit!"));
}
