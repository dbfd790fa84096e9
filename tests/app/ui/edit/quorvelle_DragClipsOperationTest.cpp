// Clip drags on a real edit in an edit window: the arithmetic of every drag kind (trims,
// slips, edge moves, whole moves, stretches) with its limits, grid and neighbour snapping,
// moves across tracks, copies, one undo step per drag, Escape, and clips whose file is gone.

#include "quorvelle_TrackListTestSupport.h"
#include "quorvelle_StripWindowTestSupport.h"

#include <ui/edit/DragClipsOperation.h>
#include <ui/edit/trackitems/AudioStripBase.h>
#include <ui/edit/trackitems/StripComponentButtons.h>
#include <ui/PreviewManager.h>
#include <ui/edit/trackitems/TrackItemComponent.h>

#include <quorvelle_engine/model/clips/quorvelle_AudioClipBase.h>
#include <quorvelle_engine/model/clips/quorvelle_WaveAudioClip.h>
#include <quorvelle_engine/model/clips/quorvelle_MarkerClip.h>
#include <quorvelle_engine/model/tracks/quorvelle_ClipInsertion.h>
#include <quorvelle_engine/model/tracks/quorvelle_MarkerTrack.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;
using namespace DraggerButtonTypes;

namespace
{
    // The scale of the lanes, 50 pixels to a second. Times that are multiples of 0.02 s fall on
    // whole pixels, so the pointer can reach them exactly; 16 pixels are 0.32 s and 18 are 0.36 s.
    constexpr double secondsPerPixel = 0.02;
}

// Runs real drag operations on clips of a real edit, driven by made-up mouse events. A test calls
// makeWindow, adds clips, then goes through startDrag, one or more dragTo steps and finishDrag,
// whose destruction of the operation is the release that commits the drag. Each clip is added with
// a cleared undo history, so a later canUndo speaks of the drag alone. The modifier keys and the
// user settings are shared by the whole process, so what a test changes there has to be put back.
class DragClipsTest  : public TrackListTest
{
protected:
    void SetUp() override
    {
        TrackListTest::SetUp();
        sourceFile = temp.folder.getChildFile ("Ten.wav");
        quorvelle_test::getGeneratedWaveFile (1, { 44100.0, 16, 10.0 }).copyFileTo (sourceFile);
        UserSettings::getInstance().snapToNeighbouringClips = false;
    }

    void TearDown() override
    {
        op.reset();
        for (auto* c : standIns)
            delete c;
        standIns.clear();
        window.reset();
        // Destroying the window has already deleted the list, so this pointer gives it up and does
        // not delete it a second time.
        list.release();   // owned by the window
        UserSettings::getInstance().snapToNeighbouringClips = false;
        TrackListTest::TearDown();

        if (auto* m = TrackItemComponentManager::getInstanceWithoutCreating())
            m->timerCallback();   // the purge of the components without a lane
    }

    /** The strip buttons bar of the clip's component in its lane. */
    StripComponentButtons* barOf (Clip& c)
    {
        // The lane's components follow the model late, so they are brought up to date before the
        // search for the clip's one.
        list->repaintAndUpdateClipPositions();

        for (auto* child : laneOf (*c.getTrack()).getChildren())
            if (auto* comp = dynamic_cast<TrackItemComponent*> (child); comp != nullptr && comp->getItemPointer() == &c)
            {
                // The bar is the component's overlay and has to be created before it can be asked
                // for. The cast gives null if the overlay is of another kind.
                comp->createOverlay();
                return dynamic_cast<StripComponentButtons*> (comp->getOverlayComponent());
            }

        return nullptr;
    }

    /** An edit of audio tracks in an edit window whose lanes show 0.02 s per pixel. */
    void makeWindow (int numAudioTracks)
    {
        makeEdit (numAudioTracks);
        // Drops the list that came with the edit: these tests need one that sits inside an edit
        // window.
        list.reset();
        window = std::make_unique<StripWindow> (*edit, edit->getViewState(), edit->getTransportControl(), selection.get());
        auto holder = std::make_unique<TrackComponentHolder> (*edit, edit->getViewState(), *selection);
        auto* tracks = holder.get();
        tracks->setEditWindow (window.get());
        // The window takes ownership here. The callback keeps a bare pointer, which is good for as
        // long as the window holds the list.
        window->setTrackList (std::move (holder), [tracks] { return juce::Range<int> (tracks->getClipLeft(), tracks->getClipRight()); });
        // The base class's helpers look for the list here, so for a while two smart pointers hold
        // the same object. TearDown settles that with release().
        list.reset (tracks);
        window->setBounds (0, 0, 1600, 800);
        // The grid is off unless a test turns it on, so that clips land exactly where the pointer
        // takes them.
        edit->getViewState().snapToTimecode = false;
        layOut();
    }

    // Sets the view so that one pixel is 0.02 s: a lane 1000 pixels wide shows 0 to 20 s. It must
    // run again after rows are added. A failed assertion here leaves this method but does not stop
    // the test that called it.
    void layOut()
    {
        auto& lane = laneOf (*audioTracks()[0]);
        edit->getViewState().setVisibleTimeRange (false, 0.0, lane.getWidth() * secondsPerPixel);
        // Carries out the pending change of the view now, since no message loop runs between the
        // steps of a test.
        window->treeWatcher->handleUpdateNowIfNeeded();
        list->repaintAndUpdateClipPositions();
        ASSERT_NEAR (lane.getEndTime() - lane.getStartTime(), lane.getWidth() * secondsPerPixel, 1.0e-9);
        ASSERT_GT (lane.getWidth(), 800);
    }

    TrackItemHolder& laneOf (Track& t)      { return rowOf (t).getTrackItemHolder(); }

    /** A wave clip of the ten-second file (or of the given file). */
    WaveAudioClip* addClip (AudioTrack& track, double start, double length, double offset, juce::File file = {})
    {
        // Builds the clip as bare state without an undo manager; the track makes the clip object
        // from it, and that is picked up as the last in its list.
        auto v = newClipState ("wave", "Clip " + juce::String (track.getClips().size() + 1), start, length);
        v.setProperty (ModelIds::offset, offset, nullptr);
        track.state.appendChild (v, nullptr);
        auto* clip = dynamic_cast<WaveAudioClip*> (track.getClips().getLast());

        if (clip != nullptr)
            clip->setSourceItemFile (file == juce::File() ? sourceFile : file);

        // Setting the source may have been recorded, and a drag's undo step has to stand alone in
        // the history.
        edit->getUndoManager().clearUndoHistory();
        return clip;
    }

