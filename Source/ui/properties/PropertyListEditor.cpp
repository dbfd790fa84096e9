// The list box and buttons of the list rows.
#include "PropertyListEditor.h"

#include <ui/ColourScheme.h>
#include <ui/LookAndFeelInstances.h>

//==============================================================================
PropertyListEditor::PropertyListEditor (const juce::String& listName)
{
    // Other methods use listBox without a null test, so it exists from here until the destructor
    // resets it.
    listBox = std::make_unique<juce::ListBox> (listName, this);
    addAndMakeVisible (*listBox);
}

void PropertyListEditor::initialiseList()
{
    listBox->setRowHeight (17);
    listBox->updateContent();
    // Called by hand because the font and colours must be set before any look-and-feel change
    // happens.
    lookAndFeelChanged();
}

PropertyListEditor::~PropertyListEditor()
{
    // The derived editor and its entries are already destroyed here, so nothing in this destructor
    // may ask for rows.
    buttons.clear();
    listBox.reset();
}

StandardButton& PropertyListEditor::addButton (const juce::String& caption)
{
    auto* b = buttons.add (new StandardButton (caption, 3, {}));
    // Needed because addChildComponent leaves visibility as it is. The returned reference stays
    // valid until the destructor clears buttons, which owns the button.
    b->setVisible (true);
    b->addListener (this);
    addChildComponent (b);
    return *b;
}

StandardButton* PropertyListEditor::findButton (const juce::String& caption) const
{
    for (auto* b : buttons)
        if (b->getName() == caption)
            return b;

    return nullptr;
}

void PropertyListEditor::lookAndFeelChanged()
{
    auto* instances = LookAndFeelInstances::getInstanceWithoutCreating();
    // Without an instance the font falls back to 14 pixels; none is created just to ask.
    const bool builtIn = instances != nullptr && instances->isUsingDefaultTypeface();
    font = juce::Font (builtIn ? 16.8f : 14.0f).withHorizontalScale (0.9f);

    listBox->setColour (juce::ListBox::textColourId, schemeColours.schemeTextColour);
    listBox->setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    listBox->repaint();
}

void PropertyListEditor::resized()
{
    const int H = std::max (getHeight() - 8, 0);
    const int b = std::min (H, 20);
    const int W = std::max (getWidth() - 8, 0);
    const int q = W / 4;
    // For 408 by 208 pixels, W is 400, q is 100 and left is 380, so four buttons get widths 100,
    // 100, 100 and 80 from x 14. The list takes 180 of the 200 inner pixels in height, the buttons
    // 20.
    int left = std::max (W - 20, 0);
    int x = 14;

    for (auto* button : buttons)
    {
        const int w = std::min (q, left);
        button->setBounds (x, H - b + 4, w, b);
        x += w;
        left -= w;
    }

    listBox->setBounds (4, 4, W, H - b);
}

void PropertyListEditor::selectRowAlone (int row)
{
    listBox->selectRow (row, false, true);
    listBox->updateContent();
}

void PropertyListEditor::entriesChanged()
{
    listBox->updateContent();
    // A reorder keeps the number of rows, so the repaint makes sure the new texts are drawn.
    listBox->repaint();
    sendChangeMessage();
}

void PropertyListEditor::paintRowText (juce::Graphics& g, int width, int height, bool selected, const juce::String& text) const
{
    if (selected)
    {
        g.setColour (schemeColours.mediaListHighlight);
        g.fillRect (0, 0, width, height);
    }

    // The highlight is seen through: the text contrasts with what it shows.
    g.setColour (selected ? getSelectedListRowTextColour() : schemeColours.schemeTextColour);
    g.setFont (font);
    // The text starts 4 pixels in and ends 2 before the right edge; longer text is cut with an
    // ellipsis.
    g.drawText (text, 4, 0, width - 6, height, juce::Justification::centredLeft, true);
}

bool PropertyListEditor::moveSelectedRow (juce::StringArray& entries, int direction)
{
    const int s = getSelectedRow();
    const int target = s + direction;

    if (s < 0 || s >= entries.size() || target < 0 || target >= entries.size())
        return false;

    // The entries change first, since selecting updates the list from them. Moving b down in a, b,
    // c gives a, c, b with row 2 selected, and the message goes out last.
    entries.move (s, target);
    selectRowAlone (target);
    entriesChanged();
    return true;
}
