// The base of every plug-in panel class: shared selection operations, standard rows and
// the MIDI controller mappings tab.

#include "AudioFilterBaseSelectableClass.h"
#include "MappedParamPropertyComp.h"
#include "../../ColourScheme.h"
#include "../../../projects/PresetOperations.h"

#include <quorvelle_engine/model/automation/quorvelle_EditAutomation.h>
#include <quorvelle_engine/model/automation/quorvelle_ParameterControlMappings.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilter.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/plugins/internal/racks/quorvelle_RackFilterType.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>

using namespace quorvelle_engine;

namespace
{

    /** The selected plug-ins that may be copied or deleted, held for the operation (a
        plain folder's VCA belongs to the folder and stays).
    */
    juce::ReferenceCountedArray<AudioFilter> getMovableFilters (const SelectableList& list)
    {
        // The result holds references, so a plug-in stays alive while deleteSelected takes it out
        // of its list, and as a snapshot it does not change when the selection does.
        juce::ReferenceCountedArray<AudioFilter> result;

        for (auto* f : list.getItemsOfType<AudioFilter>())
            if (f->canBeMoved() && f->mayBeCopiedOrDeleted())
                result.add (f);

        return result;
    }

    /** The track whose own plug-in list holds the plug-in (not a clip's or a rack's). */
    Track* getTrackOf (AudioFilter& f)
    {
        // Having an owner track is not enough: the track's own list must contain the plug-in. A
        // non-null result therefore also means that the track has a list, which selectOtherObjects
        // relies on.
        if (auto* t = f.getOwnerTrack())
            if (auto* list = t->getFilterList())
                if (list->contains (&f))
                    return t;

        return nullptr;
    }

    int getPositionOnTrack (Track& t, AudioFilter& f)
    {
        if (auto* list = t.getFilterList())
            return list->indexOf (&f);

        return -1;
    }

    /** Negative when a comes before b: by flat track index, then, within one plug-in list
        (a track's, a clip's or the master list), by place in that list.
    */
    int compareTrackOrder (Edit& edit, AudioFilter* a, AudioFilter* b)
    {
        auto* ta = edit.getTrackContainingFilter (a);
        auto* tb = edit.getTrackContainingFilter (b);
        // A plug-in outside any track gets -1 and so sorts before those on track 0.
        const int ia = ta != nullptr ? ta->getIndexInEditTrackList() : -1;
        const int ib = tb != nullptr ? tb->getIndexInEditTrackList() : -1;

        if (ia != ib)
            return ia < ib ? -1 : 1;

        // Places can be compared only inside one list, which a shared parent state shows. Two
        // plug-ins of one track that sit in different lists count as equal.
        if (a->state.getParent() == b->state.getParent())
        {
            const int order = AudioFilter::compareListPositions (a, b);
            return order < 0 ? -1 : (order > 0 ? 1 : 0);
        }

        return 0;
    }

    template <typename Predicate>
    bool majority (const juce::Array<AudioFilter*>& filters, Predicate isOn)
    {
        // A tie counts as on, and so does an empty array: two enabled and two bypassed plug-ins
        // show as enabled, one enabled and two bypassed as not.
        int on = 0, off = 0;

        for (auto* f : filters)
            (isOn (*f) ? on : off)++;

        return on >= off;
    }
}

//==============================================================================
bool AudioFilterBaseSelectableClass::canClassesBeSelectedTogether (const SelectableClass* other)
{
    return dynamic_cast<const AudioFilterBaseSelectableClass*> (other) != nullptr;
}

void AudioFilterBaseSelectableClass::addClipboardEntriesFor (CopyParams& params)
{
    if (params.edit == nullptr)
        return;

    auto filters = getMovableFilters (params.items);
    auto& edit = *params.edit;

    std::stable_sort (filters.begin(), filters.end(), [&edit] (AudioFilter* a, AudioFilter* b)
    {
        return compareTrackOrder (edit, a, b) < 0;
    });

    // Walks the sorted array backwards: with A on track 0 and B, then C, on track 1, the entries
    // are written C, B, A.
    for (int i = filters.size(); --i >= 0;)
    {
        auto* f = filters.getObjectPointer (i);
        // Settings held by the running plug-in must reach the tree first, or the XML would carry
        // older ones.
        f->flushPluginStateToValueTree();

        if (f->state.isValid())
            if (auto xml = f->state.createXml())
            {
                // The name goes on the XML copy alone, so the plug-in's own state is untouched;
                // release() then hands the element to the list.
                xml->setAttribute ("name", f->getName());
                params.list.add (xml.release());
            }
    }
}

void AudioFilterBaseSelectableClass::deleteSelected (const SelectableList& list, bool)
{
    for (auto* f : getMovableFilters (list))
    {
        // Restarting the timer before each removal keeps a long series from being split over
        // several undo steps.
        f->getEdit().restartUndoTransactionTimer();
        f->removeFilter();
    }
}

