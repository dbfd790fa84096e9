// The name label and the editable value readout of an effect parameter.
#pragma once

#include "../framework/quorvelle_QuorvelleAudioProcessor.h"

namespace quorvelle
{

/** The label that shows a parameter's display name under or beside its control. */
class ParamLabel  : public juce::Label
{
public:
    using juce::Label::Label;
};

//==============================================================================
/** A parameter's value as text, edited by a double click: the text the parameter's own
    conversion gives, or the value with 2 decimals (1 for a display step of at least 0.1,
    none from 1) and its unit. A typed value is read by the parameter's text-to-value
    function when it has one, else as a number snapped to the range's interval, limited to
    the range and set notifying the host.
*/
class ParamReadout  : public juce::Label
{
public:
    ParamReadout (QuorvelleAudioProcessor&, int parameterIndex, juce::Justification);
    ~ParamReadout() override;

    /** The text for the parameter's current value. */
    juce::String getValueText() const;

    /** Sets the value a typed text stands for. */
    void commitText (const juce::String&);

    /** The step that chooses the decimals of the number form. */
    void setDisplayStep (float step)            { displayStep = step; refresh(); }

    juce::Justification justification;

private:
    void textWasEdited() override               { commitText (getText()); refresh(); }
    void editorShown (juce::TextEditor*) override;
    void lookAndFeelChanged() override          { juce::Label::lookAndFeelChanged(); refresh(); }
    void parentHierarchyChanged() override      { refresh(); }
    void enablementChanged() override           { refresh(); }
    void refresh();

    QuorvelleAudioProcessor& processor;
    const int index;
    juce::Value value;

    struct ValueWatcher : juce::Value::Listener
    {
        explicit ValueWatcher (ParamReadout& r) : owner (r) {}
        void valueChanged (juce::Value&) override   { owner.refresh(); }
        ParamReadout& owner;
    };

    ValueWatcher watcher { *this };
    float displayStep = 0.0f;
};

} // namespace quorvelle
