// Exporting an edit, or a whole project, with its media: packed into one project archive
// (".qvlarch") or copied as files into a folder.

#include "ExportDialogue.h"
#include "../mainwindow/EditTab.h"
#include "../mainwindow/MainWindow.h"
#include "../mainwindow/MainWindowContent.h"
#include "../mainwindow/WindowManager.h"
#include "../../misc/QuorvelleApp.h"
#include "../../misc/UIInteraction.h"
#include "../properties/UIPropertyPanel.h"

#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/export/quorvelle_ExportJob.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/utilities/quorvelle_FileUtilities.h>
#include <quorvelle_engine/project/quorvelle_ArchiveFile.h>
#include <quorvelle_engine/project/quorvelle_ProjectManager.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>
#include <quorvelle_engine/utilities/quorvelle_SafeXmlParser.h>

#include <sys/stat.h>

using namespace quorvelle_engine;

namespace
{
    // Checks the destination chosen in a dialog, gathers an edit or a project in a folder, and
    // hands it to an ExportJob. The show methods run the dialog modally and, on OK, call
    // exportAsChosen, which turns the row choices into arguments for performExport. That method
    // prepares the destination with prepareArchive or prepareFolder, saves what is open, runs the
    // job, and then cleans up and lists the files that failed. An archive is built from a working
    // folder beside it, which is deleted afterwards, while a folder export works in the
    // destination itself.
    void warn (const juce::String& title, const juce::String& message)
    {
        UIInteraction::showWarningBox (title, message);
    }

    /** Lets the owner write the copy (a read-only source stays read-only otherwise),
        keeping its other mode bits: nobody else is given write access.
    */
    void makeWritable (const juce::File& f)
    {
        // The mask 07777 drops the file type bits that stat also returns and keeps the permission
        // bits. A copy with mode 0444 becomes 0644, and one with 0400 becomes 0600.
        struct stat info;

        // A file that can't be examined is left as it is, since there is no known mode to extend.
        if (::stat (f.getFullPathName().toRawUTF8(), &info) == 0)
            ::chmod (f.getFullPathName().toRawUTF8(), (info.st_mode & 07777) | S_IWUSR);
    }

    /** Takes every clip out of the tree, at any depth. */
    void removeClips (juce::ValueTree tree)
    {
        // Counting down keeps the index valid: removing child 3 shifts only the children after it,
        // and those have been visited already. A clip goes with everything inside it, so only
        // other nodes are searched further.
        for (int i = tree.getNumChildren(); --i >= 0;)
        {
            auto child = tree.getChild (i);

            if (child.hasType (ModelIds::CLIP))
                tree.removeChild (i, nullptr);
            else
                removeClips (child);
        }
    }

    // Makes up to five attempts with a pause of 100 ms after each failure, so it blocks for about
    // half a second plus the time of the deletions. A path that doesn't exist ends the loop at
    // once, and giving up is silent.
    void deleteWithRetries (const juce::File& f)
    {
        for (int attempt = 0; attempt < 5 && f.exists(); ++attempt)
            if (! f.deleteRecursively())
                juce::Thread::sleep (100);
    }

    bool runJob (ExportJob& job)
    {
        // Both conditions count: the progress run must return true and the job itself must say
        // that it completed.
        return runTaskWithProgressBar (nullptr, job) && job.hasCompleted();
    }

