// The properties panel of a project.

#include "ProjectPanel.h"
#include "../../import/Import.h"
#include "../projects/import/RelinkLostFilesComponent.h"
#include "ProjectPanelHelpers.h"
#include "../properties/ButtonPropertyComp.h"
#include "../properties/StringPropertyComp.h"
#include "../mainwindow/MainWindow.h"
#include "../mainwindow/MainWindowContent.h"
#include "../mainwindow/ProjectTab.h"
#include "../mainwindow/WindowManager.h"
#include "../projects/ExportDialogue.h"
#include "../projects/ProjectFolderActions.h"
#include "../../misc/Launcher.h"
#include "../../misc/QuorvelleApp.h"

#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditMediaReferences.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

using namespace quorvelle_engine;
using namespace ProjectPanelHelpers;


// Backs the property panel of a selected project, from its text rows to its action buttons.
// createPropertySet lays out the rows and buttons, getProperty supplies their values, and
// setProperty receives both edited text and button presses, told apart by property ID alone. The
// ID strings therefore have to match across the three methods. The layout and the shown values
// come from the first project, while setProperty acts on each distinct project in the selection.
// findUnusedItems does the work behind the unused files button by loading the project's edits and
// striking out what they refer to.
juce::ReferenceCountedArray<Project> ProjectSelectableClass::getProjects (const SelectableList& selection)
{
    return ProjectPanelHelpers::getDistinct<Project> (selection);
}

// Returns a set with no rows when the selection is empty or its first object is not a Project. The
// read-only state of that first project decides which buttons exist and whether the name and
// description can be edited.
UIPropertySet ProjectSelectableClass::createPropertySet (const SelectableList& selection)
{
    UIPropertySet set (selection);
    auto* project = selection.isEmpty() ? nullptr : dynamic_cast<Project*> (selection.getFirst());

    if (project == nullptr)
        return set;

    const bool readOnly = project->isReadOnly();

    set.addProperty (new StringPropertyComp (PropertyID ("Name"), TRANS("Name of this project"), selection, false, readOnly, 4.0f),
                     0, 0, 20, 1);
    set.addProperty (new StringPropertyComp (PropertyID ("Description"), TRANS("Description of this project"), selection,
                                             true, readOnly, 4.0f),
                     0, 1, 20, 3);
    // The path is read-only for any project, and setProperty has no branch for this ID.
    set.addProperty (new StringPropertyComp (PropertyID ("File"), TRANS("This project's source file") + "$projectsourcefile",
                                             selection, false, true, 4.0f),
                     0, 4, 20, 1);

    set.addButtonProperty (PropertyID ("Create Archive..."),
                           TRANS("Exports a copy of this project, optionally as a Quorvelle archive file") + "$exportprojectbutton",
                           3, 22, 0, 10);

    // These actions are offered only for a project that can be changed. They take positions 1 to
    // 6, after the archive button at 0.
    if (! readOnly)
    {
        set.addButtonProperty (PropertyID ("Create a New Edit"), TRANS("Creates a new edit inside this project"), 3, 22, 1, 10);

        set.addButtonProperty (PropertyID ("Import Material<p>"),
                               TRANS("Imports a set of media files into this project for use in edits") + "$importmediatoproject", 3, 22, 2, 10);

        set.addButtonProperty (PropertyID ("Search for Unused Files"),
                               TRANS("Searches for clips which aren't used by any edits in the project") + "$findorphans", 3, 22, 3, 10);

        set.addButtonProperty (PropertyID ("relink"), TRANS("Looks for the files of this project that have gone missing")
                                                       + "$relinklostfiles", 3, 22, 4, 10);

        set.addButtonProperty (PropertyID ("Move Project..."), TRANS("Move the folder containing this project"), 3, 22, 5, 10);
        set.addButtonProperty (PropertyID ("Delete Project..."), TRANS("Delete the folder containing this project"), 2, 22, 6, 10);
    }

    // The position closes the gap left by the missing buttons: 1 directly after the archive button
    // when read-only, otherwise 7 after the six buttons above.
    set.addButtonProperty (PropertyID ("Open Containing Folder"), TRANS("Show the folder containing this project"), 3,
                           22, readOnly ? 1 : 7, 10);
    return set;
}

