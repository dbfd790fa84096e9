#pragma once

// Where the projects tab's first-run panel shows its task entries, for the screen tests
// that click them.

#include <misc/SetupTasks.h>
#include <ui/mainwindow/MainWindow.h>
#include <ui/mainwindow/MainWindowContent.h>
#include <ui/mainwindow/ProjectTab.h>
#include <ui/projects/FirstRunComponent.h>

#include <algorithm>

namespace quorvelle_app_test
{
    /** The first-run panel's row of a task (0 for the first of the nine) in a main window
        of that size, in window coordinates, worked out from the projects tab's layout
        rules: the panel stands under the project tree, above the demo-song button.
    */
    inline juce::Rectangle<int> getSetupTaskRow (int windowWidth, int windowHeight, int row)
    {
        constexpr int numSetupTasks = 9;
        const int top = MainWindow::menuBarHeight + MainWindowContent::tabBarDepth;
        auto area = juce::Rectangle<int> (0, top, windowWidth, windowHeight - top).reduced (ProjectTab::margin);
        area.removeFromBottom (ProjectTab::getPropertiesHeight (area.getHeight()));
        area.removeFromBottom (ProjectTab::gap);
        auto left = area.removeFromLeft (ProjectTab::getTreeColumnWidth (area.getWidth()));
        left.removeFromBottom (24 + ProjectTab::gap);

        const int preferred = FirstRunComponent::headingHeight + FirstRunComponent::rowHeight * numSetupTasks + 4;
        const auto panel = left.removeFromBottom (std::min (preferred, left.getHeight() / 2));
        return { panel.getX(), panel.getY() + FirstRunComponent::headingHeight + row * FirstRunComponent::rowHeight,
                 panel.getWidth(), FirstRunComponent::rowHeight };
    }
}
