/*
 * Keeps a tree of folders and project entries and opens the project behind an entry the first time
 * a lookup reaches it. The open project is then held as a property of its node, so later lookups
 * reuse it, and a copy of the tree without these objects is what gets stored as XML. Lookups by id
 * or file walk the tree depth first, then try a separate array of open projects that have no node.
 * The tree is guarded by one re-entrant lock and that array by a second, taken inside the first; a
 * third mutex covers only the single instance. loadList builds the tree the other methods work on.
 */
#include "quorvelle_ProjectManager.h"
#include <quorvelle_engine/audio_files/quorvelle_AudioFile.h>
#include <quorvelle_engine/selection/quorvelle_Clipboard.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

#include <mutex>

namespace quorvelle_engine
{

namespace
{
    // Guards the three variables below. It is not recursive, so neither the constructor nor the
    // destructor of the manager may run while it is held.
    std::mutex instanceMutex;
    ProjectManager* instance = nullptr;
    bool instanceBeingCreated = false;
    // Set once and not cleared again: after the manager is destroyed, getInstance returns null
    // instead of making a second one.
    bool instanceDeleted = false;

    // Returns only a project the node already holds and opens nothing; null when the property is
    // absent or holds another kind of object.
    Project::Ptr getNodeProject (const juce::ValueTree& node)
    {
        return dynamic_cast<Project*> (node.getProperty (ModelIds::project).getObject());
    }

    juce::String newUid()
    {
        // A freshly and randomly seeded generator for every uid.
        juce::Random r;
        r.setSeedRandomly();
        return juce::String::toHexString ((juce::uint32) r.nextInt());
    }

    /** The first open project below the node (depth first) for which matches (const
        Project&) is true, through the tree's own children: every clip made asks for its
        project, so this runs for each of them.
    */
    template <typename Matches>
    Project::Ptr findListedProject (ProjectManager& manager, const juce::ValueTree& node, const Matches& matches)
    {
        // The start node is tested before its children, so a search can begin at a project entry
        // itself. Asking for a node's project may open it from disk: a search opens the unopened
        // entries it passes and leaves those after the match alone.
        if (auto p = manager.getProjectForNode (node))
            if (matches (*p))
                return p;

        for (int i = 0; i < node.getNumChildren(); ++i)
            if (auto p = findListedProject (manager, node.getChild (i), matches))
                return p;

        return {};
    }

    /** The first of the projects outside the list for which matches (const Project&) is
        true.
    */
    template <typename Matches>
    Project::Ptr findUnlistedProject (const juce::CriticalSection& unlistedLock,
                                      const juce::Array<Project*>& unlistedProjects, const Matches& matches)
    {
        // The returned Ptr takes its reference before this lock is released.
        const juce::ScopedLock ul (unlistedLock);

        for (auto* p : unlistedProjects)
            if (matches (*p))
                return p;

        return {};
    }

    // A ValueTree is a handle to shared data, so passing it by value still changes the caller's
    // tree. Run on the live list, this would drop the open projects from their nodes; saveList
    // therefore hands it a deep copy.
    void stripProjects (juce::ValueTree v)
    {
        v.removeProperty (ModelIds::project, nullptr);

        for (auto child : v)
            stripProjects (child);
    }

