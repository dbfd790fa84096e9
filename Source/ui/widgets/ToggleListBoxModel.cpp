// A list of rows that each carry an on/off tick, for dialogs that let the user pick
// several entries.

#include "ToggleListBoxModel.h"

ToggleListBoxModel::ToggleListBoxComponent::ToggleListBoxComponent (ToggleListBoxModel& m, const juce::String& empty)
    : juce::ListBox ({}, nullptr), model (m), textWhenEmpty (empty)
{
    setModel (this);
    setRowHeight (22);
}

void ToggleListBoxModel::ToggleListBoxComponent::paint (juce::Graphics& g)
{
    juce::ListBox::paint (g);

    if (model.getNumRows() == 0)
    {
        g.setColour (findColour (juce::ListBox::textColourId).withMultipliedAlpha (0.6f));
        g.setFont (15.0f);
        g.drawText (textWhenEmpty, getLocalBounds(), juce::Justification::centred, true);
    }
}

void ToggleListBoxModel::ToggleListBoxComponent::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool)
{
    const auto text = findColour (juce::ListBox::textColourId);
    const auto box = juce::Rectangle<float> (4.0f, (height - 14) * 0.5f, 14.0f, 14.0f);

    g.setColour (text.withMultipliedAlpha (0.7f));
    g.drawRoundedRectangle (box, 2.0f, 1.0f);

    if (model.getRowState (row))
        g.fillRoundedRectangle (box.reduced (3.0f), 1.5f);

    g.setColour (text);
    g.setFont ((float) height * 0.65f);
    g.drawText (model.getRowText (row), 24, 0, width - 28, height, juce::Justification::centredLeft, true);
}

void ToggleListBoxModel::ToggleListBoxComponent::listBoxItemClicked (int row, const juce::MouseEvent&)
{
    model.rowClicked (row);
    updateContent();
    repaint();
}
