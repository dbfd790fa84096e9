// The real application on an X display of the test's own, opened on an edit of four
// tracks whose side panels are hidden: a real click (xdotool) on the collapsed side
// panel's button slides the side panels in, their header shows every pane button with
// its label whole, a click on "Tracks" brings the tracks pane to the front, its "Hide"
// button on a row hides that track in the track view, and a drag of the panel's edge to
// its narrowest puts the pane combo in the buttons' place; in both colour schemes.

#include "../../quorvelle_XTestSupport.h"
#include <csignal>
#include "../../quorvelle_ScreenTestEdits.h"
#include "../../quorvelle_XGestures.h"

#include "quorvelle_SidePanelHeaderLayout.h"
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
                // As wide as they go (40 % of the window), where the pane buttons show.
                view.sidePanelsWidth = 1.0f;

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
        const int panelWidth = StripWindow::getSidePanelExtent (stripWidth, stripHeight, 1.0f, 0, true);
        const auto header = layOutLeftSidePanelHeader (stripWidth, stripHeight, 1.0f);
        ASSERT_TRUE (LookAndFeelInstances::getInstance()->isUsingDefaultTypeface());
        ASSERT_FALSE (header.usesCombo);
        const juce::Point<int> panelOrigin (stripX, tabTop);
        const int contentTop = tabTop + header.contentArea.getY();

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
        const auto shown = run.grab();
        saveScreenshot (shown, run.name + " shown with the files pane");

        // Each pane button shows its label whole: ink well inside it and none on its
        // edges, where a label too big for it would be cut off (the rows meet there).
        // The "Files" button is on, filled; the edges of the others show the header.
        for (int i = 0; i < header.paneButtons.size(); ++i)
        {
            SCOPED_TRACE (EditSidePanel::getPaneNames()[i]);
            const auto r = header.paneButtons[i] + panelOrigin;
            const auto edge = shown.getPixelAt (r.getX() + 3, r.getY());
            int inkInside = 0, inkOnEdges = 0;

            for (int y = r.getY(); y < r.getBottom(); ++y)
            {
                for (int x = r.getX(); x < r.getRight(); ++x)
                {
                    const bool onEdge = y == r.getY() || y == r.getBottom() - 1 || x == r.getX() || x == r.getRight() - 1;
                    const bool corner = (x < r.getX() + 3 || x >= r.getRight() - 3) && (y < r.getY() + 3 || y >= r.getBottom() - 3);

                    if (corner || coloursMatch (shown.getPixelAt (x, y), edge, 40))
                        continue;

                    if (onEdge)
                        ++inkOnEdges;
                    else
                        ++inkInside;
                }
            }

            EXPECT_GT (inkInside, 20) << "no label in " << r.toString();
            EXPECT_EQ (inkOnEdges, 0) << "a label cut off at the edges of " << r.toString();
        }

        // The "Tracks" button.
        const auto tracksButton = (header.paneButtons[1] + panelOrigin).getCentre();
        ASSERT_TRUE (run.xdo ({ "mousemove", std::to_string (tracksButton.x), std::to_string (tracksButton.y), "click", "1" }));

        // The tracks pane lists the four tracks as rows of the tree below the header: the
        // first row's colour shows at its left end.
        const juce::Rectangle<int> firstRow (stripX + 25, contentTop + 10 + 4, 30, 12);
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
        const juce::Point<int> hideButton (rowRight - 6 - 24, contentTop + 10 + 10);
        ASSERT_TRUE (run.xdo ({ "mousemove", std::to_string (hideButton.x), std::to_string (hideButton.y), "click", "1" }));
        EXPECT_TRUE (waitFor ([&] { return clipsAt (shownColumn) == 3; }, 5000))
            << clipsAt (shownColumn) << " clips after the hide button";
        ASSERT_TRUE (run.xdo ({ "mousemove", "600", "5" }));
        juce::Thread::sleep (200);
        saveScreenshot (run.grab(), run.name + " first track hidden");

        // Dragged to its narrowest (15 % of the window), the side panel has no room for
        // the labels: the pane combo takes the buttons' row and shows the tracks pane's
        // name; the clips move left with the lanes.
        const auto narrow = layOutLeftSidePanelHeader (stripWidth, stripHeight, 0.0f);
        ASSERT_TRUE (narrow.usesCombo);
        const int narrowWidth = StripWindow::getSidePanelExtent (stripWidth, stripHeight, 0.0f, 0, true);
        const int narrowColumn = stripX + narrowWidth + 3 + 120;
        const int resizerX = stripX + panelWidth + 1, resizerY = tabTop + stripHeight / 2;
        ASSERT_TRUE (dragThrough (run.displayName(), { { resizerX, resizerY }, { resizerX - 100, resizerY },
                                                       { resizerX - 300, resizerY }, { stripX + 20, resizerY } }));
        EXPECT_TRUE (waitFor ([&] { return clipsAt (narrowColumn) == 3 && clipsAt (shownColumn) == 0; }, 5000))
            << "the side panel did not narrow";
        ASSERT_TRUE (run.xdo ({ "mousemove", "600", "5" }));
        juce::Thread::sleep (200);
        const auto narrowed = run.grab();
        saveScreenshot (narrowed, run.name + " narrow");

        const auto combo = narrow.paneCombo + panelOrigin;
        const auto headerBackground = narrowed.getPixelAt (stripX + narrowWidth - 2, tabTop + 6);
        EXPECT_GT (countPixelsUnlike (narrowed, combo.reduced (2), headerBackground, 40), 40) << "no pane combo at " << combo.toString();

        EXPECT_TRUE (logHasNoUnexpectedErrors (run.home));
    });
}
