// The collection clip panel: its rows and values, and the writes to the members.

#include "CollectionClipPropertyPanel.h"
#include "MidiClipPropertyPanel.h"
#include "../../PredefinedGraphics.h"
#include "../../properties/HuePropertyComp.h"
#include "../../widgets/MenuHelpers.h"
#include "../../widgets/TextHelpers.h"

#include <quorvelle_engine/midi/quorvelle_MidiList.h>
#include <quorvelle_engine/model/clips/quorvelle_AudioClipBase.h>
#include <quorvelle_engine/model/clips/quorvelle_CollectionClip.h>
#include <quorvelle_engine/model/clips/quorvelle_MidiClip.h>
#include <quorvelle_engine/model/clips/quorvelle_WaveAudioClip.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_FolderTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_TrackOperations.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_AudioUtilities.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

#include <cmath>

using namespace quorvelle_engine;

namespace
{

    // Upper bound that setProperty puts on a member's start and on the end it gets from a new
    // length. The Start, End and Length rows clamp with it, so a position written there stays
    // between 0 and this value.
    constexpr double maxTime = 172800.0;

    // Copies the member pointers in the collection's own order, one entry per index. A null from
    // getTrackItem is kept as a null entry, so callers test each pointer or strip the nulls first.
    // As the result is a separate array, a caller can go on looping over it while its writes
    // change the collection.
    juce::Array<Clip*> membersOf (const CollectionClip& c)
    {
        juce::Array<Clip*> members;

        for (int i = 0; i < c.getNumClips(); ++i)
            members.add (c.getTrackItem (i));

        return members;
    }

    /** The edit's "automation follows clips" switch, kept in its view state. */
    bool isAutomationLocked (const Edit& e)
    {
        // If the edit has no VIEWSTATE child yet, getChildWithName gives an invalid tree, and
        // reading a property from that yields the default, so the switch then counts as off.
        return (bool) e.state.getChildWithName (ModelIds::VIEWSTATE).getProperty (ModelIds::automationLocked, false);
    }

    // A collection without a track counts as not on a folder, because a dynamic_cast of a null
    // pointer gives null.
    bool isOnFolder (const CollectionClip& c)     { return dynamic_cast<FolderTrack*> (c.getTrack()) != nullptr; }

    // Takes the first selection manager that has the object selected, or null if none has. The
    // gain and pan gesture reads that manager's change count, and Ungroup uses it to select the
    // freed members.
    SelectionManager* findManagerHolding (Selectable* s)
    {
        for (auto* sm : SelectionManager::getAllSelectionManagers())
            if (sm->isSelected (s))
                return sm;

        return nullptr;
    }

    // Each item id is the pitch change itself in hundredths of a semitone, so setProperty can
    // compute with the result directly: 200 is two semitones up and -1200 one octave down. A
    // result of 0 is treated there as no choice, which is why no item uses it.
    int showSpeedMenu()
    {
        juce::PopupMenu m;
        auto add = [&m] (const juce::String& text, int id) { addItemWithShortcut (m, text, id, 0, nullptr); };
        add ("+ 1 " + TRANS("Octave"), 1200);
        m.addSeparator();
        add ("+ 2 " + TRANS("Semitones"), 200);
        add ("+ 1 " + TRANS("Semitone"), 100);
        m.addSeparator();
        add ("+ 10 " + TRANS("Cents"), 10);
        add ("+ 1 " + TRANS("Cent"), 1);
        m.addSeparator();
        // This id lies far above the largest step, 1200, so the test for 10000 or more in
        // setProperty cannot mistake a step for a reset.
        add (TRANS("Reset to original speed"), 10000);
        m.addSeparator();
        add ("- 1 " + TRANS("Cent"), -1);
        add ("- 10 " + TRANS("Cents"), -10);
        m.addSeparator();
        add ("- 1 " + TRANS("Semitone"), -100);
        add ("- 2 " + TRANS("Semitones"), -200);
        m.addSeparator();
        add ("- 1 " + TRANS("Octave"), -1200);
        return showMenuAtButtonUnderMouse (m);
    }
}

