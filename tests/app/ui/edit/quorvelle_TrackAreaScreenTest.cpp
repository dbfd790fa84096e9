// The track area of an edit tab in a main window of this process on its X display, with
// the real pointer: resting it at the right edge of the track list slides the hidden
// plug-in column in, and moving away slides it out again; a right-click on the time bar
// opens the timecode menu, whose zoom items work.

#include "../../quorvelle_InProcessAppSupport.h"

#include <ui/edit/StripWindow.h>
#include <ui/edit/TimeBar.h>
#include <ui/edit/TrackComponentHolder.h>
#include <quorvelle_engine/model/clips/quorvelle_Clip.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_ClipInsertion.h>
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

        /** The first component of the type in the tree, depth first. */
        template <typename ComponentType>
        static ComponentType* findInWindow (juce::Component& c)
        {
            if (auto* found = dynamic_cast<ComponentType*> (&c))
                return found;

            for (auto* child : c.getChildren())
                if (auto* found = findInWindow<ComponentType> (*child))
                    return found;

            return nullptr;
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

TEST_F (TrackAreaScreenTest, ARightClickOnTheTimeBarOpensTheTimecodeMenuWhoseZoomItemZoomsToTheEdit)
{
    auto* window = tab->getTopLevelComponent();
    window->toFront (true);
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return window->isShowing(); }));

    auto* track = edit->getTracksOfType<AudioTrack>().getFirst();
    ASSERT_NE (track, nullptr);
    ASSERT_NE (insertNewClip (*track, { 0.0, 100.0 }, TrackItem::Type::midi, nullptr), nullptr);
    auto& vs = edit->getViewState();
    vs.setVisibleTimeRange (false, 0.0, 10.0);

    TimeBar* bar = nullptr;
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return (bar = findInWindow<TimeBar> (*window)) != nullptr && bar->isShowing(); }, 5000));
    quorvelle_test::pumpUntil ([] { return false; }, 300);
    ASSERT_LT (vs.viewRight.get(), 50.0);

    // The menu goes through the test's dialog seam, which answers it with the zoom item.
    const auto menusBefore = responder.menusShown.size();
    responder.menuTextAnswers.push_back ("Zoom to show the entire length of the edit on-screen");
    ASSERT_TRUE (clickAt (getDisplayForThisProcess(), bar->getScreenBounds().getCentre(), 3));
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return responder.menusShown.size() > menusBefore; }, 5000))
        << "the right-click on the time bar opened no menu";

    const auto& texts = responder.menusShown.back();
    EXPECT_TRUE (texts.contains ("Show bars/beats"));
    EXPECT_TRUE (texts.contains ("Ignore hours from incoming timecode"));
    EXPECT_TRUE (texts.contains ("Zoom to show the currently selected clips"));
    EXPECT_TRUE (quorvelle_test::pumpUntil ([&] { return vs.viewRight.get() >= 100.0; }, 5000))
        << "the view shows " << vs.viewLeft.get() << " .. " << vs.viewRight.get() << " s";
}
