#pragma once

#include <quorvelle_engine/model/clips/quorvelle_TrackItem.h>
#include <quorvelle_engine/project/quorvelle_Exportable.h>
#include <quorvelle_engine/utilities/quorvelle_CachedProperty.h>

namespace juce
{
    /** Lets a cached tree property hold a colour stored in its text form (eight hexadecimal
        digits, ARGB).
    */
    template <>
    struct VariantConverter<Colour>
    {
        static Colour fromVar (const var& v)    { return Colour::fromString (v.toString()); }
        static var toVar (const Colour& c)      { return c.toString(); }
    };
}

namespace quorvelle_engine
{

class ClipTrack;
class CollectionClip;
class AudioClipBase;
class AudioFilter;
class AudioFilterList;
class SelectionManager;

//==============================================================================
/** The base of every clip that sits on a clip track (wave, MIDI, step, edit and marker
    clips). A clip is the live object bound to one CLIP tree of a track tree.

    The tree is the truth: the common properties are cached in CachedProperty members
    that write through the edit's undo manager, and the clip listens to its own tree so
    that undo, redo and pasting reach it without extra code. The cached properties of a
    clip and of its derived classes share one tree listener (`cachedProperties`), which
    brings them up to date before the clip's own listener hears of a change.

    Clips are made only by the clip factory (createNewClip), which calls initialise() on
    every clip it returns. Clips live on the message thread.
*/
class Clip  : public TrackItem,
              public Exportable,
              public juce::ValueTree::Listener
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<Clip>;

    /** The kind of time a clip follows; the clip kinds that read it give the values
        their meaning (markers: bars and beats or absolute time).
    */
    using SyncType = int;
    static constexpr SyncType syncBarsBeats = 0;
    static constexpr SyncType syncAbsolute  = 1;

    /** The longest clip, in seconds (48 hours). */
    static constexpr double maximumLength = 172800.0;
    static constexpr double minimumSpeed = 0.01, maximumSpeed = 20.0;

    ~Clip() override;

    //==============================================================================
    juce::String getName() override                         { return clipName.get(); }
    Track* getTrack() const override;
    ClipTrack* getClipTrack() const noexcept                { return track; }
    bool isPartOfGroup() const override                     { return groupId.get().isValid(); }
    TrackItem* getGroupClip() const override;
    double getStartTime() const override                    { return start.get(); }
    double getLength() const override                       { return length.get(); }
    double getOffset() const override                       { return offset.get(); }

    /** The second construction stage, for the work that needs virtual operations. */
    virtual void initialise();

    /** Tells listeners, unfreezes the track and starts a deferred update of the clips
        linked to this one.
    */
    void changed() override;

    /** Re-reads the source project item's file; calls changed() when it differs. */
    virtual void updateSourceReference();

    /** Makes the clip play the file. When project items may change, the source item is
        pointed at the file when its own file is gone, else the clip takes the edit
        project's item for the file (made when there is none). When they may not, the
        clip takes the project's item for the file when there is one, and plays the file
        in any case. Nothing for the file it plays already.
    */
    void setSourceFile (const juce::File&, bool mayChangeProjectItems);

    /** The clip itself when it is an audio clip (wave and edit clips), else null: what a
        dynamic_cast would give, for the walks over every clip of an edit, at the cost of
        one call instead of a search of the class hierarchy.
    */
    virtual AudioClipBase* getAsAudioClip() noexcept        { return nullptr; }

    virtual bool isMidi() const = 0;
    virtual bool canGoOnTrack (ClipTrack&) = 0;
    virtual bool canRelinkMissingFile() = 0;

    /** A clip refers to no project item unless its class says otherwise. */
    void collectReferencedItems (juce::Array<ProjectItemID>&, juce::Array<double>&, juce::Array<double>&) override {}
    void replaceReferencedItem (int, const ProjectItemID&, double) override {}

    virtual double getMaxLength()                           { return maximumLength; }
    /** Appends the start, the start plus each rescaled mark point, and the end. */
    virtual void getNotableTimes (juce::Array<double>&);

    virtual bool supportsLooping() const                    { return false; }
    virtual bool isLooping() const                          { return false; }
    virtual bool beatBasedLooping() const                   { return false; }
    virtual void setNumberOfLoops (int)                     {}
    virtual void disableLooping()                           {}
    virtual double getLoopStartBeats() const                { return 0.0; }
    virtual double getLoopStart() const                     { return 0.0; }
    virtual double getLoopLengthBeats() const               { return 0.0; }
    virtual double getLoopLength() const                    { return 0.0; }
    virtual void setLoopRange (double, double)              {}
    virtual void setLoopRangeBeats (double, double)         {}

    virtual bool isMuted() const = 0;
    virtual void setMuted (bool)                            {}

    virtual void setSyncType (SyncType);
    SyncType getSyncType() const                            { return syncType.get(); }

    /** Limited to 0.01..20; written when it differs. */
    virtual void setSpeed (double);
    double getSpeedRatio() const                            { return speedRatio.get(); }

    /** Scales position, length and offset around a time; only audio, MIDI and step
        clips are scaled (audio clips not while they follow the tempo).
    */
    virtual void scaleAround (double time, double factor);

    virtual juce::Colour getColour() const                  { return colour.get(); }
    virtual juce::Colour getDefaultColour() const = 0;

    /** The colour a new clip of the kind takes: audio and edit clips red, MIDI and step
        clips green, markers orange.
    */
    static juce::Colour getDefaultClipColour (Type);

