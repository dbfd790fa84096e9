// The real application on an X display of the test's own, opened on an edit of four
// tracks whose side panels are hidden: a real click (xdotool) on the collapsed side
// panel's button slides the side panels in, a click on "Tracks" brings the tracks pane
// to the front, and its "Hide" button on a row hides that track in the track view; in
// both colour schemes.

#include "../../quorvelle_XTestSupport.h"
#include <csignal>
#include "../../quorvelle_ScreenTestEdits.h"

#include <ui/edit/StripWindow.h>
#include <ui/mainwindow/MainWindow.h>
#include <ui/mainwindow/MainWindowContent.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_TestEdits.h>

using namespace quorvelle_app_test;

namespace
{
    /** The clips crossed by a column: the runs of clip red down it, 20 pixels or longer,
        across single pixels of another colour (a grid line drawn over a clip).
    */
    int countClips (const juce::Image& shot, int x, int y0, int y1)
    {
        int clips = 0, start = -1, gap = 0;

        for (int y = y0; y <= y1; ++y)
        {
            const bool red = y < y1 && isClipRed (shot.getPixelAt (x, y));

            if (red)
            {
                if (start < 0)
                    start = y;

                gap = 0;
            }
            else if (start >= 0 && ++gap > 1)
            {
                if (y - gap - start >= 20)
                    ++clips;

                start = -1;
                gap = 0;
            }
        }

        return clips;
    }

    class SidePanelScreenTest  : public AppTest
    {
    protected:
        juce::File createEdit (const juce::File& folder)
        {
            quorvelle_test::TestEditSetup setup;
            setup.numTracks = 4;
            setup.clipFile = [] (int track) { return quorvelle_test::getGeneratedWaveFile (track % 4, { 44100.0, 16, 4.0 }); };

            return writeProjectEdit (folder, setup, [] (quorvelle_engine::Edit& edit)
            {
                auto& view = edit.getViewState();
                view.viewLeft = 0.0;
                view.viewRight = 40.0;
                view.sidePanelsShown = false;
                view.currentSidePanel = "Files";

                auto tracks = edit.getTracksOfType<quorvelle_engine::AudioTrack>();

                for (int i = 0; i < tracks.size(); ++i)
                    tracks[i]->setName ("Track " + juce::String (i + 1));

                setAudioTrackRowHeights (edit, 60.0);
            });
        }
    };
}

TEST_F (SidePanelScreenTest, TheSidePanelButtonShowsThePanesAndTheTracksPaneHidesATrack)
{
    ColourSchemeRuns runs;
    runs.name = "side panel";
    runs.size = { 1280, 800 };
    // No pop-up help: its bubble would cover what the test reads.
    runs.userSettings.set ("popupHelpEnabled", "0");
    // The changed edit asks to be saved on closing: the process is ended after a while.
    runs.closeTimeoutMs = 5000;
    const auto size = runs.size;

    // The first start on a fresh display may leave the window undrawn (as the other
    // screen tests see); that start only warms the display up. Each start opens an edit
    // of its own: the one before was left changed.
    int starts = 0;

    forEachColourScheme (temp.folder, runs, [&] { return createEdit (temp.folder.getChildFile ("songs " + juce::String (++starts))); },
                         [&] (ColourSchemeRun& run)
    {
        auto& x = run.x();

        if (run.warmUp)
            return;

        // The edit window, 4 pixels in from the tab's sides below the menu and tab bars;
        // the side panels take their share of its width at the left.
        const int tabTop = MainWindow::menuBarHeight + MainWindowContent::tabBarDepth;
        const int stripX = 4, stripWidth = size.x - 8;
        const int tabHeight = size.y - tabTop;
        const int stripHeight = tabHeight - juce::jlimit (100, 250, juce::roundToInt (tabHeight * 0.25));
        const int panelWidth = StripWindow::getSidePanelExtent (stripWidth, stripHeight, 0.2f, 0, true);

        // With the side panels hidden the track rows start at the window's left; loaded,
        // the edit shows the clips of its first four tracks down the clip lanes' start.
        const int trackTop = tabTop + 39, trackBottom = tabTop + stripHeight - 16;
        const int hiddenColumn = stripX + 3 + 120, shownColumn = stripX + panelWidth + 3 + 120;
        const auto clipsAt = [&] (int column) { return countClips (run.grab(), column, trackTop, trackBottom); };
        EXPECT_TRUE (waitFor ([&] { return clipsAt (hiddenColumn) == 4; }, 30000))
            << clipsAt (hiddenColumn) << " clips\n" << run.log();
        saveScreenshot (run.grab(), run.name + " hidden");

        // The collapsed side panel's button, at its top-left, slides the panels in: the
        // clips then show right of them.
        const juce::Point<int> showButton (stripX + 6 + 7, tabTop + 8 + 11);
        ASSERT_TRUE (run.xdo ({ "mousemove", std::to_string (showButton.x), std::to_string (showButton.y), "click", "1" }));
        EXPECT_TRUE (waitFor ([&] { return clipsAt (shownColumn) == 4 && clipsAt (hiddenColumn) == 0; }, 5000))
            << "the side panels did not slide in";
        ASSERT_TRUE (run.xdo ({ "mousemove", "600", "5" }));
        juce::Thread::sleep (200);
        saveScreenshot (run.grab(), run.name + " shown with the files pane");

        // The "Tracks" button, the second of the header's first row of pane buttons.
        const int freeLeft = 4 + 14 + 4, freeWidth = panelWidth - 8 - 14 - 4 - 14 - 4;
        const juce::Point<int> tracksButton (stripX + freeLeft + juce::roundToInt (freeWidth * 0.5), tabTop + 8 + 5);
        ASSERT_TRUE (run.xdo ({ "mousemove", std::to_string (tracksButton.x), std::to_string (tracksButton.y), "click", "1" }));

        // The tracks pane lists the four tracks as rows of the tree below the header: the
        // first row's colour shows at its left end.
        const juce::Rectangle<int> firstRow (stripX + 25, tabTop + 38 + 10 + 4, 30, 12);
        const auto before = run.grab();
        EXPECT_TRUE (waitFor ([&] { return countPixelsUnlike (run.grab(), firstRow, before.getPixelAt (firstRow.getX(), firstRow.getY()), 30) > 40
                                           || meanPixelDifference (run.grab(), before, firstRow) > 8.0; }, 5000))
            << "the tracks pane did not show its rows";
        ASSERT_TRUE (run.xdo ({ "mousemove", "600", "5" }));
        juce::Thread::sleep (200);
        saveScreenshot (run.grab(), run.name + " tracks pane");

        // "Hide" at the right end of the first row hides the first track: the rows below
        // move up, and the clips of the three other tracks are left at the lanes' start.
        const int rowRight = stripX + 10 + (panelWidth - 12 - 8);
        const juce::Point<int> hideButton (rowRight - 6 - 24, tabTop + 38 + 10 + 10);
        ASSERT_TRUE (run.xdo ({ "mousemove", std::to_string (hideButton.x), std::to_string (hideButton.y), "click", "1" }));
        EXPECT_TRUE (waitFor ([&] { return clipsAt (shownColumn) == 3; }, 5000))
            << clipsAt (shownColumn) << " clips after the hide button";
        ASSERT_TRUE (run.xdo ({ "mousemove", "600", "5" }));
        juce::Thread::sleep (200);
        saveScreenshot (run.grab(), run.name + " first track hidden");

        EXPECT_TRUE (logHasNoUnexpectedErrors (run.home));
    });
}
