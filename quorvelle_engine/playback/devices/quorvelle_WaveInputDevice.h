// Wave inputs: an audio channel pair or a track's own output that can be recorded and monitored.
#pragma once

#include "quorvelle_InputDevice.h"
#include <quorvelle_engine/playback/audionodes/quorvelle_AudioNode.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_AudioFifo.h>
#include <quorvelle_engine/project/quorvelle_ProjectItemID.h>

#include <map>

namespace quorvelle_engine
{

class AudioTrack;
class LevelMeasurer;
class WaveInputDeviceInstance;

//==============================================================================
/** The last seconds a physical wave input heard, kept whether or not anything records,
    so that they can be turned into a clip afterwards.
*/
class RetrospectiveRecordBuffer
{
public:
    explicit RetrospectiveRecordBuffer (double lengthSeconds = 30.0);

    /** Audio thread: writes one block (first instance only); drops the oldest samples
        when the FIFO is full. Also takes the new shape when the rate or length changed.
    */
    void writeBlock (const juce::AudioBuffer<float>&, int numSamples, double streamTime, double sampleRate);

    /** Gives the FIFO the shape for a channel count and rate (message thread, before
        blocks arrive, so that the audio thread need not allocate).
    */
    void setShape (int numChannels, double sampleRate);

    /** Audio thread, every instance: updates the edit's entry of the positions. */
    void updatePosition (ProjectItemID edit, bool moving, double editTime, int numSamples);

    double lengthSeconds;
    std::unique_ptr<AudioFifo> fifo;
    double lastStreamTime = 0.0;
    int numChannels = 1, capacity = 0;
    double sampleRate = 0.0;

    struct Position
    {
        double editTime = -1.0;
        double secondsSinceStopped = 0.0;
    };

    /** Filled on the message thread (an instance inserts its edit's entry when made), read
        and written by the audio thread; the map itself changes only while no block runs.
    */
    std::map<ProjectItemID, Position> positions;

    JUCE_DECLARE_NON_COPYABLE (RetrospectiveRecordBuffer)
};

//==============================================================================
/** One mono channel or stereo pair of the audio device's inputs, or the output of one
    audio track: its recording settings (stored under "wavein_" and the device name), its
    instances in the playback contexts and, for physical inputs, a retrospective buffer.
*/
class WaveInputDevice  : public InputDevice
{
public:
    WaveInputDevice (const juce::String& name, const juce::String& type,
                     int leftChannel, int rightChannel, DeviceType);
    ~WaveInputDevice() override;

    DeviceType getDeviceType() const override          { return deviceType; }
    void setEnabled (bool) override;
    void flipEndToEnd() override                       { setEndToEnd (! endToEnd); }
    InputDeviceInstance* createInstance (EditPlaybackContext&) override;
    void updateStreamTime (double) override            {}
    void setRetrospectiveLength (double seconds) override;

    /** Stores the flag without any of setEnabled's work (the device lists use it). */
    void setEnabledFlagOnly (bool b) noexcept          { enabled = b; }

    int getLeftChannel() const noexcept                { return leftChannel; }
    int getRightChannel() const noexcept               { return rightChannel; }

    /** 1 when either channel index is negative, else 2. */
    int getNumChannels() const noexcept                { return (leftChannel < 0 || rightChannel < 0) ? 1 : 2; }

    /** The key of this device's settings: "wavein_" followed by the name, or by
        "QUORVELLE_TRACK_DEVICE" for a track input.
    */
    juce::String getSettingsKey() const;

    /** Reads the settings again (after they were reset). */
    void reloadSettings()                              { loadProps(); }

    //==============================================================================
    void loadProps();

    /** Writes the settings into the store. The device writes them itself when it goes,
        only when they differ from what it last read or wrote there: the track inputs all
        share one element, and one that changed nothing must not put back old values.
    */
    void saveProps();

    void setEndToEnd (bool);
    void setStereoPair (bool stereo);
    void setFilenamePattern (const juce::String&);
    void resetFilenamePattern();
    void setOutputFormat (const juce::String& formatName);
    void setRecordMode (const juce::String& modeText);
    juce::String getRecordModeName() const;

    /** The names of the WAV, AIFF and FLAC formats of the engine's format list. */
    static juce::StringArray getPossibleFormats();
    static juce::StringArray getRecordModeNames();
    static juce::String getDefaultFilenamePattern();

    /** The format named by the settings, else the default (WAV) format. */
    juce::AudioFormat* getFormatToUse() const;

    juce::String filenamePattern;
    float inputGainDb = 0.0f;
    juce::String outputFormat;
    int bitDepth = 24;
    int recordMode = 0;
    float recordTriggerDb = -50.0f;
    double manualAdjustMs = 0.0;

    enum RecordMode { overlayMode = 0, replaceMode = 1, dontRecordMode = 2 };

    std::unique_ptr<RetrospectiveRecordBuffer> retrospective;

    /** The instances of every playback context; changed and read under instanceLock. */
    juce::Array<WaveInputDeviceInstance*> instances;
    juce::CriticalSection instanceLock;

    /** Audio thread: hands one block to every instance, under the instance lock. */
    void acceptBlock (const float* const* channels, int numChannels, int numSamples, double streamTime);

    //==============================================================================
    /** Put over a track's node when the track's own wave input is enabled: passes the
        signal on and hands each block, one block late, to the input's instances.
    */
    class WaveInputDeviceAudioNode  : public SingleInputAudioNode
    {
    public:
        WaveInputDeviceAudioNode (WaveInputDevice&, AudioNode* input);

        void prepareAudioNodeToPlay (const AudioNodePrepareInfo&) override;
        void releaseAudioNodeResources() override;
        void renderOver (const AudioRenderContext&) override;
        void renderAdding (const AudioRenderContext&) override;

    private:
        WaveInputDevice& device;
        juce::AudioBuffer<float> previousBlock { 2, 32 };
        double blockDuration = 0.0;
    };

private:
    void checkBitDepth();
    void changedAndSaved();

    /** The settings as saveProps writes them into the store. */
    juce::XmlElement createSettingsXml() const;

    // What the store held when the device read it, or was last given; null while it held
    // nothing. An element of other values or missing some differs from createSettingsXml.
    std::unique_ptr<juce::XmlElement> storedSettings;

    const int leftChannel, rightChannel;
    const DeviceType deviceType;

    JUCE_DECLARE_NON_COPYABLE (WaveInputDevice)
};

} // namespace quorvelle_engine
