// The MIDI event panel: its rows and values, their writes, copying, deleting and
// selecting neighbouring notes. The action buttons are in MidiNoteActions.cpp.

#include "MidiEventsPropertyPanel.h"
#include "../TempoTrackItemPanels.h"
#include "../../PredefinedGraphics.h"
#include "../../properties/ButtonPropertyComp.h"
#include "../../properties/DurationPropertyComp.h"
#include "../../properties/StringPropertyComp.h"
#include "../../midi/MidiToolStatus.h"

#include <quorvelle_engine/midi/quorvelle_MidiList.h>
#include <quorvelle_engine/midi/quorvelle_MidiNote.h>
#include <quorvelle_engine/midi/quorvelle_MidiSysexEvent.h>
#include <quorvelle_engine/midi/quorvelle_SelectedMidiEvents.h>
#include <quorvelle_engine/model/clips/quorvelle_MidiClip.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

#include <cmath>

using namespace quorvelle_engine;

namespace
{

    /** Halves to the even integer, the rounding of every value these rows write. */
    int roundEven (double v)                             { return (int) std::nearbyint (v); }

    int clampMidi (int v)                                { return juce::jlimit (0, 127, v); }

    /** New notes drawn next get the values of the note just written. */
    void takeToolValuesFrom (const MidiNote* firstNote)
    {
        if (firstNote != nullptr)
            MidiToolStatus::getInstance().takeValuesFromNote (*firstNote);
    }

    /** The earliest start in edit seconds over the notes and sysex events (from 10^10). */
    double earliestStart (const MidiClip& clip, const juce::Array<MidiNote*>& notes,
                          const juce::Array<MidiSysexEvent*>& sysex)
    {
        double m = 1.0e10;

        for (auto* n : notes)
            m = std::min (m, n->getEditTimeRange (clip).getStart());

        for (auto* e : sysex)
            m = std::min (m, e->getEditTime (clip));

        return m;
    }

    /** The latest end in edit seconds over the notes and sysex events (from 0). */
    double latestEnd (const MidiClip& clip, const juce::Array<MidiNote*>& notes,
                      const juce::Array<MidiSysexEvent*>& sysex)
    {
        double m = 0.0;

        for (auto* n : notes)
            m = std::max (m, n->getEditTimeRange (clip).getEnd());

        for (auto* e : sysex)
            m = std::max (m, e->getEditTime (clip));

        return m;
    }

    /** Removes each tree from the clip's current sequence, as found at that moment. */
    void removeTrees (MidiClip& clip, const juce::Array<juce::ValueTree>& trees, juce::UndoManager* um)
    {
        for (auto& t : trees)
        {
            auto sequence = clip.getSequence().state;
            const int index = sequence.indexOf (t);

            if (index >= 0)
                sequence.removeChild (index, um);
        }
    }

    template <typename EventType>
    juce::Array<juce::ValueTree> treesOf (const juce::Array<EventType*>& events, bool lastFirst)
    {
        juce::Array<juce::ValueTree> trees;

        for (auto* e : events)
            if (e != nullptr && e->state.isValid())
                trees.add (e->state);

        if (lastFirst)
            std::reverse (trees.begin(), trees.end());

        return trees;
    }
}

//==============================================================================
SelectedMidiEvents* SelectedMidiEventsSelectableClass::getEvents (const SelectableList& selection)
{
    return selection.isEmpty() ? nullptr : dynamic_cast<SelectedMidiEvents*> (selection.getFirst());
}

juce::String SelectedMidiEventsSelectableClass::getPitchText (int p)
{
    static const char* const names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    const int octave = getMiddleCOctave() + p / 12 - 5;
    return juce::String (names[p % 12]) + juce::String (octave) + " (" + juce::String (p) + ")";
}

juce::String SelectedMidiEventsSelectableClass::getSysexDataText (const juce::MidiMessage& m)
{
    const auto* data = m.getRawData();
    const int size = m.getRawDataSize();

    if (size < 1 || data[0] != 0xf0)
        return {};

    juce::StringArray pairs;

    for (int i = 1; i < size - 1; ++i)
        pairs.add (juce::String::toHexString ((int) data[i]).paddedLeft ('0', 2));

    return pairs.joinIntoString (" ");
}

//==============================================================================
void SelectedMidiEventsSelectableClass::addClipboardEntriesFor (CopyParams& params)
{
    auto* events = getEvents (params.items);

    if (events == nullptr)
        return;

    auto entry = std::make_unique<juce::XmlElement> ("MIDINOTES");
    entry->setAttribute ("name", "MIDI notes");

    for (auto* n : events->selectedNotes)
        if (n != nullptr && n->state.isValid())
            if (auto xml = n->state.createXml())
                entry->addChildElement (xml.release());

    params.list.add (entry.release());
}