    int countEntries (const juce::File& folder)
    {
        // Files and folders, hidden ones included, not recursively.
        return folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*");
    }
}

//==============================================================================
ProjectManager* ProjectManager::getInstance()
{
    std::unique_lock<std::mutex> l (instanceMutex);

    // Null is returned while the manager is still being constructed and after it was deleted, so
    // callers have to check the result.
    if (instance != nullptr || instanceBeingCreated || instanceDeleted)
        return instance;

    instanceBeingCreated = true;
    // The constructor runs without the mutex: a call to getInstance from inside it, or from
    // another thread meanwhile, sees instanceBeingCreated and gets null instead of waiting.
    l.unlock();
    auto* newManager = new ProjectManager();
    l.lock();
    instance = newManager;
    instanceBeingCreated = false;
    return instance;
}

// The pointer is copied under the mutex but deleted outside it, because the destructor locks the
// same mutex and would otherwise block on itself. With no instance, the delete does nothing.
void ProjectManager::deleteInstance()
{
    ProjectManager* toDelete = nullptr;

    {
        std::lock_guard<std::mutex> l (instanceMutex);
        toDelete = instance;
    }

    delete toDelete;
}

ProjectManager::ProjectManager() = default;

// The order matters: the list is saved while the tree still has its entries, then an empty tree
// replaces it and releases the projects its nodes hold. The instance pointer is cleared last, so
// getInstance still returns this manager during both steps.
ProjectManager::~ProjectManager()
{
    CRASH_TRACER;
    saveList();

    {
        const juce::ScopedLock sl (lock);
        folders = juce::ValueTree (ModelIds::ROOT);
    }

    std::lock_guard<std::mutex> l (instanceMutex);

    // Only the manager that getInstance published marks the instance as deleted.
    if (instance == this)
    {
        instance = nullptr;
        instanceDeleted = true;
    }
}

ProjectManager::Callouts& ProjectManager::getCallouts()
{
    static Callouts callouts;
    return callouts;
}

void ProjectManager::warn (const juce::String& title, const juce::String& message)
{
    juce::Logger::writeToLog ("*** ERROR: " + message);

    // The callout, when set, receives title and message; the bubble shows the message alone.
    if (auto& f = getCallouts().showWarning)
        f (title, message);
    else
        showBubbleMessageError (message);
}

//==============================================================================
void ProjectManager::giveNodesUids (juce::ValueTree v)
{
    // Existing uids are kept, so this can run again over a whole folder after one node was added
    // to it.
    if (v.getProperty (ModelIds::uid).toString().isEmpty())
        v.setProperty (ModelIds::uid, newUid(), nullptr);

    for (auto child : v)
        giveNodesUids (child);
}

// Replaces the whole tree, so nodes fetched before this call no longer belong to the list. The
// examples are loaded after the tree is complete, since loadProject searches it and adds to it.
void ProjectManager::loadList()
{
    CRASH_TRACER;

    {
        const juce::ScopedLock sl (lock);

        folders = {};
        auto listXml = GlobalFunctions::getXmlProperty ("projectList");

        if (listXml != nullptr)
            folders = juce::ValueTree::fromXml (*listXml);

        // A list that is absent, unreadable or of another root type becomes an empty root, so the
        // steps below have a tree to add to.
        if (! folders.isValid() || ! folders.hasType (ModelIds::ROOT))
            folders = juce::ValueTree (ModelIds::ROOT);

        if (! folders.getChildWithName (ModelIds::LIBRARY).isValid())
            folders.appendChild (juce::ValueTree (ModelIds::LIBRARY), nullptr);

        // Inserted at the front while the other two are appended: an empty root ends up as ACTIVE,
        // LIBRARY, TEMP.
        if (! folders.getChildWithName (ModelIds::ACTIVE).isValid())
            folders.addChild (juce::ValueTree (ModelIds::ACTIVE), 0, nullptr);

        if (! folders.getChildWithName (ModelIds::TEMP).isValid())
            folders.appendChild (juce::ValueTree (ModelIds::TEMP), nullptr);

        // Only the absence of a stored "projectList" starts the migration. The older "projects"
        // property is left in place, so this test is what keeps its entries from being added again
        // once the new list has been saved.
        if (listXml == nullptr)
        {
            if (auto oldXml = GlobalFunctions::getXmlProperty ("projects"))
            {
                auto old = juce::ValueTree::fromXml (*oldXml);

                auto migrate = [&old] (const juce::String& folderName, juce::ValueTree target)
                {
                    for (auto child : old)
                    {
                        if (child.getProperty (ModelIds::name).toString() == folderName)
                        {
                            // Going backwards and inserting at 0 keeps the order: from A, B, C the
                            // node C goes in first, then B before it, then A. Each node is removed
                            // from its old parent first, because a ValueTree can have only one
                            // parent.
                            for (int i = child.getNumChildren(); --i >= 0;)
                            {
                                auto node = child.getChild (i);
                                child.removeChild (i, nullptr);
                                target.addChild (node, 0, nullptr);
                            }

                            break;
                        }
                    }
                };

                migrate ("Library Projects", getLibraryProjectsNode());
                migrate ("Active Projects", getActiveProjectsNode());
            }
        }

        giveNodesUids (folders);
    }

    if (GlobalFunctions::getProperty ("findExamples", false))
    {
        // Reset before the files are searched, so the request is not left standing if loading them
        // is cut short.
        GlobalFunctions::setProperty ("findExamples", juce::var());

        auto examples = getPreferencesFolder().getChildFile ("examples")
                          .findChildFiles (juce::File::findFiles, true, "*.quorvelle");

        // Each file is loaded without saving, and the list is written once after the loop. Index 0
        // puts a matching file name at the top of the folder, -1 appends.
        for (auto& f : examples)
            loadProject (f, false, getActiveProjectsNode(),
                         f.getFileName().containsIgnoreCase ("Quillfen") ? 0 : -1);

        saveList();
    }
}

void ProjectManager::saveList()
{
    // The lock is re-entrant, so methods that already hold it can call this.
    const juce::ScopedLock sl (lock);

    auto copy = folders.createCopy();
    stripProjects (copy);

    if (auto xml = copy.createXml())
        GlobalFunctions::setXmlProperty ("projectList", xml.get());
}

//==============================================================================
Project::Ptr ProjectManager::getProjectForNode (juce::ValueTree node)
{
    // This method takes no lock of its own; the callers here hold it.
    if (auto p = getNodeProject (node))
        return p;

    if (! node.hasType (ModelIds::PROJECT))
        return {};

    const auto path = node.getProperty (ModelIds::file).toString();

    // Checked before a File is made from the text, as juce::File expects an absolute path.
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return {};

    const juce::File f (path);

    // Nothing is remembered about a failure: the entry stays in the list and the next lookup tries
    // again, so a file that comes back is found.
    if (! f.existsAsFile())
        return {};

    Project::Ptr p (new Project (f));

    if (! p->isValid())
        return {};

    // The var holds a counted reference, which keeps the project open for as long as the node has
    // this property. The node is a handle to shared data, so the change reaches the tree although
    // the parameter is a copy.
    node.setProperty (ModelIds::project, juce::var (p.get()), nullptr);
    return p;
}

// A project in the tree wins over an unlisted one with the same id. Project id 0 matches nothing,
// so a default ProjectItemID leads to no project.
Project::Ptr ProjectManager::findProjectWithId (const juce::ValueTree& startNode, int projectId)
{
    const juce::ScopedLock sl (lock);

    if (projectId == 0)
        return {};

    const auto hasTheId = [projectId] (const Project& p) { return p.getProjectId() == projectId; };

    if (auto p = findListedProject (*this, startNode, hasTheId))
        return p;

    return findUnlistedProject (unlistedLock, unlistedProjects, hasTheId);
}

// Compares the open project's current file, not the path stored in the node, and ignores case, so
// paths that differ only in case count as one file. It does not lock; the callers here do.
Project::Ptr ProjectManager::findProjectForFile (const juce::ValueTree& startNode, const juce::File& file)
{
    const auto path = file.getFullPathName();
    const auto isOfTheFile = [&path] (const Project& p) { return p.getProjectFile().getFullPathName().equalsIgnoreCase (path); };

    if (auto p = findListedProject (*this, startNode, isOfTheFile))
        return p;

    return findUnlistedProject (unlistedLock, unlistedProjects, isOfTheFile);
}

Project::Ptr ProjectManager::getProjectForFile (const juce::File& file)
{
    const juce::ScopedLock sl (lock);
    return findProjectForFile (folders, file);
}

// Opens the listed projects that are not open yet and appends them in depth-first order. Unlisted
// projects are not included.
void ProjectManager::findAllProjects (const juce::ValueTree& node, juce::ReferenceCountedArray<Project>& result)
{
    const juce::ScopedLock sl (lock);

    if (auto p = getProjectForNode (node))
        result.add (p);

    for (auto child : node)
        findAllProjects (child, result);
}

void ProjectManager::saveAllProjects()
{
    CRASH_TRACER;
    juce::ReferenceCountedArray<Project> all;
    findAllProjects (folders, all);

    // The saving runs outside the lock; the array's references keep the projects alive even if
    // they leave the list meanwhile.
    for (auto* p : all)
        p->save();
}

//==============================================================================
Project::Ptr ProjectManager::loadProject (const juce::File& file, bool shouldSaveList, juce::ValueTree parentFolder, int insertIndex)
{
    CRASH_TRACER;

    if (! file.existsAsFile() || ! file.hasFileExtension (".quorvelle"))
        return {};

    const juce::ScopedLock sl (lock);

    // The search covers unlisted projects too; such a project is returned as it is and gets no
    // node.
    if (auto existing = findProjectForFile (folders, file))
        return existing;

    // Opened only to learn whether the file is valid and which id it has, before the tree is
    // touched. A read error is reported, but isValid alone decides whether loading goes on.
    Project::Ptr temporary (new Project (file));

    if (temporary->getLoadError().isNotEmpty())
        showBubbleMessageError (TRANS("The project file XZZX could not be read completely")
                                  .replace ("XZZX", file.getFileName())
                                  + ": " + temporary->getLoadError());

    if (! temporary->isValid())
        return {};

    // Lookups by id stop at the first match, so two entries must not share an id. For a copied
    // project file the project already known under that id is returned, and its file is then not
    // the one asked for.
    if (auto sameId = findProjectWithId (folders, temporary->getProjectId()))
        return sameId;

    if (! parentFolder.isValid())
        parentFolder = getActiveProjectsNode();

    juce::ValueTree node (ModelIds::PROJECT);
    node.setProperty (ModelIds::file, file.getFullPathName(), nullptr);
    parentFolder.addChild (node, insertIndex, nullptr);
    giveNodesUids (parentFolder);

    temporary = nullptr;   // the node opens the project of its own
    // This search is also what opens the new node's project.
    auto result = findProjectForFile (folders, file);

    if (shouldSaveList)
        saveList();

    return result;
}

void ProjectManager::removeProjectFromList (const juce::File& file)
{
    CRASH_TRACER;
    const juce::ScopedLock sl (lock);

    auto project = findProjectForFile (folders, file);

    if (project == nullptr)
        return;

    // Asked before anything is changed, so a refusal leaves the list and the selection as they
    // were. Without the callout the removal goes ahead.
    if (auto& closeEdits = getCallouts().closeEditsOfProject)
        if (! closeEdits (*project))
            return;

    for (auto* sm : SelectionManager::getAllSelectionManagers())
        sm->deselect (project.get());

    juce::ValueTree node;

    // Removing the node gives up its reference; the local pointer keeps the project alive for the
    // rest of the method.
    if (findNodeForProject (folders, *project, node))
        node.getParent().removeChild (node, nullptr);

    saveList();

    for (auto* sm : SelectionManager::getAllSelectionManagers())
        sm->deselectAll();

    if (auto& f = getCallouts().refreshAllProjectLists)
        f();

    if (auto& f = getCallouts().sendSourceFileUpdateToAllEdits)
        f();

    // Has to follow the removal: the check looks items up through the manager, which no longer
    // finds this project in the tree.
    if (auto* clipboard = Clipboard::getInstance())
        clipboard->checkSourcesStillExist ([this] (ProjectItemID id) { return getProjectItem (id) != nullptr; });

    auto recent = getRecentProjects (false);

    for (auto& r : recent)
        if (juce::File (r) == file)
            return;

    // A project that can still be found, through a second node or as an unlisted one, is not added
    // to the recent ones.
    if (findProjectForFile (folders, file) != nullptr)
        return;

    // The stored text is read afresh instead of writing back the filtered list above, which would
    // lose entries that are only hidden at the moment, such as a file that is currently missing.
    auto stored = juce::StringArray::fromTokens (GlobalFunctions::getProperty ("recentProjects").toString(), ";", {});
    stored.trim();
    stored.removeEmptyStrings();

    if (! stored.contains (file.getFullPathName()))
        stored.add (file.getFullPathName());

    GlobalFunctions::setProperty ("recentProjects", stored.joinIntoString (";"));
}

juce::StringArray ProjectManager::getRecentProjects (bool namesOnly)
{
    auto list = juce::StringArray::fromTokens (GlobalFunctions::getProperty ("recentProjects").toString(), ";", {});
    list.trim();
    list.removeEmptyStrings();

    // New entries are added at the end, so the oldest go first: of 10 stored paths, the first 2
    // are dropped. The limit applies before the filter below, so fewer than 8 may remain.
    while (list.size() > 8)
        list.remove (0);

    const juce::ScopedLock sl (lock);

    // Backwards, so that a removal does not shift the entries still to be checked.
    for (int i = list.size(); --i >= 0;)
    {
        const auto path = list[i];
        bool drop = path.isEmpty() || ! juce::File::isAbsolutePath (path);

        if (! drop)
        {
            const juce::File f (path);
            drop = ! f.existsAsFile();

            if (! drop)
            {
                juce::ValueTree node;

                // A project that sits in the list is left out here. An open project without a node
                // stays, as findNodeForProject returns false for it.
                if (auto p = findProjectForFile (folders, f))
                    drop = findNodeForProject (folders, *p, node) && node.getParent().isValid();
            }
        }

        if (drop)
            list.remove (i);
    }

    // Shortened only after the filter, which needs the full paths.
    if (namesOnly)
        for (auto& s : list)
            s = juce::File (s).getFileNameWithoutExtension();

    return list;
}

//==============================================================================
void ProjectManager::createNewFolder (juce::ValueTree parentFolder, const juce::String& name)
{
    {
        // Released before the save and the callout, so the refresh does not run under this lock.
        const juce::ScopedLock sl (lock);
        juce::ValueTree folder (ModelIds::FOLDER);
        folder.setProperty (ModelIds::name, name, nullptr);
        parentFolder.addChild (folder, 0, nullptr);
        giveNodesUids (folder);
    }

    saveList();

    if (auto& f = getCallouts().refreshAllProjectLists)
        f();
}

// The folder goes with everything inside it. Unlike createNewFolder, this neither saves the list
// nor refreshes the views.
void ProjectManager::deleteFolder (juce::ValueTree folder)
{
    const juce::ScopedLock sl (lock);
    folder.getParent().removeChild (folder, nullptr);
}

// Compares the object itself, not its file or id, which works because a node keeps returning the
// same project once it is open. The result is left untouched when nothing is found.
bool ProjectManager::findNodeForProject (const juce::ValueTree& tree, const Project& project, juce::ValueTree& result)
{
    const juce::ScopedLock sl (lock);

    if (getProjectForNode (tree).get() == &project)
    {
        result = tree;
        return true;
    }

    for (auto child : tree)
        if (findNodeForProject (child, project, result))
            return true;

    return false;
}

juce::ValueTree ProjectManager::getParentNodeOfProject (const Project& project)
{
    juce::ValueTree node;

    if (findNodeForProject (folders, project, node))
        return node.getParent();

    return {};
}

int ProjectManager::getProjectIndexInFolder (const Project& project)
{
    juce::ValueTree node;

    // The index counts folders and projects alike; an unlisted project gives -1.
    if (findNodeForProject (folders, project, node))
        return node.getParent().indexOf (node);

    return -1;
}

//==============================================================================
Project::Ptr ProjectManager::createNewProject (const juce::String& name, const juce::File& parentFolder,
                                               juce::ValueTree listFolder)
{
    CRASH_TRACER;

    if (name.isEmpty())
        return {};

    // The project gets a folder of its own name: "Demo" leads to Demo/Demo.quorvelle below the
    // parent folder.
    const auto legalName = juce::File::createLegalFileName (name);
    auto projectFolder = parentFolder.getChildFile (legalName);
    auto projectFile = projectFolder.getChildFile (legalName + ".quorvelle");

    if (projectFile.exists())
    {
        if (! showOkCancelBoxAsync (TRANS("Create project"), TRANS("This file already exists - do you want to open it?"),
                                    TRANS("Open")))
            return {};

        // An existing project keeps its id, name and description: its edits refer to
        // its items through that id. It is only listed.
        auto existing = loadProject (projectFile, true, listFolder, -1);

        if (existing != nullptr)
            if (auto& f = getCallouts().selectProjectInProjectList)
                f (existing.get());

        if (auto& f = getCallouts().refreshAllProjectLists)
            f();

        return existing;
    }

    projectFolder.createDirectory();

    if (countEntries (projectFolder) > 0)
    {
        const auto answer = showYesNoCancelBoxAsync (TRANS("Create project"),
                                                     TRANS("The directory in which you're trying to create this project is not empty.")
                                                       + "\n\n"
                                                       + TRANS("It's sensible to keep each project in its own directory, so would you like to create a new subdirectory for it called \"XZZX\"?")
                                                           .replace ("XZZX", projectFile.getFileNameWithoutExtension()),
                                                     TRANS("Create a new subdirectory"),
                                                     TRANS("Use this directory anyway"),
                                                     TRANS("Cancel"));

        // 0 cancels and 1 makes a subdirectory; any other answer keeps the file path as it is.
        if (answer == 0)
            return {};

        if (answer == 1)
        {
            // For "Demo" the file now becomes Demo/Demo/Demo.quorvelle. A subdirectory that exists
            // but is empty is used.
            auto subFolder = projectFolder.getChildFile (projectFile.getFileNameWithoutExtension());

            if (subFolder.exists() && countEntries (subFolder) > 0)
            {
                warn (TRANS("Create project"), TRANS("The directory already existed and wasn't empty, so the project couldn't be created."));
                return {};
            }

            if (! subFolder.createDirectory())
            {
                warn (TRANS("Create project"), TRANS("Couldn't create the new directory") + ":\n\n" + subFolder.getFullPathName());
                return {};
            }

            projectFile = subFolder.getChildFile (projectFile.getFileName());
        }
    }

    if (! projectFile.create())
    {
        warn (TRANS("Create project"), TRANS("Couldn't write to the file") + ":\n\n" + projectFile.getFullPathName());
        return {};
    }

    // Taken only after the questions, so that other threads can use the list while the user
    // decides. It is held to the end, so the callouts below run under it.
    const juce::ScopedLock sl (lock);

    Project::Ptr project (new Project (projectFile));
    // The new id has to be in place before the save, since loadProject returns another project if
    // the id is already known.
    project->createNewProjectId();

    auto fileName = projectFile.getFileName();
    // Only the last extension is cut: "Mix 1.2.quorvelle" gives the name "Mix 1.2".
    project->setName (fileName.containsChar ('.') ? fileName.upToLastOccurrenceOf (".", false, false) : fileName);
    project->setDescription (TRANS("Created") + ": " + juce::Time::getCurrentTime().toString (true, false));

    Project::Ptr result = project;

    // The project enters the list only once it is written, because loadProject reads it back from
    // its file.
    if (project->save())
    {
        // The project may have renamed its file while it was named.
        const auto savedFile = project->getProjectFile();
        project = nullptr;
        result = loadProject (savedFile, true, listFolder, -1);

        if (result != nullptr)
        {
            // Only a project without items gets the default edit; it is saved again so that the
            // edit and its description reach the file.
            if (result->getNumProjectItems() == 0)
            {
                if (auto item = result->createNewEdit())
                {
                    item->setDescription ("(" + TRANS("Created as the default edit for this project") + ")");
                    result->save();
                }
            }

            result->createDefaultFolders();
            result->updateItemFileLocations();

            if (auto& f = getCallouts().selectProjectInProjectList)
                f (result.get());
        }
    }

    if (auto& f = getCallouts().refreshAllProjectLists)
        f();

    saveList();
    return result;
}

//==============================================================================
void ProjectManager::addUnlistedProject (Project* p)
{
    // The array holds plain pointers without a reference, so a project must be taken out before it
    // is destroyed; lookups would otherwise read a dead object.
    const juce::ScopedLock sl (unlistedLock);
    unlistedProjects.add (p);
}

void ProjectManager::removeUnlistedProject (Project* p)
{
    const juce::ScopedLock sl (unlistedLock);
    // One call undoes repeated additions, and an unknown pointer is ignored.
    unlistedProjects.removeAllInstancesOf (p);
}

//==============================================================================
ProjectItem::Ptr ProjectManager::getProjectItem (ProjectItemID id)
{
    // Declared outside the block so that its reference outlives the lock; the item is then looked
    // up without holding it. The id "1a2/3f" asks for project 0x1a2 (418) and passes the whole id
    // on to it.
    Project::Ptr project;

    {
        const juce::ScopedLock sl (lock);
        project = findProjectWithId (folders, id.getProjectID());
    }

    if (project != nullptr)
        return project->getProjectItemForID (id);

    return {};
}

juce::File ProjectManager::findSourceFile (ProjectItemID id)
{
    if (auto item = getProjectItem (id))
        return item->getSourceFile();

    return {};
}

AudioFile ProjectManager::getAudioFileForID (ProjectItemID id)
{
    const auto f = findSourceFile (id);
    // An unknown id and an item without a source file both give a default AudioFile.
    return f == juce::File() ? AudioFile() : AudioFile (f);
}

} // namespace quorvelle_engine
