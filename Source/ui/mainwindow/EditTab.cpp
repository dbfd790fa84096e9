// The tab that holds one open edit: loading it on a background job and binding it.

#include "EditTab.h"
#include "CpuUsageViewer.h"
#include "../../online/MarketplaceMenu.h"
#include "../transport/TransportComponent.h"
#include "AutoSaveTimer.h"
#include "EditPreviewRenderJob.h"
#include "HoverZones.h"
#include "MainWindow.h"
#include "MainWindowContent.h"
#include "../edit/AdvancedComponentAnimator.h"
#include "../edit/StripWindow.h"
#include "../edit/EditSidePanel.h"
#include "../edit/TrackComponentHolder.h"
#include "../edit/TrackComponent.h"
#include "../edit/TrackItemHolder.h"
#include "../edit/TrackViewHelpers.h"
#include "../edit/trackitems/TrackItemComponent.h"
#include "../midi/MidiToolStatus.h"
#include "../plugins/PluginWindowBase.h"
#include "../ColourScheme.h"
#include "../DrawingHelpers.h"
#include "../PredefinedGraphics.h"
#include "../propertypanels/DetailComponentHolder.h"
#include "../transport/CommandListComponent.h"
#include "../transport/VideoWindow.h"
#include "VideoOffsetDialog.h"
#include "menus/EditTabMenus.h"
#include "../widgets/MenuHelpers.h"
#include "../widgets/LevelMeterComponent.h"
#include "../widgets/SmallWidgets.h"
#include "../../misc/LanguageManager.h"
#include "../../misc/QuorvelleApp.h"
#include "../../misc/UIInteraction.h"

#include <quorvelle_engine/control_surfaces/quorvelle_ExternalControllerManager.h>
#include <quorvelle_engine/model/clips/quorvelle_AudioClipServices.h>
#include <quorvelle_engine/model/clips/quorvelle_Clip.h>
#include <quorvelle_engine/model/clips/quorvelle_WaveAudioClip.h>
#include <quorvelle_engine/model/edit/quorvelle_EditInputDevices.h>
#include <quorvelle_engine/model/edit/quorvelle_EditPaste.h>
#include <quorvelle_engine/model/edit/quorvelle_EditProjectServices.h>
#include <quorvelle_engine/model/edit/quorvelle_EditRegionCommands.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/playback/devices/quorvelle_DeviceManager.h>
#include <quorvelle_engine/playback/devices/quorvelle_MidiInputDevice.h>
#include <quorvelle_engine/project/quorvelle_ProjectManager.h>
#include <quorvelle_engine/selection/quorvelle_Clipboard.h>
#include <quorvelle_engine/utilities/quorvelle_BackgroundJobManager.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_engine;

namespace
{
    // Key under which the list of recently opened edits is kept as one string. addToRecentFiles
    // reads, changes and writes it back, so a different key would start from an empty list.
    const char* const recentFilesProperty = "recentEditFilesList";
    constexpr int maxRecentFiles = 20;
    // Longest time, 30 seconds, that the destructor blocks the message thread while a load that
    // was told to stop comes to its end.
    constexpr int loadJobStopTimeoutMs = 30000;

    /** "Show or hide the video window" (`showHideVideo`) in the action table. */
    constexpr juce::CommandID showHideVideoCommandID = 0x265336e9;

    /** The temporary copy beside the edit file, when it should be offered instead of
        the file: a file (not a folder) written in a later second than the edit file.
    */
    juce::File findNewerTemporaryCopy (const juce::File& editFile)
    {
        // An empty result means there is nothing to offer. With no edit file on disk there is no
        // time to compare against, so a temporary copy alone is not offered.
        if (editFile == juce::File() || ! editFile.existsAsFile())
            return {};

        auto temp = getTempVersionOfEditFile (editFile);

        if (! temp.existsAsFile())
            return {};

        // Times are compared in whole seconds, so two files written within the same second count
        // as equally old. An edit file at 5100 ms and a copy at 5900 ms both give 5 and the copy
        // is ignored; a copy at 6000 ms gives 6 and is offered.
        const auto seconds = [] (const juce::File& f) { return f.getLastModificationTime().toMilliseconds() / 1000; };

        if (seconds (temp) <= seconds (editFile))
            return {};

        return temp;
    }
}

//==============================================================================
EditTab::LoadTask::LoadTask (ProjectItemID id, int levels)
    : ThreadPoolJobWithProgress (TRANS("Loading Edit")), itemID (id), undoLevels (levels)
{
    // The load state is handed to the Edit constructor in runJob and carries this job with it,
    // which is how a request to stop the job can reach a load that is under way.
    loadState.job = this;
}

EditTab::LoadTask::~LoadTask()
{
    const juce::ScopedLock sl (lock);

    // An edit still held here was never bound: it goes the way of a cancelled load.
    if (loadedEdit != nullptr)
        if (auto* deleter = Edit::EditDeleter::getInstance())
            deleter->deleteEdit (std::move (loadedEdit));
}

// Runs on a pool thread. The whole edit is built in a local pointer and stored in loadedEdit only
// when the load completed, so the tab gets either a complete edit or null from takeEdit.
juce::ThreadPoolJob::JobStatus EditTab::LoadTask::runJob()
{
    CRASH_TRACER;
    auto newEdit = std::make_unique<Edit> (itemID, loadPurpose, &loadState, undoLevels);

    // When the load was cut short, newEdit keeps the partial edit and loadedEdit stays null. The
    // first goes to the deleter below, and the second makes the tab's timerCallback close the tabs
    // of the item.
    if (loadState.completed)
    {
        // The tab tells the user where a file it could not read whole is kept, so the
        // copy is made now, on this thread, rather than at the first save.
        if (newEdit->loadedFromUnreadableFile())
            newEdit->preserveUnreadableOriginal();

        // Taken only now, so that neither the long load nor the copying of the file runs under the
        // lock. The swap leaves newEdit with what loadedEdit held before, normally null, and then
        // there is nothing to delete below.
        const juce::ScopedLock sl (lock);
        std::swap (loadedEdit, newEdit);
    }

    // A half-built edit (the job was asked to stop), or one replaced above, is deleted
    // later on the message thread.
    if (newEdit != nullptr)
        if (auto* deleter = Edit::EditDeleter::getInstance())
            deleter->deleteEdit (std::move (newEdit));

    // One run is enough, so the pool drops the job after this. That is what EditTab::timerCallback
    // polls for before it takes the edit.
    return jobHasFinished;
}

float EditTab::LoadTask::getCurrentTaskProgress()
{
    // Read without the lock, so that the task list can ask for the progress at any point of the
    // load.
    return loadState.progress.load();
}

// Passes ownership to the caller. A second call returns null, and the job's destructor then finds
// no edit to hand to the deleter.
std::unique_ptr<Edit> EditTab::LoadTask::takeEdit()
{
    const juce::ScopedLock sl (lock);
    return std::move (loadedEdit);
}

