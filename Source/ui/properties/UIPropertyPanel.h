// A component that shows the rows of a property set on a grid.
#pragma once

#include "UIPropertySet.h"

/** Shows a set's rows as children on a grid of columns × rows over its whole area
    (rows of 23 pixels when the row count is 0), with the first rowOffset grid rows left
    free. Only the rows of the page on show are visible.
*/
class UIPropertyPanel  : public juce::Component
{
public:
    UIPropertyPanel (const UIPropertySet&, int numColumns, int numRows, int rowOffset = 0);
    ~UIPropertyPanel() override;

    void resized() override;
    void parentHierarchyChanged() override;

    /** Asks every row to read its value again. */
    void refreshRows();

    /** The bounds the grid gives a row in a panel of the given size. */
    static juce::Rectangle<int> getRowBounds (const PropertyComp&, int panelWidth, int panelHeight,
                                              int numColumns, int numRows, int rowOffset);

    void setPageOnShow (int page);
    int getPageOnShow() const noexcept      { return pageOnShow; }

    /** Deletes a panel (or any component) once the message loop is idle again, and at
        once at shutdown if it comes first. A panel rebuilt from a row's write goes this
        way, so that the editor that wrote (and the framework code that called it) is
        not deleted while it is still running. Message thread only.
    */
    static void deleteWhenIdle (std::unique_ptr<juce::Component>);

    const UIPropertySet& getPropertySet() const noexcept  { return propertySet; }
    int getNumColumns() const noexcept      { return numColumns; }
    int getNumRows() const noexcept         { return numRows; }

private:
    UIPropertySet propertySet;
    const int numColumns, numRows, rowOffset;
    int pageOnShow = 0;

    // Where the panel stood when its rows last read their values: a change of only an
    // ancestor's visibility (a dialogue hiding as it is destroyed) reads nothing.
    juce::Component::SafePointer<juce::Component> readUnderParent, readUnderTop;
};
