// What the projects tree and its panels do to the project list and to project folders
// on disk: load, create, move and delete projects, create and delete list folders.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>
#include <filesystem>
#include <quorvelle_engine/project/quorvelle_Project.h>
#include <quorvelle_engine/utilities/quorvelle_ThreadPoolJobWithProgress.h>

namespace ProjectListClasses { class FolderNode; }

namespace ProjectFolderActions
{
    /** The extension of project files and of project archives. */
    constexpr const char* projectExtension = ".quorvelle";
    constexpr const char* archiveExtension = ".qvlarch";

    /** Asks for a project or archive file and lists it under the folder. */
    void loadProjectOrArchive (juce::ValueTree folder);

    /** Asks for a directory and lists every project file found in it (optionally in its
        sub-directories too) under the folder, in file-name order.
    */
    void loadLibraryProjects (juce::ValueTree folder);

    /** The project files of the directory in the order they are listed: by file name,
        ignoring case (directories first, none of which match).
    */
    juce::Array<juce::File> findProjectFiles (const juce::File& directory, bool recursive);

    /** Asks for a name and adds a folder of that name at the top of the parent folder. */
    void createProjectFolder (juce::ValueTree parentFolder);

    /** Shows the "New Project" dialog for a project listed in the folder. */
    void createNewProjectInFolder (juce::ValueTree folder);

    /** Asks, then takes the folder (and the projects in it) out of the list; no file on
        disk is touched.
    */
    void deleteFolder (juce::ValueTree folder);

    /** Asks for a destination and moves the project's folder there, keeping its place
        in the list.
    */
    void moveProject (quorvelle_engine::Project::Ptr);

    /** Asks, then deletes the project's folder with all its files, and takes the project
        out of the list.
    */
    void deleteProject (quorvelle_engine::Project::Ptr);

    /** Why the folder must not be moved or deleted as the folder of the project (it is
        the home folder, a root or a standard folder, holds another project, or holds a
        file that the project does not know); empty when it may.
    */
    juce::String checkProjectFolderCanBeRemoved (const quorvelle_engine::Project&);

    //==============================================================================
    /** Copies a folder with everything in it. Links are copied as links, never followed. */
    class CopyDirectoryTask  : public quorvelle_engine::ThreadPoolJobWithProgress
    {
    public:
        CopyDirectoryTask (const juce::File& source, const juce::File& destination);

        JobStatus runJob() override;
        float getCurrentTaskProgress() override;
        bool canCancel() override           { return true; }

        const juce::File source, destination;
        std::atomic<bool> succeeded { false };
        std::atomic<int> filesDone { 0 }, filesTotal { 0 };

    private:
        bool copy (const juce::File& from, const juce::File& to);
    };

    /** Deletes a folder with everything in it. A link is deleted itself; what it points
        to is never visited.
    */
    class DeleteDirectoryTask  : public quorvelle_engine::ThreadPoolJobWithProgress
    {
    public:
        explicit DeleteDirectoryTask (const juce::File& folder);

        JobStatus runJob() override;
        float getCurrentTaskProgress() override;
        bool canCancel() override           { return true; }

        const juce::File folder;
        std::atomic<bool> succeeded { false };
        std::atomic<int> itemsDone { 0 }, itemsTotal { 0 };

    private:
        bool remove (const std::filesystem::path&);
    };
}

//==============================================================================
/** Rebuilds the projects tree of the first Projects tab of every main window. */
void refreshAllProjectLists();

/** Makes the project the only selection of the front main window's current tab and
    selects its node in that window's projects tree; nothing for null.
*/
void selectProjectInProjectList (quorvelle_engine::Project*);
