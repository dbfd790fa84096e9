// Bringing files, folders and project archives from disk into a project as project items.
#include "Import.h"

#include "DroppedFileImport.h"
#include "MackieHDR.h"
#include "RADAR.h"
#include "../misc/AlertBox.h"
#include "../misc/UIInteraction.h"
#include "../ui/projects/import/AudioFilePreviewComponent.h"

#include <quorvelle_engine/audio_files/quorvelle_AudioFile.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFormatManager.h>
#include <quorvelle_engine/model/clips/quorvelle_WaveAudioClip.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditPaste.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_ClipTrack.h>
#include <quorvelle_engine/project/quorvelle_ArchiveFile.h>
#include <quorvelle_engine/project/quorvelle_ProjectManager.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_SafeXmlParser.h>

#include <sys/vfs.h>

using namespace quorvelle_engine;

namespace Import
{
    namespace
    {
        /** Runs the call on the message thread, waiting for it when called from another. */
        template <typename Fn>
        auto onMessageThread (Fn&& fn)
        {
            using Result = decltype (fn());
            // Uses the manager only if one exists, so a run without a message loop does not create
            // one here.
            auto* mm = juce::MessageManager::getInstanceWithoutCreating();

            // Without a message manager, or already on its thread, the call runs directly. Posting
            // to the thread we stand on and then waiting for it is avoided this way.
            if (mm == nullptr || mm->isThisTheMessageThread())
                return fn();

            // The result starts as Result {} and keeps that value if the message cannot be
            // delivered, false for a bool. Result must therefore be default-constructible and not
            // void, which is why callers with nothing to report return true. Fn* also needs Fn to
            // be a plain type, so pass a temporary lambda, not a named one.
            struct Call { Fn* fn; Result result {}; } call { &fn };

            // The callback is a plain function pointer, so the lambda captures nothing and reaches
            // its state through the void pointer. Pointing at locals works because this thread
            // blocks until the callback has run.
            mm->callFunctionOnMessageThread ([] (void* c) -> void*
            {
                auto* p = static_cast<Call*> (c);
                p->result = (*p->fn)();
                return nullptr;
            }, &call);

            return call.result;
        }

        void showWarningOnMessageThread (const juce::String& title, const juce::String& message)
        {
            // The returned true is only there to give onMessageThread a value to carry back.
            onMessageThread ([&] { UIInteraction::showWarningBox (title, message); return true; });
        }

        void refreshProjectLists()
        {
            // The callout may be unset, in which case there are no lists to refresh and nothing
            // happens.
            if (auto& refresh = ProjectManager::getCallouts().refreshAllProjectLists)
                refresh();
        }

        // One string with semicolons, the form hasFileExtension accepts for testing several
        // extensions at once.
        const char* const editExtensions = ".quorvelleedit;.qvledit";

        /** Read through the guarded parser, as the edit loader reads edits: a file nested
            too deep for a recursive parser, or naming other files as entities, is no edit.
        */
        bool isEditFileWithEditRoot (const juce::File& f)
        {
            // A file that does not parse gives a null xml and so counts as no edit, just as one
            // with another root tag does.
            auto xml = SafeXmlParser::parseFile (f).xml;
            return xml != nullptr && xml->getTagName().equalsIgnoreCase ("EDIT");
        }

