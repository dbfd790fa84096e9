// Property sets and the panel class helpers.
#include "UIPropertySet.h"
#include "TextPropertyComp.h"
#include "ButtonPropertyComp.h"
#include "ChoicePropertyComp.h"
#include "FilePropertyComp.h"

// Collects the rows of a panel for one selection, each with its grid place and page. The typed add
// methods build a row on the set's selection and hand it to addProperty, which stores the place in
// the row itself and keeps a counted reference. Copies of a set therefore share rows and places,
// and a row lives until its last reference goes. The current page must be set before the rows
// meant for it are added.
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
    // Counting down keeps the remaining indices valid, as each removal shortens the array. Only
    // this set's references are dropped, so rows held by a copy live on.
    for (int i = rows.size(); --i >= 0;)
        rows.remove (i);
}

void UIPropertySet::addProperty (PropertyComp* row, int x, int y, int width, int height)
{
    // A null row is skipped, so the loops over the rows need no check of their own.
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
    // No font height is passed, so the text's size follows the row's height.
    addProperty (new TextPropertyComp (id, tip, selection, labelWidth, colour, textColour), x, y, width, height);
}

void UIPropertySet::addChoiceProperty (const PropertyID& id, const juce::StringArray& choices, const juce::String& tip,
                                       int x, int y, int width, quorvelle_engine::AutomatableParameter::Ptr parameter)
{
    addProperty (new ChoicePropertyComp (id, tip, selection, choices, std::move (parameter)), x, y, width, 1);
}

void UIPropertySet::addButtonProperty (const PropertyID& id, const juce::String& tip, int buttonStyle,
                                       int x, int y, int width, int keyCode)
{
    addProperty (new ButtonPropertyComp (id, tip, selection, buttonStyle, keyCode, 0.4f, false, nullptr, nullptr),
                 x, y, width, 1);
}

void UIPropertySet::addToggleButtonProperty (const PropertyID& id, const juce::String& tip, int buttonStyle,
                                             int x, int y, int width, quorvelle_engine::AutomatableParameter::Ptr parameter)
{
    // The same row class as the action button, here with its toggle flag on and key code 0, which
    // means no shortcut.
    addProperty (new ButtonPropertyComp (id, tip, selection, buttonStyle, 0, 0.4f, true, nullptr, std::move (parameter)),
                 x, y, width, 1);
}

void UIPropertySet::addIconButtonProperty (const PropertyID& id, const juce::String& tip, int x, int y, int width,
                                           float iconSize, juce::Path* icon)
{
    addProperty (new ButtonPropertyComp (id, tip, selection, iconSize, icon), x, y, width, 1);
}

void UIPropertySet::addNumberProperty (const PropertyID& id, const juce::String& tip, int x, int y, int width,
                                       double minimum, double maximum, double interval, float labelWidth, double skew,
                                       bool incDecButtons, quorvelle_engine::AutomatableParameter::Ptr parameter,
                                       NumberComp::ValueFromTextFunction valueFromText, void* context)
{
    addProperty (new NumberPropertyComp (id, tip, selection, true, incDecButtons, minimum, maximum, interval,
                                         labelWidth, skew, false, std::move (parameter), true,
                                         valueFromText, context, nullptr),
                 x, y, width, 1);
}

void UIPropertySet::addFileProperty (const PropertyID& id, const juce::String& tip, int y, int width,
                                     bool editable, float labelWidth)
{
    addProperty (new FilePropertyComp (id, tip, selection, editable, labelWidth), 0, y, width, 1);
}

PropertyComp* UIPropertySet::findProperty (const juce::String& name) const
{
    // The comparison is case-sensitive and covers the rows of every page; among equal names the
    // one added first wins.
    for (auto* row : rows)
        if (row->getName() == name)
            return row;

    return nullptr;
}

juce::var SelectableClassWithPropertyPanel::createValueWithSuffix (float value, const juce::String& suffix)
{
    // A value of 2.5 with the text 2.5 dB becomes 2.5"2.5 dB". The second argument is thus the
    // whole text to show, not just a unit; SliderComp::refresh takes such a value apart again into
    // number and text.
    return juce::String ((double) value) + suffix.quoted();
}
