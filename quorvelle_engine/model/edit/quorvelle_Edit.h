#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>
#include <quorvelle_engine/project/quorvelle_ProjectItemID.h>
#include <quorvelle_engine/model/edit/quorvelle_TrackPlacement.h>
#include <quorvelle_engine/model/edit/quorvelle_LoadContext.h>
#include <quorvelle_engine/model/edit/quorvelle_XmlEdit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditElementTable.h>
#include <quorvelle_engine/selection/quorvelle_Selectable.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>
#include <map>
#include <unordered_map>

namespace quorvelle_engine
{

class TempoSequence;
class TimeSigSetting;
class PitchSequence;
class EditElement;
class Track;
class TrackList;
class ClipTrack;
class Clip;
class TrackItem;
class AudioTrack;
class FolderTrack;
class AutomationTrack;
class TempoTrack;
class MarkerTrack;
class SelectionManager;
class UndoTransactionTimer;
class UndoStepCloser;
class EditViewState;
class OutputDevice;
class TrackCompManager;
class ARADocumentHolder;
class AudioFilter;
class VolumeAndPanFilter;
class AudioFilterCache;
class AudioFilterList;
class TransportControl;
class Project;
class InputDevice;
class AutomatableEditElement;
class AutomatableParameter;
class LFO;
class AudioFile;
class PreviewLevelSource;

//==============================================================================
/** One open song: the EDIT state tree and the objects that give it behaviour.

    An edit is built from its file (or as a new, empty edit), then initialised: every
    child the model needs is found or made, the objects that mirror the tree are built
    and the undo history is cleared. After construction it is used on the message thread
    only.
*/
class Edit  : public Selectable,
              private juce::Timer
{
public:
    /** Bits of the role argument. */
    enum RoleFlags
    {
        /** Not the user's live edit: made to render, export or inspect an item. */
        roleNotLiveEdit         = 1,
        /** No proxy or render files are made for its clips. */
        roleNoProxies           = 2,
        /** External plug-ins are not instantiated. */
        roleNoExternalPlugins   = 4,
        /** A preview's private edit: it plays, but no view shows its objects, so its
            changes never refresh the property panels.
        */
        rolePrivatePreview      = 8
    };

    /** Loads the edit of the given project item from editFile (a missing, unreadable or
        malformed file gives a new, empty edit) and initialises it.

        Without a file named here the edit loads the file of its project item, found
        through the project manager.
    */
    Edit (const ProjectItemID& itemID, int role, LoadContext* loadContext,
          int numUndoLevelsToStore, const juce::File& editFile = {});

    ~Edit() override;

    /** A new, empty edit with no file: the defaults of a new edit, one audio track (eight
        when the id has a project part).
    */
    static std::unique_ptr<Edit> createNewEdit (const ProjectItemID& itemID = {}, int role = 0);

    /** A throw-away edit that plays a media file on its own, one clip on one audio track
        over the file's length. Given an edit to match, a wave file can follow that
        edit's starting tempo (when its loop information gives a beat count) and key;
        the flag, when given, tells whether the clip was fitted to the tempo.
    */
    static std::unique_ptr<Edit> createEditForPreviewingFile (const juce::File&, Edit* editToMatch,
                                                              bool syncTempo, bool syncPitch,
                                                              bool* wasTempoSynced = nullptr);

    /** A throw-away edit that plays a copy of the clip on its own, with the tempo, key
        and time display of the clip's edit, in the same temporary folder.
    */
    static std::unique_ptr<Edit> createEditForPreviewingClip (Clip&);

    /** A throw-away edit with one audio track playing through the default audio output;
        not a preview.
    */
    static std::unique_ptr<Edit> createSingleTrackEdit();

    /** True for the edits made to preview a file or a clip: their playback ends in the
        preview level stage.
    */
    bool isPreview() const noexcept                         { return isPreviewEdit; }

    /** The level source that the playback of preview edits taps, shared by an edit and
        the previews that follow it, so that the edit's windows can meter what its
        previews play. Null until a preview that follows the edit makes one.
    */
    juce::ReferenceCountedObjectPtr<PreviewLevelSource> getPreviewLevelSource() const;
    void setPreviewLevelSource (juce::ReferenceCountedObjectPtr<PreviewLevelSource>);

    //==============================================================================
private:
    /** While an edit closes, from the start of its destructor until the last of its
        members (its tree among them) has gone, the allocator merges each small block
        freed with its free neighbours at once (see the destructor). Declared before every
        other member, so that it is destroyed after them.
    */
    struct ClosingFreeMode
    {
        ClosingFreeMode() = default;
        ~ClosingFreeMode();
        void begin();
        bool begun = false;
        JUCE_DECLARE_NON_COPYABLE (ClosingFreeMode)
    };

    ClosingFreeMode closingFreeMode;

public:
    juce::ValueTree state { ModelIds::EDIT };

    juce::UndoManager& getUndoManager() noexcept            { return undoManager; }
    TempoSequence& getTempoSequence() noexcept              { return *tempoSequence; }
    PitchSequence& getPitchSequence() noexcept              { return *pitchSequence; }

    ProjectItemID getProjectItemID() const noexcept         { return itemID; }
    /** The project half of the edit's own id: the project part of new ids. */
    int getProjectID() const noexcept                       { return itemID.getProjectID(); }
    int getRole() const noexcept                            { return role; }
    int getInstanceNumber() const noexcept                  { return instanceNumber; }

    /** The edit's project: the open project whose id is the project half of the edit's
        id; null when that project is not open.
    */
    juce::ReferenceCountedObjectPtr<Project> getProject() const;

    /** Copies the items that the edit's clips and plug-ins use from other projects into
        the edit's project and, when asked, points the references at the copies. Returns
        the number of distinct items of other projects referred to; when some of them
        could not be copied, a warning says so.
    */
    int importItemsFromOtherProjects (bool updateReferences);

    /** Copies every file the edit's clips and plug-ins use from outside its project's
        folder into the project's folder of imported media, each as a new item of the
        project and, when asked, points the references at the new items. A copy is
        written under a temporary name and renamed once complete, so a failed copy
        leaves nothing behind. Returns the number of distinct outside files found (0
        when none); when some of them could not be copied, a warning says so.
    */
    int copyInExternalFiles (bool updateReferences);

    /** Records the edit's length in its own project item when it differs by more than a
        millisecond, and marks the item changed so that the project is written again.
    */
    void updateProjectItemLength();

    /** The file the edit was loaded from; empty for an edit without a file. */
    juce::File getEditFile() const                          { return editFile; }

    /** The name of the edit's project item as it is now; for an edit whose item no open
        project holds, the name of its file without the extension.
    */
    juce::String getName() const;

    /** True from construction until initialisation has finished. */
    bool isLoadInProgress = true;

    /** For the defaults that an object writes into its tree when it is made: the undo
        manager, or none while the edit loads (the defaults are then part of the loaded
        edit, whose undo history is cleared when loading ends, not steps to undo).
    */
    juce::UndoManager* getUndoManagerForDefaults() noexcept    { return isLoadInProgress ? nullptr : &undoManager; }

    /** While the edit loads: the ids of the MIDI clips that held neither quantisation nor
        groove in the file and were given their sequence before loading
        (addClipDefaultsBeforeLoading). Such a clip's quantisation and groove, made when
        first needed, stand before that sequence, where making them on load put them.
        Emptied when loading ends.
    */
    void setMidiClipsGivenSequenceOnLoad (std::vector<juce::int64> sortedRawIDs);
    bool wasMidiClipGivenSequenceOnLoad (ProjectItemID) const;

    /** While the edit loads: the loop information that a wave clip loaded without any
        reads until it first writes it, the defaults with the time signature in force at
        the time given, the clip's start where its start is a valid time
        (WaveAudioClip::getTimeSignatureStart), as WaveAudioClip's fillTimeSignature
        writes it. One tree, never written, serves every clip of the same signature.
    */
    juce::ValueTree getWaveClipLoopInfoDefaultsOnLoad (std::optional<double> timeSignatureStart);

    /** While the edit loads: whether a clip track's tree is one whose children were put
        in order as the file was read, before it became the edit's state (nothing moves
        them after that while the edit loads): its track need not read every child's
        start again to find them in order. A track nested anywhere else sorts its own.
    */
    bool wasClipTrackTreeSortedOnLoad (const juce::ValueTree& trackState) const;

    juce::String getSelectableDescription() override;

    //==============================================================================
    /** Edit elements register themselves here by id (the newest element with an id wins). */
    EditElement* findEditElementForID (ProjectItemID) const;

    /** A new id in the edit's project whose item part is a random number below
        67108863, drawn again while an element of this edit holds it.
    */
    ProjectItemID createNewItemID() const;

    //==============================================================================
    /** Makes the track object for a track tree, or null for a tree of another type. The
        result carries the reference that its track list keeps.
    */
    Track* createTrack (const juce::ValueTree&);

    TrackList* getTrackList() const noexcept                { return trackList.get(); }

    /** The edit's comp groups, bound to TRACKCOMPS when the edit is initialised. */
    TrackCompManager& getTrackCompManager() const noexcept  { return *trackCompManager; }

    /** The maximum number of tracks of an edit, over all levels. */
    static constexpr int maxNumTracks = 400;

    Track* insertTrack (TrackPlacement, const juce::ValueTree&, SelectionManager*);
    Track* insertNewTrackOfType (TrackPlacement, const juce::String& typeName, SelectionManager*);
    AudioTrack* insertNewAudioTrack (TrackPlacement, SelectionManager*);
    FolderTrack* insertNewFolderTrack (TrackPlacement, SelectionManager*, bool asSubmix);
    AutomationTrack* insertNewAutomationTrack (TrackPlacement, SelectionManager*);

    /** The first audio track at or after a position of the depth-first track order, or a
        new one appended after the last top-level track.
    */
    AudioTrack* findOrAppendAudioTrack (int position);

    /** Deletes a track with its sub-tracks in one undoable step, after everything that
        refers to it has let go: a recording transport is stopped, selections drop it,
        other audio tracks stop showing it as a ghost, and the input slots of the track
        (or of a folder's audio tracks) are freed. Nothing for null or a track that is
        not in the edit.
    */
    void deleteTrack (Track*);

    /** Moves a track's tree to an insert point through the undo manager (a move within
        one parent, or a remove and an add between parents). A missing parent means the
        top level; a missing preceding track means none, which puts the tree at child
        index 1 of the parent. Moving a track into itself or below itself does nothing.
    */
    void moveTrack (Track*, TrackPlacement);

    //==============================================================================
    /** Every track of a class, folders' sub-tracks included, depth first. */
    template <typename TrackType>
    juce::Array<TrackType*> getTracksOfType() const;

    /** Calls the visitor on every track, depth first (each folder before its sub-tracks);
        a false answer stops the walk. Returns false when stopped.
    */
    bool visitAllTracks (const std::function<bool (Track&)>&, bool recursive) const;

    Track* findTrackForPredicate (const std::function<bool (Track&)>&) const;
    Track* findTrackForID (ProjectItemID) const;
    Track* findTrackForState (const juce::ValueTree&) const;
    bool containsTrack (const Track*) const;

    /** True when some track of the edit (any level) holds the clip among its items. */
    bool contains (const Clip*) const;

    /** The first clip with the id that a track of the edit finds (any level), or null. */
    Clip* findClipForID (ProjectItemID) const;

    /** The first clip among the items of the edit's tracks (any level) whose state is that
        very tree (not an equal copy), or null.
    */
    Clip* findClipForState (const juce::ValueTree&) const;

    /** Calls the function on every item of every track (depth first, each track's items
        in index order); a false answer stops the walk. Returns false when stopped.
    */
    bool visitAllTrackItems (const std::function<bool (TrackItem&)>&) const;
    int getTotalNumTracks() const;
    void findAllTracks (juce::Array<Track*>& result, bool recursive) const;
    juce::Array<Track*> getAllTracks (bool recursive) const;

    bool areAnyTracksMuted() const;
    bool areAnyTracksSolo() const;
    bool areAnyTracksSoloIsolate() const;

    /** The first track of the tempo type, or null (also when it is not a TempoTrack). */
    TempoTrack* getTempoTrack() const;

    /** The first track of the given marker type, or null (also when it is not a MarkerTrack). */
    MarkerTrack* getMarkerTrack (int markerTrackType) const;

    /** Asks every track to check and fix its default name. */
    void sanityCheckTrackNames();

    //==============================================================================
    /** Recomputes every track's audibility from the mute and solo settings. */
    void updateMuteSoloStatuses();

    /** Default names, then mute and solo statuses. */
    void updateTrackStatuses();

    /** Asks for a deferred track-status update; nothing while the edit loads. */
    void scheduleTrackStatusUpdate();

    /** A number that changes whenever a track is added to, removed from or moved within
        any of the edit's track lists, so that values worked out from the tracks' order
        (an unnamed audio track's number) can be kept until it changes.
    */
    std::uint32_t getTrackStructureVersion() const noexcept     { return trackStructureVersion.load (std::memory_order_acquire); }
    void noteTrackStructureChanged() noexcept                   { trackStructureVersion.fetch_add (1, std::memory_order_acq_rel); }

    /** Adds audio tracks after the last top-level track until there are at least the
        given number; stops when an insertion fails (the track limit).
    */
    void ensureNumberOfAudioTracks (int minimum);

    /** Adds a marker track of the given type as the first child of the edit when there is
        none.
    */
    void ensureMarkerTrack (int markerTrackType);

    /** Requests a rebuild of the playback graph. */
    void restartPlayback();

    //==============================================================================
    /** The nearest clip edge (a clip's start, end or a marked point of its source) after
        the time; the edit's end when there is none, 0 for a negative time.
    */
    double getNextClipEdgeTime (double time);

    /** The nearest clip edge before the time; 0 when there is none or the time is negative. */
    double getPreviousClipEdgeTime (double time);

    /** The latest clip end of the edit in seconds, cached until invalidateLength. */
    double getLength();
    void invalidateLength() noexcept                        { cachedLength = -1.0; }

    //==============================================================================
    /** Volume and pan of the master volume from the per-side fader positions that old
        edits stored as "left" and "right". Both sides silent give volume 0 and pan 0.
    */
    struct VolumeAndPan { float volume = 0.0f, pan = 0.0f; };
    static VolumeAndPan convertOldStereoGains (float left, float right);

    //==============================================================================
    /** When the file the edit was loaded from could not be read whole, keeps a copy of it
        beside itself, once, before anything is written over it: under a new unique name,
        or as an earlier copy of the same bytes that is still there (each opening of the
        same damaged file adds no copy). Called when the edit is first saved, and by
        whoever opens the user's edit and tells the user where the file is kept. Returns
        the copy, or an empty file when there was nothing to keep, it was kept already
        (getKeptCopyOfOriginal gives it) or the copy failed, which is logged.
    */
    juce::File preserveUnreadableOriginal();

    /** True when the edit's file existed but could not be read whole: it could not be
        parsed, or it held more than an edit can (see getLoadFault).
    */
    bool loadedFromUnreadableFile() const noexcept          { return unreadableOriginal; }

    /** What was wrong with the file the edit was loaded from. */
    enum class LoadFault
    {
        none,           ///< read whole, or there was no file (a new edit)
        unreadable,     ///< not a readable edit: the edit is a new, empty one
        loadedInPart    ///< more tracks or plug-ins than an edit holds: the rest was left out
    };

    LoadFault getLoadFault() const noexcept                 { return loadFault; }

    /** What made the file unreadable ("text ends inside a tag"), or what was left out of
        it ("it holds 100000 tracks, of which only the first 400 were loaded"), as
        untranslated text; empty when the file was read whole.
    */
    const juce::String& getLoadFaultDescription() const noexcept    { return loadFaultDescription; }

    /** Where the complete file that the edit could not read whole is kept, once
        preserveUnreadableOriginal has kept it; an empty file until then.
    */
    const juce::File& getKeptCopyOfOriginal() const noexcept        { return keptOriginal; }

    //==============================================================================
    /** The temporary copy beside the edit file that saving and autosave use. */
    juce::File getTempVersionFile() const;

    /** Writes the state as UTF-8 XML to the file (after flushing plug-in states and
        stamping the application and user). False when the file can't be written.
    */
    bool writeToFile (const juce::File&);

    /** Saves through the temporary copy: writes it, compares it with the edit file, stamps
        "lastSignificantChange" when the content really changed and moves the copy over the
        file. True when the edit is safely on disk, or the user chose to discard changes or
        to carry on after a failure.
    */
    bool save (bool warnOfFailure, bool shouldStoreDeviceAssignments,
               bool saveEvenIfNotChanged, bool offerToDiscardChanges);

    /** Writes the temporary copy; unless forced only when there are unsaved changes that
        can be undone. True when nothing had to be written or the write succeeded.
    */
    bool saveTempVersion (bool forceSaveEvenIfUnchanged);

    /** Rewrites DEVICESEX from the live input-device assignments. */
    void storeInputDeviceAssignments();

    /** Logs a failed save step and, when asked, offers the "Save edit" box. True when the
        user chose to carry on anyway.
    */
    bool reportSaveFailure (const juce::File&, bool warnUser);

    /** True from a failed save step until a save completes: the temporary copy then holds
        work the edit file lacks and is kept when the edit closes.
    */
    bool didLastSaveFail() const noexcept                   { return lastSaveFailed; }

    /** Asks for a file and saves the edit there as a new item of its project, which then
        holds both items; the old item and its file are left as they are. Saving onto
        the edit's own file is a plain save. False when the user cancels, the project or
        the edit's item can't be found, or the file or the item can't be made.
    */
    bool saveAs();

    /** Called after the file behind the edit's project item, or behind an item its clips
        or plug-ins use, has changed: the shared record follows the item's file, clips
        look for their source files again and plug-ins reload what they load from items.
    */
    void sendSourceFileUpdate();

    /** One step back (true) or forward (false) through the edit's history: a recording
        transport is stopped first, and every selection of the edit is brought into view
        and its property panels rebuilt afterwards.
    */
    void undoOrRedo (bool undo);

    /** Told about MIDI messages that reached no destination. */
    struct WastedMidiMessagesListener
    {
        virtual ~WastedMidiMessagesListener() = default;
        virtual void warnOfWastedMidiMessages (InputDevice*, Track*) = 0;
    };

    /** Adds the listener unless it is null or listed already. */
    void addWastedMidiMessagesListener (WastedMidiMessagesListener*);
    /** Takes out the listener's first entry, if any. */
    void removeWastedMidiMessagesListener (WastedMidiMessagesListener*);
    /** Tells every listener, the last first. */
    void warnOfWastedMidiMessages (InputDevice*, Track*);

    /** The shared record of the edit's file, or null for an edit without a file. */
    XmlEdit* getXmlEdit() const noexcept                    { return xmlEdit.get(); }

    /** When the edit was last written or loaded, in milliseconds since 1970. */
    juce::int64 getLastChangeTime() const noexcept          { return lastChangeTime; }

    //==============================================================================
    class TreeWatcher;
    struct EditChangeResetterTimer;
    struct PluginChangeTimer;

    TreeWatcher* getTreeWatcher() const noexcept            { return treeWatcher.get(); }

    /** True when the edit has unsaved changes. */
    bool hasChangedSinceSaved() const noexcept              { return changed; }

    /** The ARA plug-in changed the content of a Melodyne clip (from any thread): an
        unsaved change for the autosave, cleared by saving.
    */
    void markARAContentChanged() noexcept                   { araContentChanged = true; }
    bool hasARAContentChanged() const noexcept              { return araContentChanged; }

    /** The holder of the edit's ARA document (made when the edit is initialised). */
    ARADocumentHolder* getARADocumentHolder() const noexcept    { return araDocument.get(); }

    /** A clip of this edit made a Melodyne reader (from any thread): the readers are
        released before the ARA document when the edit goes, and an edit whose clips never
        made one is spared that walk over its clips.
    */
    void noteMelodyneReaderMade() noexcept                  { melodyneReaderMade = true; }

    /** An audio clip of this edit made the render segments it caches, which follow the
        tempo map and the key: the next call of discardClipRenderSegments walks the clips
        to drop them, and a call with none made since the last (the settling after a
        load, a tempo edit of clips never rendered) is spared that walk.
    */
    void noteClipRenderSegmentsMade() noexcept              { clipRenderSegmentsMade = true; }
    void markAsChanged() noexcept                           { changed = true; }
    void resetChangedStatus() noexcept                      { changed = false; }

    /** True while a requested playback rebuild has not run. */
    bool isRestartPending() const noexcept                  { return restartPending; }

    /** How many rebuild requests the edit's timer has carried out (each serving every
        request made before it fired).
    */
    int getNumPlaybackRebuilds() const noexcept             { return numPlaybackRebuilds; }

    /** Groups the changes that follow into one undo transaction: they join the open one
        until 50 ms pass with no further call and no mouse button held.
    */
    void restartUndoTransactionTimer();

    /** Keeps the open undo step open for as long as it lives, however long the operation
        waits between its changes (a render in a dialog, a question): what it changes is
        one undo step, which ends 50 ms after it goes.
    */
    struct ScopedUndoStepHold
    {
        explicit ScopedUndoStepHold (Edit&);
        ~ScopedUndoStepHold();

        Edit& edit;
        JUCE_DECLARE_NON_COPYABLE (ScopedUndoStepHold)
    };

    /** The plug-ins whose trees are in the tree (or are the tree) that left the edit
        write their run-time state into it without the undo manager
        (AudioFilter::keepStateInLeavingTree).
    */
    void keepFilterStatesIn (const juce::ValueTree& leaving);
    UndoTransactionTimer* getUndoTransactionTimer() const noexcept   { return undoTransactionTimer.get(); }

    /** Called when a new value was forwarded to an external plug-in's parameter: stamps
        "lastPluginChange" 500 ms after the last such call. Nothing while loading.
    */
    void startPluginChangeTimer();

    /** A plug-in that others may mirror changed: it is queued (once) and, 500 ms after
        the last such call, handed to every plug-in of the edit (sendMirrorUpdateToAllPlugins).
    */
    void updateMirroredPlugin (AudioFilter&);

    /** Hands the changed plug-in to every plug-in of the edit: the tracks' (with their
        clips'), the rack types' and the master plug-ins; those that mirror it take over
        its state.
    */
    void sendMirrorUpdateToAllPlugins (AudioFilter&);

    /** The queue of plug-ins whose state the plug-ins that mirror them must take over. */
    struct MirroredPluginUpdateTimer;

    //==============================================================================
    /** Positions kept in beats across a tempo edit (defined with the tempo services). */
    struct TempoChangeSnapshot;

    /** Called after the tempo map or the key changes have changed: drops the
        tempo-dependent render data that audio clips cache (defined with the tempo
        services).
    */
    void discardClipRenderSegments();

    //==============================================================================
    /** Lets an object finish its set-up once the edit has loaded: polls every 10 ms and,
        when the edit is no longer loading, stops and calls the object's
        editFinishedLoading(). The object may delete this callback from there.
    */
    template <typename ObjectType>
    struct LoadFinishedCallback  : public juce::Timer
    {
        LoadFinishedCallback (ObjectType& o, Edit& e)  : object (o), edit (e)  { startTimer (10); }

        void timerCallback() override
        {
            if (edit.isLoadInProgress)
                return;

            stopTimer();
            object.editFinishedLoading();
        }

        ObjectType& object;
        Edit& edit;
    };

    //==============================================================================
    /** Takes edits that were built on a loading thread but are not wanted and deletes
        them later on the message thread.
    */
    class EditDeleter  : public juce::DeletedAtShutdown,
                         private juce::AsyncUpdater
    {
    public:
        /** The instance, made on first use; null once it has been deleted at shutdown. */
        static EditDeleter* getInstance();

        /** Takes ownership of the edit. Callable from any thread. */
        void deleteEdit (std::unique_ptr<Edit>);

        ~EditDeleter() override;

        /** The number of edits waiting to be deleted. */
        int getNumPending() const;

    private:
        EditDeleter() = default;
        void handleAsyncUpdate() override;

        juce::CriticalSection lock;
        juce::OwnedArray<Edit> edits;

        JUCE_DECLARE_NON_COPYABLE (EditDeleter)
    };

    //==============================================================================
    /** The steps of destruction report here, in order, when a test installs a recorder. */
    static std::function<void (const char* step)>& getDestructionStepRecorder();

    //==============================================================================
    /** The view state, made when the edit is initialised. */
    EditViewState& getViewState() const noexcept            { return *viewState; }

    /** Calls into the edit's transport, which comes with the playback context. Until
        that exists (and in tests) each may stay empty: an empty query answers false and
        an empty order is skipped.
    */
    struct TransportHooks
    {
        std::function<bool()> isPlaying, isRecording;
        /** Drops the playback context, clearing the playing and recording flags. */
        std::function<void()> freePlaybackContext;
        /** Stops the transport, keeping what was recorded. */
        std::function<void()> stopKeepingRecording;
        std::function<void (bool alwaysReallocate)> ensureContextAllocated;
        std::function<void (bool justStarting)> play;
        /** Carries out a rebuild request of the edit's timer (or leaves it pending while
            the transport records or holds a reallocation lock).
        */
        std::function<void()> rebuildGraph;
    };
    TransportHooks transportHooks;

    /** The edit's transport, made on first use (message thread). It installs the
        transport hooks above while it exists.
    */
    TransportControl& getTransportControl();

    /** The transport when it has been made, else null; never makes it. */
    TransportControl* getTransport() const noexcept         { return transportControl.get(); }

    /** Set while playback must not run (the audio callback then skips the edit). */
    bool isPlaybackSuspended() const noexcept               { return playbackSuspended.load(); }
    void setPlaybackSuspended (bool b) noexcept;

    /** Set while the Render dialog is open on the edit: the audio callback then leaves
        the edit out and the refresh of its frozen tracks waits until the mark is cleared.
    */
    bool isBeingRendered() const noexcept                   { return beingRendered.load(); }
    void setBeingRendered (bool b) noexcept;

    /** Renders the group-frozen audio tracks of each output device into that device's
        freeze file (deleting the old ones); does nothing while playback is suspended,
        but runs once the suspension ends. Message thread.
    */
    void updateFrozenTracks();

    /** Checks the freeze files against the devices and the frozen tracks: when a file
        names a device that does not exist, or no track is frozen, every freeze file is
        deleted and the frozen tracks are unfrozen.
    */
    void checkFrozenTracksFiles()                           { readFrozenTracksFiles(); }

    /** The edit's own temporary folder "edit_" + its id inside the engine's one. */
    juce::File getTempDirectory (bool createIfNeeded);
    /** The freeze files of this edit directly inside its temporary folder. */
    juce::Array<juce::File> getFrozenTracksFiles();

    /** True when some audio clip of the edit plays or renders the file (its source,
        current, proxy or render file).
    */
    bool isAudioFileUsedByAnyClip (const AudioFile&) const;

    /** Deletes the files of the temporary folder that no track or clip uses any more:
        clip and comp renders of clips that are gone or play another file, track freeze
        files of tracks no longer frozen individually, and unused "render_" files. Other
        files (proxies, device freezes) are kept; the folder is never created.
    */
    void purgeOrphanFreezeAndProxyFiles();
    /** "freeze_" + the edit id in file-name form + "_". */
    static juce::String getFreezeFilePrefix (ProjectItemID editID);
    juce::String getClickTrackOutputName() const;
    bool isClickTrackDevice (const OutputDevice&) const;
    void setClickTrackOutput (const juce::String& deviceName);
    void setClickTrackVolume (float level);
    int getNumCountInBeats() const;
    /** Switches low-latency monitoring: a smaller device buffer and the listed plug-ins
        bypassed while on; the earlier buffer and the plug-ins playing again when off.
        The mode lives only in this session: it is no step of the undo history and is
        neither saved nor restored.
    */
    void setLowLatencyMonitoring (bool enable, const juce::Array<ProjectItemID>& pluginsToDisable);

    /** Bypasses the plug-ins of the edit whose ids are listed and lets those of the
        previous list that are not listed any more play again; then keeps the list. The
        plug-ins' own enabled states (AudioFilter::isEnabled) are left as the user set
        them (AudioFilter::setBypassedForLowLatency).
    */
    void setLowLatencyDisabledFilters (const juce::Array<ProjectItemID>&);

    /** True when a plug-in of the edit (the master volume aside) is missing on this
        computer: an external plug-in whose instance could not be made.
    */
    bool areAnyPluginsMissing() const;

    /** Called by the transport whenever it starts or stops: every plug-in of the edit
        (the master volume included) has the automation-writing mark of each of its
        parameters cleared, so that no parameter stays marked as being written once the
        writing that set the mark has ended.
    */
    void sendStartStopMessageToFilters();

    /** Lets every plug-in of the edit (the master volume too) prepare itself to play. */
    void prepareFiltersToPlay();
    bool areFiltersPreparedToPlay() const noexcept          { return filtersPreparedToPlay; }
    bool isLowLatencyMonitoring() const noexcept            { return lowLatencyMonitoring; }
    double getBufferDurationBeforeLowLatency() const noexcept { return bufferDurationBeforeLowLatency; }
    const juce::Array<ProjectItemID>& getLowLatencyDisabledFilterIDs() const noexcept { return lowLatencyDisabledFilterIDs; }

    //==============================================================================
    /** The edit's plug-in cache: every plug-in object of the edit comes from it. Made
        before the tracks; null only once the edit is being destroyed.
    */
    AudioFilterCache* getFilterCache() const noexcept       { return filterCache.get(); }

    /** The master plug-in list over MASTERFILTERS. */
    AudioFilterList* getMasterFilterList() const noexcept   { return masterFilterList.get(); }

    /** The master volume plug-in over MASTERVOLUME's first FILTER. It is always a
        volume-and-pan plug-in, from the end of loading until the edit is destroyed: a file
        whose master volume is of another type gets a new one (see initialise).
    */
    VolumeAndPanFilter* getMasterVolumeFilter() const noexcept;

    /** Every plug-in of the edit's tracks (folders' sub-tracks included), each track's
        followed by its clips', then those of the master list, then those of every rack
        type, then the master volume plug-in when asked.
    */
    juce::ReferenceCountedArray<AudioFilter> getAllFilters (bool includeMasterVolume) const;


    /** Every automatable element: each track's plug-ins and LFOs (depth first), the
        master plug-ins, the plug-ins of each rack type, then the master volume plug-in
        (a null entry when there is none).
    */
    juce::Array<AutomatableEditElement*> getAllAutomatableEditElements() const;

    /** The parameters of the master volume plug-in, the master plug-ins and the rack
        plug-ins, then, when asked, those of every track's plug-ins and LFOs.
    */
    juce::ReferenceCountedArray<AutomatableParameter> getAllAutomatableParams (bool includeTrackParams) const;

    /** The first track, depth first, whose own plug-in list or one of whose clips' lists
        holds the plug-in, or null.
    */
    Track* getTrackContainingFilter (const AudioFilter*) const;

    /** Every LFO of the edit's tracks, folders' sub-tracks included, in walk order. */
    juce::ReferenceCountedArray<LFO> getAllLFOs() const;

    /** The first track, depth first, whose LFO list holds the LFO; null when none. */
    Track* getTrackContainingLFO (const LFO*) const;

    /** Keeps a reference to a plug-in that changed until 500 ms after the last change. */
    void addChangedFilter (AudioFilter&);

    /** The automation read switch of the view state; read by plug-ins on the audio thread. */
    bool isReadingAutomation() const noexcept               { return automationRead.get(); }

    /** The metronome switch, record punch in/out and MIDI timecode sync, as control surfaces show them. */
    bool isClickTrackActive() const noexcept                { return clickTrackActive.get(); }
    bool isRecordPunchInOut() const noexcept                { return recordPunchInOut.get(); }
    bool isMidiTimecodeEnabled() const noexcept             { return midiTimecodeEnabled.get(); }

private:
    /** Stops the running proxy renders of the edit's audio clips and deletes their files
        (the first step of the edit's destruction).
    */
    void cancelProxyRenders();

    struct ViewStateDeleter { void operator() (EditViewState*) const noexcept; };
    std::unique_ptr<EditViewState, ViewStateDeleter> viewState;
    juce::Array<ProjectItemID> lowLatencyDisabledFilterIDs;
    double bufferDurationBeforeLowLatency = 0.0;

    //==============================================================================
    std::vector<juce::int64> midiClipsGivenSequenceOnLoad;
    juce::ValueTree loopInfoDefaultsOnLoad, loopInfoDefaultsWithSignatureOnLoad;
    const TimeSigSetting* signatureOfLoopInfoDefaultsOnLoad = nullptr;
    juce::Array<juce::ValueTree> clipTrackTreesSortedOnLoad;

    friend class EditElement;
    friend class TrackList;
    friend class EditPlaybackContext;
    friend class TransportControl;

    struct TransportDeleter { void operator() (TransportControl*) const noexcept; };
    std::unique_ptr<TransportControl, TransportDeleter> transportControl;

    std::unique_ptr<TempoSequence> tempoSequence;
    std::unique_ptr<PitchSequence> pitchSequence;

    juce::CachedValue<juce::String> lastSignificantChange;
    juce::CachedValue<double> masterFadeIn, masterFadeOut;
    juce::CachedValue<double> midiTimecodeOffset, videoOffset;
    juce::CachedValue<int> masterFadeInType, masterFadeOutType;
    juce::CachedValue<bool> midiTimecodeEnabled, midiTimecodeIgnoringHours, videoMuted;
    juce::CachedValue<bool> clickTrackActive, clickTrackEmphasiseBars, clickTrackOnlyRecording;
    juce::CachedValue<bool> automationLocked, recordPunchInOut, endToEnd, automationRead;
    juce::CachedValue<float> clickTrackLevel;
    juce::CachedValue<ProjectItemID> videoFileId;

    juce::ValueTree inputDevicesState;
    int instanceNumber = 0;
    ProjectItemID itemID;
    juce::File editFile;

    /** Makes the edit's file (and the shared record of it) the file of its project item,
        when an open project holds the item and the item names a file: a renamed or
        moved item is saved where the project looks for it. An edit whose item can't
        be found keeps the file it was made with.
    */
    void followItemFile();
    bool unreadableOriginal = false, originalPreserved = false;
    LoadFault loadFault = LoadFault::none;
    juce::String loadFaultDescription;
    juce::File keptOriginal;

    juce::CachedValue<juce::String> clickTrackOutputDevice;
    juce::CachedValue<juce::String> midiTimecodeSourceDevice, midiMachineControlSourceDevice, midiMachineControlDestDevice;
    juce::CachedValue<int> fps;
    juce::CachedValue<juce::String> timecodeFormat;

    juce::ValueTree auxBusNamesState, controllerMappingsState, automapState;

    double cachedLength = -1.0;

    bool filtersPreparedToPlay = false, restartPending = false,
         furtherStatusFlag = false, lowLatencyMonitoring = false, changed = false;

    // Read by the audio callback while freezes replace the freeze files.
    std::atomic<bool> playbackSuspended { false };
    std::atomic<bool> beingRendered { false };

    struct FrozenTrackCallback;
    struct FrozenTrackCallbackDeleter { void operator() (FrozenTrackCallback*) const; };
    std::unique_ptr<FrozenTrackCallback, FrozenTrackCallbackDeleter> frozenTrackCallback;
    bool groupFreezeRequestedWhileSuspended = false;

    LoadContext* loadContext = nullptr;
    juce::UndoManager undoManager { 30000, 30 };
    juce::String tempDirectoryPath;
    juce::int64 lastChangeTime = 0;
    bool isPreviewEdit = false;
    juce::ReferenceCountedObjectPtr<PreviewLevelSource> previewLevelSource;

    EditElementTable elementRegistry;
    int role = 0;

    std::unique_ptr<TrackList> trackList;
    std::atomic<std::uint32_t> trackStructureVersion { 0 };
    std::unique_ptr<TrackCompManager> trackCompManager;
    std::unique_ptr<ARADocumentHolder> araDocument;
    std::atomic<bool> araContentChanged { false };
    std::atomic<bool> melodyneReaderMade { false };
    std::atomic<bool> clipRenderSegmentsMade { false };

    struct TrackStatusUpdater;
    std::unique_ptr<TrackStatusUpdater> trackStatusUpdater;

    XmlEdit::Ptr xmlEdit;
    std::unique_ptr<TreeWatcher> treeWatcher;
    std::unique_ptr<EditChangeResetterTimer> changeResetter;
    std::unique_ptr<PluginChangeTimer> pluginChangeTimer;
    std::unique_ptr<MirroredPluginUpdateTimer> mirroredPluginUpdateTimer;
    std::unique_ptr<UndoTransactionTimer> undoTransactionTimer;
    std::unique_ptr<UndoStepCloser> undoStepCloser;
    bool lastSaveFailed = false;
    int numPlaybackRebuilds = 0;

    struct ChangedFilterSet;
    struct ChangedFilterSetDeleter { void operator() (ChangedFilterSet*) const noexcept; };
    std::unique_ptr<AudioFilterCache> filterCache;
    std::unique_ptr<AudioFilterList> masterFilterList;
    std::unique_ptr<ChangedFilterSet, ChangedFilterSetDeleter> changedFilters;
    juce::Array<WastedMidiMessagesListener*> wastedMidiListeners;
    juce::ReferenceCountedObjectPtr<VolumeAndPanFilter> masterVolumeFilter;
    void releasePlugins();

    //==============================================================================
    void loadFromFile();
    void initialise (const juce::XmlElement&);
    void sortEditChildren (juce::UndoManager*);

    // Hooks for work that other parts of the engine fill in.
    /** Converts the layouts of older versions (tempo, time signatures, markers, MIDI,
        folder nesting by "parentId") in the parsed document before it becomes the tree.
    */
    void convertOldLayout (juce::XmlElement&);
    /** Attaches the watcher that marks the edit changed and requests playback rebuilds. */
    void attachTreeWatcher();
    /** Binds the view state's values on VIEWSTATE and converts old video settings. */
    void loadViewState (juce::ValueTree& viewStateTree, const juce::XmlElement& root);
    /** Builds the master volume plug-in, the master plug-ins and the rack types from
        their trees.
    */
    void createMasterPlugins();
    /** Builds the track comps over TRACKCOMPS. */
    void loadTrackComps (juce::ValueTree& trackCompsTree);
    /** Creates the ARA document holder over ARADOCUMENT. */
    void createARADocument (juce::ValueTree& araTree);
    /** Reads the files of frozen tracks. */
    void readFrozenTracksFiles();
    /** Loads the MIDI controller mappings from CONTROLLERMAPPINGS. */
    void loadControllerMappings (juce::ValueTree& mappingsTree);
    /** Recomputes the automation curve points of every plug-in and LFO. */
    void updateAutomationCurvePoints();
    /** Starts the timer that resets the changed flag 200 ms after loading. */
    void startChangeResetter();
    /** Loads the Automap mapping of the edit on a connected surface. */
    void loadAutomapMapping();
    /** Tells the control surfaces and the playback context that the edit goes away. */
    void detachFromPlaybackAndSurfaces();
    /** A track's "frozen" property changed: its freeze files are rendered again. */
    void frozenTrackChanged();
    /** Carries out a group freeze held back by a suspension or a render once neither holds. */
    void runGroupFreezeHeldBack();
    /** "recordPunchInOut" or "endToEnd" of the view state changed: control surfaces and the
        transport follow.
    */
    void viewStateSettingChanged (const juce::Identifier&);
    /** Lets the MIDI controller mappings find parameters that were replaced. */
    void relinkControllerMappings();
    /** Copies the controller mapping table into CONTROLLERMAPPINGS. */
    void storeControllerMappings();
    /** Appends an INPUTDEVICE child per live input assignment; false without a playback
        context.
    */
    bool collectInputDeviceAssignments (juce::ValueTree& devices);
    /** Flushes the plug-ins' and tracks' states into the tree and re-stores track output
        destinations, before the tree is written.
    */
    void flushStatesBeforeWriting();
    /** Stamps the application and user into the tree, flushes every live state into it
        and makes the document to write; null when the file can't be written.
    */
    std::unique_ptr<juce::XmlElement> createDocumentToWrite (const juce::File&);
    /** Writes the document's text to the file in one checked replacement; the shared
        record of the edit's file takes the document.
    */
    bool writeDocumentToFile (std::unique_ptr<juce::XmlElement>, const juce::MemoryBlock& text, const juce::File&);

    void timerCallback() override;

    static void recordDestructionStep (const char*);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Edit)
};

