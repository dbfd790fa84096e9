// What the projects tree and its panels do to the project list and to project folders.

#include "ProjectFolderActions.h"
#include "NewProjectDialog.h"
#include "ProjectListComponent.h"
#include "../propertypanels/ProjectPanelHelpers.h"
#include "../mainwindow/MainWindow.h"
#include "../mainwindow/MainWindowContent.h"
#include "../mainwindow/ProjectTab.h"
#include "../mainwindow/WindowManager.h"
#include "../../misc/QuorvelleApp.h"
#include "../../misc/UIInteraction.h"

#include <quorvelle_engine/project/quorvelle_ProjectManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

using namespace quorvelle_engine;
namespace fs = std::filesystem;

// Carries out the user's commands on the project list and on the folders behind it: loading,
// searching, creating, moving and deleting. The commands ask their questions first, return early
// when the user backs out, and change the list through ProjectManager. Moving and deleting share a
// sequence: a check of the folder's contents, the closing of the project's edits, then tasks that
// copy or delete the directory and report progress. Both tasks treat a link as an entry of its own
// and don't enter the folder it points to.
static juce::Array<MainWindow*> getMainWindows()
{
    juce::Array<MainWindow*> windows;

    if (auto* app = QuorvelleApp::getApp())
        for (auto* w : app->getWindowManager().getMainWindows())
            windows.add (w);

    return windows;
}

static MainWindow* getFrontWindow()
{
    return ProjectPanelHelpers::getFrontWindow();
}

/** Closes the project's edit tabs in every main window; false when one refused. */
static bool closeEditsOfProject (const Project& project)
{
    auto* app = QuorvelleApp::getApp();
    // Without a running app there are no tabs to close, so nothing can refuse and the answer is
    // true.
    return app == nullptr || app->getWindowManager().closeEditsOfProject (project);
}

/** Empties the media list of every Projects tab that shows the project. */
static void clearMediaListsShowing (const Project& project)
{
    for (auto* w : getMainWindows())
        if (w->getContent().getProjectTab().getProjectShownInMediaList().get() == &project)
            w->getContent().getProjectTab().clearMediaList();
}

// Returns an empty File when the chooser is cancelled: juce::Array gives a default-constructed
// element for an index out of range. Callers test for that, or for isDirectory(), which an empty
// File fails too.
static juce::File chooseOne (UIResponder::FileChooserRequest::Mode mode, const juce::String& title,
                             const juce::File& start, const juce::String& patterns)
{
    UIResponder::FileChooserRequest request;
    request.mode = mode;
    request.title = title;
    request.initialLocation = start;
    request.filePatterns = patterns;
    return UIInteraction::chooseFiles (request)[0];
}

//==============================================================================
void ProjectFolderActions::loadProjectOrArchive (juce::ValueTree folder)
{
    auto* manager = ProjectManager::getInstance();

    if (manager == nullptr)
        return;

    const auto file = chooseOne (UIResponder::FileChooserRequest::Mode::openFile,
                                 TRANS("Select a project or archive file to load"),
                                 getLastUsedPath ("projectfile"),
                                 juce::String ("*") + projectExtension + ";*" + archiveExtension);

    if (file == juce::File())
        return;

    // The extension decides the route: a project file is loaded and selected, an archive is handed
    // over for unpacking, and a file with any other extension is ignored.
    if (file.hasFileExtension (projectExtension))
    {
        if (auto p = manager->loadProject (file, true, folder, -1))
            selectProjectInProjectList (p.get());
        else
            showBubbleMessageError (TRANS("Couldn't load the project file") + "\n" + file.getFullPathName());

        manager->saveList();
    }
    else if (file.hasFileExtension (archiveExtension))
    {
        manager->unpackArchive (file, folder);
        manager->saveList();
    }
}

// Returns the project files in a fixed order, by name without regard to case, so that a library
// loads in the same sequence whatever order the file system lists it in. Hidden files are left
// out, and noCycles keeps a recursive search from going round in circles through links.
juce::Array<juce::File> ProjectFolderActions::findProjectFiles (const juce::File& directory, bool recursive)
{
    auto files = directory.findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles,
                                           recursive, juce::String ("*") + projectExtension,
                                           juce::File::FollowSymlinks::noCycles);

    std::stable_sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
    {
        if (a.isDirectory() != b.isDirectory())
            return a.isDirectory();

        return a.getFileName().compareIgnoreCase (b.getFileName()) < 0;
    });

    juce::Array<juce::File> result;

    // The search also returns folders whose names match the pattern; existsAsFile() drops them
    // here, so callers receive files alone.
    for (auto& f : files)
        if (f.existsAsFile() && f.hasFileExtension (projectExtension))
            result.add (f);

    return result;
}

