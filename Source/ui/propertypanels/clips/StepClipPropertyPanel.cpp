// The step clip panel and the step section panel.

#include "StepClipPropertyPanel.h"
#include "../../midi/GrooveTemplateEditor.h"
#include "MidiClipPropertyPanel.h"
#include "../../PredefinedGraphics.h"
#include "../../properties/ButtonPropertyComp.h"
#include "../../properties/HuePropertyComp.h"
#include "../../widgets/MenuHelpers.h"
#include "../../../misc/UIInteraction.h"
#include "../../../projects/PresetOperations.h"

#include <quorvelle_engine/midi/quorvelle_MidiList.h>
#include <quorvelle_engine/model/automation/quorvelle_GrooveTemplate.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/model/clips/quorvelle_MidiClip.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_ClipInsertion.h>
#include <quorvelle_engine/model/tracks/quorvelle_ClipTrack.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_engine;

namespace
{

    /** The first selection manager that holds the object, or null. */
    SelectionManager* findManagerHolding (Selectable* s)
    {
        // Scans the managers in list order and stops at the first hit, so an object selected in
        // two of them resolves to the earlier one.
        for (auto* sm : SelectionManager::getAllSelectionManagers())
            if (sm->isSelected (s))
                return sm;

        return nullptr;
    }

    // The pattern comes in by value, yet the caller's data still changes, because its state is a
    // ValueTree and copies of a ValueTree share the same underlying node. A pattern with no
    // children is left untouched.
    void clearSteps (StepClip::Pattern pattern, juce::UndoManager* um)
    {
        // Walks from the last child down, so a removal never shifts the index of a child still to
        // be visited. With a non-null undo manager each removal can be undone.
        for (int i = pattern.state.getNumChildren(); --i >= 0;)
            pattern.state.removeChild (i, um);
    }
}

//==============================================================================
juce::Array<StepClip*> StepClipSelectableClass::getStepClips (const SelectableList& list)
{
    // Other clip types in the list are left out, so the result can be shorter than the list, or
    // empty.
    return list.getItemsOfType<StepClip>();
}

bool StepClipSelectableClass::canClassesBeSelectedTogether (const SelectableClass* other)
{
    // Any clip class is accepted as a partner, so a selection can mix step clips with other clips.
    // The other methods must cope with that: createPropertySet falls back to the common rows, and
    // getProperty checks the type of the first item.
    return other == this || dynamic_cast<const ClipSelectableClass*> (other) != nullptr;
}

