// The content of a main window: the tab bar and the tabs below it.

#include "MainWindowContent.h"
#include "EditTab.h"
#include "EditTabDragSource.h"
#include "MainWindow.h"
#include "ProjectTab.h"
#include "../../misc/UIInteraction.h"
#include "SettingsTab.h"
#include "../../online/BazaarTab.h"
#include "../../online/MarketplaceWebView.h"
#include "WindowManager.h"
#include "../ColourScheme.h"
#include "../LookAndFeelInstances.h"
#include "../PredefinedGraphics.h"
#include "../widgets/MousePointer.h"
#include "../../misc/QuorvelleApp.h"

#include <quorvelle_engine/project/quorvelle_Project.h>
#include <quorvelle_engine/project/quorvelle_ProjectManager.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_TempDirectoryManager.h>

namespace
{
    // saveLayout writes the index of the selected tab under this name and restoreLayout reads it
    // back, so a changed name leaves saved layouts without their selection.
    const char* const currentTabAttribute = "currentTab";
}

//==============================================================================
struct MainWindowContent::TabBar  : public juce::TabbedButtonBar
{
    explicit TabBar (MainWindowContent& o)
        : juce::TabbedButtonBar (juce::TabbedButtonBar::TabsAtTop), owner (o)
    {
        setName ("Tabs");
    }

    /** A tab button that, dragged further than a few pixels, starts a tab drag. */
    struct Button  : public juce::TabBarButton
    {
        Button (const juce::String& name, TabBar& b) : juce::TabBarButton (name, b), bar (b) {}

        // Each press clears the flag, so one press can start at most one drag however far the
        // pointer travels.
        void mouseDown (const juce::MouseEvent& e) override
        {
            dragStarted = false;
            juce::TabBarButton::mouseDown (e);
        }

        void mouseDrag (const juce::MouseEvent& e) override
        {
            juce::TabBarButton::mouseDrag (e);

            // A distance of 8 still counts as a click and 9 begins a drag. When startTabDrag
            // refuses, as it does for the Projects tab, the flag stays false and the next mouse
            // move tries again.
            if (! dragStarted && e.getDistanceFromDragStart() > minimumDragDistance)
                dragStarted = bar.owner.startTabDrag (getIndex());
        }

        static constexpr int minimumDragDistance = 8;
        TabBar& bar;
        bool dragStarted = false;
    };

    juce::TabBarButton* createTabButton (const juce::String& name, int) override
    {
        // The bar takes ownership of the button it is given here.
        return new Button (name, *this);
    }

    void currentTabChanged (int newIndex, const juce::String&) override
    {
        owner.currentTabChanged (newIndex);
    }

    void resized() override
    {
        // The base class goes first because it positions the tab buttons, and placeNewTabButton
        // measures their right edges.
        juce::TabbedButtonBar::resized();
        placeNewTabButton();
    }

    /** Right after the last tab button shown, or at the bar's right end when the buttons
        leave no room there.
    */
    void placeNewTabButton()
    {
        auto* button = owner.newTabButton.get();

        // The bar can be laid out while the button does not exist: the destructor of the content
        // deletes the button before it clears the tabs.
        if (button == nullptr)
            return;

        int right = 0;

        // JUCE hides the tab buttons that do not fit and lists them in its extra-tabs menu, so
        // hidden ones must not count towards the right edge.
        for (int i = 0; i < getNumTabs(); ++i)
            if (auto* tab = getTabButton (i); tab != nullptr && tab->isVisible())
                right = juce::jmax (right, tab->getRight());

        const int h = getHeight();
        const int w = NewTabButton::width;
        const int x = juce::jmin (right + 2, getWidth() - w);
        // The margin above and below is 4 pixels, or a quarter of the height on a low bar: a
        // height of 32 gives a button 24 high at y 4, a height of 8 gives one 4 high at y 2. The
        // outer limits keep x and the height from going negative in a tiny bar.
        button->setBounds (juce::jmax (0, x), juce::jmin (4, h / 4), w, juce::jmax (0, h - 2 * juce::jmin (4, h / 4)));
    }

    MainWindowContent& owner;
};

