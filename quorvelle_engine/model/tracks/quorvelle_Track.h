#pragma once

#include <quorvelle_engine/model/edit/quorvelle_EditElement.h>
#include <quorvelle_engine/model/edit/quorvelle_TrackPlacement.h>
#include <quorvelle_engine/model/clips/quorvelle_TrackItem.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

namespace quorvelle_engine
{

class TrackList;
class FolderTrack;
class AudioTrack;
class SelectionManager;
class AudioFilter;
class AudioFilterList;
class AutomatableParameter;
class AutomatableEditElement;
class LFO;
class LFOList;
class Clip;

//==============================================================================
/** The common base of every track of an edit. A track mirrors one track tree of the
    edit's state (TRACK, FOLDERTRACK, AUTOMATIONTRACK, MARKERTRACK or TEMPOTRACK) and
    keeps itself in step with it.

    Tracks are made by Edit::createTrack, which raises the reference count and calls
    initialise() before anything else uses the track.
*/
class Track  : public EditElement,
               protected juce::ValueTree::Listener
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<Track>;

    enum Type
    {
        markerTrack             = 0,
        barsBeatsMarkerTrack    = 1,
        timecodeMarkerTrack     = 2,
        audioTrack              = 3,
        folderTrack             = 4,
        tempoTrack              = 6,
        automationTrack         = 7
    };

    /** Freeze kinds. */
    enum FreezeType { groupFreeze = 0, individualFreeze = 1, anyFreeze = 2 };

    Track (Edit&, const juce::ValueTree& state, int type, int projectIDForNewItemIDs,
           double defaultHeight, double maximumHeight);
    ~Track() override;

    //==============================================================================
    const double defaultHeight;
    const double minimumHeight = 13.0;
    const double maximumHeight;
    juce::ValueTree state;
    const int type;

    /** The last audibility the edit computed from the mute and solo settings; read by
        the playback graph.
    */
    std::atomic<bool> audible { true };

    juce::StringArray tags;
    bool imageChanged = false;

    //==============================================================================
    /** The second construction stage. */
    virtual void initialise();

    juce::String getName() override;
    void setName (const juce::String&);
    void clearName();

    /** Clears a stored name that is only a default name, so that the generated one shows. */
    virtual void checkDefaultName() {}

    virtual bool isMovable() const          { return true; }
    virtual bool isFixed() const            { return false; }
    virtual bool isAudioTrack() const       { return false; }
    virtual bool hasOutput() const          { return false; }

    /** True when some plug-in of the edit takes its side-chain input from this track. */
    virtual bool isSidechainSource() const  { return false; }
    virtual bool isNotMarkerTrack() const   { return true; }

    virtual bool isFrozen (int /*freezeType*/) const    { return false; }
    virtual void setFrozen (bool, int /*freezeType*/)   {}

    virtual bool isMuted (bool /*includeParents*/) const        { return false; }
    virtual bool isSolo (bool /*includeParents*/) const         { return false; }
    virtual bool isSoloIsolate (bool /*includeParents*/) const  { return false; }
    virtual void setMute (bool)             {}
    virtual void setSolo (bool)             {}
    virtual void setSoloIsolate (bool)      {}

    /** False when some track is soloed and this one is neither soloed nor solo-isolated;
        otherwise true unless muted (inherited states included).
    */
    virtual bool shouldBeAudible (bool anyTrackSoloed) const;

    //==============================================================================
    // The items the track shows in its lane (clips, collection clips, time signatures and
    // key changes), by start time. A track of a kind without items has none: -1 for the
    // index queries.
    virtual int getNumItems()                               { return 0; }
    /** The item at the index, or null out of range. */
    virtual TrackItem* getItem (int)                        { return nullptr; }
    virtual int indexOfItem (const TrackItem*)              { return -1; }
    /** For a track with items: see findIndexOfNextItemAt. */
    virtual int getIndexOfNextItemAt (double)               { return -1; }
    TrackItem* getNextItemAt (double time)                  { return getItem (getIndexOfNextItemAt (time)); }
    virtual bool containsItem (const TrackItem*)            { return false; }

