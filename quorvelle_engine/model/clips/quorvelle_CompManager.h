#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>
#include <quorvelle_engine/utilities/quorvelle_ValueTreeAllEventListener.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFile.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioProxyGenerator.h>
#include <quorvelle_engine/project/quorvelle_ProjectItemID.h>

namespace quorvelle_engine
{

class SmartThumbnail;

class Clip;
class ClipTrack;
class Edit;
class Track;
class AudioClipBase;
class WaveAudioClip;
class MidiClip;
class MidiList;
class SelectionManager;

//==============================================================================
/** Keeps the comps of one clip that holds takes.

    The manager works on the clip's takes tree: "TAKES" of a wave clip, "COMPS" of a MIDI
    clip. Its "TAKE" children are the plain takes first and the comps after them; a comp
    is a "TAKE" with "isComp" set whose "COMPSECTION" children choose, for ranges of clip
    time, the take that plays there (-1 for silence). Section i covers the times from the
    end of section i-1 (0 for the first) up to its own "endTime".

    Times are clip times: seconds from the clip's start for audio (the recorded material
    begins at minus the clip's offset), beats of the clip's content for MIDI.

    Edits of the takes tree reach triggerCompRender 10 ms after the last one, once no
    mouse button is held, so that a drag rebuilds the comp once. Message thread only.
*/
class CompManager  : public juce::SingleThreadedReferenceCountedObject,
                     public juce::ValueTree::Listener
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<CompManager>;

    ~CompManager() override;

    //==============================================================================
    /** Brings the cached take times and the last built comp up to date with the clip;
        the clip calls it whenever it takes the manager from the factory.
    */
    virtual void initialise();

    /** A number that changes whenever the content of the take changes. */
    virtual juce::int64 getTakeHash (int takeIndex) const = 0;

    /** The take's length in its own time (source seconds for audio, beats for MIDI). */
    virtual double getTakeLength (int takeIndex) const = 0;

    /** The clip's content offset in clip time. */
    virtual double getOffset() const = 0;

    /** The clip's loop length in clip time, used while the clip loops. */
    virtual double getLoopLength() const = 0;

    /** True when the takes follow the edit's tempo. */
    virtual bool isBeatBased() const = 0;

    /** The tempo of the takes in beats per minute. */
    virtual double getSourceTempo() const = 0;

    /** A text about the limits of comp editing for this clip; empty when there are none. */
    virtual juce::String getWarning()                       { return {}; }

    /** 0..1 while the current comp's result is being built, else 1. */
    virtual float getRenderProgress() const                 { return 1.0f; }

    /** Drops whatever is cached for building comps. */
    virtual void discardCachedData()                        {}

    /** Rebuilds the comped result of the current comp when it changed. */
    virtual void triggerCompRender() = 0;

    /** Makes the comp at the take index the clip's only material. */
    virtual void flatten (SelectionManager*, int takeIndex, bool deleteSourceFiles) = 0;

    /** Replaces the current comp's sections by those of a copied comp tree. */
    virtual juce::ValueTree pasteComp (const juce::ValueTree&) { return {}; }

    /** The clip component to repaint while a comp result is being built. */
    virtual void setStripToUpdate (juce::Component*)        {}

    /** Appends a new comp and makes it the current take. */
    virtual juce::ValueTree addNewComp() = 0;

    //==============================================================================
    /** The index of the first comp, or the number of children when none is a comp. */
    int getNumTakes() const;

    /** The "isComp" of the child at the index; false outside the tree. */
    bool isTakeComp (int takeIndex) const;

    /** A change detector for the result of the take: its take hash mixed with every
        section's take and length; -1 outside the tree.
    */
    juce::int64 getCompHash (int takeIndex) const;

    /** A new comp of one silent section over the longest take, not yet added anywhere. */
    juce::ValueTree createEmptyComp() const;

    //==============================================================================
    // Sections of the current comp.

    /** Clip times over which sections may lie: from -offset over the loop length while
        the clip loops, else over the longest take.
    */
    juce::Range<double> getCompRange() const;

    /** The range of a section: from the end of the one before (0 for the first) to its
        own end, never reversed; empty when the comp or the section does not exist.
    */
    juce::Range<double> getSectionTimes (int compIndex, int sectionIndex) const;

    /** The current comp's first section ending after the time (an invalid tree after the
        last); when the current take is no comp, that take's own tree.
    */
    juce::ValueTree findSectionAtTime (double time) const;

    /** The first section whose end lies in the range and that meets the take (either it
        or the next section plays it; any section for take -1). edgeStartsTake tells
        whether the next section plays the take (for -1: is silent). -1 when none.
    */
    int findSectionEdge (juce::Range<double>, int takeIndex, bool& edgeStartsTake) const;

    /** A click on a take's lane: the section under the time plays the take; with no
        comp current, the take becomes the current one.
    */
    void setTakeAtTime (int takeIndex, double time);

    /** A shift-click: the section under the time goes or falls silent. */
    void removeSectionAtTime (int takeIndex, double time);

