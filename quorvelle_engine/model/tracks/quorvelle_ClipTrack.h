#pragma once

#include <quorvelle_engine/model/tracks/quorvelle_Track.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/utilities/quorvelle_ValueTreeObjectList.h>

#include <unordered_map>

namespace quorvelle_engine
{

class Clip;
class AudioClipBase;
class CollectionClip;
class TrackItem;

/** The base of the tracks that hold clips (audio and marker tracks).

    The CLIP children of the track's tree are kept in order of start time: the tree is
    sorted when the track is made and re-sorted, on the next message-loop turn, whenever
    a clip is added, removed or moved. A track holds at most 1500 clips.
*/
class ClipTrack  : public Track
{
public:
    ClipTrack (Edit&, const juce::ValueTree&, int type, int projectIDForNewItemIDs,
               double defaultHeight, double maximumHeight);
    ~ClipTrack() override;

    /** The clip objects over the CLIP children of the track's tree, in child order; it
        holds one reference to each clip.

        Clip objects are made by the clip factory; a CLIP tree of a kind that has no clip
        class stays in the track's tree without an object.
    */
    class ClipList  : public ValueTreeObjectList<Clip>,
                      private juce::AsyncUpdater
    {
    public:
        ClipList (ClipTrack&);
        ~ClipList() override;

        /** The clip objects, in the order of their CLIP children. */
        const juce::Array<Clip*>& getClips() const noexcept     { return objectArray; }

        /** Called by the load callback once the edit has finished loading. */
        void editFinishedLoading();

        /** Starts the callback that waits for the edit to finish loading. */
        void startLoadFinishedCallback();

        ClipTrack& track;

    private:
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
        void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override;
        void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override;
        void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override;

        bool isSuitableChild (const juce::ValueTree&) const override;

        /** The child has a clip object of a kind this version knows. */
        bool isKnownClip (const juce::ValueTree&) const;

        Clip* createNewObject (const juce::ValueTree&) override;
        void destroyObject (Clip*) override;
        void objectWasAdded (Clip*) override        {}
        void objectWasRemoved (Clip*) override      {}
        void objectsWereReordered() override        {}

        void handleAsyncUpdate() override;
        void clipsChanged();
        void updateAutoCrossfades();

        std::unique_ptr<Edit::LoadFinishedCallback<ClipList>> loadFinishedCallback;

        // A clip's start or length changed: the automatic crossfades follow, once the
        // clips are in order again.
        bool crossfadesNeedUpdate = false;

        // The clips changed by a step of the user's (not by an undo or a redo, which give
        // back an order that was there before): the track's children are sorted again.
        // A sort after an undo would be a new step, and take the redo away.
        bool sortNeeded = false;
        void noteClipsChangedForSort();

        // The list is going: each clip it lets go stops pointing at the track.
        bool releasingAll = false;

        friend class ClipTrack;
        JUCE_DECLARE_NON_COPYABLE (ClipList)
    };

    /** Keeps one collection clip per clip group ("groupId") among the track's clips. */
    class CollectionClipList  : public juce::ValueTree::Listener
    {
    public:
        CollectionClipList (ClipTrack&);
        ~CollectionClipList() override;

        /** The collection clip of a group, made when there is none yet. */
        CollectionClip* getOrCreateCollectionClip (ProjectItemID groupID);

        /** Adds a grouped clip to its group's collection clip and updates the span. */
        void addToGroup (Clip&);

        ClipTrack& track;
        juce::ValueTree state;
        juce::ReferenceCountedArray<CollectionClip> collectionClips;

    private:
        void removeFromCollections (ProjectItemID clipID);
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
        void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override;
        void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override;

        JUCE_DECLARE_NON_COPYABLE (CollectionClipList)
    };

    const juce::Array<Clip*>& getClips() const noexcept     { return clipList->getClips(); }
    const juce::ReferenceCountedArray<CollectionClip>& getCollectionClips() const noexcept
                                                            { return collectionClipList->collectionClips; }

    /** The clip of this track with the given id, or null; sub-tracks are not asked. */
    Clip* findClipForID (ProjectItemID) const override;

