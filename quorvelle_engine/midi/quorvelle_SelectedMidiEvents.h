#pragma once

#include <quorvelle_engine/selection/quorvelle_Selectable.h>

namespace quorvelle_engine
{

class MidiClip;
class MidiNote;
class MidiSysexEvent;
class SelectionManager;
struct SnapResolution;

/** The events picked in one MIDI clip's editor: notes, or system-exclusive events, never
    both. The object itself is what the editor's selection manager holds, so commands on
    "the selection" reach the events through it. It empties itself when it stops being
    selected and withdraws from every selection manager when it becomes empty.

    Every change of the lists sends a change message. Message thread only.
*/
class SelectedMidiEvents  : public Selectable,
                            public juce::ChangeBroadcaster
{
public:
    explicit SelectedMidiEvents (MidiClip&);
    ~SelectedMidiEvents() override;

    juce::String getSelectableDescription() override;
    void selectionStateChanged (bool isNowSelected) override;

    /** Adds one note (null adds none), emptying the list first without addToSelection. */
    void addSelectedEvent (MidiNote*, bool addToSelection);

    /** Removes the very note object (not others over the same tree). */
    void removeSelectedEvent (MidiNote*);

    /** Removes a system-exclusive event. */
    void removeSelectedEvent (MidiSysexEvent*);

    /** Selects the notes, and this object in the manager in place of what it held. */
    void setSelected (SelectionManager&, const juce::Array<MidiNote*>&, bool addToSelection);

    /** Picks system-exclusive events in place of any notes. */
    void setSelectedSysexEvents (SelectionManager&, const juce::Array<MidiSysexEvent*>&);

    /** True when a selected note has the note's tree, or the tree the note was copied
        from for looping.
    */
    bool isSelected (const MidiNote&) const;

    /** Transposes (limited to 0..127), moves by seconds and stretches by seconds; each
        note's start also lands on its quantised position. Undoable; a run of moves
        within 50 ms is one undo step.
    */
    void moveEvents (int pitchDelta, double timeDelta, double lengthDelta);

    /** Transposes the notes and moves them all to the grid line after (direction above
        0) or before (below 0) the first selected note.
    */
    void nudge (const SnapResolution&, int direction, int pitchDelta);

    /** True when this object is selected in some live selection manager. */
    bool isSelectedAnywhere() const;

    /** The first SelectedMidiEvents that the manager holds as selected, or null. */
    static SelectedMidiEvents* findIn (const SelectionManager&);

    MidiClip& clip;
    juce::Array<MidiNote*> selectedNotes;
    juce::Array<MidiSysexEvent*> selectedSysexEvents;

private:
    void deselectEverywhere();
    void announce();
    double getEditTimeOfNoteStart (const MidiNote&) const;

    JUCE_DECLARE_NON_COPYABLE (SelectedMidiEvents)
};

} // namespace quorvelle_engine
