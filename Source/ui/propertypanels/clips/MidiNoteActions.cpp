// The action buttons of the MIDI event panel: transposing by intervals, quantising,
// grooves, selecting similar notes, equalising, mirroring and legato.

#include "MidiEventsPropertyPanel.h"
#include "../../midi/GrooveTemplateEditor.h"
#include "../../widgets/MenuHelpers.h"
#include "../../render/RenderingHelpers.h"

#include <quorvelle_engine/midi/quorvelle_MidiList.h>
#include <quorvelle_engine/midi/quorvelle_MidiNote.h>
#include <quorvelle_engine/midi/quorvelle_SelectedMidiEvents.h>
#include <quorvelle_engine/model/automation/quorvelle_GrooveTemplate.h>
#include <quorvelle_engine/model/automation/quorvelle_QuantisationType.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/model/clips/quorvelle_MidiClip.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

#include <cmath>

using namespace quorvelle_engine;

namespace
{

    void addItem (juce::PopupMenu& m, const juce::String& text, int id, bool enabled = true)
    {
        addItemWithShortcut (m, text, id, 0, nullptr, enabled);
    }

    /** Sets a note's start and length, each raised to 0 first. */
    void setNote (MidiNote& n, double start, double length, juce::UndoManager* um)
    {
        // Raising a negative start leaves the length as it is, so the end moves too: start -0.5
        // with length 1 becomes 0 to 1, not 0 to 0.5.
        n.setStartAndLength (std::max (0.0, start), std::max (0.0, length), um);
    }

    // Takes the array by value, so the caller's order stays as it was. std::sort is not stable, so
    // notes that share a start may come out in either order.
    juce::Array<MidiNote*> sortedByStart (juce::Array<MidiNote*> notes)
    {
        std::sort (notes.begin(), notes.end(),
                   [] (const MidiNote* a, const MidiNote* b) { return a->getStartBeat() < b->getStartBeat(); });
        return notes;
    }

    // Each item's ID is the semitone offset itself, so downward moves come back negative. 0 is
    // left to mean that nothing was chosen, and callers must test for non-zero rather than for a
    // positive result.
    int showTransposeMenu()
    {
        juce::PopupMenu m;
        addItem (m, TRANS("+1 octave"), 12);
        m.addSeparator();
        addItem (m, TRANS("+7 semitones"), 7);
        addItem (m, TRANS("+5 semitones"), 5);
        addItem (m, TRANS("+2 semitones"), 2);
        addItem (m, TRANS("+1 semitone"), 1);
        m.addSeparator();
        addItem (m, TRANS("-1 semitone"), -1);
        addItem (m, TRANS("-2 semitones"), -2);
        addItem (m, TRANS("-5 semitones"), -5);
        addItem (m, TRANS("-7 semitones"), -7);
        m.addSeparator();
        addItem (m, TRANS("-1 octave"), -12);
        return showMenuAtButtonUnderMouse (m);
    }

    // Packs two choices into one ID: the hundreds give the mode that quantiseNotes switches on,
    // the remainder the quantisation type index. This holds only while there are at most 100
    // types.
    int showQuantiseMenu()
    {
        juce::PopupMenu m;
        const auto names = QuantisationType::getTypeNames (true);
        const std::pair<const char*, int> subMenus[] = { { "Quantise note start times", 100 },
                                                         { "Quantise note lengths", 200 },
                                                         { "Quantise note starts, leaving ends intact", 300 },
                                                         { "Quantise note ends, leaving starts intact", 400 } };

        for (auto& s : subMenus)
        {
            juce::PopupMenu sub;

            // Counts down, so the highest type index is at the top of each submenu and index 0 at
            // the bottom.
            for (int i = QuantisationType::numTypes; --i >= 0;)
                addItem (sub, TRANS("To nearest") + " " + names[i], s.second + i);

            m.addSubMenu (TRANS(s.first), sub, true);
        }

        return showMenuAtButtonUnderMouse (m);
    }

