// The real application on an X display of the test's own, driven with xdotool: a
// right-click on a wave file of the Files pane offers the row's menu, whose "Set tags..."
// opens the tag dialog; a typed tag and OK make the file a loop of the library, tagged,
// in the library's file; in both colour schemes.

#include "../../quorvelle_XTestSupport.h"
#include "../../quorvelle_ScreenTestEdits.h"
#include "../edit/quorvelle_SidePanelHeaderLayout.h"
#include "../../projects/quorvelle_TagDialogScreenSupport.h"

#include <ui/mainwindow/MainWindow.h>
#include <ui/mainwindow/MainWindowContent.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>
#include <quorvelle_TestEdits.h>

#include <csignal>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    juce::File createFilesEdit (const juce::File& folder)
    {
        quorvelle_test::TestEditSetup setup;
        setup.numTracks = 1;

        return writeProjectEdit (folder, setup, [] (Edit& edit)
        {
            auto& view = edit.getViewState();
            view.sidePanelsShown = true;
            view.currentSidePanel = "Files";
        });
    }

    class AudioFileListAppScreenTest  : public AppTest {};
}

TEST_F (AudioFileListAppScreenTest, SetTagsFromAFileRowsMenuTagsTheFileInTheLoopLibrary)
{
    ColourSchemeRuns runs;
    runs.name = "file list tags";
    runs.size = { 1280, 800 };
    // No pop-up help over the rows, and no preview starting on the selection.
    runs.userSettings.set ("popupHelpEnabled", "0");
    runs.userSettings.set ("audioFileListAutoPlay", "0");
    runs.closeTimeoutMs = 5000;
    const auto size = runs.size;

    // One wave file in a loop folder of each home, not yet in the (empty) loop library;
    // the Files pane starts in that folder.
    const auto prefsOf = [] (const AppHome& home) { return home.getPropertiesFile().getParentDirectory(); };

    runs.prepareHome = [&] (const AppHome& home, const juce::File&)
    {
        juce::StringPairArray properties;
        const auto loop = writeLoopFolder (home.home, properties);
        ASSERT_TRUE (loop.existsAsFile());
        properties.set ("browserDirectory", loop.getParentDirectory().getFullPathName());
        storeApplicationProperties (home.getPropertiesFile(), properties);
        prefsOf (home).createDirectory();
        prefsOf (home).getChildFile ("LoopLibrary.xml").replaceWithText (juce::ValueTree (ModelIds::LOOPS).toXmlString());
    };

    // Each start opens an edit of its own.
    int starts = 0;

    forEachColourScheme (temp.folder, runs, [&] { return createFilesEdit (temp.folder.getChildFile ("songs " + juce::String (++starts))); },
                         [&] (ColourSchemeRun& run)
    {
        auto& x = run.x();
        const auto loop = run.home.home.getChildFile ("Loops/Bass Loop.wav");
        const auto prefs = prefsOf (run.home);

        if (run.warmUp)
            return;

        // The Files pane sits below the side panel's header, 4 pixels in from the edit
        // window's left; its list starts 32 pixels down, below the folder's name. The
        // file's name shows on its one row, right of the row's icon.
        const int tabTop = MainWindow::menuBarHeight + MainWindowContent::tabBarDepth;
        const int tabHeight = size.y - tabTop;
        const int stripHeight = tabHeight - juce::jlimit (100, 250, juce::roundToInt (tabHeight * 0.25));
        const auto header = layOutLeftSidePanelHeader (size.x - 8, stripHeight, 0.2f);
        const int rowTop = tabTop + header.contentArea.getY() + 32;
        const juce::Rectangle<int> nameArea (4 + 6 + 22, rowTop + 2, 80, 14);
        const auto paneBackground = run.grab().getPixelAt (200, rowTop + 200);
        EXPECT_TRUE (waitFor ([&] { return countPixelsUnlike (run.grab(), nameArea, paneBackground, 40) > 40; }, 30000))
            << "the Files pane shows no file\n" << run.log();
        saveScreenshot (run.grab(), run.name + " pane");

        // A right-click on the row offers its menu at the mouse; "Set tags..." is its
        // first item.
        const juce::Point<int> rowPoint (70, rowTop + 9);
        ASSERT_NO_FATAL_FAILURE (highlightFirstItemOfRowMenu (run, rowPoint));
        const auto screen = [&] { return grabWholeScreen (run); };
        const auto beforeDialog = screen();
        ASSERT_TRUE (run.xdo ({ "click", "1" }));

        // The "Tags" dialog: a typed tag in "Add Tag", then OK.
        const auto box = waitForTagsDialog (run);
        ASSERT_FALSE (box.isEmpty());
        EXPECT_TRUE (waitFor ([&] { return meanPixelDifference (screen(), beforeDialog, box) > 5.0; }, 5000))
            << "the dialog was not drawn";
        const auto opened = screen();
        saveScreenshot (x.grabScreen (box), run.name + " dialog opened");

        ASSERT_NO_FATAL_FAILURE (addTagAndPressOk (run, box, opened, "Deep House"));

        // The file became a loop of the library, with the tag, in the library's file.
        const auto libraryFile = prefs.getChildFile ("LoopLibrary.xml");
        const auto stored = [&]
        {
            if (auto xml = juce::parseXML (libraryFile))
                if (auto* entry = xml->getChildByName ("LOOP"))
                    return entry->getStringAttribute ("path") + " " + entry->getStringAttribute ("tags");

            return juce::String();
        };

        EXPECT_TRUE (waitFor ([&] { return stored().endsWith ("Deep_House"); }, 10000)) << stored();
        EXPECT_TRUE (stored().startsWith (loop.getFullPathName())) << stored();
        saveScreenshot (run.grab(), run.name + " after OK");

        EXPECT_TRUE (logHasNoUnexpectedErrors (run.home));
    });
}