    /** A stand-in for the clip's strip in its lane, where the lane would put it. */
    juce::Component& standInFor (Clip& c)
    {
        // A plain component from the clip's start to its end, enough for an operation that needs a
        // component in the lane to be pressed. It stays alive until TearDown, so it outlasts the
        // drag made with it.
        auto& lane = laneOf (*c.getTrack());
        auto* comp = new juce::Component();
        standIns.add (comp);
        lane.addAndMakeVisible (comp);
        comp->setBounds (lane.timeToX (c.getStartTime()), 0, lane.timeToX (c.getEndTime()) - lane.timeToX (c.getStartTime()), lane.getHeight());
        return *comp;
    }

    /** The screen point over a time of a track's lane. */
    juce::Point<int> pointAt (Track& t, double time)
    {
        // Counts pixels from the lane's left edge, which is right just while the view starts at 0
        // s: 7 s gives x = 350.
        auto& lane = laneOf (t);
        return lane.localPointToGlobal (juce::Point<int> (juce::roundToInt (time / secondsPerPixel), lane.getHeight() / 2));
    }

    /** Starts a drag of the clip with a press over the time (in its lane). */
    void startDrag (Clip& c, double pressTime, DraggerButtonType type, bool stretch = false, juce::ModifierKeys mods = {})
    {
        // The press is worked out in the lane and then turned into the component's coordinates,
        // which is what a mouse event carries. The previous drag must be finished before this is
        // called: the new operation is made before the assignment destroys the old one.
        auto& comp = standInFor (c);
        auto& lane = laneOf (*c.getTrack());
        const auto local = comp.getLocalPoint (&lane, juce::Point<int> (juce::roundToInt (pressTime / secondsPerPixel), lane.getHeight() / 2)).toFloat();
        op = std::make_unique<DragClipsOperation> (comp, c, *window, makeMouseEvent (comp, local, mods.withFlags (juce::ModifierKeys::leftButtonModifier)), type, stretch);
    }

    juce::String dragTo (Track& t, double time)
    {
        // Passes the operation's own restoreEachStep, so a drag that works from its records does
        // so at each step here as well. The result is the hint text, empty if there is nothing new
        // to show.
        return op->drag (pointAt (t, time), op->restoreEachStep);
    }

    // Destroying the operation is the release: it applies the last step and closes the undo step,
    // unless the drag was cancelled.
    void finishDrag()   { op.reset(); }

    juce::File sourceFile;
    std::unique_ptr<StripWindow> window;
    // The drag under way, or null between drags.
    std::unique_ptr<DragClipsOperation> op;
    // Bare pointers that this fixture owns; TearDown deletes them after the operation is gone.
    juce::Array<juce::Component*> standIns;
};

//==============================================================================
struct TrimCase
{
    // One drag by delta seconds, and the start, length and offset the clip must have after it. The
    // clip begins each case at 4 s with length 4 s and offset 5 s.
    DraggerButtonType type;
    double delta;
    double start, length, offset;
};

// The values follow from what each kind keeps fixed. trimStart keeps the end and the sound in
// place, so -3 s gives start 1, length 7, offset 2. trimStartWithContents keeps the offset, so the
// length can grow to just 10 - 5 = 5 s. trimEndWithContents keeps offset plus length at 9, so -2 s
// gives length 2 and offset 7. slipContents changes the offset alone, against the movement and
// within 0 to 6 s. moveEdges shifts start and offset together, so +3 s stops at +1 s, where the
// offset reaches 6.
TEST_F (DragClipsTest, EveryInPlaceDragMovesTheClipWithinItsSourceAndItsMinimumLength)
{
    // The clip plays 5 s .. 9 s of the ten-second file from 4 s to 8 s; 18 pixels are 0.36 s.
    const TrimCase cases[] =
    {
        { trimStart,              -3.0,  1.0,  7.0,  2.0 },
        { trimStart,              -6.0,  0.0,  8.0,  1.0 },    // stopped at time 0
        { trimStart,               1.0,  5.0,  3.0,  6.0 },
        { trimStart,              10.0,  7.64, 0.36, 8.64 },   // stopped at 18 pixels of length
        { trimStartWithContents,  -3.0,  3.0,  5.0,  5.0 },    // stopped where the source ends
        { trimStartWithContents,   1.0,  5.0,  3.0,  5.0 },
        { markerStart,            -3.0,  3.0,  5.0,  5.0 },
        { trimEnd,                 5.0,  4.0,  5.0,  5.0 },    // stopped at the source's end
        { trimEnd,                -1.0,  4.0,  3.0,  5.0 },
        { trimEnd,               -10.0,  4.0,  0.36, 5.0 },
        { markerEnd,              -1.0,  4.0,  3.0,  5.0 },
        { trimEndWithContents,     1.0,  4.0,  5.0,  4.0 },    // the contents stay tied to the end
        { trimEndWithContents,    -2.0,  4.0,  2.0,  7.0 },
        { trimEndWithContents,     6.0,  4.0,  5.0,  4.0 },
        { slipContents,            1.0,  4.0,  4.0,  4.0 },
        { slipContents,           -2.0,  4.0,  4.0,  6.0 },    // offset at most maxLength - length
        { slipContents,            6.0,  4.0,  4.0,  0.0 },
        { moveEdges,               1.0,  5.0,  4.0,  6.0 },
        { moveEdges,               3.0,  5.0,  4.0,  6.0 },    // the start stays where the contents allow
        { moveEdges,              -2.0,  2.0,  4.0,  3.0 },
        { moveEdges,              -6.0,  0.0,  4.0,  1.0 },
        { wholeItem,               2.0,  6.0,  4.0,  5.0 },
        { wholeItem,              -6.0,  0.0,  4.0,  5.0 },
        { toggleLoop,              2.0,  4.0,  4.0,  5.0 },    // click buttons never drag
        { clipEffectsMenu,         2.0,  4.0,  4.0,  5.0 },
    };

    makeWindow (1);
    auto& track = *audioTracks()[0];
    auto* clip = addClip (track, 4.0, 4.0, 5.0);
    ASSERT_NE (clip, nullptr);
    // The limits in the table are worked out from these ten seconds, so they hold just if the clip
    // knows its source's length.
    ASSERT_NEAR (clip->getMaxLength(), 10.0, 1.0e-3);

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("type " + juce::String (c.type) + " by " + juce::String (c.delta));
        // The press is in the middle of the clip for each kind. What counts is the distance from
        // the press, not whether it lies on an edge.
        startDrag (*clip, 6.0, c.type);
        dragTo (track, 6.0 + c.delta * 0.5);   // a step on the way is replaced by the last
        dragTo (track, 6.0 + c.delta);
        EXPECT_NEAR (clip->getStartTime(), c.start, 1.0e-6);
        EXPECT_NEAR (clip->getLength(), c.length, 1.0e-6);
        EXPECT_NEAR (clip->getOffset(), c.offset, 1.0e-6);

        finishDrag();
        // The same values once more, because the release must not alter what the last step showed.
        EXPECT_NEAR (clip->getStartTime(), c.start, 1.0e-6);
        EXPECT_NEAR (clip->getLength(), c.length, 1.0e-6);
        EXPECT_NEAR (clip->getOffset(), c.offset, 1.0e-6);

        // The whole drag is one undo step.
        edit->getUndoManager().undo();
        EXPECT_NEAR (clip->getStartTime(), 4.0, 1.0e-9);
        EXPECT_NEAR (clip->getLength(), 4.0, 1.0e-9);
        EXPECT_NEAR (clip->getOffset(), 5.0, 1.0e-9);
        // Nothing else to undo means that neither the step on the way nor the release added a step
        // of its own.
        EXPECT_FALSE (edit->getUndoManager().canUndo());
        // Also drops what could be redone, so the next case starts with an empty history.
        edit->getUndoManager().clearUndoHistory();
    }
}

