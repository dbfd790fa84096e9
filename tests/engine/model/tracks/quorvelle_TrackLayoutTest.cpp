/*
 * Builds small edits and checks what the view state and its track manager work out from them:
 * which tracks show, how tall their rows are, where they lie, how far they scroll, where a new
 * track goes and what folding a folder deselects. Tests write properties straight onto tracks or
 * the view state, call one layout method and read the result back. The expected numbers rest on
 * the starting layout described below, with 50 pixels for an untouched audio or folder row. In the
 * list of y positions the last entry is the bottom edge of the last row, so it moves with every
 * height, fold or scroll.
 */
#include "../support/quorvelle_TestSupport.h"
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_TempoTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_MarkerTrack.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_TrackList.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_FolderTrack.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/model/clips/quorvelle_WaveAudioClip.h>
#include "quorvelle_AudioClipTestHelpers.h"
#include <quorvelle_engine/midi/quorvelle_SelectedMidiEvents.h>
#include <quorvelle_engine/model/clips/quorvelle_FadeAutomation.h>
#include <quorvelle_engine/model/clips/quorvelle_MidiClip.h>
#include <quorvelle_engine/model/tracks/quorvelle_ClipInsertion.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VolumeAndPanFilter.h>
#include <quorvelle_engine/utilities/quorvelle_CurveEditorPoint.h>

using namespace quorvelle_engine;

namespace
{
    // A new edit has, in order: the tempo track and three marker tracks (fixed, 40 pixels
    // each, markers of kind 1 and 2 hidden in marker mode 0), then one audio track.
    struct TrackLayoutTest  : public quorvelle_test::EditTest
    {
        EditViewState& vs()     { return edit->getViewState(); }
        TrackManager& tm()      { return *vs().trackManager; }
        // In a new edit this is the track at index 4, after the tempo track and the three marker
        // tracks; the index-based calls below count on that.
        AudioTrack* firstAudio() { return edit->getTracksOfType<AudioTrack>().getFirst(); }

        // Adds a top-level track at the end: the empty first ID means no parent, and the second
        // names the track to follow. The list is fetched anew on each call, so repeated calls line
        // up one after another.
        AudioTrack* addAudio()
        {
            auto all = edit->getTrackList();
            return edit->insertNewAudioTrack (TrackPlacement ({}, all->getTrack (all->size() - 1)->itemID), nullptr);
        }
    };
}

TEST_F (TrackLayoutTest, MarkerTracksFollowTheMarkerMode)
{
    auto* m0 = edit->getMarkerTrack (0);
    auto* m1 = edit->getMarkerTrack (1);
    auto* m2 = edit->getMarkerTrack (2);
    ASSERT_TRUE (m0 != nullptr && m1 != nullptr && m2 != nullptr);
    m0->hidden = true;   // hidden does not matter for marker tracks

    struct Case { int mode; bool v0, v1, v2; };
    // Mode 0 shows only the first marker track, mode 1 only the other two, and mode 2 none of
    // them.
    for (auto c : { Case { 0, true, false, false }, Case { 1, false, true, true }, Case { 2, false, false, false } })
    {
        vs().markerMode = c.mode;
        EXPECT_EQ (tm().isTrackVisible (*m0), c.v0) << c.mode;
        EXPECT_EQ (tm().isTrackVisible (*m1), c.v1) << c.mode;
        EXPECT_EQ (tm().isTrackVisible (*m2), c.v2) << c.mode;
    }

    vs().tempoTrackVisible = false;
    EXPECT_FALSE (tm().isTrackVisible (*edit->getTempoTrack()));
}

