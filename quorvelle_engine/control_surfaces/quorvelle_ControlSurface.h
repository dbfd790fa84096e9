// The abstract driver of one hardware controller, user-mapped MIDI controller or Automap connection.
#pragma once

#include <quorvelle_engine/selection/quorvelle_Selectable.h>

#include <cstdarg>
#include <cstddef>

namespace quorvelle_engine
{

class AudioFilter;
class AuxSendFilter;
class EditViewState;
class ExternalController;
class ExternalControllerManager;
class Track;
class TransportControl;

//==============================================================================
/** One slot of a surface's parameter bank as the surface shows it. */
struct ParameterSlotState
{
    /** Null-terminated UTF-8, at most min (parameterLabelLength, 31) characters. */
    char label[32] = {};
    /** Null-terminated UTF-8, at most 6 characters. */
    char valueText[32] = {};
    /** The parameter's value normalised to 0..1; 0 for a slot that shows a name. */
    float value = 0.0f;
};

/** One slot of a surface's marker bank as the surface shows it. */
struct MarkerSlotState
{
    /** Null-terminated UTF-8, at most min (markerLabelLength, 31) characters. */
    char label[32] = {};
    int number = 0;
    /** True when the marker is placed in musical time. */
    bool isBarsBeats = false;
};

//==============================================================================
/** The driver of one controller.

    Each driver states in its constructor how many faders, parameter slots and marker
    slots it has, then turns the notifications below into MIDI for its hardware. A
    surface never talks to devices or to the edit on its own: it is owned by one
    ExternalController, which holds its MIDI devices, banks and incoming queue, and
    sends through that owner's back-channel device.

    Channel numbers of the per-channel notifications are relative to the owner's fader
    bank (0 is the bank's first channel).

    wantsMessage is the only operation called off the message thread (on the MIDI input
    thread of the surface's input); overrides decide from the message alone or from
    state they read atomically, and neither block nor call into the engine.
*/
class ControlSurface  : public Selectable
{
public:
    explicit ControlSurface (ExternalControllerManager&);
    ~ControlSurface() override;

    /** Returns surfaceName. */
    juce::String getSelectableDescription() override;

    //==============================================================================
    /** Sets the hardware up; connected is the owner's active state. */
    virtual void initialiseDevice (bool connected) = 0;

    /** The owner is going away: blank the displays and switch the lights off. */
    virtual void shutDownDevice() = 0;

    /** Last step of a full refresh: lights for states with no notification of their own. */
    virtual void updateOtherIndicators() {}

    /** One message from the surface's MIDI input, on the message thread, in arrival order. */
    virtual void acceptMidiMessage (const juce::MidiMessage&) {}

    virtual void moveFader (int channel, float position)                      { juce::ignoreUnused (channel, position); }
    virtual void moveMasterLevelFader (float left, float right)               { juce::ignoreUnused (left, right); }
    virtual void movePanPot (int channel, float pan)                          { juce::ignoreUnused (channel, pan); }
    virtual void moveAuxSend (int channel, const char* busName, float position) { juce::ignoreUnused (channel, busName, position); }
    virtual void clearAuxSend (int channel)                                   { juce::ignoreUnused (channel); }
    virtual void soloAndMuteChanged (int channel, int muteSoloFlags, bool isBright) { juce::ignoreUnused (channel, muteSoloFlags, isBright); }
    virtual void anySoloChanged (bool anyTrackSoloed)                         { juce::ignoreUnused (anyTrackSoloed); }
    virtual void playStateChanged (bool isPlaying)                            { juce::ignoreUnused (isPlaying); }
    virtual void recordStateChanged (bool isRecording)                        { juce::ignoreUnused (isRecording); }
    virtual void automationReadModeChanged (bool isReading)                   { juce::ignoreUnused (isReading); }
    virtual void automationWriteModeChanged (bool isWriting)                  { juce::ignoreUnused (isWriting); }

    /** The bank's first channel number and one name per bank channel (empty without a track). */
    virtual void faderBankChanged (int firstChannel, const juce::StringArray& trackNames) { juce::ignoreUnused (firstChannel, trackNames); }

    virtual void channelLevelChanged (int channel, float level)               { juce::ignoreUnused (channel, level); }
    virtual void trackSelectedChanged (int channel, bool isSelected)          { juce::ignoreUnused (channel, isSelected); }
    virtual void trackArmChanged (int channel, bool isArmed)                  { juce::ignoreUnused (channel, isArmed); }
    virtual void masterMeterLevelsChanged (float left, float right)           { juce::ignoreUnused (left, right); }

    /** The play position split in the edit's time format. */
    virtual void timecodeChanged (int barsOrHours, int beatsOrMinutes, int ticksOrSeconds,
                                  int millisecsOrFrames, bool isBarsBeats, bool isFrames)
    {
        juce::ignoreUnused (barsOrHours, beatsOrMinutes, ticksOrSeconds, millisecsOrFrames, isBarsBeats, isFrames);
    }