//==============================================================================
juce::Array<Clip*> CollectionClipSelectableClass::getExpandedClips (const SelectableList& list)
{
    // Order matters here: setProperty matches the gain and pan snapshots to the clips by their
    // position in this result. Duplicates are not removed, so a clip that is listed itself and is
    // also a member of a listed collection appears twice.
    juce::Array<Clip*> result;

    for (auto* s : list)
    {
        if (auto* c = dynamic_cast<CollectionClip*> (s))
            result.addArray (membersOf (*c));

        if (auto* clip = dynamic_cast<Clip*> (s))
            result.add (clip);
    }

    return result;
}

juce::String CollectionClipSelectableClass::getDescriptionOfSelectedGroup (const SelectableList& list)
{
    // The number in the text counts the selected objects, not the members inside them. An empty
    // list, a first object that is no collection, or a collection on a folder track gets the base
    // description.
    if (auto* c = list.isEmpty() ? nullptr : dynamic_cast<CollectionClip*> (list.getFirst()))
        if (! isOnFolder (*c))
            return TRANS("Group") + juce::String::formatted (" (%d %s)", list.size(), TRANS("clips").toRawUTF8());

    return ClipSelectableClass::getDescriptionOfSelectedGroup (list);
}

bool CollectionClipSelectableClass::canClassesBeSelectedTogether (const SelectableClass* other)
{
    // The cast accepts any clip panel class, so collections can be selected along with ordinary
    // clips. This is why the other methods have to cope with mixed lists. A null class gives
    // false.
    return other == this || dynamic_cast<const ClipSelectableClass*> (other) != nullptr;
}

void CollectionClipSelectableClass::deleteSelected (const SelectableList& list, bool)
{
    // The array holds a reference to each member, so the clips stay alive until the last one is
    // removed. All members are gathered before the first removal, because taking a clip out of its
    // track may change the collections being read.
    juce::ReferenceCountedArray<Clip> members;

    for (auto* c : getCollectionClips (list))
    {
        // Every manager is asked, as the same collection can be selected in more than one of them.
        // It happens before the removal, so no manager still holds a collection that is about to
        // lose its members.
        for (auto* sm : SelectionManager::getAllSelectionManagers())
            sm->deselect (c);

        for (auto* m : membersOf (*c))
            if (m != nullptr)
                members.add (m);
    }

    for (auto* m : members)
        m->removeFromParent();
}

