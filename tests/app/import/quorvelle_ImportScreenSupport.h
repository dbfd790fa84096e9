#pragma once

// What the screen tests of importing share: a project to open, and the menus that the
// project's node in the projects tree opens.

#include "../quorvelle_XTestSupport.h"

#include <quorvelle_TestEdits.h>
#include <quorvelle_engine/project/quorvelle_ProjectManager.h>

namespace quorvelle_app_test
{
    /** A project "Songs" in the folder, closed again (not in the project list): the file
        the application is then started on.
    */
    inline juce::File createClosedSongsProject (const juce::File& folder)
    {
        auto* manager = quorvelle_engine::ProjectManager::getInstance();
        manager->loadList();
        auto file = createListedProject (*manager, folder, "Songs")->getProjectFile();
        manager->removeProjectFromList (file);
        manager->loadList();
        return file;
    }

    /** The menu window that the clicker opens (a new window of more than a line's
        height), or 0 when none came.
    */
    inline unsigned long openMenuWith (XClient& x, const std::function<bool()>& clicker)
    {
        const auto before = x.listViewableWindows();
        return clicker() ? waitForMenuWindow (x, before, 10000) : 0ul;
    }

    /** The screen point of a row of a menu window; a menu's rows are 22 pixels high. */
    inline juce::Point<int> getMenuRowCentre (XClient& x, unsigned long menu, int row)
    {
        const auto bounds = x.getScreenBounds (menu);
        return { bounds.getX() + 60, bounds.getY() + 11 + 22 * row };
    }
}
