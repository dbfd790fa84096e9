// The real application under Xvfb, in both colour schemes: the edit window's Files pane,
// open on a folder of two wave files, lists a third file copied into the folder while it
// shows, and drops it again once it is deleted, without being told to look again; the file
// selected in it by a click stays selected meanwhile.

#include "../../quorvelle_XTestSupport.h"
#include "../../quorvelle_ScreenTestEdits.h"
#include "../edit/quorvelle_SidePanelHeaderLayout.h"

#include <ui/edit/StripWindow.h>
#include <ui/mainwindow/MainWindow.h>
#include <ui/mainwindow/MainWindowContent.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_TestEdits.h>

using namespace quorvelle_app_test;

namespace
{
    class FilesPaneWatchScreenTest  : public AppTest {};

    namespace FilesPaneWatchScreenTestHelpers
    {
        /** Where the name of the Files pane's row (from 0) is drawn, in a main window of
            that size at the screen's top left: the list starts 32 pixels below the pane's
            top, in rows of 18.
        */
        juce::Rectangle<int> rowArea (juce::Point<int> size, int row)
        {
            const int tabTop = MainWindow::menuBarHeight + MainWindowContent::tabBarDepth;
            const int stripWidth = size.x - 8, tabHeight = size.y - tabTop;
            const int stripHeight = tabHeight - juce::jlimit (100, 250, juce::roundToInt (tabHeight * 0.25));
            const auto pane = layOutLeftSidePanelHeader (stripWidth, stripHeight, 0.2f).contentArea + juce::Point<int> (4, tabTop);
            return { pane.getX() + 16, pane.getY() + 32 + row * 18 + 2, 120, 14 };
        }
    }
}

using namespace FilesPaneWatchScreenTestHelpers;

TEST_F (FilesPaneWatchScreenTest, AFileCopiedIntoTheListedFolderShowsInThePaneAndGoesWhenItIsDeleted)
{
    const auto folder = temp.folder.getChildFile ("Takes");
    ASSERT_TRUE (folder.createDirectory());
    quorvelle_test::WaveFileFormat format;
    format.seconds = 2.0;

    for (auto* name : { "a.wav", "b.wav" })
        ASSERT_TRUE (quorvelle_test::getGeneratedWaveFile (1, format).copyFileTo (folder.getChildFile (name)));

    quorvelle_test::TestEditSetup setup;
    setup.numTracks = 2;
    setup.clipFile = [] (int) { return juce::File(); };
    const auto editFile = writeProjectEdit (temp.folder, setup, [] (quorvelle_engine::Edit& edit)
    {
        auto& view = edit.getViewState();
        view.sidePanelsShown = true;
        view.currentSidePanel = "Files";
    });
    juce::MemoryBlock original;
    ASSERT_TRUE (editFile.loadFileAsData (original));

    ColourSchemeRuns runs;
    runs.name = "files pane watch";
    runs.properties.set ("browserDirectory", folder.getFullPathName());
    runs.userSettings.set ("popupHelpEnabled", "0");
    runs.userSettings.set ("audioPreviewAutoPlay", "0");

    forEachColourScheme (temp.folder, runs, [&]
    {
        EXPECT_TRUE (editFile.replaceWithData (original.getData(), original.getSize()));
        folder.getChildFile ("c.wav").deleteFile();
        return editFile;
    },
    [&] (ColourSchemeRun& run)
    {
        const auto container = getSchemeColour (run.scheme, "containerBackground");
        const auto inked = [&] (const juce::Image& shot, int row)
        {
            return countPixelsUnlike (shot, rowArea (runs.size, row), shot.getPixelAt (rowArea (runs.size, row).getRight() + 40, rowArea (runs.size, row).getY()), 60) > 10;
        };

        juce::Image shot;
        const bool listed = waitFor ([&] { shot = run.grab(); return inked (shot, 0) && inked (shot, 1); }, run.settleTimeoutMs());

        if (run.warmUp)
            return;

        ASSERT_TRUE (listed) << "the Files pane lists no files\n" << run.log();
        ASSERT_TRUE (run.app.waitUntilSteady (shot));
        EXPECT_FALSE (inked (shot, 2));
        saveScreenshot (shot, run.name + " two files");

        // The first file selected by a click.
        ASSERT_TRUE (clickAt (run.displayName(), rowArea (runs.size, 0).getCentre()));
        // The rows, not the preview strip below them, which may play.
        const auto rows = rowArea (runs.size, 0).getUnion (rowArea (runs.size, 2)).expanded (14, 2);
        juce::Image selected;
        ASSERT_TRUE (run.app.waitUntilSteady (selected, 5000, { rows }));
        saveScreenshot (selected, run.name + " selected");

        // A third file copied in from outside: the pane lists it, the first still selected.
        ASSERT_TRUE (quorvelle_test::getGeneratedWaveFile (2, format).copyFileTo (folder.getChildFile ("c.wav")));
        EXPECT_TRUE (waitFor ([&] { shot = run.grab(); return inked (shot, 2); }, 10000)) << "the pane did not list the new file";
        ASSERT_TRUE (run.app.waitUntilSteady (shot, 5000, { rows }));
        saveScreenshot (shot, run.name + " three files");
        EXPECT_EQ (countPixelsChanged (selected, shot, rowArea (runs.size, 0).expanded (14, 2)), 0) << "the first row lost its selection";

        // Deleted, it goes from the list.
        ASSERT_TRUE (folder.getChildFile ("c.wav").deleteFile());
        EXPECT_TRUE (waitFor ([&] { shot = run.grab(); return ! inked (shot, 2); }, 10000)) << "the pane kept the deleted file";
        EXPECT_TRUE (logHasNoUnexpectedErrors (run.home));
    });
}
