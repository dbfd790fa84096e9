// The base of the tabs that have a selection manager and numbered actions.

#include "TabWithMenu.h"

TabWithMenu::TabWithMenu (const juce::String& caption)
    : TabBase (caption)
{
}

TabWithMenu::~TabWithMenu()
{
    selectionManager.deselectAll();
}

void TabWithMenu::performTabAction (int)
{
}
