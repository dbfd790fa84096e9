// The transport buttons of the transport panel and bar: automation read and write, play,
// record, panic, rewind, back, forward and the two abort buttons shown while recording.
#pragma once

#include "../MidiLearnComponents.h"
#include "../widgets/StandardButton.h"

namespace quorvelle_engine { class Edit; class TransportControl; }

//==============================================================================
/** Every click goes through the application command manager, so keys, control
    surfaces and these buttons run the same actions; the buttons show the transport's
    state at the next tick after a change wherever it came from.
*/
class TransportButtons  : public juce::Component,
                          public juce::ChangeListener,
                          public juce::Timer,
                          public juce::Button::Listener
{
public:
    TransportButtons (quorvelle_engine::Edit&, quorvelle_engine::TransportControl&);
    ~TransportButtons() override;

    /** Command ids the buttons invoke. */
    static constexpr juce::CommandID playCommand = 0x0DFA6E9D, readCommand = (juce::CommandID) 0xF2E37770,
                                     writeCommand = (juce::CommandID) 0xB561FC21, recordCommand = (juce::CommandID) 0xC8466C51,
                                     abortCommand = 0x301ACDFD, abortRestartCommand = 0x34DE6054,
                                     rewindCommand = (juce::CommandID) 0x94981577, panicCommand = 0x34DE6055;

    /** A back or forward button: winds the transport while held. */
    class TransportButton  : public MidiLearnButton
    {
    public:
        TransportButton (quorvelle_engine::TransportControl&, bool isBack, const juce::String& name,
                         juce::Path* icon, const juce::String& tooltip);
        void buttonStateChanged() override;

        quorvelle_engine::TransportControl& transport;
        const bool isBack;
    };

    void timerCallback() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void buttonClicked (juce::Button*) override;
    void resized() override;

    quorvelle_engine::Edit& edit;
    quorvelle_engine::TransportControl& transport;

    std::unique_ptr<MidiLearnButton> readButton, writeButton, playButton, recordButton,
                                     abortButton, abortRestartButton, rewindButton;
    std::unique_ptr<TransportButton> backButton, forwardButton;
    std::unique_ptr<StandardButton> panicButton;

    bool shownPlaying = false, shownRecording = false;

    /** The icons, in the button's own path coordinates. */
    static juce::Path createPlayIcon();
    static juce::Path createStopIcon();
    static juce::Path createRecordIcon();

private:
    void setButtonColours (StandardButton&, bool on, const juce::Colour& onFill, const juce::Colour& offText);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TransportButtons)
};

//==============================================================================
/** The same buttons in the transport bar: two rows in a block of six units. */
class TransportBarButtons  : public TransportButtons
{
public:
    using TransportButtons::TransportButtons;
    void resized() override;
};