TEST_F (TrackLayoutTest, HeightsAreLimitedAndHiddenTracksTakeNoSpace)
{
    auto* audio = firstAudio();
    auto* folder = edit->insertNewFolderTrack (TrackPlacement ({}, audio->itemID), nullptr, false);
    ASSERT_NE (folder, nullptr);
    // A parent ID with no preceding track puts the new track inside the folder, at its start.
    auto* inner = edit->insertNewAudioTrack (TrackPlacement (folder->itemID, {}), nullptr);
    ASSERT_NE (inner, nullptr);

    struct Case { double stored, row; };
    // Row heights come out between 13 and 2000 pixels: 5000 gives 2000, 5 gives 13, and 77 lies
    // inside the range and stays.
    for (auto c : { Case { 5000.0, 2000.0 }, Case { 5.0, 13.0 }, Case { 77.0, 77.0 } })
    {
        audio->height = c.stored;
        EXPECT_EQ (EditViewState::getRowHeight (*audio), c.row) << c.stored;
    }

    // Freezing renders the track, so it needs something to play.
    quorvelle_test::ScopedTempFolder temp;
    // Two channels of 4410 samples at 44100 Hz last 0.1 seconds, which matches the clip length set
    // below.
    const auto material = quorvelle_test::writeGeneratedFile (temp.folder.getChildFile ("m.wav"), 2, 4410, 44100.0, 16);
    juce::ValueTree clipState (ModelIds::CLIP);
    clipState.setProperty (ModelIds::type, "wave", nullptr);
    clipState.setProperty (ModelIds::length, 0.1, nullptr);
    // The clip is made by adding its state to the track's tree; the track then lists a clip object
    // for it, which the next check confirms before the pointer is used.
    audio->state.appendChild (clipState, nullptr);
    ASSERT_NE (dynamic_cast<WaveAudioClip*> (audio->getClips().getFirst()), nullptr);
    dynamic_cast<WaveAudioClip*> (audio->getClips().getFirst())->setSourceItemFile (material);

    audio->frozenIndividually = true;
    ASSERT_TRUE (audio->isFrozen (Track::individualFreeze));
    // A frozen track shows at 15 pixels whatever its stored height, which is still 77 from the
    // last case above.
    EXPECT_EQ (vs().getShownHeight (*audio), 15.0);
    audio->frozenIndividually = false;
    audio->getClips().getFirst()->removeFromParent();
    edit->getTempDirectory (false).deleteRecursively();
    // The case loop left 77 here, so the height goes back to 50 for the sums that follow.
    audio->height = 50.0;

    // fixed rows 40 + 40, audio 50, folder 50, inner 50
    auto ys = vs().getTrackYs();
    EXPECT_EQ (ys.getLast(), 230.0);

    // Folding takes away the inner row but not the folder's own: 230 - 50 = 180.
    folder->setExpanded (false);
    EXPECT_FALSE (tm().isTrackVisible (*inner));
    EXPECT_EQ (vs().getTrackYs().getLast(), 180.0);
    folder->setExpanded (true);

    // Turning processing off hides the track as well. With the folder open again, the tempo track,
    // the first marker track, the folder and the inner track remain: four rows, 40 + 40 + 50 + 50
    // = 180.
    audio->process = false;
    EXPECT_FALSE (tm().isTrackVisible (*audio));
    EXPECT_EQ (vs().getTrackYs().getLast(), 180.0);
    EXPECT_EQ (vs().getNumVisibleTracks(), 4);
    EXPECT_EQ (vs().getNumFixedTracks(), 2);
    EXPECT_EQ (vs().getFixedHeight(), 80.0);

    // Heights are written without undo.
    EXPECT_FALSE (edit->getUndoManager().canUndo() && edit->getUndoManager().getUndoDescription().contains ("height"));
}

TEST_F (TrackLayoutTest, TrackTopAboveZeroIsReset)
{
    // Scrolling down the list makes this offset negative, so a positive one would leave a gap
    // above the first row. It is read back only after the y positions have been asked for.
    vs().trackTop = 20.0;
    auto ys = vs().getTrackYs();
    EXPECT_EQ (vs().trackTop.get(), 0.0);
    EXPECT_EQ (ys.getFirst(), 0.0);
    EXPECT_EQ (vs().getTrackY (*firstAudio()), 80.0);
    EXPECT_EQ (vs().getTrackAtY (100), firstAudio());
    // The whole part is the index in the full list, hidden marker tracks included, and the
    // fraction is the place within the row. Pixel 105 lies 25 pixels into the row that starts at
    // 80; half a pixel is added, so the fraction is 25.5 / 50 = 0.51 and the result 4.51.
    EXPECT_NEAR (vs().getTrackIndexAtY (105), 4 + 25.5 / 50.0, 1e-9);
    // The rows end at 80 + 50 = 130, so there is no track at 500 and the result is null.
    EXPECT_EQ (vs().getTrackAtY (500), nullptr);
}

TEST_F (TrackLayoutTest, ScrollToBottomLeavesFiftyPixels)
{
    for (int i = 0; i < 9; ++i)
        ASSERT_NE (addAudio(), nullptr);

    // 80 fixed + 10 x 50 = 580 pixels of rows in a 300 pixel area
    vs().scrollTracksBy (300, -1.0e8);
    // The huge scroll request is cut down to 330 pixels: the bottom edge moves from 580 to 250,
    // which is 50 short of the 300 pixel area.
    EXPECT_EQ (vs().getTrackYs().getLast(), 250.0);

    vs().scrollToTrackIndex (0, false, 0.0);
    EXPECT_EQ (vs().trackTop.get(), 0.0);

    // A list shorter than the area stays at the top.
    vs().scrollTracksBy (2000, -1.0e8);
    EXPECT_EQ (vs().trackTop.get(), 0.0);
}