UIPropertySet StepClipSelectableClass::createPropertySet (const SelectableList& list)
{
    // A list that fails this test gets only the common clip rows, so the step clip rows below are
    // never built for it.
    if (! MidiClipSelectableClass::holdsOneKind (list))
        return createCommonClipPropertySet (list);

    UIPropertySet set (list);
    const int n = list.size();
    auto* first = getStepClips (list).getFirst();
    // r is the row where Speed and Reset Ratio go, with Colour on the row after. It moves from 1
    // to 5 when the list holds a step clip, which puts Speed on row 5 and Colour on row 6, clear
    // of the rows added above them.
    int r = 1;

    MidiClipSelectableClass::addNameAndTimeRows (set, list, n == 1 ? "Name" : "Rename", first != nullptr ? &first->edit : nullptr);

    if (first != nullptr)
        r = 5;

    set.addProperty (new NumberPropertyComp (PropertyID ("Speed"), TRANS("The scaling ratio for stretching the patterns and their notes"),
                                             list, true, false, 0.01, 20.0, 0.001, 2.5f, 1.0, false, nullptr, true,
                                             nullptr, nullptr, nullptr), 0, r, 5);
    // Starts at column 5, right where the five columns of Speed end, so together they span the
    // same eight columns as Colour below. setProperty turns this button into a Speed change of
    // 1.0.
    set.addButtonProperty (PropertyID ("Reset Ratio"), TRANS("Reset the scaling ratio to default"), 3, 5, r, 3);
    set.addProperty (new HuePropertyComp (PropertyID ("Colour"), TRANS("Changes the strip colour") + "$clipcolour$",
                                          list, false, 2.5f), 0, r + 1, 8);
    set.addProperty (new NumberPropertyComp (PropertyID ("Velocity"),
                                             TRANS("The scaling factor to apply to the note velocities on the output of this clip"),
                                             list, true, false, 0.0, 100.0, 0.1, 2.0f, 1.0, true, nullptr, true,
                                             nullptr, nullptr, nullptr), 8, 0, 7);
    set.addIconButtonProperty (PropertyID ("Mute"), TRANS("Mute the current clip"), 15, 0, 1, 0.5f,
                               new juce::Path (PredefinedGraphics::getInstance().speaker));
    set.addButtonProperty (PropertyID ("Clear All Patterns"), TRANS("Toggles all the patterns' channels' notes to an 'off' state"),
                           3, 8, 1, 8);
    set.addButtonProperty (PropertyID ("Delete All Unused Patterns"), TRANS("Removes all unused patterns"), 2, 8, 2, 8);
    set.addProperty (new ButtonPropertyComp (PropertyID ("Repeat Whole Sequence"),
                                             TRANS("Toggles repeat of the end pattern or the whole sequence"),
                                             list, 3, 0, 0.4f, true, nullptr, nullptr), 8, 3, 8);
    set.addButtonProperty (PropertyID ("Add Channel"), TRANS("Adds a new channel"), 3, 16, 0, 8);

    // A comp needs at least two clips, so the button is absent for a single one.
    if (n >= 2)
        set.addButtonProperty (PropertyID ("Create Comp"), TRANS("Combine the selected clips to a new comp clip"), 1, 16, 6, 8);

    // Offered for one clip only, which matches setProperty: it saves just the first step clip of
    // the selection.
    if (n == 1)
        set.addButtonProperty (PropertyID ("Create Preset<p>"), TRANS("Save the current configuration as a preset"), 3, 24, 6, 8);

    set.addButtonProperty (PropertyID ("Render to MIDI Clip"), TRANS("Render the entire step clip to a MIDI clip"), 3, 24, 5, 8);
    set.addButtonProperty (PropertyID ("Render Clip"), TRANS("Render the selected clips to a new audio clip"), 1, 16, 7, 8);
    addCommonClipButtons (set, list, false);
    return set;
}

// Answers for the first selected object alone, even when several clips are selected. Ids not
// handled here, and a first object that is not a step clip, go on to the common clip code.
juce::var StepClipSelectableClass::getProperty (const GetPropertyParams& params)
{
    auto* clip = params.selection.isEmpty() ? nullptr : dynamic_cast<StepClip*> (params.selection.getFirst());

    if (clip != nullptr)
    {
        const auto& id = params.propertyID;

        if (is (id, "Velocity"))
        {
            // The clip stores its velocity scaling as a decibel value, while the row shows a
            // percentage. The number goes back unrounded as a float, and only the text is cut to
            // one decimal: 79.37 shows as "79.4%".
            const double p = MidiClipSelectableClass::getVelocityPercentage (clip->volDb.get());
            return createValueWithSuffix ((float) p, juce::String (p, 1) + "%");
        }

        // The value is inverted, so the button reads true while the clip is audible. setProperty
        // inverts it again on the way back; the two must change together.
        if (is (id, "Mute"))                    return ! clip->mute.get();
        if (is (id, "Repeat Whole Sequence"))   return clip->repeatSequence.get();
    }

    return getCommonClipProperty (params);
}