//==============================================================================
EditTab::TreeWatcher::TreeWatcher (EditTab& o, const juce::ValueTree& editState)
    : owner (o), state (editState)
{
    // JUCE ties a listener to the ValueTree object it was added through, not to the shared data
    // behind it. The watcher therefore listens through its own copy, which lives as long as it
    // does, and removes itself through the same copy.
    state.addListener (this);
}

EditTab::TreeWatcher::~TreeWatcher()
{
    state.removeListener (this);
}

// A clip that moves to another parent is reported as a removal and an addition. Both only trigger
// the asynchronous check, which runs after the change is complete and asks whether the edit still
// contains the clip, so a moved clip can stay selected.
void EditTab::TreeWatcher::valueTreeChildAdded (juce::ValueTree&, juce::ValueTree& child)
{
    if (child.hasType (ModelIds::CLIP))
        clipDeletionChecker.triggerAsyncUpdate();
}

void EditTab::TreeWatcher::valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree& child, int)
{
    if (child.hasType (ModelIds::CLIP))
        clipDeletionChecker.triggerAsyncUpdate();
}

void EditTab::TreeWatcher::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // Noted apart from the update itself, since several property changes may be merged into one
    // asynchronous call, and only a changed offset needs the picture to be moved to the cursor.
    if (tree.hasType (ModelIds::VIEWSTATE) && property == ModelIds::videoOffset)
        videoUpdater.offsetChanged = true;

    if (tree.hasType (ModelIds::VIEWSTATE)
         && (property == ModelIds::videoOffset || property == ModelIds::videoMuted
              || property == ModelIds::videoFileId || property == ModelIds::videoActive))
        videoUpdater.triggerAsyncUpdate();
}

void EditTab::TreeWatcher::VideoUpdater::handleAsyncUpdate()
{
    auto& tab = owner.owner;
    // The window is brought up to date first, as this may create, replace or delete it;
    // showVideoAtCursor then works on the window that is left and does nothing if there is none.
    tab.updateVideoWindow();

    if (std::exchange (offsetChanged, false))
        tab.showVideoAtCursor();
}

void EditTab::TreeWatcher::ClipDeletionChecker::handleAsyncUpdate()
{
    // Deselects the clips that have left the edit, so that the selection does not go on offering
    // them to commands. Clips that were only moved are still contained and stay selected.
    auto& tab = owner.owner;

    if (auto* e = tab.getEdit())
        for (auto* clip : getClipsFromSelection (tab.selectionManager))
            if (! e->contains (clip))
                tab.selectionManager.deselect (clip);
}

//==============================================================================
EditTab::EditTab (MainWindowContent& c, ProjectItem::Ptr item)
    : TabWithMenu (item != nullptr ? item->getName() : juce::String()),
      content (&c), projectItem (std::move (item))
{
    CRASH_TRACER;
    jassert (projectItem != nullptr);

    projectItem->addSelectableListener (this);
    addToRecentFiles();
    hoverZones = std::make_unique<HoverZones> (*this);

    // The undo depth is read here, on the message thread, and carried by the job. The job is only
    // created at this point; it does not run until it is added to the pool below.
    loadJob = std::make_unique<LoadTask> (projectItem->getID(), getUndoLevelsToLoadWith());
    // Must come before the job is queued: the user may choose the temporary copy, which is then
    // moved over the edit file, and the load has to read the file that results from this choice.
    checkForTemporaryVersion();

    auto* jobs = BackgroundJobManager::getInstance();
    loadJob->manager = jobs;
    jobs->addJob (loadJob.get());
    jobs->triggerAsyncUpdate();
    // The false keeps ownership with loadJob: the pool does not delete the job when it ends, so
    // timerCallback can still take the edit out of it.
    jobs->getThreadPool().addJob (loadJob.get(), false);

    spinner = std::make_unique<SpinningWaitComponent>();
    addAndMakeVisible (*spinner);

    // Started last, after the modal question about a temporary copy, so no tick can arrive while
    // the job is not yet in the pool and would be taken for finished.
    startTimer (pollIntervalMs);
    setControlsZoneCallbacks();
    installUnheardNoteCallback();
}

// The zone is set up in the constructor, long before an edit is bound, which is why the callbacks
// test viewState at the time they are called. The first reports true only when it opened the panel
// itself; a panel that was already open gives false.
void EditTab::setControlsZoneCallbacks()
{
    hoverZones->setZoneCallbacks ("controls",
        [this]
        {
            if (UserSettings::getInstance().getViewOption (UserSettings::autoshowPanels)
                 && viewState != nullptr && ! viewState->controlsVisible.get())
            {
                viewState->controlsVisible = true;
                return true;
            }

            return false;
        },
        [this]
        {
            if (viewState != nullptr && viewState->controlsVisible.get())
                viewState->controlsVisible = false;

            // Reported as true even when the panel was already hidden or no view state is bound
            // yet.
            return true;
        },
        [] { return juce::String(); });
}

EditTab::~EditTab()
{
    CRASH_TRACER;
    // Stopped first, so that no tick can take the edit or close tabs while this one is being taken
    // apart.
    stopTimer();
    projectItem->removeSelectableListener (this);
    // The watcher refers to this tab and listens to the edit's tree, and the steps below may still
    // write to the edit. Removing it now keeps those writes from starting video or selection
    // updates.
    treeWatcher.reset();
    autoSaveTimer.reset();
    hoverZones->removeZone ("controls");

    // Another tab may have made its own edit the current one by now; that choice must stay, so the
    // current edit is cleared only when it is this tab's.
    if (edit != nullptr && isCurrentEdit())
        setCurrentEdit (nullptr);

    if (transport != nullptr && transport->listener == this)
        transport->listener = nullptr;

    // The edit can outlive the tab when a preview render takes it over at the end. A listener left
    // on its undo manager, or on its transport, would then point to a deleted tab.
    if (edit != nullptr)
        edit->getUndoManager().removeChangeListener (this);

    // Still set when the tab closes before timerCallback has collected the result, whether the
    // load is waiting, running or just finished.
    if (loadJob != nullptr)
    {
        // The job hands a half-built edit to the deferred deleter when it notices. A job
        // still running after the wait cannot be deleted under the pool's feet: it is
        // left to finish on its own (and to hand its edit to the deleter).
        loadJob->signalJobShouldExit();

        // Returns true at once for a job that has already left the pool. Deleting the job then
        // also hands an edit it had finished loading, but that was never bound, to the deferred
        // deleter.
        if (BackgroundJobManager::getInstance()->getThreadPool().removeJob (loadJob.get(), true, loadJobStopTimeoutMs))
        {
            loadJob.reset();
        }
        else
        {
            juce::Logger::writeToLog ("*** ERROR: An edit that was loading did not stop in time; it is left to finish in the background");
            loadJob.release();
        }
    }

    // The selection is emptied while the edit and its objects still exist. The video window
    // follows, as it was given the view state and its failure callback refers to this tab.
    selectionManager.deselectAll();
    deleteVideoWindow();

    if (edit != nullptr)
        CpuUsageViewer::closeWindowForEdit (*edit);

    // The rows shown act on the edit's objects: they go first.
    if (detailHolder != nullptr)
        detailHolder->clearContent();

    // The strip window was built on references to the edit, the view state and the transport, so
    // it must go before them. It also holds plain pointers to the transport bar and panel, which
    // is why those are deleted after it.
    stripWindow.reset();

    // The lanes have let go of their clips' components: those go now, not at the next
    // purge, since nothing of this tab will take them back.
    if (auto* components = TrackItemComponentManager::getInstanceWithoutCreating())
        components->timerCallback();

    transportPanel.reset();
    transportBar.reset();
    minimalTransportButton.reset();
    // Lets go of the view state's property, which the button's toggle state was tied to, before
    // the edit that holds it goes away.
    minimalTransportValue = juce::Value();

    if (edit != nullptr)
    {
        if (transport != nullptr)
        {
            transport->stop (false, true, true, false);
            transport->releasePlaybackContext();
        }

        // What the edit has to record about its inputs and length is written while this tab still
        // owns it. The call that follows may take the edit and leave the pointer null.
        edit->storeInputDeviceAssignments();
        edit->updateProjectItemLength();

        // A missing or stale preview is rendered from the edit, which the render then owns.
        EditPreviewRenderJob::startIfNeeded (edit);
    }

    // Clears the plain pointers into the edit, here and in the selection manager, before the edit
    // is deleted. When a preview render has taken the edit, the reset at the end has nothing to
    // delete.
    unbindSelectionManager();
    spinner.reset();
    edit.reset();
}