TEST_F (DragClipsTest, ADragOfSeveralClipsMovesThemAllByTheSameAmountAndNoneBeforeZero)
{
    makeWindow (1);
    auto& track = *audioTracks()[0];
    auto* a = addClip (track, 2.0, 2.0, 0.0);
    auto* b = addClip (track, 6.0, 2.0, 1.0);
    // The flag says whether to add to the selection: the first call replaces it, the second adds
    // to it.
    selection->select (a, false);
    selection->select (b, true);

    startDrag (*b, 7.0, wholeItem);
    // The pointer asks for -5 s but a has 2 s of room on its left, so both move by -2 s and keep
    // their 4 s distance.
    dragTo (track, 7.0 - 5.0);     // b would reach 1 s, a -3 s: both stop when a is at 0
    finishDrag();
    EXPECT_NEAR (a->getStartTime(), 0.0, 1.0e-6);
    EXPECT_NEAR (b->getStartTime(), 4.0, 1.0e-6);

    // With a at 0 no clip may move left at all; to the right both move.
    startDrag (*b, 5.0, moveEdges);
    dragTo (track, 5.0 - 3.0);
    EXPECT_NEAR (a->getStartTime(), 0.0, 1.0e-6);
    EXPECT_NEAR (b->getStartTime(), 4.0, 1.0e-6);
    EXPECT_NEAR (b->getOffset(), 1.0, 1.0e-6);
    dragTo (track, 5.0 + 0.5);
    finishDrag();
    EXPECT_NEAR (a->getStartTime(), 0.5, 1.0e-6);
    EXPECT_NEAR (a->getOffset(), 0.5, 1.0e-6);
    EXPECT_NEAR (b->getStartTime(), 4.5, 1.0e-6);
    EXPECT_NEAR (b->getOffset(), 1.5, 1.0e-6);
}

TEST_F (DragClipsTest, GridSnappingFollowsTheViewAndIsInvertedByCtrlWhileAltSnapsToNeighbours)
{
    makeWindow (1);
    auto& track = *audioTracks()[0];
    auto* a = addClip (track, 4.0, 4.0, 0.0);
    addClip (track, 10.0, 2.0, 0.0);
    auto& vs = edit->getViewState();

    // The grid depends on the zoom, and with it on the lane's width, so its step is asked for and
    // not written down as a number.
    const auto grid = vs.getBestSnapType();
    auto* tempo = edit->getTempoSequence().getTempoAt (0.0);
    ASSERT_NE (tempo, nullptr);
    const double step = grid.getIntervalTime (*tempo, false);
    // Above 0.05 s, 0.3 of a step is more than the 0.01 s tolerance used below, so a snapped and
    // an unsnapped start can be told apart.
    ASSERT_GT (step, 0.05);
    ASSERT_LT (step, 2.0);

    struct SnapCase { bool gridOn; juce::ModifierKeys mods; double delta; double expectedStart; };
    const double off = 0.3 * step;   // a movement that lies off the grid
    const double onGrid = 4.0 + std::round ((4.0 + off) / step) * step - 4.0;

    const SnapCase cases[] =
    {
        { false, {},                                 off,  4.0 + off },
        { true,  {},                                 off,  onGrid },
        { true,  juce::ModifierKeys::ctrlModifier,   off,  4.0 + off },   // ctrl turns snapping off
        { false, juce::ModifierKeys::ctrlModifier,   off,  onGrid },      // and on
        { false, juce::ModifierKeys::altModifier,    1.8,  6.0 },         // end 9.8 meets 10 within 16 px
        { false, juce::ModifierKeys::altModifier,    1.5,  5.5 },         // 0.5 s away: too far
        { false, {},                                 1.8,  5.8 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.delta) + (c.gridOn ? " grid" : "") + (c.mods.isCtrlDown() ? " ctrl" : "")
                        + (c.mods.isAltDown() ? " alt" : ""));
        vs.snapToTimecode = c.gridOn;
        startDrag (*a, 5.0, wholeItem);
        // The keys go down after the press, which had none. Ctrl therefore changes the snapping
        // and does not turn the drag into a copy.
        juce::ModifierKeys::currentModifiers = c.mods.withFlags (juce::ModifierKeys::leftButtonModifier);
        // The pointer stands on whole pixels, so the distance is rounded to them; that is why the
        // check below allows half a pixel.
        dragTo (track, 5.0 + std::round (c.delta / secondsPerPixel) * secondsPerPixel);
        finishDrag();   // the release applies the last step again, with the keys still held
        juce::ModifierKeys::currentModifiers = {};
        EXPECT_NEAR (a->getStartTime(), c.expectedStart, 0.5 * secondsPerPixel + 1.0e-6);
        edit->getUndoManager().undo();
        // Asserted and not just expected, since the next case measures from 4 s again.
        ASSERT_NEAR (a->getStartTime(), 4.0, 1.0e-9);
    }

    // The user setting snaps to neighbours while the grid snaps, unless shift is held.
    UserSettings::getInstance().snapToNeighbouringClips = true;
    vs.snapToTimecode = true;
    // Trims the end from 8 s. At 9.84 s it is 0.16 s, or 8 pixels, away from the next clip.
    startDrag (*a, 5.0, trimEnd);
    dragTo (track, 5.0 + 1.84);    // end 9.84, nearest grid line and the neighbour at 10
    finishDrag();
    EXPECT_NEAR (a->getEndTime(), 10.0, 1.0e-6);
}