    /** The checks of an archive destination; the working folder beside it, or none. */
    juce::File prepareArchive (const juce::File& dest)
    {
        const auto title = TRANS("Couldn't create archive");
        const auto cantWrite = TRANS("Can't write to the destination file - it may be read-only or in use by another application.");

        if (dest.isDirectory())
        {
            warn (title, TRANS("Couldn't create an archive as the file you chose was a directory"));
            return {};
        }

        // A missing parent folder counts as writable here, because the create() call below makes
        // it and reports a failure of its own.
        const auto writable = dest.exists() ? dest.hasWriteAccess()
                                            : (! dest.getParentDirectory().exists() || dest.getParentDirectory().hasWriteAccess());

        if (! writable)
        {
            warn (title, cantWrite);
            return {};
        }

        if (dest.existsAsFile())
        {
            if (! UIInteraction::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, TRANS("Create archive"),
                                                  TRANS("The target file XFNX already exists - do you want to overwrite it?")
                                                      .replace ("XFNX", "\n\n" + dest.getFullPathName() + "\n\n"),
                                                  TRANS("Overwrite"), {}))
                return {};

            // The second deletion is tried only when the first one fails, and the warning appears
            // only when both do.
            if (! dest.deleteFile() && ! dest.deleteFile())
            {
                warn (title, cantWrite);
                return {};
            }
        }

        // Creating an empty file tries out the path for real and makes missing parent folders,
        // which the working folder beside it needs too.
        if (! dest.create().wasOk())
        {
            warn (title, TRANS("Couldn't create the parent directory for this file."));
            return {};
        }

        // The name gets a number when it is taken, for example quorvelle_archive_temp2, so a
        // folder that is already there isn't reused and later deleted with its contents. The trial
        // file is removed whether or not the folder could be made.
        const auto working = dest.getParentDirectory().getNonexistentChildFile ("quorvelle_archive_temp", {}, false);
        const bool made = working.createDirectory().wasOk();
        dest.deleteFile();

        if (! made)
        {
            warn (TRANS("Couldn't export"), TRANS("Couldn't create a temporary directory."));
            return {};
        }

        return working;
    }

    bool prepareFolder (const juce::File& dest, const Project& project, bool wholeProject)
    {
        // createDirectory() also succeeds for a folder that exists already, so this refuses only a
        // plain file or a path that can't be made.
        if (dest.existsAsFile() || ! dest.createDirectory().wasOk())
        {
            warn (TRANS("Couldn't export"), TRANS("Couldn't create the target directory"));
            return false;
        }

        // Case is ignored, so /Music/Song and /music/song count as the same folder even on a file
        // system that tells them apart.
        if (wholeProject && dest.getFullPathName().equalsIgnoreCase (project.getProjectFolder().getFullPathName()))
        {
            warn (TRANS("Couldn't export"), TRANS("The destination directory to export a project to must be different from its source directory"));
            return false;
        }

        // Only files directly in the folder lead to the question; a destination that holds nothing
        // but subfolders is accepted without asking.
        if (! dest.findChildFiles (juce::File::findFiles, false, "*").isEmpty())
            return UIInteraction::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, TRANS("Export"),
                                                   TRANS("The target directory XFNX isn't empty - do you still want to export files into it?")
                                                       .replace ("XFNX", "\n\n" + dest.getFullPathName() + "\n\n"),
                                                   TRANS("Export"), {});

        return true;
    }

    /** Before a whole project goes out: what its edits use from other projects becomes
        items of this project, so that the copy holds those files too. An edit open in a
        tab is changed and saved there; the others are read, changed and written back.
        False when an open edit could not be saved.
    */
    bool importItemsOfOtherProjects (Project& project)
    {
        // The IDs are collected before the loop, because importing adds items to the same project
        // while the loop runs.
        juce::Array<ProjectItemID> ids;
        project.getAllProjectItemIDs (ids);

        for (auto id : ids)
        {
            auto item = project.getProjectItemForID (id);

            if (item == nullptr || ! item->isEdit() || ! item->getSourceFile().existsAsFile())
                continue;

            // The first tab found for the item in any main window is used. Its Edit must be the
            // one changed, because a second copy written to the file would not contain what the
            // tab holds in memory.
            EditTab* tab = nullptr;

            if (auto* app = QuorvelleApp::getApp())
                for (auto* window : app->getWindowManager().getMainWindows())
                    if (tab == nullptr)
                        tab = window->getContent().findEditTabForItem (id);

            if (auto* shown = tab != nullptr ? tab->getEdit() : nullptr)
            {
                // The save happens only when something was imported, so an open edit that uses
                // nothing from other projects is not saved here.
                if (shown->importItemsFromOtherProjects (true) > 0 && ! shown->save (true, true, false, false))
                    return false;

                continue;
            }

            Edit edit (id, Edit::roleNotLiveEdit | Edit::roleNoProxies | Edit::roleNoExternalPlugins, nullptr, 0);

            // Written back, an edit that was read only in part would lose the rest.
            if (edit.importItemsFromOtherProjects (true) > 0 && ! edit.loadedFromUnreadableFile())
                edit.writeToFile (item->getSourceFile());
        }

        return true;
    }

    /** The edit tabs shown in the main windows, whose edits a whole export saves first. */
    bool saveShownEdits()
    {
        // Looks at the current tab of each main window. The first save that fails ends the walk,
        // and performExport then starts no job and returns false.
        if (auto* app = QuorvelleApp::getApp())
            for (auto* window : app->getWindowManager().getMainWindows())
                if (auto* tab = window->getContent().getCurrentEditTab())
                    if (auto* edit = tab->getEdit())
                        if (! edit->save (true, true, false, false))
                            return false;

        return true;
    }
}

