// The tempo readout of the transport: tempo, time signature and key in force at the
// edit cursor; a click selects the setting under it so its properties can be edited.

#include "TempoReadout.h"
#include "TransportComponent.h"
#include "../ColourScheme.h"
#include "../QuorvelleLookAndFeelMethods.h"

#include <quorvelle_engine/model/automation/quorvelle_PitchSequence.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>

using namespace quorvelle_engine;

namespace
{
    /** The last item whose start is at or before t, else the first. */
    template <typename GetCount, typename GetItem>
    auto findInForce (double t, GetCount count, GetItem item) -> decltype (item (0))
    {
        // Relies on the items being in time order. With starts 0, 4 and 8 and t = 5, the backward
        // scan skips 8 and returns the item at 4; of several items sharing a start, the one with
        // the highest index wins.
        const int n = count();

        for (int i = n; --i >= 0;)
            if (item (i)->getStartTime() <= t)
                return item (i);

        // A time before the first start falls back to the first item. An empty sequence gives
        // null, which the callers test for.
        return n > 0 ? item (0) : nullptr;
    }

    TempoSetting* tempoAt (Edit& e, double t)
    {
        auto& s = e.getTempoSequence();
        return findInForce (t, [&] { return s.getNumTempos(); }, [&] (int i) { return s.getTempo (i); });
    }

    TimeSigSetting* timeSigAt (Edit& e, double t)
    {
        auto& s = e.getTempoSequence();
        return findInForce (t, [&] { return s.getNumTimeSigs(); }, [&] (int i) { return s.getTimeSig (i); });
    }

    PitchSetting* pitchAt (Edit& e, double t)
    {
        auto& s = e.getPitchSequence();
        return findInForce (t, [&] { return s.getNumPitches(); }, [&] (int i) { return s.getPitch (i); });
    }

    void framedBox (juce::Component& c, juce::Graphics& g, juce::Rectangle<int> area)
    {
        // Under a look-and-feel without these methods no box is drawn, and the texts still are.
        if (auto* methods = dynamic_cast<QuorvelleLookAndFeelMethods*> (&c.getLookAndFeel()))
            methods->drawFramedBox (g, area, true, false);
    }
}

//==============================================================================
TempoReadout::TempoReadout (EditViewState& vs)
    : viewState (vs)
{
    // This Value refers to the cursor property itself, so a move made anywhere ends up in
    // valueChanged().
    cursorValue = vs.cursorPosition.getPropertyAsValue();
    cursorValue.addListener (this);
    // A ValueTree listener is registered on the tree object it is added to, not on the shared data
    // behind it, so these handles have to be members that live as long as the readout listens.
    tempoState = vs.edit.getTempoSequence().getState();
    pitchState = vs.edit.getPitchSequence().getState();
    tempoState.addListener (this);
    pitchState.addListener (this);
    // Fills the texts at once instead of waiting for the first change.
    timerCallback();
}

TempoReadout::~TempoReadout()
{
    tempoState.removeListener (this);
    pitchState.removeListener (this);
    cursorValue.removeListener (this);
    stopTimer();
}

juce::String TempoReadout::getTooltip()
{
    return TRANS("Shows the tempo settings at the cursor position. Click to select the current tempo section.");
}

void TempoReadout::valueChanged (juce::Value&)
{
    refreshSoon();
}

void TempoReadout::refreshSoon()
{
    // A running timer is left alone, because restarting it at every move would put the refresh off
    // for as long as the cursor keeps moving. Moves at 0, 20 and 40 ms thus share one refresh at
    // about 50 ms, which reads the position as it is then.
    if (! isTimerRunning())
        startTimer (50);
}

void TempoReadout::timerCallback()
{
    // Makes the timer one-shot; while it ran on, refreshSoon() would see no need to start it.
    stopTimer();
    ++numRefreshes;

    auto& edit = viewState.edit;
    const double t = viewState.cursorPosition.get();

    juce::String newTempo, newSig, newKey;

    // Before the first tempo point the time is raised to that point's start, so the figure belongs
    // to the setting a click would select. Two decimals are shown, so 120 reads "120.00".
    if (auto* tempo = tempoAt (edit, t))
        newTempo = juce::String (edit.getTempoSequence().getBpmAt (std::max (t, tempo->getStartTime())), 2);

    if (auto* sig = timeSigAt (edit, t))
        newSig = sig->getName();

    if (auto* pitch = pitchAt (edit, t))
        newKey = pitch->getName();

    // The label is set here as well, so it stays blank until there is some text to show with it.
    if (newTempo != tempoText || newSig != timeSigText || newKey != keyText)
    {
        bpmLabel = "BPM";
        tempoText = newTempo;
        timeSigText = newSig;
        keyText = newKey;
        repaint();
    }
}

