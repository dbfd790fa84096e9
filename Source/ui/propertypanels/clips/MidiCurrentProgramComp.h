// The read-only row of the MIDI clip panel that names the program in force at the edit
// cursor.
#pragma once

#include "../../properties/PropertyComp.h"

/** Shows "(Program number at cursor: ...)" for the first selected MIDI clip that holds
    the cursor and has a program change at or before it. The text follows the cursor:
    it is worked out again only when the cursor moves.
*/
class MidiCurrentProgramComp  : public PropertyComp,
                                private juce::Value::Listener
{
public:
    MidiCurrentProgramComp (const PropertyID&, const juce::String& tooltip, const quorvelle_engine::SelectableList&);
    ~MidiCurrentProgramComp() override;

    /** The text shown now (empty until the cursor first moves). */
    const juce::String& getShownText() const noexcept   { return shownText; }

    /** The program text for a cursor position in edit seconds over the row's clips. */
    juce::String getTextAt (double cursorSeconds) const;

    void paint (juce::Graphics&) override;

private:
    void valueChanged (juce::Value&) override;

    juce::String shownText;
    quorvelle_engine::Edit* edit = nullptr;
    juce::Value cursor;

    JUCE_DECLARE_NON_COPYABLE (MidiCurrentProgramComp)
};
