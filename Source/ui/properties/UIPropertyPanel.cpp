// Laying a property set's rows out on a grid.
#include "UIPropertyPanel.h"

UIPropertyPanel::UIPropertyPanel (const UIPropertySet& set, int columns, int rowsInGrid, int offset)
    : propertySet (set), numColumns (std::max (1, columns)), numRows (std::max (0, rowsInGrid)), rowOffset (offset)
{
    // The panel itself takes the keyboard when it is shown, so that showing a selection's
    // rows never puts the keys into its first text field: Delete, Space and the other
    // keys of the edit go on reaching the edit.
    setWantsKeyboardFocus (true);

    for (auto* row : propertySet.rows)
    {
        addChildComponent (row);
        row->setVisible (row->page == pageOnShow);
        row->refresh();
    }
}

UIPropertyPanel::~UIPropertyPanel()
{
    // The rows belong to the set (and its copies), not to the panel.
    removeAllChildren();
}

juce::Rectangle<int> UIPropertyPanel::getRowBounds (const PropertyComp& row, int width, int height,
                                                     int columns, int rowsInGrid, int offset)
{
    const double g = (double) width / (double) std::max (1, columns);
    const double f = rowsInGrid == 0 ? 23.0 : (double) height / (double) (rowsInGrid + offset);
    const int e = row.gridY + offset;
    const int left = juce::roundToInt (row.gridX * g);
    const int span = juce::roundToInt ((row.gridX + row.gridWidth) * g) - left;
    const int m = std::min (span, 2);
    const int y = juce::roundToInt (e * f);

    return { left + m, y, span - m - std::min (span - m, 2), juce::roundToInt ((e + row.gridHeight) * f) - y };
}

void UIPropertyPanel::resized()
{
    for (auto* row : propertySet.rows)
        row->setBounds (getRowBounds (*row, getWidth(), getHeight(), numColumns, numRows, rowOffset));
}

void UIPropertyPanel::parentHierarchyChanged()
{
    // Rows find the edit and view state they read through their ancestors, which they
    // only reach once the panel has been given its place: read them again then, so that
    // what they show from the first paint is the object's real state.
    auto* parent = getParentComponent();
    auto* top = getTopLevelComponent();

    if (parent == nullptr || (parent == readUnderParent.getComponent() && top == readUnderTop.getComponent()))
        return;

    readUnderParent = parent;
    readUnderTop = top;
    refreshRows();
}

void UIPropertyPanel::refreshRows()
{
    auto& rows = propertySet.rows;

    for (int i = rows.size(); --i >= 0;)
        rows.getUnchecked (i)->refresh();
}

void UIPropertyPanel::setPageOnShow (int page)
{
    pageOnShow = page;

    for (auto* row : propertySet.rows)
        row->setVisible (row->page == pageOnShow);
}

//==============================================================================
namespace
{
    struct RetiredComponents  : private juce::AsyncUpdater,
                                private juce::DeletedAtShutdown
    {
        ~RetiredComponents() override
        {
            cancelPendingUpdate();
            clearSingletonInstance();
        }

        void add (std::unique_ptr<juce::Component> c)
        {
            components.push_back (std::move (c));
            triggerAsyncUpdate();
        }

        void handleAsyncUpdate() override
        {
            // Deleting one may retire another: take the list first.
            auto old = std::move (components);
            components.clear();
            old.clear();
        }

        std::vector<std::unique_ptr<juce::Component>> components;

        JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (RetiredComponents)
    };

    JUCE_IMPLEMENT_SINGLETON (RetiredComponents)
}

void UIPropertyPanel::deleteWhenIdle (std::unique_ptr<juce::Component> c)
{
    if (c == nullptr)
        return;

    if (auto* parent = c->getParentComponent())
        parent->removeChildComponent (c.get());

    c->setVisible (false);
    RetiredComponents::getInstance()->add (std::move (c));
}