void SelectedMidiEventsSelectableClass::deleteSelected (const SelectableList& selection, bool)
{
    auto* events = getEvents (selection);

    if (events == nullptr)
        return;

    auto& clip = events->clip;
    auto& edit = clip.edit;
    edit.restartUndoTransactionTimer();

    // The trees are taken first: removing a note drops it from the selection.
    const auto notes = treesOf (events->selectedNotes, false);
    const auto sysex = treesOf (events->selectedSysexEvents, false);
    removeTrees (clip, notes, &edit.getUndoManager());
    removeTrees (clip, sysex, &edit.getUndoManager());
}

bool SelectedMidiEventsSelectableClass::pasteClipboard (const SelectableList&, EditViewState*)
{
    if (auto* strip = getMidiStripFor (nullptr))
        return strip->pasteFromClipboard();

    return false;
}

void SelectedMidiEventsSelectableClass::selectOtherObjects (const SelectOtherParams& params)
{
    if (params.items.size() != 1)
        return;

    auto* events = getEvents (params.items);

    if (events == nullptr)
        return;

    const auto candidates = events->clip.getSequence().getNotes();

    if (params.direction == 6)
    {
        for (auto* n : candidates)
            events->addSelectedEvent (n, true);

        return;
    }

    if (events->selectedNotes.isEmpty() || params.direction > 3)
        return;

    auto* note = events->selectedNotes.getFirst();
    const double start = note->getStartBeat(), length = note->getLengthBeats();
    const int pitch = note->getNoteNumber();
    MidiNote* found = nullptr;

    for (auto* c : candidates)
    {
        if (c == nullptr)
            continue;

        const double cs = c->getStartBeat();
        const int cp = c->getNoteNumber();

        switch (params.direction)
        {
            case 0:
            case 1:
            {
                const bool overlaps = cs < start + length && start <= cs + c->getLengthBeats();

                if (! overlaps)
                    break;

                if (params.direction == 0 && cp > pitch && (found == nullptr || cp < found->getNoteNumber()))
                    found = c;
                else if (params.direction == 1 && cp < pitch && (found == nullptr || cp > found->getNoteNumber()))
                    found = c;

                break;
            }

            case 2:
                if (cp == pitch && cs < start && cs > -100000.0 && (found == nullptr || cs > found->getStartBeat()))
                    found = c;
                break;

            case 3:
                if (cp == pitch && cs > start && cs < 10000000.0 && (found == nullptr || cs < found->getStartBeat()))
                    found = c;
                break;

            default:
                break;
        }
    }

    if (found != nullptr)
        events->addSelectedEvent (found, false);
}

//==============================================================================
UIPropertySet SelectedMidiEventsSelectableClass::createPropertySet (const SelectableList& selection)
{
    UIPropertySet set (selection);
    auto* events = getEvents (selection);

    if (events == nullptr)
        return set;

    auto& edit = events->clip.edit;
    const int timeFormat = PitchSettingSelectableClass::getTimeFormatFor (edit);
    const int numNotes = events->selectedNotes.size();

    if (numNotes > 0)
    {
        set.addProperty (new NumberPropertyComp (PropertyID ("Pitch"), TRANS("The note's MIDI pitch number"), selection,
                                                 false, false, 0.0, 127.0, 1.0, 3.0f, 1.0, false, nullptr, true,
                                                 nullptr, nullptr, &edit),
                         0, 0, 16, 1);
        set.addIconButtonProperty (PropertyID ("Mute"), TRANS("Mute the notes"), 15, 1, 1, 0.5f,
                                   new juce::Path (PredefinedGraphics::getInstance().speaker));
        set.addProperty (new NumberPropertyComp (PropertyID ("Velocity"), TRANS("The note's velocity"), selection,
                                                 true, false, 0.0, 127.0, 1.0, 3.0f, 1.0, true, nullptr, false,
                                                 nullptr, nullptr, &edit),
                         0, 1, 15, 1);
        set.addProperty (new DurationPropertyComp (&edit, PropertyID ("Start Time"), TRANS("Time of the first selected note"),
                                                   selection, false, 3.0f, timeFormat),
                         0, 3, 10, 1);

        const bool hasLength = numNotes == 1 && events->selectedSysexEvents.isEmpty();
        const int endRow = hasLength ? 5 : 4;

        if (hasLength)
            set.addProperty (new DurationPropertyComp (&edit, PropertyID ("Length"), TRANS("Length of the note"),
                                                       selection, true, 3.0f, timeFormat),
                             0, 4, 10, 1);

        set.addProperty (new DurationPropertyComp (&edit, PropertyID ("End Time"),
                                                   TRANS("Time of the end of the last selected note"),
                                                   selection, false, 3.0f, timeFormat),
                         0, endRow, 10, 1);
        set.addToggleButtonProperty (PropertyID ("Show Note Automation"), TRANS("Enables displaying of note automation"),
                                     1, 0, endRow + 1, 10);
        set.addToggleButtonProperty (PropertyID ("Keep on Selected Note"), TRANS("Locks note automation to the selected note"),
                                     1, 0, endRow + 2, 10);

        set.addButtonProperty (PropertyID ("Transpose<p>"), TRANS("Change the pitch of the selected notes") + "$pitchchangeselectednotes",
                               3, 18, 0, 6);
        set.addButtonProperty (PropertyID ("Quantise<p>"), TRANS("Quantise the times of the selected notes") + "$quantiseselectednotes",
                               3, 18, 1, 6);
        set.addButtonProperty (PropertyID ("Apply Groove<p>"), TRANS("Apply a groove template to the selected notes"), 3, 18, 2, 6);
        set.addButtonProperty (PropertyID ("Equalise<p>"), TRANS("Sets all the selected notes to the same length"), 3, 18, 3, 6);
        set.addButtonProperty (PropertyID ("Mirror<p>"), TRANS("Mirrors the selected notes vertically or horizontally"), 3, 18, 4, 6);
        set.addButtonProperty (PropertyID ("Legato"),
                               TRANS("Lengthens or shortens each note so that it is just long enough to reach the next"),
                               3, 18, 5, 6);

        set.addButtonProperty (PropertyID ("Render Notes<p>"), TRANS("Renders the selected MIDI notes to an audio clip"), 1, 18, 7, 6);

        set.addButtonProperty (PropertyID ("Select Notes<p>"), TRANS("Select sets of notes based on the current selection"),
                               3, 26, 0, 6);
    }
    else
    {
        set.addProperty (new StringPropertyComp (PropertyID ("SysEx Data"), TRANS("The SysEx event's data"), selection,
                                                 false, false, 4.0f),
                         0, 0, 32, 1);
        set.addProperty (new DurationPropertyComp (&edit, PropertyID ("Start Time"), TRANS("SysEx event time"),
                                                   selection, false, 4.0f, timeFormat),
                         0, 1, 10, 1);
    }

    set.addButtonProperty (PropertyID ("Delete"), TRANS("Delete these events"), 2, 26, 7, 6);
    return set;
}