TEST_F (DragClipsTest, ACtrlDragCopyInvertsSnappingOnlyAfterTheKeyWasReleasedOnce)
{
    makeWindow (1);
    auto& track = *audioTracks()[0];
    auto* a = addClip (track, 4.0, 4.0, 0.0);
    auto& vs = edit->getViewState();
    vs.snapToTimecode = true;
    auto* tempo = edit->getTempoSequence().getTempoAt (0.0);
    const double step = vs.getBestSnapType().getIntervalTime (*tempo, false);
    const double off = 0.3 * step;
    // The distance the pointer can really cover, so that the expected start is rounded from the
    // same value as the operation's.
    const double pixelOff = std::round (off / secondsPerPixel) * secondsPerPixel;

    const auto ctrl = juce::ModifierKeys (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::leftButtonModifier);
    startDrag (*a, 5.0, wholeItem, false, ctrl);
    // Ctrl at the press means a copy. While it stays down from then on it belongs to the copy and
    // must not also switch the grid off.
    ASSERT_TRUE (op->isCopying);
    juce::ModifierKeys::currentModifiers = ctrl;
    dragTo (track, 5.0 + pixelOff);
    EXPECT_NEAR (a->getStartTime(), 4.0 + std::round (pixelOff / step) * step, 1.0e-6);   // still snapped

    // Ctrl is let go and pressed again with a step for each state. The extra pixel keeps the two
    // steps from repeating a position, as a repeated one may be passed over.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys::leftButtonModifier;
    dragTo (track, 5.0 + pixelOff + secondsPerPixel);
    juce::ModifierKeys::currentModifiers = ctrl;
    dragTo (track, 5.0 + pixelOff);
    EXPECT_NEAR (a->getStartTime(), 4.0 + pixelOff, 1.0e-6);   // now ctrl inverts
    juce::ModifierKeys::currentModifiers = {};
    finishDrag();

    // The copy stays where the clip lay; the clip itself moved.
    ASSERT_EQ (track.getClips().size(), 2);
    int atOldPlace = 0;

    for (auto* c : track.getClips())
        if (std::abs (c->getStartTime() - 4.0) < 1.0e-9 && c != a)
            ++atOldPlace;

    // One undo has to take away the copy and the movement together.
    EXPECT_EQ (atOldPlace, 1);
    EXPECT_TRUE (selection->isSelected (a));
    edit->getUndoManager().undo();
    EXPECT_EQ (track.getClips().size(), 1);
    EXPECT_NEAR (a->getStartTime(), 4.0, 1.0e-9);
    EXPECT_FALSE (edit->getUndoManager().canUndo());
}

TEST_F (DragClipsTest, ClipsChangeTracksWithThePointerAndLandOnTheNearestTrackThatCanHoldThem)
{
    makeWindow (3);
    auto tracks = audioTracks();
    auto* a = addClip (*tracks[0], 4.0, 2.0, 0.0);

    startDrag (*a, 5.0, wholeItem);
    dragTo (*tracks[2], 7.0);
    finishDrag();
    // The same clip object is now on the other track, so pointers to it stay good after a change
    // of track.
    EXPECT_EQ (a->getTrack(), tracks[2]);
    EXPECT_NEAR (a->getStartTime(), 6.0, 1.0e-6);

    // Shift keeps the time and changes only the track; the hint shows a zero offset.
    startDrag (*a, 7.0, wholeItem);
    // Pressed after the drag has begun, so it acts on the movement and not on the selection.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::shiftModifier | juce::ModifierKeys::leftButtonModifier);
    const auto hint = dragTo (*tracks[1], 9.0);
    finishDrag();
    juce::ModifierKeys::currentModifiers = {};
    EXPECT_EQ (a->getTrack(), tracks[1]);
    // The pointer moved 2 s to the right as well, and shift discards that part.
    EXPECT_NEAR (a->getStartTime(), 6.0, 1.0e-9);
    EXPECT_TRUE (hint.startsWith ("+")) << hint;
    // No digit from 1 to 9 means a duration of zero, whatever the time format looks like.
    EXPECT_FALSE (hint.containsAnyOf ("123456789")) << hint;

    // A folder track cannot hold an audio clip: dragged onto one, the clip stops on the
    // last audio track on the way.
    auto* folder = edit->insertNewFolderTrack (TrackPlacement ({}, tracks[2]->itemID), nullptr, false);
    ASSERT_NE (folder, nullptr);
    // The folder needs a row of its own, and the lanes their scale again, before a point over it
    // can be worked out.
    list->updateTracks();
    layOut();
    edit->getUndoManager().clearUndoHistory();
    startDrag (*a, 7.0, wholeItem);
    dragTo (*folder, 7.0);
    finishDrag();
    EXPECT_EQ (a->getTrack(), tracks[2]);
}

TEST_F (DragClipsTest, TheHintIsASignedDurationOfTheEditsTimeFormat)
{
    makeWindow (1);
    auto& track = *audioTracks()[0];
    auto* a = addClip (track, 4.0, 4.0, 0.0);
    // Two beats each way are a round duration in bars and beats at any tempo, so the two hints
    // differ in their sign alone.
    const double beat = 60.0 / edit->getTempoSequence().getBpmAt (0.0);

    startDrag (*a, 5.0, wholeItem);
    const auto forward = dragTo (track, 5.0 + 2.0 * beat);
    const auto back = dragTo (track, 5.0 - 2.0 * beat);
    const auto same = dragTo (track, 5.0 - 2.0 * beat);
    finishDrag();
    EXPECT_TRUE (forward.startsWith ("+")) << forward;
    EXPECT_TRUE (back.startsWith ("-")) << back;
    EXPECT_EQ (same, juce::String());   // a repeated position shows nothing new
    EXPECT_EQ (forward.substring (1), back.substring (1));

    // Changed between drags; the next one has to show its 6.5 - 5 = 1.5 s in the new format.
    edit->state.setProperty (ModelIds::timecodeFormat, "millisecs", nullptr);
    startDrag (*a, 5.0, wholeItem);
    const auto seconds = dragTo (track, 6.5);
    finishDrag();
    EXPECT_EQ (seconds, "+" + TimecodeFormat::getBarsBeatsString (TimecodeFormat::millisecs, edit->getTempoSequence(), true, 1.5));
}

