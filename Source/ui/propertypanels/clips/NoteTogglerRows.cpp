// The "Note On Every" and "Shift Notes" rows of the step channel panel: strips of
// buttons whose presses go straight to the panel class that made the row.

#include "StepChannelPropertyPanel.h"

using namespace quorvelle_engine;

namespace
{
    // Function-level statics are built on first use, so they do not depend on the order in which
    // other files' globals are initialised.
    const PropertyID& noteOnEveryID()   { static const PropertyID id ("Note On Every"); return id; }
    const PropertyID& shiftNotesID()    { static const PropertyID id ("Shift Notes"); return id; }

    // Calls the panel class's setProperty directly with the row's selection, the given ID and the
    // pressed button's value.
    void send (const SelectableList& list, SelectableClassWithPropertyPanel& panelClass, const PropertyID& id,
               const juce::var& value, const juce::Component* from)
    {
        auto params = SelectableClassWithPropertyPanel::makeParams (list, id, from, value);
        panelClass.setProperty (params);
    }
}

using Panel = StepClipChannelSelectableClass;

//==============================================================================
Panel::NoteTogglerPropertyComponent::NoteTogglerPropertyComponent (const SelectableList& list,
                                                                   SelectableClassWithPropertyPanel& panelClass)
    : LabeledPropertyComp (noteOnEveryID(), TRANS("Toggle the channel notes in some consistent pattern. "
                                                  "Useful for laying out drum grooves."),
                           list, 4.0f)
{
    showLabel = true;
    togglers = new Togglers (getSelection(), panelClass);
    addAndMakeVisible (togglers);
    content = togglers;
}

// The number is both the caption and the value sent, so a click never has to parse the button's
// text.
Panel::NoteTogglerPropertyComponent::Togglers::IntervalButton::IntervalButton (int n)
    : juce::TextButton (juce::String (n)), interval (n)
{
    setName (juce::String (n));
}

Panel::NoteTogglerPropertyComponent::Togglers::Togglers (const SelectableList& list, SelectableClassWithPropertyPanel& c)
    : selection (list), panelClass (c)
{
    for (int n : { 1, 2, 3, 4, 5, 6, 7, 8, 16, 32 })
    {
        auto* b = buttons.add (new IntervalButton (n));
        b->addListener (this);
        addAndMakeVisible (b);
    }
}

Panel::NoteTogglerPropertyComponent::Togglers::~Togglers()
{
    // Empties the list from the end inside the destructor body, while the component that holds the
    // buttons still exists.
    while (! buttons.isEmpty())
        buttons.removeLast();
}

void Panel::NoteTogglerPropertyComponent::Togglers::resized()
{
    // Each button is w - 2 wide with a gap of 1 before it, so the strip takes n * (w - 1) and is
    // centred. At width 300 with ten buttons, w is 30 and x starts at 5: the first button covers 6
    // to 34 and the last ends at 295. The constructor's ten buttons keep n from being 0.
    const int n = buttons.size(), w = getWidth() / n;
    int x = getWidth() / 2 - (n * (w - 1)) / 2;

    for (auto* b : buttons)
    {
        b->setBounds (x + 1, 1, w - 2, getHeight() - 2);
        x = b->getRight();
    }
}

void Panel::NoteTogglerPropertyComponent::Togglers::buttonClicked (juce::Button* b)
{
    // One listener serves the whole strip; the cast recovers which interval was pressed, so the
    // button marked 4 sends 4.
    if (auto* ib = dynamic_cast<IntervalButton*> (b))
        send (selection, panelClass, noteOnEveryID(), ib->interval, this);
}

//==============================================================================
Panel::ShiftNotesPropertyComponent::ShiftNotesPropertyComponent (const SelectableList& list,
                                                                 SelectableClassWithPropertyPanel& panelClass)
    : LabeledPropertyComp (PropertyID (TRANS("Shift Notes")), TRANS("Shift notes to the left or right by 1"), list, 4.0f)
{
    // The row's own ID comes from translated text, but presses carry shiftNotesID(), so what
    // setProperty receives does not depend on the language.
    showLabel = true;
    shifters = new Shifters (getSelection(), panelClass);
    addAndMakeVisible (shifters);
    content = shifters;
}

Panel::ShiftNotesPropertyComponent::Shifters::Shifters (const SelectableList& list, SelectableClassWithPropertyPanel& c)
    : selection (list), panelClass (c)
{
    left.setTooltip (TRANS("Shift the notes left"));
    right.setTooltip (TRANS("Shift the notes right"));

    for (auto* b : { &left, &right })
    {
        b->addListener (this);
        addAndMakeVisible (b);
    }
}

Panel::ShiftNotesPropertyComponent::Shifters::~Shifters()
{
    left.removeListener (this);
    right.removeListener (this);
}

void Panel::ShiftNotesPropertyComponent::Shifters::resized()
{
    // Leaves room for the margins and the gap: at width 100, w is 48, with left covering 1 to 49
    // and right 50 to 98.
    const int w = getWidth() / 2 - 2;
    left.setBounds (1, 1, w, getHeight() - 2);
    right.setBounds (left.getRight() + 1, 1, w, getHeight() - 2);
}

void Panel::ShiftNotesPropertyComponent::Shifters::buttonClicked (juce::Button* b)
{
    // The value is a direction, not a distance: true for right, false for left.
    send (selection, panelClass, shiftNotesID(), b == &right, this);
}
