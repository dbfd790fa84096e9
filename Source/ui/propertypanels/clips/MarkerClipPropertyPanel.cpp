// The marker clip panel with its numbering and type, the comp group panel and the edit
// panel.

#include "MarkerClipPropertyPanel.h"
#include "../../properties/ChoicePropertyComp.h"
#include "../../properties/DurationPropertyComp.h"
#include "../../properties/HuePropertyComp.h"
#include "../../properties/StringPropertyComp.h"

#include <quorvelle_engine/model/clips/quorvelle_MarkerClip.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/edit/quorvelle_MarkerManager.h>
#include <quorvelle_engine/model/tracks/quorvelle_TrackCompManager.h>
#include <quorvelle_engine/project/quorvelle_ProjectManager.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

using namespace quorvelle_engine;


//==============================================================================
juce::Array<MarkerClip*> MarkerClipSelectableClass::getMarkerClips (const SelectableList& list)
{
    return list.getItemsOfType<MarkerClip>();
}

int MarkerClipSelectableClass::getTimeFormatFor (MarkerClip& m)
{
    // The marker's own type comes before the edit's display setting, so an absolute marker keeps
    // format 0 whatever format the edit shows. Other sync types take the edit's.
    if (m.getSyncType() == Clip::syncAbsolute)     return 0;
    if (m.getSyncType() == Clip::syncBarsBeats)    return 1;

    return ClipSelectableClass::getTimeFormatFor (m.edit);
}

UIPropertySet MarkerClipSelectableClass::createPropertySet (const SelectableList& list)
{
    UIPropertySet set (list);
    auto* first = list.isEmpty() ? nullptr : dynamic_cast<MarkerClip*> (list.getFirst());

    // An empty list, or one that starts with something other than a marker clip, gives a panel
    // without rows.
    if (first == nullptr)
        return set;

    const int n = list.size();
    // Rows are counted because some exist for a single clip alone. One marker gives Name 0, Number
    // 1, Type 2, Start 3, Length 4, End 5 and Colour 6; several give Number 0, Type 1 and Colour
    // 2.
    int row = 0;

    if (n == 1)
        set.addProperty (new StringPropertyComp (PropertyID ("Name"), TRANS("Name of the clip"), list, false, false, 3.0f), 0, row++, 10);

    set.addProperty (new StringPropertyComp (PropertyID ("Number"), TRANS("Marker Number"), list, false, false, 3.0f), 0, row++, 10);
    set.addProperty (new ChoicePropertyComp (PropertyID ("Type"), TRANS("Marker Type") + "$markerstypeselection$", list,
                                             { TRANS("Absolute"), TRANS("Bars & Beats") }, nullptr), 0, row++, 10);

    if (n == 1)
    {
        const int format = getTimeFormatFor (*first);
        auto& edit = first->edit;
        set.addProperty (new DurationPropertyComp (&edit, PropertyID ("Start"), TRANS("Start time of the clip"), list, false, 3.0f, format),
                         0, row++, 10);
        set.addProperty (new DurationPropertyComp (&edit, PropertyID ("Length"), TRANS("Length of the clip"), list, true, 3.0f, format),
                         0, row++, 10);
        set.addProperty (new DurationPropertyComp (&edit, PropertyID ("End"), TRANS("End time of the clip"), list, false, 3.0f, format),
                         0, row++, 10);
    }

    set.addProperty (new HuePropertyComp (PropertyID ("Colour"), TRANS("Changes the strip colour") + "$clipcolour$", list, false, 3.0f),
                     0, row, 10);

    // The row of Split Clips in the button column; Move Clip goes one below. With one clip Set
    // Edit Tempo takes row 1 and pushes them to 2 and 3; with several they sit at 1 and 2. Delete
    // stays at row 7 in both cases.
    int a = 1;
    set.addButtonProperty (PropertyID ("Select Clips"), TRANS("Selects other sets of clips related to this one"), 3, 24, 0, 8);

    if (n == 1)
    {
        set.addButtonProperty (PropertyID ("Set Edit Tempo"), TRANS("Set the edit's tempo based on this clip's length"), 3, 24, 1, 8);
        a = 2;
    }

    set.addButtonProperty (PropertyID ("Split Clips"), TRANS("Splits the selected clips into two") + "$splitclips", 3, 24, a, 8);
    set.addButtonProperty (PropertyID ("Move Clip"), TRANS("Options for moving the clip relative to its neighbours"), 3, 24, a + 1, 8);
    set.addButtonProperty (PropertyID ("Delete"), TRANS("Delete all the selected clips"), 2, 24, 7, 8);
    return set;
}

