#pragma once

#include "TabBase.h"
#include "StatusDisplays.h"

class ProjectTab;
class SettingsTab;

//==============================================================================
/** The content of a main window: its tab bar along the top and, below it, the tab
    that the bar has selected. It holds the projects tab and the settings tab; the
    tab bar's current index is the selected tab.
*/
class MainWindowContent  : public juce::Component
{
public:
    MainWindowContent();
    ~MainWindowContent() override;

    /** The height of the tab bar. */
    static constexpr int tabBarDepth = 30;

    /** The widest the rollover help line gets, at the right of the tab bar's row. */
    static constexpr int rolloverHelpWidth = 360;

    /** The retrospective-record button's square, at the right end of the tab bar's row. */
    static constexpr int retrospectiveButtonSize = 22;

    /** The tabs, in tab order. */
    const juce::OwnedArray<TabBase>& getTabs() const noexcept   { return tabs; }

    juce::TabbedButtonBar& getTabBar() const noexcept;

    /** The tab the tab bar has selected, or null. */
    TabBase* getCurrentTab() const;

    /** Selects the tab (nothing when it is not one of this content's). */
    void showTab (TabBase*);

    ProjectTab& getProjectTab() const noexcept    { return *projectTab; }
    SettingsTab& getSettingsTab() const noexcept  { return *settingsTab; }

    RetrospectiveDisplay& getRetrospectiveDisplay() noexcept   { return retrospectiveDisplay; }
    RolloverHelpDisplay& getRolloverHelpDisplay() noexcept     { return rolloverHelpDisplay; }

    /** Selects the projects tab, and warns when the drive of the temporary folder is
        almost full.
    */
    void showWorkspace();

    /** Warns (an error bubble) when the drive of the temporary folder has less than
        temporaryDriveLowSpaceBytes free.
    */
    static void checkTemporaryDriveSpace();

    /** Selects the settings tab. */
    void showSettingsPage (const juce::String& pageName = {});

    /** Gives every tab button its tab's caption and colour again. */
    void updateTabCaptions();

    /** Re-reads fonts and colours into every look-and-feel, has every tab of every
        main window build its components again, updates the tab captions, and then
        gives every top-level component on the desktop, last first, a look-and-feel
        change and a repaint.
    */
    static void refreshAllLookAndFeels();

    //==============================================================================
    /** Writes the selected tab's index and every tab's own state into the window's
        element of the saved layout.
    */
    void saveLayout (juce::XmlElement& windowElement) const;

    /** Selects the tab that the element names; an index that is not a tab of this
        content leaves the selection as it is and returns false.
    */
    bool restoreLayout (const juce::XmlElement& windowElement);

    /** The free space below which the temporary folder's drive counts as almost full. */
    static constexpr juce::int64 temporaryDriveLowSpaceBytes = (juce::int64) 1 << 30;

    void paint (juce::Graphics&) override;
    void resized() override;
    void lookAndFeelChanged() override;

private:
    struct TabBar;
    friend struct TabBar;

    std::unique_ptr<TabBar> tabBar;
    juce::OwnedArray<TabBase> tabs;
    ProjectTab* projectTab = nullptr;
    SettingsTab* settingsTab = nullptr;

    RetrospectiveDisplay retrospectiveDisplay;
    RolloverHelpDisplay rolloverHelpDisplay;

    void addTab (TabBase*);
    void currentTabChanged (int newIndex);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindowContent)
};

/** The selection manager of the tab selected in the front main window; null when there
    is no front window, no selected tab or the tab has none.
*/
quorvelle_engine::SelectionManager* getCurrentSelectionManager();
