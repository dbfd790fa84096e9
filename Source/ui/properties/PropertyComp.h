// The base of every property row, and the labelled row that shows one editor beside its
// label.
#pragma once

#include "PropertyID.h"

#include <quorvelle_engine/selection/quorvelle_SelectableList.h>
#include <quorvelle_engine/selection/quorvelle_Selectable.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace quorvelle_engine { class Edit; }

/** An editor that re-reads its row's value and shows it. */
class Refreshable
{
public:
    virtual ~Refreshable() = default;
    virtual void refresh() = 0;
};

/** One row of a properties panel or dialog, bound to a property and to the objects it
    edits. The row never touches the objects: it reads and writes its value through the
    panel class registered for its first object, and re-reads it (once per burst of
    change notices) whenever one of them changes.
*/
class PropertyComp  : public juce::Component,
                      public juce::ReferenceCountedObject,
                      public juce::TooltipClient,
                      public quorvelle_engine::SelectableListener,
                      private juce::AsyncUpdater
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<PropertyComp>;

    PropertyComp (const PropertyID&, const juce::String& tooltip, const quorvelle_engine::SelectableList&);
    ~PropertyComp() override;

    /** Writes the value to the objects through their panel class, with the edit and view
        state that findEditAndSelectionFor finds for the row; nothing without a class.
    */
    void setValue (const juce::var& newValue);

    /** Reads the value through the panel class (with the row's edit and view state, as
        for setValue); a void var without one.
    */
    juce::var getValue();

    juce::String getTooltip() override      { return tooltip; }

    /** Re-reads the value and shows it. */
    virtual void refresh() {}

    /** Whether the row takes the focus when its panel focuses its first text field. */
    virtual bool wantsFirstFocus()          { return false; }

    void selectableObjectChanged (quorvelle_engine::Selectable*) override;
    void selectableObjectDeleted (quorvelle_engine::Selectable*) override;

    int gridX = 0, gridY = 0, gridWidth = 8, gridHeight = 1;
    int page = 0;
    const PropertyID propertyID;
    const juce::String tooltip;

    const quorvelle_engine::SelectableList& getSelection() const noexcept   { return selection; }

private:
    void handleAsyncUpdate() override;

    quorvelle_engine::SelectableList selection;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PropertyComp)
};

/** A row that draws its label at the left and shows one editor (its content) to the
    right of it. The row owns its children and deletes them with itself.
*/
class LabeledPropertyComp  : public PropertyComp
{
public:
    LabeledPropertyComp (const PropertyID&, const juce::String& tooltip,
                         const quorvelle_engine::SelectableList&, float labelWidthInColumns);
    ~LabeledPropertyComp() override;

    /** The label area's width in pixels: a share of the panel's columns, or of the row's
        own width (eight columns) outside a panel.
    */
    int getLabelWidthInPixels() const;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    void refresh() override;

protected:
    juce::Component* content = nullptr;
    bool showLabel = false;
    const float labelWidth;
    const juce::String labelText;
};

//==============================================================================
/** The row an editor sits in: the editor's parent when that is a row, else null. */
PropertyComp* getParentRow (const juce::Component* editor);

/** The text of the row an editor sits in (empty without a row). */
juce::String getRowValueText (const juce::Component& editor);

/** Writes the text to the editor's row, after restarting the undo timer, unless it equals
    the row's value as text (or there is no row). True when it wrote.
*/
bool writeTextToRowIfChanged (const juce::Component& editor, const juce::String& text);

/** The font height of a row's label or text field of the height: 15.6 below 20 pixels,
    else 0.78 of the height, counting at most 23 pixels.
*/
float getRowFontHeight (int height);

/** The edit of the current tab of the main window that holds the component (null while
    it shows no edit); outside a main window the edit findEditAndSelectionFor finds.
*/
quorvelle_engine::Edit* getCurrentEditFor (const juce::Component*);

/** Groups what the editors write next into one undo transaction: restarts the 50 ms undo
    timer of getCurrentEditFor (component), made on demand; nothing without an edit.
*/
void restartUndoTimerFor (const juce::Component*);

/** A numeric row value split into its number and the display text it may carry: the
    number is read from the text before the first double quote (the leading number,
    the rest ignored); the display text is what follows that quote without the value's
    last character. Without a quote the number is read from the whole text and the
    display text is empty.
*/
struct NumericValueText
{
    explicit NumericValueText (const juce::String& valueText);

    double number = 0.0;
    juce::String displayText;
    bool hasDisplayText = false;
};
