#pragma once

#include "TabBase.h"

#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>

//==============================================================================
/** A tab with a selection manager of its own, through which its components and the
    actions started while it is selected reach what the user has selected, and with
    numbered tab actions.
*/
class TabWithMenu  : public TabBase,
                     public quorvelle_engine::SelectionManager::ComponentWithSelectionManager
{
public:
    explicit TabWithMenu (const juce::String& untranslatedCaption);
    ~TabWithMenu() override;

    quorvelle_engine::SelectionManager* getSelectionManager() override   { return &selectionManager; }

    /** Carries out one of the tab's numbered actions. The base tab has none of its own:
        an action number it does not know does nothing.
    */
    virtual void performTabAction (int actionNumber);

protected:
    quorvelle_engine::SelectionManager selectionManager;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TabWithMenu)
};
