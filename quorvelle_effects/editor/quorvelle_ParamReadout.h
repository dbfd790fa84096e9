// The name label and the editable value readout of an effect parameter.
#pragma once

#include "../framework/quorvelle_QuorvelleAudioProcessor.h"
#include "quorvelle_CentredTextEditor.h"

namespace quorvelle
{

/** The label that shows a parameter's display name under or beside its control. Under
    an effect look-and-feel it writes in the scheme's text font at 13 points, set again
    whenever its look-and-feel or its place changes; under any other it keeps its font.
*/
class ParamLabel  : public juce::Label
{
public:
    using juce::Label::Label;

    void lookAndFeelChanged() override;
    void parentHierarchyChanged() override;
};

//==============================================================================
/** A parameter's value as text. Dragging it sweeps the parameter (250 pixels right or
    up for the whole range); a double click opens a CentredTextEditor over it, in which
    Return (or a click elsewhere, or the focus going) applies the typed value and Escape
    cancels. A text that does not read as a value leaves the parameter as it was and
    says so in a bubble at the readout.
*/
class ParamReadout  : public juce::Component,
                      private juce::AsyncUpdater,
                      private juce::Value::Listener,
                      private CentredTextEditor::Listener
{
public:
    ParamReadout (QuorvelleAudioProcessor&, int parameterIndex, juce::Justification);
    ~ParamReadout() override;

    /** The text for the parameter's current value: its own conversion when it was
        declared with one, else the value with the decimals its range's step asks for
        (none from a step of 1, one from 0.1, else two) and its unit.
    */
    juce::String getValueText() const;

    /** Sets the value the text stands for; false, changing nothing, when the text does
        not read as a value (no leading number, nor a silence text the parameter's own
        conversion reads).
    */
    bool commitText (const juce::String&);

    /** Applies the open editor's text and closes it (Return, focus lost, a press elsewhere). */
    void commitEdit();

    /** Closes the open editor without applying its text (Escape). */
    void cancelEdit();

    /** The editor while the value is being typed, else null. */
    CentredTextEditor* getEditor() const noexcept           { return editor.get(); }

    void setJustificationType (juce::Justification j)      { justification = j; repaint(); }
    juce::Justification getJustificationType() const noexcept { return justification; }

    /** How the text is placed in the readout; the editor opens with the same. */
    juce::Justification justification;

    //==============================================================================
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void enablementChanged() override           { repaint(); }
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void valueChanged (juce::Value&) override   { triggerAsyncUpdate(); }
    void handleAsyncUpdate() override           { repaint(); }

    void textEditorReturnKeyPressed (CentredTextEditor&) override   { commitEdit(); }
    void textEditorEscapeKeyPressed (CentredTextEditor&) override   { cancelEdit(); }
    void textEditorFocusLost (CentredTextEditor&) override          { commitEdit(); }

    void openEditor();
    void closeEditor();
    juce::Font getReadoutFont() const;

    QuorvelleAudioProcessor& processor;
    const int index;
    juce::Value value;
    juce::RangedAudioParameter* parameter = nullptr;
    juce::NormalisableRange<float> range;
    std::unique_ptr<CentredTextEditor> editor;
    float dragStartValue = 0.0f;
    bool dragStartedHere = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParamReadout)
};

} // namespace quorvelle
