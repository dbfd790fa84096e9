// The settings tab of a main window.

#include "SettingsTab.h"

SettingsTab::SettingsTab()
    : TabBase ("Settings")
{
}

SettingsTab::~SettingsTab() = default;
