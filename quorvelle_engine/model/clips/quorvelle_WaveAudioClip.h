#pragma once

#include <quorvelle_engine/model/clips/quorvelle_AudioClipBase.h>
#include <quorvelle_engine/model/clips/quorvelle_CompManager.h>

#include <optional>

namespace quorvelle_engine
{

/** The clip that plays an audio file of a project. Made by the clip factory for a CLIP
    tree of type "wave".

    A clip recorded several times over one range holds each pass as a take: a "TAKE" of
    its "TAKES" child naming the pass's project item by "mediaId". The current take is
    the one whose item is the clip's source (the last when several match). Comps of the
    takes follow the recorded takes in the same list; a comp that is current plays its
    rendered comp file (see WaveCompManager).
*/
class WaveAudioClip  : public AudioClipBase
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<WaveAudioClip>;

    WaveAudioClip (const juce::ValueTree&, ProjectItemID, ClipTrack&);
    ~WaveAudioClip() override;

    juce::String getSelectableDescription() override;
    bool canRelinkMissingFile() override            { return true; }

    /** The length of the current file in seconds, cached until the source changes; 0
        for a file that cannot be read.
    */
    double getSourceLength() const override;

    /** The source item's file. */
    juce::File getOriginalFile() const override;

    /** True for a reversed or warped clip, or one with effects, whose source can be
        read: it plays a render.
    */
    bool needsRenderedFile() const override;

    /** The path hash of the original file, with 768 mixed in while reversed and the
        effect chain's hash while the clip has effects.
    */
    juce::int64 getHash() const override;

    /** The job that writes the clip's render file: the effect chain's steps, or the
        reversed source; a job already registered for the file is shared. Null when
        the clip has nothing to render.
    */
    RenderManager::Job::Ptr createRenderJob (const AudioFile& destination) override;

    /** "Rendering effects: 43%" and the like while the clip waits for its render. */
    juce::String getRenderStatusText() const override;

    /** True while the clip has an effect chain it may use. */
    bool hasUsableClipEffects() const;

    /** Sets a missing time signature from the edit's at the clip's start, and a missing
        beat count from the source length at the tempo there.
    */
    void fillLoopInfoFromSource() override;

    /** Sets the numerator or denominator of a "LOOPINFO" tree that is 0 (or missing) from
        the time signature at the time, as a wave clip starting then fills its own: for a
        loading edit, which fills its wave clips' trees before anything listens to them.
    */
    static void fillTimeSignature (juce::ValueTree& loopInfoState, const TempoSequence&, double startTime);

    /** The time at which a loading edit gives a wave clip's tree (a "CLIP" of an audio
        track) its time signature: its start, where that is a time a clip can start at;
        else nothing, and the clip is left without.
    */
    static std::optional<double> getTimeSignatureStart (const juce::ValueTree& clipState);

    /** The same for a clip's tree whose start has been read already (a clip made from it
        holds it), so that it is not read from its text again.
    */
    static std::optional<double> getTimeSignatureStart (const juce::ValueTree& clipState, double start);

    void markSourceChanged() override;
    void copySettingsFrom (const Clip&) override;
    void initialise() override;

    /** Plays the current comp's file when a comp is current, else the source item's. */
    void updateSourceReference() override;

    //==============================================================================
    // Takes.
    /** Appends a take playing the item (recording adds one per pass). */
    void addTake (ProjectItemID);

    /** The ids of all takes and comps in order. */
    juce::Array<ProjectItemID> getTakes() const;

    bool hasAnyTakes() const override;
    int getCurrentTake() const override;

    /** Makes the take (clamped to the list) the source. A take whose item is gone is
        removed and the take that moves into its place is tried next.
    */
    void setCurrentTake (int) override;

    int getNumTakes (bool includeComps) const override;
    bool isCurrentTakeComp() const override;

    /** "1. name", "2. <Deleted>" for a take whose item is gone, "3. Comp #1". */
    juce::StringArray getTakeDescriptions() const override;

    /** Drops every take; the clip keeps playing its current source. */
    void clearTakes() override;

    void deleteAllUnusedTakes() override            { deleteAllUnusedTakes (nullptr, true, false); }

    /** Removes the takes no clip of the edit uses, optionally deleting their files,
        after asking when showWarning is set; with a comp current the question is
        whether to flatten it instead.
    */
    void deleteAllUnusedTakes (SelectionManager*, bool showWarning, bool deleteSourceFiles);

    juce::ReferenceCountedArray<Clip> unpackTakes() override   { return unpackTakes (false); }

    /** One new clip per recorded take, on the tracks below this clip's (new audio tracks
        where there are none, or always with toNewTracks). The clip itself stays.
    */
    juce::ReferenceCountedArray<Clip> unpackTakes (bool toNewTracks);

    void collectReferencedItems (juce::Array<ProjectItemID>&, juce::Array<double>& firstTimesUsed,
                                 juce::Array<double>& lengthsUsed) override;
    void replaceReferencedItem (int index, const ProjectItemID&, double newStartTime) override;

    /** The clip's comp manager, made when the clip has takes; null otherwise. */
    WaveCompManager* getCompManager();

    /** Also true for the current comp's file, which stays in use while the clip plays a
        render made from it (a reversed clip, clip effects).
    */
    bool usesFile (const AudioFile&) const override;

    //==============================================================================
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override;
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override;
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override;

private:
    mutable double cachedSourceLength = 0.0;
    mutable juce::int64 cachedSourceHash = 0;
    mutable int cachedCurrentTake = -2;
    WaveCompManager::Ptr compManager;
    bool selectingTake = false;

    juce::ValueTree getTakesTree() const;
    void setCurrentTakeAndRetry (int index, int passesLeft);

    JUCE_DECLARE_NON_COPYABLE (WaveAudioClip)
};

} // namespace quorvelle_engine