        /** The clips and plug-ins of an imported edit that use items of other projects
            get items of this project for the same files. An edit file that belongs to the
            project now (inside its folder, as a copy does) is pointed at them and written
            back; one still elsewhere, perhaps another project's own, is left as it is.
        */
        void importItemsOfOtherProjectsFor (Project& project, ProjectItem& editItem)
        {
            // Runs wholly on the message thread because the import may come from a job thread,
            // while this loads an Edit and may open a warning box.
            onMessageThread ([&]
            {
                const auto file = editItem.getSourceFile();
                // Decides both whether the edit's references are changed and whether its file may
                // be written. The two must go together, or an edit owned by another project would
                // be altered on disk.
                const bool repoint = isInsideProjectFolder (project, file);
                Edit edit (editItem.getID(), Edit::roleNotLiveEdit | Edit::roleNoProxies | Edit::roleNoExternalPlugins, nullptr, 0);

                // The order of the tests matters: the import of the items must run in every case,
                // so it stands first. The file is written only if something was imported, the file
                // is the project's own and it loaded properly; writing after a failed load would
                // replace the user's file with whatever little was loaded.
                if (edit.importItemsFromOtherProjects (repoint) > 0 && repoint && ! edit.loadedFromUnreadableFile())
                    if (! edit.writeToFile (file))
                        UIInteraction::showWarningBox (TRANS("Import"), TRANS("The edit couldn't be saved to point at the items it uses."));

                return true;
            });
        }

        /** The file the copy of a file goes to: a free name in the project's "Imported"
            folder, "Take (2).wav" when "Take.wav" is taken. A file already there under one
            of those names with the same bytes is the copy made before: it is returned, and
            then needs no copying again.
        */
        juce::File getCopyTarget (Project& project, const juce::File& file)
        {
            const auto folder = project.getDirectoryForMedia (ProjectItem::imported);
            const auto name = file.getFileNameWithoutExtension(), extension = file.getFileExtension();
            auto target = folder.getChildFile (name + extension);

            // Ends at the first name that is free or already holds the same bytes. If "Take.wav"
            // and "Take (2).wav" both exist with other contents, n = 2 gives "Take (2).wav", which
            // is taken, and n = 3 gives "Take (3).wav", which is free. The caller tells the two
            // endings apart by testing whether the target exists.
            for (int n = 2; target.exists() && ! target.hasIdenticalContentTo (file); ++n)
                target = folder.getChildFile (name + " (" + juce::String (n) + ")" + extension);

            return target;
        }

        // Callers pass the file the user chose, not its copy, so the text keeps the folder the
        // material came from, such as "Imported from directory: /media/loops".
        juce::String importedDescription (const juce::File& file)
        {
            return TRANS("Imported from directory") + ": " + file.getParentDirectory().getFullPathName();
        }

        /** The "Remember my Choice" tick box of an import question, which stores the
            answer in the question's setting: "1" for the first button, "2" for any other.
        */
        struct RememberedChoice
        {
            RememberedChoice()      { box.setComponentID ("rememberChoice"); }

            // Without the tick the setting stays as it was, so the question comes up again next
            // time. The stored text is read back with getInt, where "1" and "2" match the modes
            // tested by the askers.
            void store (const char* setting, int result) const
            {
                if (box.getToggleState())
                    UserSettings::getInstance().setString (setting, result == 1 ? "1" : "2");
            }

            juce::ToggleButton box { TRANS("Remember my Choice") };
        };
    }

    //==============================================================================
    bool isRemovableOrNetworkVolumeType (const juce::String& name)
    {
        // The empty text getVolumeTypeName gives for ordinary disks matches none of these, so such
        // files count as local.
        for (auto* t : { "cd9660", "cdfs", "cddafs", "udf", "nfs", "smbfs", "ramfs" })
            if (name.equalsIgnoreCase (t))
                return true;

        return false;
    }

    juce::String getVolumeTypeName (const juce::File& file)
    {
        // Asks the file system that holds the path. The call fails for a path that does not exist,
        // and the empty text returned then makes the file look like one on an ordinary disk, so no
        // question about a local copy follows.
        struct statfs info {};

        if (statfs (file.getFullPathName().toRawUTF8(), &info) != 0)
            return {};

        // The cast makes the comparison unsigned. Some of the constants have their top bit set and
        // would not match a signed 32-bit field holding the same bits.
        switch ((unsigned long) info.f_type)
        {
            case 0x9660ul:                      return "cd9660";
            case 0x15013346ul:                  return "udf";
            case 0x6969ul:                      return "nfs";
            case 0x517bul:                      // smbfs
            case 0xff534d42ul:                  // cifs
            case 0xfe534d42ul:                  return "smbfs";   // smb2
            case 0x858458f6ul:                  return "ramfs";
            default:                            return {};
        }
    }

