// The menu of the track list's empty area in an edit tab of a main window of this
// process: its items run the application's commands, found by their names in the
// command table, on the tab's edit, and undo takes the change back.

#include "../../quorvelle_InProcessAppSupport.h"

#include <ui/edit/StripWindow.h>
#include <ui/edit/TrackComponentHolder.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_FolderTrack.h>

using namespace quorvelle_engine;
using namespace quorvelle_app_test;

namespace
{
    // Each test gets a fresh edit from SetUp and plays the right-click by calling the track list's
    // mouse handlers directly, so no real pointer input is needed.
    class TrackListMenuScreenTest  : public InProcessAppTest
    {
    protected:
        void SetUp() override
        {
            InProcessAppTest::SetUp();

            // A skip or fatal failure in the base SetUp returns only from that function, so
            // without this check the edit would be opened on a setup that had stopped halfway.
            if (! IsSkipped() && ! HasFatalFailure())
                openNewEdit ("track list menu");
        }

        /** A right-click below the tracks, as the framework delivers a press and release. */
        static void rightClickBelowTheTracks (TrackComponentHolder& list)
        {
            // Twenty pixels above the list's bottom edge, which hits the empty area only while the
            // rows end higher up than that.
            const juce::Point<float> p (60.0f, (float) list.getHeight() - 20.0f);
            const juce::ModifierKeys mods (juce::ModifierKeys::rightButtonModifier);
            const auto event = [&] (juce::ModifierKeys m)
            {
                return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, m, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                         &list, &list, juce::Time::getCurrentTime(), p, juce::Time::getCurrentTime(), 1, false);
            };

            juce::ModifierKeys::currentModifiers = mods;
            list.mouseDown (event (mods));
            // The global modifiers are cleared before the release, as no button is down by then,
            // while the mouse-up event still names the right button as the one let go. Clearing
            // them also keeps a held button from leaking into later code.
            juce::ModifierKeys::currentModifiers = {};
            list.mouseUp (event (mods));
        }
    };
}

TEST_F (TrackListMenuScreenTest, TheEmptyAreasMenuInsertsTracksThroughTheirCommandsAndUndoRemovesThem)
{
    auto* window = tab->getTopLevelComponent();
    window->toFront (true);
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return window->isShowing(); }));

    auto* list = dynamic_cast<TrackComponentHolder*> (tab->getStripWindow()->getTrackList());
    ASSERT_NE (list, nullptr);
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return list->isShowing(); }, 5000));

    struct Case { const char* item; int audioTracks, folderTracks; };
    // The cases hold differences from these counts, so tracks that a new edit already has don't
    // matter: with one audio track before, "Create a new track" must give two.
    const int audioBefore = edit->getTracksOfType<AudioTrack>().size();
    const int foldersBefore = edit->getTracksOfType<FolderTrack>().size();

    for (auto c : { Case { "Create a new folder track", 0, 1 }, Case { "Create a new track", 1, 0 } })
    {
        SCOPED_TRACE (c.item);
        // Starts a transaction of its own for the insertion; otherwise it could join earlier
        // changes, and the undo below would take those back too.
        edit->getUndoManager().beginNewTransaction();
        // The answer must be queued before the click, because the counts are checked right after
        // it with no message pumping between.
        responder.menuTextAnswers = { c.item };
        rightClickBelowTheTracks (*list);

        EXPECT_TRUE (responder.menuTextAnswers.empty()) << "the menu was not shown";
        EXPECT_EQ (edit->getTracksOfType<AudioTrack>().size(), audioBefore + c.audioTracks);
        EXPECT_EQ (edit->getTracksOfType<FolderTrack>().size(), foldersBefore + c.folderTracks);

        edit->getUndoManager().beginNewTransaction();
        edit->getUndoManager().undo();
        // Back at the starting counts, the next case can use the same baseline.
        EXPECT_EQ (edit->getTracksOfType<AudioTrack>().size(), audioBefore);
        EXPECT_EQ (edit->getTracksOfType<FolderTrack>().size(), foldersBefore);
    }
}
