// The projects tab of a main window.

#include "ProjectTab.h"
#include "../projects/FirstRunComponent.h"
#include "../widgets/StandardButton.h"
#include "../../misc/SetupTasks.h"
#include "../../online/DemoSongDialog.h"
#include "../projects/ProjectListComponent.h"
#include "../projects/FirstProjectPanel.h"
#include "../propertypanels/DetailComponentHolder.h"
#include "../propertypanels/ProjectPanel.h"
#include "../propertypanels/ProjectItemPanel.h"
#include "../projects/media/MediaListComponent.h"

#include <quorvelle_engine/project/quorvelle_ProjectManager.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

using namespace quorvelle_engine;

namespace
{
    // The panels of a project chosen in the tree and of its items, registered with the
    // tab that shows them.
    const SelectableClass::ClassInstance<ProjectSelectableClass, Project> projectPanel;
    const SelectableClass::ClassInstance<ProjectItemSelectableClass, ProjectItem> projectItemPanel;
}

// With no project manager, listRoot stays an invalid tree and the tab builds without following
// project changes.
ProjectTab::ProjectTab()
    : TabBase ("Projects")
{
    if (auto* manager = ProjectManager::getInstance())
    {
        listRoot = manager->getListRoot();
        // JUCE ties a listener to this particular ValueTree object, so the tree is kept as a
        // member; a local copy would take the registration with it. Additions and removals at any
        // depth below the root are reported.
        listRoot.addListener (this);
    }

    createComponents();
}

ProjectTab::~ProjectTab()
{
    // Unregistering first means no tree callback can reach the tab while its panels are being
    // deleted.
    listRoot.removeListener (this);
    deleteComponents();
}

void ProjectTab::deleteComponents()
{
    // The panels were built on this selection manager, so the selection is emptied while they
    // still exist. A rebuild therefore loses the selection, but shownProject is kept.
    selectionManager.deselectAll();
    detailHolder = nullptr;
    demoSongsButton = nullptr;
    firstRunPanel = nullptr;
    firstProjectPanel = nullptr;
    clipboardPanel = nullptr;
    mediaList = nullptr;
    projectList = nullptr;
}

DetailComponentHolder* ProjectTab::getDetailComponentHolder()
{
    return detailHolder.get();
}

void ProjectTab::createComponents()
{
    deleteComponents();

    projectList = std::make_unique<ProjectListComponent> (selectionManager);
    addAndMakeVisible (*projectList);

    mediaList = std::make_unique<MediaListComponent> (selectionManager);
    addAndMakeVisible (*mediaList);

    firstProjectPanel = std::make_unique<FirstProjectPanel>();
    // Added hidden, unlike its siblings; updateFirstProjectPanel decides below whether it or the
    // media list is seen.
    addChildComponent (*firstProjectPanel);

    clipboardPanel = std::make_unique<ClipboardPanel>();
    addAndMakeVisible (*clipboardPanel);

    firstRunPanel = std::make_unique<FirstRunComponent>();
    addAndMakeVisible (*firstRunPanel);

    demoSongsButton = std::make_unique<StandardButton> (TRANS("Download demo songs"), 3,
                                                        TRANS("Download example projects from the Quorvelle website"));
    demoSongsButton->onClick = [] { DemoSongDialog::show(); };
    addAndMakeVisible (*demoSongsButton);
    SetupTaskManager::getInstance()->attachTaskComponent (6, demoSongsButton.get());

    detailHolder = std::make_unique<DetailComponentHolder> (selectionManager);
    addAndMakeVisible (*detailHolder);

    updateFirstProjectPanel();
    // Refills the new list with the project shown before the rebuild. Search results are not
    // restored, since this call empties addedItems.
    showProjectInMediaList (shownProject);
    // The new children have no bounds yet, and a rebuild need not change the tab's size, so the
    // layout is run by hand.
    resized();
}

// Searches depth first and stops at the first project. The node itself is not tested, and an empty
// folder gives false.
static bool holdsProject (const juce::ValueTree& node)
{
    for (auto child : node)
        if (child.hasType (ModelIds::PROJECT) || holdsProject (child))
            return true;

    return false;
}

bool ProjectTab::projectListHasProjects()
{
    if (auto* manager = ProjectManager::getInstance())
        return holdsProject (manager->getActiveProjectsNode()) || holdsProject (manager->getLibraryProjectsNode());

    return false;
}