    virtual void clickChanged (bool)                                          {}
    virtual void snapChanged (bool)                                           {}
    virtual void loopChanged (bool)                                           {}
    /** MIDI timecode synchronisation on or off. */
    virtual void slaveChanged (bool)                                          {}
    /** Record punch in/out on or off. */
    virtual void punchChanged (bool)                                          {}
    virtual void undoStateChanged (bool canUndo, bool canRedo)                { juce::ignoreUnused (canUndo, canRedo); }
    virtual void parameterSlotChanged (int slot, const ParameterSlotState&)   { juce::ignoreUnused (slot); }
    virtual void clearParameterSlot (int slot)                                { juce::ignoreUnused (slot); }
    virtual void markerSlotChanged (int slot, const MarkerSlotState&)         { juce::ignoreUnused (slot); }
    virtual void clearMarkerSlot (int slot)                                   { juce::ignoreUnused (slot); }

    /** The owner's aux bank is now -1 .. 7; per-channel aux notifications follow. */
    virtual void auxSendBankChanged (int auxBank)                             { juce::ignoreUnused (auxBank); }

    /** Asked on the MIDI input thread for every message of the surface's input: true
        claims it for acceptMidiMessage, and the engine's MIDI input never sees it.
    */
    virtual bool wantsMessage (const juce::MidiMessage&)                      { return true; }

    /** Whether the surface takes over its whole MIDI input port; while it does, the
        port reports itself disabled to the rest of the engine.
    */
    virtual bool takesWholePort()                                             { return true; }

    virtual bool consumesAllMessages()                                        { return true; }
    virtual bool canChangeConsumesAllMessages()                               { return false; }
    virtual void setConsumesAllMessages (bool)                                {}

    /** Whether selecting a plug-in in the edit may switch the parameter source. */
    virtual bool mayFollowPluginSelection()                                   { return true; }
    /** The parameter source was just switched to the selected plug-in. */
    virtual void pluginSelectionChanged()                                     {}

    virtual bool isShowingPluginParameters()                                  { return false; }
    virtual bool isShowingMarkers()                                           { return false; }
    virtual bool isShowingTracks()                                            { return true; }

    /** The manager is about to delete this controller for good (never at shutdown). */
    virtual void deleteController()                                           {}

    /** The parameter source plug-in is bypassed (false without a source). */
    virtual void pluginBypassChanged (bool isBypassed)                        { juce::ignoreUnused (isBypassed); }

    /** Whether the surface shows this plug-in (for the user interface's colouring). */
    virtual bool showsPlugin (AudioFilter*)                                   { return false; }

    /** The surface now follows another edit (both may be null). Refreshes the owner's
        parameter bank when either pointer changed, then stores them.
    */
    virtual void currentEditChanged (EditViewState*, TransportControl*);

    //==============================================================================
    // What the user does on the hardware. Channels are relative to the owner's fader
    // bank; each does nothing while the followed transport records with safe recording.

    /** Moves the owner's parameter bank by delta slots and sends the slots again. */
    void changeParamBank (int delta);

    /** Sets the level (a fader position) of the channel track's send in the owner's aux bank. */
    void userMovedAuxSend (int channel, float position);

    /** Mutes an audible send of the channel track in the owner's aux bank, or brings back a silenced one. */
    void userPressedAuxSend (int channel);

    /** Selects the first plug-in of the channel's track, alone, in the manager's selection. */
    void userSelectedChannelPlugin (int channel);

    /** Switches solo (or mute) off on every track, when the followed edit is the one in front. */
    void userClearedAllSolos();
    void userClearedAllMutes();

    /** Arms or disarms the inputs that feed the channel's track, or toggles their
        monitoring, when the followed edit is the one in front.
    */
    void userPressedRecordArm (int channel, bool toggleMonitoring);

    //==============================================================================
    /** printf-style formatting into a buffer of size bytes, never writing more and
        always terminating when size > 0; returns what vsnprintf returns.
    */
    static int formatText (char* buffer, size_t size, const char* format, ...);

    /** True while the followed transport records with safe recording on: the user
        operations of the surface then change nothing.
    */
    bool isSafeRecording() const;

    //==============================================================================
    juce::String surfaceName;
    bool needsMidiInput = true;
    bool needsMidiOutput = false;
    /** Copied onto the back-channel output device: it then sends MIDI clock. */
    bool flagsOutputDevice = false;
    bool supportsMidiLearn = false;
    int numChannels = 0;
    int trackNameLength = 0;
    int numParameterSlots = 0;
    int parameterLabelLength = 0;
    int numMarkerSlots = 0;
    int markerLabelLength = 0;
    int auxLabelLength = 0;
    bool usesAuxBanks = false;
    bool bankFollowsSelectedTrack = false;

    ExternalControllerManager& manager;
    ExternalController* owner = nullptr;
    EditViewState* editViewState = nullptr;
    TransportControl* transport = nullptr;

private:
    /** The track of a bank-relative channel, or null. */
    Track* getBankTrack (int channel) const;
    /** The channel track's send in the owner's aux bank, or null. */
    AuxSendFilter* findBankAuxSend (int channel) const;
    /** True when the surface follows the edit of the front window. */
    bool followsActiveEdit() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControlSurface)
};

//==============================================================================
/** Shortens a display text to at most maxLength characters: "Track" becomes "Trk",
    then vowels inside words go, then the text is cut.
*/
juce::String shortenName (juce::String text, int maxLength);

} // namespace quorvelle_engine
