#pragma once

#include "TabBase.h"

//==============================================================================
/** The settings tab of a main window ("Settings"): the frame of the settings screen.
    Its selection manager is that of the settings page it shows; it shows none yet.
*/
class SettingsTab  : public TabBase
{
public:
    SettingsTab();
    ~SettingsTab() override;

    quorvelle_engine::SelectionManager* getSelectionManager() override   { return nullptr; }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsTab)
};