MidiClip* StepClipSelectableClass::renderToMidiClip (StepClip& stepClip, EditViewState& view, SelectionManager* manager)
{
    // A clip that is not on a ClipTrack has nowhere to put the result, so this returns before
    // anything has been created.
    auto* track = dynamic_cast<ClipTrack*> (stepClip.getTrack());

    if (track == nullptr)
        return nullptr;

    juce::MidiMessageSequence notes;
    stepClip.generateMidiSequence (notes, false);

    // The cast also yields null when the insertion gives back nothing or a clip of another type,
    // and the caller then simply leaves this clip out of its list.
    auto* made = dynamic_cast<MidiClip*> (insertClipAtNewPosition (*track, view, TrackItem::Type::midi, manager));

    if (made == nullptr)
        return nullptr;

    auto& list = made->getSequence();
    auto& tempo = stepClip.edit.getTempoSequence();

    // The notes keep their places relative to the clip's start, where the new clip goes.
    const double startBeat = tempo.timeToBeats (stepClip.getStartTime());

    // The loop edits the messages of the local sequence in place, before the import, so the step
    // clip itself is not touched. With startBeat at 8, a time stamp of 9.5 becomes 1.5.
    for (auto* e : notes)
    {
        auto& m = e->message;

        // Status bytes from 0xf0 up are system and meta messages, which carry no channel, so they
        // pass unchanged. Every other message takes the new clip's channel, held to MIDI's range
        // of 1 to 16.
        if (m.getRawDataSize() > 0 && m.getRawData()[0] < 0xf0)
            m.setChannel (juce::jlimit (1, 16, list.getMidiChannel()));

        m.setTimeStamp (m.getTimeStamp() - startBeat);
    }

    list.importMidiSequence (notes, nullptr, 0.0, &stepClip.edit.getUndoManager());

    // The length is set while the new clip is still at its insertion point, so the cap is worked
    // out from that start. The next call moves the start and passes the length back as it now
    // stands.
    made->setPosition (made->getStartTime(), juce::jlimit (0.0, 172800.0 - made->getStartTime(), stepClip.getLength()),
                       made->getOffset());
    made->setPosition (juce::jlimit (0.0, 172800.0, stepClip.getStartTime()), made->getLength(), made->getOffset());
    return made;
}

void StepClipSelectableClass::saveStepClipPreset (int result, StepClip* clip)
{
    CRASH_TRACER;

    // The result comes from a popup menu, and the clip may have been deleted while that was open,
    // so it is checked for being alive before its state is read. A result of 0 ends here without a
    // message.
    if (result == 0 || clip == nullptr || ! Selectable::isAlive (clip))
        return;

    // All edits below are made on this deep copy with a null undo manager, so the clip in the edit
    // keeps its data and the undo history gains nothing.
    auto copy = clip->state.createCopy();
    copy.removeProperty (ModelIds::offset, nullptr);

    // Without its patterns the preset keeps the channels and the clip's settings only.
    if (result == 1)
    {
        copy.removeProperty (ModelIds::sequence, nullptr);
        // Harmless when there is no such child: the lookup then gives an invalid tree, and
        // removing that does nothing.
        copy.removeChild (copy.getChildWithName (ModelIds::PATTERNS), nullptr);
    }

    juce::MemoryBlock block;

    {
        // The inner scope matters: the stream trims the block to the size really written only when
        // it is destroyed or flushed. Reading the block earlier could pick up spare bytes at its
        // end.
        juce::MemoryOutputStream out (block, false);
        copy.writeToStream (out);
    }

    if (block.isEmpty())
    {
        showBubbleMessageError (TRANS("Empty Preset"));
        return;
    }

    // The preset is a PRESET tree with one CLIP child, which holds a type and the clip's binary
    // state as Base64 text. Code that reads these presets has to undo the same two steps.
    juce::ValueTree content (ModelIds::CLIP);
    content.setProperty (ModelIds::type, "sequencer", nullptr);
    content.setProperty (ModelIds::state, block.toBase64Encoding(), nullptr);
    juce::ValueTree preset (ModelIds::PRESET);
    preset.appendChild (content, nullptr);

    // The library object is shared by all such pointers and created if none exists yet, so it is
    // sure to live until the save below is done.
    juce::SharedResourcePointer<PresetLibrary> library;

    if (! savePresetWithDetails (*library, preset, TRANS("Step Clip") + ": " + clip->getName(), "Step Clips"))
        showBubbleMessageError (TRANS("Unable to create preset"));
}