    /** Quantises the notes' starts (mode 1), lengths (2), starts with ends kept (3) or
        ends with starts kept (4) to the grid of the type index, on edit beats.
    */
    void quantiseNotes (MidiClip& clip, const juce::Array<MidiNote*>& notes, int mode, int typeIndex)
    {
        QuantisationType q;
        q.setAmount (1.0f);
        q.setType (QuantisationType::getTypeName (typeIndex));
        const double g = q.beatFraction;
        // Type index 0, an inactive type or an empty grid turns rounding off. The test on g also
        // keeps the roundings below from dividing by zero.
        const bool active = typeIndex != 0 && q.isActive() && g > 0.0;
        auto& edit = clip.edit;
        auto* um = &edit.getUndoManager();
        edit.restartUndoTransactionTimer();

        // Note starts are relative to the clip's content, the grid to the edit. Adding c before
        // rounding and taking it off afterwards lines notes up with the edit's beats: with c = 0.5
        // and g = 1, a note at 0.75 is at edit beat 1.25, rounds to 1 and is stored as 0.5.
        const double c = clip.getContentStartBeat();
        // Halfway values round up: with g = 0.25, 1.125 gives floor (5.0) and so 1.25.
        auto nearest = [&] (double x) { return active ? std::floor (x / g + 0.5) * g : x; };

        for (int i = notes.size(); --i >= 0;)
        {
            auto& n = *notes.getUnchecked (i);
            const double b = n.getStartBeat(), l = n.getLengthBeats(), B = b + c;

            switch (mode)
            {
                case 1: setNote (n, nearest (B) - c, l, um); break;
                case 2:
                {
                    // A length is a distance, so it is rounded without the content offset.
                    double l2 = nearest (l);

                    // A note shorter than half a grid step would round to nothing and vanish, so
                    // it gets one whole step: with g = 0.5, a length of 0.2 becomes 0.5.
                    if (l2 == 0.0)
                        l2 = g;

                    setNote (n, b, l2, um);
                    break;
                }
                // The length takes up whatever the start moved by, which holds the end still. With
                // g = 0.5, an edit start of 1.3 and length 1.0 become 1.5 and 0.8, and the end
                // stays at 2.3.
                case 3: setNote (n, nearest (B) - c, l + B - nearest (B), um); break;
                case 4:
                {
                    const double E = B + l;
                    // Ends go up to the next grid line, not to the closest, so the note is not cut
                    // to nothing. Adding slightly less than 1 keeps an end that is already on a
                    // line in place: with g = 0.5, 2.1 goes to 2.5 but 2.0 stays 2.0.
                    const double E2 = active ? std::floor (E / g + 0.9999999999) * g : E;
                    setNote (n, b, E2 - B, um);
                    break;
                }
                default: break;
            }
        }
    }

    // The groove works on edit time, so each note goes from content beats to seconds, through the
    // groove and back to beats. Start and end are grooved separately, so the length can change as
    // well as the position. Both are worked out before setNote writes, because they depend on the
    // note's old place.
    void applyGroove (MidiClip& clip, const juce::Array<MidiNote*>& notes, const GrooveTemplate& groove)
    {
        auto& edit = clip.edit;
        auto* um = &edit.getUndoManager();
        auto& tempo = edit.getTempoSequence();
        edit.restartUndoTransactionTimer();

        for (int i = notes.size(); --i >= 0;)
        {
            auto& n = *notes.getUnchecked (i);
            const double s = n.getEditTimeRange (clip).getStart();
            const double e = s + n.getLengthSeconds (clip);
            const double start = clip.timeToContentBeat (applyGrooveInTime (groove, tempo, s));
            const double end = clip.timeToContentBeat (applyGrooveInTime (groove, tempo, e));
            setNote (n, start, end - start, um);
        }
    }

    // Adds to the selection every clip note that matches at least one of the notes selected on
    // entry; choice is the ID from the Select Notes menu.
    void selectSimilarNotes (SelectedMidiEvents& events, int choice)
    {
        // Copied because addSelectedEvent grows the selection during the loop. Comparing with the
        // live list would let newly added notes pull in their own matches, so near-equal starts or
        // lengths could chain away from the original.
        const auto snapshot = events.selectedNotes;
        const auto all = events.clip.getSequence().getNotes();
        // Starts and lengths are floating point, so they count as equal when they differ by less
        // than 1/960 of a beat. Pitch and velocity are compared exactly.
        constexpr double tick = 1.0 / 960.0;

        for (auto* s : snapshot)
        {
            for (auto* n : all)
            {
                bool matches = false;

                switch (choice)
                {
                    case 1: matches = n->getNoteNumber() == s->getNoteNumber(); break;
                    case 2: matches = std::abs (n->getStartBeat() - s->getStartBeat()) < tick; break;
                    case 3: matches = std::abs (n->getLengthBeats() - s->getLengthBeats()) < tick; break;
                    case 4: matches = n->getVelocity() == s->getVelocity(); break;
                    case 5: matches = true; break;
                    default: break;
                }

                if (matches && ! events.selectedNotes.contains (n))
                    events.addSelectedEvent (n, true);
            }
        }
    }