//==============================================================================
/** Copies the source into the destination. An attached destination keeps its identity
    (its properties and children are replaced through the undo manager, so objects that
    watch it keep working); a detached one becomes a deep copy of the source.
*/
juce::ValueTree& copyValueTree (juce::ValueTree& dest, const juce::ValueTree& source, juce::UndoManager*);

//==============================================================================
/** The temporary copy of an edit file: ".tmp_" and the file's name without its extension,
    in the file's folder; empty for an empty path. The file itself need not exist.
*/
juce::File getTempVersionOfEditFile (const juce::File& editFile);

/** Strips from a parsed edit what does not count as a change of its content (stamps,
    device assignments, the ARA document, scrolling and panel view settings, media ids,
    track input and latency, marker colours, digits after the fourth decimal place).
*/
void prepareEditXmlForComparison (juce::XmlElement&);
void normaliseElementForComparison (juce::XmlElement&, bool insideMarkerTrack);

//==============================================================================
template <typename TrackType>
juce::Array<TrackType*> Edit::getTracksOfType() const
{
    juce::Array<TrackType*> result;
    result.ensureStorageAllocated (56);

    visitAllTracks ([&result] (Track& t)
                    {
                        if (auto* typed = dynamic_cast<TrackType*> (&t))
                            result.add (typed);

                        return true;
                    }, true);

    return result;
}

} // namespace quorvelle_engine