// Runs in stages: no step clip means the common code, then come the commands that treat the
// selection as a whole and return, then ids unknown here go to the common code, and the rest are
// applied clip by clip.
void StepClipSelectableClass::setProperty (const SetPropertyParams& params)
{
    CRASH_TRACER;
    const auto clips = getStepClips (params.selection);

    if (clips.isEmpty())
    {
        setCommonClipProperty (params);
        return;
    }

    clips.getFirst()->edit.restartUndoTransactionTimer();
    const auto& id = params.propertyID;

    if (is (id, "Reset Ratio"))
    {
        // params is const, so a copy is renamed to "Speed" and given 1.0. The reset thus takes the
        // same route as typing 1.0 into the Speed row.
        auto speed = params;
        speed.propertyID = PropertyID ("Speed");
        speed.value = 1.0;
        setCommonClipProperty (speed);
        return;
    }

    if (is (id, "Create Preset<p>"))
    {
        juce::PopupMenu menu;
        menu.addItem (1, TRANS("Exclude patterns"));
        menu.addItem (2, TRANS("Include patterns"));
        saveStepClipPreset (UIInteraction::showPopupMenu (menu), clips.getFirst());
        return;
    }

    if (is (id, "Render to MIDI Clip"))
    {
        // The manager is looked up before rendering, because inserting clips may change the
        // selection, and the lookup works only while the object is still selected.
        auto* manager = params.selection.isEmpty() ? nullptr : findManagerHolding (params.selection.getFirst());
        juce::Array<Selectable*> rendered;

        for (auto* clip : clips)
            if (params.editViewState != nullptr)
                if (auto* made = renderToMidiClip (*clip, *params.editViewState, manager))
                    rendered.add (made);

        if (manager != nullptr)
        {
            // Compares the current selection with the new clips by count, identity and order. If
            // inserting them has already left exactly these selected, the selection is not cleared
            // and rebuilt.
            auto now = manager->getSelectedObjects();
            bool same = now.size() == rendered.size();

            for (int i = 0; same && i < rendered.size(); ++i)
                same = now[i] == rendered[i];

            if (! same)
            {
                manager->deselectAll();

                // The true flag adds each clip to the selection, so all the rendered clips end up
                // selected and not just the last.
                for (auto* c : rendered)
                    manager->select (c, true);
            }
        }

        return;
    }

    // This list has to match the branches in the loop below. An id with a branch but no entry here
    // would go to the common code and never reach its branch.
    if (! MidiClipSelectableClass::isOneOf (id, { "Velocity", "Mute", "Add Channel", "Delete All Unused Patterns",
                                                   "Repeat Whole Sequence", "Clear All Patterns" }))
    {
        setCommonClipProperty (params);
        return;
    }

    for (auto* clip : clips)
    {
        auto* um = &clip->edit.getUndoManager();

        if (is (id, "Velocity"))
        {
            const float db = MidiClipSelectableClass::getVolDbForVelocityPercentage ((double) params.value);

            // Writes only on a real change, so setting the percentage already in force leaves the
            // clip's state alone.
            if (db != clip->volDb.get())
                clip->volDb = db;
        }
        else if (is (id, "Mute"))
        {
            clip->setMuted (! (bool) params.value);
        }
        else if (is (id, "Add Channel"))
        {
            clip->insertNewChannel (-1);
        }
        else if (is (id, "Delete All Unused Patterns"))
        {
            clip->removeUnusedPatterns();
        }
        else if (is (id, "Repeat Whole Sequence"))
        {
            clip->repeatSequence = (bool) params.value;
        }
        else if (is (id, "Clear All Patterns"))
        {
            // Each p is only a handle on a pattern in the clip, so clearing it changes the clip
            // itself, through that clip's own undo manager.
            for (auto& p : clip->getPatterns())
                clearSteps (p, um);
        }
    }
}

