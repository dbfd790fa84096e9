// What the panes of an edit window's side panels do together.
#include "SidePanelPanes.h"
#include "../EditSidePanel.h"
#include "../../mainwindow/MainWindow.h"
#include "../../mainwindow/MainWindowContent.h"

// Reaches the current panes of a window's side panels by index, giving null for a panel of another
// kind so that the loops over all panels simply pass it by.
Panel* SidePanelPanes::getCurrentPane (StripWindow& w, int index)
{
    if (auto* panel = dynamic_cast<EditSidePanel*> (w.getSidePanel (index)))
        return panel->getCurrentPane();

    return nullptr;
}

// Files are appended pane by pane, so a file selected in two panes appears twice and counts twice.
juce::Array<juce::File> SidePanelPanes::getSelectedFilesInSidePanels (StripWindow& w)
{
    juce::Array<juce::File> files;

    for (int i = 0; i < w.getNumSidePanels(); ++i)
        if (auto* pane = getCurrentPane (w, i))
            files.addArray (pane->getSelectedFiles());

    return files;
}

void SidePanelPanes::stopPreviewsInSidePanels (StripWindow& w)
{
    for (int i = 0; i < w.getNumSidePanels(); ++i)
        if (auto* pane = getCurrentPane (w, i))
            pane->stopPreview();
}

// Gives null when the component is not inside a main window.
StripWindow* SidePanelPanes::findMainWindowStripWindow (juce::Component& c)
{
    if (auto* main = MainWindow::findFor (&c))
        return main->getContent().getCurrentStripWindow();

    return nullptr;
}
