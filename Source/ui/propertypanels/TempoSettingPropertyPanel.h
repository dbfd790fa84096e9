// The tap-tempo row of a tempo point's panel: a box that measures a tempo from clicks
// and an "Apply" button that gives it to the tempo point.
#pragma once

#include "../properties/PropertyComp.h"
#include "../widgets/StandardButton.h"

#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>

//==============================================================================
/** The arithmetic of tapping: the times of the last taps and the tempo they give. */
struct TapTempoCounter
{
    /** One tap at a time in milliseconds. A tap within about 231 ms of the previous one
        (over 260 bpm) is ignored; one 3 s or more after it (20 bpm or less), or before
        it, starts a new series; any other measures the tempo from the average interval
        of the remembered taps. At most 10 taps are remembered.
    */
    void tap (juce::int64 nowMs);

    /** Forgets every tap and the measured tempo. */
    void reset();

    juce::Array<juce::int64> tapTimes;
    double tappedTempo = 0.0;       // bpm, rounded to two decimals; 0 while none is measured
};

//==============================================================================
/** The tap box: each click is a tap; once a tempo is measured the "Apply" button shows
    and sets it on the tempo point, with undo. The row follows no selection.
*/
class TapTempoComp  : public PropertyComp,
                      private juce::Button::Listener
{
public:
    explicit TapTempoComp (quorvelle_engine::TempoSetting&);
    ~TapTempoComp() override;

    /** The text the box shows for its current state. */
    juce::String getDisplayText() const;

    const TapTempoCounter& getCounter() const noexcept  { return counter; }
    juce::Button& getApplyButton() noexcept             { return applyButton; }

    /** Taps at the given time (what a click does, with the wall clock's time). */
    void tapAt (juce::int64 nowMs);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void buttonClicked (juce::Button*) override;

    TapTempoCounter counter;
    StandardButton applyButton;
    // Not owned: a point removed from its edit must go (and leave the selection) even
    // while this row is shown; isAlive tells whether it still exists.
    quorvelle_engine::TempoSetting* tempoSetting;

    JUCE_DECLARE_NON_COPYABLE (TapTempoComp)
};