void ProjectFolderActions::loadLibraryProjects (juce::ValueTree folder)
{
    auto* manager = ProjectManager::getInstance();

    if (manager == nullptr)
        return;

    const auto dir = chooseOne (UIResponder::FileChooserRequest::Mode::chooseFolder,
                                TRANS("Select a directory to search"), getLastUsedPath ("projectfile"),
                                juce::String ("*") + projectExtension);

    if (! dir.isDirectory())
        return;

    bool recursive = false;

    // The question about subdirectories is asked only when there are some; otherwise the search
    // stays in the chosen directory.
    if (dir.getNumberOfChildFiles (juce::File::findDirectories) > 0)
    {
        const int answer = showYesNoCancelBoxAsync (TRANS("Load library projects"),
                                                    TRANS("Do you also want to search all subdirectories recursively?"),
                                                    TRANS("Recursive"), TRANS("Just this directory"));
        // The answer 0 is a cancel and loads nothing, 1 searches recursively, and any other answer
        // searches just this directory.
        if (answer == 0)
            return;

        recursive = (answer == 1);
    }

    // A file that fails to load is passed over and the rest still load. Each loaded project is
    // selected in turn, so the selection moves on to the last one.
    for (auto& f : findProjectFiles (dir, recursive))
        if (auto p = manager->loadProject (f, true, folder, -1))
            selectProjectInProjectList (p.get());

    // Saved once after the loop, not once per project.
    manager->saveList();
}

void ProjectFolderActions::createProjectFolder (juce::ValueTree parentFolder)
{
    juce::String name;

    if (! askForText (TRANS("New project folder"), TRANS("Create a new project folder"), "folderName",
                      TRANS("Name:"), name))
        return;

    // Confirming the box with an empty name creates nothing.
    if (name.isEmpty())
        return;

    if (auto* manager = ProjectManager::getInstance())
        manager->createNewFolder (parentFolder, name);
}

// The dialog makes the project and lists it under the folder itself, so the returned pointer isn't
// needed here. The list is saved and redrawn after a cancel as well.
void ProjectFolderActions::createNewProjectInFolder (juce::ValueTree folder)
{
    Project::Ptr created;
    NewProjectDialog::show (created, {}, folder);

    if (auto* manager = ProjectManager::getInstance())
        manager->saveList();

    refreshAllProjectLists();
}

// Works on a folder of the project list, a ValueTree node, unlike deleteProject, which removes a
// directory from the disk.
void ProjectFolderActions::deleteFolder (juce::ValueTree folder)
{
    if (! showOkCancelBoxAsync (TRANS("Delete folder"), TRANS("Are you sure you want to delete this folder?"),
                                TRANS("Delete"), TRANS("No")))
        return;

    if (auto* manager = ProjectManager::getInstance())
        manager->deleteFolder (folder);

    refreshAllProjectLists();
}

//==============================================================================
/** True when the file is a folder whose removal would take more than one project's
    files with it.
*/
static bool isProtectedFolder (const juce::File& folder)
{
    // An empty File, or the root of a file system, which is its own parent.
    if (folder == juce::File() || folder.getParentDirectory() == folder)
        return true;

    static const juce::File::SpecialLocationType standard[] =
    {
        juce::File::userHomeDirectory, juce::File::userDocumentsDirectory, juce::File::userDesktopDirectory,
        juce::File::userMusicDirectory, juce::File::userMoviesDirectory, juce::File::userPicturesDirectory,
        juce::File::userApplicationDataDirectory, juce::File::commonApplicationDataDirectory,
        juce::File::commonDocumentsDirectory, juce::File::tempDirectory, juce::File::globalApplicationsDirectory
    };

    for (auto type : standard)
    {
        const auto f = juce::File::getSpecialLocation (type);

        // The folder is a standard one, or holds one.
        if (f != juce::File() && (folder == f || f.isAChildOf (folder)))
            return true;
    }

    // JUCE has no special location for downloads, so the path is put together from the home
    // folder.
    const auto downloads = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Downloads");
    return folder == downloads || folder.getFullPathName() == "/home" || folder.getFullPathName() == "/usr";
}

