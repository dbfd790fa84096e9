// Automated plug-in parameters following the edit cursor while the transport is stopped.
#include "../../../support/quorvelle_TestSupport.h"
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/automation/quorvelle_AutomatableParameter.h>
#include <quorvelle_engine/model/automation/quorvelle_AutomationCurve.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VolumeAndPanFilter.h>

using namespace quorvelle_engine;

namespace
{
    struct StoppedCursorAutomationTest  : public quorvelle_test::EditTest
    {
        /** A volume plug-in on the first track whose volume rises from 0.2 at 0 s to 0.9 at 10 s. */
        VolumeAndPanFilter& addAutomatedVolume()
        {
            auto* track = edit->getTracksOfType<AudioTrack>().getFirst();
            auto f = track->getFilterList()->insertFilter (VolumeAndPanFilter::create(), -1);
            auto* vp = dynamic_cast<VolumeAndPanFilter*> (f.get());

            if (vp == nullptr)
                throw std::runtime_error ("no volume plug-in");

            auto& curve = vp->volumeParameter->getCurve();
            curve.addPoint (0.0, 0.2f, 0.0f);
            curve.addPoint (10.0, 0.9f, 0.0f);
            return *vp;
        }

        static bool settlesAt (AutomatableParameter& p, float expected)
        {
            return quorvelle_test::pumpUntil ([&] { return std::abs (p.getCurrentValue() - expected) < 1.0e-4f; }, 3000);
        }
    };
}

TEST_F (StoppedCursorAutomationTest, MovingTheStoppedCursorSetsAutomatedParametersToTheirValuesThere)
{
    auto& vp = addAutomatedVolume();
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return vp.hasActiveAutomation(); }, 3000));
    ASSERT_TRUE (settlesAt (*vp.volumeParameter, 0.2f));

    // No audio device runs in the test: only the view state's timer can move it.
    edit->getViewState().setCursorPosition (8.0, false);
    EXPECT_TRUE (settlesAt (*vp.volumeParameter, 0.2f + 0.7f * 0.8f)) << vp.volumeParameter->getCurrentValue();

    edit->getViewState().setCursorPosition (5.0, false);
    EXPECT_TRUE (settlesAt (*vp.volumeParameter, 0.55f)) << vp.volumeParameter->getCurrentValue();
}

TEST_F (StoppedCursorAutomationTest, WithAutomationReadOffTheParametersStayWhereTheyAre)
{
    auto& vp = addAutomatedVolume();
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return vp.hasActiveAutomation(); }, 3000));
    ASSERT_TRUE (settlesAt (*vp.volumeParameter, 0.2f));

    edit->state.getChildWithName (ModelIds::VIEWSTATE).setProperty (ModelIds::automationRead, false, nullptr);
    edit->getViewState().setCursorPosition (8.0, false);

    // The cursor time is still taken as applied, so switching read on later needs a move.
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return vp.getLastTime() == 8.0; }, 3000));
    EXPECT_NEAR (vp.volumeParameter->getCurrentValue(), 0.2f, 1.0e-6f);
}