//==============================================================================
MainWindowContent::MainWindowContent()
    : tabBar (std::make_unique<TabBar> (*this)),
      taskProgressDisplay (*quorvelle_engine::BackgroundJobManager::getInstance())
{
    CRASH_TRACER;
    // An opaque component has to cover its whole area, which paint does by filling it with the
    // scheme's background first.
    setOpaque (true);
    addAndMakeVisible (*tabBar);
    // The button is a child of the bar but owned by the content, so that the bar's layout can
    // place it next to the last tab.
    newTabButton = std::make_unique<NewTabButton> (*this);
    tabBar->addAndMakeVisible (*newTabButton);
    addAndMakeVisible (rolloverHelpDisplay);
    addAndMakeVisible (retrospectiveDisplay);
    addAndMakeVisible (markerKeyDisplay);
    addAndMakeVisible (cpuMeter);
    addAndMakeVisible (taskProgressDisplay);
    cpuMeter.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    taskProgressDisplay.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    cpuMeter.start();

    // Asks for the tab that is really shown, not for getCurrentEditTab, which would fall back to
    // an edit hidden behind the Projects or Settings tab. Without an edit tab in front the display
    // gets null.
    markerKeyDisplay.getShownView = [this]() -> quorvelle_engine::EditViewState*
    {
        if (auto* tab = dynamic_cast<EditTab*> (getCurrentTab()))
            return tab->getViewState();

        return nullptr;
    };

    // These two pointers only borrow the tabs, as addTab hands ownership to the list. They stay
    // valid until the destructor, because removeEditTab closes edit tabs only and
    // createTabDragInfo gives these two nothing to drag.
    projectTab = new ProjectTab();
    settingsTab = new SettingsTab();
    addTab (projectTab);
    addTab (settingsTab);

    // Projects was added first and so has index 0.
    tabBar->setCurrentTabIndex (0);
    lookAndFeelChanged();
}

MainWindowContent::~MainWindowContent()
{
    // The order matters. Clearing the bar moves its selection to -1, which calls currentTabChanged
    // and lays the content out again, so the tabs must still exist then and are deleted last.
    newTabButton.reset();
    tabBar->clearTabs();
    tabs.clear();
}

juce::TabbedButtonBar& MainWindowContent::getTabBar() const noexcept
{
    return *tabBar;
}

//==============================================================================
MainWindowContent::NewTabButton::NewTabButton (MainWindowContent& owner)
    : juce::DrawableButton ("New Tab", juce::DrawableButton::ImageOnButtonBackground)
{
    setEdgeIndent (2);
    // As the tab buttons, it leaves the keyboard with the edit.
    setWantsKeyboardFocus (false);
    // No fill of its own: the bar shows through the tab outline until the pointer is over it.
    setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    setColour (juce::TextButton::buttonOnColourId, juce::Colours::transparentBlack);
    setTooltip (TRANS("Create a new edit and open it in a new tab"));
    // The reference is good for as long as the button lives, because the content owns the button.
    onClick = [&owner] { owner.openNewEditTab(); };
    updateImage();
}

void MainWindowContent::NewTabButton::updateImage()
{
    // The plus in the bar's text colour, over the bar's tab outline.
    juce::DrawablePath plus;
    plus.setPath (PredefinedGraphics::getInstance().plus);
    plus.setFill (schemeColours.tabBarBackground.contrasting (0.8f));
    // The button makes its own copies of the drawable, so the local path may go out of scope here.
    setImages (&plus);
}

void MainWindowContent::NewTabButton::lookAndFeelChanged()
{
    // The colour is fixed in the image when it is made, so a new scheme needs a new image.
    updateImage();
    juce::DrawableButton::lookAndFeelChanged();
}

MainWindowContent::NewTabButton& MainWindowContent::getNewTabButton() const noexcept
{
    return *newTabButton;
}

// Picks the project in two steps: that of the current edit, which may be the first open edit when
// none is in front, then the one in the Projects tab's media list. With neither, or outside a main
// window, it shows the Projects tab for the user to choose and returns null.
EditTab* MainWindowContent::openNewEditTab()
{
    quorvelle_engine::Project::Ptr project;

    if (auto* edit = getCurrentEdit())
        project = edit->getProject();

    if (project == nullptr)
        project = projectTab->getProjectShownInMediaList();

    auto* window = findParentComponentOfClass<MainWindow>();

    if (project == nullptr || window == nullptr)
    {
        showWorkspace();
        return nullptr;
    }

    return window->createNewEditInProject (*project);
}