bool AudioFilterBaseSelectableClass::pasteClipboard (const SelectableList& list, EditViewState*)
{
    auto* f = dynamic_cast<AudioFilter*> (list.getFirst());

    if (f == nullptr)
        return false;

    if (auto* rack = getOwnerRackType (*f))
        return rack->pasteFiltersFromClipboard();

    return false;
}

void AudioFilterBaseSelectableClass::selectOtherObjects (const SelectOtherParams& params)
{
    auto* manager = params.selectionManager;

    if (manager == nullptr)
        return;

    const auto filters = params.items.getItemsOfType<AudioFilter>();

    // Direction 6 adds every plug-in on the tracks of the selected ones, and keeps the old
    // selection whatever keepOldSelection says.
    if (params.direction == 6)
    {
        for (auto* f : filters)
            if (auto* t = getTrackOf (*f))
                for (auto* other : t->getFilterList()->getFilters())
                    manager->select (other, true);

        return;
    }

    // The bounds start inverted so that the first plug-in found on a track sets all four. A
    // non-null edit doubles as the sign that there was one; plug-ins in clips and racks are passed
    // over.
    int minTrack = std::numeric_limits<int>::max(), maxTrack = -1;
    int minPos = std::numeric_limits<int>::max(), maxPos = -1;
    Edit* edit = nullptr;

    for (auto* f : filters)
    {
        if (auto* t = getTrackOf (*f))
        {
            const int ti = t->getIndexInEditTrackList();
            const int pi = getPositionOnTrack (*t, *f);
            minTrack = std::min (minTrack, ti);
            maxTrack = std::max (maxTrack, ti);
            minPos = std::min (minPos, pi);
            maxPos = std::max (maxPos, pi);
            edit = &f->getEdit();
        }
    }

    if (edit == nullptr)
        return;

    // The track indexes gathered above serve as subscripts here, so this list must have the same
    // order as getIndexInEditTrackList().
    const auto tracks = edit->getAllTracks (true);
    Track* target = nullptr;
    int position = -1;

    auto numFiltersOn = [] (Track* t) { return t->getFilterList() != nullptr ? t->getFilterList()->size() : 0; };

    switch (params.direction)
    {
        // 0 goes to the track before the first selected one, 1 to the track after the last.
        // Stepping off either end gives null, as a JUCE array answers an index out of range with a
        // default value.
        case 0:
        case 1:
            target = tracks[params.direction == 0 ? minTrack - 1 : maxTrack + 1];

            // Keeps the place in the list if the new track is long enough: place 4 on a track of
            // three plug-ins becomes 2. The inner max stops the upper limit from becoming -1 on an
            // empty track, since jlimit needs its limits in order.
            if (target != nullptr)
                position = juce::jlimit (0, std::max (0, numFiltersOn (target) - 1), minPos);

            break;

        case 2:
            if (minPos > 0)
            {
                target = tracks[minTrack];
                position = minPos - 1;
            }
            break;

        // 3 steps forward from the latest selected place, as 2 steps back from the earliest. With
        // places 0 and 2 of four selected, 2 < 3 holds and place 3 is chosen; from place 3 there
        // is no further step and target stays null.
        case 3:
            if (auto* t = tracks[minTrack]; t != nullptr && maxPos < numFiltersOn (t) - 1)
            {
                target = t;
                position = maxPos + 1;
            }
            break;

        default:
            break;
    }

    if (target == nullptr)
        return;

    // The old selection is cleared only once a target is known, so a move with nowhere to go
    // leaves it as it was.
    if (! params.keepOldSelection)
        manager->deselectAll();

    if (auto* list = target->getFilterList())
        if (auto* f = list->getFilters()[position])
            manager->select (f, params.keepOldSelection);
}

//==============================================================================
juce::String AudioFilterBaseSelectableClass::getNoMappedParamsText()
{
    return TRANS("This plugin currently has no parameters mapped to MIDI controls. To make assignments enter MIDI Learn mode, "
                 "move a plugin's parameter from the UI and then move the required MIDI controller.");
}

SelectionManager* AudioFilterBaseSelectableClass::findSelectionManagerHolding (Selectable* s)
{
    return SelectionManager::findSelectionManagerContaining (s);
}

juce::Array<AudioFilter*> AudioFilterBaseSelectableClass::getFilters (const SelectableList& list)
{
    return list.getItemsOfType<AudioFilter>();
}

bool AudioFilterBaseSelectableClass::allOfOneClass (const SelectableList& list)
{
    // The null tests come before typeid, which throws std::bad_typeid for a dereferenced null
    // pointer. An empty list counts as one class, and a subclass differs from its base.
    auto* first = list.getFirst();

    for (auto* s : list)
        if (s == nullptr || first == nullptr || typeid (*s) != typeid (*first))
            return false;

    return true;
}