    /** Over items sorted by start time (itemAt gives the item at an index): scanning back
        from the last item, the last one starting before the time gives its index when the
        time is before its end, else the index after it; 0 when none starts before.
    */
    template <typename ItemAt>
    static int findIndexOfNextItemAt (int numItems, double time, ItemAt&& itemAt)
    {
        for (int i = numItems; --i >= 0;)
            if (const TrackItem* item = itemAt (i); item != nullptr && item->getStartTime() < time)
                return time < item->getEndTime() ? i : i + 1;

        return 0;
    }

    //==============================================================================
    TrackList* getSubTrackList() const noexcept     { return subTrackList.get(); }
    juce::Array<Track*> findAllSubTracks (bool recursive) const;
    juce::Array<AudioTrack*> findAllAudioSubTracks (bool recursive) const;

    /** The position in the edit's depth-first track order, from 0, or -1. */
    int getIndexInEditTrackList() const;

    /** The track whose tree holds this track's tree, or null. */
    Track* getParentTrack() const                   { return cachedParentTrack.get(); }
    FolderTrack* getParentFolderTrack() const       { return cachedParentFolderTrack; }

    /** True when an enclosing folder is a submix. */
    bool isPartOfSubmix() const;

    /** True while this track's "process" and that of every track above it are on. */
    bool isProcessedWithParents() const;

    /** The nearest submix folder above this track, or null. */
    FolderTrack* getEnclosingSubmixFolder() const;

    /** Bit flags for mute and solo lights: 8 muted, 16 muted through a parent, 1 soloed,
        2 soloed through a parent or the track it feeds, 4 solo-isolated, 5 solo-isolated
        and audible while another track is soloed.
    */
    int getMuteSoloFlags() const;

    /** A placement right after the given track, inside its folder. */
    static TrackPlacement getSiblingInsertPosition (const Track&);

    /** The insert point just after this track (before false) or just before it (before
        true), among the siblings of its level. The first sibling at the top level, and
        any first sibling when before is true, names no preceding track; the first track
        inside a folder names itself when before is false.
    */
    TrackPlacement getSiblingInsertPosition (bool before) const;

    /** The track delta places away: among the siblings of this track's level when
        sameLevelOnly is true, else in the edit's depth-first order. Null past either end.
    */
    Track* getSiblingTrack (int delta, bool sameLevelOnly) const;

    /** The track's image value: empty, "id:" and a built-in drawing's name, or a
        thumbnail's encoded bytes. Audio and folder tracks keep it in "imageIdOrData"
        through the edit's undo manager when it differs; other kinds ignore it.
    */
    void setTrackImage (const juce::String& imageIdOrDataValue);
    juce::String getTrackImage() const;

    /** True for the kinds of track that show an image (audio and folder tracks). */
    bool canShowImage() const noexcept      { return type == audioTrack || type == folderTrack; }

    /** Splits the text at commas, trims and drops empty tags, joins them with "|" and
        replaces spaces with "_".
    */
    void setTags (const juce::String& commaSeparatedTags);

    /** Refreshes the current automation parameter from "currentAutoParamFilter" and
        "currentAutoParamTag".
    */
    void updateCurrentAutomationParameter();

    /** Whether a parameter is currently shown (the lookup among plug-ins and LFOs). */
    bool hasCurrentAutomationParameter() const noexcept    { return currentAutoParam != nullptr; }

    /** The parameter whose automation the track shows, or null. */
    AutomatableParameter* getCurrentAutoParam() const noexcept  { return currentAutoParam.get(); }

    /** Shows the parameter's automation on the track (null shows none): stores the id of
        the plug-in or LFO that owns it and its own id, through the undo manager.
    */
    void setCurrentAutoParam (AutomatableParameter*);

    /** The automatable part of every plug-in that collectFilters gives (a clip track's
        clips' plug-ins included), then every LFO.
    */
    juce::Array<AutomatableEditElement*> getAllAutomatableEditElements() const;

    /** The track's LFOs over its LFOS child; null while the track has none. */
    LFOList* getLFOList() const noexcept                    { return lfoList.get(); }

