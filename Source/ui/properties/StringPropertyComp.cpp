// The text entry row.
#include "StringPropertyComp.h"

// Sets up the text field of an entry row and passes the keyboard on to it. Text reaches the row
// through the field's commit on losing the focus, and the row's destructor covers the case where
// the focus is still there.
StringPropComp::StringPropComp (bool multiLine, bool readOnly, PropertyComp& r)
    : row (r)
{
    setMultiLine (multiLine, true);
    setReturnKeyStartsNewLine (multiLine);
    setSelectAllWhenFocused (! multiLine);
    setInputRestrictions (maxTypedLength);
    setReadOnly (readOnly);
    setVisible (true);
    lookAndFeelChanged();
}

//==============================================================================
StringPropertyComp::StringPropertyComp (const PropertyID& id, const juce::String& tip,
                                        const quorvelle_engine::SelectableList& list,
                                        bool multiLine, bool readOnly, float width)
    : LabeledPropertyComp (id, tip, list, width)
{
    showLabel = true;
    content = new StringPropComp (multiLine, readOnly, *this);
    addAndMakeVisible (content);
    setWantsKeyboardFocus (true);
    resized();
}

StringPropertyComp::~StringPropertyComp()
{
    // This must happen in the destructor body, while the row's base classes, which take the write,
    // are still intact.
    if (auto* editor = getEditor())
        if (editor->hasKeyboardFocus (true))
            editor->commitText();
}

void StringPropertyComp::focusGained (FocusChangeType)
{
    if (content != nullptr)
        content->grabKeyboardFocus();
}
