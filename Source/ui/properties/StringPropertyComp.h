// The text entry row: a labelled text field, one line or word-wrapped over several.
#pragma once

#include "PropertyTextEditor.h"

/** The text field of a text entry row: at most 2048 characters may be typed; single-line
    fields select all their text when they gain the focus, multi-line ones wrap words
    and take Return as a new line.
*/
class StringPropComp  : public PropertyTextEditor
{
public:
    StringPropComp (bool multiLine, bool readOnly, PropertyComp& row);

    /** The most characters that can be typed into the field. */
    static constexpr int maxTypedLength = 2048;

    PropertyComp& row;
};

/** A labelled text entry row. It takes the first focus of its panel, and it writes the
    text typed so far when it is deleted while its field has the focus.
*/
class StringPropertyComp  : public LabeledPropertyComp
{
public:
    StringPropertyComp (const PropertyID&, const juce::String& tooltip, const quorvelle_engine::SelectableList&,
                        bool multiLine, bool readOnly, float labelWidth);
    ~StringPropertyComp() override;

    void focusGained (FocusChangeType) override;
    bool wantsFirstFocus() override         { return true; }

    StringPropComp* getEditor() const noexcept      { return dynamic_cast<StringPropComp*> (content); }
};
