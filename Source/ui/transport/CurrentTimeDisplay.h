// The transport's big clock: a time display that follows the edit cursor and moves the
// transport when the user drags or types a new time into it.
#pragma once

#include "../widgets/TimeCodeComponent.h"
#include "../MidiLearnComponents.h"

namespace quorvelle_engine { class EditViewState; class TransportControl; }

//==============================================================================
/** Follows the view state's "cursorpos" without notification, so a cursor move never
    loops back into the transport; a user change moves the transport there. Learnable
    with the custom controller's "Toggle beats/seconds mode" action.
*/
class CurrentTimeDisplay  : public TimeCodeComponent,
                            public MidiLearnOverlay,
                            private juce::Value::Listener
{
public:
    CurrentTimeDisplay (quorvelle_engine::EditViewState&, quorvelle_engine::TransportControl&);
    ~CurrentTimeDisplay() override;

    /** The custom controller action offered for learning. */
    static constexpr int toggleBeatsSecondsActionID = 50;

    /** The time format of the edit's "timecodeFormat" and "fps" properties. */
    static int getEditFormatType (quorvelle_engine::Edit&);

    void paintOverChildren (juce::Graphics&) override;
    void startedDragging() override;
    void timeChanged() override;
    void stoppedDragging() override;

    juce::String getMidiAssignableDescription() const override;

    quorvelle_engine::TransportControl& transport;

private:
    juce::Value cursorValue;

    void valueChanged (juce::Value&) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CurrentTimeDisplay)
};
