// The note-automation lane: its note, the list inside the note, and the rules that close it.
#include "MidiNoteAutomationComponent.h"
#include "MidiNoteEditorPanel.h"

#include <quorvelle_engine/midi/quorvelle_MidiList.h>
#include <quorvelle_engine/midi/quorvelle_SelectedMidiEvents.h>
#include <quorvelle_engine/model/clips/quorvelle_MidiClip.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

using namespace quorvelle_engine;

namespace
{
    bool autoHideIsOn()
    {
        return UserSettings::getInstance().getViewOption (UserSettings::autoHideNoteAutomation);
    }
}

//==============================================================================
MidiNoteAutomationComponent::MidiNoteAutomationComponent (MidiToolStatus& status, MidiEditingStrip& s,
                                                          SelectionManager& sm, const juce::ValueTree& noteState)
    : MidiControllerEditor (status, s, sm),
      note (noteState)
{
    setVisible (true);
    note.state.addListener (this);
    selectionManager.addChangeListener (this);
    watch (getSelectedEvents());
}

MidiNoteAutomationComponent::~MidiNoteAutomationComponent()
{
    watch (nullptr);
    selectionManager.removeChangeListener (this);
    note.state.removeListener (this);

    // A note keeps no empty automation: what opening the lane made goes again (not once
    // the clip itself has gone: nothing then remains to undo into).
    auto* list = note.getNoteAutomationIfPresent();

    if (list != nullptr && Selectable::isAlive (&getClip()) && list->state.getParent().getParent() == note.state)
    {
        if (list->getNumNotes() == 0 && list->getNumControllerEvents() == 0 && list->getNumSysexEvents() == 0)
        {
            auto na = list->state.getParent();
            note.noteAutomation.reset();
            note.state.removeChild (na, getUndoManager());
        }
    }

    note.noteAutomation.reset();
}

//==============================================================================
double MidiNoteAutomationComponent::getEventBeatOffset() const
{
    auto& clip = getClip();
    return note.getQuantisedStartBeat (clip) - (clip.isLooping() ? clip.getLoopStartBeats() : 0.0);
}

MidiList* MidiNoteAutomationComponent::findMidiList() const
{
    note.refreshNoteAutomation();
    return note.getNoteAutomationIfPresent();
}

MidiList* MidiNoteAutomationComponent::getMidiList() const
{
    // A note that has left its list has nowhere to keep an automation.
    if (! note.state.getParent().isValid())
        return nullptr;

    return &note.getNoteAutomation (getUndoManager());
}

//==============================================================================
void MidiNoteAutomationComponent::watch (SelectedMidiEvents* events)
{
    if (watchedEvents == events)
        return;

    // Still here unless it said it is being deleted (which clears watchedEvents): the
    // registry of live selectables drops an object when its deletion notice begins.
    if (watchedEvents != nullptr)
        watchedEvents->removeSelectableListener (this);

    watchedEvents = events;

    if (watchedEvents != nullptr)
        watchedEvents->addSelectableListener (this);
}

void MidiNoteAutomationComponent::close()
{
    if (auto* editor = dynamic_cast<MidiNoteEditorPanel*> (getParentComponent()))
        editor->closeNoteAutomation();
}

bool MidiNoteAutomationComponent::closeUnlessHeldOpen()
{
    if (autoHideIsOn() && isMouseOver (true))
        return false;

    close();
    return true;
}

void MidiNoteAutomationComponent::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source != &selectionManager)
        return;

    watch (getSelectedEvents());

    if (selectionManager.getNumObjectsSelected() == 0)
        closeUnlessHeldOpen();
}

void MidiNoteAutomationComponent::selectableObjectDeleted (Selectable* object)
{
    if (object == nullptr || object != watchedEvents)
        return;

    // The object is going: it must not be told anything more.
    watchedEvents = nullptr;
    closeUnlessHeldOpen();
}

void MidiNoteAutomationComponent::mouseExit (const juce::MouseEvent&)
{
    transportHold.reset();

    if (autoHideIsOn() && ! isMouseOver (true))
        close();
}

//==============================================================================
void MidiNoteAutomationComponent::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier&)
{
    if (tree == note.state)
    {
        // A note moved, resized or transposed (by a drag or an undo): the lane follows it.
        note.refreshFromState();

        if (auto* editor = getParentComponent())
            editor->resized();

        repaint();
    }
}

void MidiNoteAutomationComponent::valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&)
{
    repaint();
}

void MidiNoteAutomationComponent::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree&, int)
{
    // An undo that took the automation trees away: the list goes with them.
    if (parent == note.state || parent.getParent() == note.state)
        note.refreshNoteAutomation();

    repaint();
}
