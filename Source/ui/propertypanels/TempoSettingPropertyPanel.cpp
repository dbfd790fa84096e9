// The tap-tempo row of a tempo point's panel.

#include "TempoSettingPropertyPanel.h"
#include "../ColourScheme.h"

#include <quorvelle_engine/model/edit/quorvelle_Edit.h>

using namespace quorvelle_engine;

namespace
{
    constexpr int maxTaps = 10;
}

//==============================================================================
void TapTempoCounter::reset()
{
    tapTimes.clearQuick();
    tappedTempo = 0.0;
}

void TapTempoCounter::tap (juce::int64 nowMs)
{
    // The gap is measured from the last accepted tap. An ignored tap is not stored, so the next
    // gap still starts from the tap before it.
    if (! tapTimes.isEmpty())
    {
        const auto interval = (int) (nowMs - tapTimes.getLast());
        // A gap of 0 ms divides to infinity and is ignored below; a clock that went back gives a
        // negative value, which falls through to a new series.
        const double x = 60000.0 / interval;

        if (x >= 260.0)
            return;

        if (x > 20.0)
        {
            // The new tap is not stored yet, so size() equals the number of intervals: taps at 0
            // and 500 ms followed by one at 1010 give 1010 / 2 = 505 ms, hence 118.81 bpm.
            const auto average = (nowMs - tapTimes.getFirst()) / tapTimes.size();
            tappedTempo = std::nearbyint (60000.0 / (double) average * 100.0) * 0.01;
            tapTimes.add (nowMs);

            if (tapTimes.size() > maxTaps)
                tapTimes.remove (0);

            return;
        }
    }

    reset();
    tapTimes.add (nowMs);
}

//==============================================================================
TapTempoComp::TapTempoComp (TempoSetting& setting)
    : PropertyComp (PropertyID (TRANS("Tap Tempo")), TRANS("Allows a tempo to be set by 'tapping'"), {}),
      applyButton (TRANS("Apply"), 3, TRANS("Click to use the tempo you've just tapped out")),
      tempoSetting (&setting)
{
    addChildComponent (applyButton);
    applyButton.setVisible (false);
    applyButton.addListener (this);
}

TapTempoComp::~TapTempoComp()
{
    applyButton.removeListener (this);
}

juce::String TapTempoComp::getDisplayText() const
{
    if (counter.tappedTempo > 0.0)
        return TRANS("Tapped tempo") + " = " + juce::String (counter.tappedTempo, 2) + " bpm";

    if (! counter.tapTimes.isEmpty())
        return TRANS("Keep tapping!");

    return TRANS("Click here to tap out a tempo!");
}

void TapTempoComp::tapAt (juce::int64 nowMs)
{
    counter.tap (nowMs);
    // A slow tap that starts a new series sets the tempo back to 0, so the button can disappear
    // again.
    applyButton.setVisible (counter.tappedTempo > 0.0);
    repaint();
}

void TapTempoComp::mouseDown (const juce::MouseEvent&)
{
    tapAt (juce::Time::currentTimeMillis());
}

void TapTempoComp::mouseUp (const juce::MouseEvent&)
{
    // Redraws without the red tint that paint() adds while a mouse button is held.
    repaint();
}

void TapTempoComp::paint (juce::Graphics& g)
{
    auto background = schemeColours.schemeTextColour.withMultipliedAlpha (0.6f);

    if (isMouseButtonDown())
        background = background.overlaidWith (schemeColours.red.withAlpha ((juce::uint8) 0x66));

    g.fillAll (background);

    const int w = applyButton.isVisible() ? juce::roundToInt (0.9 * getWidth()) : getWidth();
    g.setColour (schemeColours.schemeTextColour);
    g.setFont (std::min (0.6f * (float) getHeight(), 15.0f));
    g.drawText (getDisplayText(), juce::Rectangle<int> (0, 0, w, getHeight()), juce::Justification::centred, false);
}

void TapTempoComp::resized()
{
    applyButton.setBoundsRelative (0.8f, 0.05f, 0.19f, 0.9f);
}

void TapTempoComp::buttonClicked (juce::Button*)
{
    const double bpm = counter.tappedTempo;

    // The point may have been deleted while this row was shown, so isAlive must come before any
    // use of the pointer. The bpm test also rejects 0, the value when nothing is measured.
    if (bpm > 20.0 && bpm < 300.0 && Selectable::isAlive (tempoSetting))
    {
        // Called before the change, so that the undo transaction timer starts afresh for it.
        tempoSetting->getEdit().restartUndoTransactionTimer();
        tempoSetting->set (tempoSetting->getStartBeat(), bpm, tempoSetting->getCurve(), true);
    }
}