    // Gives the notes their average length (choice 1) or average velocity (choice 2). The list
    // must not be empty, since both averages divide by its size; applyNoteAction asks for at least
    // two notes.
    void equalise (SelectedMidiEvents& events, const juce::Array<MidiNote*>& notes, int choice)
    {
        auto& edit = events.clip.edit;
        auto* um = &edit.getUndoManager();
        edit.restartUndoTransactionTimer();

        if (choice == 1)
        {
            double sum = 0.0;

            for (auto* n : notes)
                sum += n->getLengthBeats();

            const double length = sum / notes.size();

            for (auto* n : notes)
                setNote (*n, n->getStartBeat(), length, um);
        }
        else if (choice == 2)
        {
            int sum = 0;

            for (auto* n : notes)
                sum += n->getVelocity();

            // Integer division drops the fraction: velocities 100 and 101 both become 100.
            const int v = juce::jlimit (0, 127, sum / notes.size());

            for (auto* n : notes)
                if (n->getVelocity() != v)
                    n->setVelocity (v, um);
        }

        events.changed();
    }

    // Reflects the notes within the range they already span, so the outer edges of the group stay
    // put. Choice 1 flips pitches, choice 2 flips positions in time.
    void mirror (SelectedMidiEvents& events, const juce::Array<MidiNote*>& notes, int choice)
    {
        auto& edit = events.clip.edit;
        auto* um = &edit.getUndoManager();
        edit.restartUndoTransactionTimer();

        // The limits start inverted so that the first note replaces them. They must be complete
        // before any note is written, since each write would shift the range.
        int hi = 0, lo = 127;
        double first = 1.0e10, last = -1.0e10;

        for (auto* n : notes)
        {
            hi = std::max (hi, n->getNoteNumber());
            lo = std::min (lo, n->getNoteNumber());
            first = std::min (first, n->getStartBeat());
            last = std::max (last, n->getEndBeat());
        }

        // Reflecting moves notes, which may reorder the list: work from a copy.
        if (choice == 2)
        {
            // A note's old end becomes its new start, measured from the other side. In a group
            // spanning beats 0 to 4, a note at 0 with length 1 moves to 3.
            for (auto* n : notes)
                setNote (*n, first + last - n->getStartBeat() - n->getLengthBeats(), n->getLengthBeats(), um);
        }
        else if (choice == 1)
        {
            for (auto* n : notes)
            {
                // Pitches 60, 64 and 67 become 67, 63 and 60. The result lies between lo and hi
                // anyway, so the limit is only a backstop.
                const int p = juce::jlimit (0, 127, hi + lo - n->getNoteNumber());

                if (p != n->getNoteNumber())
                    n->setNoteNumber (p, um);
            }
        }

        events.changed();
    }

    // The selection size decides what is changed and against what. With no notes, the whole clip
    // is treated against itself; with one, that note against all notes of the clip; with two or
    // more, the selected notes against each other, ignoring unselected ones in between.
    void legato (SelectedMidiEvents& events, const juce::Array<MidiNote*>& notes)
    {
        auto& clip = events.clip;
        const auto all = sortedByStart (clip.getSequence().getNotes());
        const auto targets = notes.isEmpty() ? all : sortedByStart (notes);
        const auto neighbours = notes.size() >= 2 ? sortedByStart (notes) : all;

        if (targets.isEmpty() || neighbours.isEmpty())
            return;

        auto& edit = clip.edit;
        edit.restartUndoTransactionTimer();
        // A loop length of 0 means there is no loop to end at, so the clip's own length is used.
        const double end = clip.getLoopLengthBeats() != 0.0 ? clip.getLoopLengthBeats() : clip.getLengthInBeats();

        for (auto* n : targets)
            clip.legatoNote (*n, neighbours, &edit.getUndoManager(), end);

        events.changed();
    }
}