//==============================================================================
UIPropertySet CollectionClipSelectableClass::createPropertySet (const SelectableList& list)
{
    // A list that holdsOneKind rejects gets only the rows common to all clips. The same fallback
    // serves below when the first collection has no track, since the edit needed for the time rows
    // is reached through that track.
    if (! MidiClipSelectableClass::holdsOneKind (list))
        return createCommonClipPropertySet (list);

    const auto collections = getCollectionClips (list);
    auto* first = collections.getFirst();
    Edit* edit = first != nullptr && first->getTrack() != nullptr ? &first->getTrack()->edit : nullptr;

    if (edit == nullptr)
        return createCommonClipPropertySet (list);

    // One collection on a folder is enough to set onFolder, while a single member of another type
    // clears allWave or allMidi. A null member fails both casts and clears both. With no members
    // at all both stay true, and the wave rows are used because they are tested first.
    bool onFolder = false, allWave = true, allMidi = true;

    for (auto* c : collections)
    {
        onFolder = onFolder || isOnFolder (*c);

        for (auto* m : membersOf (*c))
        {
            allWave = allWave && dynamic_cast<WaveAudioClip*> (m) != nullptr;
            allMidi = allMidi && dynamic_cast<MidiClip*> (m) != nullptr;
        }
    }

    UIPropertySet set (list);
    MidiClipSelectableClass::addNameAndTimeRows (set, list, "Name", edit);
    set.addProperty (new HuePropertyComp (PropertyID ("Colour"), TRANS("Changes the strip colour") + "$clipcolour$", list, false, 2.5f), 0, 5, 8);

    set.addButtonProperty (PropertyID ("Select Clips"), TRANS("Selects other sets of clips related to this one"), 3, 26, 0, 6);
    // The place of the next button in the row. Without a folder the copy and move buttons take
    // places 1 and 2; with one, the split button takes place 1 and they shift to 2 and 3. Ungroup
    // and Delete have the fixed places 6 and 7.
    int c = 1;

    if (onFolder)
    {
        set.addButtonProperty (PropertyID ("Split Clips"), TRANS("Splits the selected clips into two") + "$splitclips", 3, 26, 1, 6);
        c = 2;
    }

    set.addButtonProperty (PropertyID ("copyWithinMarks"),
                           TRANS("Copies the selected clips between the in and out markers to the clipboard") + "$copymarkedarea",
                           0, 26, c, 6);
    set.addButtonProperty (PropertyID ("Neighbours"), TRANS("Options for moving the clip relative to its neighbours"), 3, 26, c + 1, 6);

    // Offered only when none of the selected collections is on a folder track, since Ungroup works
    // by clearing the members' group id.
    if (! onFolder)
        set.addButtonProperty (PropertyID ("Ungroup"), TRANS("Ungroup group clip"), 1, 26, 6, 6);

    set.addButtonProperty (PropertyID ("Delete"), TRANS("Delete all the selected clips"), 2, 26, 7, 6);
    auto muteIcon = [] { return new juce::Path (PredefinedGraphics::getInstance().speaker); };

    // The rest of the panel depends on what the members have in common: gain, pan and speed for
    // wave clips only, channel, velocity and merging for MIDI clips only, and just the mute button
    // for a mixture.
    if (allWave)
    {
        set.addIconButtonProperty (PropertyID ("Mute"), TRANS("Mute the current clip"), 19, 0, 1, 0.5f, muteIcon());
        // The range -100 to 24 matches the clamp in setProperty, so a typed value and a value
        // reached by moving the other members along obey the same limits. The pan row matches its
        // clamp of -1 to 1 in the same way.
        set.addNumberProperty (PropertyID ("Gain"), TRANS("Gain"), 8, 0, 11, -100.0, 24.0, 0.1, 2.5f, 1.0, false);
        set.addNumberProperty (PropertyID ("Pan"), TRANS("Pan"), 8, 1, 12, -1.0, 1.0, (double) 0.01f, 2.5f, 1.0, false);
        set.addButtonProperty (PropertyID ("Speed"), TRANS("Sets the playback speed"), 3, 0, 6, 8);
    }
    else if (allMidi)
    {
        set.addNumberProperty (PropertyID ("Channel"), TRANS("This MIDI channel number for notes in this clip") + "$midichannelforclip",
                               8, 0, 8, 1.0, 16.0, 1.0, 2.5f, 1.0, false);
        set.addIconButtonProperty (PropertyID ("Mute"), TRANS("Mute the current clip"), 15, 1, 1, 0.5f, muteIcon());
        set.addNumberProperty (PropertyID ("Velocity"), TRANS("The scaling factor to apply to the note velocities in this clip"),
                               8, 1, 7, 0.0, 100.0, 0.1, 2.5f, 1.0, false);
        set.addButtonProperty (PropertyID ("Merge MIDI Clips"),
                               TRANS("Merges the selected MIDI clips together into one single clip") + "$mergemidi", 3, 8, 3, 8);
    }
    else
    {
        set.addIconButtonProperty (PropertyID ("Mute"), TRANS("Mute the current clip"), 8, 0, 1, 0.5f, muteIcon());
    }

    return set;
}

