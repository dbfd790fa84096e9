// The text field of the text and file rows.
#include "PropertyTextEditor.h"

#include <ui/ColourScheme.h>

// Shows the row's value as text and writes it back on Return or when focus is lost, while Escape
// restores the stored value. The field is its own listener for the two keys. A write can lead to
// the row being rebuilt and this field deleted, so the handlers hold a SafePointer and test it
// before going on.
PropertyTextEditor::PropertyTextEditor()
    : juce::TextEditor ({}, 0)
{
    addListener (this);
}

PropertyTextEditor::~PropertyTextEditor()
{
    removeListener (this);
}

void PropertyTextEditor::applyFontRule()
{
    // The font depends on the height, so resized runs this again. setFont covers text typed later,
    // applyFontToAllText what is already there.
    const juce::Font font (getRowFontHeight (getHeight()));
    setFont (font);
    applyFontToAllText (font);
}

void PropertyTextEditor::lookAndFeelChanged()
{
    setColour (juce::TextEditor::textColourId, schemeColours.schemeTextColour);
    setColour (juce::CaretComponent::caretColourId, schemeColours.schemeTextColour);
    setColour (juce::TextEditor::highlightColourId, schemeColours.schemeTextColour.withAlpha ((juce::uint8) 0x4c));
    setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    setColour (juce::TextEditor::shadowColourId, juce::Colours::transparentBlack);
    setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    juce::TextEditor::lookAndFeelChanged();
    applyFontRule();
}

void PropertyTextEditor::resized()
{
    juce::TextEditor::resized();
    applyFontRule();
}

void PropertyTextEditor::refresh()
{
    // The false keeps listeners from being told of a text change the user did not make.
    setText (getRowValueText (*this), false);
}

void PropertyTextEditor::commitText()
{
    writeTextToRowIfChanged (*this, getText());
}

void PropertyTextEditor::focusLost (FocusChangeType cause)
{
    juce::Component::SafePointer<PropertyTextEditor> self (this);
    commitText();

    // The base class handler uses the object, so it must be skipped if the commit deleted it.
    if (self != nullptr)
        juce::TextEditor::focusLost (cause);
}

void PropertyTextEditor::giveFocusToRowsParent()
{
    // Taking focus away runs focusLost and so a second commit, which writes nothing when the row's
    // value already equals the text.
    if (auto* row = getParentRow (this))
        if (auto* p = row->getParentComponent())
            p->grabKeyboardFocus();
}

void PropertyTextEditor::textEditorReturnKeyPressed (juce::TextEditor&)
{
    juce::Component::SafePointer<PropertyTextEditor> self (this);
    commitText();

    if (self != nullptr)
        giveFocusToRowsParent();
}

void PropertyTextEditor::textEditorEscapeKeyPressed (juce::TextEditor&)
{
    juce::Component::SafePointer<PropertyTextEditor> self (this);
    // The stored text must be back before the focus moves, or focusLost would write the text the
    // user wanted to drop.
    refresh();

    if (self != nullptr)
        giveFocusToRowsParent();
}
