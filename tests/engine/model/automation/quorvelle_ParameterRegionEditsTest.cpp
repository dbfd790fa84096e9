// Region edits of a parameter's automation: thinning, dragged offsets and scales, and the
// curve time of plug-ins.
#include "../../../support/quorvelle_TestSupport.h"
#include <quorvelle_engine/model/automation/quorvelle_ParameterRegionEdits.h>
#include <quorvelle_engine/model/automation/quorvelle_AutomatableParameter.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VolumeAndPanFilter.h>

using namespace quorvelle_engine;
using quorvelle_test::TestCallouts;

namespace
{
    struct ParameterRegionEditsTest  : public quorvelle_test::EditTest
    {
        VolumeAndPanFilter& volumeFilter()
        {
            auto* track = edit->getTracksOfType<AudioTrack>().getFirst();

            for (auto* f : track->getFilterList()->getFilters())
                if (auto* vp = dynamic_cast<VolumeAndPanFilter*> (f))
                    return *vp;

            auto f = track->getFilterList()->insertFilter (VolumeAndPanFilter::create(), -1);
            return *dynamic_cast<VolumeAndPanFilter*> (f.get());
        }

        AutomatableParameter& volume()      { return *volumeFilter().volumeParameter; }
    };
}

TEST_F (ParameterRegionEditsTest, ThinningRemovesPointsOnAStraightLineAndSaysHowMany)
{
    auto& curve = volume().getCurve();

    // 0.2 to 0.6 over 2 s, a point every 0.1 s: all but the ends lie on the line.
    for (int i = 0; i <= 20; ++i)
        ASSERT_GE (curve.addPoint (i * 0.1, 0.2f + 0.02f * (float) i, 0.0f), 0);

    TestCallouts::get().clipboardFeedback.clear();
    const int before = curve.getNumPoints();
    const int removed = removeRedundantPoints (volume(), 2, 0.0, 1.0e10);

    EXPECT_GT (removed, 0);
    EXPECT_EQ (curve.getNumPoints(), before - removed);
    EXPECT_NEAR (curve.getValueAt (1.0), 0.4f, 1.0e-4f);
    EXPECT_EQ (TestCallouts::get().clipboardFeedback,
               juce::StringArray (juce::String (removed) + (removed == 1 ? " Point Removed" : " Points Removed")));
}

TEST_F (ParameterRegionEditsTest, ADraggedOffsetIsMeasuredFromTheDragStart)
{
    auto& curve = volume().getCurve();
    ASSERT_GE (curve.addPoint (1.0, 0.2f, 0.0f), 0);
    ASSERT_GE (curve.addPoint (2.0, 0.3f, 0.0f), 0);
    ASSERT_GE (curve.addPoint (5.0, 0.5f, 0.0f), 0);   // outside the region

    auto& um = edit->getUndoManager();
    um.beginNewTransaction();

    // Three steps of one drag over 0 ... 3 s: the last amount counts.
    for (float amount : { 0.1f, 0.2f, 0.3f })
        adjustRegion (volume(), true, 0.0, 3.0, amount);

    EXPECT_NEAR (curve.getPointValue (0), 0.5f, 1.0e-5f);
    EXPECT_NEAR (curve.getPointValue (1), 0.6f, 1.0e-5f);
    EXPECT_NEAR (curve.getPointValue (2), 0.5f, 1.0e-5f);

    // One undo step takes the whole drag back.
    um.beginNewTransaction();
    ASSERT_TRUE (um.undo());
    EXPECT_NEAR (curve.getPointValue (0), 0.2f, 1.0e-5f);
    EXPECT_NEAR (curve.getPointValue (1), 0.3f, 1.0e-5f);

    // A new drag starts from the values as they are; scaling by 10^amount.
    um.beginNewTransaction();
    adjustRegion (volume(), false, 0.0, 3.0, 0.5f);
    adjustRegion (volume(), false, 0.0, 3.0, std::log10 (2.0f));
    EXPECT_NEAR (curve.getPointValue (0), 0.4f, 1.0e-5f);
    EXPECT_NEAR (curve.getPointValue (1), 0.6f, 1.0e-5f);
    EXPECT_NEAR (curve.getPointValue (2), 0.5f, 1.0e-5f);
}

TEST_F (ParameterRegionEditsTest, AnotherChangeBetweenStepsStartsANewDrag)
{
    auto& curve = volume().getCurve();
    ASSERT_GE (curve.addPoint (1.0, 0.2f, 0.0f), 0);

    auto& um = edit->getUndoManager();
    um.beginNewTransaction();
    adjustRegion (volume(), true, 0.0, 3.0, 0.1f);

    // Something else changed in the same transaction: it is not undone, and the next
    // step starts from the values as they are now.
    edit->state.setProperty ("testMarker", 1, &um);
    adjustRegion (volume(), true, 0.0, 3.0, 0.1f);

    EXPECT_NEAR (curve.getPointValue (0), 0.4f, 1.0e-5f);
    EXPECT_EQ ((int) edit->state.getProperty ("testMarker"), 1);
}

TEST_F (ParameterRegionEditsTest, PluginsOfTracksAndTheMasterListUseEditTime)
{
    EXPECT_EQ (getPluginCurveTimeBase (nullptr), std::make_pair (0.0, 1.0));
    EXPECT_EQ (getPluginCurveTimeBase (&volumeFilter()), std::make_pair (0.0, 1.0));
}
