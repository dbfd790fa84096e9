#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>
#include <quorvelle_engine/selection/quorvelle_ReferenceCountedSelectable.h>
#include <quorvelle_engine/model/automation/quorvelle_AutomatableEditElement.h>
#include <quorvelle_engine/project/quorvelle_ProjectItemID.h>
#include <quorvelle_engine/project/quorvelle_Exportable.h>
#include <quorvelle_engine/utilities/quorvelle_ValueTreeObjectList.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_AudioNode.h>

#include <atomic>

namespace quorvelle_engine
{

class Edit;
class Track;
class Clip;
class AudioFilterList;

//==============================================================================
/** What every plug-in constructor receives. */
struct AudioFilterCreationInfo
{
    AudioFilterCreationInfo (Edit& e, const juce::ValueTree& s, bool isNew, bool inProcess = true)
        : edit (e), state (s), isNewPlugin (isNew), secondFlag (inProcess) {}

    Edit& edit;

    /** The plug-in's FILTER tree. */
    juce::ValueTree state;

    /** True when the plug-in is made with a fresh state, false when it is rebuilt from a
        stored one.
    */
    bool isNewPlugin = false;

    /** Where an external plug-in's instance is made: true in this process. Only the
        external plug-in wrapper reads it; every creator sets it.
    */
    bool secondFlag = true;
};

//==============================================================================
/** The base of every plug-in the engine runs: the built-in plug-ins, racks and the
    wrapper of external plug-ins.

    A plug-in mirrors one FILTER tree of its edit. It is reference counted and shared:
    the edit's plug-in cache, the plug-in list that holds its tree and every playback
    node that plays it keep references. It is made through the edit's AudioFilterCache,
    never directly by the code that uses it.

    Subclasses answer the pure virtual questions, process audio in applyToBuffer (on the
    audio thread: no allocation, no locks the message thread holds for long, no file
    access) and keep their settings in properties of `state`.
*/
class AudioFilter  : public ReferenceCountedSelectable,
                     public AutomatableEditElement,
                     public Exportable,
                     protected juce::ValueTree::Listener
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<AudioFilter>;

    explicit AudioFilter (AudioFilterCreationInfo);
    ~AudioFilter() override;

    //==============================================================================
    // Selectable, identity and state

    juce::String getSelectableDescription() override = 0;

    /** Tells the listeners and hands the plug-in to the edit's set of changed plug-ins. */
    void changed() override;

    /** Run once when the last reference goes: drops the quick-control parameter and the
        parameter tree.
    */
    virtual void selectableAboutToBeDeleted();

    /** Completes the set-up of a plug-in once it has been made. */
    virtual void initialiseFully() {}

    /** Writes run-time state (e.g. an external instance's chunk) into `state`. */
    virtual void flushPluginStateToValueTree() {}

    /** Copies the plug-in's own settings from a tree (a pasted or restored state). */
    virtual void restorePluginStateFromValueTree (const juce::ValueTree&) {}

    /** Writes run-time state into `state` without the undo manager, as the tree leaves the
        edit in an undoable step (or through an undo): the step holds the very tree, so its
        undo (or the redo) brings the plug-in back with the state it had when it left. A
        write through the undo manager in the same step would be undone after the tree
        came back, and put an older state in.
    */
    virtual void keepStateInLeavingTree() {}

    /** Records at once, as an undo step of its own, a change of run-time state made by
        hand that is still waiting to be recorded; called before an undo or a redo.
    */
    virtual void recordPendingStateChange() {}

    virtual juce::String getName() = 0;

    /** The type name that the state's "type" holds. */
    virtual juce::String getPluginType() = 0;

    virtual juce::String getVendor()                        { return "Quorvelle"; }
    virtual juce::String getShortName()                     { return getName(); }
    virtual juce::String getTooltip()                       { return getName() + "$genericfilter"; }

    /** Disabling is refused (the plug-in stays enabled) when canBeDisabled answers false. */
    virtual void setEnabled (bool);
    bool isEnabled() const noexcept                         { return enabled.get(); }

    /** Bypasses the plug-in while the edit's low-latency monitoring lists it, without
        touching its own enabled state: that is the user's, saved with the edit and changed
        through the undo history, whereas the bypass lasts only while the mode is on.
        Refused (the plug-in plays on) when canBeDisabled answers false.
    */
    void setBypassedForLowLatency (bool);
    bool isBypassedForLowLatency() const noexcept           { return lowLatencyBypass.load(); }

