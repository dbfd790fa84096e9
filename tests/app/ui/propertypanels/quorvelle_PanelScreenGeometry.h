#pragma once

// Where the properties panel of an edit tab lies on the screen of the real application,
// for screen tests: the panel holder in the middle of the tab's bottom quarter, the panel
// inside it, the rows on its grid of 32 columns under a free top row, and the holder's
// page tabs, as the edit tab and the holder lay them out.

#include <ui/mainwindow/MainWindow.h>
#include <ui/mainwindow/MainWindowContent.h>
#include <ui/properties/PropertyComp.h>
#include <ui/properties/UIPropertyPanel.h>
#include <ui/propertypanels/DetailComponentHolder.h>

namespace quorvelle_app_test
{
    struct PanelScreenGeometry
    {
        /** For a main window of this size at the screen's top left. */
        explicit PanelScreenGeometry (juce::Point<int> windowSize)
        {
            tabTop = MainWindow::menuBarHeight + MainWindowContent::tabBarDepth;
            const int tabW = windowSize.x, tabH = windowSize.y - tabTop;
            const int bottom = juce::jlimit (100, 250, juce::roundToInt (tabH * 0.25));
            const int edge = juce::roundToInt (tabW * 0.2);
            holder = { edge + 2, tabTop + tabH - bottom + 4, tabW - 2 * edge - 4, bottom - 8 };
            panel = { holder.getX() + 4, holder.getY() + 6, holder.getWidth() - 8, holder.getHeight() - 12 };
        }

        /** The screen area of a row at this place of the panel's grid. */
        juce::Rectangle<int> rowBounds (int gridX, int gridY, int gridWidth, int gridHeight = 1) const
        {
            struct Row  : public PropertyComp { Row() : PropertyComp (PropertyID ("r"), {}, {}) {} } row;
            row.gridX = gridX; row.gridY = gridY; row.gridWidth = gridWidth; row.gridHeight = gridHeight;
            return UIPropertyPanel::getRowBounds (row, panel.getWidth(), panel.getHeight(), DetailComponentHolder::numGridColumns,
                                                  DetailComponentHolder::minGridRows, 1) + panel.getPosition();
        }

        juce::Point<int> rowCentre (int gridX, int gridY, int gridWidth) const
        {
            return rowBounds (gridX, gridY, gridWidth).getCentre();
        }

        /** The centre of a page tab of the holder, right of its lock button, the tabs
            sharing the holder's width.
        */
        juce::Point<int> tabCentre (int index, int numTabs) const
        {
            const int width = holder.getWidth() / numTabs;
            return { holder.getX() + 30 + index * width + width / 2, holder.getY() + 11 };
        }

        int tabTop = 0;
        juce::Rectangle<int> holder, panel;
    };
}
