// The plug-in of an edit that stands for one external (VST3 or LV2) plug-in instance.
#pragma once

#include <quorvelle_engine/plugins/quorvelle_AudioFilter.h>
#include <quorvelle_engine/plugins/quorvelle_PluginWindowState.h>
#include <quorvelle_engine/plugins/vst/quorvelle_PluginInstanceWrapper.h>
#include <quorvelle_engine/plugins/vst/quorvelle_VSTAutomatableParameter.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSections.h>

#include <atomic>

namespace quorvelle_engine
{

class PlayHead;
class ProcessingPromises;

//==============================================================================
/** An external plug-in in an edit. Its FILTER state has the type "vst" whatever the
    format; it keeps the plug-in's identity (uid, filename, name, manufacturer), finds
    the matching known plug-in when it is made, creates the instance, gives it the stored
    state block and program, and adds a dry and a wet level of its own.

    A plug-in that cannot be loaded (no known plug-in matches, the file is missing or
    does not load, or its stored state cannot be read) stays in the edit unavailable: it
    passes its input on unchanged, says why in getLoadError, and leaves its state tree
    exactly as it was read, so that saving the edit keeps every byte of it.
*/
class VSTPlugin  : public AudioFilter
{
public:
    explicit VSTPlugin (const AudioFilterCreationInfo&);
    ~VSTPlugin() override;

    /** "vst". */
    static const char* xmlTypeName;

    /** The FILTER state of a new external plug-in of a description. */
    static juce::ValueTree create (const juce::PluginDescription&);

    //==============================================================================
    juce::String getSelectableDescription() override;
    void selectableAboutToBeDeleted() override;
    void initialiseFully() override;
    /** Writes the instance's state into the tree without the undo manager (the changes by
        hand are steps of their own); a change by hand still waiting to be recorded at the
        start of a step is recorded first as its own.
    */
    void flushPluginStateToValueTree() override;
    void restorePluginStateFromValueTree (const juce::ValueTree&) override;
    void keepStateInLeavingTree() override;
    void recordPendingStateChange() override;

    /** A parameter was changed by hand (a row, the plug-in's window, a controller): once
        the changes stop (and no mouse button is held) the instance's state is written into
        the FILTER tree through the edit's undo manager, an undo step of its own. Any
        thread.
    */
    void stateChangedByHand();

    /** How long the changes must stop before they are recorded; below the undo grouping
        interval, so that what the same gesture changed in the tree stays in its step.
    */
    static constexpr int handChangeQuietMs = 20;

    juce::String getName() override                         { return description.name; }
    juce::String getPluginType() override                   { return xmlTypeName; }
    juce::String getVendor() override                       { return description.manufacturerName; }
    /** The name and the pop-up help key: "$vstfilter", or for an effect of the program's
        own suite the key of its own kind (getOwnEffectHelpKey).
    */
    juce::String getTooltip() override;

    /** The pop-up help key of an effect of the program's own suite: "qeffect" and the
        letters and digits of its name after "#Q", in lower case ("#QGate/Expander" gives
        "qeffectgateexpander").
    */
    static juce::String getOwnEffectHelpKey (const juce::String& effectName);

    /** A plug-in format's name as the user reads it: the suite's own effects are
        "Built-in", the others keep their format's name ("VST3", "LV2").
    */
    static juce::String getFormatNameForDisplay (const juce::String& formatName);

    void setEnabled (bool) override;

    void initialiseFilter (const AudioNodePrepareInfo&) override;
    void deinitialiseFilter() override;
    void resetFilter() override;
    void applyToBuffer (const AudioRenderContext&) override;

    int getNumOutputChannels (int numInputChannels) override;
    bool producesAudioWithoutInput() override;
    bool noTail() override;
    void getChannelNames (juce::StringArray* inputNames, juce::StringArray* outputNames) override;
    bool takesAudioInput() override;
    bool takesMidiInput() override;
    bool isInstrument() override                            { return description.isInstrument; }
    bool isSynth() override                                 { return isInstrument(); }
    int getLatencySamples() override                        { return latencySamples; }
    double getLatencySeconds() override                     { return latencySeconds; }
    double getTailLength() override;
    bool getMidiProgramName (int program, int bank, juce::String& name) override;
    bool needsWholeBlocks() override                        { return false; }