//==============================================================================
const juce::StringArray& StepClipPatternSelectableClass::getStepLengthNames()
{
    static const juce::StringArray names { "1 beat", "1/2 beat", "1/3 beat", "1/4 beat", "1/6 beat", "1/8 beat", "1/9 beat",
                                           "1/12 beat", "1/16 beat", "1/24 beat", "1/32 beat", "1/64 beat" };
    return names;
}

double StepClipPatternSelectableClass::getStepLength (int index)
{
    // Runs in step with the twelve names above: entry i must be the divisor named by name i. Index
    // 4 is "1/6 beat" and gives 1.0 / 6. An index outside 0 to 11 gives 0.0.
    static const int divisions[] = { 1, 2, 3, 4, 6, 8, 9, 12, 16, 24, 32, 64 };
    return juce::isPositiveAndBelow (index, 12) ? 1.0 / divisions[index] : 0.0;
}

// Uses the numerator alone, so 3/4 gives 3 and 6/8 gives 6. The result is at least 1, which lets
// callers divide by it without a check.
int StepClipPatternSelectableClass::getBeatsPerBar (const StepClip& clip)
{
    auto& tempo = clip.edit.getTempoSequence();

    if (tempo.getNumTimeSigs() == 0)
        return 4;

    auto* sig = tempo.getTimeSigAt (clip.getStartTime());

    // Falls back to the first time signature when none is found at the clip's start.
    if (sig == nullptr)
        sig = tempo.getTimeSig (0);

    return sig != nullptr ? std::max (1, sig->numerator.get()) : 4;
}

juce::String StepClipPatternSelectableClass::getPatternLengthMenuText (int bars, int stepsPerBar)
{
    // "123" is a marker inside the translatable text, replaced by the real number, so a
    // translation can put the number wherever its grammar needs it.
    return (bars == 1 ? TRANS("1 Bar") : TRANS("123 Bars").replace ("123", juce::String (bars)))
             + ", " + TRANS("123 Steps Per Bar").replace ("123", juce::String (stepsPerBar));
}

juce::Array<StepClipPatternSelectableClass::Section*> StepClipPatternSelectableClass::getPatternInstances (const SelectableList& list)
{
    return list.getItemsOfType<Section>();
}

bool StepClipPatternSelectableClass::canObjectsBeSelectedTogether (Selectable* a, Selectable* b)
{
    auto* sa = dynamic_cast<Section*> (a);
    auto* sb = dynamic_cast<Section*> (b);
    // Only sections of the very same clip may be selected together. Much of setProperty, and
    // removeSections too, relies on this when it takes the clip from the first section and uses it
    // for all.
    return sa != nullptr && sb != nullptr && &sa->clip == &sb->clip;
}

void StepClipPatternSelectableClass::removeSections (const juce::Array<Section*>& sections)
{
    if (sections.isEmpty() || sections.getFirst() == nullptr)
        return;

    auto& clip = sections.getFirst()->clip;
    clip.edit.restartUndoTransactionTimer();
    // Works on a list of the current sections and hands the shortened list back in one call, so
    // the clip sees a single new sequence and the positions of the others don't shift midway.
    auto remaining = clip.getPatternInstances();

    // Goes backwards so that removing an entry does not skip the next one. Sections are matched by
    // pointer, so another section that plays the same pattern stays.
    for (int i = remaining.size(); --i >= 0;)
        if (sections.contains (remaining.getUnchecked (i).get()))
            remaining.remove (i);

    clip.setPatternSequence (remaining);
}

void StepClipPatternSelectableClass::deleteSelected (const SelectableList& list, bool)
{
    removeSections (getPatternInstances (list));
}

