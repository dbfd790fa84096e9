// The real application under Xvfb, driven with real X input: the keys reach the edit as
// soon as its tab comes back to the front from the Projects tab (ctrl+Z undoes a deleted
// clip without a click in the edit first), and Escape in a lane flips to the Projects
// tab, which then shows the edit's own project and its items; in both colour schemes.

#include "../../quorvelle_XTestSupport.h"
#include "../../quorvelle_ScreenTestEdits.h"
#include "../edit/quorvelle_EditScreenWaits.h"

#include <ui/mainwindow/MainWindow.h>
#include <ui/mainwindow/MainWindowContent.h>
#include <ui/mainwindow/ProjectTab.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_TestEdits.h>

using namespace quorvelle_app_test;

namespace
{
    class EditTabFocusScreenTest  : public AppTest
    {
    protected:
        /** A project with an edit of two audio tracks of 60-pixel rows, a clip of a
            ten-second file from 2 s to 6 s on the first and the view from 0 to 40 s. Sets
            the row tops (in the track list) of the two tracks.
        */
        juce::File createEdit()
        {
            quorvelle_test::TestEditSetup setup;
            setup.numTracks = 2;
            setup.clipFile = [] (int track) { return track == 0 ? quorvelle_test::getGeneratedWaveFile (5, { 44100.0, 16, 10.0 }) : juce::File(); };

            return writeProjectEdit (temp.folder, setup, [this] (quorvelle_engine::Edit& edit)
            {
                auto tracks = edit.getTracksOfType<quorvelle_engine::AudioTrack>();
                auto* clip = tracks[0]->getClips().getFirst();
                EXPECT_NE (clip, nullptr);

                if (clip != nullptr)
                    clip->setPosition (2.0, 4.0, 0.0);

                auto& view = edit.getViewState();
                view.viewLeft = 0.0;
                view.viewRight = 40.0;
                rowTops = setAudioTrackRowHeights (edit, 60.0);
            });
        }

        juce::Array<int> rowTops;
    };

    const juce::Point<int> projectsTabCentre (39, 40), editTabCentre (190, 40);
}

TEST_F (EditTabFocusScreenTest, CtrlZUndoesAtOnceWhenTheEditsTabComesBackFromTheProjectsTab)
{
    const auto editFile = createEdit();
    ASSERT_GE (rowTops.size(), 2);
    juce::MemoryBlock original;
    ASSERT_TRUE (editFile.loadFileAsData (original));

    ColourSchemeRuns runs;
    runs.name = "edit tab focus ctrl+z";
    runs.warmUpRuns = 1;
    const auto size = runs.size;

    forEachColourScheme (temp.folder, runs, [&]
    {
        EXPECT_TRUE (editFile.replaceWithData (original.getData(), original.getSize()));
        return editFile;
    },
    [&] (ColourSchemeRun& run)
    {
        const auto d = run.displayName();
        const int listTop = MainWindow::menuBarHeight + MainWindowContent::tabBarDepth + 39;
        const int stripY = listTop + rowTops[0] + 40;
        const auto stripOn = [&] (const juce::Image& shot) { return findLongestRun (shot, stripY, 120, size.x - 450, isClipRed); };

        juce::Image shot;
        juce::Range<int> strip;
        const bool shown = waitFor ([&] { shot = run.grab(); strip = stripOn (shot); return strip.getLength() > 60; }, run.settleTimeoutMs());

        if (run.warmUp)
            return;

        ASSERT_TRUE (shown) << run.log();
        ASSERT_TRUE (waitForSteadyPicture (run.app, 10000, shot));
        strip = stripOn (shot);

        // A click selects the clip and Delete removes it: a step for ctrl+Z to undo.
        const auto str = [] (int v) { return std::to_string (v); };
        ASSERT_TRUE (run.xdo ({ "mousemove", str (strip.getStart() + strip.getLength() / 2), str (stripY), "click", "1", "key", "Delete" }));
        ASSERT_TRUE (waitFor ([&] { return stripOn (run.grab()).getLength() < 20; }, 5000)) << "Delete left the clip\n" << run.log();

        // To the Projects tab and back, by their tab buttons.
        const juce::Rectangle<int> body (0, listTop, size.x, size.y - listTop - 300);
        ASSERT_TRUE (run.app.clickAndWaitUntilAreaChanges (projectsTabCentre, body)) << "the Projects tab did not show";
        saveScreenshot (run.grab(), run.name + " projects tab");
        ASSERT_TRUE (run.app.clickAndWaitUntilAreaChanges (editTabCentre, body)) << "the edit's tab did not come back";
        saveScreenshot (run.grab(), run.name + " edit tab back");

        // With no click inside the edit, ctrl+Z brings the clip back.
        ASSERT_TRUE (run.xdo ({ "key", "ctrl+z" }));
        EXPECT_TRUE (waitFor ([&] { shot = run.grab(); return stripOn (shot).getLength() > 60; }, 5000))
            << "ctrl+z after the tab came back undid nothing";
        saveScreenshot (shot, run.name + " after ctrl+z");
    });
}