    /** Whether the plug-in processes what it is given: enabled by the user and not
        bypassed for low-latency monitoring. Any thread.
    */
    bool isEnabledForPlayback() const noexcept              { return enabled.get() && ! lowLatencyBypass.load(); }

    //==============================================================================
    // Playback

    /** Prepares the plug-in for playback at the info's sample rate and block size. */
    virtual void initialiseFilter (const AudioNodePrepareInfo&) = 0;

    /** Called instead of initialiseFilter when a further node prepares the plug-in with an
        unchanged sample rate and block size.
    */
    virtual void reinitialiseFilter (const AudioNodePrepareInfo&) {}

    /** Releases the playback resources; called when the last node lets the plug-in go. */
    virtual void deinitialiseFilter() = 0;

    /** Clears the processing state (delay lines, envelopes) after a jump. */
    virtual void resetFilter() {}

    /** Processes the block in place (audio thread). */
    virtual void applyToBuffer (const AudioRenderContext&) = 0;

    /** For a block whose input left steady gains unapplied (`gains`): processes it as
        applyToBuffer would process the block with the gains applied, and leaves in
        `gains` the gains still to apply to the result; true then. False, with nothing
        touched, for a plug-in that needs the block as it is: its caller applies the
        gains and calls applyToBuffer. By default false.
    */
    virtual bool applyToBufferLeavingGains (const AudioRenderContext&, TrailingGains&)     { return false; }

    /** True for a plug-in whose processing never throws: the built-in ones that only
        scale, measure or filter (the equaliser and the compressor among them), and the
        hosted ones, whose wrapper catches what an instance throws. Its node then keeps no copy of each block to give back after a throw (a
        throw all the same leaves the block silent). False by default.
    */
    virtual bool neverThrowsWhileProcessing()               { return false; }

    /** Called by the plug-in's node before each block, before any node renders. */
    virtual void prepareForNextBlock (const AudioRenderContext&) {}

    /** By default the number of output channel names. */
    virtual int getNumOutputChannels (int numInputChannels);

    /** By default true while any parameter is automated. */
    virtual bool producesAudioWithoutInput()                { return hasActiveAutomation(); }

    virtual bool noTail()                                   { return true; }

    /** Appends the names of the input and output channels to the lists given; by
        default "Left" and "Right" to each.
    */
    virtual void getChannelNames (juce::StringArray* inputNames, juce::StringArray* outputNames);

    virtual bool takesAudioInput()                          { return ! isInstrument(); }
    virtual bool takesMidiInput()                           { return false; }
    virtual bool isInstrument()                             { return false; }

    /** True for a hosted plug-in that is an instrument (its format marks it one); the
        built-in plug-ins, which pass their input through, are none.
    */
    virtual bool isSynth()                                  { return false; }

    /** The processing delay; the plug-in's node renders the input this much earlier so
        that the output lines up with the edit's time.
    */
    virtual int getLatencySamples()                         { return 0; }
    virtual double getLatencySeconds()                      { return 0.0; }
    virtual double getTailLength()                          { return 0.0; }

    /** False inside a rack; otherwise true with more than 2 inputs or fewer outputs
        than inputs.
    */
    virtual bool supportsSidechain();

    virtual bool getMidiNoteName (int note, int midiChannel, juce::String& name)     { juce::ignoreUnused (note, midiChannel, name); return false; }
    virtual bool getMidiProgramName (int program, int bank, juce::String& name)       { juce::ignoreUnused (program, bank, name); return false; }

    //==============================================================================
    // Placement

    virtual bool canBeAddedToClip()                         { return true; }
    virtual bool canBeAddedToRack()                         { return true; }
    virtual bool canBeAddedToMasterList()                   { return true; }
    virtual bool canBeDisabled()                            { return true; }
    virtual bool canBeMoved()                               { return true; }
    virtual bool mayBeCopiedOrDeleted()                     { return true; }

    /** True for plug-ins that must always see whole blocks (racks, sends, returns,
        inserts); then every plug-in of the same list gets a whole-block node.
    */
    virtual bool needsWholeBlocks() = 0;

    /** True for a plug-in without a working instance (an external plug-in that could not
        be loaded); such a plug-in gets no side-chain input.
    */
    virtual bool hasNoWorkingInstance()                     { return false; }