TEST_F (DragClipsTest, StretchingScalesAroundTheOtherEndWithinATenthAndTenTimes)
{
    makeWindow (1);
    auto& track = *audioTracks()[0];
    auto* a = addClip (track, 4.0, 2.0, 0.0);

    // The source length is the same before and after, so length times speed stays at 2: twice the
    // length is half the speed. trimStart keeps the end at 6 s, so -2 s gives a start of 2 s and a
    // length of 4 s.
    struct StretchCase { DraggerButtonType type; double delta; double start, length, speed; };
    const StretchCase cases[] =
    {
        { trimEnd,     2.0,  4.0,  4.0,  0.5 },
        { trimEnd,    -1.0,  4.0,  1.0,  2.0 },
        { trimStart,  -2.0,  2.0,  4.0,  0.5 },
        { trimEnd,    -2.0,  4.0,  2.0,  1.0 },   // onto the other end: nothing happens
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("type " + juce::String (c.type) + " by " + juce::String (c.delta));
        startDrag (*a, 5.0, c.type, true);
        // A stretch scales, so steps taken one after the other would multiply. Each has to begin
        // from the recorded clip, which the step at 0.3 of the way would otherwise spoil.
        EXPECT_TRUE (op->restoreEachStep);
        dragTo (track, 5.0 + c.delta * 0.3);
        dragTo (track, 5.0 + c.delta);
        finishDrag();
        EXPECT_NEAR (a->getStartTime(), c.start, 1.0e-6);
        EXPECT_NEAR (a->getLength(), c.length, 1.0e-6);
        EXPECT_NEAR (a->getSpeedRatio(), c.speed, 1.0e-6);
        edit->getUndoManager().undo();
        ASSERT_NEAR (a->getLength(), 2.0, 1.0e-9);
        ASSERT_NEAR (a->getSpeedRatio(), 1.0, 1.0e-9);
        // Leaves no redo entry for the next case.
        edit->getUndoManager().clearUndoHistory();
    }
}

TEST_F (DragClipsTest, CancellingADragPutsEverythingBackAndLeavesNoUndoStep)
{
    makeWindow (2);
    auto tracks = audioTracks();
    auto* a = addClip (*tracks[0], 4.0, 4.0, 1.0);

    // A moved clip.
    startDrag (*a, 5.0, wholeItem);
    dragTo (*tracks[1], 8.0);
    // Asserted before the cancel, so that the checks after it cannot pass just because the drag
    // did nothing.
    ASSERT_EQ (a->getTrack(), tracks[1]);
    op->cancel();
    // A cancelled operation still gets the pointer's movements until the button is released, and
    // must ignore them.
    EXPECT_EQ (dragTo (*tracks[1], 9.0), juce::String());
    // The release after a cancel must not commit the last step.
    finishDrag();
    EXPECT_EQ (a->getTrack(), tracks[0]);
    EXPECT_NEAR (a->getStartTime(), 4.0, 1.0e-9);
    EXPECT_FALSE (edit->getUndoManager().canUndo());

    // A copy.
    startDrag (*a, 5.0, wholeItem, false, juce::ModifierKeys::ctrlModifier);
    dragTo (*tracks[0], 8.0);
    // The copy is already on the track during the drag, so cancelling has to remove it again.
    ASSERT_EQ (tracks[0]->getClips().size(), 2);
    op->cancel();
    finishDrag();
    EXPECT_EQ (tracks[0]->getClips().size(), 1);
    EXPECT_NEAR (a->getStartTime(), 4.0, 1.0e-9);
    EXPECT_FALSE (edit->getUndoManager().canUndo());

    // A stretch (each step starts again from the records).
    startDrag (*a, 5.0, trimEnd, true);
    dragTo (*tracks[0], 9.0);
    // The press at 5 s and the pointer at 9 s add 4 s to the length, which halves the speed until
    // the cancel restores both.
    ASSERT_NEAR (a->getLength(), 8.0, 1.0e-6);
    op->cancel();
    finishDrag();
    EXPECT_NEAR (a->getLength(), 4.0, 1.0e-9);
    EXPECT_NEAR (a->getSpeedRatio(), 1.0, 1.0e-9);
    EXPECT_FALSE (edit->getUndoManager().canUndo());
}

TEST_F (DragClipsTest, AClipWhoseFileIsMissingCanStillBeMovedAndTrimmed)
{
    makeWindow (1);
    auto& track = *audioTracks()[0];
    auto gone = temp.folder.getChildFile ("Gone.wav");
    sourceFile.copyFileTo (gone);
    auto* a = addClip (track, 4.0, 4.0, 0.0, gone);
    // Deleted once the clip exists, so the clip has to be told to look at its source again.
    ASSERT_TRUE (gone.deleteFile());
    a->updateSourceReference();

    startDrag (*a, 5.0, wholeItem);
    dragTo (track, 8.0);
    finishDrag();
    EXPECT_NEAR (a->getStartTime(), 7.0, 1.0e-6);
    EXPECT_NEAR (a->getLength(), 4.0, 1.0e-6);

    // The clip now lies from 7 to 11 s. Pulling its end from a press at 10 s to 8 s takes off 2 s
    // and leaves the end at 9 s.
    startDrag (*a, 10.0, trimEnd);
    dragTo (track, 8.0);
    finishDrag();
    EXPECT_NEAR (a->getEndTime(), 9.0, 1.0e-6);
}

TEST_F (DragClipsTest, LinkedCopiesShareALinkAndGroupedCopiesFormANewGroup)
{
    makeWindow (1);
    auto& track = *audioTracks()[0];
    auto* a = addClip (track, 2.0, 2.0, 0.0);
    auto* b = addClip (track, 5.0, 2.0, 0.0);
    // Both clips get the same group, so their copies should share one as well, but a different
    // one.
    const auto group = edit->createNewItemID();
    a->groupId = group;
    b->groupId = group;
    edit->getUndoManager().clearUndoHistory();
    selection->select (a, false);
    selection->select (b, true);

    // The kind of drag makes the copies here, with no key held. It starts on a, and the selected b
    // goes along by the same 10 s.
    startDrag (*a, 3.0, linkedCopy);
    dragTo (track, 13.0);
    finishDrag();

    ASSERT_EQ (track.getClips().size(), 4);
    EXPECT_NEAR (a->getStartTime(), 12.0, 1.0e-6);
    EXPECT_NEAR (b->getStartTime(), 15.0, 1.0e-6);
    // The originals had no link set by this test; the drag gives each one so that it can share it
    // with its copy.
    EXPECT_TRUE (a->linkId.get().isValid());
    EXPECT_TRUE (b->linkId.get().isValid());

    juce::Array<Clip*> copies;

    for (auto* c : track.getClips())
        if (c != a && c != b)
            copies.add (c);

    ASSERT_EQ (copies.size(), 2);
    EXPECT_EQ (copies[0]->groupId.get(), copies[1]->groupId.get());
    EXPECT_TRUE (copies[0]->groupId.get().isValid());
    // Reusing the old group would tie the copies to the clips that were dragged away.
    EXPECT_NE (copies[0]->groupId.get(), group);
    EXPECT_EQ (a->groupId.get(), group);

    for (auto* copy : copies)
    {
        // The copies stay where the clips were, so a start of 2 s tells the copy of a and the
        // other must be that of b.
        auto* original = std::abs (copy->getStartTime() - 2.0) < 1.0e-9 ? a : b;
        EXPECT_NEAR (copy->getStartTime(), original == a ? 2.0 : 5.0, 1.0e-9);
        EXPECT_EQ (copy->linkId.get(), original->linkId.get());
    }

    // The link joins a clip to its own copy, not the whole selection.
    EXPECT_NE (a->linkId.get(), b->linkId.get());
}