int EditTab::getUndoLevelsToLoadWith()
{
    // An unset property counts as 30. A stored value outside the range is pulled to the nearer
    // limit, so one below minUndoLevels loads with minUndoLevels.
    return juce::jlimit (minUndoLevels, maxUndoLevels, (int) GlobalFunctions::getProperty ("maxUndoLevels", 30));
}

// Null once the edit is bound, as timerCallback removes the spinner then.
juce::Component* EditTab::getSpinner() const noexcept
{
    return spinner.get();
}

void EditTab::installUnheardNoteCallback()
{
    // The first tab installs it for the whole process. It refers to no tab: the tab to
    // tell is looked up when the note arrives.
    if (auto* devices = DeviceManager::getInstanceIfExists())
        if (! devices->unheardNoteCallback)
            devices->unheardNoteCallback = [] (InputDevice* device)
            {
                // Moves the warning to the message thread, where tabs and windows may be looked
                // up. The device can be gone by the time the message is handled, so the pointer is
                // only passed on here and not used.
                juce::MessageManager::callAsync ([device] { warnFrontEditOfUnheardNote (device); });
            };
}

void EditTab::warnFrontEditOfUnheardNote (InputDevice* device)
{
    auto* devices = DeviceManager::getInstanceIfExists();
    auto* app = QuorvelleApp::getApp();

    if (devices == nullptr || app == nullptr)
        return;

    // The pointer is compared with the inputs that exist now before it is used for anything. The
    // cast to the base type is needed so that both sides of the comparison are the same kind of
    // pointer.
    bool exists = false;

    for (auto* m : devices->midiInputs)
        exists = exists || static_cast<InputDevice*> (m) == device;

    if (! exists)
        return;

    // The warning goes to the edit in front. It is dropped silently when there is no window, when
    // the front tab is no edit tab or when its edit is still loading.
    if (auto* window = app->getWindowManager().getFrontWindow())
        if (auto* tab = window->getContent().getCurrentEditTab())
            if (auto* e = tab->getEdit())
                e->warnOfWastedMidiMessages (device, nullptr);
}

void EditTab::addToRecentFiles()
{
    juce::RecentlyOpenedFilesList recent;
    // The limit is set before the stored string is read, so a longer stored list is cut to 20
    // entries too.
    recent.setMaxNumberOfItems (maxRecentFiles);
    recent.restoreFromString (GlobalFunctions::getProperty (recentFilesProperty).toString());
    recent.removeNonExistentFiles();

    const auto file = projectItem->getSourceFile();

    // An item without a source file adds no entry, but the list is still written back below
    // without the files that no longer exist. Adding a file already listed moves it to the top
    // instead of listing it twice.
    if (file != juce::File())
        recent.addFile (file);

    GlobalFunctions::setProperty (recentFilesProperty, recent.toString());
}

void EditTab::checkForTemporaryVersion()
{
    auto* projects = ProjectManager::getInstance();

    if (projects == nullptr)
        return;

    // The item is looked up again by its id; when no open project supplies it, no offer is made
    // and the load goes ahead with the file as it is.
    auto item = projects->getProjectItem (projectItem->getID());

    if (item == nullptr)
        return;

    const auto editFile = item->getSourceFile();
    const auto temp = findNewerTemporaryCopy (editFile);

    if (temp == juce::File())
        return;

    const auto message = TRANS("Quorvelle has found a temporary copy of this edit which was saved at a later time than the original edit file.")
                           + "\n\n"
                           + TRANS("This might have happened because an error occurred before the file could be saved properly.")
                           + "\n\n"
                           + TRANS("You can either open the more recent temporary copy, or ignore this and open the edit as it was when it was last successfully saved.");

    // Declining leaves both files untouched, so the same question comes up at the next opening as
    // long as the temporary copy is still the later one.
    if (! UIInteraction::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon,
                                          TRANS("Loading edit") + ": " + item->getName(), message,
                                          TRANS("Open Temporary"), TRANS("Open Original"), this))
        return;

    juce::Logger::writeToLog ("Loading from temp file!");

    // The edit file is kept beside the edit until it is saved again, so that taking the
    // temporary copy never loses the last saved state.
    const auto backup = editFile.withFileExtension (editFile.getFileExtension() + ".bak");

    // The suffix is added to the full name, so "song.abc" is kept as "song.abc.bak", replacing an
    // earlier copy of that name. If this fails, the temporary copy is not moved and the edit file
    // is loaded as it stands.
    if (! editFile.copyFileTo (backup))
    {
        juce::Logger::writeToLog ("*** ERROR: Couldn't keep a copy of the edit file before opening its temporary copy: "
                                    + backup.getFullPathName());
        return;
    }

    // A successful move leaves no temporary copy behind, so findNewerTemporaryCopy has nothing to
    // offer at the next opening.
    if (! temp.moveFileTo (editFile))
        juce::Logger::writeToLog ("*** ERROR: Couldn't move the temporary copy over the edit file: " + editFile.getFullPathName());
}

