#pragma once

#include "TabBase.h"

class SettingsPanel;

//==============================================================================
/** The settings tab of a main window ("Settings"): it holds the settings screen, which
    is built the first time the tab is shown. Its selection manager and properties
    holder are those of the settings page on show.
*/
class SettingsTab  : public TabBase
{
public:
    SettingsTab();
    ~SettingsTab() override;

    quorvelle_engine::SelectionManager* getSelectionManager() override;
    DetailComponentHolder* getDetailComponentHolder() override;

    /** The settings screen, built now if it was not yet. */
    SettingsPanel& getSettingsPanel();

    /** The settings screen when it has been built, else null. */
    SettingsPanel* getSettingsPanelIfBuilt() const noexcept     { return panel.get(); }

    /** Shows the settings page with this title (see SettingsPanel::showPage). */
    void showPage (const juce::String& title);

    /** After a change of scheme, font or language the screen is built again, later on
        the message thread (the change may come from one of its own pages), and opens on
        the page that was on show.
    */
    void createComponents() override;

    void resized() override;
    void visibilityChanged() override;

private:
    std::unique_ptr<SettingsPanel> panel;

    void rebuildPanel();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsTab)
};
