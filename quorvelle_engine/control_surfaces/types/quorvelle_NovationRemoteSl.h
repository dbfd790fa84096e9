// The driver of the Novation ReMOTE SL: track, plug-in and parameter pages on the left
// display, an eight-channel mixer on the right one, transport keys and a tempo control.
#pragma once

#include <quorvelle_engine/control_surfaces/quorvelle_ControlSurface.h>

namespace quorvelle_engine
{

//==============================================================================
/** Drives a Novation ReMOTE SL through controller messages and Novation SysEx (00 20 29).

    Its two LCDs have two lines of 72 characters each (eight cells of nine); the device
    numbers them 1 (upper left), 2 (upper right), 3 (lower left) and 4 (lower right).

    wantsMessage runs on the MIDI input thread and looks at the message alone; everything
    else runs on the message thread.
*/
class NovationRemoteSl  : public ControlSurface,
                          private juce::AsyncUpdater
{
public:
    explicit NovationRemoteSl (ExternalControllerManager&);
    ~NovationRemoteSl() override;

    enum class LeftMode { tracks = 0, plugins, encoderParameters, controlParameters };
    enum class RightMode { levels = 0, pans, mutes, solos };

    //==============================================================================
    void initialiseDevice (bool connected) override;
    void shutDownDevice() override;
    void updateOtherIndicators() override                   {}
    void acceptMidiMessage (const juce::MidiMessage&) override;
    void moveFader (int channel, float position) override;
    void moveMasterLevelFader (float, float) override       {}
    void movePanPot (int channel, float pan) override;
    void moveAuxSend (int, const char*, float) override     {}
    void soloAndMuteChanged (int channel, int flags, bool isBright) override;
    void anySoloChanged (bool) override;
    void playStateChanged (bool) override                   {}
    void recordStateChanged (bool isRecording) override;
    void automationReadModeChanged (bool) override          {}
    void automationWriteModeChanged (bool) override         {}
    void faderBankChanged (int firstChannel, const juce::StringArray& trackNames) override;
    void channelLevelChanged (int, float) override          {}
    void trackSelectedChanged (int, bool) override          {}
    void trackArmChanged (int, bool) override               {}
    void masterMeterLevelsChanged (float, float) override   {}
    void timecodeChanged (int, int, int, int, bool, bool) override {}
    void clickChanged (bool) override                       {}
    void snapChanged (bool) override                        {}
    void loopChanged (bool) override                        {}
    void slaveChanged (bool) override                       {}
    void punchChanged (bool) override                       {}
    void parameterSlotChanged (int slot, const ParameterSlotState&) override;
    void clearParameterSlot (int slot) override;
    void markerSlotChanged (int, const MarkerSlotState&) override {}
    void clearMarkerSlot (int) override                     {}
    bool wantsMessage (const juce::MidiMessage&) override;
    bool consumesAllMessages() override                     { return false; }
    bool mayFollowPluginSelection() override                { return ! pluginLocked; }
    void pluginSelectionChanged() override;
    bool isShowingPluginParameters() override;
    bool isShowingTracks() override                         { return true; }

    /** Whether a message from the device is one of the driver's (the controller map and SysEx). */
    static bool isDriverMessage (const juce::MidiMessage&);

    //==============================================================================
    void clearLeftDisplay();
    void clearRightDisplay();
    void clearAllLights();
    void setRightMode (RightMode);
    void setLeftMode (LeftMode);

    /** Exactly nine characters: cut, or centred with spaces. */
    static juce::String formatCell (const juce::String&);

    /** Sends the span of the line (1 .. 4) that differs from what the device shows. */
    void updateDisplayLine (const juce::String& text, int line);

    /** Rebuilds and sends the dirty display lines. */
    void handleAsyncUpdate() override;

    //==============================================================================
    RightMode rightMode = RightMode::levels;
    LeftMode leftMode = LeftMode::tracks;
    int selectedTrackIndex = 0;
    int trackOffset = 0;
    int pluginOffset = 0;
    int tempoValue = 0;
    bool pluginLocked = false;
    bool relockPending = false;
    bool leftTopDirty = true, leftBottomDirty = true, rightTopDirty = true, rightBottomDirty = true;
    bool muteStates[8] = {};
    bool soloStates[8] = {};
    juce::String trackNames[8];
    float panValues[8] = {};
    float faderLevelsDb[8] = {};
    ParameterSlotState parameterSlots[16];
    bool online = true;
    juce::String sentLines[5];     // indexed by line number 1 .. 4

private:
    void requestUpdate();
    void sendLight (int controller, bool on);
    void sendSysEx (std::initializer_list<int> body);
    void handleController (int controller, int value);
    juce::String buildLeftTop();
    juce::String buildLeftBottom();
    juce::String buildRightBottom();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NovationRemoteSl)
};

} // namespace quorvelle_engine
