#pragma once

#include "TabBase.h"
#include "CPUMeterComponent.h"
#include "StatusDisplays.h"
#include "../edit/NewItemGenerators.h"
#include "TaskProgressDisplay.h"

#include <quorvelle_engine/project/quorvelle_ProjectItem.h>

namespace quorvelle_engine { class Edit; class Project; class ProjectManager; }
class EditTab;
class EditTabDragSource;
class ProjectTab;
class SettingsTab;
class BazaarTab;
class StripWindow;

//==============================================================================
/** The content of a main window: its tab bar along the top and, below it, the tab
    that the bar has selected. It holds the projects tab and the settings tab; the
    tab bar's current index is the selected tab.
*/
class MainWindowContent  : public juce::Component,
                           public juce::DragAndDropTarget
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

    /** The width of the marker-key display, left of the retrospective-record button. */
    static constexpr int markerKeyDisplayWidth = 40;

    /** The squares of the CPU meter (at the right end of the tab bar's row) and of the
        task progress display (left of it).
    */
    static constexpr int gaugeSize = 26;

    /** The tabs, in tab order. */
    const juce::OwnedArray<TabBase>& getTabs() const noexcept   { return tabs; }

    juce::TabbedButtonBar& getTabBar() const noexcept;

    /** The "New Tab" button at the end of the tab bar's buttons: an image of a plus over
        the bar's slanted tab outline. A click opens a new edit, made in the project of
        the current edit tab (else of the project the projects tab lists), in a tab of
        its own; with neither it selects the projects tab, where a project is chosen.
    */
    struct NewTabButton  : public juce::DrawableButton
    {
        explicit NewTabButton (MainWindowContent&);

        /** The plus takes the colour scheme's colours again. */
        void lookAndFeelChanged() override;

        /** The room it takes at the end of the tab buttons. */
        static constexpr int width = 34;

    private:
        void updateImage();
    };

    NewTabButton& getNewTabButton() const noexcept;

    /** What the "New Tab" button does (see NewTabButton). */
    EditTab* openNewEditTab();

    /** The tab the tab bar has selected, or null. */
    TabBase* getCurrentTab() const;

    /** Selects the tab (nothing when it is not one of this content's). */
    void showTab (TabBase*);

    ProjectTab& getProjectTab() const noexcept    { return *projectTab; }
    SettingsTab& getSettingsTab() const noexcept  { return *settingsTab; }

    /** Adds a Marketplace tab with its browser; a saved MARKETPLACE element reopens its
        page. Null when this build cannot show web pages.
    */
    BazaarTab* createMarketplaceTab (const juce::XmlElement* savedState = nullptr);

    /** The first Marketplace tab of this window, or null. */
    BazaarTab* getMarketplaceTab() const;

    RetrospectiveDisplay& getRetrospectiveDisplay() noexcept   { return retrospectiveDisplay; }
    RolloverHelpDisplay& getRolloverHelpDisplay() noexcept     { return rolloverHelpDisplay; }
    MarkerKeyDisplay& getMarkerKeyDisplay() noexcept           { return markerKeyDisplay; }
    CPUMeterComponent& getCPUMeter() noexcept                  { return cpuMeter; }
    TaskProgressDisplay& getTaskProgressDisplay() noexcept     { return taskProgressDisplay; }

    /** Selects the projects tab, and warns when the drive of the temporary folder is
        almost full.
    */
    void showWorkspace();

    /** Warns (an error bubble) when the drive of the temporary folder has less than
        temporaryDriveLowSpaceBytes free.
    */
    static void checkTemporaryDriveSpace();

    /** Selects the settings tab and, given a page title, shows that settings page. */
    void showSettingsPage (const juce::String& pageName = {});

    //==============================================================================
    /** The edit tab that is selected, else the first edit tab, else null. */
    EditTab* getCurrentEditTab() const;

    /** The edit of getCurrentEditTab(); null also while that tab is still loading. */
    quorvelle_engine::Edit* getCurrentEdit() const;

    /** The edit window of getCurrentEditTab(); null also while that tab is still loading.
        A caller that must act only on a window the user sees tests isShowing().
    */
    StripWindow* getCurrentStripWindow() const;

    /** This content's edit tabs, in tab order. */
    juce::Array<EditTab*> getEditTabs() const;

    /** The edit tab of this content whose project item has the id, or null. */
    EditTab* findEditTabForItem (quorvelle_engine::ProjectItemID) const;

    /** Selects the item's edit tab, looking through every main window of the window
        manager (bringing the tab's window to the front), or opens a new tab here that
        loads the edit from its file. An edit file of an older format is first converted
        to a copy in the current format, which the item then names
        (ProjectItem::convertEditFileToCurrentFormat). Returns the tab; null for no item
        or when the conversion failed or was refused.
    */
    EditTab* showEdit (quorvelle_engine::ProjectItem::Ptr);

    /** Opens the item's edit as showEdit does, after checking its file: when the file
        is missing, reports "Can't find the source file for this edit" and opens
        nothing.
    */
    EditTab* openEditForProjectItem (quorvelle_engine::ProjectItem::Ptr);

    /** Opens the edit file (".quorvelleedit") in a tab: the edit item of a listed
        project that refers to the file, else of a project file in the edit's folder,
        which is then listed among the active projects. A file that no project knows is
        logged with "*** ERROR: " and opens nothing.
    */
    EditTab* openEditFile (const juce::File&);

    /** The listed project's edit item whose file is the given one, or null. */
    static quorvelle_engine::ProjectItem::Ptr findEditItemForFile (quorvelle_engine::ProjectManager&, const juce::File&);

    /** Closes the edit tab at the index and deletes it. With askToSave, an edit with
        unsaved changes offers to save them first; when that is cancelled (or the save
        fails and the user does not carry on) the tab stays, unless forced. False when
        the tab stayed or the index is not an edit tab.
    */
    bool removeEditTab (int tabIndex, bool force, bool askToSave);

    /** Closes, from the last tab to the first, the edit tabs whose project item has the
        id, without asking; false as soon as one refused to close.
    */
    bool closeEditTabsForProjectItem (quorvelle_engine::ProjectItemID);

    /** Closes, from the last tab to the first, the edit tabs whose edit belongs to the
        project, each offering to save its changes; false when one refused to close.
    */
    bool closeEditsOfProject (const quorvelle_engine::Project&);

    /** Closes every edit tab, from the last to the first, each offering to save its
        changes when asked to; false as soon as one refused to close.
    */
    bool closeAllEditTabs (bool askToSave);

    /** Selects the edit tab that holds the content's current edit. */
    void showTabForEdit();

    //==============================================================================
    /** What a dragged tab button carries: the content it was dragged from and its tab.
        Only edit tabs and the Marketplace tab can be dragged; the projects and settings
        tabs belong to their window.
    */
    struct TabDragInfo  : public juce::ReferenceCountedObject
    {
        juce::Component::SafePointer<MainWindowContent> source;
        juce::Component::SafePointer<TabBase> tab;

        /** For an edit tab, its edit as a new-clip drag, so that dropping the tab on a
            track makes an edit clip of it.
        */
        juce::ReferenceCountedObjectPtr<NewClipDrag> newClipDrag;
    };

    /** The drag's TabDragInfo, or null when the description is something else. */
    static TabDragInfo* getTabDragInfo (const juce::var& description);

    /** Starts dragging the button of the edit or Marketplace tab at the index (through
        the enclosing drag container, so that it can be dropped on another main window).
        False when the index is neither or there is no drag container.
    */
    bool startTabDrag (int tabIndex);

    /** What a drag of the tab at the index carries; null for a tab that cannot be dragged. */
    juce::ReferenceCountedObjectPtr<TabDragInfo> createTabDragInfo (int tabIndex);

    /** Finishes a tab drag dropped on this content: a tab of another main window moves
        here, keeping its edit, and is selected; the tab takes down what cannot follow
        the move before it and makes it again after it. False when nothing moved (the
        tab is already here, or gone).
    */
    bool endDragForWindow (const TabDragInfo&);

    /** The edit tab whose button lies under the point of this content, or null. */
    EditTab* findEditTabAt (juce::Point<int>) const;

    /** Takes tab buttons dragged from another main window, and media items
        ("__mediaclipdrag" from an EditTabDragSource) dropped on an edit tab's button:
        that tab is shown and its edit takes them.
    */
    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;

    /** The source of a media-item drag that an edit tab can take, or null. */
    static EditTabDragSource* findEditTabDragSource (const SourceDetails&);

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

    /** Opens an edit tab for each "EDIT" child of the element whose item the project
        manager knows, in order; an id that names no known edit item is logged and left
        out.
    */
    void restoreEditTabs (const juce::XmlElement& windowElement);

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
    std::unique_ptr<NewTabButton> newTabButton;
    juce::OwnedArray<TabBase> tabs;
    ProjectTab* projectTab = nullptr;
    SettingsTab* settingsTab = nullptr;

    RetrospectiveDisplay retrospectiveDisplay;
    MarkerKeyDisplay markerKeyDisplay;
    RolloverHelpDisplay rolloverHelpDisplay;
    CPUMeterComponent cpuMeter;
    TaskProgressDisplay taskProgressDisplay;

    void addTab (TabBase*);
    bool closeEditTabsWhere (const std::function<bool (EditTab&)>&, bool askToSave);
    std::unique_ptr<TabBase> takeTab (int index);
    void currentTabChanged (int newIndex);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindowContent)
};

