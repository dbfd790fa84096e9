// A list of rows that each carry an on/off tick, for the rows and dialogs that let the user
// pick several entries.

#include "ToggleListBoxModel.h"

// Draws a tickable list by being both the list box and its own row model, and passes questions
// about rows on to the ToggleListBoxModel it refers to, which must outlive it. Nothing is cached:
// names and ticks are read at each paint, so a click only has to flip the row in the model and
// repaint.
ToggleListBoxModel::ToggleListBoxComponent::ToggleListBoxComponent (ToggleListBoxModel& m, const juce::String& empty)
    : juce::ListBox ({}, nullptr), model (m), emptyText (empty)
{
    setModel (this);
    setOutlineThickness (1);
    getViewport()->setScrollBarThickness (10);
}

void ToggleListBoxModel::ToggleListBoxComponent::paint (juce::Graphics& g)
{
    juce::ListBox::paint (g);

    if (model.getNumRows() > 0)
        return;

    g.setColour (findColour (juce::ListBox::textColourId));
    g.setFont (13.0f);
    g.drawText (emptyText, 0, 0, getWidth(), getHeight() / 2, juce::Justification::centred, true);
}

void ToggleListBoxModel::ToggleListBoxComponent::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    // A list box may ask for rows past the last one, and the model should not be queried for
    // those.
    if (row >= model.getNumRows())
        return;

    const auto r = (float) getRowHeight();
    const auto h = (float) height;
    const auto name = model.getItemName (row);
    const bool ticked = model.isItemToggled (row);

    // The box ends exactly at getTickAreaWidth: with rows 20 high it is 15 wide and runs from 10
    // to 25.
    getLookAndFeel().drawTickBox (g, *this, r + 5.0f - 0.75f * h, 0.125f * h, 0.75f * h, 0.75f * h,
                                  ticked, true, true, false);

    const auto text = findColour (juce::ListBox::textColourId);
    const auto alpha = juce::jmin (255, juce::roundToInt (text.getAlpha() * (ticked ? 1.0f : 0.6f)));
    g.setColour (text.withAlpha ((juce::uint8) alpha));
    g.setFont (0.6f * h);
    g.drawText (name, getRowHeight() + 5, 0, width - getRowHeight() - 7 - model.extraRightWidth, height,
                juce::Justification::centredLeft, true);

    model.paintItemExtras (row, g, width, height, selected);
}

void ToggleListBoxModel::ToggleListBoxComponent::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    if (e.x < getTickAreaWidth())
    {
        model.toggleItem (row);
        repaint();
    }
}