    /** The wrapper catches what the instance throws, and mends or silences the block. */
    bool neverThrowsWhileProcessing() override              { return true; }
    bool hasNoWorkingInstance() override;

    /** No working instance, for a reason the load reported. */
    bool isMissing() override                               { return hasNoWorkingInstance() && getLoadError().isNotEmpty(); }
    void masterPluginChanged (AudioFilter& other) override;
    void buildParameterTree() override;

    //==============================================================================
    /** The description's file or identifier when it names an existing file, else empty. */
    juce::File getPluginFile() const;

    /** Selects a program (clamped to the instance's range); with notify, the plug-in is
        marked changed and every parameter takes the instance's new value.
    */
    void setCurrentProgram (int index, bool notify);
    juce::String getProgramName (int index);
    /** "<index + 1> - <name>", or "(Unnamed)" in place of an empty name. */
    juce::String getNumberedProgramName (int index);
    void setCurrentProgramName (const juce::String&);
    int getNumPrograms();
    int getCurrentProgram();

    /** The instance when it lives in this process, else null. */
    juce::AudioPluginInstance* getAudioPluginInstance() const noexcept;

    /** Why the plug-in is unavailable (empty while it has a working instance or has not
        been asked to make one).
    */
    juce::String getLoadError() const                       { return loadError; }

    /** The parameter of an instance's parameter index, or null when it is not exposed. */
    VSTAutomatableParameter* getParameterForIndex (int index) const  { return vstParameters[index]; }

    /** The parameter description of the plug-in, as a VSTXML document: the file beside
        the plug-in's file with the same name and the extension ".vstxml" (the formats
        hosted here give no description of their own). Null when there is none, it is
        larger than 4 MB or it does not parse.
    */
    static std::unique_ptr<VSTXML> findParameterDescription (const juce::PluginDescription&);

    /** The description the parameters were named from, or null. */
    const VSTXML* getParameterDescription() const noexcept   { return parameterDescription.get(); }

    //==============================================================================
    /** The play head that the instance is given: where the edit is, from the block
        position that applyToBuffer records and the edit's tempo map and transport.
    */
    class VSTPlayHead  : public juce::AudioPlayHead
    {
    public:
        VSTPlayHead (VSTPlugin&, PlayHead* renderPlayHead);

        /** Called by the plug-in, normally from its processing on the audio thread. */
        juce::Optional<PositionInfo> getPosition() const override;

        /** The edit time of the current block and whether playback runs (audio thread). */
        void setBlockPosition (double editTime, bool isPlaying) noexcept;

    private:
        /** The last time asked and the section in force then; moves incrementally. */
        struct TempoCursor
        {
            const TempoSection& moveTo (const TempoSectionTable&, double t) noexcept;

            double time = 0.0;
            int index = 0;
        };

        static double quarterNotesAt (const TempoSection&, double t) noexcept;

        VSTPlugin& plugin;
        PlayHead* renderPlayHead;
        mutable TempoCursor currentCursor, loopStartCursor, loopEndCursor;
        juce::AudioPlayHead::FrameRate frameRate;
        juce::CriticalSection positionLock;
        double blockStartTime = 0.0;
        bool blockIsPlaying = false;
    };

    /** The editor window of the plug-in: shown and hidden as PluginWindowState decides;
        its lock and last position are kept with the plug-in's state. Hiding deletes the
        window, except for plug-ins of "Loud Technologies", whose windows are kept.
    */
    class WindowState  : public PluginWindowState
    {
    public:
        explicit WindowState (VSTPlugin& p) : plugin (p) {}

        bool deletesWindowWhenHidden() override;

        /** What makes the window of an external plug-in; the user interface installs it.
            Without it no window is made.
        */
        static std::function<std::unique_ptr<juce::Component> (VSTPlugin&)> windowCreator;

    private:
        std::unique_ptr<juce::Component> createWindow() override;

        VSTPlugin& plugin;
    };

    WindowState windowState { *this };
    juce::PluginDescription description;
    juce::CachedValue<float> dryValue, wetValue;
    juce::ReferenceCountedObjectPtr<VSTWetDryAutomatableParam> dryGain, wetGain;