//==============================================================================
void EditTab::timerCallback()
{
    CRASH_TRACER;

    if (loadJob == nullptr)
    {
        stopTimer();
        return;
    }

    // The job is polled until the pool has let go of it. From then on no pool thread uses it, and
    // it can be emptied and deleted here.
    if (BackgroundJobManager::getInstance()->getThreadPool().contains (loadJob.get()))
        return;

    stopTimer();
    // Taken out before the job is reset: a job deleted with the edit still inside would pass it to
    // the deleter.
    edit = loadJob->takeEdit();
    unbindSelectionManager();
    loadJob.reset();

    // Null means that the load was stopped or did not complete. An edit file that could not be
    // read is a different case: it gives an edit with a load fault, reported at the end.
    if (edit == nullptr)
    {
        closeTabsOfThisItem();   // deletes this tab
        return;
    }

    // The order matters: binding sets the view state and transport, without which createComponents
    // makes no strip window. visibilityChanged is called by hand because the call made when the
    // tab was first shown returned early, with no edit to act on.
    bindLoadedEdit();
    spinner.reset();
    createComponents();
    visibilityChanged();

    // Last: the box is modal, and nothing here may touch the tab once it is dismissed.
    reportFileNotReadWhole();
}

void EditTab::reportFileNotReadWhole()
{
    const auto fault = edit->getLoadFault();

    if (fault == Edit::LoadFault::none)
        return;

    const auto file = edit->getEditFile().getFullPathName();
    // The description is translated by itself and then put into a translated sentence, so both
    // texts need an entry in the language files.
    const auto reason = TRANS(edit->getLoadFaultDescription());
    const auto& kept = edit->getKeptCopyOfOriginal();
    juce::String title, message;

    if (fault == Edit::LoadFault::unreadable)
    {
        title = TRANS("Couldn't open edit");
        // The reason is filled in before the file path, so a path that happens to contain the
        // reason's marker is not altered.
        message = TRANS("The edit file \"XFNX\" could not be read: XRSX.").replace ("XRSX", reason).replace ("XFNX", file)
                    + "\n\n" + TRANS("A new, empty edit has been opened in its place.");
    }
    else
    {
        title = TRANS("Edit opened in part");
        message = TRANS("Only part of the edit file \"XFNX\" could be loaded: XRSX.").replace ("XRSX", reason).replace ("XFNX", file)
                    + "\n\n" + TRANS("Saving the edit writes only the part that was loaded.");
    }

    message << "\n\n";

    if (kept.existsAsFile())
        message << TRANS("The file as it was is kept unchanged as \"XKPX\".").replace ("XKPX", kept.getFullPathName());
    else
        message << TRANS("No copy of the file could be kept beside it, so the edit will not be saved over it.");

    // The message is complete before the box opens. The kept file is a reference into the edit,
    // and edit and tab may both be gone when the box returns.
    UIInteraction::showWarningBox (title, message, this);
}

// Sets the plain pointers into the edit that the rest of the tab tests before acting, then
// registers the tab with the edit's tree, transport and undo manager. The destructor undoes each
// of these registrations, so one added here needs its counterpart there.
void EditTab::bindLoadedEdit()
{
    viewState = &edit->getViewState();
    selectionManager.editViewState = viewState;
    selectionManager.edit = edit.get();
    transport = &edit->getTransportControl();

    transport->ensureContextAllocated (false);
    treeWatcher = std::make_unique<TreeWatcher> (*this, edit->state);
    autoSaveTimer = std::make_unique<AutoSaveTimer> (*this);
    autoSaveTimer->start();
    transport->listener = this;
    edit->getUndoManager().addChangeListener (this);
}

// Used before a freshly loaded edit is bound and again just before the edit is deleted. Code that
// tests transport or viewState for null then treats the tab as having no edit.
void EditTab::unbindSelectionManager()
{
    selectionManager.editViewState = nullptr;
    selectionManager.edit = nullptr;
    transport = nullptr;
    viewState = nullptr;
}

void EditTab::closeTabsOfThisItem()
{
    // Every tab of the item goes, this one among them; nothing may touch this object
    // once its own removal has happened.
    content->closeEditTabsForProjectItem (projectItem->getID());
}

//==============================================================================
bool EditTab::isCurrentEdit() const
{
    // The edit is tested as well, so a tab that is still loading is not taken for the current one
    // when the application has no current edit and both pointers are null.
    if (auto* app = QuorvelleApp::getApp())
        return edit != nullptr && app->currentEdit == edit.get();

    return false;
}

void EditTab::setCurrentEdit (Edit* e)
{
    if (auto* app = QuorvelleApp::getApp())
        app->getWindowManager().setCurrentEdit (e);
}

void EditTab::focusGained (FocusChangeType)
{
    // Skipped when the edit is already current, so that focus moving about within the same tab
    // does not announce it again.
    if (edit != nullptr && ! isCurrentEdit())
        setCurrentEdit (edit.get());
}

void EditTab::setMetersActive (bool active)
{
    LevelMeterComponentManager::resetAll (active);
}

void EditTab::deferAutoSave()
{
    if (autoSaveTimer != nullptr)
        autoSaveTimer->deferAutoSave();
}

void EditTab::recordingStopped (double)
{
    // A recording's end does not wait for the interval, only for unsaved changes.
    autoSaveNow();
}

// Returns true when the edit was written or there was nothing to write, so false means a failed
// write. It is called both directly at the end of a recording and, as its result shows, by code
// that needs to know the outcome.
bool EditTab::autoSaveNow()
{
    CRASH_TRACER;

    // Both conditions are needed: an edit that is marked as changed but has nothing to undo is not
    // written. EditPreviewRenderJob::isPreviewUpToDate uses the same pair of tests.
    if (edit == nullptr || ! edit->hasChangedSinceSaved() || ! edit->getUndoManager().canUndo())
        return true;

    BubbleController::showBubbleMessage (TRANS("Autosaving") + "...", this);

    if (auto* projects = ProjectManager::getInstance())
        projects->saveAllProjects();

    UserSettings::getInstance().save();

    // The bubble is painted before the write; the message loop is not run here, as
    // whatever it delivers could close this tab under the write.
    if (auto* peer = getPeer())
        peer->performAnyPendingRepaintsNow();

    const bool written = edit->saveTempVersion (false);
    hideBubbleMessage();

    // Told after a failed write as well as after a successful one, so the timer does not treat the
    // two differently.
    if (autoSaveTimer != nullptr)
        autoSaveTimer->autoSaveDone();

    return written;
}

//==============================================================================
juce::String EditTab::getCaption()
{
    // The name is read from the item each time, so a renamed item shows its new name when
    // selectableObjectChanged has the captions updated.
    setName (projectItem->getName());
    return getName();
}

void EditTab::saveTabState (juce::XmlElement& windowElement)
{
    // Only the item's id is stored, not the state of the view.
    windowElement.createNewChildElement (tabStateTag)->setAttribute ("id", projectItem->getID().toString());
}

