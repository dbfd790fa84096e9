#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>
#include <quorvelle_engine/project/quorvelle_Project.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

namespace quorvelle_engine
{

class Edit;
class AudioFile;

//==============================================================================
/** The process-wide register of the projects the application knows.

    The projects are listed in a small tree (the project list): ROOT with the sections
    ACTIVE, LIBRARY and TEMP, FOLDER nodes below them to any depth, and one PROJECT node
    (property "file", the full path) per listed project. Every node carries a "uid". At
    run time a PROJECT node also holds its open Project in "project", which keeps the
    project open while the node exists and is never saved.

    The list is stored as XML under "projectList" in the application properties. The
    manager finds projects by id and by file for the rest of the engine, and project
    items by their ProjectItemID.
*/
class ProjectManager  : public juce::DeletedAtShutdown
{
public:
    /** The manager, made on first use; null while it is being made (re-entry) and once it
        has been deleted at shutdown.
    */
    static ProjectManager* getInstance();

    /** Deletes the manager (saving the list first); later getInstance calls give null. */
    static void deleteInstance();

    ~ProjectManager() override;

    //==============================================================================
    /** Builds the list from the application properties (start-up). */
    void loadList();

    /** Stores the list (without the run-time "project" properties) under "projectList". */
    void saveList();

    juce::ValueTree getListRoot() const                 { return folders; }
    juce::ValueTree getActiveProjectsNode() const       { return folders.getChildWithName (ModelIds::ACTIVE); }
    juce::ValueTree getLibraryProjectsNode() const      { return folders.getChildWithName (ModelIds::LIBRARY); }
    juce::ValueTree getTempProjectsNode() const         { return folders.getChildWithName (ModelIds::TEMP); }

    //==============================================================================
    /** Lists the project file under the parent folder node (or finds it when it is
        listed already); null for a file that is not a valid project.
    */
    Project::Ptr loadProject (const juce::File&, bool shouldSaveList, juce::ValueTree parentFolder, int insertIndex);

    /** The node's open project, opening it on demand; null when its file is missing or
        not a valid project.
    */
    Project::Ptr getProjectForNode (juce::ValueTree node);

    /** The open project with the id, searched depth first from the node and then among
        the unlisted projects. The caller holds the lock.
    */
    Project::Ptr findProjectWithId (const juce::ValueTree& startNode, int projectId);
    Project::Ptr findProjectWithId (int projectId)      { return findProjectWithId (folders, projectId); }

    /** The open project for a file (paths compared ignoring case). */
    Project::Ptr getProjectForFile (const juce::File&);

    /** Appends every listed project below the node, depth first. */
    void findAllProjects (const juce::ValueTree& startNode, juce::ReferenceCountedArray<Project>&);

    void saveAllProjects();

    /** Closes the project of the file: takes it out of the list and adds it to the recent
        projects. Nothing when an open edit of the project refuses to close.
    */
    void removeProjectFromList (const juce::File&);

    /** Up to 8 recently closed project files that exist and are not listed, oldest first
        (full paths, or file names without extension).
    */
    juce::StringArray getRecentProjects (bool namesOnly);

    void createNewFolder (juce::ValueTree parentFolder, const juce::String& name);
    void deleteFolder (juce::ValueTree folder);
    int getProjectIndexInFolder (const Project&);

    /** Searches the tree depth first for the node whose project is the given one. */
    bool findNodeForProject (const juce::ValueTree& tree, const Project&, juce::ValueTree& result);

    /** The parent node of the project's node; invalid when the project is not listed. */
    juce::ValueTree getParentNodeOfProject (const Project&);

    /** Creates a project named after the name in its own folder below the parent folder,
        lists it under the list folder with a first edit and its media folders. Null on
        failure or when the user cancels.
    */
    Project::Ptr createNewProject (const juce::String& name, const juce::File& parentFolder, juce::ValueTree listFolder);

    /** Unpacks the template archive into a new folder named after the name below the
        parent folder, gives its project a new id and the name, lists it under the list
        folder and names its edits after it. Null on failure or when the user cancels.
    */
    Project::Ptr createNewProjectFromTemplate (const juce::String& name, const juce::File& parentFolder,
                                               const juce::File& templateArchive, juce::ValueTree listFolder);

    /** Asks for a folder and unpacks the project archive into a new folder inside it,
        named after the archive; lists the projects it held under the list folder.
        Failures are shown as error bubbles. True when at least one project was listed;
        false on a failure or when no folder was chosen.
    */
    bool unpackArchive (const juce::File& archive, juce::ValueTree listFolder);

    //==============================================================================
    void addUnlistedProject (Project*);
    void removeUnlistedProject (Project*);

    //==============================================================================
    /** The item of an id, or null; takes the lock only to find the project. */
    ProjectItem::Ptr getProjectItem (ProjectItemID);

    /** The item's media file; empty when there is no such item. */
    juce::File findSourceFile (ProjectItemID);

    /** The item's media file as an AudioFile; the empty AudioFile when there is none. */
    AudioFile getAudioFileForID (ProjectItemID);

    //==============================================================================
    /** Calls into the application; any may be empty (the step is then skipped). */
    struct Callouts
    {
        std::function<void()> refreshAllProjectLists;
        std::function<void (Project*)> selectProjectInProjectList;
        /** Closes the edit tabs of the project in every main window; false when one of
            them refused.
        */
        std::function<bool (Project&)> closeEditsOfProject;
        /** Tells every open edit that its source files may have changed. */
        std::function<void()> sendSourceFileUpdateToAllEdits;
        /** A warning box shown without waiting (title, message). */
        std::function<void (const juce::String&, const juce::String&)> showWarning;
        /** A modal folder chooser (title, initial location); the chosen folder, or no
            file when the user cancelled.
        */
        std::function<juce::File (const juce::String&, const juce::File&)> chooseFolder;
    };

    static Callouts& getCallouts();

    juce::CriticalSection lock;

private:
    ProjectManager();

    void giveNodesUids (juce::ValueTree);
    Project::Ptr findProjectForFile (const juce::ValueTree& startNode, const juce::File&);
    void warn (const juce::String& title, const juce::String& message);

    juce::ValueTree folders { ModelIds::ROOT };

    juce::CriticalSection unlistedLock;
    juce::Array<Project*> unlistedProjects;

    JUCE_DECLARE_NON_COPYABLE (ProjectManager)
};

} // namespace quorvelle_engine
