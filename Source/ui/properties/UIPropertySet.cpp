// Property sets and the panel class helpers.
#include "UIPropertySet.h"
#include "TextPropertyComp.h"

UIPropertySet::UIPropertySet (const quorvelle_engine::SelectableList& list)
    : selection (list)
{
}

UIPropertySet::~UIPropertySet()
{
    clear();
}

void UIPropertySet::clear()
{
    for (int i = rows.size(); --i >= 0;)
        rows.remove (i);
}

void UIPropertySet::addProperty (PropertyComp* row, int x, int y, int width, int height)
{
    if (row == nullptr)
        return;

    row->gridX = x;
    row->gridY = y;
    row->gridWidth = width;
    row->gridHeight = height;
    row->page = currentPage;
    rows.add (row);
}

void UIPropertySet::addTextProperty (const PropertyID& id, const juce::String& tip, int x, int y, int width,
                                     float labelWidth, int height, juce::Colour colour, juce::Colour textColour)
{
    addProperty (new TextPropertyComp (id, tip, selection, labelWidth, colour, textColour), x, y, width, height);
}

PropertyComp* UIPropertySet::findProperty (const juce::String& name) const
{
    for (auto* row : rows)
        if (row->getName() == name)
            return row;

    return nullptr;
}

juce::var SelectableClassWithPropertyPanel::createValueWithSuffix (float value, const juce::String& suffix)
{
    return juce::String ((double) value) + suffix.quoted();
}