TEST_F (DragClipsTest, TheDragHoldsTheTransportFromRebuildingUntilItIsOver)
{
    makeWindow (1);
    auto& track = *audioTracks()[0];
    auto* a = addClip (track, 4.0, 4.0, 0.0);
    auto& transport = edit->getTransportControl();
    // Compared with the count before the drag, as other holders may have locks of their own.
    const int before = transport.reallocationLocks;

    startDrag (*a, 5.0, wholeItem);
    // The lock is taken when the operation is made, before the first movement, and given back when
    // it is destroyed.
    EXPECT_EQ (transport.reallocationLocks, before + 1);
    dragTo (track, 6.0);
    finishDrag();
    EXPECT_EQ (transport.reallocationLocks, before);
}

TEST_F (DragClipsTest, ADragOutsideATrackListChangesNothing)
{
    makeWindow (1);
    auto& track = *audioTracks()[0];
    auto* a = addClip (track, 4.0, 4.0, 0.0);
    juce::Component loose;
    loose.setBounds (0, 0, 100, 20);
    // This component sits in no lane, so the operation has no track list to turn the pointer's
    // place into a time and a track.
    op = std::make_unique<DragClipsOperation> (loose, *a, *window, makeMouseEvent (loose, { 10.0f, 5.0f }), wholeItem, false);
    EXPECT_EQ (op->drag ({ 300, 300 }, false), juce::String());
    op.reset();
    EXPECT_NEAR (a->getStartTime(), 4.0, 1.0e-9);
    EXPECT_FALSE (edit->getUndoManager().canUndo());
}

TEST_F (DragClipsTest, BarsAndBeatsDisplayMovesClipsByEqualBeatsAndSecondsDisplayByEqualTimes)
{
    makeWindow (1);
    auto& track = *audioTracks()[0];
    auto* a = addClip (track, 2.0, 1.0, 0.0);
    auto* b = addClip (track, 6.0, 1.0, 0.0);

    // 120 bpm up to beat 8 (4 s), 60 bpm after it.
    auto& tempo = edit->getTempoSequence();
    auto tempoTree = tempo.getState();
    // Added to the tempo state directly, so the sequence has to be flushed before it can answer
    // with the new tempo.
    tempoTree.appendChild (TempoSequence::createTempoTree (8, 60.0, 0.0f), nullptr);
    tempo.flushPendingUpdates();
    // Eight beats at 120 bpm take 4 s and two more at 60 bpm take 2 s. b at 6 s is therefore on
    // beat 10, and 2 beats more bring it to beat 12 at 8 s.
    ASSERT_NEAR (tempo.beatsToTime (10.0), 6.0, 1.0e-9);
    edit->getUndoManager().clearUndoHistory();

    struct FormatCase { const char* format; int fps; double expectedB; };
    const FormatCase cases[] =
    {
        { "barsbeats", 0,  8.0 },   // a moves 1 s = 2 beats; b 2 beats at 60 bpm = 2 s
        { "millisecs", 0,  7.0 },
        { "frames",    25, 7.0 },
        { "frames",    29, 8.0 },   // other frame rates count as bars and beats
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.format) + " " + juce::String (c.fps));
        edit->state.setProperty (ModelIds::timecodeFormat, c.format, nullptr);
        edit->state.setProperty (ModelIds::fps, c.fps, nullptr);
        // The format properties are set first and the history cleared after them, so that the undo
        // below takes back the drag.
        edit->getUndoManager().clearUndoHistory();
        selection->select (a, false);
        selection->select (b, true);
        startDrag (*a, 2.5, wholeItem);
        dragTo (track, 3.5);
        finishDrag();
        // The same for each format: a moves from 2 to 3 s, which lies wholly in the 120 bpm part.
        // b alone shows which unit was kept.
        EXPECT_NEAR (a->getStartTime(), 3.0, 1.0e-6);
        EXPECT_NEAR (b->getStartTime(), c.expectedB, 1.0e-6);
        edit->getUndoManager().undo();
        ASSERT_NEAR (b->getStartTime(), 6.0, 1.0e-9);
    }
}