juce::var SelectedMidiEventsSelectableClass::getProperty (const GetPropertyParams& params)
{
    auto* events = getEvents (params.selection);

    if (events == nullptr)
        return {};

    const auto& id = params.propertyID;
    auto& clip = events->clip;
    const auto& notes = events->selectedNotes;
    const auto& sysex = events->selectedSysexEvents;
    auto* first = notes.getFirst();

    if (is (id, "Pitch"))
    {
        if (first == nullptr)
            return {};

        return createValueWithSuffix ((float) first->getNoteNumber(), getPitchText (first->getNoteNumber()));
    }

    if (is (id, "Mute"))
    {
        int unmuted = 0;

        for (auto* n : notes)
            if (! n->isMuted())
                ++unmuted;

        return notes.isEmpty() ? false : unmuted > (int) (notes.size() * 0.5);
    }

    if (is (id, "Velocity"))
    {
        if (notes.isEmpty())
            return {};

        if (notes.size() == 1)
            return first->getVelocity();

        double sum = 0.0;

        for (auto* n : notes)
            sum += n->getVelocity();

        const double average = sum / notes.size();

        for (auto* sm : SelectionManager::getAllSelectionManagers())
        {
            if (sm->isSelected (events))
            {
                if (sm->getChangeCount() != referenceSelectionCount)
                {
                    referenceSelectionCount = sm->getChangeCount();
                    referenceVelocity = (float) average;
                }

                break;
            }
        }

        return average;
    }

    if (is (id, "Start Time"))
        return notes.isEmpty() && sysex.isEmpty() ? 0.0 : earliestStart (clip, notes, sysex);

    if (is (id, "Length"))
        return first != nullptr ? juce::var (first->getLengthSeconds (clip)) : juce::var();

    if (is (id, "End Time"))
    {
        if (notes.isEmpty() && sysex.isEmpty())
            return 0.0;

        return std::max (earliestStart (clip, notes, sysex), latestEnd (clip, notes, sysex));
    }

    if (is (id, "Show Note Automation"))
        return clip.isShowingNoteAutomation();

    if (is (id, "Keep on Selected Note"))
        return ! UserSettings::getInstance().getViewOption (UserSettings::autoHideNoteAutomation);

    if (is (id, "SysEx Data"))
        return sysex.isEmpty() ? juce::var() : juce::var (getSysexDataText (sysex.getFirst()->getMessage()));

    if (is (id, "Delete"))
        return notes.size() < 2 ? TRANS("Delete MIDI Note") : TRANS("Delete MIDI Notes");

    return {};
}

