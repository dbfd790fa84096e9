// The track area of an edit tab in a main window of this process on its X display, with
// the real pointer: resting it at the right edge of the track list slides the hidden
// plug-in column in, and moving away slides it out again.

#include "../../quorvelle_InProcessAppSupport.h"

#include <ui/edit/StripWindow.h>
#include <ui/edit/TrackComponentHolder.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_engine;
using namespace quorvelle_app_test;

namespace
{
    class TrackAreaScreenTest  : public InProcessAppTest
    {
    protected:
        void SetUp() override
        {
            InProcessAppTest::SetUp();

            if (! IsSkipped() && ! HasFatalFailure())
                openNewEdit ("track area");
        }

        bool movePointerTo (juce::Point<int> screenPos)
        {
            return runXdotool (getDisplayForThisProcess(),
                               { "mousemove", std::to_string (screenPos.x), std::to_string (screenPos.y) });
        }
    };
}

TEST_F (TrackAreaScreenTest, ThePointerRestingAtTheTrackListsRightEdgeSlidesThePluginColumnIn)
{
    auto* window = tab->getTopLevelComponent();
    window->toFront (true);
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return window->isShowing(); }));

    ASSERT_TRUE (UserSettings::getInstance().getViewOption (UserSettings::autoshowPanels)) << "panels show themselves by default";
    auto& vs = edit->getViewState();
    vs.filtersVisible = false;
    auto* list = dynamic_cast<TrackComponentHolder*> (tab->getStripWindow()->getTrackList());
    ASSERT_NE (list, nullptr);
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return list->isShowing() && list->getPluginColumnShown() == 0.0f; }, 5000));

    const auto bounds = list->getScreenBounds();
    ASSERT_TRUE (movePointerTo ({ bounds.getCentreX(), bounds.getCentreY() }));
    quorvelle_test::pumpUntil ([] { return false; }, 300);
    ASSERT_TRUE (movePointerTo ({ bounds.getRight() + 5, bounds.getCentreY() }));
    EXPECT_TRUE (quorvelle_test::pumpUntil ([&] { return vs.filtersVisible.get() && list->getPluginColumnShown() == 1.0f; }, 5000))
        << "the plug-in column did not slide in";
    EXPECT_GT (list->getPluginColumnWidth(), 0);

    // Over the column it stays; well left of it, it goes.
    ASSERT_TRUE (movePointerTo ({ bounds.getRight() - list->getPluginColumnWidth() / 2, bounds.getCentreY() }));
    quorvelle_test::pumpUntil ([] { return false; }, 500);
    EXPECT_TRUE (vs.filtersVisible.get());
    ASSERT_TRUE (movePointerTo ({ bounds.getX() + 150, bounds.getCentreY() }));
    EXPECT_TRUE (quorvelle_test::pumpUntil ([&] { return ! vs.filtersVisible.get() && list->getPluginColumnShown() == 0.0f; }, 5000))
        << "the plug-in column did not slide out";
}