// The codes don't follow the order of the rows: choices 0 to 3 give the choice plus 2, so 1 (high
// quality) gives 3, while choice 4 (no compression) gives 0. The -1 of a text that wasn't found in
// the list gives 2, the same as lossless.
int ExportDialogue::getCompressionCode (int choice) noexcept
{
    switch (choice)
    {
        case 0:  return 2;
        case 1:  return 3;
        case 2:  return 4;
        case 3:  return 5;
        case 4:  return 0;
        default: return 2;
    }
}

Project::Ptr ExportDialogue::openProjectForExport (const juce::File& file, bool makeNewId)
{
    auto* manager = ProjectManager::getInstance();

    if (manager == nullptr || (! file.existsAsFile() && ! file.create().wasOk()))
        return {};

    {
        // This first Project exists to put the new ID into the file. The block drops its reference
        // before the manager loads the same file, so the ID has to be saved by then for the loaded
        // project to have it.
        Project::Ptr project (new Project (file));

        if (makeNewId)
        {
            project->createNewProjectId();
            project->save();
        }
    }

    manager->loadProject (file, true, manager->getTempProjectsNode(), -1);
    // The project is looked up again by its file, so the result is null when the manager did not
    // take it into its list.
    return manager->getProjectForFile (file);
}

bool ExportDialogue::performExport (Edit* edit, ProjectItem::Ptr item, Project::Ptr project, bool wholeProject, bool asArchive,
                    const juce::File& dest, double handles, bool complete, int compressionChoice,
                    bool includeLibrary, bool keepAllClips, bool includeClips)
{
    CRASH_TRACER;
    auto* manager = ProjectManager::getInstance();

    // A single edit needs its item even when an open Edit is passed, because the item supplies the
    // file name, the project name and the description.
    if (project == nullptr || manager == nullptr || (! wholeProject && item == nullptr))
        return false;

    // For a folder export this stays the destination itself; for an archive it is replaced by the
    // temporary folder.
    juce::File working = dest;

    if (asArchive)
    {
        working = prepareArchive (dest);

        if (working == juce::File())
            return false;
    }
    else if (! prepareFolder (dest, *project, wholeProject))
    {
        return false;
    }

    juce::StringArray toDelete, failed;
    const int compression = getCompressionCode (compressionChoice);
    // The ArchiveFile is made only after the destination has been checked and an old file there
    // deleted. The job gets a pointer to it for an archive and null for a folder export, which is
    // how it learns which of the two is wanted.
    auto archive = std::make_unique<ArchiveFile> (dest);
    auto* jobArchive = asArchive ? archive.get() : nullptr;
    bool completed = false;

    if (wholeProject)
    {
        // Importing comes before saveAllProjects, so that the items it adds to the project are in
        // the project file when the job runs.
        if (! importItemsOfOtherProjects (*project))
            return false;

        manager->saveAllProjects();
        UserSettings::getInstance().save();

        if (saveShownEdits())
        {
            ExportJob job (nullptr, working, nullptr, project, jobArchive, handles, complete, compression,
                           toDelete, failed, true, keepAllClips);
            completed = runJob (job);
        }
    }
    else
    {
        manager->saveAllProjects();
        // The edit keeps its own file name inside the working folder, where the new project then
        // refers to it.
        const auto destEdit = working.getChildFile (item->getSourceFile().getFileName());
        bool written = false;

        // A given Edit is written from memory, so changes that are not in its file yet are
        // exported too. With none, the item's file is copied from disk.
        if (edit != nullptr)
            written = edit->writeToFile (destEdit) && destEdit.existsAsFile();
        else
            written = item->getSourceFile().copyFileTo (destEdit);

        // This has to come before the clips are taken out, since that step writes the same file
        // again.
        if (written)
            makeWritable (destEdit);

        Project::Ptr newProject;

        if (! written)
        {
            // The chain stops at the first step that fails, each with its own warning. The project
            // is opened inside the condition, so newProject stays null when the edit was not
            // written. An item called "Song" gives the file Song_project.quorvelle, with
            // characters that aren't legal in file names removed.
            warn (TRANS("Couldn't export"), TRANS("Couldn't write to the target directory"));
        }
        else if ((newProject = openProjectForExport (working.getChildFile (juce::File::createLegalFileName (item->getName().trim() + "_project")
                                                                                + ".quorvelle"), true)) == nullptr)
        {
            warn (TRANS("Couldn't export"), TRANS("There was a problem creating the new Project for archiving"));
        }
        else
        {
            newProject->setName (item->getName());
            auto newItem = newProject->createNewItem (destEdit, "edit", item->getName(), item->getDescription(),
                                                      item->getCategory(), true);

            if (newItem != nullptr)
            {
                newItem->copyNameAndDescriptionFrom (*item);
                bool readable = true;

                if (! includeClips)
                {
                    // Taken out of the file, so that the loaded copy has none to export. The
                    // file is read through the guarded parser, as the edit loader reads it:
                    // one that can't be read is not exported with the clips left in.
                    if (auto xml = SafeXmlParser::parseFile (destEdit).xml)
                    {
                        auto state = juce::ValueTree::fromXml (*xml);
                        removeClips (state);

                        if (auto stripped = state.createXml())
                            stripped->writeTo (destEdit);
                    }
                    else
                    {
                        readable = false;
                        warn (TRANS("Couldn't export"), TRANS("The edit file couldn't be read"));
                    }
                }

                if (readable)
                {
                    // The copy is loaded from destEdit under the new item's ID, so it must come
                    // after the stripping above. It is declared before the job that points to it
                    // and therefore outlives it, and both are gone before the temporary project
                    // leaves the list.
                    Edit copy (newItem->getID(), Edit::roleNotLiveEdit | Edit::roleNoProxies, nullptr, 1, destEdit);
                    newProject->save();

                    ExportJob job (&copy, working, newProject, project, jobArchive, handles, complete, compression,
                                   toDelete, failed, includeLibrary, keepAllClips);
                    completed = runJob (job);
                }
            }
            else
            {
                warn (TRANS("Couldn't export"), TRANS("There was a problem creating the new Project for archiving"));
            }
        }

        // This runs after a failed item, an unreadable edit or an incomplete job as well, so that
        // the temporary project doesn't stay listed.
        if (newProject != nullptr)
            manager->removeProjectFromList (newProject->getProjectFile());
    }

    // The working folder of an archive goes too when no job got as far as listing it.
    if (asArchive)
        toDelete.addIfNotAlreadyThere (working.getFullPathName());

    for (auto& path : toDelete)
        deleteWithRetries (juce::File (path));

    // The job may name a file more than once or leave blank entries; without this the warning
    // could appear with nothing in it.
    failed.removeDuplicates (false);
    failed.trim();
    failed.removeEmptyStrings();

    if (! failed.isEmpty())
    {
        juce::StringArray shown;

        // The list is cut to keep the box readable: of 35 failed files the first 20 are shown.
        // Failed files don't change the result, which remains what the job reported.
        for (int i = 0; i < juce::jmin (20, failed.size()); ++i)
            shown.add (failed[i]);

        warn (TRANS("Errors whilst exporting"),
              TRANS("The following files couldn't be copied successfully:") + "\n\n" + shown.joinIntoString ("\n"));
    }

    archive->writeIndex();
    // Destroying the ArchiveFile here, after its index is written, means that the caller gets
    // control back when the object no longer exists.
    archive.reset();
    return completed;
}

