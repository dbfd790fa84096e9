// The rows of a properties panel or dialog with their grid places, and the panel classes
// that build them and answer their reads and writes.
#pragma once

#include "PropertyComp.h"

#include <quorvelle_engine/selection/quorvelle_SelectableClass.h>

namespace quorvelle_engine { class Edit; class EditViewState; }

/** An ordered list of rows for one selection. Copies share their rows. */
struct UIPropertySet
{
    explicit UIPropertySet (const quorvelle_engine::SelectableList&);
    UIPropertySet (const UIPropertySet&) = default;
    UIPropertySet& operator= (const UIPropertySet&) = default;
    ~UIPropertySet();

    /** Places the row on the grid, on the current page, and appends it. */
    void addProperty (PropertyComp*, int gridX, int gridY, int gridWidth, int gridHeight = 1);

    /** A read-only text row (word-wrapped when tall enough) in the given text colour. */
    void addTextProperty (const PropertyID&, const juce::String& tooltip, int gridX, int gridY, int gridWidth,
                          float labelWidth, int gridHeight, juce::Colour colour, juce::Colour textColour);

    /** The first row whose component name is exactly the name, or null. */
    PropertyComp* findProperty (const juce::String& name) const;

    /** Releases every row, last first. */
    void clear();

    juce::ReferenceCountedArray<PropertyComp> rows;
    quorvelle_engine::SelectableList selection;
    int currentPage = 0;
    juce::StringArray pageNames;
};

/** The base of the selectable classes that build property panels: they make the rows for
    a selection and apply and answer the rows' writes and reads, by property id.
*/
class SelectableClassWithPropertyPanel  : public quorvelle_engine::SelectableClass
{
public:
    struct GetPropertyParams
    {
        quorvelle_engine::SelectableList selection;
        PropertyID propertyID;
        quorvelle_engine::Edit* edit = nullptr;
        quorvelle_engine::EditViewState* editViewState = nullptr;
    };

    struct SetPropertyParams  : public GetPropertyParams
    {
        juce::var value;
    };

    virtual UIPropertySet createPropertySet (const quorvelle_engine::SelectableList&) = 0;
    virtual void setProperty (const SetPropertyParams&) = 0;
    virtual juce::var getProperty (const GetPropertyParams&) = 0;

    /** The number's text followed by the display text in double quotes, the form in
        which a numeric value carries what it shows.
    */
    static juce::var createValueWithSuffix (float value, const juce::String& suffix);
};
