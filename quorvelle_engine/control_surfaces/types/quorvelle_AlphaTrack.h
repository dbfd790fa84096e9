// The driver of the Frontier Design Group AlphaTrack: one motor fader, three touch
// encoders, a touch strip, transport and function keys and a 2 x 16 character display.
#pragma once

#include <quorvelle_engine/control_surfaces/quorvelle_ControlSurface.h>
#include <quorvelle_engine/model/automation/quorvelle_AutomatableParameter.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilter.h>

namespace quorvelle_engine
{

//==============================================================================
/** Follows one track, the single channel of the wrapper's bank. A mode (pan, send, EQ,
    plug-in list, plug-in parameters, automation) decides what the encoders adjust and
    what the display shows; shift latches a second function for most keys.

    The display is redrawn asynchronously into a 32-character image, sent only when it
    differs from the last one sent. Message thread only.
*/
class AlphaTrackControlSurface  : public ControlSurface,
                                  private juce::MultiTimer,
                                  private juce::AsyncUpdater
{
public:
    explicit AlphaTrackControlSurface (ExternalControllerManager&);
    ~AlphaTrackControlSurface() override;

    enum Mode { panMode = 0, sendMode, eqMode, pluginListMode, pluginParameterMode, automationMode };

    /** The timer that lets a shown parameter go again. */
    static constexpr int parameterTimerId = 2;

    //==============================================================================
    void initialiseDevice (bool connected) override;
    void shutDownDevice() override;
    void updateOtherIndicators() override;
    void acceptMidiMessage (const juce::MidiMessage&) override;
    void moveFader (int channel, float position) override;
    void movePanPot (int channel, float pan) override;
    void soloAndMuteChanged (int channel, int flags, bool isBright) override;
    void anySoloChanged (bool) override;
    void recordStateChanged (bool) override;
    void automationReadModeChanged (bool) override;
    void automationWriteModeChanged (bool) override;
    void faderBankChanged (int firstChannel, const juce::StringArray& names) override;
    void trackArmChanged (int channel, bool isArmed) override;
    void loopChanged (bool) override;
    void punchChanged (bool) override;
    void pluginBypassChanged (bool) override;
    bool showsPlugin (AudioFilter*) override;

    /** The redraw of the display. */
    void handleAsyncUpdate() override;

    /** Timer 2: the shown parameter goes, the display falls back to the mode's page. */
    void timerCallback (int timerId) override;

    //==============================================================================
    void setMode (int newMode);
    void selectPlugin (int n);
    AutomatableParameter::Ptr getEncoderParameter (int n);
    void showEncoderParameter (int n);
    void updateMotorFader();

    /** The key code of function key n (1 .. 8). */
    static int getFunctionKeyCode (int n);

    //==============================================================================
    char displayCache[33];
    int mode = 0;
    bool identityReceived = false;
    bool shiftDown = false;
    int channel = -1;
    juce::String trackName;
    int stripPosition = -1;
    bool stripMoved = true;
    float faderPosition = 0.0f;
    float panPosition = 0.0f;
    int flipEncoder = 0;
    bool automationReadOn = false;
    bool automationWriteOn = false;
    int pageOffset = 0;
    AutomatableParameter::Ptr currentParameter;
    AudioFilter::Ptr selectedPlugin;
    float currentParameterValue = 0.0f;
    bool punchOn = false;
    bool loopOn = false;
    int lastFaderValue = -1;

private:
    Track* getFollowedTrack() const;
    bool followsCurrentEdit() const;
    void writeDisplay (int line, const juce::String& text);
    void writeDisplayBytes (int position, const char* bytes, int length);
    void clearAllLights();
    void setLight (int note, bool on);
    void handleNote (int note, bool pressed);
    void handleEncoderPush (int k);
    void handleEncoderTurn (int k, int delta);
    void handleFaderMove (int value);
    void handleStrip (int position);
    void showTrackLevel();
    void makeCurrent (AutomatableParameter*);
    void pressFunctionKey (int n);
    void redraw()                               { triggerAsyncUpdate(); }
    void drawPage (char* image);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AlphaTrackControlSurface)
};

} // namespace quorvelle_engine