// Returns an empty string when the folder may go, otherwise a message for the user that names the
// folder and the reason. It has to run before anything is copied or deleted, since moveProject and
// deleteProject both remove the whole parent directory of the project file.
juce::String ProjectFolderActions::checkProjectFolderCanBeRemoved (const Project& project)
{
    const auto file = project.getProjectFile();
    const auto folder = file.getParentDirectory();
    const auto refusal = TRANS("The folder of this project can't be moved or deleted")
                           + ":\n" + folder.getFullPathName() + "\n\n";

    if (isProtectedFolder (folder))
        return refusal + TRANS("It is a folder of the system or of your home folder, not the project's own folder.");

    // The files the project accounts for: the project file itself and the source file of each of
    // its items. Everything else found in the folder is measured against this set.
    std::set<fs::path> known { fs::path (file.getFullPathName().toStdString()) };

    auto& p = const_cast<Project&> (project);
    juce::Array<ProjectItemID> ids;
    p.getAllProjectItemIDs (ids);

    for (auto id : ids)
        if (auto item = p.getProjectItemForID (id))
            known.insert (fs::path (item->getSourceFile().getFullPathName().toStdString()));

    std::error_code ec;
    const fs::path root (folder.getFullPathName().toStdString());

    for (fs::recursive_directory_iterator it (root, fs::directory_options::skip_permission_denied, ec), end;
         it != end && ! ec; it.increment (ec))
    {
        // Plain folders are skipped because the iterator goes into them anyway. is_directory
        // follows links, so the second test keeps a link to a folder from being skipped: it is
        // checked by name like a file.
        if (it->is_directory (ec) && ! it->is_symlink (ec))
            continue;

        const auto path = it->path();
        const juce::File f (juce::String (path.string()));

        // Tested before the name comparison below, which could otherwise let another project's
        // file through: next to an item "Song", a file "Song 2" with the project extension also
        // starts with that name.
        if (f.hasFileExtension (projectExtension) && known.count (path) == 0)
            return refusal + TRANS("It also holds another project") + ":\n" + f.getFullPathName();

        // The project's own working files sit beside its items: proxies, thumbnails
        // and backups carry the name of the file they belong to.
        if (known.count (path) == 0)
        {
            bool belongs = false;

            // rfind with position 0 can match only at the start, so this is a "starts with" test.
            // With a known "take.wav", both "take.wav.bak" and ".take.wav.tmp" belong, while
            // "mytake.wav" does not.
            for (auto& k : known)
                if (path.filename().string().rfind (k.filename().string(), 0) == 0
                     || path.filename().string().rfind ("." + k.filename().string(), 0) == 0)
                    belongs = true;

            if (! belongs)
                return refusal + TRANS("It holds a file that is not part of the project") + ":\n" + f.getFullPathName();
        }
    }

    return {};
}

// Copies the project's folder into the chosen one, and only after a complete copy takes the
// project off the list, deletes the old folder and loads the project from its new place. A copy
// that fails or is stopped leaves the original folder and the list entry as they were.
void ProjectFolderActions::moveProject (Project::Ptr project)
{
    auto* manager = ProjectManager::getInstance();

    if (project == nullptr || manager == nullptr)
        return;

    const auto chosen = chooseOne (UIResponder::FileChooserRequest::Mode::chooseFolder, TRANS("Folder to move to"),
                                   getLastUsedPath ("moveProject"), "*");

    if (! chosen.isDirectory())
        return;

    if (const auto problem = checkProjectFolderCanBeRemoved (*project); problem.isNotEmpty())
    {
        showWarningMessageBox (TRANS("Move project failed"), problem);
        return;
    }

    // A tab that refuses to close ends the move before any file has been touched.
    if (! closeEditsOfProject (*project))
        return;

    setLastUsedPath ("moveProject", chosen);

    // The place in the list, the file and the folders are all read now, because the project is
    // released and taken off the list before they are used again.
    const auto parent = manager->getParentNodeOfProject (*project);
    const int index = manager->getProjectIndexInFolder (*project);
    const auto file = project->getProjectFile();
    const auto folder = file.getParentDirectory();
    // The folder keeps its name: moving "/a/Song" to "/b" gives "/b/Song".
    const auto target = chosen.getChildFile (folder.getFileName());

    // An existing target is refused, not merged into. The clean-up after a failed copy relies on
    // this: it deletes the whole target, which can then hold nothing older than this copy.
    if (target.exists())
    {
        showWarningMessageBox (TRANS("Move project failed"), TRANS("Folder already exists"));
        return;
    }

    // Moving "/a/Song" into "/a/Song/old" would give "/a/Song/old/Song", a copy that finds its own
    // output while it runs and is then deleted along with the old folder.
    if (target == folder || target.isAChildOf (folder))
    {
        showWarningMessageBox (TRANS("Move project failed"), TRANS("Could not move files"));
        return;
    }

    CopyDirectoryTask copy (folder, target);
    const bool ran = runTaskWithProgressBar (getFrontWindow(), copy);

    // Two conditions, because a task that ran to its end can still have failed to copy a file.
    if (! ran || ! copy.succeeded)
    {
        DeleteDirectoryTask cleanUp (target);
        // Called directly, so the partial copy is removed on this thread without a progress bar.
        cleanUp.runJob();
        showWarningMessageBox (TRANS("Move project failed"), TRANS("Could not move files"));
        return;
    }

    // The media lists are matched by the project's address, so they are emptied while the project
    // is still held; after that this function lets go of its own reference.
    clearMediaListsShowing (*project);
    project = nullptr;
    manager->removeProjectFromList (file);

    DeleteDirectoryTask removeOld (folder);
    removeOld.runJob();

    // Goes back to the old parent folder and index in the list, or under the active projects when
    // the project had no valid parent there.
    if (auto moved = manager->loadProject (target.getChildFile (file.getFileName()), true,
                                           parent.isValid() ? parent : manager->getActiveProjectsNode(), index))
        selectProjectInProjectList (moved.get());

    refreshAllProjectLists();
}

