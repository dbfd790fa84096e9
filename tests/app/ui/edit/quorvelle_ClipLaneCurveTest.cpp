// The curve editor over a clip lane: shown only on rows high enough to aim at its
// points, on tracks that are not frozen and while no big input meter covers the lane.

#include "quorvelle_TrackListTestSupport.h"

#include <ui/edit/automation/AutomationCurveEditor.h>
#include <ui/edit/automation/TempoCurveEditor.h>

#include <quorvelle_engine/model/tracks/quorvelle_TempoTrack.h>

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
