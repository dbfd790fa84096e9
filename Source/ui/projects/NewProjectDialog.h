// The "New Project" dialog: asks for a project's name and makes the project.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>
#include <quorvelle_engine/project/quorvelle_Project.h>

namespace NewProjectDialog
{
    /** The folder new projects are made in unless the user chose another one before:
        "Quorvelle Projects" in the documents folder.
    */
    juce::File getDefaultParentFolder();

    /** Asks for the name (starting with the given text) and makes the project in a
        folder of that name inside the projects folder, listed under the list folder
        with a first edit. The project made is handed back (null when the user
        cancelled or it could not be made; the reason has been shown).
    */
    void show (quorvelle_engine::Project::Ptr& result, const juce::String& initialName, juce::ValueTree listFolder);
}
