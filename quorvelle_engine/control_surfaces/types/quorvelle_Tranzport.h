// The driver of the Frontier Design Group Tranzport: transport, track and marker keys, a
// jog wheel and a 2 x 20 character display.
#pragma once

#include <quorvelle_engine/control_surfaces/quorvelle_ControlSurface.h>

namespace quorvelle_engine
{

//==============================================================================
/** Follows one track, the single channel of the wrapper's bank: its name, level and pan
    on the first display line, its kind and number and the play position on the second.
    The jog wheel scrubs, or with shift held moves the track's level or pan.

    Apart from start-up and shut-down nothing goes to the display and the lights until
    the device has answered the identity request. Message thread only.
*/
class TranzportControlSurface  : public ControlSurface
{
public:
    explicit TranzportControlSurface (ExternalControllerManager&);

    void initialiseDevice (bool connected) override;
    void shutDownDevice() override;
    void acceptMidiMessage (const juce::MidiMessage&) override;
    void moveFader (int channel, float position) override;
    void movePanPot (int channel, float pan) override;
    void soloAndMuteChanged (int channel, int flags, bool isBright) override;
    void anySoloChanged (bool) override;
    void recordStateChanged (bool) override;
    void faderBankChanged (int firstChannel, const juce::StringArray& names) override;
    void trackArmChanged (int channel, bool isArmed) override;
    void timecodeChanged (int barsOrHours, int beatsOrMinutes, int ticksOrSeconds,
                          int millisecsOrFrames, bool isBarsBeats, bool isFrames) override;
    void snapChanged (bool b) override                  { snapOn = b; }
    void loopChanged (bool) override;
    void punchChanged (bool) override;
    bool mayFollowPluginSelection() override            { return false; }

    /** Redraws both display lines. */
    void updateTrackDisplay();

    /** The 20 characters of each line as updateTrackDisplay builds them. */
    juce::String buildFirstLine() const;
    juce::String buildSecondLine() const;

    //==============================================================================
    int channel = -1;
    bool shiftDown = false;
    float faderPosition = 0.0f;
    float panPosition = 0.0f;
    juce::String trackName;
    bool snapOn = false;
    bool jogControlsPan = false;
    bool identityReceived = false;

private:
    void writeDisplay (int position, const juce::String& text);
    void setLight (int note, bool on);
    void lightsOff();
    void handleButton (int note, bool pressed);
    void handleJog (int delta);
    Track* getFollowedTrack() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TranzportControlSurface)
};

} // namespace quorvelle_engine