    bool isInsideProjectFolder (const Project& project, const juce::File& file)
    {
        // Compares paths only, at any depth. For a project in /work/song,
        // /work/song/Imported/a.wav is inside and /work/song2/a.wav is not.
        return file.isAChildOf (project.getProjectFolder());
    }

    //==============================================================================
    bool askWhetherToCopyIntoProject (Project& project, const juce::File& file, bool* applyToAll, bool& cancelled)
    {
        // Cleared first so that each early return below reports "not cancelled", whatever the
        // caller's variable held.
        cancelled = false;

        if (isInsideProjectFolder (project, file))
            return false;

        // Any value other than 1 or 2, including the default 0, leads to the question. When the
        // setting answers, applyToAll is left untouched: the next file of a batch comes here again
        // and gets the same answer without a window.
        const int mode = UserSettings::getInstance().getInt (importModeSetting, 0);

        if (mode == 1)  return true;
        if (mode == 2)  return false;

        // From here on a window is needed, so a job thread hands over to the message thread and
        // waits. The captured references stay valid during that wait.
        return onMessageThread ([&]
        {
            // The boxes are custom components of the window: they keep their size and
            // outlive it.
            juce::ToggleButton applyBox (TRANS("Apply to All"));
            RememberedChoice remember;
            applyBox.setComponentID ("applyToAll");

            // An "Import" question box: "Make Copy" (1, Return), "Don't Copy" (2, 'd'),
            // "Cancel" (0, Escape).
            AlertBox box (juce::MessageBoxIconType::QuestionIcon, TRANS("Import"),
                          TRANS("Do you want to copy XZZX into the project folder?")
                            .replace ("XZZX", file.getFileNameWithoutExtension()));

            // A caller that passes no applyToAll has no batch to apply the answer to, so the tick
            // box is left out.
            if (applyToAll != nullptr)
                box.addTickBox (applyBox, 200);

            box.addTickBox (remember.box, 200);
            box->addButton (TRANS("Make Copy"), 1, juce::KeyPress (juce::KeyPress::returnKey));
            box->addButton (TRANS("Don't Copy"), 2, juce::KeyPress ('d'));
            box->addButton (TRANS("Cancel"), 0, juce::KeyPress (juce::KeyPress::escapeKey));

            const int result = box.run();

            // Read after the window has closed, whichever button was pressed. A batch relies on
            // this value to skip the question for its later files.
            if (applyToAll != nullptr)
                *applyToAll = applyBox.getToggleState();

            remember.store (importModeSetting, result);

            cancelled = (result == 0);
            return result == 1;
        });
    }

    //==============================================================================
    ProjectItem::Ptr importFileIntoProject (Project& project, const juce::File& passedFile,
                                            bool checkForRemovableVolume, bool& copyFiles)
    {
        auto file = passedFile;
        // Kept apart from copyFiles, which is the caller's batch-wide choice and is changed only
        // once a copy has been decided on.
        bool makeCopy = copyFiles;

        // Asks only when no copy is planned yet. If the user declines, copyFiles stays false, so
        // the next file on such a volume raises the question again.
        if (! copyFiles && checkForRemovableVolume && isRemovableOrNetworkVolumeType (getVolumeTypeName (file)))
        {
            makeCopy = onMessageThread ([&]
            {
                return UIInteraction::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, TRANS("Import"),
                                                       TRANS("This file is stored on a networked or removable disk drive")
                                                         + ":\n\n" + file.getFullPathName() + "\n\n.."
                                                         + TRANS("Do you want to make a local copy of the file before importing it?"),
                                                       TRANS("Make local copy"), TRANS("Don't copy"));
            });
        }

