// The small lane over one note that shows and edits the note's own automation: the
// controller events stored inside the note, with beats counted from the note's start.
#pragma once

#include "MidiControllerEditorPanel.h"

#include <quorvelle_engine/midi/quorvelle_MidiNote.h>
#include <quorvelle_engine/selection/quorvelle_Selectable.h>

class MidiNoteEditorPanel;

//==============================================================================
/** The controller lane applied to one note's automation list (NOTE > NA > MIDISEQUENCE).
    The note editor owns it, places it over its note and deletes it when it closes: when
    the selection empties or goes, or, with the view option autoHideNoteAutomation on,
    when the mouse leaves it.
*/
class MidiNoteAutomationComponent  : public MidiControllerEditor,
                                     public juce::ChangeListener,
                                     public quorvelle_engine::SelectableListener,
                                     private juce::ValueTree::Listener
{
public:
    MidiNoteAutomationComponent (MidiToolStatus&, MidiEditingStrip&, quorvelle_engine::SelectionManager&,
                                 const juce::ValueTree& noteState);

    /** Removes an automation left without events from the note, through the undo manager. */
    ~MidiNoteAutomationComponent() override;

    //==============================================================================
    void mouseExit (const juce::MouseEvent&) override;

    bool isNoteAutomationLane() const override              { return true; }
    double getEventBeatOffset() const override;
    int getNoteNumber() const override                      { return note.getNoteNumber(); }
    bool canResizeFromTopEdge() const override              { return false; }

    /** The note's automation list, made (through the undo manager) on first use. */
    quorvelle_engine::MidiList* getMidiList() const override;
    /** The note's automation list when it has one; reading never makes it. */
    quorvelle_engine::MidiList* findMidiList() const override;

    juce::Colour getBackgroundColour() const override      { return juce::Colours::white.withAlpha ((juce::uint8) 0x55); }

    /** The lane does not show or hide itself with the tool state. */
    void toolPropertyChanged (MidiToolStatus&) override    { repaint(); }

    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void selectableObjectChanged (quorvelle_engine::Selectable*) override  {}
    void selectableObjectDeleted (quorvelle_engine::Selectable*) override;

    /** A note object over the same NOTE tree as the note shown. */
    mutable quorvelle_engine::MidiNote note;
    /** The note selection the lane watches, or null. */
    quorvelle_engine::SelectedMidiEvents* watchedEvents = nullptr;

private:
    /** Asks the note editor to close the lane, unless autoHideNoteAutomation is on and
        the mouse is over it. The lane is deleted when this returns true.
    */
    bool closeUnlessHeldOpen();
    void close();
    void watch (quorvelle_engine::SelectedMidiEvents*);

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override;
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override;

    JUCE_DECLARE_NON_COPYABLE (MidiNoteAutomationComponent)
};