void ProjectTab::updateFirstProjectPanel()
{
    const bool offerFirstProject = ! projectListHasProjects();

    if (firstProjectPanel != nullptr)
        firstProjectPanel->setVisible (offerFirstProject);

    // The offer takes the media list's place while there is no project to list.
    if (mediaList != nullptr)
        mediaList->setVisible (! offerFirstProject);
}

void ProjectTab::showProjectInMediaList (Project::Ptr p)
{
    // The pointer is taken by value, so passing shownProject itself, as createComponents does, is
    // harmless.
    shownProject = std::move (p);
    addedItems.clear();

    if (auto* list = dynamic_cast<MediaListComponent*> (mediaList.get()))
        list->showProject (shownProject);
}

void ProjectTab::clearMediaList()
{
    showProjectInMediaList (nullptr);
}

void ProjectTab::addItemsToMediaList (const juce::Array<ProjectItemID>& ids, const juce::String& title)
{
    // Results may span several projects, so none counts as shown. The entry is recorded even when
    // the list cannot take the items.
    shownProject = nullptr;
    addedItems.add ({ title, ids });

    auto* list = dynamic_cast<MediaListComponent*> (mediaList.get());

    if (list == nullptr)
        return;

    // A project that matched nothing still names the search, over its count of no items,
    // so that the list says it found nothing rather than showing a blank title.
    if (ids.isEmpty())
    {
        list->addItemsForProject (ids, title, list->getShownProject());
        return;
    }

    // The first id stands for the whole batch, so ids of different projects need separate calls.
    // An unknown project adds nothing to the list.
    if (auto* manager = ProjectManager::getInstance())
        if (auto project = manager->findProjectWithId (ids.getFirst().getProjectID()))
            list->addItemsForProject (ids, title, project);
}

// 28% of the width, held to 200-360 but never wider than the tab: 1000 gives 280, 600 gives 200
// (from 168), and 150 gives 150.
int ProjectTab::getTreeColumnWidth (int tabWidth)
{
    return std::min (tabWidth, juce::jlimit (200, 360, juce::roundToInt (tabWidth * 0.28)));
}

// 30% of the height, held to 100-250: 600 gives 180, 1000 gives 250, and 80 gives 80.
int ProjectTab::getPropertiesHeight (int tabHeight)
{
    return std::min (tabHeight, juce::jlimit (100, 250, juce::roundToInt (tabHeight * 0.3)));
}

// A third of the space within 80-150, capped at half so the tree keeps its share: 300 gives 100,
// while 120 gives 60 rather than 80.
int ProjectTab::getClipboardHeight (int spaceLeft)
{
    return std::min (spaceLeft / 2, juce::jlimit (80, 150, spaceLeft / 3));
}

// Each strip is cut from what the previous ones left, so the order sets the sizes. A tab 1000 wide
// has 988 inside its margins: 277 for the left column, a gap of 4, and 707 for the right side.
void ProjectTab::resized()
{
    auto area = getLocalBounds().reduced (margin);
    const int propertiesHeight = getPropertiesHeight (area.getHeight());
    auto bottom = area.removeFromBottom (propertiesHeight);
    area.removeFromBottom (gap);

    auto left = area.removeFromLeft (getTreeColumnWidth (area.getWidth()));
    area.removeFromLeft (gap);

    // Under the tree: the first-run tasks (at most half the column) and the demo songs.
    if (demoSongsButton != nullptr)
    {
        demoSongsButton->setBounds (left.removeFromBottom (24));
        left.removeFromBottom (gap);
    }

    if (firstRunPanel != nullptr)
    {
        // The half is measured after the button and its gap are taken off.
        firstRunPanel->setBounds (left.removeFromBottom (juce::jmin (FirstRunComponent::getPreferredHeight(), left.getHeight() / 2)));
        left.removeFromBottom (gap);
    }

    // The clipboard under the tree, beside the media list its items are dragged from.
    if (clipboardPanel != nullptr)
    {
        clipboardPanel->setBounds (left.removeFromBottom (getClipboardHeight (left.getHeight())));
        left.removeFromBottom (gap);
    }

    if (projectList != nullptr)
        projectList->setBounds (left);

    if (mediaList != nullptr)
        mediaList->setBounds (area);

    // Same bounds as the media list, as only one of the two is visible at a time.
    if (firstProjectPanel != nullptr)
        firstProjectPanel->setBounds (area);

    if (detailHolder != nullptr)
        detailHolder->setBounds (bottom);
}