//==============================================================================
namespace
{
    // These labels are both the property IDs of the rows and the keys by which setProperty and
    // getProperty recognise them, so a label has to be the same in all of those places.
    const char* const exportTypeRow = "Export Type";
    const char* const destinationRow = "Destination";
    const char* const handleSizeRow = "Handle Size";
    const char* const compressionRow = "Compression";
    const char* const libraryFilesRow = "Include Files from Library Projects";

    // Captions arrive in the current language, so the label is translated before the comparison.
    bool isRow (const juce::String& caption, const char* label)   { return caption == TRANS(label); }

    juce::StringArray translated (std::initializer_list<const char*> texts)
    {
        juce::StringArray result;

        for (auto* t : texts)
            result.add (TRANS(t));

        return result;
    }
}

// Playback is stopped as soon as the dialog is made, before the user has chosen anything. The
// order of the three lists matters, because the index of a text is what getHandleLength and
// getCompressionCode take. A new row needs its value at the same position there.
ExportDialogue::ExportDialogue (ProjectItem::Ptr item, Project::Ptr p, bool whole)
    : OkCancelDialogBox (TRANS("Create Archive"), 12, 8, 50, TRANS("Cancel"), TRANS("Create Archive")),
      exportTypes (translated ({ "Export as a single Quorvelle Archive file", "Export as files in a directory" })),
      handleSizes (translated ({ "Export complete media files", "Export shortest possible media files (no handles)",
                                 "Use handles of 1/2 second", "Use handles of 1 second", "Use handles of 2 seconds",
                                 "Use handles of 5 seconds" })),
      compressionTypes (translated ({ "Lossless (approx 2:1)", "High quality (approx 4:1)", "Medium quality (approx 8:1)",
                                      "Lowest quality (approx 16:1)", "No compression (1:1)" })),
      projectItem (item), project (p), wholeProject (whole)
{
    setName (TRANS("Create Archive"));

    for (auto* transport : TransportControl::getAllActiveTransports())
        transport->stop (false, true, true, false);

    // The project's own folder for archives is the fallback; the folder used last replaces it only
    // while it still exists.
    destinationFolder = project->getDirectoryForMedia (ProjectItem::archived);

    const auto baseName = (projectItem != nullptr ? projectItem->getName() : project->getName()) + " " + TRANS("Archive 1");
    const juce::File lastFolder (GlobalFunctions::getProperty ("lastExportFolder", {}).toString());

    if (lastFolder != juce::File() && lastFolder.isDirectory())
        destinationFolder = lastFolder;

    // An item called "Song" starts with "Song Archive 1.qvlarch", and the number suffix moves on
    // when that file exists, so the suggestion doesn't point at an earlier archive.
    archiveFile = findUniqueFileWithNumberSuffix (destinationFolder.getChildFile (juce::File::createLegalFileName (baseName))
                                                      .withFileExtension (".qvlarch"));
    rebuildRows();
}

