#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

#include <atomic>
#include <functional>
#include <memory>

namespace quorvelle_engine
{

class EditPlaybackContext;
class InputDevice;
class MidiInputDevice;
class MidiOutputDevice;
class OutputDevice;
class WaveInputDevice;
class WaveOutputDevice;

//==============================================================================
/** One mono channel or stereo pair of the open audio device. */
struct ChannelPair
{
    juce::String name;
    int left = 0;
    int right = -1;   // -1 for a mono device
    bool enabled = false;

    bool operator== (const ChannelPair& o) const noexcept
    {
        return name == o.name && left == o.left && right == o.right && enabled == o.enabled;
    }

    bool operator!= (const ChannelPair& o) const noexcept   { return ! operator== (o); }
};

/** The channel pairs the wave devices were built from. */
struct WaveDeviceDescription
{
    juce::String deviceName;
    juce::Array<ChannelPair> inputs, outputs;

    bool operator== (const WaveDeviceDescription& o) const noexcept
    {
        return deviceName == o.deviceName && inputs == o.inputs && outputs == o.outputs;
    }
};

//==============================================================================
/** The engine's device layer: owns JUCE's audio device manager, the engine's wave and
    MIDI input and output devices, and the list of playback contexts that the audio
    callback renders.

    Everything except the three audio-device callbacks runs on the message thread.
*/
class DeviceManager  : public juce::ChangeBroadcaster,
                       public juce::AudioIODeviceCallback,
                       public juce::ChangeListener
{
public:
    DeviceManager();
    ~DeviceManager() override;

    /** The one process-wide device manager, created on first use. After it has been
        deleted this returns null and creates nothing.
    */
    static DeviceManager* getInstance();

    /** The device manager when one exists; never creates it. */
    static DeviceManager* getInstanceIfExists() noexcept;

    //==============================================================================
    /** First start of the device layer: MIDI devices, the stored audio setup, the wave
        devices and the audio callback.
    */
    void initialise();

    void loadSettings();
    void saveSettings();
    void resetToDefaults (bool resetWaveInputs, bool resetWaveOutputs);

    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    /** Rebuilds the device instances of every registered context. */
    void reloadAllContextDevices();

    /** Applies a changed processor count ("cpu", through getNumCpusToUse) to the mixer
        threads, under the audio-callback lock.
    */
    void updateNumberOfCpus();

    void restartAllTransports (bool keepPlaying);
    void setInternalBufferMultiplier (int);

    /** Releases every context's devices, unregisters the audio callback and deletes
        all devices. Safe to call more than once.
    */
    void shutdown();

    //==============================================================================
    /** The audio callback of the engine (audio device thread). */
    void audioDeviceIOCallback (const float* const* inputChannelData, int numInputChannels,
                                float* const* outputChannelData, int numOutputChannels,
                                int numSamples);

    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels,
                                           int numSamples, const juce::AudioIODeviceCallbackContext&) override;
    void audioDeviceAboutToStart (juce::AudioIODevice*) override;
    void audioDeviceStopped() override;
    void audioDeviceError (const juce::String& errorMessage) override;

    //==============================================================================
    // Device lists and default devices.
    void rebuildWaveDeviceList();
    bool waveDeviceListNeedsRebuilding();
    WaveDeviceDescription describeWaveDevices() const;

    void initialiseMidi();
    void rescanMidiDeviceList (bool force);

    juce::Result createVirtualMidiDevice (const juce::String& name);
    void deleteVirtualMidiDevice (MidiInputDevice*);
    void saveVirtualMidiDevices();

    void checkDefaultDevices();
    void setDefaultWaveOutDevice (int index);
    void setDefaultMidiOutDevice (int index);
    void setWaveOutChannelsStereo (int channel, bool stereo);

    OutputDevice* findOutputDeviceWithName (const juce::String& name) const;
    OutputDevice* findOutputDeviceForID (const juce::String& id) const;
    juce::String getOutputDeviceID (const OutputDevice&) const;

    static juce::String getDefaultAudioOutDeviceName (bool translated);
    static juce::String getDefaultMidiOutDeviceName (bool translated);

    void setDefaultInputDeviceAlias (InputDevice&);

    WaveOutputDevice* getDefaultWaveOutDevice() const;
    MidiOutputDevice* getDefaultMidiOutDevice() const;

    /** The pair name of two channel names: "Out (L + R)", "Main 3 + 4", "Left + Right". */
    static juce::String getPairName (const juce::String& a, const juce::String& b);