    /** Makes an empty LFO and pastes it at an index of the LFO list (creating LFOS when
        needed), selecting it in the selection manager; null when none results.
    */
    LFO* insertNewLFO (int index, SelectionManager*);

    /** Removes the LFO's tree from LFOS through the undo manager, and LFOS itself once
        it is empty.
    */
    void removeLFO (LFO&);

    juce::CachedValue<juce::String> name;
    juce::CachedValue<double> height;
    juce::CachedValue<bool> expanded, hidden, process;
    juce::CachedValue<ProjectItemID> currentAutoParamFilter;
    juce::CachedValue<juce::String> currentAutoParamTag;
    juce::CachedValue<juce::String> colour, imageIdOrData, tagsProperty;

    /** The track's plug-in list over its FILTER children, made by initialise. */
    AudioFilterList* getFilterList() const noexcept         { return filterList.get(); }

    /** Whether the track takes a plug-in into its list. */
    virtual bool acceptsFilter (AudioFilter&)               { return true; }

    /** Writes the live state of each of the track's plug-ins into its tree (clip tracks
        also their clips'), before the track's tree is written or copied.
    */
    virtual void flushPluginStates();

    /** Whether the plug-in is in the track's own list (clip tracks: or in a clip's list). */
    virtual bool containsFilter (const AudioFilter*) const;

    /** Appends the plug-ins of the track's own list (clip tracks: then those of each clip). */
    virtual void collectFilters (juce::ReferenceCountedArray<AudioFilter>&) const;

    /** Hands a changed plug-in to each of the track's plug-ins (a clip track also to its
        clips' plug-ins), so that those that mirror it take over its state.
    */
    virtual void sendMirrorUpdateToAllPlugins (AudioFilter& changedPlugin);

    /** True when one of the track's own plug-ins is a freeze point. */
    bool containsFreezePoint() const;

    /** The clip with the id: a clip track looks among its own clips; any other kind asks
        each of its direct sub-tracks in order and gives the first clip found. Null when
        none holds it.
    */
    virtual Clip* findClipForID (ProjectItemID) const;

    /** Makes room at the time: the automation points of the track's plug-ins at or after
        it move later by the amount (LFOs keep theirs). Clip tracks then move their later
        clips too.
    */
    virtual void insertSpaceIntoTrack (double time, double amount);

    /** Disables every plug-in of the track that may be disabled (volume-and-pan plug-ins
        aside) when any of them is enabled, else enables them all; undoable.
    */
    void flipAllFiltersEnablement();

    /** Shows or hides a folder's sub-tracks (stored without undo). Collapsing deselects,
        in every selection manager, what lies inside the sub-tracks.
    */
    void setExpanded (bool);

protected:
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override;
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override;
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override {}
    void valueTreeParentChanged (juce::ValueTree&) override;

    static bool isTrackTreeType (const juce::Identifier&);
    static bool isSubTrackTreeType (const juce::Identifier&);

    /** Lets go of the sub-tracks, first cutting their links back to this track, so that
        none of them (nor its clips) can reach this track once it is gone. A track whose
        own part the sub-tracks may reach calls it first thing in its destructor.
    */
    void releaseSubTracks();

private:
    /** Gives the "process" property of the plug-ins of this track and of every track
        beneath it the value of their own track and the tracks above it.
    */
    void updateFilterProcessing();
    void updateTrackList();
    void updateCachedParent();
    void updateLFOList();

    juce::ReferenceCountedObjectPtr<AutomatableParameter> currentAutoParam;
    std::unique_ptr<TrackList> subTrackList;
    std::unique_ptr<AudioFilterList> filterList;
    std::unique_ptr<LFOList> lfoList;
    juce::WeakReference<Track> cachedParentTrack;
    FolderTrack* cachedParentFolderTrack = nullptr;

    static ProjectItemID readOrCreateID (Edit&, const juce::ValueTree&, int projectID);

    JUCE_DECLARE_WEAK_REFERENCEABLE (Track)
    JUCE_DECLARE_NON_COPYABLE (Track)
};

} // namespace quorvelle_engine