void EditTab::performTabAction (int actionNumber)
{
    // Until the load has finished, actions are dropped, including those the base class would
    // handle.
    if (edit == nullptr || viewState == nullptr)
        return;

    edit->restartUndoTransactionTimer();

    switch (actionNumber)
    {
        case 10:  pasteIntoEdit (*edit, *viewState, false, false, true, false, 0, true, false); break;
        case 11:  pasteIntoEdit (*edit, *viewState, false, true, true, false, 0, true, false); break;
        case 12:  insertSpaceAndPaste (*viewState); break;

        case 16:
            if (stripWindow != nullptr)
                stripWindow->showClipboardPanel();
            break;

        case 20: case 21: case 22: case 24:
        {
            // 20, 21, 22 and 24 pick the selection, pencil, eraser and line tools.
            auto& tools = MidiToolStatus::getInstance();
            // The first three tools follow from the number by subtraction, so 21 becomes enum
            // value 1 and 22 becomes 2. The line tool is named outright, as 24 would give 4. The
            // first three values of MidiTool must therefore keep their order.
            const auto tool = actionNumber == 24 ? MidiTool::line : (MidiTool) (actionNumber - 20);

            if (tools.currentTool != tool)
            {
                tools.setCurrentTool (tool);
                MidiToolStatus::showCursorUnderMouse();
            }

            break;
        }

        case 17:
            // The loop serves only to get the first selected wave clip: the break ends it after
            // one, and an empty selection does nothing.
            for (auto* clip : getClipsFromSelection<WaveAudioClip> (selectionManager))
            {
                moveToBWavTimeReference (*clip);
                break;
            }
            break;

        case 30:  Clipboard::getInstance()->clear(); break;

        case 31:
            if (auto* clip = MarketplaceMenu::getSingleSelectedAudioClip (&selectionManager))
                MarketplaceMenu::sellClip (*clip, *this);
            break;

        default:  TabWithMenu::performTabAction (actionNumber); break;
    }
}

// Pairs the work of leaving a tab with that of coming back to it: hiding stores the input
// assignments, writes a temporary version and empties the command list, and showing applies the
// assignments and fills the list again.
void EditTab::visibilityChanged()
{
    if (edit == nullptr)
        return;

    if (! isVisible())
    {
        // Hidden rather than deleted. updateVideoWindow counts a hidden window as showing no file,
        // so it sets the file again when the tab returns.
        hideVideoWindow();

        if (commandList != nullptr)
            commandList->removeAllButtons();

        edit->storeInputDeviceAssignments();
        edit->updateProjectItemLength();
        edit->saveTempVersion (false);

        // The edit stays the current one while a projects or settings tab is shown:
        // that is what the current edit is there for.
        return;
    }

    edit->prepareFiltersToPlay();

    // The curves may have changed while the tab was hidden.
    if (stripWindow != nullptr)
        if (auto* list = dynamic_cast<TrackComponentHolder*> (stripWindow->getTrackList()))
            for (int i = 0; i < list->getNumRows(); ++i)
                list->getRow (i)->getTrackItemHolder().updateAutomationCurve();

    // The list was emptied when the tab was hidden, so the undo and redo buttons are new here and
    // need updateUndoButtons below to set their state.
    fillCommandList();
    updateInputDevicesFromEdit (*edit);

    if (edit->areAnyPluginsMissing())
        showBubbleMessageError (TRANS("This edit contains references to plugins which are not installed on this machine"));

    resized();
    setCurrentEdit (edit.get());
    updateUndoButtons();
    updateVideoWindow();

    // The focus stayed where the tab bar left it (on one of the main window's own
    // buttons when the tab that had it went to the back): the edit takes it.
    giveKeysToEdit();
}

void EditTab::giveKeysToEdit()
{
    // Focus is not taken while another application is in front, nor for a tab that is not on
    // screen.
    if (stripWindow == nullptr || ! isShowing() || ! juce::Process::isForegroundProcess())
        return;

    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    auto* window = getTopLevelComponent();

    // The edit takes the keys when nobody has them or when they are with this main window or
    // something inside it. A component in a separate window, such as a text field being typed in,
    // keeps its focus.
    if (focused == nullptr || focused == window || window->isParentOf (focused))
        stripWindow->giveKeysToTrackList();
}

void EditTab::resized()
{
    // While the panel slides, the animation calls layoutControls with its own fraction; laying out
    // here would make the panel jump to its end position in between.
    if (AdvancedComponentAnimator::getInstance().isAnimating (this))
        return;

    // With no view state yet, the controls count as shown.
    layoutControls (viewState == nullptr || viewState->controlsVisible.get() ? 1.0f : 0.0f);
}

//==============================================================================
void EditTab::createComponents()
{
    TabWithMenu::createComponents();
    createMinimalTransportButton();

    // Made once, when an edit is bound. A later call, after a change of scheme for example, keeps
    // the existing strip window and makes only the other parts again.
    if (stripWindow == nullptr && viewState != nullptr && transport != nullptr)
        createStripWindow();

    // The button has just been made anew and has no scheme colours until this sets them.
    lookAndFeelChanged();

    // Made again while shown (after a change of scheme or language), the list gets its
    // buttons at once rather than at the next showing.
    if (edit != nullptr && isVisible())
    {
        fillCommandList();
        updateUndoButtons();
    }

    resized();
}

void EditTab::createMinimalTransportButton()
{
    minimalTransportButton.reset();
    minimalTransportValue = juce::Value();

    minimalTransportButton = std::make_unique<EmptyShapeButton>();
    minimalTransportButton->setShape (PredefinedGraphics::getInstance().windowFrame, false, true, false);
    minimalTransportButton->setBorderSize (juce::BorderSize<int> (4));
    minimalTransportButton->setClickingTogglesState (true);
    minimalTransportButton->setTooltip (TRANS("Show the minimal transport bar"));

    // Before an edit is bound the button exists without a link. Once linked, the toggle state and
    // the view state's property are one value: a click changes the property, and a change of the
    // property from elsewhere shows on the button.
    if (viewState != nullptr && transport != nullptr)
    {
        minimalTransportValue = viewState->minimalTransportBar.getPropertyAsValue();
        minimalTransportButton->getToggleStateValue().referTo (minimalTransportValue);
    }

    addAndMakeVisible (*minimalTransportButton);
}

juce::Button* EditTab::getMinimalTransportButton() const noexcept
{
    return minimalTransportButton.get();
}

void EditTab::lookAndFeelChanged()
{
    TabWithMenu::lookAndFeelChanged();

    // This can be called before the button has been made.
    if (minimalTransportButton != nullptr)
    {
        const auto c = schemeColours.schemeTextColour;
        minimalTransportButton->setColours (c, withAlphaTimes (c, 0.8f), withAlphaTimes (c, 0.5f));
    }
}

