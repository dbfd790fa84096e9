// The projects tab of a main window.

#include "ProjectTab.h"
#include "../projects/ProjectListComponent.h"
#include "../projects/FirstProjectPanel.h"
#include "../propertypanels/DetailComponentHolder.h"

#include <quorvelle_engine/project/quorvelle_ProjectManager.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

using namespace quorvelle_engine;

ProjectTab::ProjectTab()
    : TabBase ("Projects")
{
    if (auto* manager = ProjectManager::getInstance())
    {
        listRoot = manager->getListRoot();
        listRoot.addListener (this);
    }

    createComponents();
}

ProjectTab::~ProjectTab()
{
    listRoot.removeListener (this);
    selectionManager.deselectAll();
    detailHolder = nullptr;
    firstProjectPanel = nullptr;
    mediaList = nullptr;
    projectList = nullptr;
}

DetailComponentHolder* ProjectTab::getDetailComponentHolder()
{
    return detailHolder.get();
}

void ProjectTab::createComponents()
{
    selectionManager.deselectAll();
    detailHolder = nullptr;
    firstProjectPanel = nullptr;
    mediaList = nullptr;
    projectList = nullptr;

    projectList = std::make_unique<ProjectListComponent> (selectionManager);
    addAndMakeVisible (*projectList);

    //==============================================================================
    // The media list of the project chosen in the tree is created here, into
    // `mediaList`, and added visible; resized() gives it the area right of the tree.
    // Until it is built the area stays empty.
    //==============================================================================

    firstProjectPanel = std::make_unique<FirstProjectPanel>();
    addChildComponent (*firstProjectPanel);

    detailHolder = std::make_unique<DetailComponentHolder> (selectionManager);
    addAndMakeVisible (*detailHolder);

    updateFirstProjectPanel();
    showProjectInMediaList (shownProject);
    resized();
}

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
    if (firstProjectPanel != nullptr)
        firstProjectPanel->setVisible (! projectListHasProjects());
}

void ProjectTab::showProjectInMediaList (Project::Ptr p)
{
    shownProject = std::move (p);

    // The media list, once built, shows shownProject's items from here.
}

void ProjectTab::clearMediaList()
{
    showProjectInMediaList (nullptr);
}

int ProjectTab::getTreeColumnWidth (int tabWidth)
{
    return std::min (tabWidth, juce::jlimit (200, 360, juce::roundToInt (tabWidth * 0.28)));
}

int ProjectTab::getPropertiesHeight (int tabHeight)
{
    return std::min (tabHeight, juce::jlimit (100, 250, juce::roundToInt (tabHeight * 0.3)));
}

void ProjectTab::resized()
{
    auto area = getLocalBounds().reduced (4);
    const int propertiesHeight = getPropertiesHeight (area.getHeight());
    auto bottom = area.removeFromBottom (propertiesHeight);
    area.removeFromBottom (4);

    auto left = area.removeFromLeft (getTreeColumnWidth (area.getWidth()));
    area.removeFromLeft (4);

    if (projectList != nullptr)
        projectList->setBounds (left);

    if (mediaList != nullptr)
        mediaList->setBounds (area);

    if (firstProjectPanel != nullptr)
        firstProjectPanel->setBounds (area);

    if (detailHolder != nullptr)
        detailHolder->setBounds (bottom);
}
