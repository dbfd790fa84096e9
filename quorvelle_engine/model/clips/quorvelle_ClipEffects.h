#pragma once

#include <quorvelle_engine/model/clips/quorvelle_AudioClipBase.h>
#include <quorvelle_engine/utilities/quorvelle_ValueTreeObjectList.h>
#include <quorvelle_engine/utilities/quorvelle_ValueTreeAllEventListener.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFile.h>

namespace quorvelle_engine
{

class Edit;
class ClipEffects;
class SelectionManager;
class AutomatableEditElement;
class AudioNode;

//==============================================================================
/** The kinds of clip effect, by their "type" text:
    1 "volume", 2 "fadeInOut", 3 "tapeStartStop", 4 "stepVolume", 5 "pitchShift",
    6 "warpTime", 7 "normalise", 8 "makeMono", 9 "reverse", 10 "invert", 11 "filter".
    0 stands for a missing or unknown text.
*/
enum ClipEffectKind
{
    none = 0,
    volume,
    fadeInOut,
    tapeStartStop,
    stepVolume,
    pitchShift,
    warpTime,
    normalise,
    makeMono,
    reverse,
    invert,
    filter
};

/** The hash of a tree's type, its place under its parent, its property values (not
    their names) and, recursively, its children.
*/
juce::int64 hashStateTree (juce::int64 seed, const juce::ValueTree&);

//==============================================================================
/** The stretch of a clip that its effects work on, in clip seconds; multiplied by
    speedRatio the times become positions in the source audio.
*/
struct ClipEffectRenderTimeInfo
{
    explicit ClipEffectRenderTimeInfo (ClipEffects&);

    double start = 0.0, end = 0.0, speedRatio = 1.0;
};

//==============================================================================
/** One offline transformation in a clip's effect chain, made from an "EFFECT" tree.

    Each effect renders the output of the effect before it (the clip's source for the
    first) into a result file of its own in the edit's temporary folder, named by the
    hash of the chain up to it, so that an unchanged result is reused. Any change of
    its tree stops the clip's running render and (after the list's settling time)
    invalidates the results. Message thread only; its render jobs copy what they need.
*/
class ClipEffect  : public ValueTreeAllEventListener
{
public:
    ClipEffect (const juce::ValueTree& effectState, ClipEffects&);
    ~ClipEffect() override;

    //==============================================================================
    class ClipEffectRenderJob;

    /** A change anywhere in the effect's tree: stops the clip's render and restarts the
        list's settling timer.
    */
    void valueTreeChanged() override;

    /** The step that renders the source into getResultFile, or null. */
    virtual juce::ReferenceCountedObjectPtr<ClipEffectRenderJob> createRenderJob (const AudioFile& source,
                                                                                  double sourceLength) = 0;

    virtual bool hasPropertyPanel() const               { return false; }
    virtual void showProperties (SelectionManager&)     {}

    /** Called after the effect's cached result file was cleared. */
    virtual void inputChanged()                         {}

    /** Writes live state into the tree before saving. */
    virtual void writeStateToTree()                     {}

    /** The hash of this effect alone. */
    virtual juce::int64 getOwnHash();

    //==============================================================================
    /** The hash of the chain up to and including this effect. */
    juce::int64 getHash();

    /** "clip_<clip id>_<chain hash in hex>.wav" in the edit's temporary folder. */
    AudioFile getResultFile();

    /** Forgets the cached result file (the next getResultFile computes it again). */
    void clearResultFile();

    AudioClipBase& getClip() const noexcept;

    //==============================================================================
    static ClipEffectKind parseEffectType (const juce::var& typeText);
    static juce::var effectTypeText (ClipEffectKind);
    static juce::String getEffectTypeLabel (ClipEffectKind);
    static void fillEffectTypeMenu (juce::PopupMenu&);

    /** The plug-in chooser's mode for clip plug-ins: no instruments, no racks. */
    static constexpr int clipPluginChooserMode = 2;

    /** Adds a new effect's state to "EFFECTS" at the index (-1 or past the end
        appends), through the edit's undo manager. For a plug-in effect the user first
        picks the plug-in in the application's chooser (clip mode) and the effect holds
        its state; when the user picks nothing, nothing is added, and an empty "EFFECTS"
        goes from the clip together with its "effectsVisible".
    */
    static void insertNewEffectState (Edit&, juce::ValueTree effectsState, ClipEffectKind, int insertIndex);

    /** The object for an "EFFECT" tree, or null when its type is unknown. */
    static std::unique_ptr<ClipEffect> create (const juce::ValueTree& effectState, ClipEffects&);

    Edit& edit;
    juce::ValueTree state;
    ClipEffects& clipEffects;

protected:
    /** The list's shared timing of the clip. */
    const ClipEffectRenderTimeInfo& getRenderTimeInfo() const;

    /** The node every node-based effect renders its source through: the whole source
        from time 0, at speed 1, both channels.
    */
    static AudioNode* createSourceNode (const AudioFile& source, double sourceLength);

private:
    AudioFile destinationFile;