//==============================================================================
void SelectedMidiEventsSelectableClass::applyNoteAction (const SetPropertyParams& params, SelectedMidiEvents& events,
                                                         const juce::Array<MidiNote*>& notes)
{
    // Except for Legato, each action opens a menu under the mouse. Conditions on the selection are
    // checked before the menu appears, so the user is not offered a choice that cannot be carried
    // out.
    const auto& id = params.propertyID;
    auto& clip = events.clip;

    if (is (id, "Transpose<p>"))
    {
        if (notes.isEmpty())
            return;

        if (const int r = showTransposeMenu())
        {
            events.moveEvents (r, 0.0, 0.0);
            events.changed();
        }
    }
    else if (is (id, "Quantise<p>"))
    {
        if (notes.isEmpty())
        {
            showBubbleMessageError (TRANS("No notes were selected"));
            return;
        }

        const int r = showQuantiseMenu();

        // An ID of 302 splits into mode 3 and type index 2.
        if (r > 0)
            quantiseNotes (clip, notes, r / 100, r % 100);
    }
    else if (is (id, "Apply Groove<p>"))
    {
        if (notes.isEmpty())
        {
            showBubbleMessageError (TRANS("No notes were selected"));
            return;
        }

        auto* manager = GrooveTemplateManager::getInstance();
        juce::PopupMenu m;

        // IDs are the template index plus one, because 0 means no choice. They stay attached to
        // their items when the menu is sorted by name, so r - 1 still finds the right template.
        for (int i = 0; i < manager->getNumTemplates(); ++i)
            if (auto* t = manager->getTemplate (i))
                addItem (m, t->name, i + 1);

        sortMenuItems (m);
        m.addSeparator();
        // Added after the sort so that it stays at the bottom. Its ID stays distinct as long as
        // there are fewer than 9999 templates.
        addItem (m, TRANS("Edit groove templates") + "...", 9999);

        const int r = showMenuAtButtonUnderMouse (m);

        if (r == 9999)
            GrooveTemplateEditor::show();
        else if (r > 0)
            if (auto* t = manager->getTemplate (r - 1))
                applyGroove (clip, notes, *t);
    }
    else if (is (id, "Select Notes<p>"))
    {
        juce::PopupMenu m;
        // The IDs, not the order on screen, must agree with the cases in selectSimilarNotes.
        addItem (m, TRANS("Select all notes in the clip"), 5);
        addItem (m, TRANS("Select all notes with the same pitch"), 1);
        addItem (m, TRANS("Select all notes with the same start time"), 2);
        addItem (m, TRANS("Select all notes with the same length"), 3);
        addItem (m, TRANS("Select all notes with the same velocity"), 4);

        if (const int r = showMenuAtButtonUnderMouse (m))
            selectSimilarNotes (events, r);
    }
    else if (is (id, "Equalise<p>") || is (id, "Mirror<p>"))
    {
        // A single note is its own average and its own mirror image, so neither action would
        // change it.
        if (notes.size() < 2)
        {
            showBubbleMessageError (TRANS("At least two MIDI notes must be selected for this function to work"));
            return;
        }

        juce::PopupMenu m;

        if (is (id, "Equalise<p>"))
        {
            addItem (m, TRANS("Make all lengths equal"), 1);
            addItem (m, TRANS("Make all velocities equal"), 2);

            if (const int r = showMenuAtButtonUnderMouse (m))
                equalise (events, notes, r);
        }
        else
        {
            addItem (m, TRANS("Mirror selected notes vertically"), 1);
            addItem (m, TRANS("Mirror selected notes horizontally"), 2);

            if (const int r = showMenuAtButtonUnderMouse (m))
                mirror (events, notes, r);
        }
    }
    else if (is (id, "Legato"))
    {
        legato (events, notes);
    }
    else if (is (id, "Render Notes<p>"))
    {
        // Rendering needs the view state, so without one not even the menu is shown.
        if (params.editViewState == nullptr)
            return;

        juce::PopupMenu m;
        addItem (m, TRANS("Render the selected notes"), 1);
        addItem (m, TRANS("Render the selected notes and replace the clip region"), 2);
        renderSelectedNotes (*params.editViewState, events, showMenuAtButtonUnderMouse (m));
    }
}
