#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>
#include <quorvelle_engine/playback/quorvelle_PlayHead.h>
#include <quorvelle_engine/playback/quorvelle_LevelMeasurer.h>
#include <quorvelle_engine/playback/quorvelle_MidiNoteDispatcher.h>
#include <quorvelle_engine/playback/quorvelle_PlaybackGraphSources.h>

#include <functional>

namespace quorvelle_engine
{

class AudioNode;
class DeviceManager;
class Edit;
class EditViewState;
class InputDevice;
class InputDeviceInstance;
class MidiOutputDeviceInstance;
class MixerAudioNode;
class OutputDevice;
class Track;
class SelectionManager;
class WaveOutputDeviceInstance;

//==============================================================================
/** The live playback of one edit through the devices of the device manager.

    Owns the edit's play head, a level measurer of what it sends out, a MIDI note
    dispatcher, one instance of every enabled input and output device and, through the
    output instances, the root of a playback graph per output device. The audio
    callback renders every registered context block by block (fillNextAudioBlock);
    everything else runs on the message thread.
*/
class EditPlaybackContext
{
public:
    explicit EditPlaybackContext (EditViewState&);
    ~EditPlaybackContext();

    //==============================================================================
    /** Deletes every device instance (and the graph), remembering whether a graph was
        built, so that rebuildDeviceList builds it again.
    */
    void releaseDeviceList();

    /** Creates the device instances from the device manager's lists; rebuilds the graph
        when one was built.
    */
    void rebuildDeviceList();

    /** Rebuilds the graph and prepares the outputs at the play head's position. */
    void reallocate();

    void addMidiInputDeviceInstance (InputDevice&);
    void addWaveInputDeviceInstance (InputDevice&);
    InputDeviceInstance* getInputFor (InputDevice&) const;

    /** Builds, prepares and installs the graph of every output instance. */
    void createAudioNodes (bool addAntiDenormalNoise, double startTime);

    /** The root chain for one output device, or null when it gets nothing. */
    AudioNode* createPlaybackAudioNode (EditViewState&, OutputDevice&,
                                        std::function<AudioNode* (AudioNode*)> wrapper,
                                        bool addAntiDenormalNoise);

    /** Prunes a root for its kind of output. */
    static AudioNode* prepareNode (AudioNode*, bool forMidiDevice);

    /** Wraps a chain in the edit's master fades when a fade-in or fade-out length is set:
        the fade-in over [0, fade-in], the fade-out over the last fade-out seconds of the
        edit's length, silent before the one and after the other. Returns the chain itself
        without fades; null stays null. Renders that use the master chain fade the same way.
    */
    static AudioNode* applyMasterFades (Edit&, AudioNode* chain);

    /** Adds to the mixer the edit's freeze files of the output device with that id, each
        played from edit time 0 behind a muting node that follows the frozen tracks' mute
        and solo state.
    */
    static void addFreezePlayback (Edit&, const juce::String& deviceID,
                                   const juce::Array<Track*>& frozenTracks, MixerAudioNode&);

    /** Detaches every graph under its instance's lock, then deletes them. */
    void clearNodes();

    /** Stops recording on every input instance (wave inputs first), applying or
        discarding what each recorded.
    */
    void recordingFinished (bool discardRecordings, double recordStart, double recordEnd);

    /** Finishes one instance's recording: closes its file and applies it to the edit. */
    void stopRecording (InputDeviceInstance&, bool discardRecordings, double recordStart, double recordEnd);

    /** Turns the inputs' retrospective buffers into clips; true when any clip was made. */
    bool applyRetrospectiveRecord();

    /** The selection manager that shows this context's edit view, or null. */
    SelectionManager* findSelectionManager() const;

    /** Readies the output instances for playing from a time. */
    void prepareOutputDevices (double time);

    /** The application property "addAntiDenormalNoise", read once and then cached. */
    static bool shouldAddAntiDenormalNoise();

    /** Forgets the cached "addAntiDenormalNoise", so that the next use reads it again. */
    static void clearAntiDenormalNoiseCache();

    //==============================================================================
    /** The context step of the audio callback: renders this context's outputs for the
        block [start, end] of stream time into the device's output channels.
        Audio thread only.
    */
    void fillNextAudioBlock (double start, double end, float* const* outputs,
                             int numOutputs, int numSamples);

    //==============================================================================
    Edit& edit;
    EditViewState& viewState;
    PlayHead playHead;
    LevelMeasurer levelMeasurer;
    MidiNoteDispatcher midiDispatcher;

    /** Applied to each output's chain after the master plug-ins and master volume. */
    std::function<AudioNode* (AudioNode*)> nodeWrapper;

    bool nodesAllocated = false;

    juce::OwnedArray<InputDeviceInstance> waveInputs, midiInputs;
    juce::OwnedArray<WaveOutputDeviceInstance> waveOutputs;
    juce::OwnedArray<MidiOutputDeviceInstance> midiOutputs;

    // Following another context (filled by the transport, used by the audio callback).
    juce::WeakReference<EditPlaybackContext> syncSource;
    double syncOffset = 0.0, syncPeriod = 0.0;
    bool hasSynced = false;
    double lastSyncSourcePosition = 0.0;

    /** Set with syncSource; the audio thread clears it when the source stops, so that
        the weak reference is released on the message thread, never on the audio thread.
    */
    bool isFollowingSource = false;

    /** A clock for the dispatcher's position stamps, shared with the dispatcher. */
    double getHostTimeMs() const    { return midiDispatcher.getHostTimeMs(); }

private:
    void syncToSource();
    void renderWaveOutput (WaveOutputDeviceInstance&, double start, double end,
                           float* const* outputs, int numOutputs, int numSamples);
    DeviceManager* getDeviceManager() const;
    void countRenderException() noexcept;

    juce::WeakReference<EditPlaybackContext>::Master masterReference;
    friend class juce::WeakReference<EditPlaybackContext>;

    JUCE_DECLARE_NON_COPYABLE (EditPlaybackContext)
};

/** The context the edit plays through now: its transport's, or null while the edit has no
    transport or its transport no context (message thread).
*/
EditPlaybackContext* getPlaybackContext (Edit&);

/** Dithers one channel with a noise-shaping ditherer (audio thread). */
struct Ditherer;
void ditherChannel (Ditherer&, float* samples, int numSamples) noexcept;

} // namespace quorvelle_engine
