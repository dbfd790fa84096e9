// The curve editor over a clip lane: shown only on rows high enough to aim at its
// points, on tracks that are not frozen and while no big input meter covers the lane;
// under a shown curve the lane keeps the items in view even on a row too low for them.

#include "quorvelle_TrackListTestSupport.h"

#include <ui/edit/automation/AutomationCurveEditor.h>
#include <ui/edit/automation/TempoCurveEditor.h>

#include <quorvelle_engine/model/tracks/quorvelle_TempoTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_ClipInsertion.h>
#include <quorvelle_engine/model/clips/quorvelle_FadeAutomation.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VolumeAndPanFilter.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    struct BigMeterFlag
    {
        explicit BigMeterFlag (bool on)     { TrackItemHolder::setBigInputMeterShown (on); }
        ~BigMeterFlag()                     { TrackItemHolder::setBigInputMeterShown (false); }
    };
}

TEST_F (TrackListTest, TheCurveEditorHidesOnLowRowsFrozenTracksAndUnderTheBigInputMeter)
{
    makeEdit (1);
    edit->getViewState().tempoTrackVisible = true;
    auto* audio = audioTracks()[0];
    auto* tempoTrack = edit->getTempoTrack();
    ASSERT_NE (tempoTrack, nullptr);

    // Rows are two pixels lower than their track's height (the resizer takes the rest).
    struct Case { const char* name; double trackHeight; bool frozen, bigMeter, shown; };
    const Case cases[] = {
        { "tall row",                   80.0, false, false, true  },
        { "row of exactly 13 px",       15.0, false, false, true  },
        { "row of 12 px",               14.0, false, false, false },
        { "lowest track height",        13.0, false, false, false },
        { "frozen track",               80.0, true,  false, false },
        { "big input meter",            80.0, false, true,  false },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        BigMeterFlag meters (c.bigMeter);
        audio->height = c.trackHeight;
        tempoTrack->height = c.trackHeight;
        audio->setFrozen (c.frozen, Track::groupFreeze);
        ASSERT_EQ (audio->isFrozen (Track::anyFreeze), c.frozen);
        list->resized();

        auto& audioLane = rowOf (*audio).getTrackItemHolder();
        audioLane.resized();
        ASSERT_NE (audioLane.getCurveEditor(), nullptr);
        EXPECT_EQ (audioLane.getParentComponent()->getHeight(), (int) c.trackHeight - 2);
        EXPECT_EQ (audioLane.getCurveEditor()->isVisible(), c.shown);
        EXPECT_EQ (audioLane.getBigMeterCover() != nullptr, c.bigMeter);

        // The tempo track cannot be frozen; it follows the height and the meter alone.
        auto& tempoLane = rowOf (*tempoTrack).getTrackItemHolder();
        tempoLane.resized();
        ASSERT_NE (tempoLane.getTempoCurveEditor(), nullptr);
        EXPECT_EQ (tempoLane.getTempoCurveEditor()->isVisible(), c.shown || c.frozen);
    }

    // Unfreezing shows the curve again through the row's own update, without a relayout.
    audio->height = 80.0;
    list->resized();
    rowOf (*audio).getTrackItemHolder().resized();
    ASSERT_EQ (rowOf (*audio).getTrackItemHolder().getBigMeterCover(), nullptr);
    audio->setFrozen (true, Track::groupFreeze);
    rowOf (*audio).selectableChanged();
    EXPECT_FALSE (rowOf (*audio).getTrackItemHolder().getCurveEditor()->isVisible());
    audio->setFrozen (false, Track::groupFreeze);
    rowOf (*audio).selectableChanged();
    EXPECT_TRUE (rowOf (*audio).getTrackItemHolder().getCurveEditor()->isVisible());

    // Switching the big meters off again brings the curve back at the next layout.
    {
        BigMeterFlag meters (true);
        rowOf (*audio).getTrackItemHolder().resized();
        EXPECT_FALSE (rowOf (*audio).getTrackItemHolder().getCurveEditor()->isVisible());
    }

    rowOf (*audio).getTrackItemHolder().resized();
    EXPECT_EQ (rowOf (*audio).getTrackItemHolder().getBigMeterCover(), nullptr);
    EXPECT_TRUE (rowOf (*audio).getTrackItemHolder().getCurveEditor()->isVisible());
}

TEST_F (TrackListTest, UnderACurveTheItemsOfARowTooLowForThemAreStillCounted)
{
    makeEdit (1);
    auto* audio = audioTracks()[0];
    ASSERT_NE (insertNewClip (*audio, { 2.0, 6.0 }, TrackItem::Type::wave, nullptr), nullptr);
    ASSERT_NE (insertNewClip (*audio, { 30.0, 34.0 }, TrackItem::Type::wave, nullptr), nullptr);   // out of view
    auto* volume = getVolumePlugin (*audio);
    ASSERT_NE (volume, nullptr);

    list->resized();
    auto& row = rowOf (*audio);
    auto& lane = row.getTrackItemHolder();
    ASSERT_NE (lane.getCurveEditor(), nullptr);

    // Rows of 16 px and more show clip components, 10 to 15 px count and paint blocks,
    // and below 10 px nothing is counted unless a curve is shown.
    struct Case { const char* name; int rowHeight; bool curve; int inView; };
    const Case cases[] = {
        { "tall row",                   40, false, 1 },
        { "tall row under a curve",     40, true,  1 },
        { "row of 12 px",               12, false, 1 },
        { "row of 8 px",                 8, false, 0 },
        { "row of 8 px under a curve",   8, true,  1 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        audio->setCurrentAutoParam (c.curve ? volume->volumeParameter.get() : nullptr);
        lane.getCurveEditor()->updateFromModel();
        ASSERT_EQ (lane.getCurveEditor()->isCurveAvailable(), c.curve);

        row.setSize (row.getWidth(), c.rowHeight);
        lane.updateClipPositions (false);
        EXPECT_EQ (lane.getNumItemsInView(), c.inView);

        // Counted again on the next update, not added up.
        lane.updateClipPositions (false);
        EXPECT_EQ (lane.getNumItemsInView(), c.inView);
    }
}