void EditTab::createStripWindow()
{
    CRASH_TRACER;

    // Runs before the strip window is built, since that reads the view state. Each problem found
    // is returned as text and goes to the log only.
    for (auto& problem : StripWindow::repairViewState (*viewState))
        juce::Logger::writeToLog ("*** ERROR: " + problem);

    stripWindow = std::make_unique<StripWindow> (*edit, *viewState, *transport, &selectionManager);

    auto list = std::make_unique<TrackComponentHolder> (*edit, *viewState, selectionManager);
    // The plain pointer is taken before ownership moves to the strip window. The callback below
    // uses it, and both the callback and the list are given to that same window.
    auto* tracks = list.get();
    tracks->setEditWindow (stripWindow.get());
    stripWindow->setTrackList (std::move (list), [tracks] { return juce::Range<int> (tracks->getClipLeft(), tracks->getClipRight()); });

    // The side panels, each told its index as it joins the window.
    for (int i = 0; i < viewState->sidePanelsCount.get(); ++i)
        stripWindow->addSidePanel (std::make_unique<EditSidePanel> (*stripWindow));

    addAndMakeVisible (*stripWindow);
    // Puts the edit area behind the buttons and panels, which slide over its lower edge.
    stripWindow->toBack();

    transportBar = std::make_unique<TransportBar> (*viewState, *transport, selectionManager);
    addAndMakeVisible (*transportBar);
    transportPanel = std::make_unique<TransportComponent> (*viewState, *transport, selectionManager, true);
    addAndMakeVisible (*transportPanel);
    stripWindow->transportComponents = { transportBar.get(), transportPanel.get() };
}

void EditTab::controlPanelChanged()
{
    const bool shown = viewState != nullptr && viewState->controlsVisible.get();
    // The tab can be closed while the animation still runs, so each step checks that it is there.
    juce::Component::SafePointer<EditTab> safeThis (this);

    AdvancedComponentAnimator::getInstance().animateValue (this, [safeThis, shown] (juce::Component*, float t)
    {
        // Both curves end at the values resized uses, 1 for shown and 0 for hidden. Opening starts
        // fast and slows down: at t = 0.5 it is already at about 0.71, while closing is even and
        // stands at 0.5.
        if (safeThis != nullptr)
            safeThis->layoutControls (shown ? std::sin (t * juce::MathConstants<float>::halfPi) : 1.0f - t);

        return true;
    }, slideMs, 1.0, 1.0);
}

void EditTab::fillCommandList()
{
    if (commandList == nullptr)
        return;

    // The list is filled on each showing, so it is emptied first; otherwise the buttons would pile
    // up.
    commandList->removeAllButtons();
    addTabBaseButtons (*commandList);
    createToolbarButtons (*commandList);
}

void EditTab::createToolbarButtons (CommandListComponent& list) const
{
    struct ButtonInfo { const char* label; int style; const char* tooltip; const char* helpKey; };

    // The labels double as command names. processMainMenuCommand and updateUndoButtons find a
    // command by the same label run through translateLabel, so a label changed here has to change
    // there as well.
    static const ButtonInfo buttons[] =
    {
        { "Undo",           0, "Undo",                                            "$undoredo" },
        { "Redo",           0, "Redo",                                            "$undoredo" },
        { "Save<p>",        1, "Save this edit to disk",                          "$saveeditbutton" },
        { "Clipboard<p>",   1, "Standard cut/copy/paste operations",              "" },
        { "Import<p>",      1, "Import a file as a new clip",                     "" },
        { "Export<p>",      1, "Renders or exports the edit in various formats",  "$exportmenubutton" },
        { "Timecode<p>",    3, "Change the timecode type being used",             "$timecodemenu" },
        { "Click Track<p>", 3, "Change the click-track parameters",               "" },
        { "Snapping<p>",    3, "Options to do with snapping",                     "" },
        { "Tracks<p>",      3, "Track-related commands",                          "" },
        { "Options<p>",     3, "Miscellaneous options",                           "" },
        { "Automation<p>",  3, "Automation options",                              "" },
        { "Movies<p>",      3, "Movie options",                                   "" },
    };

    for (int i = 0; i < (int) std::size (buttons); ++i)
    {
        const auto& b = buttons[i];
        // Two buttons go into each row: i = 5 gives column offset 4 in row 2, and the last of the
        // thirteen, i = 12, gives offset 0 in row 6. The help key is appended to the translated
        // tooltip, so it must not be part of the text to translate.
        list.addButton (translateLabel (b.label), b.style, TRANS (b.tooltip) + b.helpKey, (i % 2) * 4, i / 2, 4);
    }
}

bool EditTab::processMainMenuCommand (const juce::String& commandName)
{
    if (edit == nullptr)
        return false;

    // The name arrives as it stands on the button, already translated, so it is compared with
    // translated labels rather than with the English ones.
    if (commandName == translateLabel ("Undo") || commandName == translateLabel ("Redo"))
    {
        edit->undoOrRedo (commandName == translateLabel ("Undo"));
        return true;
    }

    // Labels without an entry here, "Clipboard" for one, make the method return false, and
    // showHelpMenu then leaves them to the base class.
    const std::pair<const char*, std::function<void()>> menus[] =
    {
        { "Save<p>",        [this] { EditTabMenus::showSaveMenu (*this); } },
        { "Import<p>",      [this] { importIntoEdit (false); } },
        { "Click Track<p>", [this] { EditTabMenus::showClickTrackMenu (*this); } },
        { "Options<p>",     [this] { EditTabMenus::showOptionsMenu (*this); } },
        { "Snapping<p>",    [this] { EditTabMenus::showSnappingMenu (*this); } },
        { "Tracks<p>",      [this] { EditTabMenus::showTracksMenu (*this); } },
        { "Export<p>",      [this] { EditTabMenus::showExportMenu (*this); } },
        { "Timecode<p>",    [this] { EditTabMenus::showTimecodeMenu (*this, true, false); } },
        { "Automation<p>",  [this] { EditTabMenus::showAutomationMenu (*this); } },
        { "Movies<p>",      [this] { showMoviesMenu(); } },
    };

    for (auto& [label, show] : menus)
    {
        if (commandName == translateLabel (label))
        {
            show();
            return true;
        }
    }

    return false;
}

void EditTab::importIntoEdit (bool skipMenu)
{
    EditTabMenus::importIntoEdit (*this, skipMenu);
}

void EditTab::setProjectItem (ProjectItem::Ptr item)
{
    // A null item is ignored: projectItem is used without a test in getCaption, saveTabState and
    // the destructor, so it must stay set.
    if (item == nullptr || item == projectItem)
        return;

    projectItem->removeSelectableListener (this);
    projectItem = item;
    projectItem->addSelectableListener (this);
}

void EditTab::selectableObjectChanged (quorvelle_engine::Selectable*)
{
    content->updateTabCaptions();

    if (edit != nullptr)
        edit->Selectable::changed();   // its description names the item
}

