// The tempo readout of the transport: tempo, time signature and key in force at the
// edit cursor; a click selects the setting under it so its properties can be edited.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quorvelle_engine { class EditViewState; class Selectable; }

//==============================================================================
/** Refreshes at most every 50 ms while the cursor moves and repaints only when a text
    changed.
*/
class TempoReadout  : public juce::Component,
                      public juce::Value::Listener,
                      private juce::ValueTree::Listener,
                      public juce::Timer,
                      public juce::TooltipClient
{
public:
    explicit TempoReadout (quorvelle_engine::EditViewState&);
    ~TempoReadout() override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    virtual juce::Rectangle<int> getTempoArea() const       { return tempoArea; }
    virtual juce::Rectangle<int> getTimeSigArea() const     { return timeSigArea; }
    virtual juce::Rectangle<int> getKeyArea() const         { return keyArea; }
    virtual void drawBoxes (juce::Graphics&);

    juce::String getTooltip() override;
    void timerCallback() override;
    void valueChanged (juce::Value&) override;

    /** The setting a click at x selects: the key setting right of three quarters of the
        width, the time signature right of half of it, else the tempo point.
    */
    quorvelle_engine::Selectable* getSettingForClick (int x) const;

    juce::String bpmLabel, tempoText, keyText, timeSigText;
    int numRefreshes = 0;

protected:
    juce::Rectangle<int> tempoArea, timeSigArea, keyArea;
    quorvelle_engine::EditViewState& viewState;
    juce::Font font;
    juce::Value cursorValue;

private:
    // A tempo, time signature or key changed (typed in a panel, undone): the texts
    // follow as they do when the cursor moves.
    juce::ValueTree tempoState, pitchState;
    void refreshSoon();
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override  { refreshSoon(); }
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override              { refreshSoon(); }
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override       { refreshSoon(); }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TempoReadout)
};

//==============================================================================
/** The transport bar's variant: the tempo over the top half, time signature and key
    side by side below, each in its own box.
*/
class TransportBarTempoReadout  : public TempoReadout
{
public:
    using TempoReadout::TempoReadout;

    void resized() override;
    void drawBoxes (juce::Graphics&) override;
};