// Takes ownership of the tab and appends it to the list and the bar alike. The rest of the class
// relies on a tab having the same index in both.
void MainWindowContent::addTab (TabBase* tab)
{
    // The list comes before the bar, because the bar selects the first tab it receives by itself
    // and its callback then looks that tab up in the list.
    tabs.add (tab);
    // Added hidden: currentTabChanged alone decides which tab is visible.
    addChildComponent (tab);
    tabBar->addTab (tab->getCaption(), tab->getTabColour(), -1);
}

TabBase* MainWindowContent::getCurrentTab() const
{
    // The bar's index is -1 when nothing is selected, and the list answers an index out of range
    // with null.
    return tabs[tabBar->getCurrentTabIndex()];
}

void MainWindowContent::showTab (TabBase* tab)
{
    // A tab of another window, or null, is not in the list and changes nothing.
    if (auto index = tabs.indexOf (tab); index >= 0)
        tabBar->setCurrentTabIndex (index);
}

// Reached from the bar whenever its selection changes, and directly from takeTab. An index of -1
// hides all the tabs.
void MainWindowContent::currentTabChanged (int newIndex)
{
    for (int i = 0; i < tabs.size(); ++i)
        tabs.getUnchecked (i)->setVisible (i == newIndex);

    // resized gives bounds to the current tab only, so a tab that was hidden while the window
    // changed size gets its proper bounds now.
    resized();
}

//==============================================================================
juce::Array<EditTab*> MainWindowContent::getEditTabs() const
{
    juce::Array<EditTab*> result;

    for (auto* tab : tabs)
        if (auto* e = dynamic_cast<EditTab*> (tab))
            result.add (e);

    return result;
}

// The edit tab in front or, when another kind of tab is shown, the first edit tab in bar order;
// null when no edit is open. Commands on "the current edit" therefore still find one while the
// Projects tab is in front.
EditTab* MainWindowContent::getCurrentEditTab() const
{
    if (auto* selected = dynamic_cast<EditTab*> (getCurrentTab()))
        return selected;

    return getEditTabs().getFirst();
}

StripWindow* MainWindowContent::getCurrentStripWindow() const
{
    if (auto* tab = getCurrentEditTab())
        return tab->getStripWindow();

    return nullptr;
}

quorvelle_engine::Edit* MainWindowContent::getCurrentEdit() const
{
    if (auto* tab = getCurrentEditTab())
        return tab->getEdit();

    return nullptr;
}

EditTab* MainWindowContent::findEditTabForItem (quorvelle_engine::ProjectItemID id) const
{
    for (auto* tab : getEditTabs())
        if (tab->getProjectItemID() == id)
            return tab;

    return nullptr;
}

// Returns the tab that shows the item, either one already open in some window or a new one here.
// Null means that there was no item or that its file could not be converted.
EditTab* MainWindowContent::showEdit (quorvelle_engine::ProjectItem::Ptr item)
{
    CRASH_TRACER;

    if (item == nullptr)
        return nullptr;

    // One item has at most one tab, in whichever window it was opened.
    if (auto* window = MainWindow::findFor (this))
    {
        for (auto* other : window->getWindowManager().getMainWindows())
        {
            if (auto* existing = other->getContent().findEditTabForItem (item->getID()))
            {
                other->getContent().showTab (existing);

                // Only another window has to be raised; in this one, selecting the tab is enough.
                if (other != window)
                    other->toFront (true);

                return existing;
            }
        }
    }
    else if (auto* existing = findEditTabForItem (item->getID()))
    {
        showTab (existing);
        return existing;
    }

    // An edit of an older format opens from a converted copy in the current format; the
    // old file is left as it was.
    if (! item->convertEditFileToCurrentFormat())
        return nullptr;

    // addTab takes ownership, so the pointer returned is the caller's to use but not to delete.
    auto* tab = new EditTab (*this, item);
    addTab (tab);
    showTab (tab);
    return tab;
}