TEST_F (TrackLayoutTest, GrowShrinkRemembersTheHeight)
{
    auto* audio = firstAudio();

    // The first call stores the present height under the track's ID and enlarges the row; the
    // second brings the stored height back. Here that is 50, 270, 50.
    vs().growShrinkTrack (*audio);
    EXPECT_EQ (audio->height.get(), 270.0);
    EXPECT_EQ (vs().heightsBeforeExpansion[audio->itemID], 50.0);
    vs().growShrinkTrack (*audio);
    EXPECT_EQ (audio->height.get(), 50.0);

    // This setting lives in a shared instance and outlasts the test, so it is set back to 0 below.
    // Only EXPECT checks stand in between, because a failing ASSERT would return early and leave
    // mode 1 on for later tests.
    UserSettings::getInstance().setValue ("trackExpansionMode", 1);
    vs().growShrinkTrack (*audio);
    EXPECT_EQ (audio->height.get(), 540.0);
    vs().growShrinkTrack (*audio);
    EXPECT_EQ (audio->height.get(), 50.0);
    UserSettings::getInstance().setValue ("trackExpansionMode", 0);

    auto* tempo = edit->getTempoTrack();
    // A fixed track does not expand: from 20 it goes to its standard 40 pixels, not to 270.
    tempo->height = 20.0;
    vs().growShrinkTrack (*tempo);
    EXPECT_EQ (tempo->height.get(), 40.0);
}

TEST_F (TrackLayoutTest, HeightStepsUpAndDown)
{
    auto* audio = firstAudio();

    struct Case { bool increase; double from, to; };
    // The steps differ by direction. Going up, 50 leads to 220 and 200 to 500; going down, 500
    // leads to 180, then 50, then 13. A step up followed by a step down therefore need not pass
    // through the same heights.
    const Case cases[] =
    {
        { true,  200.0, 500.0 },
        { true,   30.0,  50.0 },
        { true,   50.0, 220.0 },
        { false, 500.0, 180.0 },
        { false, 180.0,  50.0 },
        { false,  50.0,  13.0 },
    };

    for (auto& c : cases)
    {
        audio->height = c.from;

        if (c.increase) tm().increaseTrackHeight (*audio);
        else            tm().decreaseTrackHeight (*audio);

        EXPECT_EQ (audio->height.get(), c.to) << c.increase << " " << c.from;
    }
}

TEST_F (TrackLayoutTest, RescaleToFitSharesTheArea)
{
    addAudio();
    vs().rescaleTracksToFit (480);   // (480 - 80) / 2
    EXPECT_EQ (firstAudio()->height.get(), 200.0);

    // With no visible scrolling track the heights are left alone.
    for (auto* t : edit->getTracksOfType<AudioTrack>())
        t->hidden = true;

    vs().rescaleTracksToFit (480);
    EXPECT_EQ (firstAudio()->height.get(), 200.0);
}

TEST_F (TrackLayoutTest, ScaleAndFitRange)
{
    addAudio();
    // Only scrolling tracks are scaled: the audio row goes from 50 to 100, while the tempo row
    // keeps its 40.
    vs().scaleTrackHeights (2.0f);
    EXPECT_EQ (firstAudio()->height.get(), 100.0);
    EXPECT_EQ (edit->getTempoTrack()->height.get(), 40.0);

    vs().fitTrackRangeToHeight (4, 2, 280);   // 200 pixels of rows into 200
    EXPECT_EQ (firstAudio()->height.get(), 100.0);
    // The arguments are first index, number of tracks and area height. The fixed 80 pixels come
    // off first, so a single row of 100 has to fill 200 and doubles.
    vs().fitTrackRangeToHeight (4, 1, 280);
    EXPECT_EQ (firstAudio()->height.get(), 200.0);
}

TEST_F (TrackLayoutTest, CollapsingAFolderDeselectsItsSubTracks)
{
    auto* folder = edit->insertNewFolderTrack (TrackPlacement ({}, firstAudio()->itemID), nullptr, false);
    auto* inner = edit->insertNewAudioTrack (TrackPlacement (folder->itemID, {}), nullptr);
    ASSERT_TRUE (folder != nullptr && inner != nullptr);

    // This manager is never tied to the view state here, yet folding the folder still clears the
    // inner track from it.
    SelectionManager sm;
    sm.select (inner, false);
    ASSERT_TRUE (sm.isSelected (inner));

    folder->setExpanded (false);
    EXPECT_FALSE (sm.isSelected (inner));
    EXPECT_FALSE (folder->expanded.get());
}

