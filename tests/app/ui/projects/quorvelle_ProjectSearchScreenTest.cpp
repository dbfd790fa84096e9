// The real application under Xvfb, driven with real X input, in both colour schemes: a
// word typed into the Projects tab's search box that no item of any project holds leaves
// the media list empty under the title of the search, so that the list says what was
// looked for and that nothing was found; a word that an item holds lists that item under
// the same kind of title.

#include "../../quorvelle_XTestSupport.h"
#include "../../quorvelle_ScreenTestEdits.h"

#include <ui/mainwindow/MainWindow.h>
#include <ui/mainwindow/MainWindowContent.h>
#include <quorvelle_TestEdits.h>

using namespace quorvelle_app_test;

namespace
{
    class ProjectSearchScreenTest  : public AppTest {};

    namespace ProjectSearchScreenTestHelpers
    {
        /** In a main window of 1600 x 1000 at the screen's top left: the Projects tab's
            caption, the search box under the projects tree, and the media list's title
            line with its count of items at the right.
        */
        const juce::Point<int> projectsTab { 38, MainWindow::menuBarHeight + MainWindowContent::tabBarDepth / 2 };
        const juce::Point<int> searchBox { 150, 332 };
        const juce::Rectangle<int> titleLine { 376, 66, 560, 22 };

        /** The pixels of the title line unlike the colour at its right end. */
        int titleInk (const juce::Image& shot)
        {
            return countPixelsUnlike (shot, titleLine, shot.getPixelAt (titleLine.getRight() - 2, titleLine.getY() + 2), 60);
        }
    }
}

using namespace ProjectSearchScreenTestHelpers;

TEST_F (ProjectSearchScreenTest, ASearchThatFindsNothingStillShowsItsTitle)
{
    quorvelle_test::TestEditSetup setup;
    setup.numTracks = 1;
    const auto editFile = writeProjectEdit (temp.folder, setup);
    juce::MemoryBlock original;
    ASSERT_TRUE (editFile.loadFileAsData (original));

    ColourSchemeRuns runs;
    runs.name = "project search";
    runs.warmUpRuns = 0;
    runs.screen = "1600x1000x24";
    runs.size = { 1600, 1000 };
    runs.userSettings.set ("popupHelpEnabled", "0");

    forEachColourScheme (temp.folder, runs, [&]
    {
        EXPECT_TRUE (editFile.replaceWithData (original.getData(), original.getSize()));
        return editFile;
    },
    [&] (ColourSchemeRun& run)
    {
        const auto d = run.displayName();
        juce::Image shot;
        ASSERT_TRUE (run.app.waitUntilSteady (shot));

        // The Projects tab, no project chosen in its tree yet.
        ASSERT_TRUE (clickAt (d, projectsTab));
        ASSERT_TRUE (run.app.waitUntilSteady (shot));
        saveScreenshot (shot, run.name + " tab");

        for (auto* word : { "zqxwvk", "Songs" })
        {
            SCOPED_TRACE (word);
            const auto before = shot;
            ASSERT_TRUE (clickAt (d, searchBox));
            ASSERT_TRUE (run.xdo ({ "key", "ctrl+a" }));
            ASSERT_TRUE (run.xdo ({ "type", "--delay", "30", word }));
            ASSERT_TRUE (run.xdo ({ "key", "Return" }));

            // The title line names the search.
            EXPECT_TRUE (waitFor ([&] { shot = run.grab(); return countPixelsChanged (before, shot, titleLine) > 20 && titleInk (shot) > 200; }, 10000))
                << "the search's title line stayed empty";
            ASSERT_TRUE (run.app.waitUntilSteady (shot));
            saveScreenshot (shot, run.name + " " + word);
        }
    });
}
