// The option button and the choice row.
#include "ChoicePropertyComp.h"

#include <misc/UIInteraction.h>

OptionComp::OptionComp (const juce::StringArray& choices)
    : StandardButton ({}, 3, {}), options (choices)
{
    setVisible (true);
    // The button listens to itself, so its own clicks arrive in buttonClicked().
    addListener (this);
    setWantsKeyboardFocus (false);
    refresh();
}

OptionComp::~OptionComp()
{
    removeListener (this);
}

void OptionComp::parentHierarchyChanged()
{
    StandardButton::parentHierarchyChanged();
    // The constructor's refresh ran before there was a parent. Being added to the row is the first
    // moment its label and value can be read for the caption.
    refresh();
}

void OptionComp::refresh()
{
    juce::String caption;

    if (auto* row = getParentRow (this))
    {
        const auto label = row->getName();
        // Both "Mode" and "Mode:" with the value "Fast" give "Mode: Fast".
        caption = label + (label.endsWithChar (':') ? " " : ": ") + row->getValue().toString();
    }

    setName (caption + "<p>");
    repaint();
}

void OptionComp::buttonClicked (juce::Button*)
{
    juce::Component::SafePointer<OptionComp> self (this);
    juce::PopupMenu menu;

    // Item ids start at 1 because the menu returns 0 when dismissed. Option 0 has id 1, so a
    // result of 3 picks options[2].
    for (int i = 0; i < options.size(); ++i)
        menu.addItem (i + 1, options[i], true, false);

    const int result = UIInteraction::showPopupMenu (menu, juce::PopupMenu::Options().withTargetComponent (this));

    // The menu runs modally: the panel may have rebuilt its rows meanwhile.
    if (self == nullptr)
        return;

    if (result >= 1 && result <= options.size())
    {
        // The row is looked up only now, after the menu has closed, so no pointer to it is held
        // while the menu is open.
        if (auto* row = getParentRow (this))
            row->setValue (options[result - 1]);

        // Writing the value can itself lead to the rows being rebuilt, so the button's existence
        // is checked a second time before its caption is renewed.
        if (self != nullptr)
            refresh();
    }
}

//==============================================================================
ChoicePropertyComp::ChoicePropertyComp (const PropertyID& id, const juce::String& tip,
                                        const quorvelle_engine::SelectableList& list,
                                        const juce::StringArray& choices,
                                        quorvelle_engine::AutomatableParameter::Ptr parameter)
    : PropertyComp (id, tip, list),
      AutomationParameterDropTargerComp (std::move (parameter))
{
    optionComp = std::make_unique<OptionComp> (choices);
    addAndMakeVisible (*optionComp);
    setWantsKeyboardFocus (false);
}

ChoicePropertyComp::~ChoicePropertyComp()
{
    // The button goes first, while the row is still whole, and the parameter reference is dropped
    // after it.
    optionComp.reset();
    releaseParameter();
}

void ChoicePropertyComp::resized()
{
    if (optionComp != nullptr)
        optionComp->setBounds (getLocalBounds());
}

void ChoicePropertyComp::refresh()
{
    if (optionComp != nullptr)
        optionComp->refresh();
}

void ChoicePropertyComp::paintOverChildren (juce::Graphics& g)
{
    paintDropHighlight (g, getLocalBounds());
}