    /** Held around every use of the instance from playback code. */
    juce::CriticalSection instanceLock;

    /** The name and format, for crash reports: "<name> (<format>)". */
    juce::String debugName;

protected:
    void processingChanged() override;

    /** An undo or a redo of the FILTER tree's "state" gives the instance that state. */
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;

private:
    //==============================================================================
    void findDescriptionAndCreateInstance();
    bool findMatchingDescription();
    void createInstance();
    void setUnavailable (const juce::String& reason);
    void releaseInstance();
    void buildParameterList();
    void withdrawParameters();
    void updateDebugName();
    void reportProcessingFault();
    void handleProcessingFault();
    static bool isReadableState (const juce::PluginDescription&, const juce::MemoryBlock&);

    std::unique_ptr<PluginInstanceWrapper> pluginInstance;
    int latencySamples = 0;
    double latencySeconds = 0.0;
    juce::BigInteger activeChannels, activeNotes;
    juce::MidiBuffer instanceMidiBuffer;
    std::unique_ptr<VSTPlayHead> vstPlayHead;
    bool fullyInitialised = false;
    bool createInProcess = true;
    juce::Array<VSTAutomatableParameter*> vstParameters;
    std::unique_ptr<VSTXML> parameterDescription;
    juce::String loadError;

    /** The block as it came in, so that a block the instance spoils can be given back. */
    juce::AudioBuffer<float> inputCopy;

    /** The instance is one of the effect suite's, which are part of this program: they
        process the block in place, throw nothing and flush what is not finite, so the
        block is copied only when the dry level mixes it back in; a block one of them
        spoils all the same is silenced instead of given back. Set with the instance.
    */
    bool instanceIsOwnEffect = false;

    /** The instance promises (through ProcessingPromises) to leave silent the side-chain
        channels it is given silent: they are cleared once, and the scan for samples that
        are not numbers passes them over. Set with the instance.
    */
    bool instanceKeepsSilentInputsSilent = false;

    /** The instance is one of the suite's and promises (through ProcessingPromises) that
        its output channels hold only finite samples: the scan for samples that are not
        numbers passes them over. Set with the instance.
    */
    bool instanceWritesOnlyFiniteSamples = false;

    /** The instance's promises, told before each block whether its side-chain channels
        are silence this node made. Set with the instance; nullptr for one without.
    */
    ProcessingPromises* instancePromises = nullptr;

    /** A failed block was silenced rather than passed on unprocessed (see above). */
    std::atomic<bool> failedBlockSilenced { false };

    // The extra input channels an instance with more inputs than the block's buffer runs
    // on, and the channel list it is given (the buffer's channels, then these).
    juce::AudioBuffer<float> wideInputs;
    static constexpr int maxWidenedChannels = 16;
    float* widenedChannels[maxWidenedChannels] {};

    /** How many samples from the start of each channel of wideInputs are known to be
        silent: those of an instance that keeps silent inputs silent are cleared once.
    */
    int silentWideInputSamples[maxWidenedChannels] {};
    std::atomic<bool> faultReported { false };
    struct FaultReporter;
    std::unique_ptr<FaultReporter> faultReporter;

    /** Writes the instance's identity, window and state into the tree through the undo
        manager given (none for a write that is no step). True when the tree's state
        changed.
    */
    bool writeStateToTree (juce::UndoManager*);

    /** Writes a change made by hand as its own undo step, when the instance's state is
        not the tree's any more.
    */
    void recordHandChange();

    struct HandChangeRecorder;
    std::unique_ptr<HandChangeRecorder> handChangeRecorder;

    /** Set while this plug-in writes its own tree, whose "state" it then need not take. */
    bool writingOwnState = false;

    /** Until this time (on the millisecond counter) the parameters' reports of new values
        are the echo of a state given to the instance (a restore, an undo, a mirror), not
        the user's: the instance reports them over the next message loop turns.
    */
    juce::uint32 restoreEchoEndsMs = 0;
    static constexpr juce::uint32 restoreEchoMs = 300;
    struct EchoOfGivenState;

    friend class VSTAutomatableParameter;

    JUCE_DECLARE_NON_COPYABLE (VSTPlugin)
};

} // namespace quorvelle_engine