        if (makeCopy)
        {
            // From here file may mean the copy while passedFile remains the original. Items are
            // made from the first; descriptions and error bubbles use the second, whose name and
            // place the user knows. If copying fails, a warning appears and the import goes on
            // with the original where it is.
            const auto target = getCopyTarget (project, file);

            // A copy made before gives back the item the project already holds for it.
            if (target.existsAsFile() || file.copyFileTo (target))
                file = target;
            else
                showWarningOnMessageThread (TRANS("Import"), TRANS("Couldn't make a local copy!"));

            // Handed back to the caller, so that the following files of a batch are copied without
            // the volume question being put for each of them.
            copyFiles = true;
        }

        // MIDI files are kept out of this branch even if an audio format claims them, since they
        // need an item of type "midi" and would fail a readability check meant for audio less
        // clearly. They are handled further down.
        if (AudioFileFormatManager::getInstance()->findFormatForFile (file) != nullptr
             && ! DroppedFileImport::isMidiFile (file))
        {
            // A file that claims an audio type but cannot be read would give an item that
            // never plays: say which file it is and why it was left out.
            if (const auto problem = DroppedFileImport::findProblem (file); problem.isNotEmpty())
            {
                DroppedFileImport::reportProblem (passedFile, problem);
                return {};
            }

            return project.createNewItem (file, "wave", file.getFileNameWithoutExtension(),
                                          importedDescription (passedFile), ProjectItem::imported, true);
        }

        // Reached only by files no audio format claims. The extension alone is not enough: a file
        // without an EDIT root gives null, and so no item.
        if (file.hasFileExtension (editExtensions))
        {
            if (! isEditFileWithEditRoot (file))
                return {};

            auto item = project.createNewItem (file, "edit", file.getFileNameWithoutExtension(),
                                               TRANS("Imported edit"), ProjectItem::edit, true);

            // The item has to exist first, because the edit is loaded by the item's id and its
            // file is found through the item.
            if (item != nullptr)
                importItemsOfOtherProjectsFor (project, *item);

            return item;
        }

        if (DroppedFileImport::isMidiFile (file))
            return project.createNewItem (file, "midi", file.getFileNameWithoutExtension(),
                                          importedDescription (passedFile), ProjectItem::imported, true);