// A dialog destroyed while still modal ends with 0, which the show methods treat as cancelled.
ExportDialogue::~ExportDialogue()
{
    if (isCurrentlyModal())
        exitModalState (0);

    setVisible (false);
}

void ExportDialogue::showExportDialogueForEdit (ProjectItem::Ptr item)
{
    auto* manager = ProjectManager::getInstance();

    if (item == nullptr || ! item->isEdit() || manager == nullptr)
        return;

    Project::Ptr owner;

    {
        // The lock covers only the search of the project list. The counted pointer keeps the
        // project alive after it is released, so the lock isn't held while the dialog is open.
        const juce::ScopedLock sl (manager->lock);
        owner = manager->findProjectWithId (item->getID().getProjectID());
    }

    if (owner == nullptr)
        return;

    ExportDialogue dialogue (item, owner, false);

    // The export starts after the modal loop has ended with 1, the value that okPressed passes;
    // closing the dialog gives 0 and exports nothing.
    if (dialogue.runModal() == 1)
        dialogue.exportAsChosen();
}

void ExportDialogue::showExportDialogueForProject (Project::Ptr p)
{
    if (p == nullptr)
        return;

    ExportDialogue dialogue (nullptr, p, true);

    if (dialogue.runModal() == 1)
        dialogue.exportAsChosen();
}