// Deletes the project's whole folder from the disk and takes the project off the list. The folder
// check comes before the question, so the user isn't asked to confirm something that will be
// refused, and the edits are closed before the files go.
void ProjectFolderActions::deleteProject (Project::Ptr project)
{
    auto* manager = ProjectManager::getInstance();

    if (project == nullptr || manager == nullptr)
        return;

    // Copied here because the project reference is dropped before the list entry is removed by
    // file.
    const auto file = project->getProjectFile();

    if (const auto problem = checkProjectFolderCanBeRemoved (*project); problem.isNotEmpty())
    {
        showWarningMessageBox (TRANS("Delete Project?"), problem);
        return;
    }

    if (! showOkCancelBoxAsync (TRANS("Delete Project?"),
                                TRANS("Are you SURE you want to delete this project and all files in the project folder?\n\n"
                                      "THIS IS PERMANENT, THERE IS NO WAY TO UNDO!")
                                  + "\n\n" + file.getParentDirectory().getFullPathName(),
                                TRANS("Delete")))
        return;

    if (! closeEditsOfProject (*project))
        return;

    DeleteDirectoryTask task (file.getParentDirectory());
    runTaskWithProgressBar (getFrontWindow(), task);

    clearMediaListsShowing (*project);
    project = nullptr;
    manager->removeProjectFromList (file);
}

//==============================================================================
ProjectFolderActions::CopyDirectoryTask::CopyDirectoryTask (const juce::File& s, const juce::File& d)
    : ThreadPoolJobWithProgress (TRANS("Copying Files") + "..."), source (s), destination (d)
{
}

// Counts what lies below the root, not the root itself, as the total for a progress bar. With two
// files and a subfolder holding a third, filesOnly gives 3 and otherwise the result is 4. A link
// counts as a file even when it points to a folder, which matches how copy handles it.
static int countEntries (const fs::path& root, bool filesOnly)
{
    int n = 0;
    std::error_code ec;

    // The iterator does not follow links to folders.
    for (fs::recursive_directory_iterator it (root, fs::directory_options::skip_permission_denied, ec), end;
         it != end && ! ec; it.increment (ec))
        if (! filesOnly || it->is_symlink (ec) || ! it->is_directory (ec))
            ++n;

    return n;
}

juce::ThreadPoolJob::JobStatus ProjectFolderActions::CopyDirectoryTask::runJob()
{
    // The total is counted before copying starts; until then the progress reads 0.
    filesTotal = countEntries (fs::path (source.getFullPathName().toStdString()), true);
    succeeded = copy (source, destination);
    return jobHasFinished;
}

float ProjectFolderActions::CopyDirectoryTask::getCurrentTaskProgress()
{
    // Read once, so that the test for zero and the division use the same value. With 3 of 12 files
    // done the result is 0.25.
    const int total = filesTotal;
    return total > 0 ? (float) filesDone / (float) total : 0.0f;
}

