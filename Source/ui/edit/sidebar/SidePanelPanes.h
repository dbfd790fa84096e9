// What the panes of an edit window's side panels do together: the files selected in all
// of them, and stopping the preview of each one's current pane.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

class StripWindow;
class Panel;

namespace SidePanelPanes
{
    /** The pane the side panel shows now, or null. */
    Panel* getCurrentPane (StripWindow&, int sidePanelIndex);

    /** Every file selected in the current panes of all the window's side panels, in
        side-panel order.
    */
    juce::Array<juce::File> getSelectedFilesInSidePanels (StripWindow&);

    /** Stops the preview of the current pane of every side panel of the window. */
    void stopPreviewsInSidePanels (StripWindow&);

    /** The edit window of the main window that holds the component (its current edit
        tab's), or null.
    */
    StripWindow* findMainWindowStripWindow (juce::Component&);
}