// Checks that the file is on disk before showEdit, which does not check it and would go on to make
// a tab.
EditTab* MainWindowContent::openEditForProjectItem (quorvelle_engine::ProjectItem::Ptr item)
{
    if (item == nullptr || ! item->getSourceFile().existsAsFile())
    {
        showBubbleMessageError (TRANS("Can't find the source file for this edit"));
        return nullptr;
    }

    return showEdit (item);
}

quorvelle_engine::ProjectItem::Ptr MainWindowContent::findEditItemForFile (quorvelle_engine::ProjectManager& projects,
                                                                         const juce::File& file)
{
    juce::ReferenceCountedArray<quorvelle_engine::Project> listed;
    projects.findAllProjects (projects.getListRoot(), listed);

    // The file must belong to the project as an edit; an item of another kind with the same file
    // is passed over and the search goes on.
    for (auto* project : listed)
        if (auto item = project->getProjectItemForFile (file); item != nullptr && item->isEdit())
            return item;

    return {};
}

// Finds the project item behind a file, as a tab is made for an item and not for a bare file. If
// no listed project has it, the project files beside it are loaded one by one until one does.
EditTab* MainWindowContent::openEditFile (const juce::File& file)
{
    CRASH_TRACER;
    auto* projects = quorvelle_engine::ProjectManager::getInstance();

    if (projects == nullptr)
        return nullptr;

    auto item = findEditItemForFile (*projects, file);

    // An edit of a project that is not listed yet: its project file is beside it.
    if (item == nullptr)
    {
        // Looks in the file's own folder only, not in the folders below it.
        for (auto& entry : juce::RangedDirectoryIterator (file.getParentDirectory(), false, "*.quorvelle", juce::File::findFiles))
        {
            // A project that is already known is not loaded twice. One that is loaded here stays
            // in the list even if the edit turns out not to be in it.
            if (projects->getProjectForFile (entry.getFile()) == nullptr
                 && projects->loadProject (entry.getFile(), true, projects->getActiveProjectsNode(), -1) != nullptr)
                juce::Logger::writeToLog ("Opened project: " + entry.getFile().getFullPathName());

            // Searched again after each project file, so with the edit in the first of three the
            // other two are not loaded.
            if ((item = findEditItemForFile (*projects, file)) != nullptr)
                break;
        }
    }

    if (item == nullptr)
    {
        juce::Logger::writeToLog ("*** ERROR: The edit file belongs to no project that can be opened: " + file.getFullPathName());
        UIInteraction::showWarningBox (TRANS("Can't open the edit"),
                                       TRANS("The edit file belongs to no project that can be opened") + ":\n"
                                         + file.getFullPathName() + "\n\n"
                                         + TRANS("An edit opens from the project it belongs to. Open that project in the Projects tab "
                                                 "(right-click \"Active Projects\" and choose \"Open a project or archive...\"), "
                                                 "or keep the edit file in the folder of its project file."),
                                       this);
        return nullptr;
    }

    return openEditForProjectItem (item);
}

// Closes the edit tab at the index. False means that the tab stayed open: the index is out of
// range, the tab shows no edit, or the save did not go through and force was not set. With force,
// the tab closes even then.
bool MainWindowContent::removeEditTab (int tabIndex, bool force, bool askToSave)
{
    CRASH_TRACER;
    auto* tab = dynamic_cast<EditTab*> (tabs[tabIndex]);

    if (tab == nullptr)
        return false;

    // "Saving Edits" on the General page: ask whether to keep the changes, or keep them
    // without asking.
    if (askToSave)
        if (auto* edit = tab->getEdit(); edit != nullptr && edit->hasChangedSinceSaved())
            if (! edit->save (true, true, false, (bool) GlobalFunctions::getProperty ("askBeforeSaving", true)) && ! force)
                return false;

    // Deleted last, as the caller may be the tab itself.
    takeTab (tabIndex).reset();
    return true;
}

