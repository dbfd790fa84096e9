// The Mackie Control Universal driver: one MCU and up to three XT extenders as one wide desk.
#pragma once

#include <quorvelle_engine/control_surfaces/quorvelle_ControlSurface.h>

#include <array>
#include <cstdint>

namespace quorvelle_engine
{

class AutomatableParameter;
class MackieXT;

//==============================================================================
/** Drives a Mackie Control Universal: eight motor faders and a master fader, eight
    push-encoders with LED rings, a two-line LCD, the ten-digit time display, the
    two-digit assignment display and the lit buttons.

    Its extenders (MackieXT) have wrappers of their own, but everything they show and
    everything they send is produced and read here: each box is one unit of 8 strips,
    placed by its unitIndex (its position on the desk, -1 for none). Channel, parameter
    slot and marker slot n belong to the box whose unitIndex is n / 8, strip n % 8.

    The LCD text is kept per unit as wanted and as last sent; an asynchronous update
    sends only the span between the first and the last changed character. Faders are
    sent only when they move by 3 or more of 16383; meters, arm lights and the time
    display only when they change.

    Message thread only.
*/
class MackieMCU  : public ControlSurface,
                   public juce::Timer,
                   public juce::AsyncUpdater
{
public:
    explicit MackieMCU (ExternalControllerManager&);
    ~MackieMCU() override;

    /** What the encoders and their rings show. */
    enum AssignmentMode
    {
        pan = 0,
        pluginParameters = 1,
        auxSends = 2,
        markers = 3
    };

    //==============================================================================
    void initialiseDevice (bool connected) override;
    void shutDownDevice() override;
    void updateOtherIndicators() override;
    void acceptMidiMessage (const juce::MidiMessage&) override;
    void moveFader (int channel, float position) override;
    void moveMasterLevelFader (float left, float right) override;
    void movePanPot (int channel, float pan) override;
    void moveAuxSend (int channel, const char* busName, float position) override;
    void clearAuxSend (int channel) override;
    void soloAndMuteChanged (int channel, int muteSoloFlags, bool isBright) override;
    void anySoloChanged (bool) override;
    void playStateChanged (bool isPlaying) override;
    void recordStateChanged (bool isRecording) override;
    void automationReadModeChanged (bool) override;
    void automationWriteModeChanged (bool) override;
    void faderBankChanged (int firstChannel, const juce::StringArray& trackNames) override;
    void channelLevelChanged (int channel, float level) override;
    void trackSelectedChanged (int channel, bool isSelected) override;
    void trackArmChanged (int channel, bool isArmed) override;
    void masterMeterLevelsChanged (float, float) override {}
    void timecodeChanged (int barsOrHours, int beatsOrMinutes, int ticksOrSeconds,
                          int millisecsOrFrames, bool isBarsBeats, bool isFrames) override;
    void clickChanged (bool) override;
    void snapChanged (bool) override;
    void loopChanged (bool) override;
    void slaveChanged (bool) override;
    void punchChanged (bool) override;
    void undoStateChanged (bool canUndo, bool canRedo) override;
    void parameterSlotChanged (int slot, const ParameterSlotState&) override;
    void clearParameterSlot (int slot) override;
    void markerSlotChanged (int slot, const MarkerSlotState&) override;
    void clearMarkerSlot (int slot) override;
    void auxSendBankChanged (int auxBank) override;
    bool isShowingPluginParameters() override   { return assignmentMode == pluginParameters; }
    bool isShowingMarkers() override            { return assignmentMode == markers; }
    bool isShowingTracks() override             { return true; }

    /** Sends the LCD text that changed, one SysEx per unit at most. */
    void handleAsyncUpdate() override;

    /** The mode timer: the assignment display shows the mode's letters again. */
    void timerCallback() override;

    //==============================================================================
    /** One message from the box at that unit index (the MCU's or an extender's port). */
    void handleUnitMessage (int unit, const juce::MidiMessage&);

    /** Sends the bytes to the box with that unit index through its wrapper's output;
        nothing when no box has the index or its wrapper has no output.
    */
    void sendToUnit (int unit, const juce::uint8* bytes, int length);
    void sendToUnit (int unit, std::initializer_list<juce::uint8> bytes);

    /** Writes a 6-character field of a unit's LCD line (0 upper, 1 lower) at segment * 7. */
    void setDisplaySegment (int unit, int segment, int line, const juce::String& text);
    /** The same, with a text of at most 4 characters centred in the field first. */
    void setDisplaySegmentCentred (int unit, int segment, int line, const juce::String& text);
    /** Replaces the unit's whole LCD text (each line cut to 56 characters). */
    void setDisplay (int unit, const juce::String& upper, const juce::String& lower);

    /** Switches the meters of a unit's eight strips on or off. */
    void setSignalMetersEnabled (int unit, bool on);

    void setAssignmentMode (AssignmentMode);
    AssignmentMode getAssignmentMode() const noexcept   { return (AssignmentMode) assignmentMode; }

    void toggleFlip();

    /** Forgets what the boxes were last sent, so that the next update sends every
        fader, light, meter and display text again.
    */
    void forgetLastSentState();

    /** The extenders that joined this desk, in order of creation. */
    const juce::Array<MackieXT*>& getExtenders() const noexcept    { return extenders; }
    void addExtender (MackieXT*);
    void removeExtender (MackieXT*);

    /** Whether the second half of the start-up (meters, mode, flip), which follows the
        first 100 ms after initialiseDevice, is still to come.
    */
    bool isInitialising() const;

    /** The encoder value (-1..1) that a channel's ring shows. */
    float getPotValue (int channel) const;

    bool isFlipped() const noexcept             { return flipped; }
    bool isShiftHeld() const noexcept           { return shiftHeld; }
    bool isNavigationMode() const noexcept      { return navigationMode; }
    bool isZoomMode() const noexcept            { return zoomMode; }

    /** This MCU's position on the desk. */
    int unitIndex = 0;

    /** The millisecond clock of the rewind double press; tests may replace it. */
    std::function<juce::uint32()> getMillisecondCounter = [] { return juce::Time::getMillisecondCounter(); };

    /** The audio CPU load 0..1 shown while the CPU button is held; tests may replace it. */
    std::function<double()> getCpuLoad;

    /** The characters of the time and assignment displays, as the boxes take them. */
    static juce::uint8 displayCharacter (juce::juce_wchar);

private:
    //==============================================================================
    class CpuMeterTimer;
    class AuxTimer;
    class StartupTimer;

    static constexpr int maxUnits = 4;
    static constexpr int maxChannels = 32;
    static constexpr int lcdSize = 128;
    static constexpr int lcdUsed = 112;

    int numUnits() const noexcept               { return 1 + extenders.size(); }
    static bool isValidUnit (int unit) noexcept { return unit >= 0 && unit < maxUnits; }
    static bool isValidChannel (int c) noexcept { return c >= 0 && c < maxChannels; }

    void lightUpButton (int unit, int note, bool on);
    void lightMcu (int note, bool on)           { lightUpButton (unitIndex, note, on); }
    void clearAllDisplays();
    void setAssignmentDisplayText (const juce::String&);
    void showCpuUsage();
    void resetStrip (int channel);
    void moveChannelFader (int channel, int position14);
    void moveChannelFaderTo (int channel, float value);
    void setPot (int channel, float value, int ringValue);
    void showAuxLevel (int channel);
    void finishInitialising();
    void restoreAuxNames();
    juce::String getModeLetters() const;
    juce::String auxLevelText (float level) const;
    ExternalController* wrapperOfUnit (int unit) const;

    // Input
    void handleButton (int unit, int note, bool pressed);
    void handleStripButton (int unit, int strip, int note);
    void handleGlobalButton (int note, bool pressed);
    void handleEncoder (int unit, int strip, int value);
    void handleFader (int unit, int strip, int ll, int hh);
    void handleAnnouncement (int unit);
    void stepBank (int direction);
    void handleCursor (int note);
    void handleRewind (bool pressed);
    Track* getChannelTrack (int channel) const;
    AutomatableParameter* getParameterSlot (int channel) const;

    //==============================================================================
    int assignmentMode = pan;
    float potValues[maxChannels] = {};
    char timecodeCharacters[10] = {};
    int lastTimecodeWasBarsBeats = -1;     // -1 not sent, else 0 or 1
    bool zoomMode = false;
    std::array<int, maxChannels> meterLevels {};   // -1 when unknown
    std::array<int, maxChannels> armLights {};     // -1 when unknown
    bool recordButtonHeld = false;
    bool flipped = false;
    bool navigationMode = false;
    bool cpuDisplayActive = false;
    bool shiftHeld = false;
    juce::uint8 sentText[maxUnits][lcdSize] = {};
    juce::uint8 wantedText[maxUnits][lcdSize] = {};
    juce::uint32 lastRewindPressTime = 0;
    int faderPositions[maxUnits][9] = {};
    float auxLevels[maxChannels] = {};
    char auxBusNames[maxChannels][7] = {};
    int lastShownBank = 0;
    bool bankNumberShowing = false;
    int lastAuxBank = 0;
    juce::Array<int> auxReadoutChannels;
    std::unique_ptr<CpuMeterTimer> cpuMeterTimer;
    std::unique_ptr<AuxTimer> auxTimer;
    std::unique_ptr<StartupTimer> startupTimer;
    juce::Array<MackieXT*> extenders;

    friend class MackieXT;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MackieMCU)
};

} // namespace quorvelle_engine
