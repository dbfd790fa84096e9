// Driving the Render dialog of the real application under Xvfb: opening it from the edit
// tab's Export button and choosing FLAC in its format row, as a musician does.
#pragma once

#include "../../quorvelle_XTestSupport.h"

#include <ui/mainwindow/MainWindow.h>
#include <ui/mainwindow/MainWindowContent.h>
#include <ui/transport/CommandListComponent.h>

namespace quorvelle_app_test
{
    /** Where a button of the command list at the bottom left of an edit tab is on the
        screen, for a main window of that screen area: the Save button is column 0, row 2;
        the Export button column 1, row 3.
    */
    inline juce::Rectangle<int> findCommandListButton (juce::Rectangle<int> windowArea, int column, int row)
    {
        const int tabTop = MainWindow::menuBarHeight + MainWindowContent::tabBarDepth;
        const int tabHeight = windowArea.getHeight() - tabTop;
        const int controls = juce::jlimit (100, 250, juce::roundToInt (tabHeight * 0.25));
        const int listWidth = juce::roundToInt (windowArea.getWidth() * 0.2) - 6;
        const juce::Point<int> listOrigin (4, tabTop + tabHeight - controls + 4);
        return CommandListComponent::getButtonBounds (column, row, listWidth, controls - 8) + listOrigin + windowArea.getPosition();
    }

    inline juce::Rectangle<int> findExportButton (juce::Rectangle<int> windowArea)   { return findCommandListButton (windowArea, 1, 3); }

    /** Clicks the Export button and picks the menu's first item, "Render to a file...",
        until the dialog shows (a loaded machine can be slow to pop the menu up); the
        dialog's window, or 0.
    */
    inline unsigned long openRenderDialog (XClient& x, const std::string& display, juce::Rectangle<int> exportButton)
    {
        unsigned long dialog = 0;

        for (int attempt = 0; attempt < 4 && dialog == 0; ++attempt)
            if (chooseFromMenuWithKeys (x, display, exportButton.getCentre(), { "Down", "Return" }))
                waitFor ([&] { return (dialog = x.findViewableWindow ("Render")) != 0; }, 10000);

        return dialog;
    }

    /** The dialog's area once it stands where the application puts it, in the middle of
        the screen (given as to Xvfb, "1600x1000x24"), 24 columns of 30 pixels wide; empty
        when it is not there within 10 s. The window shows first at the screen's top left
        and is moved to the middle after: on a loaded machine the move can come late, and a
        test that took the first place would click beside the dialog.
    */
    inline juce::Rectangle<int> waitForRenderDialogArea (XClient& x, unsigned long dialog, const std::string& xvfbScreen)
    {
        const auto size = juce::StringArray::fromTokens (juce::String (xvfbScreen), "x", {});
        const juce::Rectangle<int> screen (size[0].getIntValue(), size[1].getIntValue());
        juce::Rectangle<int> area;

        const bool placed = waitFor ([&]
        {
            area = x.getScreenBounds (dialog);
            return area.getWidth() == 24 * 30 + 12 && area.getCentre().getDistanceFrom (screen.getCentre()) <= 1;
        }, 10000);

        return placed ? area : juce::Rectangle<int>();
    }

    /** A point in the middle of a cell of the dialog's grid: 24 columns of 30 pixels and
        rows of 24 inside a 6-pixel margin.
    */
    inline juce::Point<int> renderDialogCell (juce::Rectangle<int> dialog, int column, int row)
    {
        return dialog.getPosition() + juce::Point<int> (6 + column * 30, 4 + row * 24 + 12);
    }

    /** The preview under that name, longer than the size given, that the Render dialog of
        the application running in the home has rendered: previews go to a folder of the
        dialog's own among the application's temporary files, never beside the edit. None
        when there is no such file.
    */
    inline juce::File findRenderPreview (const AppHome& home, const juce::String& fileName, juce::int64 minimumSize)
    {
        const auto temporary = home.home.getChildFile (".cache/Quorvelle/Temporary");

        for (auto& f : temporary.findChildFiles (juce::File::findFiles, true, fileName))
            if (f.getParentDirectory().getParentDirectory().getFileName().startsWith ("render_preview_") && f.getSize() > minimumSize)
                return f;

        return {};
    }

    /** Chooses FLAC (the format row's third choice) until the live preview has rendered
        the file (under the name of the target, flac). The keys are sent only once the format
        menu shows (keys sent before reach the dialog instead), and a menu left open by a try
        that failed is closed before the next. Whether it was rendered; when not, a picture
        of the dialog is kept under the name given.
    */
    inline bool chooseFlac (XClient& x, const std::string& display, juce::Rectangle<int> dialogArea, const AppHome& home,
                            const juce::File& flac, const juce::String& pictureName)
    {
        for (int attempt = 0; attempt < 4; ++attempt)
            if (chooseFromMenuWithKeys (x, display, renderDialogCell (dialogArea, 4, 1), { "Down", "Down", "Down", "Return" })
                 && waitFor ([&] { return findRenderPreview (home, flac.getFileName(), 10000) != juce::File(); }, 15000))
                return true;

        saveScreenshot (x.grabScreen (dialogArea), pictureName + " format not chosen");
        return false;
    }

    /** The dialog's "Render" button, which keeps the file and closes the dialog. */
    inline juce::Point<int> renderDialogRenderButton (juce::Rectangle<int> dialogArea)
    {
        return { dialogArea.getX() + dialogArea.getWidth() * 3 / 4, dialogArea.getBottom() - 15 };
    }

    /** The dialog's "Cancel" button. */
    inline juce::Point<int> renderDialogCancelButton (juce::Rectangle<int> dialogArea)
    {
        return { dialogArea.getX() + dialogArea.getWidth() / 4, dialogArea.getBottom() - 15 };
    }
}