// Takes the tab out of the list, the window and the bar without deleting it, and passes ownership
// to the caller: removeEditTab deletes it, endDragForWindow gives it to another window. An index
// out of range gives null and changes nothing.
std::unique_ptr<TabBase> MainWindowContent::takeTab (int tabIndex)
{
    // Out of the list before the bar moves its selection, so that the bar's callback
    // never meets the tab.
    std::unique_ptr<TabBase> removed (tabs.removeAndReturn (tabIndex));

    if (removed == nullptr)
        return {};

    removeChildComponent (removed.get());
    // Has to be read before removeTab, which renumbers the bar's selection.
    const bool wasSelected = tabBar->getCurrentTabIndex() == tabIndex;
    tabBar->removeTab (tabIndex);

    // The neighbour on the left takes over: closing the selected tab 3 selects 2, and closing tab
    // 0 selects the new tab 0.
    if (wasSelected || tabBar->getCurrentTabIndex() < 0)
        tabBar->setCurrentTabIndex (juce::jmax (0, tabIndex - 1));

    // The bar calls back only when its index changes. Removing a tab to the right of the selected
    // one leaves the index alone, so visibility and layout are brought up to date here.
    currentTabChanged (tabBar->getCurrentTabIndex());
    return removed;
}

//==============================================================================
MainWindowContent::TabDragInfo* MainWindowContent::getTabDragInfo (const juce::var& description)
{
    // A description that holds text or nothing has no object, and the cast then gives null; other
    // kinds of drag are told apart this way.
    return dynamic_cast<TabDragInfo*> (description.getObject());
}

juce::ReferenceCountedObjectPtr<MainWindowContent::TabDragInfo> MainWindowContent::createTabDragInfo (int tabIndex)
{
    auto* tab = tabs[tabIndex];
    auto* editTab = dynamic_cast<EditTab*> (tab);

    // Edit and marketplace tabs can be dragged. For the others the empty result makes startTabDrag
    // return false.
    if (editTab == nullptr && dynamic_cast<BazaarTab*> (tab) == nullptr)
        return {};

    juce::ReferenceCountedObjectPtr<TabDragInfo> info (new TabDragInfo());
    info->source = this;
    info->tab = tab;

    if (editTab != nullptr)
    {
        // Gives the drag the edit's project item as well, so that it can also serve as a drag of a
        // new clip.
        info->newClipDrag = new NewClipDrag();
        info->newClipDrag->itemIDs.add (editTab->getProjectItemID());
    }

    return info;
}

bool MainWindowContent::startTabDrag (int tabIndex)
{
    auto info = createTabDragInfo (tabIndex);
    auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this);

    if (info == nullptr || container == nullptr)
        return false;

    // The var shares ownership of the info and keeps it alive for the drag after this function
    // returns. The empty image makes JUCE use a snapshot of the tab button, and the last argument
    // lets the drag leave this window.
    container->startDragging (juce::var (info.get()), tabBar->getTabButton (tabIndex), juce::ScaledImage(), true);
    return true;
}

// Moves the dragged tab from its window into this one and selects it here. Returns false, with
// nothing changed, for a tab of this same window or when the tab or its window's content has gone
// since the drag began.
bool MainWindowContent::endDragForWindow (const TabDragInfo& info)
{
    CRASH_TRACER;
    // Both are safe pointers that turn null when their component is deleted, which can happen
    // while the drag is under way.
    auto* source = info.source.getComponent();
    auto* tab = info.tab.getComponent();

    if (source == nullptr || tab == nullptr || source == this)
        return false;

    const auto index = source->tabs.indexOf (tab);

    if (index < 0)
        return false;

    // What cannot follow a change of window is taken down first and made again here.
    tab->tearDownBeforeMove();
    auto moved = source->takeTab (index);
    auto* editTab = dynamic_cast<EditTab*> (moved.get());

    // An edit tab refers to the content it was made with, so it is pointed at the new one before
    // it is added here.
    if (editTab != nullptr)
        editTab->setContent (*this);

    addTab (moved.release());
    // The plain pointer is still good, since the tab itself moved over and only its owner changed.
    // Its parts are made again last, when it is already in the new window and in front.
    showTab (tab);
    tab->recreateAfterMove();
    return true;
}