    JUCE_DECLARE_NON_COPYABLE (ClipEffect)
};

//==============================================================================
/** One step of an effect chain: reads its source file and writes the effect's result.
    setUpRender once, renderNextBlock until it returns true, completeRender once, all on
    one pool thread.
*/
class ClipEffect::ClipEffectRenderJob  : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ClipEffectRenderJob>;

    ClipEffectRenderJob (const AudioFile& destination, const AudioFile& source)
        : destinationFile (destination), sourceFile (source) {}

    ~ClipEffectRenderJob() override = default;

    /** True when the step can run. */
    virtual bool setUpRender() = 0;

    /** True when the step has finished (successfully or not). */
    virtual bool renderNextBlock() = 0;

    /** True when the step's result is valid. */
    virtual bool completeRender() = 0;

    const AudioFile destinationFile, sourceFile;
    std::atomic<float> progress { 0.0f };

    /** The metadata of a source that a WAV render keeps: all of it, unless it came from
        an AIFF file.
    */
    static juce::StringPairArray getMetadataToKeep (const AudioFileInfo&);

    JUCE_DECLARE_NON_COPYABLE (ClipEffectRenderJob)
};

//==============================================================================
/** The ordered chain of one clip's effects, kept in step with the clip's "EFFECTS"
    tree. Changes of the chain settle for 500 ms (and while any RenderHold lives) before
    the cached results are invalidated and the listeners hear effectChainChanged.
*/
class ClipEffects  : public ValueTreeObjectList<ClipEffect>,
                     private juce::Timer
{
public:
    ClipEffects (const juce::ValueTree& effectsState, AudioClipBase&);
    ~ClipEffects() override;

    /** Hears the chain's changes (the clip-effect editors). Called from the last
        registered to the first.
    */
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void effectChainChanged() {}
        virtual void effectAdded (ClipEffect*) {}
        virtual void effectRemoved (ClipEffect*) {}
        virtual void effectsReordered() {}
        virtual void clipSourceChanged() {}
    };

    void addListener (Listener* l)          { listeners.addIfNotAlreadyThere (l); }
    void removeListener (Listener* l)       { listeners.removeFirstMatchingValue (l); }

    /** Calls a function for every listener, the last registered first. */
    void callListeners (const std::function<void (Listener&)>&);

    /** Kept alive while a user is still changing a value: the list's timer waits. */
    class RenderHold
    {
    public:
        explicit RenderHold (ClipEffects&);
        ~RenderHold();

    private:
        juce::WeakReference<ClipEffects> list;
        JUCE_DECLARE_NON_COPYABLE (RenderHold)
    };

    /** The hash of the whole chain (the last effect's), -1 for an empty list. */
    juce::int64 getHash();

    /** The effects, in chain order. */
    const juce::Array<ClipEffect*>& getEffects() const noexcept     { return objectArray; }

    /** The shared timing of the clip, made on first use. */
    const ClipEffectRenderTimeInfo& getRenderTimeInfo();

    /** Clears the cached hash and every effect's result file. */
    void invalidateCachedFiles();

    /** Stops the clip's running render job, whose result the changed chain no longer
        wants; the clip lets go of it first, so that it is not taken for a failed render.
    */
    void cancelClipRender();

    /** Restarts the 500 ms settling timer. */
    void restartTimer()                     { startTimer (settleTimeMs); }
    bool isSettling() const                 { return isTimerRunning(); }
    int getNumRenderHolds() const noexcept  { return renderHoldCount; }

    /** The hash of an effect's plug-in: its index, and its parameters' values or
        automation points.
    */
    static juce::int64 hashFilter (const juce::ValueTree& effectState, const AutomatableEditElement&);

    /** Runs the settling timer's work at once (tests and the timer). */
    void timerCallback() override;

    AudioClipBase& clip;
    juce::ValueTree state;

    static constexpr int settleTimeMs = 500;

private:
    bool isSuitableChild (const juce::ValueTree&) const override;
    ClipEffect* createNewObject (const juce::ValueTree&) override;
    void destroyObject (ClipEffect*) override;
    void objectWasAdded (ClipEffect*) override;
    void objectWasRemoved (ClipEffect*) override;
    void objectsWereReordered() override;

    /** Watches the clip's timing: a change of it changes what the effects render. */
    struct ClipPropertyWatcher  : public juce::ValueTree::Listener,
                                  public juce::AsyncUpdater
    {
        ClipPropertyWatcher (ClipEffects&, const juce::ValueTree& clipState);
        ~ClipPropertyWatcher() override;

        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
        void handleAsyncUpdate() override;

        ClipEffects& owner;
        juce::ValueTree clipState;
    };

    juce::Array<Listener*> listeners;
    std::unique_ptr<ClipPropertyWatcher> clipPropertyWatcher;
    std::unique_ptr<ClipEffectRenderTimeInfo> renderTimeInfo;
    juce::int64 cachedHash = -1;
    int renderHoldCount = 0;

    void clearResultFiles();

    JUCE_DECLARE_WEAK_REFERENCEABLE (ClipEffects)
    JUCE_DECLARE_NON_COPYABLE (ClipEffects)
};

} // namespace quorvelle_engine
