// The rows of a properties panel or dialog with their grid places, and the panel classes
// that build them and answer their reads and writes.
#pragma once

#include "PropertyComp.h"

#include "NumberPropertyComp.h"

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

    /** A choice row: its button pops up the choices and writes the string picked. */
    void addChoiceProperty (const PropertyID&, const juce::StringArray& choices, const juce::String& tooltip,
                            int gridX, int gridY, int gridWidth,
                            quorvelle_engine::AutomatableParameter::Ptr parameter = nullptr);

    /** An action button row: a click writes the button's caption; a key code other than
        0 is a shortcut that clicks it.
    */
    void addButtonProperty (const PropertyID&, const juce::String& tooltip, int buttonStyle,
                            int gridX, int gridY, int gridWidth, int keyCode = 0);

    /** An on/off button row: a click flips the light and writes the new state as a bool. */
    void addToggleButtonProperty (const PropertyID&, const juce::String& tooltip, int buttonStyle,
                                  int gridX, int gridY, int gridWidth,
                                  quorvelle_engine::AutomatableParameter::Ptr parameter = nullptr);

    /** An icon button row, lit while the property reads true; a click writes the
        opposite. The row takes the icon over.
    */
    void addIconButtonProperty (const PropertyID&, const juce::String& tooltip, int gridX, int gridY, int gridWidth,
                                float iconSize, juce::Path* icon);

    /** An editable number row (mouse wheel on, no release marker, no edit). */
    void addNumberProperty (const PropertyID&, const juce::String& tooltip, int gridX, int gridY, int gridWidth,
                            double minimum, double maximum, double interval, float labelWidth, double skew,
                            bool incDecButtons, quorvelle_engine::AutomatableParameter::Ptr parameter = nullptr,
                            NumberComp::ValueFromTextFunction valueFromText = nullptr,
                            void* valueFromTextContext = nullptr);

    /** A file row at the panel's left edge; its browse button writes "$browse". */
    void addFileProperty (const PropertyID&, const juce::String& tooltip, int gridY, int gridWidth,
                          bool editable, float labelWidth);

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

    /** The arguments of a read or write on behalf of a component: the selection and id,
        with the edit and view state findEditAndSelectionFor finds for the component
        (both null for a null component).
    */
    static GetPropertyParams makeParams (const quorvelle_engine::SelectableList&, const PropertyID&,
                                         const juce::Component* actingComponent);

    /** The same with the value of a write. */
    static SetPropertyParams makeParams (const quorvelle_engine::SelectableList&, const PropertyID&,
                                         const juce::Component* actingComponent, const juce::var& value);

    virtual UIPropertySet createPropertySet (const quorvelle_engine::SelectableList&) = 0;

    /** The rows for the selection as the window of the view state shows it; the view
        state is null for a panel outside an edit window. Panels with rows that only an
        edit window can drive override this; for the others it gives createPropertySet's
        rows.
    */
    virtual UIPropertySet createPropertySetForView (const quorvelle_engine::SelectableList& selection,
                                                    quorvelle_engine::EditViewState* editViewState)
    {
        juce::ignoreUnused (editViewState);
        return createPropertySet (selection);
    }
    virtual void setProperty (const SetPropertyParams&) = 0;
    virtual juce::var getProperty (const GetPropertyParams&) = 0;

    /** The panel class of the first of the objects; null for an empty list, a null first
        object or a class without a panel.
    */
    static SelectableClassWithPropertyPanel* findPanelClassFor (const quorvelle_engine::SelectableList&);

    /** The number's text followed by the display text in double quotes, the form in
        which a numeric value carries what it shows.
    */
    static juce::var createValueWithSuffix (float value, const juce::String& suffix);
};