// Copies one folder level, then calls itself for the subfolders. It stops at the first error and
// returns false, leaving what has been copied so far for the caller to remove.
bool ProjectFolderActions::CopyDirectoryTask::copy (const juce::File& from, const juce::File& to)
{
    const fs::path src (from.getFullPathName().toStdString());
    std::error_code ec;

    // symlink_status looks at the entry itself, so a source that is a link to a folder is refused
    // as well.
    if (! fs::is_directory (fs::symlink_status (src, ec)))
        return false;

    if (! to.createDirectory())
        return false;

    std::vector<fs::path> folders;

    for (fs::directory_iterator it (src, ec), end; it != end && ! ec; it.increment (ec))
    {
        const auto status = it->symlink_status (ec);

        if (fs::is_directory (status))
        {
            // Subfolders are put aside until this folder's own entries are done, so no directory
            // iterator stays open during the recursion.
            folders.push_back (it->path());
            continue;
        }

        // Checked before each file, so a stop request takes effect between files and not in the
        // middle of one.
        if (shouldExit())
            return false;

        const fs::path dst (to.getChildFile (juce::String (it->path().filename().string())).getFullPathName().toStdString());
        std::error_code copyError;

        // A link is made again with the same target text instead of copying the content it points
        // to. A relative link therefore resolves from the new folder.
        if (fs::is_symlink (status))
            fs::copy_symlink (it->path(), dst, copyError);
        else
            fs::copy_file (it->path(), dst, fs::copy_options::none, copyError);

        if (copyError)
            return false;

        ++filesDone;
    }

    // An error while listing also ends the loop, and without this test a partly read folder would
    // pass for a complete copy.
    if (ec)
        return false;

    for (auto& f : folders)
        if (! copy (juce::File (juce::String (f.string())), to.getChildFile (juce::String (f.filename().string()))))
            return false;

    return true;
}

//==============================================================================
ProjectFolderActions::DeleteDirectoryTask::DeleteDirectoryTask (const juce::File& f)
    : ThreadPoolJobWithProgress (TRANS("Copying Files") + "..."), folder (f)
{
}

juce::ThreadPoolJob::JobStatus ProjectFolderActions::DeleteDirectoryTask::runJob()
{
    const fs::path root (folder.getFullPathName().toStdString());
    // Folders count here too, because remove counts each child it has dealt with, whatever its
    // kind.
    itemsTotal = countEntries (root, false);
    succeeded = remove (root);
    return jobHasFinished;
}

float ProjectFolderActions::DeleteDirectoryTask::getCurrentTaskProgress()
{
    const int total = itemsTotal;
    return total > 0 ? (float) itemsDone / (float) total : 0.0f;
}

// Deletes depth first, since fs::remove can take a folder away only when it is empty. Unlike copy
// it carries on after a failure and removes what it can, but the result is false if anything was
// left behind.
bool ProjectFolderActions::DeleteDirectoryTask::remove (const fs::path& p)
{
    std::error_code ec;
    const auto status = fs::symlink_status (p, ec);

    if (ec)
        return false;

    bool ok = true;

    // A link is removed as it is: what it points to is never entered.
    if (fs::is_directory (status))
    {
        // The names are collected before anything is deleted, so the iterator doesn't run over a
        // folder that is changing beneath it.
        std::vector<fs::path> children;

        for (fs::directory_iterator it (p, ec), end; it != end && ! ec; it.increment (ec))
            children.push_back (it->path());

        if (ec)
            ok = false;

        for (auto i = children.size(); i-- > 0;)
        {
            // A stop request leaves the remaining children and this folder in place; what has been
            // deleted by then stays deleted.
            if (shouldExit())
                return false;

            if (! remove (children[i]))
                ok = false;

            // Counted even when the child couldn't be removed, so the progress still moves towards
            // its end.
            ++itemsDone;
        }
    }

    std::error_code removeError;
    // If a child is still there, this fails as well, so a failure deep down also keeps the folders
    // above it.
    fs::remove (p, removeError);
    return ok && ! removeError;
}

//==============================================================================
void refreshAllProjectLists()
{
    // Covers every main window, as each has its own projects tab; a tab without a list is skipped.
    for (auto* w : getMainWindows())
        if (auto* list = w->getContent().getProjectTab().getProjectList())
            list->refreshAllNodes();
}

// Selects in the front window alone: first in the current tab's selection manager, if it has one,
// then in the projects tab's list. Null is accepted and does nothing, so callers can pass on the
// result of a load.
void selectProjectInProjectList (Project* project)
{
    if (project == nullptr)
        return;

    auto* window = getFrontWindow();

    if (window == nullptr)
        return;

    auto& content = window->getContent();

    if (auto* current = content.getCurrentTab())
        if (auto* sm = current->getSelectionManager())
            sm->select (project, false);

    if (auto* list = content.getProjectTab().getProjectList())
        list->selectProject (*project);
}