    /** True when the plug-in is missing on this computer (an external plug-in whose
        instance failed to load); false for every built-in one.
    */
    virtual bool isMissing()                                { return false; }

    /** Called before the edit plays; most plug-ins have nothing to prepare. */
    virtual void prepareForPlayback()                       {}

    /** Deselects the plug-in everywhere, then removeAllReferences. */
    virtual void removeFilter();

    //==============================================================================
    // Referenced media

    /** A plug-in refers to no project item unless its type says otherwise. */
    void collectReferencedItems (juce::Array<ProjectItemID>&, juce::Array<double>&, juce::Array<double>&) override {}
    void replaceReferencedItem (int, const ProjectItemID&, double) override {}

    /** Told that the file behind a project item may have changed: plug-ins that load
        sounds from project items load them again.
    */
    virtual void reloadReferencedMedia() {}

    /** Called by setMasterPlugin: take over what the master's state says. */
    virtual void masterPluginChanged (AudioFilter& master)  { juce::ignoreUnused (master); }

    Edit& getEdit() const override                          { return edit; }

    //==============================================================================
    // Owners

    /** The track whose plug-in list holds the plug-in, or null. */
    Track* getOwnerTrack() const;

    /** The clip whose plug-in list holds the plug-in, or null. */
    Clip* getOwnerClip() const;

    /** The plug-in list that holds the plug-in: its clip's, else its track's, else the
        edit's master list. Null when none of those exists.
    */
    AudioFilterList* getOwnerList() const;

    bool isInRack() const;
    bool isClipEffectPlugin() const;

    /** Adds an automatable parameter owned by this plug-in; built-in plug-ins call it
        from their constructors.
    */
    AutomatableParameter* addParam (const juce::String& paramID, const juce::String& name,
                                    std::function<juce::String (float)> valueToText,
                                    std::function<float (const juce::String&)> textToValue,
                                    float minimum, float maximum);

    AutomatableParameter* getQuickControlParameter();
    void setQuickControlParameter (AutomatableParameter*);

    /** The plug-in named by "masterPluginID", looked up in the edit's cache, or null. */
    AudioFilter* getMasterPlugin() const;

    /** Links the plug-in to a master of the same kind; false (and nothing changed) for a
        master of another kind or a link that would form a loop.
    */
    bool setMasterPlugin (AudioFilter* master);

    /** True when following master links from the plug-in takes more than 20 steps. */
    static bool isMasterChainTooLong (const AudioFilter&, int depth);

    /** Removes the plug-in's tree from its parent and everything that refers to it, with
        undo.
    */
    void removeAllReferences();

    /** The order of two plug-ins in the list that holds the first: negative when a
        comes first, 0 when a is not in a list.
    */
    static int compareListPositions (AudioFilter* a, AudioFilter* b);

    //==============================================================================
    // Playback node and counted initialisation

    /** The plug-in's part of a graph: its node over the input (wrapped for a side-chain
        when one is set). The caller owns the result.
    */
    AudioNode* createAudioNode (AudioNode* input, bool addDenormalGuard);

    /** Counted preparation: the first node (or a change of rate or block size) calls
        initialiseFilter, further ones reinitialiseFilter.
    */
    void baseClassInitialise (const AudioNodePrepareInfo&);

    /** Counted release: the last node calls deinitialiseFilter. */
    void baseClassDeinitialise();

    /** Brings automated parameters up to date, calls applyToBuffer and measures the time
        it took (audio thread).
    */
    void applyToBufferWithAutomation (const AudioRenderContext&);

    /** The same for a block whose input left `gains` unapplied: the plug-in takes them
        over where it can (applyToBufferLeavingGains), else they are applied first; on
        return `gains` holds what is left to apply to the result.
    */
    void applyToBufferWithAutomation (const AudioRenderContext&, TrailingGains& gains);

    int getInitialiseCount() const noexcept                 { return initialiseCount; }
    double getAverageProcessMs() const noexcept             { return averageProcessMs.load(); }
    double getCpuUsage() const noexcept                     { return averageProcessMs.load() * cpuUsageScale.load(); }

    /** A bypassed plug-in shows no processing time. */
    void resetAverageProcessTime() noexcept                 { averageProcessMs = 0.0; }

    //==============================================================================
    // Failure while processing

    /** True after applyToBuffer threw: the plug-in's nodes bypass it until it is
        initialised again.
    */
    bool hasFailedWhileProcessing() const noexcept          { return processingFailed.load(); }

