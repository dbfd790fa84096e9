// The driver of the Mackie C4: 32 V-pots with LED rings under four two-line displays, in six modes.
#pragma once

#include <quorvelle_engine/control_surfaces/quorvelle_ControlSurface.h>

namespace quorvelle_engine
{

//==============================================================================
/** Drives a Mackie C4 over its own SysEx dialect (00 00 66, device 17) and plain notes
    and controllers on MIDI channel 1.

    V-pot p (0 .. 31) is column p mod 8 of row p div 8, under display p div 8; it turns as
    controller p, pushes as note 20 hex + p and its ring is controller 20 hex + p. The
    modes pick tracks, plug-ins and their parameters, or show a 16-channel level and pan
    mixer, aux-send levels or a page of 32 functions.

    Message thread only.
*/
class MackieC4  : public ControlSurface,
                  private juce::AsyncUpdater,
                  private juce::Timer
{
public:
    explicit MackieC4 (ExternalControllerManager&);
    ~MackieC4() override;

    enum class Mode { trackSelect = 0, pluginSelect, pluginParameters, mixer, auxSends, functions };

    //==============================================================================
    void initialiseDevice (bool connected) override;
    void shutDownDevice() override;
    void updateOtherIndicators() override;
    void acceptMidiMessage (const juce::MidiMessage&) override;
    void moveFader (int channel, float position) override;
    void moveMasterLevelFader (float, float) override    {}
    void movePanPot (int channel, float pan) override;
    void moveAuxSend (int channel, const char* busName, float position) override;
    void clearAuxSend (int channel) override;
    void playStateChanged (bool) override               { updateFunctionLights(); }
    void recordStateChanged (bool) override             { updateFunctionLights(); }
    void automationReadModeChanged (bool) override      { updateFunctionLights(); }
    void automationWriteModeChanged (bool) override     { updateFunctionLights(); }
    void clickChanged (bool) override                   { updateFunctionLights(); }
    void snapChanged (bool) override                    { updateFunctionLights(); }
    void loopChanged (bool) override                    { updateFunctionLights(); }
    void slaveChanged (bool) override                   { updateFunctionLights(); }
    void punchChanged (bool) override                   { updateFunctionLights(); }
    void faderBankChanged (int firstChannel, const juce::StringArray& trackNames) override;
    void channelLevelChanged (int channel, float level) override;
    void parameterSlotChanged (int slot, const ParameterSlotState&) override;
    void clearParameterSlot (int slot) override;
    void auxSendBankChanged (int auxBank) override;
    bool mayFollowPluginSelection() override            { return ! pluginLocked; }
    void pluginSelectionChanged() override;
    bool isShowingPluginParameters() override           { return mode == Mode::pluginSelect || mode == Mode::pluginParameters; }
    bool isShowingTracks() override                     { return mode == Mode::mixer; }
    void pluginBypassChanged (bool isBypassed) override;

    //==============================================================================
    /** Sets a ring to one lit LED for the value 0 .. 1 (dark below 0), sending only a change. */
    void setPotRing (int pot, float value);
    /** Lights a ring fully, or darkens it, sending only a change. */
    void setPotLight (int pot, bool lit);
    /** Switches the LCD level meters of the odd V-pots on or off. */
    void setSignalMetersEnabled (bool);
    /** Writes one cell (6 characters and a spacer) of a display row and asks for a display update. */
    void setDisplaySegment (int pot, int row, const juce::String& text);
    void updateDisplayAndPots();
    void updateButtonLights();
    void updateFunctionLights();

    /** The names of the 32 function-page pots, in V-pot order. */
    static const char* getFunctionName (int pot);

    /** Sends the display rows whose wanted text differs from what the device shows. */
    void handleAsyncUpdate() override;

    //==============================================================================
    float potValues[40] = {};
    int potRingStates[40] = {};
    char sentText[4][2][64] = {};
    char wantedText[4][2][64] = {};
    int trackOffset = 0;
    int selectedTrackIndex = 0;
    int auxBankPot = 0;
    bool identityReceived = false;
    bool pluginLocked = false;
    bool relockPending = false;
    bool metersEnabled = true;
    bool pluginBypassed = false;
    Mode mode = Mode::trackSelect;

private:
    void timerCallback() override;

    void enterMode (Mode, int channels);
    void refresh();
    void handleRotation (int pot, int steps);
    void handleButton (int note);
    void handlePush (int pot);
    void runFunction (int pot);
    void moveSelection (int direction);
    void changeBankGuarded (int delta);
    void setRingState (int pot, int state);
    void sendRing (int pot, int state);
    void sendDisplayRow (int display, int row);
    Track* getMixerTrack (int pot) const;
    void applyLockRelease();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MackieC4)
};

} // namespace quorvelle_engine