// The position is relative to the content and is converted to the bar's coordinates for the test.
// The result is null off the buttons, and also over the button of a tab that shows no edit.
EditTab* MainWindowContent::findEditTabAt (juce::Point<int> position) const
{
    for (int i = 0; i < tabBar->getNumTabs(); ++i)
        if (auto* button = tabBar->getTabButton (i))
            if (button->isVisible() && button->getBoundsInParent().contains (tabBar->getLocalPoint (this, position)))
                return dynamic_cast<EditTab*> (tabs[i]);

    return nullptr;
}

// Recognises a drag of media by its text and returns the component that can deliver it: the drag's
// source itself or else its direct parent, no further up.
EditTabDragSource* MainWindowContent::findEditTabDragSource (const SourceDetails& details)
{
    if (details.description.toString() != "__mediaclipdrag")
        return nullptr;

    auto* source = details.sourceComponent.get();

    if (source == nullptr)
        return nullptr;

    if (auto* s = dynamic_cast<EditTabDragSource*> (source))
        return s;

    return dynamic_cast<EditTabDragSource*> (source->getParentComponent());
}

bool MainWindowContent::isInterestedInDragSource (const SourceDetails& details)
{
    // The framework asks with the position where the drag began: where it is now is
    // where the pointer is.
    if (findEditTabDragSource (details) != nullptr)
        return findEditTabAt (getLocalPoint (nullptr, MousePointer::get().getScreenPosition().roundToInt())) != nullptr;

    // A tab of this very window is refused, as there would be nothing to move.
    auto* info = getTabDragInfo (details.description);
    return info != nullptr && info->source != this && info->tab != nullptr;
}

void MainWindowContent::itemDropped (const SourceDetails& details)
{
    if (auto* source = findEditTabDragSource (details))
    {
        auto* window = findParentComponentOfClass<MainWindow>();

        // The tab is looked up again at the drop position, because the pointer may have left the
        // tab button since the drag was accepted.
        if (auto* tab = findEditTabAt (details.localPosition); tab != nullptr && window != nullptr)
        {
            // The tab dropped on is the one whose edit takes the items.
            showTab (tab);
            source->droppedOntoEditTab (*window);
        }

        return;
    }

    if (auto* info = getTabDragInfo (details.description))
        endDragForWindow (*info);
}

// Closes the edit tabs that the function picks and stops at the first that stays open, returning
// false. Tabs closed up to then stay closed.
bool MainWindowContent::closeEditTabsWhere (const std::function<bool (EditTab&)>& shouldClose, bool askToSave)
{
    CRASH_TRACER;

    // Runs from the end, so that a removal shifts only tabs already visited: taking out tab 4
    // leaves 0 to 3 where they were.
    for (int i = tabs.size(); --i >= 0;)
        if (auto* tab = dynamic_cast<EditTab*> (tabs[i]); tab != nullptr && shouldClose (*tab))
            if (! removeEditTab (i, false, askToSave))
                return false;

    return true;
}

// Passes false for askToSave, so no save is run, the edit's unsaved changes are not kept, and no
// tab can refuse to close.
bool MainWindowContent::closeEditTabsForProjectItem (quorvelle_engine::ProjectItemID id)
{
    return closeEditTabsWhere ([id] (EditTab& tab) { return tab.getProjectItemID() == id; }, false);
}

bool MainWindowContent::closeEditsOfProject (const quorvelle_engine::Project& project)
{
    // The ID is copied, so the function that picks the tabs does not need the project itself.
    const auto projectID = project.getProjectId();
    return closeEditTabsWhere ([projectID] (EditTab& tab) { return tab.getProjectItemID().getProjectID() == projectID; }, true);
}

bool MainWindowContent::closeAllEditTabs (bool askToSave)
{
    return closeEditTabsWhere ([] (EditTab&) { return true; }, askToSave);
}

void MainWindowContent::showTabForEdit()
{
    if (auto* tab = getCurrentEditTab())
        showTab (tab);
}

void MainWindowContent::showWorkspace()
{
    CRASH_TRACER;
    showTab (projectTab);
    checkTemporaryDriveSpace();
}

