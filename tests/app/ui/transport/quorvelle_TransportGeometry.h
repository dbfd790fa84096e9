// Where the transport panel's parts are in a main window of a given size, and how two
// pictures of a transport button are compared, for the screen tests that click them under Xvfb.
#pragma once

#include <ui/mainwindow/MainWindow.h>
#include <ui/mainwindow/MainWindowContent.h>
#include "../quorvelle_LookAndFeelTestSupport.h"

namespace quorvelle_app_test
{
    /** The panel takes a fifth of the tab's width at the right end of the controls area,
        and its children sit on a grid of nine rows inside a 6-pixel margin.
    */
    struct TransportGeometry
    {
        TransportGeometry (int width, int height)
        {
            const int tabTop = MainWindow::menuBarHeight + MainWindowContent::tabBarDepth;
            const int tabHeight = height - tabTop;
            const int controls = juce::jlimit (100, 250, juce::roundToInt (tabHeight * 0.25));
            const int g = juce::roundToInt (width * 0.2);
            panel = { width - g + 2, tabTop + tabHeight - controls + 4, g - 6, controls - 8 };

            const double rowH = (panel.getHeight() - 12) / 9.0, colW = (panel.getWidth() - 12) / 6.0;
            const auto cell = [&] (int col, int row, int cols)
            {
                const int x = juce::roundToInt (col * colW), y = juce::roundToInt (row * rowH);
                return juce::Rectangle<int> (panel.getX() + 6 + x, panel.getY() + 6 + y,
                                             juce::roundToInt ((col + cols) * colW) - x, juce::roundToInt ((row + 1) * rowH) - y);
            };

            timeDisplay = cell (3, 0, 3);
            playButton = cell (2, 1, 2);
            recordButton = cell (4, 1, 2);
            clickButton = cell (2, 5, 2);
        }

        juce::Rectangle<int> panel, timeDisplay, playButton, recordButton, clickButton;
    };

    /** Whether two pictures of the same size are the same pixel for pixel. */
    inline bool sameImage (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;

        return true;
    }

    /** Whether the middle of a button looks the same in two pictures: at most 3% of its
        pixels differ clearly (the pop-up help may cover an edge).
    */
    inline bool sameIcon (const juce::Image& a, const juce::Image& b)
    {
        const auto area = a.getBounds().reduced (a.getWidth() / 4, a.getHeight() / 5);
        int differing = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (! coloursMatch (a.getPixelAt (x, y), b.getPixelAt (x, y), 24))
                    ++differing;

        return differing * 100 <= 3 * area.getWidth() * area.getHeight();
    }
}