    /** Inserts a section of the take ending at the time (making a comp first when none
        is current); its index, or -1.
    */
    int addSection (int takeIndex, double time);

    /** Splits the section under the time there; the index of the first half, or -1. */
    int splitSectionAtTime (double time);

    /** Drags the end of a section; sections it sweeps over go. The section's new index. */
    int moveSectionEndTime (int sectionIndex, double time);

    /** Drags a whole section so that it ends at the time. The section's new index. */
    int moveSection (int sectionIndex, double time);

    /** Removes the sections lying wholly inside the range, or of zero length, apart from
        the one to keep; the number removed.
    */
    int removeSectionsWithin (int compIndex, juce::Range<double>, int sectionToKeep);

    /** Repairs the current comp: drops sections outside the comp range, cuts the last
        one at its end and sorts them by end time.
    */
    void tidyComp();

    //==============================================================================
    juce::ValueTree takesTree;
    int lastCompIndex = -1;
    juce::int64 lastCompHash = 0;
    double maxTakeLength = 0.0;
    double sourceToEditRatio = 1.0;
    double lastOffset = 0.0;
    double lastSourceToEditRatio = 1.0;
    static constexpr double minimumSectionLength = 0.01;
    Clip& clip;
    bool crossesTempoChange = false;

    //==============================================================================
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override;
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override;
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override  {}
    void valueTreeParentChanged (juce::ValueTree&) override                {}
    void valueTreeRedirected (juce::ValueTree&) override                   {}

    /** Turns every change of the takes tree into one call of triggerCompRender, 10 ms
        after the last change and not while a mouse button is held.
    */
    class RenderTrigger  : private ValueTreeAllEventListener,
                           private juce::Timer
    {
    public:
        explicit RenderTrigger (CompManager&);
        ~RenderTrigger() override;

        void valueTreeChanged() override;
        void timerCallback() override;

        static constexpr int delayMs = 10;

    private:
        CompManager& owner;
    };

    RenderTrigger& getRenderTrigger() noexcept              { return *renderTrigger; }

protected:
    CompManager (Clip&, const juce::ValueTree& takesTree);

    /** Re-reads the longest take and the ratio of take time to clip time. */
    void refreshTakeTimes();

    /** Keeps the sections on the same material after the clip's offset or speed changed. */
    void rescaleSections();

    /** The takes-tree child at the clip's current take when it is a comp, else invalid. */
    juce::ValueTree getCurrentComp() const;

    /** Registers with the clip's tree only while the clip has takes. */
    void updateClipStateListener();

    juce::UndoManager* getUndoManager() const;

private:
    std::unique_ptr<RenderTrigger> renderTrigger;
    bool listeningToClip = false;

    JUCE_DECLARE_NON_COPYABLE (CompManager)
};

//==============================================================================
/** Hands out the one comp manager of each clip with takes. The list does not own the
    managers; each adds itself when made and removes itself when deleted.
*/
class CompFactory  : public juce::DeletedAtShutdown
{
public:
    ~CompFactory() override;

    JUCE_DECLARE_SINGLETON (CompFactory, false)

    /** The clip's listed manager, else a new one (not initialised): a WaveCompManager
        for a wave clip, a MidiCompManager for a MIDI clip; null for other clips. Use
        the clip's own getCompManager, which initialises it.
    */
    CompManager::Ptr getCompManager (Clip&);

    void addManager (CompManager*);
    void removeManager (CompManager*);
    int getNumManagers() const;

    CompFactory() = default;

private:
    juce::CriticalSection lock;
    juce::Array<CompManager*> managers;

    JUCE_DECLARE_NON_COPYABLE (CompFactory)
};

//==============================================================================
/** The comp manager of a wave clip. A comp that is the clip's current take is rendered
    in the background into its comp file, named after the comp hash, and the clip plays
    that file like one of its takes. Flattening turns the comp file into a project item
    and the clip's only take.
*/
class WaveCompManager  : public CompManager,
                         private juce::Timer
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<WaveCompManager>;

    WaveCompManager (WaveAudioClip&, const juce::ValueTree& takesTree);
    ~WaveCompManager() override;

    juce::int64 getTakeHash (int takeIndex) const override;
    double getTakeLength (int takeIndex) const override;
    double getOffset() const override;
    double getLoopLength() const override;
    bool isBeatBased() const override;
    double getSourceTempo() const override;
    juce::String getWarning() override;
    float getRenderProgress() const override;
    void triggerCompRender() override;
    void flatten (SelectionManager*, int takeIndex, bool deleteSourceFiles) override;
    juce::ValueTree pasteComp (const juce::ValueTree&) override;
    void setStripToUpdate (juce::Component*) override;
    juce::ValueTree addNewComp() override;

    /** "comp_" + the clip's id in file-name form + "_" + the hash in hexadecimal, in the
        edit's temporary folder.
    */
    static AudioFile getCompFile (const AudioClipBase&, juce::int64 hash);

    /** Where a flattened comp goes: beside the first take's file, named after it. */
    juce::File getFlattenedCompFile (int compIndex) const;

    /** The file of the take's project item; empty when there is none. */
    AudioFile getSourceFileForTake (int takeIndex) const;

    /** Keeps one thumbnail per take for the take lanes drawn on the component: a take
        without a file gets an empty entry, a take without an entry a new thumbnail of its
        file, and an entry whose file is no longer the take's is made anew for the take's
        file and repaints the component.
    */
    void updateThumbnails (juce::Component&, juce::OwnedArray<SmartThumbnail>&) const;

    /** The file of the current comp's result (empty until the first render step). */
    const AudioFile& getCurrentCompFile() const noexcept    { return compFile; }

    /** True while a flatten waits for the comp file. */
    bool isFlattenPending() const noexcept                  { return flattenRetrier != nullptr; }

    static constexpr int renderDelayMs = 500, updaterIntervalMs = 40, flattenRetryMs = 100;

    /** The render step, run 500 ms after the last triggerCompRender. */
    void timerCallback() override;

    WaveAudioClip& waveClip;

