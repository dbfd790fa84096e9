#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>
#include <quorvelle_engine/selection/quorvelle_Selectable.h>
#include <quorvelle_engine/playback/quorvelle_LevelMeasurer.h>

#include <memory>

namespace quorvelle_engine
{

class AudioNode;
class AudioTrack;
class Edit;
class EditPlaybackContext;
class InputDeviceInstance;
class SelectionManager;

//==============================================================================
/** Anything the engine can record from or monitor: an audio channel pair, a track's
    own output, a MIDI port, a user-named virtual MIDI input.
*/
class InputDevice  : public Selectable
{
public:
    enum DeviceType
    {
        waveDevice = 0,
        trackWaveDevice = 1,
        physicalMidiDevice = 2,
        virtualMidiDevice = 3,
        trackMidiDevice = 4
    };

    InputDevice (const juce::String& type, const juce::String& name);
    ~InputDevice() override;

    juce::String getSelectableDescription() override;

    virtual DeviceType getDeviceType() const = 0;
    virtual bool isEnabled() const              { return enabled; }
    virtual void setEnabled (bool) = 0;
    virtual bool isMidi() const                 { return false; }
    virtual void flipEndToEnd() = 0;

    /** A new instance of this device for one edit's playback context; the caller owns it. */
    virtual InputDeviceInstance* createInstance (EditPlaybackContext&) = 0;

    /** The stream time of the current block (audio thread). */
    virtual void updateStreamTime (double streamTime) = 0;

    virtual void setRetrospectiveLength (double seconds) = 0;

    /** True for the inputs that belong to a track (types 1 and 4). */
    bool isTrackDevice() const                  { return getDeviceType() == trackWaveDevice || getDeviceType() == trackMidiDevice; }

    const juce::String& getName() const noexcept            { return name; }
    const juce::String& getType() const noexcept            { return type; }
    const juce::String& getAlias() const noexcept           { return alias; }

    /** The key of the stored alias: type, "in_", name and "_alias". */
    juce::String getAliasPropertyName() const;

    /** Sets the alias (at most 20 characters, trimmed; the default alias clears it).
        Nothing is stored here.
    */
    void setAlias (const juce::String& newAlias);

    /** The alias when it is not blank, else the default alias. */
    juce::String getDisplayName() const;

    /** Feeds the input's level meters. */
    LevelMeasurer levelMeasurer;

    bool enabled = false;
    bool endToEnd = false;
    std::atomic<bool> retrospectiveRecordLock { false };

    juce::String defaultAlias;

protected:
    const juce::String type, name;
    juce::String alias;

    JUCE_DECLARE_NON_COPYABLE (InputDevice)
};

//==============================================================================
/** One input device joined to one edit's playback context: the track slot it feeds,
    its armed state and the record protocol, which the wave and MIDI kinds implement.
*/
class InputDeviceInstance
{
public:
    InputDeviceInstance (InputDevice& owner, EditPlaybackContext&, Edit&);
    virtual ~InputDeviceInstance();

    /** The owner is enabled and feeds an audio track. */
    virtual bool isLivePlayEnabled();

    /** Armed, the owner enabled, and the owner feeding an audio track. */
    virtual bool isRecordingActive();
    virtual bool shouldTrackContentsBeMuted()       { return false; }

    /** Empty on success, else the text to show the user. */
    virtual juce::String prepareToRecord (int blockSize, bool punchIn, double playStart,
                                          double recordStart, double sampleRate) = 0;
    virtual bool startRecording() = 0;
    virtual bool isRecording() = 0;
    virtual void closeRecordingFile() = 0;
    virtual void discardRecordings() = 0;
    virtual juce::File getRecordingFile()           { return {}; }
    virtual double getPunchInTime() = 0;
    virtual bool stopRecording() = 0;
    virtual void applyLastRecordingToEdit (bool isLooping, bool discard, SelectionManager*,
                                           double recordStart, double recordEnd,
                                           double loopStart, double loopEnd) = 0;
    virtual bool applyRetrospectiveRecord (SelectionManager*) = 0;
    virtual AudioNode* createLiveInputNode() = 0;

    /** Punches this instance in while the transport records: prepares a recording at
        the play head's position and starts it (errors go to an error bubble).
    */
    virtual void prepareAndPunchRecord();

    //==============================================================================
    /** The first audio track of the edit that has the owner in one of its used input
        slots; null when the owner is disabled or no track has it.
    */
    AudioTrack* getTargetTrack() const;

    /** The owner's slot in that track, -1 when there is none. */
    int getTargetIndex() const;

    /** The owner is enabled and some audio track has it in a slot. */
    bool isAttachedToTrack() const;

    /** Puts the owner into a slot of a track (out of every other slot); null removes it
        from all tracks. Refused while recording.
    */
    void setTargetTrack (AudioTrack*, int slot);

    /** Clears every slot of the edit that holds the owner; a track device is disabled. */
    void removeFromTracks();

    /** Arms or disarms; a running recording is stopped and applied first. */
    void setRecordingEnabled (bool armed, bool storeInEdit);

    InputDevice& owner;
    EditPlaybackContext& context;
    Edit& edit;
    bool recordingEnabled = false;

    JUCE_DECLARE_NON_COPYABLE (InputDeviceInstance)
};

} // namespace quorvelle_engine
