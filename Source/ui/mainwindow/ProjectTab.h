#pragma once

#include "TabBase.h"

#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>

//==============================================================================
/** The projects tab of a main window ("Projects"): the frame of the projects screen,
    with the selection manager that its lists share.
*/
class ProjectTab  : public TabBase
{
public:
    ProjectTab();
    ~ProjectTab() override;

    quorvelle_engine::SelectionManager* getSelectionManager() override   { return &selectionManager; }

private:
    quorvelle_engine::SelectionManager selectionManager;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProjectTab)
};