juce::var ProjectSelectableClass::getProperty (const GetPropertyParams& params)
{
    const auto& id = params.propertyID;

    // These IDs are plain buttons without a value, so they are answered before the project list is
    // built.
    if (is (id, "Import Material<p>") || is (id, "Create a New Edit") || is (id, "Search for Unused Files"))
        return {};

    const auto projects = getProjects (params.selection);

    if (projects.isEmpty())
        return {};

    auto p = projects.getFirst();

    // The suffix is for display only; createPropertySet makes this row read-only for such a
    // project, so the suffix is not edited into the name.
    if (is (id, "Name"))
        return p->isReadOnly() ? p->getName() + " (" + TRANS("This project is read-only") + ")" : p->getName();

    if (is (id, "Description"))     return p->getDescription();
    if (is (id, "File"))            return p->getProjectFile().getFullPathName();
    // The ID "relink" is not a readable caption, so the button's text is supplied here.
    if (is (id, "relink"))          return TRANS("Find Lost Files") + "...";

    return {};
}

// Starts with all the project's items as candidates and removes each one that some edit refers to.
// With edit A, waves B and C, and A using only B, the result is A and C: an edit stays listed
// unless an edit refers to it.
juce::Array<ProjectItemID> ProjectSelectableClass::findUnusedItems (Project& project)
{
    CRASH_TRACER;
    juce::Array<ProjectItemID> candidates;
    project.getAllProjectItemIDs (candidates);

    // The loop walks this copy because candidates shrinks meanwhile. An edit already struck out as
    // referenced is still examined, so the items it uses count as used too.
    juce::Array<ProjectItemID> ids (candidates);

    for (auto id : ids)
    {
        // Once nothing is left to strike out, loading further edits could not change the result.
        if (candidates.isEmpty())
            break;

        auto item = project.getProjectItemForID (id);

        if (item == nullptr || ! item->isEdit())
            continue;

        // The edit is read for examination only: nothing of it plays or is saved.
        Edit edit (id, Edit::roleNotLiveEdit | Edit::roleNoProxies | Edit::roleNoExternalPlugins, nullptr, 0);
        juce::Array<Exportable*> exportables;
        getAllExportables (edit, exportables);

        // Counting down keeps the indexes still to be visited valid, since a removal shifts only
        // the entries after it.
        for (int i = candidates.size(); --i >= 0;)
        {
            for (auto* e : exportables)
            {
                juce::Array<ProjectItemID> referenced;
                juce::Array<double> starts, lengths;
                e->collectReferencedItems (referenced, starts, lengths);

                if (referenced.contains (candidates[i]))
                {
                    candidates.remove (i);
                    // After the removal, index i holds another item or none, so the remaining
                    // exportables must not be tested against it.
                    break;
                }
            }
        }
    }

    return candidates;
}

void ProjectSelectableClass::setProperty (const SetPropertyParams& params)
{
    const auto& id = params.propertyID;

    // getProjects returns its own array of counted references, which lives until the loop ends, so
    // a selection that changes during an action does not disturb the iteration.
    for (auto* p : getProjects (params.selection))
    {
        Project::Ptr project (p);

        if (is (id, "Name"))
        {
            project->setName (params.value.toString());
        }
        else if (is (id, "Description"))
        {
            // Longer text is cut without a message: of 600 characters the first 512 are kept,
            // while shorter text passes unchanged.
            project->setDescription (params.value.toString().substring (0, maxDescriptionLength));
        }
        else if (is (id, "Create Archive..."))
        {
            ExportDialogue::showExportDialogueForProject (project);
        }
        else if (is (id, "Create a New Edit"))
        {
            if (auto* window = getFrontWindow())
                window->createNewEditInProject (*project);
        }
        else if (is (id, "Search for Unused Files"))
        {
            // The search runs before the window is looked up; without a front window its result is
            // dropped.
            const auto unused = findUnusedItems (*project);

            if (auto* window = getFrontWindow())
            {
                auto& tab = window->getContent().getProjectTab();
                tab.clearMediaList();
                // The name is inserted after translation, so the lookup key stays the same for
                // every project.
                tab.addItemsToMediaList (unused, TRANS("Orphaned material in project: 'XZZX'").replace ("XZZX", project->getName()));
            }
        }
        else if (is (id, "Import Material<p>"))
        {
            Import::ResultList results;
            Import::showImportMenu (*project, results, true, false, nullptr);

            // The project is shown whatever the import put into results.
            if (auto* window = getFrontWindow())
                window->getContent().getProjectTab().showProjectInMediaList (project);
        }
        else if (is (id, "relink"))
        {
            RelinkLostFilesComponent::show (*project);
        }
        else if (is (id, "Move Project..."))
        {
            ProjectFolderActions::moveProject (project);
        }
        else if (is (id, "Delete Project..."))
        {
            ProjectFolderActions::deleteProject (project);
        }
        else if (is (id, "Open Containing Folder"))
        {
            Launcher::revealFolder (project->getProjectFolder());
        }
    }
}
