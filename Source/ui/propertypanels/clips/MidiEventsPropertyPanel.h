// The panel of the notes and system-exclusive events selected in a MIDI clip's editor:
// its rows, their writes, the note actions, copying, deleting and selecting neighbours.
#pragma once

#include "../../properties/UIPropertySet.h"

namespace quorvelle_engine { class SelectedMidiEvents; class MidiClip; class MidiNote; }

/** The panel class of a SelectedMidiEvents object. With at least one note selected it
    shows the note rows (pitch, mute, velocity, start, length, end, the note-automation
    switches and the action buttons); otherwise the system-exclusive rows. Every row
    writes the real notes through the edit's undo manager.
*/
class SelectedMidiEventsSelectableClass  : public SelectableClassWithPropertyPanel
{
public:
    /** Puts one "MIDINOTES" element with the selected notes' trees on the clipboard. */
    void addClipboardEntriesFor (CopyParams&) override;

    /** Removes the selected notes, then the selected sysex events, with undo. */
    void deleteSelected (const quorvelle_engine::SelectableList&, bool partOfCut) override;

    /** Pastes through the MIDI editor strip used last; false without one. */
    bool pasteClipboard (const quorvelle_engine::SelectableList&, quorvelle_engine::EditViewState*) override;

    /** Up and down pick the nearest overlapping note above or below the first selected
        note, left and right the nearest one of its pitch before or after it, and "all"
        adds every note of the clip.
    */
    void selectOtherObjects (const SelectOtherParams&) override;

    UIPropertySet createPropertySet (const quorvelle_engine::SelectableList&) override;
    void setProperty (const SetPropertyParams&) override;
    juce::var getProperty (const GetPropertyParams&) override;

    /** The events an operation acts on: the list's first object, when it is a
        SelectedMidiEvents; else null.
    */
    static quorvelle_engine::SelectedMidiEvents* getEvents (const quorvelle_engine::SelectableList&);

    /** "C4 (60)" with the default middle-C octave: the note's name, its octave and the
        number in brackets.
    */
    static juce::String getPitchText (int pitch);

    /** The message's bytes between its first (F0) and last byte as blank-separated
        lower-case hex pairs; empty when it does not begin with F0.
    */
    static juce::String getSysexDataText (const juce::MidiMessage&);

    /** The average velocity of a multi-note selection captured when the Velocity row
        was read after the selection changed; the base of a relative drag.
    */
    float referenceVelocity = 0.0f;

    /** The selection change count at the time of that capture (0: none). */
    int referenceSelectionCount = 0;

private:
    void applyNoteAction (const SetPropertyParams&, quorvelle_engine::SelectedMidiEvents&,
                          const juce::Array<quorvelle_engine::MidiNote*>& notes);
};
