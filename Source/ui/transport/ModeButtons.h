// The mode buttons of the transport: loop, punch, automation lock, snap, click, scroll,
// MIDI timecode chase and MIDI learn, each lit while its mode is on.
#pragma once

#include "../MidiLearnComponents.h"
#include "../widgets/StandardButton.h"

namespace quorvelle_engine { class EditViewState; class TransportControl; }

//==============================================================================
/** The highlights are read again from where each mode lives every 250 ms, so a mode
    switched by a key, a control surface or a macro shows within a quarter second.
*/
class ModeButtons  : public juce::Component,
                     public juce::Timer,
                     public juce::Button::Listener
{
public:
    enum ButtonType { loop = 0, punch, autoLock, snap, click, scroll, mtc, midiLearn, numButtons };

    /** Makes one button (type, name, tooltip, action id; 9999 for a plain button). */
    using ButtonFactory = std::function<StandardButton* (int type, const juce::String& name,
                                                         const juce::String& tooltip, int actionID)>;

    ModeButtons (quorvelle_engine::EditViewState&, quorvelle_engine::TransportControl&, ButtonFactory = {});
    ~ModeButtons() override;

    /** The action id of a button's custom controller action, 9999 for none. */
    static int getActionID (int type);

    /** Whether a mode is on now. */
    bool isModeOn (int type) const;

    StandardButton* getButton (int type) const      { return buttons[type]; }

    void resized() override;
    void timerCallback() override;
    void buttonClicked (juce::Button*) override;

    quorvelle_engine::EditViewState& viewState;
    quorvelle_engine::TransportControl& transport;

protected:
    juce::OwnedArray<StandardButton> buttons;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModeButtons)
};

//==============================================================================
/** The transport bar's variant: icon buttons in four columns and two rows, coloured
    glow while on and dimmed text while off.
*/
class TransportBarModeButtons  : public ModeButtons
{
public:
    TransportBarModeButtons (quorvelle_engine::EditViewState&, quorvelle_engine::TransportControl&);

    /** The buttons in their layout order: Loop, Snap, Scroll, MIDI Learn, Click, Auto
        Lock, Punch, MTC.
    */
    juce::Array<StandardButton*> layoutOrder;

    /** The colour each button of the layout has been given: 1 on, 0 off, -1 none yet. */
    juce::Array<int> shownColours;

    void resized() override;
    void timerCallback() override;

    static StandardButton* createBarButton (int type, const juce::String& name, const juce::String& tooltip, int actionID);
};