//==============================================================================
void EditTab::showMoviesMenu()
{
    if (edit == nullptr || viewState == nullptr)
        return;

    // The numbers start at 1 because a JUCE menu that is dismissed returns 0, which falls to the
    // default case.
    enum { showItem = 1, setFileItem = 2, offsetItem = 3 };

    // The video's item must be one of the edit's project: its id names that project and
    // the project holds the item.
    bool hasVideoItem = false;
    const auto videoId = VideoSettings::getFileId (*viewState);

    if (auto project = edit->getProject(); project != nullptr && videoId.isValid()
                                             && videoId.getProjectID() == project->getProjectId())
    {
        // The project's item table is locked while the ids are copied out, and released before the
        // menu opens and waits for the user.
        const juce::ScopedLock sl (project->getItemTableLock());
        juce::Array<ProjectItemID> ids;
        project->getAllProjectItemIDs (ids);
        hasVideoItem = ids.contains (videoId);
    }

    juce::PopupMenu menu;
    addItemWithShortcut (menu, TRANS("Show video window"), showItem,
                         showHideVideoCommandID, TrackViewHelpers::getCommandManager(),
                         hasVideoItem, {}, viewState->videoActive.get());
    addItemWithShortcut (menu, TRANS("Set video file") + "...", setFileItem, 0, nullptr);
    addItemWithShortcut (menu, TRANS("Change video start time offset") + "...", offsetItem, 0, nullptr);

    switch (showMenuAtButtonUnderMouse (menu))
    {
        // Only the property is changed. TreeWatcher sees it and has updateVideoWindow open or
        // close the window shortly after.
        case showItem:      viewState->videoActive = ! viewState->videoActive.get(); break;
        case setFileItem:   chooseVideoFile(); break;
        case offsetItem:    VideoOffsetDialog::changeVideoOffset (*edit); break;
        default:            break;
    }
}

void EditTab::chooseVideoFile()
{
    if (edit == nullptr || viewState == nullptr)
        return;

    // May be null. The file can then still be chosen, but the chooser gets no starting folder and
    // no copy is offered.
    auto project = edit->getProject();

    UIResponder::FileChooserRequest request;
    request.mode = UIResponder::FileChooserRequest::Mode::openFile;
    request.title = TRANS("Select a movie file to use..");
    request.filePatterns = "*.mov;*.mp4;*.avi;*.m4a;*.m4v";

    if (project != nullptr)
        request.initialLocation = project->getDirectoryForMedia (ProjectItem::video);

    const auto chosen = UIInteraction::chooseFiles (request);

    if (! chosen.isEmpty() && chosen.getFirst().existsAsFile())
    {
        auto movieFile = chosen.getFirst();
        juce::String description;

        // The question is asked only for a movie outside the project folder, as one inside it is
        // already kept with the project.
        if (project != nullptr && ! movieFile.isAChildOf (project->getProjectFolder())
             && UIInteraction::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, TRANS("Copy Movie"),
                                                TRANS("Copy video file into project folder?"),
                                                TRANS("Yes"), TRANS("No"), this))
        {
            // An existing file is not overwritten: if "clip.mp4" is already there, the copy
            // becomes "clip (2).mp4".
            const auto target = project->getDirectoryForMedia (ProjectItem::video)
                                  .getChildFile (movieFile.getFileName()).getNonexistentSibling (true);

            // If the copy fails, movieFile still names the chosen file, so the edit uses the movie
            // from where it is, without a description.
            if (movieFile.copyFileTo (target))
            {
                description = TRANS("Imported from directory: XDRX")
                                .replace ("XDRX", movieFile.getParentDirectory().getFullPathName());
                movieFile = target;
            }
        }

        setEditVideoFile (*edit, movieFile, description);
    }

    // Reached after a cancelled choice as well: an edit that already has a video then gets its
    // window shown.
    if (getEditVideoFile (*edit) != juce::File() && ! viewState->videoActive.get())
        viewState->videoActive = true;
}

//==============================================================================
VideoWindow* EditTab::getVideoWindow() const noexcept
{
    return videoWindow.getComponent();
}

void EditTab::updateVideoWindow()
{
    CRASH_TRACER;

    // A hidden window counts as having no file. After the tab was hidden, the wanted file
    // therefore differs from the current one, and the window is shown and loaded again.
    const auto current = videoWindow != nullptr && videoWindow->isVisible() ? videoWindow->getFile() : juce::File();
    const auto wanted = edit != nullptr && viewState != nullptr && viewState->videoActive.get()
                          ? getEditVideoFile (*edit) : juce::File();

    // With the same path nothing is reloaded, so a change of another video property does not
    // interrupt a movie that is open. Upper and lower case are treated alike.
    if (! wanted.getFullPathName().equalsIgnoreCase (current.getFullPathName()))
    {
        if (wanted == juce::File() || ! wanted.existsAsFile())
        {
            deleteVideoWindow();
        }
        else
        {
            if (videoWindow == nullptr)
            {
                videoWindow = new VideoWindow();
                // Covers a failure that the window reports later, while the test after setFile
                // covers one known at once. The callback refers to this tab, so the window must
                // not outlive it; the destructor deletes it.
                videoWindow->onLoadFailed = [this]
                {
                    if (videoWindow != nullptr)
                        showVideoLoadFailure (videoWindow->getFile(), videoWindow->getLoadError());
                };
            }

            videoWindow->setVisible (true);
            videoWindow->setFile (wanted, viewState);

            if (! videoWindow->isMovieLoaded())
                showVideoLoadFailure (wanted, videoWindow->getLoadError());
        }
    }

    // Done even when the file is unchanged, since a change of the muted property arrives here too
    // and has to reach the movie.
    if (videoWindow != nullptr && edit != nullptr)
        videoWindow->setMovieVolume();
}

void EditTab::showVideoLoadFailure (const juce::File& file, const juce::String& reason)
{
    const auto text = TRANS("The video file \"XFILEX\" can't be played").replace ("XFILEX", file.getFileName())
                        + (reason.isNotEmpty() ? ":\n" + reason : juce::String());
    // Line breaks become spaces so that the failure takes one line in the log.
    juce::Logger::writeToLog ("*** ERROR: " + text.replace ("\n", " "));
    showBubbleMessageError (text);
}

void EditTab::hideVideoWindow()
{
    if (videoWindow != nullptr)
        videoWindow->setVisible (false);
}

void EditTab::deleteVideoWindow()
{
    CRASH_TRACER;
    // The tab owns the window although it holds it through a pointer that only observes. Deleting
    // null does nothing, so this can be called with no window open.
    delete videoWindow.getComponent();
    videoWindow = nullptr;
}

void EditTab::playPositionMoved (bool jump, double editTime)
{
    // The offset is where the movie starts in the edit. With an offset of 5 s, edit time 12 s
    // shows the movie at 7 s, while edit time 3 s would give -2 s and is held at the first
    // picture, 0.
    if (videoWindow != nullptr && edit != nullptr && viewState != nullptr)
        videoWindow->setPosition (jump, std::max (0.0, editTime - VideoSettings::getOffset (*viewState)));
}

void EditTab::playbackStarted()
{
    if (videoWindow != nullptr)
        videoWindow->play();
}

void EditTab::playbackStopped()
{
    if (videoWindow == nullptr)
        return;

    videoWindow->stop();

    // The movie ran on its own clock: stopped, it shows the picture at the edit's cursor.
    showVideoAtCursor();
}

void EditTab::showVideoAtCursor()
{
    if (videoWindow != nullptr && viewState != nullptr)
        videoWindow->setPosition (true, std::max (0.0, viewState->cursorPosition.get() - VideoSettings::getOffset (*viewState)));
}

void EditTab::showHelpMenu (const juce::String& commandName)
{
    // Commands of the edit are tried first; the rest, and everything while no edit is loaded, goes
    // to the base class.
    if (! processMainMenuCommand (commandName))
        TabWithMenu::showHelpMenu (commandName);
}

