// The properties panels of the projects tree's nodes.

#include "ProjectNodePanels.h"
#include "ProjectListComponent.h"
#include "ProjectFolderActions.h"
#include "../properties/StringPropertyComp.h"
#include "../../misc/Launcher.h"
#include "../../misc/UIInteraction.h"

#include <quorvelle_engine/project/quorvelle_ProjectManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

using namespace quorvelle_engine;
using namespace ProjectListClasses;

namespace
{

    template <typename NodeType>
    juce::Array<NodeType*> getDistinct (const SelectableList& selection)
    {
        juce::Array<NodeType*> nodes;

        for (int i = 0; i < selection.size(); ++i)
            if (auto* n = dynamic_cast<NodeType*> (selection[i]))
                nodes.addIfNotAlreadyThere (n);

        return nodes;
    }

    template <typename NodeType>
    NodeType* getFirst (const SelectableList& selection)
    {
        return selection.isEmpty() ? nullptr : dynamic_cast<NodeType*> (selection.getFirst());
    }
}

//==============================================================================
FolderNodeSelectableClass::~FolderNodeSelectableClass() = default;

UIPropertySet FolderNodeSelectableClass::createPropertySet (const SelectableList& selection)
{
    UIPropertySet set (selection);

    if (auto* node = getFirst<FolderNode> (selection))
    {
        const bool top = node->isTopLevelFolder();

        if (! top)
            set.addProperty (new StringPropertyComp (PropertyID ("Name"), TRANS("Changes the name of the current folder"),
                                                     selection, false, false, 2.0f),
                             0, 0, 10, 1);

        const int r0 = top ? 0 : 1;
        set.addButtonProperty (PropertyID ("addproj"), TRANS("Adds an existing project to the active project list"), 3, 0, r0, 10);
        set.addButtonProperty (PropertyID ("newproj"), TRANS("Creates a new project"), 3, 0, r0 + 1, 10);
        set.addButtonProperty (PropertyID ("addSubFolder"), TRANS("Creates a new sub folder"), 3, 0, r0 + 3, 10);

        if (! top)
            set.addButtonProperty (PropertyID ("deletefolder"), TRANS("Deletes the current folder"), 2, 0, r0 + 4, 10);
    }

    return set;
}

juce::var FolderNodeSelectableClass::getProperty (const GetPropertyParams& params)
{
    auto* node = getFirst<FolderNode> (params.selection);

    if (node == nullptr)
        return {};

    const auto& id = params.propertyID;

    if (is (id, "Name"))            return node->state[ModelIds::name].toString();
    if (is (id, "addproj"))         return TRANS("Load a project or archive") + "...";
    if (is (id, "newproj"))         return TRANS("Create a new project") + "...";
    if (is (id, "addSubFolder"))    return TRANS("Create sub folder") + "...";
    if (is (id, "deletefolder"))    return TRANS("Delete folder");

    return {};
}

void FolderNodeSelectableClass::setProperty (const SetPropertyParams& params)
{
    const auto& id = params.propertyID;

    // The actions may rebuild the tree and delete the nodes: each works on the list node.
    juce::Array<juce::ValueTree> folders;

    for (auto* node : getDistinct<FolderNode> (params.selection))
        folders.add (node->state);

    for (auto& folder : folders)
    {
        if (is (id, "Name"))
        {
            folder.setProperty (ModelIds::name, params.value.toString(), nullptr);
            refreshAllProjectLists();
        }
        else if (is (id, "addproj"))        ProjectFolderActions::loadProjectOrArchive (folder);
        else if (is (id, "newproj"))        ProjectFolderActions::createNewProjectInFolder (folder);
        else if (is (id, "addSubFolder"))   ProjectFolderActions::createProjectFolder (folder);
        else if (is (id, "deletefolder"))
        {
            // The top folders have no delete button; a stray call leaves them be.
            const auto parent = folder.getParent();
            const bool top = parent.hasType (ModelIds::ROOT);

            if (! top)
                ProjectFolderActions::deleteFolder (folder);
        }
    }
}

//==============================================================================
MissingProjectNodeSelectableClass::~MissingProjectNodeSelectableClass() = default;

UIPropertySet MissingProjectNodeSelectableClass::createPropertySet (const SelectableList& selection)
{
    UIPropertySet set (selection);
    set.addFileProperty (PropertyID (TRANS("File")), {}, 0, 20, false, 2.0f);
    set.addButtonProperty (PropertyID (TRANS("Close Project")), TRANS("Removed this project from the list"), 2, 0, 1, 10);
    return set;
}

juce::var MissingProjectNodeSelectableClass::getProperty (const GetPropertyParams& params)
{
    if (params.propertyID.text == TRANS("File"))
        if (auto* node = getFirst<MissingProjectNode> (params.selection))
            return node->projectFile.getFullPathName();

    return {};
}

void MissingProjectNodeSelectableClass::setProperty (const SetPropertyParams& params)
{
    const auto& text = params.propertyID.text;

    for (auto* node : getDistinct<MissingProjectNode> (params.selection))
    {
        if (text == TRANS("Close Project"))
        {
            // Closing deletes the node with the rebuilt folder: nothing of it is used after.
            node->closeEntry();
        }
        else if (text == TRANS("File") && params.value.toString() == "$browse")
        {
            juce::PopupMenu m;
            m.addItem (1, TRANS("Show the folder containing this project"));

            if (showPopupMenuAtMouse (m) == 1)
                Launcher::revealFolder (node->projectFile.getParentDirectory());
        }
    }
}

//==============================================================================
ProjectNodeSelectableClass::~ProjectNodeSelectableClass() = default;

UIPropertySet ProjectNodeSelectableClass::createPropertySet (const SelectableList& selection)
{
    return UIPropertySet (selection);
}

void ProjectNodeSelectableClass::setProperty (const SetPropertyParams&)
{
}

juce::var ProjectNodeSelectableClass::getProperty (const GetPropertyParams&)
{
    return {};
}