    /** The name of the current audio device type, empty without one. */
    juce::String getCurrentDeviceTypeName() const;

    //==============================================================================
    // Registration of the playback contexts, which the audio callback renders.
    void addActiveContext (EditPlaybackContext&);
    void removeActiveContext (EditPlaybackContext&);

    //==============================================================================
    /** Calls into classes that come with the playback context and the transport. Until
        those exist (and in tests) the hooks may stay empty; each is skipped when empty.
    */
    struct PlaybackSeams
    {
        // Per context, message thread, called under contextLock.
        std::function<void (EditPlaybackContext&)> releaseDeviceList, rebuildDeviceList, clearNodes,
                                                  clearNodesAllocated, requestEditRestart,
                                                  updateInputDevicesFromEdit;

        // Audio thread, under contextLock: the device has started (play head to the
        // stream time and to the edit's cursor).
        std::function<void (EditPlaybackContext&, double streamTime)> deviceStarted;

        // Audio thread, under contextLock: renders one context for the block into the
        // output channels (the context step of the callback).
        std::function<void (EditPlaybackContext&, double start, double end,
                            float* const* outputs, int numOutputs, int numSamples)> fillNextAudioBlock;

        // Audio thread: hands the input block to the wave input instances.
        std::function<void (const float* const* inputs, int numInputs, int numSamples, double streamTime)> acceptInputBlock;

        // The process-wide transports.
        enum class TransportCall
        {
            stopAll,                    // stop every transport, releasing its devices
            stopRecordingAndRestart,    // stop those that record; every edit rebuilds its graph
            stopPlayingAndRestart,      // stop those that play; every edit rebuilds its graph
            restartKeepingPlaying       // stop, rebuild and play again those that played
        };

        std::function<void (TransportCall)> transports;

        // The MIDI program manager's set names.
        std::function<juce::StringArray()> programNameSets;
    };

    PlaybackSeams seams;

    void callTransports (PlaybackSeams::TransportCall);

    //==============================================================================
    juce::AudioDeviceManager deviceManager;

    juce::OwnedArray<MidiInputDevice> midiInputs;
    juce::OwnedArray<MidiOutputDevice> midiOutputs;
    juce::OwnedArray<WaveInputDevice> waveInputs;
    juce::OwnedArray<WaveOutputDevice> waveOutputs;

    std::function<void (InputDevice*)> unheardNoteCallback;

    bool finishedInitialising = false;

    // Written by the audio thread (and the device start and stop), read anywhere.
    std::atomic<double> currentLoad { 0.0 }, streamTime { 0.0 }, blockLengthMs { 0.0 },
                        outputLatencySeconds { 0.0 }, currentSampleRate { 0.0 };
    std::atomic<int> speedCompensation { 0 };

    int internalBufferMultiplier = 1;

    juce::StringArray lastMidiOutNames, lastMidiInNames;

    juce::BigInteger outEnabled, inEnabled, activeOutChannels, monoChansOut, stereoChansIn;

    int defaultWaveOutIndex = 0, defaultMidiOutIndex = 0;

    std::unique_ptr<WaveDeviceDescription> lastWaveDeviceDescription;

    juce::CriticalSection contextLock;
    juce::Array<EditPlaybackContext*> activeContexts;

    /** Held around plug-in initialisation and deinitialisation only. */
    juce::CriticalSection pluginInitLock;

    /** Counters the tests read: blocks rendered, blocks skipped by the overload guard,
        exceptions caught while rendering.
    */
    std::atomic<int> blocksRendered { 0 }, blocksSkipped { 0 }, renderExceptions { 0 };

private:
    void releaseAllContextDevices();
    void checkOpenedDeviceAgainstSetup (const juce::XmlElement* savedSetup);

    /** When no device opened and the saved setup's kind of device listed none (a JACK
        server too busy to answer the scan's client at that moment), scans that kind again
        a few times, a moment apart, and opens the saved setup once it lists a device.
    */
    void rescanForSavedDeviceType (const juce::XmlElement& savedSetup);
    void reportUnexpectedDeviceChange();
    void openFallbackDevice();
    void renderBlock (const float* const* in, int numIn, float* const* out, int numOut, int numSamples);

    bool isRebuildingWaveDevices = false;
    bool isShutDown = false;
    juce::String lastOpenDeviceName, lastOpenDeviceType;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeviceManager)
};

} // namespace quorvelle_engine