juce::var MarkerClipSelectableClass::getProperty (const GetPropertyParams& params)
{
    // The first selected clip answers for the whole selection. Name, times, colour and button
    // texts fall through to the common clip code, as does everything when the first item is no
    // marker.
    if (auto* m = params.selection.isEmpty() ? nullptr : dynamic_cast<MarkerClip*> (params.selection.getFirst()))
    {
        // Any sync type other than absolute reads as Bars & Beats. The texts must match the two
        // choices of the Type row, since setProperty() compares against the same translations.
        if (is (params.propertyID, "Type"))
            return m->getSyncType() == Clip::syncAbsolute ? TRANS("Absolute") : TRANS("Bars & Beats");

        if (is (params.propertyID, "Number"))
            return m->getMarkerID();
    }

    return getCommonClipProperty (params);
}

void MarkerClipSelectableClass::setProperty (const SetPropertyParams& params)
{
    CRASH_TRACER;

    const auto& id = params.propertyID;
    auto markers = getMarkerClips (params.selection);

    if (is (id, "Number"))
    {
        if (markers.isEmpty())
            return;

        // The duplicate check below runs in this order, so the earliest marker is handled first.
        // The stable sort keeps markers with equal start times in selection order.
        std::stable_sort (markers.begin(), markers.end(),
                          [] (MarkerClip* a, MarkerClip* b) { return a->getStartTime() < b->getStartTime(); });

        const int number = (int) params.value;

        // The number goes to the whole selection before the first duplicate check, so that check
        // already finds the other selected markers carrying it. With 5 entered for three markers,
        // all three hold 5 when the check begins.
        for (auto* m : markers)
            m->setMarkerID (number);

        // One manager, made for the edit of the earliest marker, serves all of them, so the
        // selected markers are expected to belong to one edit.
        MarkerManager manager (markers.getFirst()->edit);

        for (auto* m : markers)
        {
            manager.checkForDuplicates (*m, true);
            m->changed();
        }

        return;
    }

    if (is (id, "Type"))
    {
        // setSyncType() is given the marker mode of the view state, so without a view the type
        // can't be changed.
        if (params.editViewState == nullptr || markers.isEmpty())
            return;

        const auto text = params.value.toString();

        for (auto* m : markers)
        {
            // A text that is neither of the two translated names leaves the sync type as it is.
            if (text == TRANS("Absolute"))
                m->setSyncType (Clip::syncAbsolute, params.editViewState->markerMode.get());
            else if (text == TRANS("Bars & Beats"))
                m->setSyncType (Clip::syncBarsBeats, params.editViewState->markerMode.get());

            m->changed();
        }

        return;
    }

    setCommonClipProperty (params);
}

//==============================================================================
juce::StringArray TrackCompSelectableClass::getTimeFormatNames()
{
    // The order is a contract: getProperty() uses the stored TimeFormat value as an index into
    // this list, and setProperty() casts an index back to TimeFormat. Reordering the names would
    // swap the meaning of the choices.
    return { TRANS("Seconds/milliseconds"), TRANS("Bars/beats") };
}

UIPropertySet TrackCompSelectableClass::createPropertySet (const SelectableList& list)
{
    UIPropertySet set (list);
    set.addProperty (new StringPropertyComp (PropertyID ("Name"), TRANS("The name of the comp group"), list, false, false, 5.0f), 0, 0, 14);
    set.addProperty (new ChoicePropertyComp (PropertyID ("Time Format"), TRANS("Bars/beats will remap comp sections with tempo changes"),
                                             list, getTimeFormatNames(), nullptr), 0, 1, 14);
    set.addProperty (new HuePropertyComp (PropertyID ("Included Colour"), TRANS("The colour of sections included in the comp"),
                                          list, false, 5.0f), 0, 2, 14);
    set.addProperty (new HuePropertyComp (PropertyID ("Excluded Colour"), TRANS("The colour of sections excluded from the comp"),
                                          list, false, 5.0f), 0, 3, 14);
    return set;
}