double ExportDialogue::getHandleLength (int choice) noexcept
{
    // Choice 0 gives 0.0, and exportAsChosen also sets the flag for complete files, so the length
    // isn't what selects them. "No handles" still keeps 0.01 seconds, and a choice outside 0 to 5
    // gives 1.0.
    const double lengths[] = { 0.0, 0.01, 0.5, 1.0, 2.0, 5.0 };
    return juce::isPositiveAndBelow (choice, 6) ? lengths[choice] : 1.0;
}

void ExportDialogue::rebuildRows()
{
    auto& set = *internalSelectable->propertySet;
    set.clear();

    set.addChoiceProperty (PropertyID (exportTypeRow), exportTypes, {}, 0, 0, 12);
    set.addFileProperty (PropertyID (destinationRow), {}, 1, 12, true, 2.0f);
    // The optional rows take the next free number, so no gap is left when one is absent. An edit
    // going to an archive has handles at 2, compression at 3 and library files at 4; a whole
    // project going to a folder has only the first two rows.
    int row = 2;

    if (! wholeProject)
        set.addChoiceProperty (PropertyID (handleSizeRow), handleSizes,
                               TRANS("The amount of extra space to leave at the ends of trimmed audio files"), 0, row++, 12);

    if (selectedExportType == 0)
        set.addChoiceProperty (PropertyID (compressionRow), compressionTypes, {}, 0, row++, 12);

    if (! wholeProject)
        set.addToggleButtonProperty (PropertyID (libraryFilesRow),
                                     TRANS("Whether to include audio from files that are in library projects"), 0, 0, row, 6);

    rebuildContentFromRow();
    refreshDialogPropertyComps (getContentComponent());
}