Selectable* TempoReadout::getSettingForClick (int x) const
{
    auto& edit = viewState.edit;
    const double t = viewState.cursorPosition.get();
    // In a width of 200, q is 50: x = 151 gives the key, 101 to 150 the time signature, and 100 or
    // less the tempo. The result is null when the sequence concerned is empty.
    const int q = getWidth() / 4;

    if (x > 3 * q)  return pitchAt (edit, t);
    if (x > 2 * q)  return timeSigAt (edit, t);
    return tempoAt (edit, t);
}

void TempoReadout::mouseDown (const juce::MouseEvent& e)
{
    // The click does nothing when no selection manager is found for this component or when there
    // is no setting to select.
    if (auto* sm = SelectionManager::findSelectionManager (this))
        if (auto* s = getSettingForClick (e.x))
            sm->select (s, false);
}

void TempoReadout::resized()
{
    const int w = getWidth(), h = getHeight();
    // Tempo takes 60 % of the width, the other two 20 % each. At a width of 200 the tempo is at 0
    // to 120, the time signature at 120 to 160 and the key at 160 to 200.
    tempoArea = { 0, 0, std::min (juce::roundToInt (0.6 * w), w), h };
    const int k = std::min (juce::roundToInt (0.2 * w), w);
    keyArea = { w - k, 0, k, h };
    timeSigArea = keyArea.translated (-juce::roundToInt (0.2 * w), 0);

    // The text size follows the height of a transport grid cell, within limits: a cell 24 high
    // gives 21.6, cut to 21, and a font height of 16.38.
    const int r = getTransportGridCell (*this, 0, 0, 2, 1, 6, 0, 0, 0).getHeight();
    const int a = juce::jlimit (20, 23, (int) (0.9 * r));
    font = juce::Font (0.78f * (float) a);
}

void TempoReadout::drawBoxes (juce::Graphics& g)
{
    auto t = getTempoArea(), k = getKeyArea();
    // The union of the outer two areas also takes in the time signature between them, so one frame
    // surrounds all three. An empty area is left out of the union.
    framedBox (*this, g, t.isEmpty() ? k : (k.isEmpty() ? t : t.getUnion (k)));
}

void TempoReadout::paint (juce::Graphics& g)
{
    drawBoxes (g);

    g.setColour (schemeColours.schemeTextColour);
    g.setFont (font);
    g.drawFittedText (keyText, getKeyArea(), juce::Justification::centred, 1);
    g.drawFittedText (timeSigText, getTimeSigArea(), juce::Justification::centred, 1);

    auto inner = getTempoArea().reduced (6);
    inner.setSize (std::max (0, inner.getWidth()), std::max (0, inner.getHeight()));
    // The label gets the left half and the number the right half, since removeFromLeft() shrinks
    // the inner area to what remains.
    auto left = inner.removeFromLeft (inner.getWidth() / 2);
    g.drawFittedText (bpmLabel, left, juce::Justification::centredLeft, 1);
    g.drawFittedText (tempoText, inner, juce::Justification::centredRight, 1);
}

//==============================================================================
void TransportBarTempoReadout::resized()
{
    const int w = getWidth(), h = getHeight();
    tempoArea = { 0, 0, w, h / 2 };
    // The lower row is measured from the bottom edge, so an odd height leaves its spare pixel
    // between the rows: at 41 the top box ends at 20 and the lower ones start at 21. The key box
    // is placed from the right edge in the same way.
    timeSigArea = { 0, h - h / 2, w / 2, h / 2 };
    keyArea = { w - w / 2, h - h / 2, w / 2, h / 2 };
    font = juce::Font (0.375f * (float) h);
}

void TransportBarTempoReadout::drawBoxes (juce::Graphics& g)
{
    framedBox (*this, g, tempoArea);
    framedBox (*this, g, timeSigArea);
    framedBox (*this, g, keyArea);
}