TEST_F (TrackLayoutTest, CollapsingAFolderDeselectsWhatLiesOnItsHiddenTracksAndNothingElse)
{
    struct LaneEditor  : public juce::Component,
                         public CurveEditorPoint::Editor
    {
        explicit LaneEditor (Track* t) : track (t) {}
        void updateLineThickness() override                  {}
        double getPointTime (int) override                   { return 0.0; }
        Track* getCurveTrack() const noexcept override       { return track; }
        Track* track;
    };

    struct Point  : public CurveEditorPoint
    {
        using CurveEditorPoint::CurveEditorPoint;
        juce::String getSelectableDescription() override   { return "point"; }
    };

    auto* outside = firstAudio();
    auto* folder = edit->insertNewFolderTrack (TrackPlacement ({}, outside->itemID), nullptr, false);
    // The nesting is folder, middle, inner, so folding the outer folder has to reach tracks that
    // are not its direct children.
    auto* middle = edit->insertNewFolderTrack (TrackPlacement (folder->itemID, {}), nullptr, false);
    auto* inner = edit->insertNewAudioTrack (TrackPlacement (middle->itemID, {}), nullptr);
    ASSERT_TRUE (folder != nullptr && middle != nullptr && inner != nullptr);

    auto* clip = dynamic_cast<MidiClip*> (insertNewClip (*inner, { 0.0, 2.0 }, TrackItem::Type::midi, nullptr));
    ASSERT_NE (clip, nullptr);
    SelectedMidiEvents events (*clip);

    auto* innerVolume = getVolumePlugin (*inner);
    auto* outsideVolume = getVolumePlugin (*outside);
    ASSERT_TRUE (innerVolume != nullptr && outsideVolume != nullptr);
    inner->setCurrentAutoParam (innerVolume->volumeParameter.get());

    // The points keep pointers to these lanes, so the lanes are declared first and destroyed last.
    LaneEditor innerLane (inner), outsideLane (outside);
    Point innerPoint (0, &innerLane), outsidePoint (0, &outsideLane);

    // Each object selected in a manager of its own (a selection holds one kind): what lies
    // two folders down is deselected everywhere, what lies outside the folder stays.
    const std::vector<std::pair<Selectable*, bool>> cases
    {
        { innerVolume, true }, { &events, true }, { innerVolume->volumeParameter.get(), true }, { &innerPoint, true },
        { outsideVolume, false }, { outsideVolume->panParameter.get(), false }, { &outsidePoint, false },
    };

    // Manager i belongs to case i. Holding them by pointer keeps each manager at a fixed address
    // while the vector grows.
    std::vector<std::unique_ptr<SelectionManager>> managers;

    auto* note = clip->getSequence().addNote (60, 0.0, 1.0, 100, 0, nullptr);
    ASSERT_NE (note, nullptr);

    for (auto& c : cases)
    {
        managers.push_back (std::make_unique<SelectionManager>());

        // The MIDI selection object is selected through its own method with a note to hold, which
        // is why a note was added to the clip above; the others go through the manager directly.
        if (c.first == &events)
            events.setSelected (*managers.back(), { note }, false);
        else
            managers.back()->select (c.first, false);

        ASSERT_TRUE (managers.back()->isSelected (c.first)) << "object " << managers.size() - 1;
    }

    folder->setExpanded (false);

    // The flag in each case means "should be deselected", hence the negation.
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ (managers[i]->isSelected (cases[i].first), ! cases[i].second) << "object " << i;

    // The objects outside the folder are still selected here, so the managers let go of them while
    // they still exist.
    for (auto& m : managers)
        m->deselectAll();
}

TEST_F (TrackLayoutTest, InsertionGoesAfterTheLastSelectedTrackOrTheLastTopLevelTrack)
{
    auto* second = addAudio();
    auto placement = vs().getTrackForInsertion();
    EXPECT_TRUE (placement.parentTrackID.isInvalid());
    EXPECT_EQ (placement.precedingTrackID, second->itemID);

    SelectionManager sm;
    // Once the manager is tied to the view state, its selection decides the place: the new track
    // goes after the selected first track, although the second one lies further down.
    sm.editViewState = &vs();
    sm.select (firstAudio(), false);
    placement = vs().getTrackForInsertion();
    EXPECT_EQ (placement.precedingTrackID, firstAudio()->itemID);
}

TEST_F (TrackLayoutTest, TagFilterShowsOnlyTaggedTracks)
{
    auto* tagged = firstAudio();
    auto* untagged = addAudio();
    tagged->setTags ("drums, loud");

    vs().showTaggedTracks = true;
    // Tag names are separated by a bar and may stand in quotes. No track carries the second name,
    // so it drops out of the list of enabled tags checked below.
    vs().enabledTrackTags = "\"drums\"|missing";
    EXPECT_TRUE (tm().isTrackVisible (*tagged));
    EXPECT_FALSE (tm().isTrackVisible (*untagged));
    EXPECT_EQ (tm().getEnabledTags(), juce::StringArray ("drums"));

    // With the filter off the stored tag list no longer counts, and the untagged track shows
    // again.
    vs().showTaggedTracks = false;
    EXPECT_TRUE (tm().isTrackVisible (*untagged));
}