    /** The audio clip of this track that overlaps the given one's start (atStart) or end,
        as AudioClipBase::getOverlappingClip defines it: the nearest before it in clip
        order whose end minus 0.01 s lies within the clip's time (start inclusive, end
        exclusive) and whose start does not, or the nearest after it whose start plus
        0.01 s lies within it and whose end does not. Null when the clip is not one of
        this track's.

        The search stops where no clip further on could be the one: before the clip, once
        none there ends late enough; after it, once none there starts early enough. With
        the clips in order of start and overlapping only their neighbours, it looks at a
        few clips however many the track holds. Any thread.
    */
    AudioClipBase* findOverlappingAudioClip (const AudioClipBase&, bool atStart) const;

    /** The track's clips, their order or their times changed: what
        findOverlappingAudioClip walks is made again when next asked for.
    */
    void audioClipSpansChanged() noexcept;

    /** The most clips one track can hold. */
    static constexpr int maxNumClips = 1500;

    /** Moves the clip's tree out of its parent and appends it to this track's tree, both
        through the undo manager; the clip list then picks the clip up. Refuses, with the
        error bubble "Can't add any more clips to a single track!", when the track already
        holds the most clips it can.
    */
    bool addClip (const juce::ReferenceCountedObjectPtr<Clip>&);

    /** Splits the clip at a time strictly inside it (more than 1 ms from either end) and
        returns the later part; null when nothing was split (grouped clips are not split).
    */
    juce::ReferenceCountedObjectPtr<Clip> splitClip (Clip&, double time);

    /** The track's own plug-ins, then each clip's, in list order. */
    void flushPluginStates() override;
    bool containsFilter (const AudioFilter*) const override;
    void collectFilters (juce::ReferenceCountedArray<AudioFilter>&) const override;
    void sendMirrorUpdateToAllPlugins (AudioFilter& changedPlugin) override;

    /** Moves the track's plug-in automation at or after the time later by the amount,
        then, walking back from the last clip (in start order) while a clip's midpoint is
        at or after the time, moves those clips later by the amount too (start kept within
        0 .. Clip::maximumLength). Clips are not cut: callers split first when they need to.
    */
    void insertSpaceIntoTrack (double time, double amount) override;

    /** Clips and collection clips, sorted by start time. */
    int getNumItems() override;
    TrackItem* getItem (int index) override;
    int indexOfItem (const TrackItem*) override;
    int getIndexOfNextItemAt (double time) override;

    /** True for a clip of the clip list or a collection clip of this track. */
    bool containsItem (const TrackItem*) override;

    void addCollectionClip (CollectionClip*);
    void removeCollectionClip (CollectionClip*);

    /** The number of CLIP children of the track's tree. */
    int getNumClipStates() const;

    /** The latest finite end ("start" + "length") of the track's CLIP children, at least 0. */
    double getLatestClipEnd() const;

    /** Sorts the children of the track's tree: unlisted types, automation lanes, clips
        (by start), plug-ins, output devices, LFOs; stable, through the undo manager.
    */
    void sortTrackState();

    /** Sorts the children of a clip track's tree as sortTrackState does, through the given
        undo manager (or none).
    */
    static void sortChildren (juce::ValueTree& trackState, juce::UndoManager*);

    /** Sorts the children of the tree of a clip track still to be made, without undo, so
        that the track finds them in order: clips by the starts they hold once made (one
        out of range is brought into it, as the clip's constructor brings it).
    */
    static void sortChildrenBeforeLoading (juce::ValueTree& trackState);

    bool trackItemsDirty = false;

private:
    void refreshTrackItems();

    /** The audio clips in clip order with their times, the latest end among the clips up
        to each one and the earliest start among the clips from each one on, made in one
        pass over the clips when asked for after a change.
    */
    struct AudioClipSpans
    {
        std::vector<const AudioClipBase*> clips;
        std::vector<double> starts, ends, latestEndUpTo, earliestStartFrom;
        std::unordered_map<const AudioClipBase*, int> indexOfClip;
        bool upToDate = false;
    };

    void updateAudioClipSpans() const;

    std::unique_ptr<CollectionClipList> collectionClipList;
    std::unique_ptr<ClipList> clipList;
    juce::Array<TrackItem*> trackItems;

    juce::CriticalSection spansLock;
    mutable AudioClipSpans spans;

    JUCE_DECLARE_NON_COPYABLE (ClipTrack)
};

} // namespace quorvelle_engine