void EditTab::updateUndoButtons()
{
    if (commandList != nullptr)
        updateUndoButtons (*commandList);

    // Lists that follow the undo state belong to others and may have been deleted since. Their
    // entries have become null by then and are dropped before the loop below uses the rest.
    undoStateFollowers.removeIf ([] (auto& list) { return list == nullptr; });

    for (auto& list : undoStateFollowers)
        updateUndoButtons (*list);
}

void EditTab::followUndoStateIn (CommandListComponent& list)
{
    undoStateFollowers.addIfNotAlreadyThere (&list);
    // The new list is updated at once, as the next change of the undo manager may be a long time
    // off.
    updateUndoButtons (list);
}

void EditTab::updateUndoButtons (CommandListComponent& list) const
{
    // The button is missing while the list is empty, as in a hidden tab, and is then skipped.
    if (auto* undo = list.findButton (translateLabel ("Undo")))
        undo->setEnabled (edit != nullptr && edit->getUndoManager().canUndo());

    if (auto* redo = list.findButton (translateLabel ("Redo")))
        redo->setEnabled (edit != nullptr && edit->getUndoManager().canRedo());
}

void EditTab::changeListenerCallback (juce::ChangeBroadcaster*)
{
    updateUndoButtons();

    // The control surfaces follow one edit at a time, so a tab whose edit they do not follow must
    // not overwrite the undo state they show.
    if (edit != nullptr)
        if (auto* surfaces = ExternalControllerManager::getInstanceIfExists(); surfaces != nullptr && surfaces->isFollowing (*edit))
            surfaces->undoStateChanged (edit->getUndoManager().canUndo(), edit->getUndoManager().canRedo());
}

// Places everything for a panel that is open by shownFraction, from 0 for hidden to 1 for fully
// shown. The panel keeps its full height and slides up from below the bottom edge, and the strip
// window gets the space above it.
void EditTab::layoutControls (float shownFraction)
{
    const int w = getWidth(), h = getHeight();

    if (spinner != nullptr)
        spinner->setBounds (getLocalBounds().withSizeKeepingCentre (40, 40));

    // Accepts null, because the parts are made at different times and some do not exist while the
    // edit loads.
    const auto setShown = [] (juce::Component* c, bool shown)
    {
        if (c != nullptr)
            c->setVisible (shown);
    };

    const bool minimal = viewState != nullptr && viewState->minimalTransportBar.get();
    int top = h;

    if (shownFraction > 0.0f || edit == nullptr)
    {
        if (minimal)
        {
            const int c = std::min (h, 60);
            // With h = 800 and c = 60, a fraction of 1 puts the top at 740, 0.5 at 770, and near 0
            // it reaches 800, just below the visible area.
            top = h + juce::roundToInt (c * (1.0f - shownFraction)) - c;
            setShown (commandList.get(), false);
            setShown (minimalTransportButton.get(), false);
            setShown (detailHolder.get(), false);
            setShown (transportPanel.get(), false);

            if (transportBar != nullptr)
            {
                transportBar->setBounds (4, top + 4, std::max (0, w - 8), std::max (0, c - 8));
                transportBar->setVisible (true);
            }
        }
        else
        {
            // A quarter of the height, held between 100 and 250: a tab 800 high gives 200, 300
            // gives 100 and 1200 gives 250. The next line caps it again for a tab lower than 100.
            const int c = juce::jlimit (100, 250, juce::roundToInt (h * 0.25));
            const int m = std::min (c, h);
            top = h + juce::roundToInt (m * (1.0f - shownFraction)) - m;
            const int rowY = top + 4, rowH = std::max (0, m - 8);
            int e = 0;

            if (commandList != nullptr)
            {
                // For w = 1000 the list takes x from 4 to 198, the transport panel 802 to 996 and
                // the details 202 to 798, which leaves gaps of 4 between them.
                e = std::min (juce::roundToInt (w * 0.2), w);
                commandList->setBounds (4, rowY, std::max (0, e - 6), rowH);
                commandList->setVisible (true);

                // The minimal-transport button sits inside the list's top right corner.
                if (minimalTransportButton != nullptr)
                {
                    const auto l = commandList->getBounds();
                    // A list from x = 4 to 198 gives t = 30 and a button from 172 to 194, 4 in
                    // from the edge. On a very narrow or low list the button shrinks, down to
                    // nothing, instead of reaching outside.
                    const int t = std::min (l.getWidth(), 30);
                    minimalTransportButton->setBounds (l.getRight() - t + 4, l.getY() + 4,
                                                       l.getWidth() < 8 ? 0 : t - 8,
                                                       l.getHeight() >= 27 ? 18 : std::max (0, l.getHeight() - 8));
                    minimalTransportButton->setVisible (true);
                    minimalTransportButton->toFront (false);
                }
            }
            else
            {
                setShown (minimalTransportButton.get(), false);
            }

            setShown (transportBar.get(), false);
            int g = 0;

            if (transportPanel != nullptr)
            {
                // Limited to what the command list leaves over, so the two cannot overlap.
                g = std::min (juce::roundToInt (w * 0.2), w - e);
                transportPanel->setBounds (w - g + 2, rowY, std::max (0, g - 6), rowH);
                transportPanel->setVisible (true);
            }

            if (detailHolder != nullptr)
            {
                detailHolder->setBounds (e + 2, rowY, std::max (0, w - e - g - 4), rowH);
                detailHolder->setVisible (true);
            }
        }
    }
    else
    {
        setShown (commandList.get(), false);
        setShown (minimalTransportButton.get(), false);
        setShown (detailHolder.get(), false);
        setShown (transportPanel.get(), false);
        setShown (transportBar.get(), false);
    }

    // With the panel hidden top is still h, so the tracks fill the full height.
    if (stripWindow != nullptr)
        stripWindow->setBounds (4, 0, std::max (0, w - 8), std::max (0, top));

    {
        // Uses the height of the fully open panel whatever the fraction, so the area does not
        // change during a slide. For h = 800 and the normal panel, the first area is y 790 to 810
        // and the second 600 to 810, both reaching 10 beyond the bottom edge.
        const int d = minimal ? 60 : juce::jlimit (100, 250, juce::roundToInt (h * 0.25));
        hoverZones->setZoneArea ("controls", *this, { 0, h - 10, w, 20 }, { 0, h - d, w, d + 10 });
    }

    if (viewState != nullptr)
        viewState->bestSnapTypeValid = false;
}

//==============================================================================
void EditTab::showOrHideTrackEditor (quorvelle_engine::Track& track)
{
    if (viewState == nullptr)
        return;

    viewState->growShrinkTrack (track);
    // Scrolling comes after the track has changed its height, so that the new height counts.
    // Without a strip window the height of the tab stands in for that of the track area.
    viewState->scrollToShowTrack (&track, stripWindow != nullptr ? stripWindow->getTrackAreaBounds().getHeight() : getHeight());
}