    /** Called by a node on the audio thread when applyToBuffer threw: marks the plug-in
        and reports the failure later on the message thread.
    */
    void markProcessingFailed() noexcept;

    //==============================================================================
    // Side-chain

    /** One wire of the side-chain: source channels 0 and 1 are the track's signal, 2 and
        up the side-chain source's channels from 0.
    */
    struct Wire
    {
        Wire (const juce::ValueTree&, juce::UndoManager*);

        juce::ValueTree state;
        juce::CachedValue<int> srcChannel, dstChannel;
    };

    /** The wires of SIDECHAINCONNECTIONS; its lock guards the array for the audio thread. */
    struct WireList  : public ValueTreeObjectList<Wire, juce::CriticalSection>,
                       private juce::AsyncUpdater
    {
        WireList (AudioFilter&, const juce::ValueTree&);
        ~WireList() override;

        /** A wire's channels changed: the plug-in's owners hear of the new routing. */
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override   { triggerAsyncUpdate(); }

        bool isSuitableChild (const juce::ValueTree&) const override;
        Wire* createNewObject (const juce::ValueTree&) override;
        void destroyObject (Wire*) override;
        void objectWasAdded (Wire*) override            { triggerAsyncUpdate(); }
        void objectWasRemoved (Wire*) override          { triggerAsyncUpdate(); }
        void objectsWereReordered() override            {}

        void handleAsyncUpdate() override;

        AudioFilter& filter;
    };

    juce::ValueTree getOrCreateSidechainConnections();
    void addSidechainConnection (int sourceChannel, int destChannel);
    void removeSidechainConnection (int sourceChannel, int destChannel);

    /** "<n>. <name>" for every audio track but the plug-in's own, numbered over all of
        them from 1; "<none>" first when asked.
    */
    juce::StringArray getSidechainSourceNames (bool addNoneOption);

    /** Chooses the track whose entry has this name (the zero id when none matches);
        adds the default wires when there are none yet.
    */
    void setSidechainSourceByName (const juce::String&);

    /** The wires as (source, destination) pairs, in list order. */
    juce::Array<std::pair<int, int>> getSidechainWires() const;

    WireList* getWireList() const noexcept                  { return wireList.get(); }

    //==============================================================================
    Edit& edit;
    juce::ValueTree state;
    const ProjectItemID itemID;

    juce::CachedValue<bool> enabled, frozen, process;
    juce::CachedValue<juce::String> quickParamName, masterPluginID;
    juce::CachedValue<ProjectItemID> sidechainSourceID;

    /** Valid after the first initialisation; 44100 and 512 until then. */
    double sampleRate = 44100.0;
    int blockSize = 512;

    /** When set, the plug-in's node limits its output to -3..+3. */
    bool clampOutput = false;

protected:
    //==============================================================================
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override;
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override;
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override   { valueTreeChanged(); }
    void valueTreeParentChanged (juce::ValueTree&) override                 { valueTreeChanged(); }
    void valueTreeRedirected (juce::ValueTree&) override                    { valueTreeChanged(); }

    /** Any change of the state; by default `changed`. */
    virtual void valueTreeChanged()                         { changed(); }

    /** The "process" property changed. */
    virtual void processingChanged() {}

private:
    //==============================================================================
    void lastReferenceReleased() override;

    /** The two forms of applyToBufferWithAutomation; only the second offers the plug-in
        the input's gains.
    */
    void applyToBufferWithAutomation (const AudioRenderContext&, TrailingGains&, bool mayLeaveGains);

    struct FailureReporter;

    AutomatableParameter::Ptr quickControlParameter;
    int initialiseCount = 0;
    std::atomic<double> cpuUsageScale { 0.0 }, averageProcessMs { 0.0 };
    std::atomic<bool> processingFailed { false }, lowLatencyBypass { false };
    std::unique_ptr<WireList> wireList;
    std::unique_ptr<FailureReporter> failureReporter;

    static ProjectItemID readOrCreateID (juce::ValueTree&);

    JUCE_DECLARE_WEAK_REFERENCEABLE (AudioFilter)
    JUCE_DECLARE_NON_COPYABLE (AudioFilter)
};

/** Appends "Left" and "Right" to a list of channel names when one is given. */
void addStereoChannelNames (juce::StringArray* names);

} // namespace quorvelle_engine