    virtual void clearTakes()                               {}
    virtual bool hasAnyTakes() const                        { return false; }
    virtual juce::StringArray getTakeDescriptions() const   { return {}; }
    virtual void setCurrentTake (int)                       {}
    virtual int getCurrentTake() const                      { return 0; }
    virtual int getNumTakes (bool includeComps) const       { juce::ignoreUnused (includeComps); return 0; }
    virtual bool isCurrentTakeComp() const                  { return false; }
    virtual void deleteAllUnusedTakes()                     {}
    /** Shows or hides the takes, resizing the track so that every take lane fits. */
    virtual void setShowingTakes (bool);
    bool isShowingTakes() const                             { return showingTakes.get(); }
    virtual juce::ReferenceCountedArray<Clip> unpackTakes()  { return {}; }

    /** Copies name, speed, source, colour, sync and take display from another clip,
        without undo. Position, group and link stay.
    */
    virtual void copySettingsFrom (const Clip&);

    /** Moves the clip to another clip track (or none), marking the folders above both. */
    virtual void setTrack (ClipTrack*);

    /** The source item's marked points, as clip-relative seconds. */
    virtual juce::Array<double> getRescaledMarkPoints() const;

    //==============================================================================
    // Plug-ins on the clip (only audio clips take any)

    /** Puts a plug-in at the end of the clip's list and selects it; false when the clip
        refuses it.
    */
    virtual bool addFilter (AudioFilter&, SelectionManager*)   { return false; }

    /** Appends every plug-in of the clip, each with a new reference. */
    virtual void collectFilters (juce::ReferenceCountedArray<AudioFilter>&) {}

    /** Hands a changed plug-in to each of the clip's plug-ins, which take its settings
        when they follow it.
    */
    virtual void forwardToClipFilters (AudioFilter& changedFilter);

    /** The clip's plug-in list, or null. */
    virtual AudioFilterList* getFilterList() const              { return nullptr; }

    /** Writes the current state of each of the clip's plug-ins into its tree. */
    virtual void flushPluginStates();

    /** Puts into a copy of the clip's tree, taken as the tree stands now, the default
        children that the clip (loaded without them) has not made yet, where making them
        would put them; anything else is left alone. The same for the clip's element in a
        document. Nothing for a clip that keeps all its children in its tree.
    */
    virtual void addUnmadeChildrenTo (juce::ValueTree& copyOfState) const       { juce::ignoreUnused (copyOfState); }
    virtual void addUnmadeChildrenTo (juce::XmlElement& elementOfState) const   { juce::ignoreUnused (elementOfState); }

    /** addUnmadeChildrenTo for every clip of the edit whose tree is copied in `copy` (a
        copy of a clip's, a track's or the edit's tree), found by its id.
    */
    static void addUnmadeChildrenToCopy (Edit&, juce::ValueTree& copy);

    //==============================================================================
    /** Sets start, length and offset: the length at most 172800 s, the offset at least 0,
        the start within 0..172800 minus the length. Writes only what differs.
    */
    void setPosition (double newStart, double newLength, double newOffset);

    double timeToContentBeat (double time) const;
    double contentBeatToTime (double beat) const;
    double getLengthInBeats() const;

    /** Renames the clip (nothing when the name is the same). */
    void setName (const juce::String&);

    /** Moves the clip to another track when it may go there (false when it may not). A
        frozen destination or the clip's own track move nothing.
    */
    bool moveToTrack (Track*);

    /** Takes the CLIP tree out of its parent, through the undo manager. */
    void removeFromParent();

    //==============================================================================
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override          {}
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override   {}
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override           {}
    void valueTreeParentChanged (juce::ValueTree&) override;

    //==============================================================================
protected:
    /** The one listener of the cached properties below and of those of derived classes;
        declared before the clip's tree handle, so that it hears of a change first.
    */
    CachedPropertyGroup cachedProperties;

public:
    juce::ValueTree state;
    CachedProperty<juce::Colour> colour { cachedProperties };
    bool initialised = false;
    bool updatingFromLinkedClip = false;
    CachedProperty<juce::String> clipName { cachedProperties };

protected:
    /** Binds the clip to its CLIP tree; the track gives the edit. */
    Clip (const juce::ValueTree&, ClipTrack&, ProjectItemID, Type);

    /** Marks every folder track that encloses the track, nearest first, as needing its
        collection clips rebuilt.
    */
    static void markEnclosingFolders (Track*);

    /** Stops the clip hearing of changes to its tree (a clip being destroyed). */
    void stopListeningToState();

    ClipTrack* track = nullptr;

public:
    CachedProperty<double> start { cachedProperties }, length { cachedProperties },
                           offset { cachedProperties }, speedRatio { cachedProperties };
    CachedProperty<ProjectItemID> sourceId { cachedProperties }, groupId { cachedProperties },
                                  linkId { cachedProperties };
    juce::File currentSourceFile;
    CachedProperty<SyncType> syncType { cachedProperties };
    CachedProperty<bool> showingTakes { cachedProperties };

private:
    /** Copies this clip's settings into the other clips of its link group that are of
        exactly the same class.
    */
    void updateLinkedClips();

    /** The clips of every clip track of the edit whose "linkId" is the given id. */
    juce::Array<Clip*> getClipsInLinkGroup (ProjectItemID) const;

    /** Coalesces the requests for a linked-clip update into one run on the message
        thread.
    */
    struct LinkedClipUpdater  : public juce::AsyncUpdater
    {
        explicit LinkedClipUpdater (Clip& c) : clip (c) {}
        void handleAsyncUpdate() override   { clip.updateLinkedClips(); }
        Clip& clip;
    };

    // Made when a linked clip first changes: each updater holds a message of its own, and
    // most clips are never linked.
    std::unique_ptr<LinkedClipUpdater> linkedClipUpdater;

    JUCE_DECLARE_NON_COPYABLE (Clip)
};

} // namespace quorvelle_engine