juce::var AudioFilterBaseSelectableClass::getProperty (const GetPropertyParams& params)
{
    const auto& id = params.propertyID;
    const auto filters = getFilters (params.selection);

    if (is (id, "Delete"))
        return params.selection.size() < 2 ? TRANS("Delete Plugin") : TRANS("Delete Plugins");

    if (is (id, "Enabled"))
        return majority (filters, [] (AudioFilter& f) { return f.isEnabled(); });

    if (is (id, "Save As Preset"))
        return translateLabel (PropertyID ("Save As Preset")) + "...";

    if (is (id, "Remap on Tempo Change"))
        return majority (filters, [] (AudioFilter& f) { return f.remapOnTempoChange.get(); });

    if (is (id, "noMappedParamsProp"))
        return getNoMappedParamsText();

    return {};
}

void AudioFilterBaseSelectableClass::setProperty (const SetPropertyParams& params)
{
    const auto& id = params.propertyID;

    if (is (id, "Delete"))
    {
        deleteSelected (params.selection, false);
    }
    else if (is (id, "Enabled"))
    {
        for (auto* f : getFilters (params.selection))
            f->setEnabled ((bool) params.value);
    }
    else if (is (id, "Save As Preset"))
    {
        // The preset holds the plug-ins from the last selected to the first.
        juce::Array<AudioFilter*> filters;

        for (int i = params.selection.size(); --i >= 0;)
            if (auto* f = dynamic_cast<AudioFilter*> (params.selection[i]))
                filters.addIfNotAlreadyThere (f);

        savePluginsAsPreset (filters);
    }
    else if (is (id, "Remap on Tempo Change"))
    {
        const bool on = (bool) params.value;

        for (auto* f : getFilters (params.selection))
            if (f->remapOnTempoChange.get() != on)
                f->remapOnTempoChange = on;
    }
}

//==============================================================================
UIPropertySet AudioFilterBaseSelectableClass::addStandardFilterProperties (const SelectableList& list)
{
    UIPropertySet set (list);

    // Only the first object is tested. The set comes back without rows, and callers may still add
    // their own.
    if (auto* first = dynamic_cast<AudioFilter*> (list.getFirst()))
        if (first->isClipEffectPlugin())
            return set;

    // The rows have fixed places, each 8 columns wide from column 24: Delete in row 7, Enabled in
    // 6, Save As Preset in 5, Remap in 4. A row that is left out leaves a gap and the others stay
    // put.
    set.addButtonProperty (PropertyID ("Delete"), TRANS("Deletes the selected plugins"), 2, 24, 7, 8);
    set.addToggleButtonProperty (PropertyID ("Enabled"),
                                 TRANS("Bypasses the selected plugins") + " %%enable/disable selected plugins%%",
                                 3, 24, 6, 8);

    bool anyParameters = false;

    for (auto* f : getFilters (list))
        anyParameters = anyParameters || f->getNumAutomatableParameters() > 0;

    if (anyParameters)
        set.addToggleButtonProperty (PropertyID ("Remap on Tempo Change"), {}, 3, 24, 4, 8);

    if (list.size() > 1)
    {
        set.addButtonProperty (PropertyID ("Save As Preset"), TRANS("Save the selected plugins as a preset"), 3, 24, 5, 8);
    }

    return set;
}

void AudioFilterBaseSelectableClass::addMidiMappingProperties (UIPropertySet& set, const SelectableList& list,
                                                               PropertyComp* windowShower)
{
    // Takes hold of the row before the first return, so that it is released, not leaked, when the
    // selection gets no tab.
    PropertyComp::Ptr extraRow (windowShower);
    auto* f = list.size() == 1 ? dynamic_cast<AudioFilter*> (list.getFirst()) : nullptr;

    if (f == nullptr || f->getNumAutomatableParameters() == 0)
        return;

    set.pageNames.add (TRANS("MIDI Controller Mappings"));
    // The size is read after the name is added, so one name gives page 1, and the rows added from
    // here on go to that page.
    set.currentPage = set.pageNames.size();

    if (extraRow != nullptr)
        set.addProperty (extraRow.get(), 31, 0, 1, 1);

    juce::Array<AutomatableParameter*> mapped;

    // The mappings belong to the whole edit, so this gathers other plug-ins' parameters too. A
    // parameter mapped more than once is kept once.
    if (auto* mappings = getParameterControlMappingsIfExists (f->getEdit()))
        for (int i = 0; i < mappings->getNumMappings(); ++i)
            if (auto p = mappings->getMapping (i).parameter)
                mapped.addIfNotAlreadyThere (p.get());

    int column = 0, row = 0;
    bool anyMapped = false;

    // Walking the plug-in's own parameters drops the foreign ones and puts the rows in the
    // plug-in's parameter order.
    for (auto* p : f->getAutomatableParameters())
    {
        if (! mapped.contains (p))
            continue;

        set.addProperty (new MappedParamPropertyComp (*p, set.selection), column, row, 8, 1);
        anyMapped = true;
        // Four rows fit side by side, at columns 0, 8, 16 and 24; the fifth mapping wraps to
        // column 0 of row 1.
        column += 8;

        if (column > 31)
        {
            column = 0;
            ++row;
        }
    }

    if (! anyMapped)
        set.addTextProperty (PropertyID ("noMappedParamsProp"), {}, 0, 0, 32, 0.0f, 8,
                             juce::Colours::transparentBlack, schemeColours.schemeTextColour);
}
