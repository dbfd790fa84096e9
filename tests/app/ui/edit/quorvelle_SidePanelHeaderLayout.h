#pragma once

// Where the header of the edit window's side panel puts its buttons and its panes, for
// the screen tests that click them in the real application.

#include <ui/edit/EditSidePanel.h>
#include <ui/edit/StripWindow.h>
#include <ui/LookAndFeelInstances.h>

namespace quorvelle_app_test
{
    /** The header of one side panel at the left of an edit window of that size, with the
        view's panel width, laid out as the application lays it out with its built-in
        typeface. The test process takes up the application's look-and-feels for it.
    */
    inline EditSidePanel::HeaderLayout layOutLeftSidePanelHeader (int stripWidth, int stripHeight, float sidePanelsWidth)
    {
        auto& looks = *LookAndFeelInstances::getInstance();

        if (looks.lookAndFeel == nullptr)
            looks.createLookAndFeels();

        looks.userFont = {};
        looks.chooseFont();
        looks.refreshFontsAndColours();

        const int width = StripWindow::getSidePanelExtent (stripWidth, stripHeight, sidePanelsWidth, 0, true);
        return EditSidePanel::layOutHeader (width, stripHeight, false, true, EditSidePanel::getPaneButtonFont(),
                                            EditSidePanel::getPaneNames());
    }
}