        // Files of any other kind give no item and no message, which lets a folder import run over
        // unrelated files quietly.
        return {};
    }

    //==============================================================================
    namespace
    {
        /** The copy decision of one batch of files, carried from file to file. */
        struct Batch
        {
            Project& project;
            ResultList& results;
            // While applyToAll is false, each file asked about replaces copyFiles. Once it is
            // true, the last answer stands for the rest of the batch.
            bool copyFiles = false, applyToAll = false, cancelled = false;

            /** Asks about the file when asking is due, then imports it; false once the
                user has cancelled the batch.
            */
            bool import (const juce::File& f, bool mayAsk)
            {
                // Three outside files as an example: "Make Copy" without the tick for the first
                // means the second is asked about too; "Make Copy" with "Apply to All" there sets
                // both flags, and the third is copied without a question.
                if (mayAsk && ! isInsideProjectFolder (project, f) && ! applyToAll)
                {
                    copyFiles = askWhetherToCopyIntoProject (project, f, &applyToAll, cancelled);

                    if (cancelled)
                        return false;
                }

                // A file that gives no item is simply missing from the results. It does not end
                // the batch, as only Cancel returns false.
                if (auto item = importFileIntoProject (project, f, true, copyFiles))
                    results.add (item);

                return true;
            }
        };
    }

    bool importFiles (Project& project, const juce::Array<juce::File>& files, ResultList& results, bool forEditDrop)
    {
        // Only the two references are given; the three flags take their defaults, so each call
        // starts with nothing decided.
        Batch batch { project, results };

        for (auto& f : files)
            if (f.existsAsFile() && ! batch.import (f, ! (forEditDrop && DroppedFileImport::isMidiFile (f))))
                break;

        // Done after a cancel as well, because items made before it stay in the project.
        refreshProjectLists();
        return ! batch.cancelled;
    }

    juce::Array<Clip*> pasteItemsIntoEdit (EditViewState& viewState, const ResultList& items, bool silent,
                                           bool ignoreSelectedTracks, int multiFilePlacement, bool movePlayheadToEnd)
    {
        CRASH_TRACER;

        if (items.isEmpty())
            return {};

        SelectionManager* sm = nullptr;

        // Finds the selection manager by the address of the view state, so the view's own one is
        // used and not that of another view on the same edit.
        for (auto* m : SelectionManager::getAllSelectionManagers())
            if (m->editViewState == &viewState)
            {
                sm = m;
                break;
            }

        if (sm == nullptr)
            return {};

        auto& edit = viewState.edit;
        // The clips present before the paste. Comparing against this list afterwards is how the
        // new ones are found, so it must be filled before anything is pasted.
        juce::Array<Clip*> before;

        for (auto* track : edit.getTracksOfType<ClipTrack>())
            before.addArray (track->getClips());

        {
            // The snapshot lives only for this block, in which the user's selection is swapped for
            // the items to be copied. It has to end before the paste below, which may go by the
            // selected tracks unless ignoreSelectedTracks is set.
            const SelectionManager::SelectionSnapshot keep (sm);
            sm->deselectAll();

            for (auto* item : items)
                sm->select (item, true);

            sm->copySelected();
        }

        sm->scrollToShowSelection();
        pasteIntoEdit (edit, viewState, false, false, silent, ignoreSelectedTracks,
                       multiFilePlacement, movePlayheadToEnd, false);

        // Walks the tracks afresh, since the paste may have added some. Whatever was not there
        // before counts as made by this import.
        juce::Array<Clip*> made;

        for (auto* track : edit.getTracksOfType<ClipTrack>())
            for (auto* clip : track->getClips())
                if (! before.contains (clip))
                    made.add (clip);

        detectTemposOfImportedClips (made);
        return made;
    }

    void detectTemposOfImportedClips (const juce::Array<Clip*>& clips)
    {
        // Held while the detection's progress displays keep the message loop running.
        juce::ReferenceCountedArray<WaveAudioClip> audioClips;

        for (auto* clip : clips)
            if (auto* audio = dynamic_cast<WaveAudioClip*> (clip))
                audioClips.add (audio);

        // Stops before the setting is read, so a purely MIDI import never raises the tempo
        // question.
        if (audioClips.isEmpty())
            return;

        // Here 1 goes straight to detection, 2 leaves, and everything else asks.
        const int mode = UserSettings::getInstance().getInt (tempoDetectSetting, 0);

        if (mode == 2)
            return;

        if (mode != 1)
        {
            RememberedChoice remember;
            AlertBox box (juce::MessageBoxIconType::QuestionIcon, TRANS("Detect Tempo"),
                          TRANS("Detect the tempo of the imported audio?"));
            box.addTickBox (remember.box, 200);
            box->addButton (TRANS("Yes"), 1, juce::KeyPress (juce::KeyPress::returnKey));
            box->addButton (TRANS("No"), 2, juce::KeyPress (juce::KeyPress::escapeKey));

            const int result = box.run();
            remember.store (tempoDetectSetting, result);

            // Only "Yes" goes on. "No" and a window closed without an answer both leave the clips
            // as they are.
            if (result != 1)
                return;
        }

        for (auto* clip : audioClips)
            clip->detectTempo();
    }

    void importAudioOrMidiFiles (Project& project, ResultList& results)
    {
        UIResponder::FileChooserRequest request;
        request.mode = UIResponder::FileChooserRequest::Mode::openFiles;
        request.title = TRANS("Select a file to import");
        // The same "importFile" key serves the folder and archive choosers, so each opens where
        // the last import took place.
        request.initialLocation = getLastUsedPath ("importFile");
        request.filePatterns = importFilePattern;
        // The request holds only a pointer to the preview, so it must outlive the chooser; as a
        // local of this function it does.
        AudioFilePreviewComponent preview;
        request.preview = &preview;

        Batch batch { project, results };

        for (auto& f : UIInteraction::chooseFiles (request))
        {
            // A sample rate above 0 shows that the file was read as audio. MIDI files have none,
            // so they are let through by their extension.
            if (! (AudioFile (f).getInfo().sampleRate > 0 || DroppedFileImport::isMidiFile (f)))
            {
                UIInteraction::showWarningBox (TRANS("Import"), TRANS("Couldn't handle this file format")
                                                                  + ": " + f.getFileName());
                continue;
            }

            // Set for each accepted file, so the last one handled decides where the next chooser
            // opens.
            setLastUsedPath ("importFile", f);

            if (! batch.import (f, true))
                break;
        }

        refreshProjectLists();
    }

    //==============================================================================
    ImportTask::ImportTask (Project::Ptr p, const juce::File& folder, bool recurse, ResultList& r)
        : ThreadPoolJobWithProgress (TRANS("Importing material from 'XZZX'").replace ("XZZX", folder.getFullPathName()) + "..."),
          project (std::move (p)), directory (folder), recursive (recurse), results (r)
    {
    }

    ImportTask::~ImportTask()
    {
        // A job stopped while waiting in askQuestion can leave its update queued. It must be
        // cancelled before the members go, or the callback would run on a destroyed task.
        cancelPendingUpdate();
    }

    bool ImportTask::askQuestion (const juce::File& f)
    {
        // These four are set before the update is triggered. A questionAnswered still true from
        // the file before would end the wait at once with a stale answer.
        currentFile = f;
        questionCancelled = false;
        copyAnswer = false;
        questionAnswered = false;

        // Run on the message thread (as a test's progress display does), the question
        // is asked at once; a job thread waits for the message thread to answer it.
        if (juce::MessageManager::getInstance()->isThisTheMessageThread())
        {
            handleAsyncUpdate();
        }
        else
        {
            triggerAsyncUpdate();

            // Looks once a millisecond for the answer. Testing shouldExit here lets the progress
            // display's cancel end the wait even if the question has not been answered.
            while (! questionAnswered)
            {
                if (shouldExit() || questionCancelled)
                    return false;

                juce::Thread::sleep (1);
            }
        }

        return ! questionCancelled;
    }

    void ImportTask::handleAsyncUpdate()
    {
        // A plain bool is needed because the question takes a bool reference, which an atomic
        // member cannot give.
        bool cancelled = false;
        copyAnswer = askWhetherToCopyIntoProject (*project, currentFile, &applyToAll, cancelled);
        questionCancelled = cancelled;
        // Must be set last: the job thread goes on as soon as it sees this flag and then reads
        // copyAnswer, questionCancelled and applyToAll, which have to be complete by then.
        questionAnswered = true;
    }

    juce::ThreadPoolJob::JobStatus ImportTask::runJob()
    {
        CRASH_TRACER;

        // Carried from file to file. Once applyToAll is ticked, askQuestion is no longer called
        // and this keeps the last answer; importFileIntoProject can also turn it on.
        bool copyFiles = false;

        for (const auto& entry : juce::RangedDirectoryIterator (directory, recursive, "*",
                                                                juce::File::findFiles))
        {
            if (shouldExit())
                break;

            const auto f = entry.getFile();

            // Links are never followed out of the folder the user chose.
            if (f.isSymbolicLink())
                continue;

            setJobName (TRANS("Importing files in directory 'XZZX'").replace ("XZZX", f.getParentDirectory().getFullPathName()) + "...");
            progress = entry.getEstimatedProgress();

            if (! isInsideProjectFolder (*project, f) && ! applyToAll)
            {
                // False means either that the user pressed Cancel or that the job was told to
                // stop. Both end the loop, and the items already in results stay.
                if (! askQuestion (f))
                    break;

                copyFiles = copyAnswer;
            }

            if (auto item = importFileIntoProject (*project, f, true, copyFiles))
                results.add (item);
        }

        progress = 1.0f;
        // Reported after an early stop too, so the pool does not run the job again.
        return jobHasFinished;
    }

    void importDirectory (Project& project, ResultList& results)
    {
        UIResponder::FileChooserRequest request;
        request.mode = UIResponder::FileChooserRequest::Mode::chooseFolder;
        request.title = TRANS("Directory in which to look for material");
        request.initialLocation = getLastUsedPath ("importFile");
        request.filePatterns = "*";

        const auto chosen = UIInteraction::chooseFiles (request);

        // An empty list means the chooser was dismissed. The folder test also catches an answer
        // that is a file or no longer exists.
        if (chosen.isEmpty() || ! chosen.getFirst().isDirectory())
            return;

        const auto folder = chosen.getFirst();
        setLastUsedPath ("importFile", folder);

        bool recursive = false;

        // Counts only direct sub-folders, enough to know whether the question has any meaning.
        // Without one the search stays flat and nothing is asked.
        if (folder.getNumberOfChildFiles (juce::File::findDirectories) > 0)
            recursive = UIInteraction::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, TRANS("Import"),
                                                        TRANS("Do you want to search all sub-directories in this directory as well?"),
                                                        TRANS("Yes"), TRANS("No"));

        // The task lives on this stack and refers to the caller's results, so the job must have
        // ended before this function returns.
        ImportTask task (&project, folder, recursive, results);
        runTaskWithProgressBar (nullptr, task);
        refreshProjectLists();
    }

    //==============================================================================
    namespace
    {
        /** Brings the items of an unpacked project file into the target project under the
            target's id; the references of the merged edits follow. The file is deleted.
        */
        void mergeUnpackedProject (Project& target, const juce::File& projectFile)
        {
            // Stays 0 unless a different, valid project was opened, and then serves below as the
            // sign that references need redirecting.
            int unpackedId = 0;

            {
                // Held in its own block so that the unpacked project is destroyed before its file
                // is deleted.
                Project unpacked (projectFile);

                // A project file that is invalid, or has the target's own id, brings in no items;
                // its file is still deleted below.
                if (unpacked.isValid() && unpacked.getProjectId() != target.getProjectId())
                {
                    unpackedId = unpacked.getProjectId();
                    juce::Array<ProjectItemID> ids;
                    unpacked.getAllProjectItemIDs (ids);

                    for (auto id : ids)
                    {
                        auto source = unpacked.getProjectItemForID (id);

                        if (source == nullptr)
                            continue;

                        // Only ids of the unpacked project are moved over; the item part is kept.
                        // With unpacked project 12 and target 7, item 345 of project 12 becomes
                        // item 345 of project 7, while an id that belongs to project 9 stays
                        // unchanged.
                        const auto newId = id.getProjectID() == unpackedId
                                             ? ProjectItemID (target.getProjectId(), id.getItemID()) : id;

                        ProjectItem::Ptr copy (new ProjectItem (newId, source->getRecord()));

                        // One refused item is logged and the loop goes on, so the rest of the
                        // archive still arrives.
                        if (! target.addProjectItem (copy))
                            juce::Logger::writeToLog ("*** Import: an item of the archive was left out: " + source->getName());
                    }
                }
            }

            projectFile.deleteFile();

            // Comes after all items have been added, so that the references moved to the target's
            // id find their items there.
            if (unpackedId != 0)
                target.redirectIDsFromProject (unpackedId, target.getProjectId());
        }
    }

    juce::String unpackArchive (Project& project, const juce::File& archiveFile)
    {
        ArchiveFile archive (archiveFile);
        // The index has to be read before isValid and the entry names below can be used.
        archive.readIndex();

        if (! archive.isValid())
            return TRANS("This file wasn't a valid quorvelle archive file");

        // The project's own file is open: a member of that name would replace it under it.
        for (int i = 0; i < archive.getNumFiles(); ++i)
            if (project.getProjectFolder().getChildFile (archive.getEntry (i)->storedName) == project.getProjectFile())
                return TRANS("This archive holds a file that would replace this project's own file");

        juce::Array<juce::File> written;
        bool aborted = false;

        // A stop by the user gives an empty text, so no error bubble appears. In both failing
        // cases the function leaves before merging.
        if (! archive.extractAllAsTask (project.getProjectFolder(), true, written, aborted))
            return aborted ? juce::String() : TRANS("Errors occurred whilst trying to unpack this archive");

        // Merging waits until everything is unpacked, so the media and edits the merged items
        // refer to are already in the folder. The project's own file is passed over, as merging
        // ends by deleting the file.
        for (auto& f : written)
            if (f.hasFileExtension (".quorvelle") && f != project.getProjectFile())
                mergeUnpackedProject (project, f);

        // Follows the merge so that the newly added items are included when file locations are
        // brought up to date.
        project.updateItemFileLocations();
        project.changed();
        return {};
    }

    void unpackArchiveIntoProject (Project& project)
    {
        if (project.isReadOnly())
        {
            showBubbleMessageError (TRANS("Can't import into this project, because it's read-only"));
            return;
        }

        UIResponder::FileChooserRequest request;
        request.mode = UIResponder::FileChooserRequest::Mode::openFile;
        request.title = TRANS("Select the archive to import..");
        request.initialLocation = getLastUsedPath ("importFile");
        request.filePatterns = "*.qvlarch";

        const auto chosen = UIInteraction::chooseFiles (request);

        if (chosen.isEmpty() || ! chosen.getFirst().hasFileExtension (".qvlarch"))
            return;

        setLastUsedPath ("importFile", chosen.getFirst());

        // An empty text covers both success and a stop by the user, so only real errors are shown.
        if (const auto error = unpackArchive (project, chosen.getFirst()); error.isNotEmpty())
            showBubbleMessageError (error);

        refreshProjectLists();
    }

    //==============================================================================
    void showImportMenu (Project& project, ResultList& results, bool withFolderAndArchive,
                         bool fileImportOnly, Edit* currentEdit)
    {
        // Emptied before any early return, so a caller never takes items of an earlier import for
        // new ones.
        results.clear();

        if (project.isReadOnly())
        {
            showBubbleMessageError (TRANS("Can't import into this project, because it's read-only"));
            return;
        }

        if (fileImportOnly)
        {
            importAudioOrMidiFiles (project, results);
            return;
        }

        juce::PopupMenu menu;
        // The item ids are the link to the switch below; change them together. A menu dismissed
        // without a choice returns 0 and falls to default.
        menu.addItem (1, TRANS("Import an audio or MIDI file") + "...");

        if (withFolderAndArchive)
        {
            menu.addItem (2, TRANS("Import all files in a directory") + "...");
            menu.addItem (4, TRANS("Unpack an archive and add it to this project") + "...");
        }

        if (currentEdit != nullptr)
        {
            menu.addItem (5, TRANS("Import a Mackie .prj project file") + "...");
            menu.addItem (6, TRANS("Import a RADAR project") + "...");
        }

        switch (UIInteraction::showPopupMenu (menu, juce::PopupMenu::Options().withMousePosition()))
        {
            case 1:  importAudioOrMidiFiles (project, results); break;
            case 2:  importDirectory (project, results); break;
            // This case and the two below it do not receive the results list, so it stays empty
            // even when they bring in material.
            case 4:  unpackArchiveIntoProject (project); break;
            case 5:  if (currentEdit != nullptr) MackieHDR::importMackieProject (*currentEdit); break;
            case 6:  if (currentEdit != nullptr) RADAR::importRadarProject (*currentEdit); break;
            default: break;
        }
    }
}