juce::var CollectionClipSelectableClass::getProperty (const GetPropertyParams& params)
{
    const auto& id = params.propertyID;

    // These buttons have no value whatever is selected, so they are answered before the selection
    // is looked at.
    if (is (id, "Split Clips") || is (id, "Merge MIDI Clips") || is (id, "Ungroup"))
        return {};

    // Values come from the first member of the first selected object. If that object is not a
    // collection, the common clip rows answer instead.
    auto* collection = params.selection.isEmpty() ? nullptr : dynamic_cast<CollectionClip*> (params.selection.getFirst());

    if (collection == nullptr)
        return getCommonClipProperty (params);

    // Answered before a member is looked up, so the label depends on the whole selection and not
    // on the first collection alone.
    if (is (id, "Delete"))
        return getExpandedClips (params.selection).isEmpty() ? juce::var() : juce::var (TRANS("Delete"));

    auto* m = collection->getNumClips() > 0 ? collection->getTrackItem (0) : nullptr;

    if (m == nullptr)
        return {};

    auto* audio = dynamic_cast<AudioClipBase*> (m);
    auto* midi = dynamic_cast<MidiClip*> (m);

    if (is (id, "Start"))           return m->getStartTime();
    if (is (id, "End"))             return m->getEndTime();
    if (is (id, "Length"))          return m->getLength();
    if (is (id, "Offset"))          return m->getOffset();
    if (is (id, "Name"))            return m->getName();
    // The colour travels as hexadecimal ARGB text, which setProperty turns back into a number with
    // getHexValue64. Both sides have to keep the same form.
    if (is (id, "Colour"))          return juce::String::toHexString ((int) m->getColour().getARGB());
    // The value is inverted: true means the clip can be heard. setProperty mirrors this by muting
    // for any value other than "1".
    if (is (id, "Mute"))            return ! m->isMuted();
    if (is (id, "copyWithinMarks")) return TRANS("Copy Marked Section");
    if (is (id, "Neighbours"))      return TRANS("Move Clip") + "<p>";
    if (is (id, "Speed"))           return TRANS("Speed") + "<p>";
    if (is (id, "Select Clips"))    return TRANS("Select Clips") + "<p>";

    // A first member that is not MIDI, or that has no takes, shows channel 1. That test has to
    // come first, as getSequence is only called once a take is known to exist. The result is held
    // within the 1 to 16 of the row.
    if (is (id, "Channel"))
        return midi == nullptr || midi->getNumTakes (true) == 0 ? 1 : juce::jlimit (1, 16, midi->getSequence().getMidiChannel());

    if (is (id, "Pan"))
    {
        // A member without audio shows 0. The number is returned together with its display text,
        // so the row can edit the one and show the other; gain and velocity below do the same.
        const float pan = audio != nullptr ? audio->getPan() : 0.0f;
        return createValueWithSuffix (pan, getPanString (pan));
    }

    if (is (id, "Gain"))
    {
        const float gain = audio != nullptr ? audio->getGainDb() : 0.0f;
        return createValueWithSuffix (gain, getGainText (gain, 2, -100.0));
    }

    if (is (id, "Velocity"))
    {
        // A first member that is not MIDI shows the percentage that belongs to 0 dB.
        const double v = MidiClipSelectableClass::getVelocityPercentage (midi != nullptr ? midi->getVolumeDb() : 0.0f);
        return createValueWithSuffix ((float) v, juce::String (v, 1) + "%");
    }

    return getCommonClipProperty (params);
}