void MainWindowContent::checkTemporaryDriveSpace()
{
    if (auto* temp = quorvelle_engine::TempDirectoryManager::getInstance())
    {
        auto folder = temp->getTempDirectory();

        // The temporary folder may not have been made yet, so the free space is read from its
        // nearest existing parent. The second condition ends the climb at the root, which is its
        // own parent.
        while (! folder.exists() && folder.getParentDirectory() != folder)
            folder = folder.getParentDirectory();

        const auto bytesFree = folder.getBytesFreeOnVolume();

        // Zero is also what JUCE returns when the free space cannot be found out, so it gives no
        // warning.
        if (bytesFree > 0 && bytesFree < temporaryDriveLowSpaceBytes)
            showBubbleMessageError (TRANS("WARNING: The drive that Quorvelle is using for temporary storage is almost full."));
    }
}

void MainWindowContent::showSettingsPage (const juce::String& pageName)
{
    showTab (settingsTab);

    // An empty name opens the Settings tab on the page it last showed.
    if (pageName.isNotEmpty())
        settingsTab->showPage (pageName);
}

// Brings the bar's names and colours in line with the tabs. It relies on the list and the bar
// having the same order.
void MainWindowContent::updateTabCaptions()
{
    for (int i = 0; i < tabs.size(); ++i)
    {
        auto* tab = tabs.getUnchecked (i);
        tabBar->setTabName (i, tab->getCaption());
        tabBar->setTabBackgroundColour (i, tab->getTabColour());
    }
}

// Works in a fixed order: the look-and-feels take the new fonts and colours, the tabs of each main
// window build their components again from them, and then the change is sent to every top-level
// component on the desktop.
void MainWindowContent::refreshAllLookAndFeels()
{
    CRASH_TRACER;
    LookAndFeelInstances::getInstance()->refreshFontsAndColours();

    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
    {
        if (auto* window = dynamic_cast<MainWindow*> (desktop.getComponent (i)))
        {
            auto& content = window->getContent();

            for (auto* tab : content.getTabs())
                tab->createComponents();

            content.updateTabCaptions();
        }
    }

    // The list is read again at every step: a look-and-feel change may add or remove
    // top-level components.
    for (int i = desktop.getNumComponents(); --i >= 0;)
    {
        // If a change at index 5 takes the count from 6 down to 3, indexes 4 and 3 are skipped and
        // the loop goes on at 2.
        if (i >= desktop.getNumComponents())
            continue;

        if (auto* c = desktop.getComponent (i))
        {
            c->sendLookAndFeelChange();
            c->repaint();
        }
    }
}

// Adds the tab without selecting it. Returns null when the web view is not available, so callers
// must expect that.
BazaarTab* MainWindowContent::createMarketplaceTab (const juce::XmlElement* savedState)
{
    if (! MarketplaceWebView::isAvailable())
        return nullptr;

    auto* tab = new BazaarTab();
    addTab (tab);
    resized();

    if (savedState != nullptr)
        tab->restoreState (*savedState);

    return tab;
}

BazaarTab* MainWindowContent::getMarketplaceTab() const
{
    for (auto* tab : tabs)
        if (auto* marketplace = dynamic_cast<BazaarTab*> (tab))
            return marketplace;

    return nullptr;
}

//==============================================================================
void MainWindowContent::saveLayout (juce::XmlElement& windowElement) const
{
    windowElement.setAttribute (currentTabAttribute, tabBar->getCurrentTabIndex());

    // The tabs add their states to the same element in bar order.
    for (auto* tab : tabs)
        tab->saveTabState (windowElement);
}

void MainWindowContent::restoreEditTabs (const juce::XmlElement& windowElement)
{
    auto* projects = quorvelle_engine::ProjectManager::getInstance();

    for (auto* e : windowElement.getChildWithTagNameIterator (EditTab::tabStateTag))
    {
        const auto idText = e->getStringAttribute ("id");
        const auto id = quorvelle_engine::ProjectItemID::fromString (idText);
        // The text is turned into an item only if its ID is valid and there is a project manager;
        // otherwise the entry is logged and skipped, and the other tabs are still restored.
        auto item = projects != nullptr && id.isValid() ? projects->getProjectItem (id) : nullptr;

        if (item == nullptr || ! item->isEdit())
        {
            juce::Logger::writeToLog ("*** ERROR: A saved edit tab names no edit that can be found: " + idText.quoted());
            continue;
        }

        // Going through showEdit means that an edit listed twice, or already open in another
        // window, still has a single tab.
        showEdit (item);
    }
}

