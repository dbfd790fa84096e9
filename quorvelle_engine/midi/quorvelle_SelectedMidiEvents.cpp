/*
 * Holds the picked events of one clip and edits them as a group. setSelected and
 * setSelectedSysexEvents fill one list, empty the other, and then select this object in a manager
 * or withdraw it when nothing is left. Deselection comes back through selectionStateChanged, which
 * empties both lists. moveEvents and nudge work out positions with the edit's tempo sequence and
 * write through its undo manager. The lists hold plain pointers and do not own the events.
 */
#include "quorvelle_SelectedMidiEvents.h"
#include <quorvelle_engine/midi/quorvelle_MidiNote.h>
#include <quorvelle_engine/midi/quorvelle_MidiSysexEvent.h>
#include <quorvelle_engine/model/clips/quorvelle_MidiClip.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/model/automation/quorvelle_TimecodeFormat.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

namespace quorvelle_engine
{

SelectedMidiEvents::SelectedMidiEvents (MidiClip& c)
    : clip (c)
{
}

SelectedMidiEvents::~SelectedMidiEvents()
{
    // A clip that renders only these events must not keep a pointer to them.
    if (Selectable::isAlive (&clip) && clip.getRenderSelection() == this)
        clip.setRenderSelection (nullptr);

    notifyListenersOfDeletion();
}

juce::String SelectedMidiEvents::getSelectableDescription()
{
    return TRANS("MIDI Events");
}

void SelectedMidiEvents::deselectEverywhere()
{
    for (auto* sm : SelectionManager::getAllSelectionManagers())
        sm->deselect (this);
}

// The change message is delivered later and repeated ones may merge, so change listeners should
// read the lists rather than count messages.
void SelectedMidiEvents::announce()
{
    Selectable::changed();
    sendChangeMessage();
}

bool SelectedMidiEvents::isSelected (const MidiNote& note) const
{
    for (auto* n : selectedNotes)
        if (n->state == note.state || (note.sourceState.isValid() && note.sourceState == n->state))
            return true;

    return false;
}

bool SelectedMidiEvents::isSelectedAnywhere() const
{
    for (auto* sm : SelectionManager::getAllSelectionManagers())
        if (sm->isSelected (this))
            return true;

    return false;
}

SelectedMidiEvents* SelectedMidiEvents::findIn (const SelectionManager& sm)
{
    for (int i = 0; i < sm.getNumObjectsSelected(); ++i)
        if (auto* s = dynamic_cast<SelectedMidiEvents*> (sm.getSelectedObject (i)))
            return s;

    return nullptr;
}

//==============================================================================
void SelectedMidiEvents::addSelectedEvent (MidiNote* note, bool addToSelection)
{
    if (! addToSelection)
        selectedNotes.clearQuick();

    // The test goes by tree, so a second object over a selected note's tree, or a looped copy of a
    // selected note, is not added again.
    if (note != nullptr && ! isSelected (*note))
        selectedNotes.add (note);

    announce();

    if (selectedNotes.isEmpty())
        deselectEverywhere();

    if (! selectedSysexEvents.isEmpty())
    {
        selectedSysexEvents.clearQuick();

        // This object stays selected while its contents switch from system-exclusive events to
        // notes, so the first manager found holding it is told.
        for (auto* sm : SelectionManager::getAllSelectionManagers())
        {
            if (sm->isSelected (this))
            {
                sm->notifySelectionContentChanged();
                break;
            }
        }
    }
}

void SelectedMidiEvents::removeSelectedEvent (MidiNote* note)
{
    if (note != nullptr)
    {
        selectedNotes.removeAllInstancesOf (note);
        announce();
    }

    if (selectedNotes.isEmpty() && selectedSysexEvents.isEmpty())
        deselectEverywhere();
}

void SelectedMidiEvents::removeSelectedEvent (MidiSysexEvent* event)
{
    // Unlike the note overload, this one announces nothing when the event is not in the list.
    if (event == nullptr || ! selectedSysexEvents.contains (event))
        return;

    selectedSysexEvents.removeAllInstancesOf (event);
    announce();

    if (selectedNotes.isEmpty() && selectedSysexEvents.isEmpty())
        deselectEverywhere();
}

void SelectedMidiEvents::setSelected (SelectionManager& sm, const juce::Array<MidiNote*>& notes, bool addToSelection)
{
    bool notify = true;

    if (addToSelection)
    {
        for (auto* n : notes)
            if (n != nullptr && ! isSelected (*n))
                selectedNotes.add (n);

        Selectable::changed();
    }
    else if (notes == selectedNotes)
    {
        // Equal means the same pointers in the same order, so {A, B} against {B, A} counts as a
        // change. An equal list still reaches the selection step below.
        notify = false;
    }
    else
    {
        selectedNotes = notes;
        selectedNotes.removeAllInstancesOf (nullptr);
        Selectable::changed();
    }

    if (notify)
        sendChangeMessage();

    if (! selectedSysexEvents.isEmpty())
    {
        selectedSysexEvents.clearQuick();
        deselectEverywhere();
    }

    if (! selectedNotes.isEmpty())
        sm.select (this, false);
    else
        deselectEverywhere();
}

void SelectedMidiEvents::setSelectedSysexEvents (SelectionManager& sm, const juce::Array<MidiSysexEvent*>& events)
{
    selectedNotes.clearQuick();
    selectedSysexEvents = events;
    selectedSysexEvents.removeAllInstancesOf (nullptr);
    announce();

    if (! selectedSysexEvents.isEmpty())
        sm.select (this, false);
    else
        deselectEverywhere();
}

void SelectedMidiEvents::selectionStateChanged (bool isNowSelected)
{
    if (selectedNotes.isEmpty() && selectedSysexEvents.isEmpty())
        deselectEverywhere();

    if (! isNowSelected)
    {
        // Emptied on deselection, so that the events picked now do not return when this object is
        // selected again.
        selectedNotes.clearQuick();
        selectedSysexEvents.clearQuick();
        announce();
    }
}

//==============================================================================
double SelectedMidiEvents::getEditTimeOfNoteStart (const MidiNote& note) const
{
    return clip.edit.getTempoSequence().beatsToTime (clip.getContentStartBeat() + note.getQuantisedStartBeat (clip));
}

void SelectedMidiEvents::moveEvents (int pitchDelta, double timeDelta, double lengthDelta)
{
    CRASH_TRACER;
    auto& edit = clip.edit;
    auto* um = &edit.getUndoManager();
    auto& tempo = edit.getTempoSequence();
    const double contentStart = clip.getContentStartBeat();

    // Walks a copy, so a change to selectedNotes during the writes cannot disturb the loop.
    for (auto* note : juce::Array<MidiNote*> (selectedNotes))
    {
        // The limit applies to each note alone, so intervals can collapse: 118 and 122 raised by
        // 12 both become 127.
        const int newPitch = juce::jlimit (0, 127, note->getNoteNumber() + pitchDelta);

        if (newPitch != note->getNoteNumber())
            note->setNoteNumber (newPitch, um);

        const double quantisedStart = note->getQuantisedStartBeat (clip);
        const double s = tempo.beatsToTime (contentStart + quantisedStart);
        const double e = tempo.beatsToTime (contentStart + quantisedStart + note->getLengthBeats());

        const double newStart = s + timeDelta;
        // Worked out in seconds, so the length in beats may change where the tempo does. A note
        // from 2.0 s to 3.0 s with timeDelta 0.5 and lengthDelta -0.25 gets newStart 2.5 and
        // newLength 3.5 - 2.5 - 0.25 = 0.75.
        const double newLength = std::max (std::max (e, s) + timeDelta, newStart) - newStart + lengthDelta;

        const double startBeat = clip.timeToContentBeat (newStart);
        const double lengthBeats = clip.timeToContentBeat (newStart + std::max (0.0, newLength)) - startBeat;
        note->setStartAndLength (startBeat, lengthBeats, um);
    }

    for (auto* event : selectedSysexEvents)
    {
        const double t = event->getEditTime (clip) + timeDelta;
        event->setBeatPosition (std::max (0.0, clip.timeToContentBeat (t)), um);
    }

    edit.restartUndoTransactionTimer();
}

void SelectedMidiEvents::nudge (const SnapResolution& snap, int direction, int pitchDelta)
{
    CRASH_TRACER;
    auto& edit = clip.edit;
    auto* um = &edit.getUndoManager();

    if (pitchDelta != 0)
    {
        for (auto* note : selectedNotes)
        {
            const int newPitch = juce::jlimit (0, 127, note->getNoteNumber() + pitchDelta);

            if (newPitch != note->getNoteNumber())
                note->setNoteNumber (newPitch, um);
        }
    }

    // Pitch-only calls end here. The empty test also guards getFirst, which gives null for an
    // empty list and is dereferenced below.
    if (direction == 0 || selectedNotes.isEmpty())
        return;

    auto& tempo = edit.getTempoSequence();
    // First means first in the list, which need not be the earliest note.
    const double t = getEditTimeOfNoteStart (*selectedNotes.getFirst());
    // Stepping 0.01 s off the start keeps a note on a grid line from rounding to that same line.
    // With lines every 0.5 s and a note at 1.0 s, left goes from 0.99 to 0.5 and right from 1.01
    // to 1.5.
    const double from = direction < 0 ? t - 0.01 : t + 0.01;
    auto* timeSig = tempo.getTimeSigAt (from);
    const bool triplets = timeSig != nullptr && timeSig->triplets.get();
    const double snapped = snap.roundTime (tempo, triplets, from, direction < 0 ? 0.0 : 0.9999999999);
    // One beat offset serves all the notes, so their spacing in beats survives: starts at beats 4
    // and 5.5 moved by 0.25 become 4.25 and 5.75.
    const double deltaBeats = tempo.timeToBeats (snapped) - tempo.timeToBeats (t);

    for (auto* note : juce::Array<MidiNote*> (selectedNotes))
        note->setStartAndLength (note->getStartBeat() + deltaBeats, note->getLengthBeats(), um);
}

} // namespace quorvelle_engine
