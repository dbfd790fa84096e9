// The main menu panel: a titled grid of command buttons that announce their names.

#include "CommandListComponent.h"
#include "../ColourScheme.h"
#include "../LookAndFeelInstances.h"
#include "../QuorvelleLookAndFeelMethods.h"

namespace
{
    constexpr int margin = 6;
    constexpr int numRowUnits = 9;   // the title and eight rows of buttons
}

//==============================================================================
CommandListComponent::MenuButton::MenuButton (CommandListComponent& o, const juce::String& name, int style,
                                              const juce::String& tooltip, int col, int r, int s)
    : StandardButton (name, style, tooltip), owner (o), column (col), row (r), span (s)
{
}

void CommandListComponent::MenuButton::clicked()
{
    StandardButton::clicked();
    owner.actions.sendActionMessage (getName());
}

//==============================================================================
CommandListComponent::CommandListComponent() = default;

CommandListComponent::~CommandListComponent()
{
    // Emptying the array here deletes the buttons while the broadcaster and the rest of the list
    // still exist; each button holds a reference to its owner.
    removeAllButtons();
}

CommandListComponent::MenuButton* CommandListComponent::addButton (const juce::String& name, int style,
                                                                   const juce::String& tooltip,
                                                                   int x, int y, int width)
{
    // The grid units become a column and a row: x 4 gives column 1, and y 0 gives row 1 because
    // the title has row 0.
    auto* b = buttons.add (new MenuButton (*this, name, style, tooltip, x / 4, y + 1, width / 4));
    addAndMakeVisible (b);
    // This has to follow addAndMakeVisible, since positionButton skips a button without a parent.
    // It places the button even when the list already has its size and no resize follows.
    positionButton (*b);
    return b;
}

void CommandListComponent::removeAllButtons()
{
    // Counting down removes the last element each time, so no remaining index shifts.
    for (int i = buttons.size(); --i >= 0;)
        buttons.remove (i);
}

CommandListComponent::MenuButton* CommandListComponent::findButton (const juce::String& name) const
{
    for (auto* b : buttons)
        if (b->getName() == name)
            return b;

    return nullptr;
}

int CommandListComponent::getRowUnit (int listHeight) noexcept
{
    return std::max (0, listHeight - 2 * margin) / numRowUnits;
}

juce::Rectangle<int> CommandListComponent::getButtonBounds (int column, int row, int w, int h) noexcept
{
    const int innerW = std::max (0, w - 2 * margin);
    const int innerH = std::max (0, h - 2 * margin);
    // Both edges are rounded down from the same products, so a row ends exactly where the next one
    // begins. At a height of 112, innerH is 100: row 1 starts at 17 and is 11 high, and row 2
    // starts at 28.
    const int y = row * innerH / numRowUnits + margin;
    const int height = (row + 1) * innerH / numRowUnits - row * innerH / numRowUnits;

    if (column == 0)
        return { margin, y, innerW / 2 - 2, height };

    return { innerW / 2 + 8, y, std::max (0, innerW / 2 - 2), height };
}

void CommandListComponent::positionButton (MenuButton& b)
{
    if (b.getParentComponent() == nullptr)
        return;

    b.setBounds (getButtonBounds (b.column, b.row, getWidth(), getHeight()));
}

//==============================================================================
void CommandListComponent::paint (juce::Graphics& g)
{
    if (auto* methods = dynamic_cast<QuorvelleLookAndFeelMethods*> (&getLookAndFeel()))
        methods->drawPanelBackground (g, getLocalBounds());
    else
        g.fillAll (schemeColours.containerBackground);

    // The title is a fixed mark of the panel, not a text in the user's language.
    g.setColour (schemeColours.schemeTextColour);
    g.setFont (titleFont);
    g.drawText ("MENU", juce::Rectangle<int> (16, margin, getWidth(), getRowUnit (getHeight())),
                juce::Justification::centredLeft, false);
}

void CommandListComponent::resized()
{
    auto* instances = LookAndFeelInstances::getInstanceWithoutCreating();
    // Without an instance the built-in typeface is assumed, and none is created just to ask.
    const bool builtInTypeface = instances == nullptr || instances->isUsingDefaultTypeface();
    const float factor = builtInTypeface ? 0.756f : 0.63f;
    // A list 228 high has a row unit of 24, so the title is 18.144 high in the built-in typeface
    // and 15.12 in another. Small lists keep a height of 10.
    const float height = juce::jlimit (0.1f, 10000.0f, std::max (10.0f, (float) getRowUnit (getHeight()) * factor));

    if (titleFont.getHeight() != height)
        titleFont.setHeight (height);

    for (auto* b : buttons)
        positionButton (*b);
}
