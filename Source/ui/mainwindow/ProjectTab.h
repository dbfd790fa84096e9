// The projects tab of a main window: the projects tree, the media list of the chosen
// project and the properties panel of the selection.
#pragma once

#include "TabBase.h"

#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/project/quorvelle_Project.h>

class ProjectListComponent;
class FirstProjectPanel;
class FirstRunComponent;
class StandardButton;
class DetailComponentHolder;
class ClipboardPanel;

//==============================================================================
/** The projects tab of a main window ("Projects").

    The projects tree with its search box fills the left column, the media list of the
    project chosen in the tree sits beside it on the right, and the properties panel of
    the tab's selection runs along the bottom. Under the tree the clipboard lists what is
    copied; media items dragged onto it are copied there, ready to paste into an edit.
    While the project list holds no project at all, the right side offers to make the
    first one.
*/
class ProjectTab  : public TabBase,
                    private juce::ValueTree::Listener
{
public:
    ProjectTab();
    ~ProjectTab() override;

    quorvelle_engine::SelectionManager* getSelectionManager() override   { return &selectionManager; }
    DetailComponentHolder* getDetailComponentHolder() override;

    /** Builds the tree, the media list, the properties panel and the first-project offer
        again (after a change of scheme, font or language).
    */
    void createComponents() override;

    /** The projects tree with its search box; null only while the components are rebuilt. */
    ProjectListComponent* getProjectList() const noexcept       { return projectList.get(); }

    /** The media list; null until it is built. */
    juce::Component* getMediaList() const noexcept              { return mediaList.get(); }

    /** The clipboard under the tree; null only while the components are rebuilt. */
    ClipboardPanel* getClipboardPanel() const noexcept          { return clipboardPanel.get(); }

    /** The height of the clipboard under the tree, for the space the tree and the
        clipboard share (the left column less the first-run tasks and the demo button).
    */
    static int getClipboardHeight (int spaceLeft);

    /** The panel that offers to make a project while the list holds none. */
    FirstProjectPanel* getFirstProjectPanel() const noexcept    { return firstProjectPanel.get(); }

    /** The first-run tasks under the projects tree. */
    FirstRunComponent* getFirstRunPanel() const noexcept        { return firstRunPanel.get(); }

    /** The "Download demo songs" button under the first-run tasks (it opens the demo
        song dialog and stands for the demo-song task).
    */
    StandardButton* getDemoSongsButton() const noexcept         { return demoSongsButton.get(); }

    /** Hands the project (or none) to the media list, which then shows its items. */
    void showProjectInMediaList (quorvelle_engine::Project::Ptr);

    /** The project last handed to the media list, or null. */
    quorvelle_engine::Project::Ptr getProjectShownInMediaList() const    { return shownProject; }

    /** Empties the media list (the project it showed was closed or deleted, or a search
        starts).
    */
    void clearMediaList();

    /** Items found by a search, with the heading they are shown under. */
    struct FoundItems
    {
        juce::String title;
        juce::Array<quorvelle_engine::ProjectItemID> itemIds;
    };

    /** Adds the items to the media list under the heading, with no project shown (the
        results of a search, one call per project searched).
    */
    void addItemsToMediaList (const juce::Array<quorvelle_engine::ProjectItemID>&, const juce::String& title);

    /** What the media list was given since it was last emptied: one entry per call of
        addItemsToMediaList, in order.
    */
    const juce::Array<FoundItems>& getItemsAddedToMediaList() const noexcept   { return addedItems; }

    /** True when the project list holds at least one project below its shown folders. */
    static bool projectListHasProjects();

    /** The tab's own surface around its parts, and the gap between them. */
    static constexpr int margin = 6, gap = 4;

    /** The width of the left column that holds the projects tree, for a tab this wide. */
    static int getTreeColumnWidth (int tabWidth);

    /** The height of the properties panel along the bottom, for a tab this high. */
    static int getPropertiesHeight (int tabHeight);

    void resized() override;

private:
    quorvelle_engine::SelectionManager selectionManager;
    std::unique_ptr<ProjectListComponent> projectList;
    std::unique_ptr<juce::Component> mediaList;
    std::unique_ptr<FirstProjectPanel> firstProjectPanel;
    std::unique_ptr<ClipboardPanel> clipboardPanel;
    std::unique_ptr<FirstRunComponent> firstRunPanel;
    std::unique_ptr<StandardButton> demoSongsButton;
    std::unique_ptr<DetailComponentHolder> detailHolder;
    quorvelle_engine::Project::Ptr shownProject;
    juce::Array<FoundItems> addedItems;
    juce::ValueTree listRoot;

    /** Deselects everything and deletes the tab's children, the detail panel first (its
        panels may show what the lists hold), the lists last.
    */
    void deleteComponents();
    void updateFirstProjectPanel();

    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override         { updateFirstProjectPanel(); }
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override  { updateFirstProjectPanel(); }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProjectTab)
};