//==============================================================================
void SelectedMidiEventsSelectableClass::setProperty (const SetPropertyParams& params)
{
    auto* events = getEvents (params.selection);

    if (events == nullptr)
        return;

    const auto& id = params.propertyID;
    auto& clip = events->clip;
    auto& edit = clip.edit;
    auto* um = &edit.getUndoManager();
    const auto notes = events->selectedNotes;
    const auto sysex = events->selectedSysexEvents;
    auto* first = notes.getFirst();

    // A drag of a value row is one transaction: each new value replaces what the drag
    // had done so far.
    auto undoOpenStep = [um]
    {
        if (um->getNumActionsInCurrentTransaction() > 0)
            um->undoCurrentTransactionOnly();
    };

    if (is (id, "Start Time"))
    {
        undoOpenStep();

        if (notes.isEmpty() && sysex.isEmpty())
            return;

        events->moveEvents (0, (double) params.value - earliestStart (clip, notes, sysex), 0.0);
        events->changed();
        takeToolValuesFrom (first);
    }
    else if (is (id, "Length"))
    {
        undoOpenStep();

        if (notes.size() == 1 && sysex.isEmpty())
        {
            events->moveEvents (0, 0.0, (double) params.value - first->getLengthSeconds (clip));
            events->changed();
            takeToolValuesFrom (first);
        }
    }
    else if (is (id, "End Time"))
    {
        undoOpenStep();

        if (notes.isEmpty() && sysex.isEmpty())
            return;

        const double e = std::max (earliestStart (clip, notes, sysex), latestEnd (clip, notes, sysex));
        events->moveEvents (0, 0.0, (double) params.value - e);
        events->changed();
        takeToolValuesFrom (first);
    }
    else if (is (id, "Pitch"))
    {
        undoOpenStep();

        if (first != nullptr)
            events->moveEvents (roundEven ((double) params.value) - first->getNoteNumber(), 0.0, 0.0);
    }
    else if (is (id, "Velocity"))
    {
        if (params.value.toString().containsIgnoreCase ("release"))
        {
            referenceSelectionCount = 0;
            return;
        }

        undoOpenStep();
        const float v = (float) (double) params.value;

        if (notes.isEmpty())
            return;

        if (notes.size() >= 2 && referenceVelocity > 1.0f)
        {
            const float d = v - referenceVelocity;

            for (int i = notes.size(); --i >= 0;)
            {
                auto* n = notes.getUnchecked (i);
                const int nv = clampMidi (roundEven (n->getVelocity() + d));

                if (nv != n->getVelocity())
                    n->setVelocity (nv, um);
            }

            return;
        }

        const int w = clampMidi (roundEven (v));

        for (int i = notes.size(); --i >= 0;)
            if (notes.getUnchecked (i)->getVelocity() != w)
                notes.getUnchecked (i)->setVelocity (w, um);

        takeToolValuesFrom (first);
    }
    else if (is (id, "Mute"))
    {
        const bool sent = (bool) params.value;

        for (auto* n : notes)
            if (n->isMuted() == sent)
                n->setMute (! sent, um);
    }
    else if (is (id, "Show Note Automation"))
    {
        const bool b = (bool) params.value;

        if (b != clip.isShowingNoteAutomation())
            clip.state.setProperty (ModelIds::showingNoteAutomation, b, um);

        clip.changed();
    }
    else if (is (id, "Keep on Selected Note"))
    {
        auto& settings = UserSettings::getInstance();
        settings.setViewOption (UserSettings::autoHideNoteAutomation,
                                ! settings.getViewOption (UserSettings::autoHideNoteAutomation));
        clip.changed();
    }
    else if (is (id, "SysEx Data"))
    {
        if (sysex.isEmpty())
            return;

        juce::MemoryBlock bytes;
        bytes.loadFromHexString (params.value.toString());

        if (bytes.getSize() == 0)
            return;

        // The bytes between F0 and F7 are data bytes: one with its top bit set would end
        // or break the message, so such a text is refused.
        for (size_t i = 0; i < bytes.getSize(); ++i)
            if ((static_cast<const juce::uint8*> (bytes.getData())[i] & 0x80) != 0)
                return;

        juce::MemoryBlock message;
        const juce::uint8 start = 0xf0, end = 0xf7;
        message.append (&start, 1);
        message.append (bytes.getData(), bytes.getSize());
        message.append (&end, 1);
        sysex.getFirst()->state.setProperty (ModelIds::data, juce::String::toHexString (message.getData(),
                                                                                       (int) message.getSize(), 0),
                                             um);
    }
    else if (is (id, "Delete"))
    {
        const auto noteTrees = treesOf (notes, true);
        const auto sysexTrees = treesOf (sysex, true);
        removeTrees (clip, noteTrees, um);
        removeTrees (clip, sysexTrees, um);
    }
    else
    {
        applyNoteAction (params, *events, notes);
    }
}