juce::var TrackCompSelectableClass::getProperty (const GetPropertyParams& params)
{
    const auto comps = params.selection.getItemsOfType<TrackCompManager::TrackComp>();
    auto* c = comps.getFirst();

    // Without a comp in the selection the rows get a void value.
    if (c == nullptr)
        return {};

    const auto& id = params.propertyID;

    if (is (id, "Name"))                return c->name.get();
    if (is (id, "Time Format"))         return getTimeFormatNames()[(int) c->timeFormat.get()];
    // Colours travel as hexadecimal ARGB text: opaque red becomes "ffff0000", and
    // Colour::fromString() in setProperty() reads the same form back.
    if (is (id, "Included Colour"))     return juce::String::toHexString ((int) c->includedColour.get().getARGB());
    if (is (id, "Excluded Colour"))     return juce::String::toHexString ((int) c->excludedColour.get().getARGB());

    return {};
}

void TrackCompSelectableClass::setProperty (const SetPropertyParams& params)
{
    const auto& id = params.propertyID;

    // The new value goes to each selected comp, although getProperty() shows just the first one's.
    for (auto* c : params.selection.getItemsOfType<TrackCompManager::TrackComp>())
    {
        if (is (id, "Name"))
        {
            if (c->name.get() != params.value.toString())
                c->name = params.value.toString();
        }
        else if (is (id, "Time Format"))
        {
            // indexOf() gives -1 for an unknown text, which max() turns into 0, the first format.
            // "Bars/beats" has index 1 and is cast to the TimeFormat of value 1.
            c->setTimeFormat ((TrackCompManager::TrackComp::TimeFormat) std::max (0, getTimeFormatNames().indexOf (params.value.toString())));
        }
        else if (is (id, "Included Colour") || is (id, "Excluded Colour"))
        {
            // A reference to the chosen member lets both colour rows share the comparison and the
            // write below.
            auto& colour = is (id, "Included Colour") ? c->includedColour : c->excludedColour;
            const auto newColour = juce::Colour::fromString (params.value.toString());

            if (colour.get() != newColour)
                colour = newColour;

            // Panels that show this comp are refreshed even when the colour was already the same.
            SelectionManager::refreshSelectionsContaining (c);
        }
    }
}

//==============================================================================
UIPropertySet EditSelectableClass::createPropertySet (const SelectableList& list)
{
    UIPropertySet set (list);
    set.addProperty (new StringPropertyComp (PropertyID ("Name"), TRANS("Name of the edit"), list, false, false, 4.0f), 0, 0, 8);
    return set;
}

juce::var EditSelectableClass::getProperty (const GetPropertyParams& params)
{
    auto* edit = params.selection.getItemsOfType<Edit>().getFirst();

    // The selection may hold no edit, and Name is the one property answered here; everything else
    // gets a void value.
    if (edit == nullptr || ! is (params.propertyID, "Name"))
        return {};

    auto* pm = ProjectManager::getInstance();
    // The name lives in the project item found through the edit's ID. Without a project manager or
    // a matching item the row shows an empty text.
    auto item = pm != nullptr ? pm->getProjectItem (edit->getProjectItemID()) : nullptr;
    return item != nullptr ? item->getName() : juce::String();
}

void EditSelectableClass::setProperty (const SetPropertyParams& params)
{
    if (! is (params.propertyID, "Name"))
        return;

    // Writing goes the same way as reading: the project item is renamed, and an edit without one
    // is skipped silently.
    for (auto* edit : params.selection.getItemsOfType<Edit>())
        if (auto* pm = ProjectManager::getInstance())
            if (auto item = pm->getProjectItem (edit->getProjectItemID()))
                item->setName (params.value.toString(), 0);
}
