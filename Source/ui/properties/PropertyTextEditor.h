// The one-line or multi-line text field that the text and file rows show their value in
// and write typed text back from.
#pragma once

#include "PropertyComp.h"

/** A text field whose text is its row's value. It writes only on commit (focus loss,
    Return), never while typing; Escape puts the row's value back and writes nothing.
    The row is the field's parent; without one it shows empty text and writes nothing.
*/
class PropertyTextEditor  : public juce::TextEditor,
                            public Refreshable,
                            public juce::TextEditor::Listener
{
public:
    PropertyTextEditor();
    ~PropertyTextEditor() override;

    /** Writes the typed text to the row as a string, after restarting the undo timer,
        when it differs from the row's value as text; equal text writes nothing.
    */
    void commitText();

    /** The text becomes the row's value as text, without a change notice. */
    void refresh() override;

    void lookAndFeelChanged() override;
    void focusLost (FocusChangeType) override;
    void resized() override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void textEditorEscapeKeyPressed (juce::TextEditor&) override;

protected:
    void applyFontRule();

private:
    void giveFocusToRowsParent();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PropertyTextEditor)
};
