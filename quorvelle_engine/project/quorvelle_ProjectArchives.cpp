// The project manager's operations on archives: new projects from templates, unpacking archives.
#include "quorvelle_ProjectManager.h"
#include "quorvelle_ArchiveFile.h"
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

namespace quorvelle_engine
{

// Unpacks the template into a folder of its own, gives the project in it a fresh id and the new
// name before it is listed, and only then loads it through loadProject. Returns null when a step
// up to and including that load fails.
Project::Ptr ProjectManager::createNewProjectFromTemplate (const juce::String& name, const juce::File& parentFolder,
                                                           const juce::File& templateArchive, juce::ValueTree listFolder)
{
    CRASH_TRACER;

    const auto legalName = juce::File::createLegalFileName (name);

    if (legalName.isEmpty())
        return {};

    auto folder = parentFolder.getChildFile (legalName);

    // An existing folder is never unpacked into: the new one gets a number in brackets instead.
    // The cleanup below relies on this, since it deletes the folder with all its contents.
    if (folder.exists())
        folder = parentFolder.getNonexistentChildFile (legalName, {}, true);

    if (! folder.createDirectory())
        return {};

    ArchiveFile archive (templateArchive);
    archive.readIndex();

    juce::Array<juce::File> unpacked;
    bool aborted = false;

    // An archive that unpacks without an error but yields no files counts as a failure too.
    if (! archive.extractAllAsTask (folder, false, unpacked, aborted) || aborted || unpacked.isEmpty())
    {
        for (auto& f : unpacked)
            f.deleteFile();

        folder.deleteRecursively();
        return {};
    }

    juce::File projectFile;

    for (auto& f : unpacked)
    {
        // The first project file in unpacking order becomes the new project; further ones are not
        // looked at here.
        if (f.hasFileExtension (".quorvelle"))
        {
            projectFile = f;
            break;
        }
    }

    if (projectFile == juce::File())
    {
        folder.deleteRecursively();
        return {};
    }

    {
        const juce::ScopedLock sl (lock);

        Project::Ptr project (new Project (projectFile));

        if (project->getProjectId() == 0)
        {
            // Dropping the reference destroys the project, and with it the stream it may hold on
            // the file, before the folder is deleted. A project with id 0 is never written, so its
            // destruction does not bring the file back.
            project = nullptr;
            folder.deleteRecursively();
            return {};
        }

        // The old id must be read before createNewProjectId replaces it, because the redirect
        // needs both. If the template has id 1234 and 5678 is drawn, edits that referred to 1234
        // now refer to 5678. Without the new id, projects made from one template would all share
        // the template's id.
        const int oldId = project->getProjectId();
        project->createNewProjectId();
        addUnlistedProject (project.get());
        project->redirectIDsFromProject (oldId, project->getProjectId());
        project->setName (name);
        project->save();
        removeUnlistedProject (project.get());
        // setName may have renamed the file, so the path found among the unpacked files can be out
        // of date by now.
        projectFile = project->getProjectFile();
    }

    auto result = loadProject (projectFile, true, listFolder, -1);

    if (result == nullptr)
        return {};

    if (auto& f = getCallouts().selectProjectInProjectList)
        f (result.get());

    int editNumber = 0;

    juce::Array<ProjectItemID> ids;
    result->getAllProjectItemIDs (ids);

    // Only edits advance the counter, so with the name "Demo" they become "Demo Edit 1", "Demo
    // Edit 2" and so on, whatever items lie between them.
    for (auto id : ids)
        if (auto item = result->getProjectItemForID (id))
            if (item->isEdit())
                item->setName (name + " " + TRANS("Edit") + " " + juce::String (++editNumber), 1);

    result->createDefaultFolders();
    result->updateItemFileLocations();
    saveList();
    return result;
}

// Returns true when at least one project was loaded. An archive that unpacks well but holds no
// project file gives false, and its files stay where they were unpacked.
bool ProjectManager::unpackArchive (const juce::File& archiveFile, juce::ValueTree listFolder)
{
    CRASH_TRACER;

    ArchiveFile archive (archiveFile);
    archive.readIndex();

    if (! archive.isValid())
    {
        showBubbleMessageError (TRANS("This file wasn't a valid quorvelle archive file"));
        return false;
    }

    // The stored path may name a file, in which case its folder is used; if that leaves no
    // existing folder, the chooser starts at the archive.
    auto start = getLastUsedPath ("projectfile");

    if (start.existsAsFile())
        start = start.getParentDirectory();

    if (! start.isDirectory())
        start = archiveFile;

    juce::File chosen;

    if (auto& choose = getCallouts().chooseFolder)
        chosen = choose (TRANS("Choose a directory into which the archive \"XZZX\" should be unpacked")
                            .replace ("XZZX", archiveFile.getFileName()) + "...",
                         start);

    // Reached both when the user cancels and when no chooseFolder callout is set; neither shows a
    // message.
    if (chosen == juce::File())
        return false;

    auto target = chosen.getChildFile (archiveFile.getFileNameWithoutExtension());

    if (target.exists())
        target = chosen.getNonexistentChildFile (archiveFile.getFileNameWithoutExtension(), {}, false);

    if (! chosen.createDirectory() || ! target.createDirectory())
    {
        showBubbleMessageError (TRANS("Couldn't create this target directory"));
        return false;
    }

    juce::Array<juce::File> unpacked;
    bool aborted = false;

    if (! archive.extractAllAsTask (target, false, unpacked, aborted))
    {
        // The unpacking removed what it wrote; the folder made for it goes too.
        target.deleteFile();

        // Stopping the task is the user's own choice, so only real errors are reported.
        if (! aborted)
            showBubbleMessageError (TRANS("Errors occurred whilst trying to unpack this archive"));

        return false;
    }

    juce::Array<juce::File> projectFiles;

    for (auto& f : unpacked)
        if (f.hasFileExtension (".quorvelle"))
            projectFiles.add (f);

    if (projectFiles.isEmpty())
        showBubbleMessageError (TRANS("This archive unpacked ok, but it didn't contain any project files!"));

    bool listed = false;

    // Going from last to first makes the archive's first project file the last to be selected, so
    // it is the one that stays selected if it loads.
    for (int i = projectFiles.size(); --i >= 0;)
    {
        if (auto p = loadProject (projectFiles.getReference (i), true, listFolder, -1))
        {
            listed = true;

            if (auto& f = getCallouts().selectProjectInProjectList)
                f (p.get());
        }
    }

    for (auto& pf : projectFiles)
    {
        if (auto p = getProjectForFile (pf))
        {
            p->createDefaultFolders();
            p->updateItemFileLocations();
        }
    }

    saveList();
    return listed;
}

} // namespace quorvelle_engine