TEST_F (DragClipsTest, APointerInTheLanesMarginsScrollsTheViewExceptWhileSlipping)
{
    makeWindow (1);
    auto& track = *audioTracks()[0];
    auto* a = addClip (track, 14.0, 2.0, 1.0);
    auto& lane = laneOf (track);
    auto& vs = edit->getViewState();
    const int W = lane.getWidth();

    // The margin is 8 pixels at each end, and the view moves by how far the pointer is inside it
    // or beyond. At x = 3 that is 5 pixels, or -0.1 s; exactly at 8 nothing moves; at W + 20 it is
    // 28 pixels, or 0.56 s.
    struct ScrollCase { DraggerButtonType type; int x; double shift; };
    const ScrollCase cases[] =
    {
        { wholeItem,    3,      (3 - 8) * secondsPerPixel },
        { wholeItem,    8,      0.0 },
        { wholeItem,    W - 4,  4 * secondsPerPixel },
        { trimEnd,      W + 20, 28 * secondsPerPixel },   // outside the lane too
        { slipContents, 3,      0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("type " + juce::String (c.type) + " at " + juce::String (c.x));
        // Each case starts from the same view, because the one before may have scrolled it.
        vs.setVisibleTimeRange (false, 10.0, 10.0 + W * secondsPerPixel);
        window->treeWatcher->handleUpdateNowIfNeeded();
        list->repaintAndUpdateClipPositions();
        ASSERT_NEAR (lane.getStartTime(), 10.0, 1.0e-9);

        startDrag (*a, 15.0 - 10.0 + 10.0, c.type);
        // Calls the operation directly, since pointAt assumes a view that starts at 0 s.
        op->drag (lane.localPointToGlobal (juce::Point<int> (c.x, lane.getHeight() / 2)), false);
        EXPECT_NEAR (vs.viewLeft.get(), 10.0 + c.shift, 1.0e-9);
        // Scrolling must not change the zoom, so both ends of the view move alike.
        EXPECT_NEAR (vs.viewRight.get() - vs.viewLeft.get(), W * secondsPerPixel, 1.0e-9);
        // Cancelled so that the clip is back in its place for the next case.
        op->cancel();
        finishDrag();
    }
}

TEST_F (DragClipsTest, WithAutomationLockedEveryStepStartsFromTheRecordedPositions)
{
    makeWindow (2);
    auto tracks = audioTracks();
    auto* a = addClip (*tracks[0], 4.0, 2.0, 0.0);
    // Set before the press, as the operation is expected to have chosen its way of working as soon
    // as it exists.
    edit->state.getOrCreateChildWithName (ModelIds::VIEWSTATE, nullptr).setProperty (ModelIds::automationLocked, true, nullptr);
    edit->getUndoManager().clearUndoHistory();

    startDrag (*a, 5.0, wholeItem);
    ASSERT_TRUE (op->restoreEachStep);
    // Unlike an ordinary drag, where a repeated position gives an empty hint, this one answers
    // both times.
    EXPECT_TRUE (dragTo (*tracks[1], 7.0).isNotEmpty());
    EXPECT_TRUE (dragTo (*tracks[1], 7.0).isNotEmpty());   // repeated, still worked out again
    // Back on its own track and 1 s to the right: worked out from the recorded 4 s, not from the 6
    // s the clip had on the other track.
    dragTo (*tracks[0], 6.0);
    EXPECT_EQ (a->getTrack(), tracks[0]);
    EXPECT_NEAR (a->getStartTime(), 5.0, 1.0e-6);
    finishDrag();
    EXPECT_NEAR (a->getStartTime(), 5.0, 1.0e-6);
    edit->getUndoManager().undo();
    EXPECT_NEAR (a->getStartTime(), 4.0, 1.0e-9);
    EXPECT_FALSE (edit->getUndoManager().canUndo());
}

TEST_F (DragClipsTest, PressingAndReleasingWithoutMovingChangesNothing)
{
    makeWindow (1);
    auto& track = *audioTracks()[0];
    auto* a = addClip (track, 4.0, 2.0, 0.0);
    auto* b = addClip (track, 8.0, 2.0, 0.0);
    selection->select (b, false);

    startDrag (*a, 5.0, trimEnd);
    // The selection changes with the press itself, before any movement.
    EXPECT_TRUE (selection->isSelected (a));
    EXPECT_FALSE (selection->isSelected (b));   // a plain press selects the clip alone
    finishDrag();
    EXPECT_NEAR (a->getLength(), 2.0, 1.0e-9);
    EXPECT_FALSE (edit->getUndoManager().canUndo());

    // The same key would also make a copy, which is why this drag is cancelled before the release.
    startDrag (*b, 9.0, wholeItem, false, juce::ModifierKeys::ctrlModifier);   // ctrl keeps the selection
    EXPECT_TRUE (selection->isSelected (a));
    EXPECT_TRUE (selection->isSelected (b));
    op->cancel();
    finishDrag();
}

TEST_F (DragClipsTest, CopyingAMarkerByDraggingGivesTheDraggedMarkerTheNextFreeNumber)
{
    makeWindow (1);
    edit->getViewState().markerMode = 0;
    edit->ensureMarkerTrack (Track::markerTrack);
    auto* markers = edit->getMarkerTrack (Track::markerTrack);
    ASSERT_NE (markers, nullptr);
    // The marker track is new, so the list needs a row for it before a drag can point at its lane.
    list->updateTracks();
    layOut();
    ASSERT_NE (list->getRowFor (markers), nullptr);

    auto* first = dynamic_cast<MarkerClip*> (insertNewClip (*markers, { 2.0, 4.0 }, TrackItem::Type::marker, nullptr));
    auto* second = dynamic_cast<MarkerClip*> (insertNewClip (*markers, { 8.0, 9.0 }, TrackItem::Type::marker, nullptr));
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    const int oldNumber = first->getMarkerID();
    edit->getUndoManager().clearUndoHistory();

    startDrag (*first, 3.0, wholeItem, false, juce::ModifierKeys::ctrlModifier);
    dragTo (*markers, 13.0);
    finishDrag();

    auto clips = markers->getClips();
    ASSERT_EQ (clips.size(), 3);
    MarkerClip* left = nullptr;

    // The clip that stays behind is the copy, while first is the object that was dragged.
    for (auto* c : clips)
        if (c != first && c != second)
            left = dynamic_cast<MarkerClip*> (c);

    ASSERT_NE (left, nullptr);
    EXPECT_NEAR (left->getStartTime(), 2.0, 1.0e-9);
    // The marker left at the old place takes over the old number, so whatever refers to that
    // number still finds a marker there.
    EXPECT_EQ (left->getMarkerID(), oldNumber);
    EXPECT_NEAR (first->getStartTime(), 12.0, 1.0e-6);
    EXPECT_NE (first->getMarkerID(), oldNumber);
    EXPECT_NE (first->getMarkerID(), second->getMarkerID());
    // The lowest number above the old one that neither the copy nor the other marker has.
    EXPECT_EQ (first->getMarkerID(), second->getMarkerID() == oldNumber + 1 ? oldNumber + 2 : oldNumber + 1);
}

TEST_F (DragClipsTest, TheStripsBarAndButtonsDriveTheDragAndTheReleaseCommitsIt)
{
    makeWindow (1);
    auto& track = *audioTracks()[0];
    auto* a = addClip (track, 4.0, 4.0, 0.0);
    auto* bar = barOf (*a);
    ASSERT_NE (bar, nullptr);
    ASSERT_GT (bar->getWidth(), 100);
    auto& um = edit->getUndoManager();
    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);

    // The bar: nothing before 4 pixels, then a move of whole clips.
    const juce::Point<float> down (60.0f, 9.0f);
    juce::ModifierKeys::currentModifiers = left;
    // Pressing the bar creates no operation yet. It comes with the first movement of at least 4
    // pixels, so a click with a slight shake moves nothing.
    bar->mouseDown (makeMouseEvent (*bar, down, left));
    bar->mouseDrag (makeMouseEvent (*bar, down + juce::Point<float> (3.0f, 0.0f), left, 1, down));
    EXPECT_EQ (bar->getDragOperation(), nullptr);
    bar->mouseDrag (makeMouseEvent (*bar, down + juce::Point<float> (40.0f, 0.0f), left, 1, down));
    ASSERT_NE (bar->getDragOperation(), nullptr);
    EXPECT_EQ (bar->getDragOperation()->dragType, wholeItem);
    juce::ModifierKeys::currentModifiers = {};
    bar->mouseUp (makeMouseEvent (*bar, down + juce::Point<float> (40.0f, 0.0f), left, 1, down));
    EXPECT_EQ (bar->getDragOperation(), nullptr);
    // All 40 pixels count from the press, the first few included: 0.8 s, so the start is at 4.8 s.
    EXPECT_NEAR (a->getStartTime(), 4.0 + 40 * secondsPerPixel, 1.0e-6);
    um.undo();
    EXPECT_NEAR (a->getStartTime(), 4.0, 1.0e-9);
    um.clearUndoHistory();

    // The end button trims at once from the press; its steps wait for the message loop,
    // the release makes the last one.
    bar = barOf (*a);
    ASSERT_NE (bar, nullptr);
    auto* endButton = bar->getButton (trimEnd);
    ASSERT_NE (endButton, nullptr);
    ASSERT_TRUE (endButton->isVisible());
    const auto centre = endButton->getLocalBounds().getCentre().toFloat();
    juce::ModifierKeys::currentModifiers = left;
    endButton->mouseDown (makeMouseEvent (*endButton, centre, left));
    // A button has no threshold: the operation exists from the press on.
    ASSERT_NE (bar->getDragOperation(), nullptr);
    EXPECT_EQ (bar->getDragOperation()->dragType, trimEnd);
    EXPECT_FALSE (bar->getDragOperation()->isStretching);
    endButton->mouseDrag (makeMouseEvent (*endButton, centre + juce::Point<float> (25.0f, 0.0f), left, 1, centre));
    // Makes the waiting step happen now: 25 pixels lengthen the clip by 0.5 s.
    endButton->handleUpdateNowIfNeeded();
    EXPECT_NEAR (a->getLength(), 4.0 + 25 * secondsPerPixel, 1.0e-6);
    juce::ModifierKeys::currentModifiers = {};
    // The release is 25 pixels further than the last movement, and the clip must end at the
    // release: 50 pixels, or 1 s.
    endButton->mouseUp (makeMouseEvent (*endButton, centre + juce::Point<float> (50.0f, 0.0f), left, 1, centre));
    EXPECT_EQ (bar->getDragOperation(), nullptr);
    EXPECT_NEAR (a->getLength(), 4.0 + 50 * secondsPerPixel, 1.0e-6);
    um.undo();
    EXPECT_NEAR (a->getLength(), 4.0, 1.0e-9);
    EXPECT_FALSE (um.canUndo());

    // Alt on a start or end button stretches.
    bar = barOf (*a);
    auto* startButton = bar->getButton (trimStart);
    const auto altLeft = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier);
    startButton->mouseDown (makeMouseEvent (*startButton, startButton->getLocalBounds().getCentre().toFloat(), altLeft));
    ASSERT_NE (bar->getDragOperation(), nullptr);
    // Stretching is chosen by the alt key of the press. The keys held later do not undo that
    // choice.
    EXPECT_TRUE (bar->getDragOperation()->isStretching);

    // Escape during the drag puts everything back; the release then commits nothing.
    juce::ModifierKeys::currentModifiers = left;
    const auto c2 = startButton->getLocalBounds().getCentre().toFloat();
    startButton->mouseDrag (makeMouseEvent (*startButton, c2 - juce::Point<float> (50.0f, 0.0f), altLeft, 1, c2));
    startButton->handleUpdateNowIfNeeded();
    // 50 pixels to the left make the clip 1 s longer; the loose bound just shows that the stretch
    // took place before it is taken back.
    EXPECT_GT (a->getLength(), 4.5);
    // True tells the caller that the key was used, so it is not passed on to anything else.
    EXPECT_TRUE (bar->getDragOperation()->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey), nullptr));
    EXPECT_NEAR (a->getLength(), 4.0, 1.0e-9);
    EXPECT_NEAR (a->getSpeedRatio(), 1.0, 1.0e-9);
    juce::ModifierKeys::currentModifiers = {};
    // The release comes from yet another place, which would show if it still applied a last step.
    startButton->mouseUp (makeMouseEvent (*startButton, c2 - juce::Point<float> (60.0f, 0.0f), altLeft, 1, c2));
    EXPECT_NEAR (a->getLength(), 4.0, 1.0e-9);
    EXPECT_NEAR (a->getStartTime(), 4.0, 1.0e-9);
    EXPECT_FALSE (um.canUndo());
}

