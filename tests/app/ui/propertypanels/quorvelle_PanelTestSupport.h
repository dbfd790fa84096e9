#pragma once

// What the panel tests share: a selection list from objects, and the read and write
// requests a panel's rows make, for an edit and its view state.

#include <ui/properties/UIPropertySet.h>
#include <ui/propertypanels/PropertyPanelRegistrations.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>

namespace quorvelle_app_test
{
    /** Registers the panel classes when this header's tests start (as a properties
        panel does in the application).
    */
    inline const bool panelClassesRegistered = (registerPropertyPanelClasses(), true);

    inline quorvelle_engine::SelectableList selectionOf (std::initializer_list<quorvelle_engine::Selectable*> items)
    {
        quorvelle_engine::SelectableList l;

        for (auto* i : items)
            l.add (i);

        return l;
    }

    /** The write a row makes: the property's id and value, with the edit and its view state. */
    inline SelectableClassWithPropertyPanel::SetPropertyParams writeRequest (const quorvelle_engine::SelectableList& s,
                                                                             const char* id, const juce::var& value,
                                                                             quorvelle_engine::Edit* edit)
    {
        SelectableClassWithPropertyPanel::SetPropertyParams p;
        p.selection = s;
        p.propertyID = PropertyID (id);
        p.value = value;
        p.edit = edit;
        p.editViewState = edit != nullptr ? &edit->getViewState() : nullptr;
        return p;
    }

    /** The read a row makes, as writeRequest. */
    inline SelectableClassWithPropertyPanel::GetPropertyParams readRequest (const quorvelle_engine::SelectableList& s,
                                                                            const char* id, quorvelle_engine::Edit* edit)
    {
        SelectableClassWithPropertyPanel::GetPropertyParams p;
        p.selection = s;
        p.propertyID = PropertyID (id);
        p.edit = edit;
        p.editViewState = edit != nullptr ? &edit->getViewState() : nullptr;
        return p;
    }

    /** The ids of the set's rows, in order. */
    inline juce::StringArray rowIdsOf (const UIPropertySet& set)
    {
        juce::StringArray ids;

        for (auto* row : set.rows)
            ids.add (row->propertyID.text);

        return ids;
    }

    /** The ids of the set's rows, in order, with their grid places "id@x,y,w" and, past
        the first page, "/p" and the page.
    */
    inline juce::StringArray describeRows (const UIPropertySet& set)
    {
        juce::StringArray result;

        for (auto* row : set.rows)
            result.add (row->propertyID.text + "@" + juce::String (row->gridX) + "," + juce::String (row->gridY) + ","
                          + juce::String (row->gridWidth) + (row->page != 0 ? "/p" + juce::String (row->page) : juce::String()));

        return result;
    }
}