//==============================================================================
void CollectionClipSelectableClass::setProperty (const SetPropertyParams& params)
{
    // The rows are handled in stages, and each stage returns once it has done its work: the menu
    // buttons, the gain and pan gesture, speed, merging and ungrouping. What is not a member row
    // then goes to setCommonClipProperty, and only the rows left over reach the loop over the
    // collections at the end.
    CRASH_TRACER;

    // The menus need the view state, but the check covers every row, so without it nothing is
    // written at all.
    if (params.editViewState == nullptr)
        return;

    const auto& id = params.propertyID;
    const auto& v = params.value;
    const auto collections = getCollectionClips (params.selection);

    if (is (id, "Select Clips") || is (id, "Split Clips") || is (id, "copyWithinMarks") || is (id, "Neighbours"))
    {
        auto& view = *params.editViewState;

        if (is (id, "Select Clips"))
            showSelectRelatedClipsMenu (view, params.selection);
        else if (is (id, "Split Clips"))
            showSplitClipsMenu (params.selection, view);
        else if (is (id, "Neighbours"))
            showMoveClipMenu (view, params.selection);
        else
        {
            // The marked region copy is given each collection followed by its members.
            SelectableList withMembers;

            for (auto* c : collections)
            {
                withMembers.add (c);

                for (auto* m : membersOf (*c))
                    if (m != nullptr)
                        withMembers.add (m);
            }

            copyMarkedRegion (view, withMembers);
        }

        return;
    }

    if (is (id, "Gain") || is (id, "Pan"))
    {
        const auto expanded = getExpandedClips (params.selection);
        const bool gain = is (id, "Gain");

        // The undo manager below is reached through the first entry, so that entry must exist and
        // must not be null.
        if (expanded.isEmpty() || expanded.getFirst() == nullptr)
            return;

        // The snapshot is renewed only when the manager's change count has moved since the last
        // one. While a slider is dragged the count stays the same, so every new value is measured
        // from the levels the clips had at the start and not from those the previous step wrote.
        if (auto* sm = findManagerHolding (params.selection.getFirst()); sm != nullptr && sm->getChangeCount() != snapshotChangeCount)
        {
            snapshotChangeCount = sm->getChangeCount();
            gainSnapshot.clearQuick();
            panSnapshot.clearQuick();

            // Only audio clips add an entry, so an index in the snapshots counts audio clips and
            // not positions in the expanded list. The loop that writes the values counts with
            // audioIndex for the same reason.
            for (auto* c : expanded)
                if (auto* a = dynamic_cast<AudioClipBase*> (c))
                {
                    gainSnapshot.add (a->getGainDb());
                    panSnapshot.add (a->getPan());
                }
        }

        // A gesture is one undo step: each new value replaces what the gesture did so far.
        auto& um = expanded.getFirst()->edit.getUndoManager();

        // Undoing takes back everything in the current transaction, which returns the clips to
        // their levels from before the gesture. The check keeps this from being called on a
        // transaction that has no actions.
        if (um.getNumActionsInCurrentTransaction() > 0)
            um.undoCurrentTransactionOnly();

        const auto& snapshot = gain ? gainSnapshot : panSnapshot;
        const float f = (float) (double) v;
        // The distance from the first audio clip's snapshot to the new value, added to every clip
        // so that the differences between them remain. With snapshots of -6 and -3 dB, a new value
        // of -4 gives a delta of 2 and the gains -4 and -1.
        const float delta = f - (snapshot.isEmpty() ? 0.0f : snapshot.getFirst());
        int audioIndex = 0;

        for (auto* c : expanded)
        {
            auto* a = dynamic_cast<AudioClipBase*> (c);

            if (a == nullptr)
                continue;

            // A clip beyond the end of the snapshot is measured from 0.
            const float base = audioIndex < snapshot.size() ? snapshot[audioIndex] : 0.0f;
            ++audioIndex;

            if (gain)
            {
                // The clamp applies to the written value and not to the snapshot. A clip that hits
                // the limit during a drag therefore gets its old distance back when the value
                // returns.
                const float g = juce::jlimit (-100.0f, 24.0f, base + delta);

                if (g != a->getGainDb())
                    a->gain = g;
            }
            else
            {
                float p = base + delta;
                // Values closer to the centre than 0.01, the step of the pan row, become exactly
                // 0. A base of 0.3 with a delta of -0.295 would leave 0.005 and ends at the
                // centre.
                p = std::abs (p) < 0.01f ? 0.0f : juce::jlimit (-1.0f, 1.0f, p);

                if (p != a->getPan())
                    a->pan = p;
            }
        }

        return;
    }

    if (is (id, "Speed"))
    {
        const int r = showSpeedMenu();

        if (r == 0)
            return;

        for (auto* c : getExpandedClips (params.selection))
        {
            // Skips MIDI members and also the null entries of the expanded list, as the cast gives
            // null for both.
            if (dynamic_cast<AudioClipBase*> (c) == nullptr)
                continue;

            // Read before any write, because both the scaling and the new speed are worked out
            // from the old ratio.
            const double current = c->getSpeedRatio();

            if (r >= 10000)
            {
                // Going back to speed 1 multiplies the length by the old ratio: a clip of 4
                // seconds at speed 2 is scaled by 2 to 8 seconds, with its start as the fixed
                // point.
                c->scaleAround (c->getStartTime(), current);
                c->setSpeed (1.0);
            }
            else
            {
                // The constant is the twelfth root of 2, the ratio of one semitone, and r * 0.01
                // turns the menu id into semitones. For id 1200 the exponent is 12, so the speed
                // doubles and the clip is scaled by 0.5; for -1200 the speed halves and the scale
                // is 2.
                const double speed = current * std::pow (1.0594630943592953, r * 0.01);
                c->scaleAround (c->getStartTime(), current / speed);
                c->setSpeed (speed);
            }
        }

        return;
    }

    if (is (id, "Merge MIDI Clips"))
    {
        // The listed objects are collections: their MIDI members are what is merged.
        juce::Array<MidiClip*> midiClips;

        // The cast drops null entries and clips that are not MIDI, and a clip that the expanded
        // list names twice is handed to the merge only once.
        for (auto* c : getExpandedClips (params.selection))
            if (auto* m = dynamic_cast<MidiClip*> (c))
                midiClips.addIfNotAlreadyThere (m);

        MidiClip::mergeMidiClips (midiClips);
        return;
    }

    if (is (id, "Ungroup"))
    {
        // Looked up before anything is deselected, since afterwards no manager might hold the
        // object any more.
        auto* sm = params.selection.isEmpty() ? nullptr : findManagerHolding (params.selection.getFirst());

        for (auto* c : collections)
        {
            // Copied before the group ids are cleared, because clearing them may change what the
            // collection holds.
            const auto members = membersOf (*c);

            if (sm != nullptr)
                sm->deselectAll();

            for (auto* m : members)
            {
                if (m == nullptr)
                    continue;

                m->groupId = ProjectItemID();

                if (sm != nullptr)
                    sm->select (m, true);
            }
        }

        return;
    }

    // Only the rows named here are written member by member. All others, among them Delete, are
    // left to the base class.
    if (! MidiClipSelectableClass::isOneOf (id, { "Start", "End", "Length", "Name", "Colour", "Mute", "Velocity", "Channel", "Offset" }))
    {
        setCommonClipProperty (params);
        return;
    }

    for (auto* collection : collections)
    {
        auto members = membersOf (*collection);
        // Lets the loops below use each pointer without a test. The Start, End and Length branches
        // still ask the collection for its first or last member directly, so they repeat the null
        // check for that one.
        members.removeAllInstancesOf (nullptr);

        if (members.isEmpty())
            continue;

        if (is (id, "Start"))
        {
            if (collection->getTrackItem (0) == nullptr)
                continue;

            // Worked out once before the loop, since the loop moves the first member too. With
            // members at 4 and 6, a new start of 10 gives a delta of 6 and moves them to 10 and
            // 12.
            const double delta = (double) v - collection->getTrackItem (0)->getStartTime();
            juce::Array<TrackAutomationSection> sections;

            for (auto* m : members)
            {
                // The section must be recorded before setPosition, because it describes the range
                // the automation lies under now. The sections of all members are collected and
                // then moved in one call after the loop.
                if (isAutomationLocked (m->edit))
                {
                    TrackAutomationSection s;
                    s.start = m->getStartTime();
                    s.end = m->getEndTime();
                    s.src = s.dst = m->getTrack();
                    sections.add (s);
                }

                m->setPosition (juce::jlimit (0.0, maxTime, m->getStartTime() + delta), m->getLength(), m->getOffset());
            }

            if (! sections.isEmpty())
                moveAutomation (sections.getRawDataPointer(), sections.size(), false, delta);
        }
        else if (is (id, "End"))
        {
            auto* last = collection->getTrackItem (collection->getNumClips() - 1);

            if (last == nullptr)
                continue;

            // Measured from the end of the last member and added to every member's end, while the
            // starts stay. Members at 0 to 4 and 2 to 6 with a new end of 8 become 0 to 6 and 2 to
            // 8.
            const double delta = (double) v - last->getEndTime();

            for (auto* m : members)
            {
                double length = std::max (m->getEndTime() + delta, 0.0) - m->getStartTime();
                // An end pushed back past a member's own start would give a negative length, which
                // becomes 0 here. The upper limit keeps the end within maxTime.
                length = std::max (0.0, std::min (length, maxTime - m->getStartTime()));
                m->setPosition (m->getStartTime(), length, m->getOffset());
            }
        }
        else if (is (id, "Length"))
        {
            auto* firstMember = collection->getTrackItem (0);
            auto* last = collection->getTrackItem (collection->getNumClips() - 1);

            if (firstMember == nullptr || last == nullptr)
                continue;

            // Both values are read before the loop, as they belong to the layout before scaling
            // and the loop moves the members they come from.
            const double s0 = firstMember->getStartTime(), span = last->getEndTime() - s0;

            // A group of no length cannot be scaled to one.
            if (span <= 0.0)
                continue;

            // Stretches the distances from the first start as well as the lengths. Members at 2 to
            // 4 and 4 to 6 span 4; a new length of 8 gives a ratio of 2 and places them at 2 to 6
            // and 6 to 10.
            const double ratio = (double) v / span;

            for (auto* m : members)
            {
                // The start is moved first with the old length, so that the next line can limit
                // the new length by the start the member really got after clamping.
                m->setPosition (juce::jlimit (0.0, maxTime, s0 + (m->getStartTime() - s0) * ratio), m->getLength(), m->getOffset());
                const double length = std::max (0.0, std::min (m->getLength() * ratio, maxTime - m->getStartTime()));
                m->setPosition (m->getStartTime(), length, m->getOffset());
            }
        }
        else
        {
            // These rows set the same value on every member without a delta. Velocity, channel and
            // offset skip members that are not MIDI, and a negative offset becomes 0.
            for (auto* m : members)
            {
                auto* midi = dynamic_cast<MidiClip*> (m);

                if (is (id, "Name"))
                    m->setName (v.toString());
                else if (is (id, "Colour"))
                    m->colour.setValue (juce::Colour ((juce::uint32) v.toString().getHexValue64()), &m->edit.getUndoManager());
                else if (is (id, "Mute") && (midi != nullptr || dynamic_cast<AudioClipBase*> (m) != nullptr))
                    m->setMuted (v.toString() != "1");
                else if (is (id, "Velocity") && midi != nullptr)
                {
                    // The row works in percent but the clip stores decibels. The comparison avoids
                    // an undo step for a value that is already set.
                    const float db = MidiClipSelectableClass::getVolDbForVelocityPercentage ((double) v);

                    if (db != midi->getVolumeDb())
                        midi->state.setProperty (ModelIds::volDb, db, &m->edit.getUndoManager());
                }
                else if (is (id, "Channel") && midi != nullptr)
                    midi->getSequence().setMidiChannel ((int) v);
                else if (is (id, "Offset") && midi != nullptr)
                    m->setPosition (m->getStartTime(), m->getLength(), std::max ((double) v, 0.0));
            }
        }
    }
}
