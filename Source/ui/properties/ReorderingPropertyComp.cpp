// The reordering list, its row editor and its row.
#include "ReorderingPropertyComp.h"

#include <misc/LanguageManager.h>

// Shows a row's value text as a numbered list of words and lets two buttons change their order. A
// refresh splits the row's text into the items that the list box counts and draws; the buttons
// move entries within those same items. The list listens to its own change messages, and each one
// it receives leads to the joined items being offered to the row.
ReorderingListBox::ReorderingListBox()
    : PropertyListEditor (TRANS("Items")),
      moveUpButton (addButton (TRANS("Move Up"))),
      moveDownButton (addButton (TRANS("Move Down")))
{
    initialiseList();
}

juce::StringArray ReorderingListBox::entriesOf (const juce::String& text)
{
    // No quote characters are given, so quotation marks split like other text.
    return juce::StringArray::fromTokens (text, " \t\r\n", {});
}

void ReorderingListBox::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    paintRowText (g, width, height, selected, juce::String (row + 1) + ". " + items[row]);
}

void ReorderingListBox::buttonClicked (juce::Button* b)
{
    if (b == &moveUpButton)
        moveSelectedRow (items, -1);
    else if (b == &moveDownButton)
        moveSelectedRow (items, 1);
}

//==============================================================================
ReorderingComp::ReorderingComp()
{
    addChangeListener (this);
}

ReorderingComp::~ReorderingComp()
{
    removeChangeListener (this);
}

void ReorderingComp::refresh()
{
    const auto entries = entriesOf (getRowValueText (*this));

    if (entries == items)
        return;

    // The items must be replaced first, since updateContent asks getNumRows for their count. The
    // message arrives later, so its callback joins the items as they stand then.
    items = entries;
    sendChangeMessage();
    listBox->updateContent();
    listBox->repaint();
}

void ReorderingComp::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == this)
        writeTextToRowIfChanged (*this, items.joinIntoString (" "));
}

//==============================================================================
ReorderingPropertyComp::ReorderingPropertyComp (const PropertyID& id, const juce::String& tip,
                                                const quorvelle_engine::SelectableList& list, float width)
    : LabeledPropertyComp (id, tip, list, width)
{
    content = new ReorderingComp();
    addAndMakeVisible (content);
    resized();
    showLabel = true;
}