UIPropertySet StepClipPatternSelectableClass::createPropertySet (const SelectableList& list)
{
    UIPropertySet set (list);
    // The number of selected sections decides two things below: the groove button appears only for
    // exactly one, and the tooltip of Remove Section switches to the plural for more.
    const int s = getPatternInstances (list).size();

    set.addFileProperty (PropertyID ("Set Active Pattern"), TRANS("Active Pattern"), 0, 16, false, 5.0f);
    set.addChoiceProperty (PropertyID ("Step Length"), getStepLengthNames(), TRANS("Change the length of the notes"), 0, 1, 16);
    set.addProperty (new NumberPropertyComp (PropertyID ("Number of Steps"), TRANS("Change the number of notes per channel"),
                                             list, true, false, 2.0, 128.0, 1.0, 5.0f, 1.0, false, nullptr, true,
                                             nullptr, nullptr, nullptr), 0, 2, 16);
    set.addButtonProperty (PropertyID ("Common Pattern Length Setups"), {}, 3, 0, 3, 12);
    set.addButtonProperty (PropertyID ("New Pattern"), TRANS("Adds a new pattern and makes it active on this section"), 3, 16, 0, 8);
    set.addButtonProperty (PropertyID ("Copy to New Pattern"), TRANS("Adds a copy of this pattern and makes it active on this section"),
                           3, 16, 1, 8);
    set.addButtonProperty (PropertyID ("Clear All Notes"), TRANS("Toggles all notes to an 'off' state"), 3, 16, 2, 8);
    set.addButtonProperty (PropertyID ("Randomise Each Step"), TRANS("Sets all notes to a random sequence"), 1, 16, 3, 8);

    if (s == 1)
        set.addButtonProperty (PropertyID ("Apply Common Groove"), TRANS("Apply a common groove to the channels"), 1, 16, 4, 8);

    set.addButtonProperty (PropertyID ("Insert Duplicate Section"), TRANS("Inserts a new section with this pattern before this section"),
                           3, 24, 0, 8);
    set.addButtonProperty (PropertyID ("Append Duplicate Section"), TRANS("Appends a new section with this pattern at the end of the clip"),
                           3, 24, 1, 8);
    set.addButtonProperty (PropertyID ("Remove Section"), s == 1 ? TRANS("Delete this section") : TRANS("Delete these sections"),
                           2, 24, 2, 8);
    return set;
}

juce::var StepClipPatternSelectableClass::getProperty (const GetPropertyParams& params)
{
    // Handled before the section lookup because this label does not depend on what is selected.
    if (is (params.propertyID, "Common Pattern Length Setups"))
        return translateLabel (params.propertyID) + "<p>";

    auto* section = getPatternInstances (params.selection).getFirst();

    if (section == nullptr)
        return {};

    const auto pattern = section->getPattern();
    const auto& id = params.propertyID;

    // Pattern indices count from 0 and the shown names from 1, so index 0 reads "Pattern 1". The
    // menu in setProperty numbers its items the same way.
    if (is (id, "Set Active Pattern"))
        return TRANS("Pattern 123").replace ("123", juce::String (section->patternIndex + 1));

    if (is (id, "Step Length"))
    {
        // The exact comparison of doubles works for lengths that equal one of the listed
        // fractions: 4 beats over 16 steps is 0.25, or "1/4 beat". In 3/4 the same menu choice
        // gives 3 / 16 = 0.1875, which is not listed, so the row stays empty.
        for (int i = 0; i < 12; ++i)
            if (pattern.getNoteLength() == getStepLength (i))
                return getStepLengthNames()[i];

        return juce::String();
    }

    if (is (id, "Number of Steps"))
    {
        auto text = juce::String (pattern.getNumNotes());

        if (section->clip.edit.getTempoSequence().getNumTimeSigs() > 0)
        {
            // The pattern's length in whole bars of the time signature at the clip's start.
            const int bars = (int) std::floor (pattern.getNumNotes() * pattern.getNoteLength() / getBeatsPerBar (section->clip) + 1.0e-9);
            // Bars are rounded down: 32 steps of 0.25 beats are 8 beats, or 2 bars of 4, giving
            // "32 (2 Bars)", while 24 such steps count as 1. The tiny amount added before rounding
            // keeps a result a hair below a whole number from losing a bar.
            text << " (" << TRANS("123 Bars").replace ("123", juce::String (bars)) << ")";
        }

        // The number row shows the quoted text, bars and all; it edits the number.
        return createValueWithSuffix ((float) pattern.getNumNotes(), text);
    }

    return {};
}