// Selects the saved tab. The index counts the tabs present now, so the edit tabs have to be
// restored first: with just Projects and Settings there, a saved 3 is refused and the selection
// stays as it is.
bool MainWindowContent::restoreLayout (const juce::XmlElement& windowElement)
{
    const auto text = windowElement.getStringAttribute (currentTabAttribute).trim();

    // Accepting digits only also turns away the -1 that saveLayout writes when no tab is selected.
    if (text.isEmpty() || ! text.containsOnly ("0123456789"))
        return false;

    const auto index = text.getIntValue();

    if (! juce::isPositiveAndBelow (index, tabs.size()))
        return false;

    tabBar->setCurrentTabIndex (index);
    return true;
}

//==============================================================================
void MainWindowContent::paint (juce::Graphics& g)
{
    g.fillAll (schemeColours.background);

    // The status displays stand on the tab bar's colour and its lower edge, continuing
    // the bar to the window's right end.
    const auto strip = getLocalBounds().removeFromTop (tabBarDepth).withLeft (tabBar->getRight());
    g.setColour (schemeColours.tabBarBackground);
    g.fillRect (strip);

    const juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (strip);
    // The look-and-feel draws from 0, 0, so the origin moves to the strip. The saved state puts
    // the origin and the clip region back on return.
    g.setOrigin (strip.getPosition());
    tabBar->getLookAndFeel().drawTabAreaBehindFrontButton (*tabBar, g, strip.getWidth(), strip.getHeight());
}

void MainWindowContent::resized()
{
    // Cuts the area up from the right: the two gauges, the retrospective button, the marker keys,
    // then the roll-over help in what is left. When half the row is too little for them all, 600
    // of 1200 pixels for example, the help text is the first to shrink.
    auto area = getLocalBounds();
    auto topRow = area.removeFromTop (tabBarDepth);

    // The status displays share the tab bar's row at its right end; the tabs keep at
    // least half of it.
    auto status = topRow.removeFromRight (juce::jmin (rolloverHelpWidth + retrospectiveButtonSize + 10 + markerKeyDisplayWidth + 6
                                                        + 2 * (gaugeSize + 4),
                                                      topRow.getWidth() / 2));
    cpuMeter.setBounds (status.removeFromRight (gaugeSize + 4).withSizeKeepingCentre (gaugeSize, gaugeSize));
    taskProgressDisplay.setBounds (status.removeFromRight (gaugeSize + 4).withSizeKeepingCentre (gaugeSize, gaugeSize));
    retrospectiveDisplay.setBounds (status.removeFromRight (retrospectiveButtonSize + 10)
                                          .withSizeKeepingCentre (retrospectiveButtonSize, retrospectiveButtonSize));
    markerKeyDisplay.setBounds (status.removeFromRight (markerKeyDisplayWidth + 6)
                                      .withSizeKeepingCentre (markerKeyDisplayWidth, retrospectiveButtonSize));
    rolloverHelpDisplay.setBounds (status);
    tabBar->setBounds (topRow);

    // Hidden tabs keep their old bounds until currentTabChanged brings them to the front.
    if (auto* tab = getCurrentTab())
        tab->setBounds (area);
}

void MainWindowContent::lookAndFeelChanged()
{
    juce::Component::lookAndFeelChanged();
    // The bar draws through the tab-bar variant of the current scheme, which changes
    // with the scheme.
    if (auto* instances = LookAndFeelInstances::getInstanceWithoutCreating())
        tabBar->setLookAndFeel (instances->newTabButtonLookAndFeel);

    // The bar keeps a background colour for each tab, so these are set again as well.
    updateTabCaptions();
}

//==============================================================================
quorvelle_engine::SelectionManager* getCurrentSelectionManager()
{
    if (auto* app = QuorvelleApp::getApp())
        if (auto* window = app->getWindowManager().getFrontWindow())
            if (auto* tab = window->getContent().getCurrentTab())
                return tab->getSelectionManager();

    return nullptr;
}
