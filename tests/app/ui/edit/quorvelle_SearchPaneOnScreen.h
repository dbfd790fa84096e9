// Where the search pane and the track list stand in the application's main window, and
// real X gestures on the pane: a search typed into its box, its first result dragged.
#pragma once

#include "../../quorvelle_XTestSupport.h"
#include "../../quorvelle_ScreenTestEdits.h"
#include "quorvelle_SidePanelHeaderLayout.h"
#include "quorvelle_EditScreenWaits.h"

#include <ui/edit/StripWindow.h>
#include <ui/mainwindow/MainWindow.h>
#include <ui/mainwindow/MainWindowContent.h>

#include <string>

namespace quorvelle_app_test
{
    /** Where the search pane and the track list stand in a main window of that size at the
        screen's top-left, with the side panels shown at their default width: the edit
        window 4 pixels in from its tab's sides above the controls area, the track list
        right of the panels and their 3-pixel resizer, left of the zoom bar.
    */
    struct SearchPaneOnScreen
    {
        explicit SearchPaneOnScreen (juce::Point<int> size)
        {
            const int tabTop = MainWindow::menuBarHeight + MainWindowContent::tabBarDepth;
            const int stripWidth = size.x - 8, tabHeight = size.y - tabTop;
            const int stripHeight = tabHeight - juce::jlimit (100, 250, juce::roundToInt (tabHeight * 0.25));
            const int panelWidth = StripWindow::getSidePanelExtent (stripWidth, stripHeight, 0.2f, 0, true);
            listOrigin = { 4 + panelWidth + 3, tabTop + 39 };
            listWidth = stripWidth - panelWidth - 3 - zoomBarThickness;

            // The pane's search box at the top of the pane below the header, and with the
            // tag area closed its first result below the table's column headers and the
            // group's header row.
            const int paneTop = tabTop + layOutLeftSidePanelHeader (stripWidth, stripHeight, 0.2f).contentArea.getY();
            searchBox = { 4 + panelWidth / 2, paneTop + 25 };
            firstResult = { 4 + 6 + 70, paneTop + 84 };
        }

        /** The track list's top-left on the screen, and its width. */
        juce::Point<int> listOrigin;
        int listWidth = 0;

        juce::Point<int> searchBox, firstResult;
    };

    /** Types the text into the search pane's box: the first result row then shows. */
    inline void searchInPane (const ColourSchemeRun& run, const SearchPaneOnScreen& g, const char* text)
    {
        const auto before = run.grab();
        ASSERT_TRUE (clickAt (run.displayName(), g.searchBox));
        ASSERT_TRUE (run.xdo ({ "type", "--delay", "40", text }));
        const juce::Rectangle<int> row (g.firstResult.x - 40, g.firstResult.y - 7, 120, 14);
        EXPECT_TRUE (waitFor ([&] { return meanPixelDifference (run.grab(), before, row) > 4.0; }, 5000))
            << "the search left no result row";
        saveScreenshot (run.grab(), run.name + " searched");
    }

    /** A real drag of the first result row to the point, in steps, released there (the
        application takes the moves and the release in the order the server sends them).
        The picture while the row is held over the point goes in dragging.
    */
    inline void dragFirstResultTo (const ColourSchemeRun& run, const SearchPaneOnScreen& g, juce::Point<int> target,
                                   juce::Image& dragging)
    {
        const auto num = [] (int v) { return std::to_string (v); };
        ASSERT_TRUE (run.xdo ({ "mousemove", num (g.firstResult.x), num (g.firstResult.y), "mousedown", "1" }));

        for (int step = 1; step <= 10; ++step)
        {
            const auto p = g.firstResult + (target - g.firstResult) * step / 10;
            ASSERT_TRUE (run.xdo ({ "mousemove", num (p.x), num (p.y) }));
        }

        EXPECT_TRUE (waitForSteadyPicture (run.app, 5000, dragging)) << "the window kept changing during the drag";
        saveScreenshot (dragging, run.name + " dragging");
        ASSERT_TRUE (run.xdo ({ "mouseup", "1", "mousemove", "700", "450" }));
    }

    inline void dragFirstResultTo (const ColourSchemeRun& run, const SearchPaneOnScreen& g, juce::Point<int> target)
    {
        juce::Image dragging;
        dragFirstResultTo (run, g, target, dragging);
    }
}
