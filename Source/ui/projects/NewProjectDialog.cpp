// The "New Project" dialog.

#include "NewProjectDialog.h"

#include <quorvelle_engine/project/quorvelle_ProjectManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

juce::File NewProjectDialog::getDefaultParentFolder()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("Quorvelle Projects");
}

void NewProjectDialog::show (quorvelle_engine::Project::Ptr& result, const juce::String& initialName,
                             juce::ValueTree listFolder)
{
    result = nullptr;
    auto* manager = quorvelle_engine::ProjectManager::getInstance();

    if (manager == nullptr)
        return;

    const auto parent = getLastUsedPath ("newProject", getDefaultParentFolder());
    juce::String name (initialName);

    if (! askForText (TRANS("New Project"),
                      TRANS("Create a new project in this folder:") + "\n" + parent.getFullPathName(),
                      "projectName", TRANS("Name:"), name))
        return;

    name = name.trim();

    if (name.isEmpty())
        return;

    if (! parent.isDirectory() && ! parent.createDirectory())
    {
        showWarningMessageBox (TRANS("Create project"),
                               TRANS("Couldn't create the new directory") + ":\n\n" + parent.getFullPathName());
        return;
    }

    result = manager->createNewProject (name, parent, listFolder.isValid() ? listFolder : manager->getActiveProjectsNode());
}