private:
    AudioFile compFile;

    struct FlattenRetrier  : public juce::Timer
    {
        FlattenRetrier (WaveCompManager& o, SelectionManager* s, int t, bool d)
            : owner (o), selectionManager (s), takeIndex (t), deleteSourceFiles (d) {}
        void timerCallback() override;

        WaveCompManager& owner;
        SelectionManager* selectionManager;
        int takeIndex;
        bool deleteSourceFiles;
    };

    struct CompUpdater  : public juce::Timer
    {
        explicit CompUpdater (WaveAudioClip& c) : clip (c) {}
        void timerCallback() override;

        WaveAudioClip& clip;
        juce::WeakReference<juce::Component> strip;
        AudioFile file;
        bool finished = false;
    };

    std::unique_ptr<FlattenRetrier> flattenRetrier;
    CompUpdater compUpdater;

    void beginCompGeneration (int takeIndex);

    JUCE_DECLARE_NON_COPYABLE (WaveCompManager)
};

//==============================================================================
/** What a comp render needs, copied on the message thread when the job is made. */
struct CompRenderContext
{
    juce::Array<ProjectItemID> takes;
    juce::ValueTree comp;
    double sourceToEditRatio = 1.0;
    double offset = 0.0;
    double maxTakeLength = 0.0;
    double crossfadeLength = 0.02;
};

/** Renders a comp of an audio clip into its comp file: each section plays its take over
    its time, neighbours overlapping by the crossfade length with convex fades. The file
    lies in the takes' own time and is as long as the longest take.
*/
class CompGeneratorJob  : public AudioProxyGenerator::GeneratorJob
{
public:
    CompGeneratorJob (const AudioFile& target, std::unique_ptr<CompRenderContext>);
    ~CompGeneratorJob() override;

    bool render() override;

    static constexpr int blockSize = 32768, bufferSize = 33024;

private:
    std::unique_ptr<CompRenderContext> context;

    JUCE_DECLARE_NON_COPYABLE (CompGeneratorJob)
};

//==============================================================================
/** The comp manager of a MIDI clip. Its takes tree is the clip's "COMPS", one "TAKE" per
    take list at the same index; a comp is a take of its own whose list is assembled,
    section by section, from copies of the chosen takes' notes and events.
*/
class MidiCompManager  : public CompManager
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<MidiCompManager>;

    MidiCompManager (MidiClip&, const juce::ValueTree& takesTree);
    ~MidiCompManager() override;

    void initialise() override;
    juce::int64 getTakeHash (int takeIndex) const override;
    double getTakeLength (int takeIndex) const override;
    double getOffset() const override                       { return 0.0; }
    double getLoopLength() const override;
    bool isBeatBased() const override                       { return false; }
    double getSourceTempo() const override                  { return 1.0; }
    void discardCachedData() override;
    void triggerCompRender() override;
    void flatten (SelectionManager*, int takeIndex, bool deleteSourceFiles) override;
    juce::ValueTree addNewComp() override;

    /** The looped copy of a take's list, made on first use while the clip loops and kept
        until the clip's timing changes; null when the clip has no list at that index.
        The comp build reads takes through it, and the strip draws its take bands from it.
    */
    const MidiList* getLoopedTakeCopy (int takeIndex);

    /** Told by the clip when the events of one of its lists changed: the looped copies
        are made again at their next use (not while the comp itself is being filled).
    */
    void takeContentChanged() noexcept;

    MidiClip& midiClip;

private:
    juce::OwnedArray<MidiList> loopedTakeCopies;
    bool loopedCopiesStale = false, fillingComp = false;

    void createComp (int compIndex);

    JUCE_DECLARE_NON_COPYABLE (MidiCompManager)
};

//==============================================================================
/** The track that unpacking a clip's takes puts the next take on: the audio track at
    trackIndex in the list of all the edit's tracks, unless toNewTracks asks for new ones,
    else a new audio track after the previous one, in the previous one's folder; null when
    none could be made.
*/
ClipTrack* getTrackForUnpackedTake (Edit&, const juce::Array<Track*>& allTracks, int trackIndex,
                                    bool toNewTracks, Track& previous);

} // namespace quorvelle_engine
