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

using namespace quorvelle_app_test;

namespace
{
    class EditTabFocusScreenTest  : public AppTest
    {
    protected:
        /** A project with an edit of one audio track whose clip lies from 10 s to 30 s of
            the 40 s shown; sets the top of the track's row in the track list.
        */
        juce::File createEdit()     { return writeSineClipEdit (temp.folder, rowTop); }

        /** The height of the middle of the track's row on the screen. */
        int rowMiddle() const       { return MainWindow::menuBarHeight + MainWindowContent::tabBarDepth + 39 + rowTop + 60; }

        int rowTop = 0;
    };

    const juce::Point<int> projectsTabCentre (39, 40), editTabCentre (190, 40);
}

TEST_F (EditTabFocusScreenTest, CtrlZUndoesAtOnceWhenTheEditsTabComesBackFromTheProjectsTab)
{
    const auto editFile = createEdit();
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
        const int stripY = rowMiddle();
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
        const int stripY = rowMiddle();
        juce::Image shot;
        juce::Range<int> strip;
        const bool shown = waitFor ([&] { shot = run.grab(); strip = findLongestRun (shot, stripY, 120, size.x - 450, isClipRed); return strip.getLength() > 60; },
                                    run.settleTimeoutMs());

        if (run.warmUp)
            return;

        ASSERT_TRUE (shown) << run.log();
        ASSERT_TRUE (run.app.waitUntilSteady (shot));

        // A click in the track's lane left of the clip, then Escape.
        const juce::Rectangle<int> body (0, listTop, size.x, size.y - listTop - 300);
        const auto edit = run.grab();
        ASSERT_TRUE (run.xdo ({ "mousemove", str (strip.getStart() - 100), str (stripY), "click", "1" }));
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