TEST_F (EditTabFocusScreenTest, EscapeInALaneShowsTheProjectsTabOnTheEditsOwnProject)
{
    const auto editFile = createEdit();
    ASSERT_GE (rowTops.size(), 2);

    ColourSchemeRuns runs;
    runs.name = "escape in a lane";
    runs.userSettings.set ("popupHelpEnabled", "0");
    const auto size = runs.size;

    // The Projects tab's media list, worked out from the tab's layout rules: its left
    // column lists the edits, the project's one edit on the row below the column's heading.
    const int top = MainWindow::menuBarHeight + MainWindowContent::tabBarDepth;
    auto area = juce::Rectangle<int> (0, top, size.x, size.y - top).reduced (ProjectTab::margin);
    area.removeFromBottom (ProjectTab::getPropertiesHeight (area.getHeight()) + ProjectTab::gap);
    area.removeFromLeft (ProjectTab::getTreeColumnWidth (area.getWidth()) + ProjectTab::gap);
    const juce::Rectangle<int> editRow (area.getX() + 20, 131, area.getWidth() / 3 - 40, 16);
    const juce::Point<int> emptyList (area.getX() + 30, area.getBottom() - 40);

    forEachColourScheme (temp.folder, runs, [&] { return editFile; }, [&] (ColourSchemeRun& run)
    {
        const auto str = [] (int v) { return std::to_string (v); };
        const int listTop = MainWindow::menuBarHeight + MainWindowContent::tabBarDepth + 39;
        const int stripY = listTop + rowTops[0] + 40;
        juce::Image shot;
        const bool shown = waitFor ([&] { shot = run.grab(); return findLongestRun (shot, stripY, 120, size.x - 450, isClipRed).getLength() > 60; },
                                    run.settleTimeoutMs());

        if (run.warmUp)
            return;

        ASSERT_TRUE (shown) << run.log();
        ASSERT_TRUE (run.app.waitUntilSteady (shot));

        // A click in the second track's empty lane, then Escape.
        const juce::Rectangle<int> body (0, listTop, size.x, size.y - listTop - 300);
        const auto edit = run.grab();
        ASSERT_TRUE (run.xdo ({ "mousemove", str (size.x / 2), str (listTop + rowTops[1] + 30), "click", "1" }));
        ASSERT_TRUE (run.xdo ({ "key", "Escape" }));
        ASSERT_TRUE (waitFor ([&] { shot = run.grab(); return meanPixelDifference (shot, edit, body) > 2.0; }, 5000))
            << "Escape left the edit on the screen";
        ASSERT_TRUE (run.app.waitUntilSteady (shot));
        saveScreenshot (shot, run.name + " projects tab");

        // The Projects tab shows the edit's project: its edit listed, not an empty list.
        const auto listColour = shot.getPixelAt (emptyList.x, emptyList.y);
        EXPECT_GT (countPixelsUnlike (shot, editRow, listColour, 60), 30) << "the Projects tab lists no edit of the edit's project";
    });
}