void ExportDialogue::setProperty (const juce::String& caption, const juce::var& value)
{
    if (isRow (caption, exportTypeRow))
    {
        const int type = exportTypes.indexOf (value.toString());

        // A text that isn't in the list gives -1 and is ignored. The rows are rebuilt only on a
        // real change, since the compression row exists only for an archive, and rebuildRows does
        // its own refresh, hence the early return.
        if (type != selectedExportType && type >= 0)
        {
            selectedExportType = type;
            rebuildRows();
        }

        return;
    }

    if (isRow (caption, destinationRow))
    {
        const auto text = value.toString();
        juce::File chosen;

        // A value that starts with "$" asks for the file chooser instead of naming a path. When
        // the chooser returns no files, chosen stays empty and the destination is kept.
        if (text.startsWith ("$"))
        {
            UIResponder::FileChooserRequest request;
            const bool folderMode = selectedExportType != 0;
            request.mode = folderMode ? UIResponder::FileChooserRequest::Mode::chooseFolder
                                      : UIResponder::FileChooserRequest::Mode::saveFile;
            request.title = folderMode ? TRANS("Select destination directory") : TRANS("Select destination file");
            request.initialLocation = folderMode ? destinationFolder : archiveFile;
            request.filePatterns = folderMode ? "*" : "*.qvlarch";
            request.warnAboutOverwriting = false;   // the export asks before it overwrites

            const auto files = UIInteraction::chooseFiles (request);

            if (! files.isEmpty())
                chosen = files.getFirst();
        }
        else if (juce::File::isAbsolutePath (juce::File::createLegalPathName (text.trim())))
        {
            chosen = juce::File (juce::File::createLegalPathName (text.trim()));
        }
        else if (text.trim().isNotEmpty())
        {
            UIInteraction::showWarningBox (TRANS("Create Archive"), TRANS("The destination must be a full path"));
        }

        // Both destinations are kept in step, so switching the export type stays in the same
        // place. Choosing the folder /out moves the archive to /out under its old name; choosing
        // /out/mix.zip gives /out/mix.qvlarch and the folder /out.
        if (chosen != juce::File())
        {
            if (selectedExportType != 0)
            {
                destinationFolder = chosen;
                archiveFile = destinationFolder.getChildFile (archiveFile.getFileName());
            }
            else
            {
                archiveFile = chosen.withFileExtension (".qvlarch");
                destinationFolder = archiveFile.getParentDirectory();
            }
        }

        // Only a folder that exists is remembered for the next dialog. One that the export has yet
        // to make is used this time but not stored.
        if (destinationFolder.isDirectory())
        {
            GlobalFunctions::setProperty ("lastExportFolder", destinationFolder.getFullPathName());
            GlobalFunctions::saveSettings();
        }
    }
    else if (isRow (caption, handleSizeRow))
    {
        selectedHandleSize = handleSizes.indexOf (value.toString());
    }
    else if (isRow (caption, compressionRow))
    {
        selectedCompression = compressionTypes.indexOf (value.toString());
    }
    else if (isRow (caption, libraryFilesRow))
    {
        includeLibraryFiles = (bool) value;
    }

    refreshDialogPropertyComps (getContentComponent());
}

juce::var ExportDialogue::getProperty (const juce::String& caption)
{
    // An index of -1, left by a text that wasn't in its list, reads back as an empty string,
    // because StringArray allows an index out of range.
    if (isRow (caption, exportTypeRow))    return exportTypes[selectedExportType];
    if (isRow (caption, handleSizeRow))    return handleSizes[selectedHandleSize];
    if (isRow (caption, compressionRow))   return compressionTypes[selectedCompression];
    if (isRow (caption, libraryFilesRow))  return includeLibraryFiles;

    if (isRow (caption, destinationRow))
        return (selectedExportType != 0 ? destinationFolder : archiveFile).getFullPathName();

    return {};
}

bool ExportDialogue::exportAsChosen()
{
    const bool asArchive = selectedExportType == 0;
    // No open Edit is passed, so the item's file is the source. A whole project shows no handle
    // row, so its handle choice stays at the starting value 3, one second, unless other code sets
    // the field.
    return performExport (nullptr, projectItem, project, wholeProject, asArchive,
                          asArchive ? archiveFile : destinationFolder, getHandleLength (selectedHandleSize),
                          selectedHandleSize == 0, selectedCompression, includeLibraryFiles, true);
}

void ExportDialogue::okPressed()
{
    exitModalState (1);
    setVisible (false);
}

void ExportDialogue::closeButtonPressed()
{
    exitModalState (0);
    setVisible (false);
}
