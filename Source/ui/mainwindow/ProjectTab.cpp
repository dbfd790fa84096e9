// The projects tab of a main window.

#include "ProjectTab.h"

ProjectTab::ProjectTab()
    : TabBase ("Projects")
{
}

ProjectTab::~ProjectTab() = default;