TEST_F (DragClipsTest, AudibleTrimmingAuditionsTheDraggedStripWhileTheDragLastsExceptWhenStretching)
{
    makeWindow (1);
    auto& track = *audioTracks()[0];
    auto* clip = addClip (track, 4.0, 4.0, 1.0);
    ASSERT_NE (clip, nullptr);
    // Called for its side effect: it brings the lane up to date, so that the clip's strip exists
    // for the search below.
    ASSERT_NE (barOf (*clip), nullptr);

    AudioStripBase* strip = nullptr;

    for (auto* child : laneOf (track).getChildren())
        if (auto* s = dynamic_cast<AudioStripBase*> (child); s != nullptr && s->getItemPointer() == clip)
            strip = s;

    ASSERT_NE (strip, nullptr);
    auto& lane = laneOf (track);

    // The same as startDrag, but pressed on the strip itself at 4.5 s, half a second into the
    // clip.
    const auto startOn = [&] (DraggerButtonType type, bool stretch)
    {
        const auto local = strip->getLocalPoint (&lane, juce::Point<int> (juce::roundToInt (4.5 / secondsPerPixel), lane.getHeight() / 2)).toFloat();
        op = std::make_unique<DragClipsOperation> (*strip, *clip, *window, makeMouseEvent (*strip, local, juce::ModifierKeys::leftButtonModifier), type, stretch);
    };

    // Asks for the preview manager without creating it. True needs a running strip preview that
    // belongs to this very strip.
    const auto auditioned = [&]
    {
        auto* previews = PreviewManager::getInstanceIfExists();
        return previews != nullptr && previews->getStripPreview() != nullptr && previews->getStripPreview()->belongsTo (*strip);
    };

    struct Case { bool setting; DraggerButtonType type; bool stretch; bool expected; };
    const Case cases[] = {
        { false, trimStart, false, false },
        { true,  trimStart, false, true },
        { true,  trimEnd,   false, true },
        { true,  trimStart, true,  false },   // stretching plays nothing
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String ((int) c.type) + (c.setting ? " on" : " off") + (c.stretch ? " stretch" : ""));
        // Set before the operation is made, so that it already counts for this drag.
        UserSettings::getInstance().setValue ("audibleTrim", c.setting);
        startOn (c.type, c.stretch);
        dragTo (track, 5.0);
        EXPECT_EQ (auditioned(), c.expected);

        // The audition ends with the drag.
        op.reset();
        EXPECT_FALSE (auditioned());
        // Puts the clip back, so that the next case trims the same strip from the same place.
        edit->getUndoManager().undo();
    }

    // TearDown does not reset this setting, so the test does it itself to keep later ones silent.
    UserSettings::getInstance().setValue ("audibleTrim", false);
}
