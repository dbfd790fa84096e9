// The step channel panel: its rows, values and writes, deleting and selecting channels.
// The toggler and shifter rows are in NoteTogglerRows.cpp, the keyboard and the test
// note in KeySelectorComponent.cpp, the destination menu in StepChannelDestinationMenu.cpp.

#include "StepChannelPropertyPanel.h"
#include "QuantisationChooser.h"
#include "../../properties/StringPropertyComp.h"

#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_engine;
using Channel = StepClip::Channel;

namespace
{

    // Both tables are indexed by note % 12, so they need twelve entries in the same order,
    // starting at C.
    const char* const sharpNames[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    const char* const flatNames[]  = { "C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B" };

    // Looks at the first item alone and gives null when that is not a channel, whereas
    // getChannels() picks the channels out of the whole list.
    Channel* firstChannelOf (const SelectableList& list)
    {
        return list.isEmpty() ? nullptr : dynamic_cast<Channel*> (list.getFirst());
    }
}

//==============================================================================
juce::Array<Channel*> StepClipChannelSelectableClass::getChannels (const SelectableList& list)
{
    return list.getItemsOfType<Channel>();
}

// Also the reference for noteTextToNumber(), which compares typed text with these names, so a
// change of format here changes what can be typed.
juce::String StepClipChannelSelectableClass::getNoteName (int note, bool flat)
{
    if (! juce::isPositiveAndBelow (note, 128))
        return {};

    // The table is chosen as a pointer and then indexed: of `(flat ? flatNames : sharpNames)[i]`
    // on the two arrays, GCC 12 with -fsanitize=undefined indexes only the first with i and
    // reads element 0 of the second.
    const char* const* names = flat ? flatNames : sharpNames;
    // With middle C in octave 4, note 61 gives 61 % 12 = 1 and 61 / 12 + 4 - 5 = 4, so "C#4" or
    // "Db4". Note 0 gives "C-1".
    return juce::String (names[note % 12]) + juce::String (note / 12 + getMiddleCOctave() - 5);
}

// Tries the sharp and flat name of each of the 128 notes instead of parsing the text, so it
// follows the middle C setting by itself. "db4" gives 61 when middle C is C4.
double StepClipChannelSelectableClass::noteTextToNumber (const juce::String& typed)
{
    const auto text = typed.trim();

    for (int n = 0; n < 128; ++n)
        if (text.equalsIgnoreCase (getNoteName (n, false)) || text.equalsIgnoreCase (getNoteName (n, true)))
            return n;

    // Text that is no note name is read as a number: "64" gives 64, and text without a leading
    // number gives 0.
    return (double) text.getIntValue();
}

//==============================================================================
juce::String StepClipChannelSelectableClass::getDescriptionOfSelectedGroup (const SelectableList& list)
{
    const auto channels = getChannels (list);

    if (channels.isEmpty())
        return {};

    auto text = channels.getFirst()->clip.getName() + "  -  ";

    // The digits in the translated text are a placeholder, so a translation can put the number
    // anywhere but has to keep "123" as it is. Channel indexes count from 0 and are shown from 1.
    if (channels.size() == 1)
        return text + TRANS("Channel 123").replace ("123", juce::String (channels.getFirst()->getIndex() + 1));

    juce::StringArray numbers;

    // Names the first four channels in selection order, not sorted; a fifth or later one shows up
    // only as the "..." added below.
    for (int i = 0; i < std::min (channels.size(), 4); ++i)
        numbers.add (juce::String (channels.getUnchecked (i)->getIndex() + 1));

    auto joined = numbers.joinIntoString (", ");

    if (channels.size() > 4)
        joined << ", ...";

    return text + TRANS("Channels 1,2,3").replace ("1,2,3", joined);
}

bool StepClipChannelSelectableClass::canClassesBeSelectedTogether (const SelectableClass* other)
{
    return other == this;
}

// deleteSelected() and selectOtherObjects() take the clip from the first channel and use it for
// the whole selection, so they rely on this rule.
bool StepClipChannelSelectableClass::canObjectsBeSelectedTogether (Selectable* a, Selectable* b)
{
    auto* ca = dynamic_cast<Channel*> (a);
    auto* cb = dynamic_cast<Channel*> (b);
    return ca != nullptr && cb != nullptr && &ca->clip == &cb->clip;
}

void StepClipChannelSelectableClass::deleteSelected (const SelectableList& list, bool)
{
    const auto channels = getChannels (list);

    if (channels.isEmpty())
        return;

    juce::Array<int> indexes;

    // The indexes are collected before anything is removed, because each removal changes the index
    // of the channels after it.
    for (auto* c : channels)
        indexes.add (c->getIndex());

    std::sort (indexes.begin(), indexes.end());
    auto& clip = channels.getFirst()->clip;

    // Goes from the highest index down. Of channels 1 and 3, removing 1 first would move the other
    // to 2, and index 3 would then hit the wrong channel or none.
    for (int i = indexes.size(); --i >= 0;)
        clip.removeChannel (indexes.getUnchecked (i));
}

void StepClipChannelSelectableClass::selectOtherObjects (const SelectOtherParams& params)
{
    const auto channels = getChannels (params.items);

    if (channels.isEmpty() || params.selectionManager == nullptr)
        return;

    // Moves start from the first channel of the selection, even when several are selected.
    auto* reference = channels.getFirst();
    const auto& all = reference->clip.getChannels();

    // Direction 6 adds each channel of the clip to the selection, whatever keepOldSelection says.
    if (params.direction == 6)
    {
        for (auto* c : all)
            params.selectionManager->select (c, true);

        return;
    }

    if ((params.direction != 0 && params.direction != 1) || all.isEmpty())
        return;

    // Direction 0 goes one channel back and 1 goes one forward. In a clip of four, forward from
    // index 3 gives 4, which is clamped to 3, so the last channel stays selected.
    const int index = juce::jlimit (0, all.size() - 1, all.indexOf (reference) + (params.direction == 0 ? -1 : 1));
    params.selectionManager->select (all.getUnchecked (index), params.keepOldSelection);
}

//==============================================================================
UIPropertySet StepClipChannelSelectableClass::createPropertySet (const SelectableList& list)
{
    // The property names given below are the keys that getProperty() and setProperty() compare
    // with, so a name changed here has to change there as well.
    UIPropertySet set (list);
    const bool single = list.size() == 1;
    auto tip = [single] (const char* one, const char* many) { return single ? TRANS(one) : TRANS(many); };

    // The note row leaves room for the "Test Note" button when one channel is selected: 10 for the
    // row and 6 for the button make up the 16 it takes alone. The lambda lets the user type a note
    // name as well as a number.
    set.addProperty (new NumberPropertyComp (PropertyID ("Note"), tip ("Change the MIDI note of the selected channel",
                                                                       "Change the MIDI note of the selected channels"),
                                             list, true, true, 0.0, 127.0, 1.0, 4.0f, 1.0, true, nullptr, true,
                                             [] (void*, const juce::String& t) { return noteTextToNumber (t); },
                                             nullptr, nullptr),
                     0, 0, single ? 10 : 16, 1);

    if (single)
        set.addButtonProperty (PropertyID ("Test Note"), TRANS("Test the note"), 3, 10, 0, 6);

    set.addProperty (new NumberPropertyComp (PropertyID ("Velocity"), tip ("Change the velocity of the selected channel",
                                                                           "Change the velocity of the selected channels"),
                                             list, true, true, 0.0, 127.0, 1.0, 4.0f, 1.0, true, nullptr, true,
                                             nullptr, nullptr, nullptr),
                     0, 1, 16, 1);
    set.addProperty (new NumberPropertyComp (PropertyID ("MIDI Channel"), tip ("Change the MIDI channel of the selected channel",
                                                                               "Change the MIDI channel of the selected channels"),
                                             list, true, true, 1.0, 16.0, 1.0, 4.0f, 1.0, true, nullptr, true,
                                             nullptr, nullptr, nullptr),
                     0, 2, 16, 1);
    set.addProperty (new NoteTogglerPropertyComponent (list, *this), 0, 3, 16, 1);
    // This row needs no branch in getProperty() or setProperty(), because the chooser reads and
    // writes the grooves of the channels itself.
    set.addProperty (new QuantisationChooserHolder (list, TRANS("Groove"),
                                                    TRANS("The groove template to apply to this channel. Click to change this, "
                                                          "or use by dragging the cursor up/down"),
                                                    QuantisationChooserHolder::grooveMode),
                     0, 4, 8, 1);
    set.addProperty (new StringPropertyComp (PropertyID ("Name"), TRANS("The display name of the channel"), list,
                                             false, false, 2.5f),
                     8, 4, 8, 1);
    set.addButtonProperty (PropertyID ("Insert New Channel"), TRANS("Inserts a new channel before this one"), 3, 16, 0, 8);
    set.addButtonProperty (PropertyID ("Clear Channel"), TRANS("Clear all notes in this channel"), 3, 16, 1, 8);
    set.addButtonProperty (PropertyID ("Randomise Channel"), TRANS("Randomise the notes in this channel"), 1, 16, 2, 8);
    set.addProperty (new ShiftNotesPropertyComponent (list, *this), 16, 3, 8, 1);
    set.addButtonProperty (PropertyID ("Set Destination<p>"), TRANS("Automatically route this channel to a plugin"), 3, 16, 4, 8);
    set.addButtonProperty (PropertyID ("Delete Channel"), tip ("Delete this selected channel", "Delete the selected channels"),
                           2, 24, 0, 8);
    set.addProperty (new KeySelectorComponent (list), 0, 5, 32, 3);
    return set;
}

// Shows the values of the first channel even when the others differ; setProperty() then writes to
// all of them. An unknown name, or a list that doesn't start with a channel, gives an empty value.
juce::var StepClipChannelSelectableClass::getProperty (const GetPropertyParams& params)
{
    auto* c = firstChannelOf (params.selection);

    if (c == nullptr)
        return {};

    const auto& id = params.propertyID;

    if (is (id, "Note"))
    {
        // The value stays the plain number and the text is for display, such as "C4 (60)" for 60
        // with middle C in octave 4.
        const int n = c->note.get();
        return createValueWithSuffix ((float) n, getNoteName (n) + " (" + juce::String (n) + ")");
    }

    if (is (id, "Velocity"))        return c->velocity.get();
    if (is (id, "MIDI Channel"))    return c->channel.get();
    // Reading uses the display name, while setProperty() writes the name property itself.
    if (is (id, "Name"))            return c->getDisplayName();

    return {};
}

void StepClipChannelSelectableClass::setProperty (const SetPropertyParams& params)
{
    const auto channels = getChannels (params.selection);
    const auto& id = params.propertyID;

    // Handled before the loop because one menu serves the whole selection; inside it the menu
    // would open once for each channel.
    if (is (id, "Set Destination<p>"))
    {
        showDestinationMenu (channels);
        return;
    }

    for (auto* c : channels)
    {
        // The list holds plain pointers, so a channel is checked again on its own turn, after the
        // work done for those before it.
        if (! Selectable::isAlive (c))
            continue;

        auto& clip = c->clip;
        clip.edit.restartUndoTransactionTimer();
        // Read anew for each channel, since an insertion for an earlier one moves the later ones.
        // With 1 and 3 selected, inserting before 1 turns 3 into 4.
        const int index = c->getIndex();

        if (is (id, "Note"))
        {
            // The limits of 0 and 127 come from the number row made in createPropertySet(); the
            // value is written here as it arrives.
            const int v = (int) params.value;

            if (v != c->note.get())
                c->note = v;

            c->changed();
        }
        else if (is (id, "Test Note"))
        {
            playTestNote (*c);
        }
        else if (is (id, "Velocity"))
        {
            const int v = (int) params.value;

            if (v != c->velocity.get())
                c->velocity = v;
        }
        else if (is (id, "MIDI Channel"))
        {
            const int v = (int) params.value;

            if (v != c->channel.get())
                c->channel = v;
        }
        else if (is (id, "Name"))
        {
            // Spaces at the ends go first, so they don't use up any of the 32 characters kept.
            const auto s = params.value.toString().trim().substring (0, 32);

            if (s != c->name.get())
                c->name = s;

            c->changed();
        }
        else if (is (id, "Clear Channel"))
        {
            // Pattern edits go through every pattern of the clip, not just one, with the same
            // channel index in each.
            for (auto& p : clip.getPatterns())
                p.setChannelSteps (index, {});
        }
        else if (is (id, "Randomise Channel"))
        {
            for (auto& p : clip.getPatterns())
                p.randomiseChannel (index);
        }
        else if (is (id, "Shift Notes"))
        {
            // The value is the direction sent by the shifter row: true for its ">" button and
            // false for "<".
            for (auto& p : clip.getPatterns())
                p.shiftChannel (index, (bool) params.value);
        }
        else if (is (id, "Note On Every"))
        {
            // The patterns ignore an interval below 1.
            for (auto& p : clip.getPatterns())
                p.setEveryNthStep (index, (int) params.value);
        }
        else if (is (id, "Insert New Channel"))
        {
            clip.insertNewChannel (c->getIndex());
        }
        else if (is (id, "Delete Channel"))
        {
            // One call removes the whole selection, so the loop has to end here. Another round
            // would use pointers to channels already taken out of the clip.
            deleteSelected (params.selection, false);
            return;
        }
    }
}