void StepClipPatternSelectableClass::setProperty (const SetPropertyParams& params)
{
    CRASH_TRACER;
    auto sections = getPatternInstances (params.selection);

    if (sections.isEmpty())
        return;

    // After this sort, "first section" below means the one with the lowest pattern index, not the
    // one first in the sequence or first clicked. Sections with equal indices keep their selection
    // order.
    std::stable_sort (sections.begin(), sections.end(),
                      [] (const Section* a, const Section* b) { return a->patternIndex < b->patternIndex; });

    // Sections go away as the sequence changes: hold them while they are worked on.
    juce::ReferenceCountedArray<Section> held;

    for (auto* s : sections)
        held.add (s);

    auto& clip = sections.getFirst()->clip;
    auto& edit = clip.edit;
    auto* um = &edit.getUndoManager();
    const auto& id = params.propertyID;
    auto arm = [&edit] { edit.restartUndoTransactionTimer(); };

    // Makes every selected section play pattern p. The position is asked for afresh each time, and
    // a section that no longer has one is skipped.
    auto playPattern = [&] (int p)
    {
        for (auto* s : sections)
        {
            const int position = s->getSequenceIndex();

            if (position >= 0)
                clip.setPatternForInstance (position, p);
        }
    };

    if (is (id, "Set Active Pattern"))
    {
        // The row sends the text "$browse" when its menu is wanted; any other value is ignored.
        if (params.value.toString() != "$browse")
            return;

        juce::PopupMenu m;

        for (int k = 1; k <= clip.getPatterns().size(); ++k)
            addItemWithShortcut (m, TRANS("Pattern 123").replace ("123", juce::String (k)), k, 0, nullptr);

        const int r = showPopupMenuAtMouse (m);

        if (r <= 0)
            return;

        // The manager has to be found while the old section is still selected, since the loop
        // below may replace the section objects.
        auto* manager = findManagerHolding (params.selection.getFirst());
        juce::Array<int> positions;

        for (auto* s : sections)
        {
            // Positions are kept because they still identify the places in the sequence when the
            // section objects do not. The menu counts from 1, so r - 1 is the pattern index.
            positions.add (s->getSequenceIndex());
            clip.setPatternForInstance (positions.getLast(), r - 1);
        }

        // Selects whatever sections now stand at the noted positions, so the panel stays on the
        // places the user was working on.
        if (manager != nullptr)
            for (auto& instance : clip.getPatternInstances())
                if (positions.contains (instance->getSequenceIndex()))
                    manager->select (instance, true);
    }
    else if (is (id, "Common Pattern Length Setups"))
    {
        juce::PopupMenu m;
        // Pairs of bars and steps per bar; the pair { 0, 0 } stands for a separator. Steps per bar
        // must stay below 100, because the menu id packs both numbers as bars * 100 + steps.
        const std::pair<int, int> lengths[] = { { 1, 8 }, { 1, 12 }, { 1, 16 }, { 1, 24 }, { 1, 32 },
                                                { 0, 0 }, { 2, 8 }, { 2, 12 }, { 2, 16 }, { 2, 32 } };

        for (auto& l : lengths)
        {
            if (l.first == 0)
                m.addSeparator();
            else
                addItemWithShortcut (m, getPatternLengthMenuText (l.first, l.second), l.first * 100 + l.second, 0, nullptr);
        }

        const int r = showMenuAtButtonUnderMouse (m);

        if (r > 0)
        {
            // Unpacks the id: 216 is 2 bars of 16 steps, so 32 notes, each 4 / 16 = 0.25 beats
            // long in 4/4. Only the first section's pattern is changed, even with several
            // selected.
            auto pattern = sections.getFirst()->getPattern();
            pattern.setNumNotes ((r / 100) * (r % 100));
            pattern.setNoteLength ((double) getBeatsPerBar (clip) / (r % 100));
        }

        sections.getFirst()->changed();
    }
    else if (is (id, "Step Length"))
    {
        const int index = getStepLengthNames().indexOf (params.value.toString());

        // Text that is not one of the twelve names gives index -1 and changes nothing.
        if (index >= 0)
            for (auto* s : sections)
                s->getPattern().setNoteLength (getStepLength (index));
    }
    else if (is (id, "Number of Steps"))
    {
        for (auto* s : sections)
            s->getPattern().setNumNotes ((int) params.value);
    }
    else if (is (id, "New Pattern"))
    {
        arm();
        // One new pattern is made and shared by all the selected sections, not one for each.
        playPattern (clip.insertNewPattern (-1) - 1);
    }
    else if (is (id, "Copy to New Pattern"))
    {
        arm();
        // Only the first section's pattern is copied, and every selected section then plays that
        // copy. With patterns 1 and 3 selected, both sections switch to a copy of pattern 1.
        playPattern (clip.insertPattern (sections.getFirst()->getPattern(), -1) - 1);
    }
    else if (is (id, "Clear All Notes"))
    {
        arm();

        // Clearing acts on the pattern, so other sections that play it go silent too. Two selected
        // sections with one pattern do no harm: the second pass finds nothing to remove.
        for (auto* s : sections)
            clearSteps (s->getPattern(), um);
    }
    else if (is (id, "Randomise Each Step"))
    {
        arm();
        // Keeps a pattern shared by several selected sections from being randomised more than
        // once: sections playing patterns 0, 0 and 2 lead to two calls.
        juce::Array<int> done;

        for (auto* s : sections)
            if (! done.contains (s->patternIndex))
            {
                done.add (s->patternIndex);
                StepClip::Pattern (clip, s->patternIndex).randomiseSteps();
            }
    }
    else if (is (id, "Insert Duplicate Section"))
    {
        arm();

        // The position is read just before each insertion, because earlier insertions push later
        // sections along.
        for (auto* s : sections)
            clip.insertPatternInstance (s->patternIndex, s->getSequenceIndex());
    }
    else if (is (id, "Append Duplicate Section"))
    {
        arm();

        // Position -1 adds at the end. As the sections were sorted, copies of patterns 2, 0 and 1
        // are appended in the order 0, 1, 2.
        for (auto* s : sections)
            clip.insertPatternInstance (s->patternIndex, -1);
    }
    else if (is (id, "Remove Section"))
    {
        removeSections (sections);
    }
    else if (is (id, "Apply Common Groove"))
    {
        auto* manager = GrooveTemplateManager::getInstance();
        juce::PopupMenu m;

        for (int i = 0; i < manager->getNumTemplates(); ++i)
            if (auto* t = manager->getTemplate (i))
                addItemWithShortcut (m, t->name, i + 1, 0, nullptr);

        // Sorting changes only the order on screen; each id still carries its template's index
        // plus one. The separator and the edit item are added afterwards so that they stay at the
        // bottom.
        sortMenuItems (m);
        m.addSeparator();
        addItemWithShortcut (m, TRANS("Edit groove templates") + "...", 9999, 0, nullptr);
        const int r = showMenuAtButtonUnderMouse (m);

        // 9999 is the id of the edit item, not a template. It opens the editor and then leaves
        // through the next test, without touching any channel.
        if (r == 9999)
            GrooveTemplateEditor::show();

        if (r < 1 || r == 9999)
            return;

        // Takes the template by index again after the menu closes. If there is none, the name is
        // empty, and that is what the channels are given.
        auto* t = manager->getTemplate (r - 1);
        const auto name = t != nullptr ? t->name : juce::String();
        // The groove is set on all channels of the clip, not on a pattern, so each clip needs just
        // one pass however many of its sections are selected.
        juce::Array<StepClip*> done;

        for (auto* s : sections)
            if (! done.contains (&s->clip))
            {
                done.add (&s->clip);

                for (auto* c : s->clip.getChannels())
                    if (c->groove.get() != name)
                        c->groove = name;
            }
    }
}
