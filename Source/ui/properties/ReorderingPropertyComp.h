// The reordering list row: a numbered list of words that the user puts in another order
// with "Move Up" and "Move Down".
#pragma once

#include "PropertyListEditor.h"

/** A numbered list of entries and the buttons "Move Up" and "Move Down" that move the
    selected one; entries are never added or removed here.
*/
class ReorderingListBox  : public PropertyListEditor
{
public:
    ReorderingListBox();

    /** The entries of a value text: split at blanks, tabs and line breaks (two in a row
        give an empty entry between them); an empty text gives none.
    */
    static juce::StringArray entriesOf (const juce::String& valueText);

    int getNumRows() override                           { return items.size(); }
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
    void buttonClicked (juce::Button*) override;

    juce::StringArray items;
    StandardButton& moveUpButton;
    StandardButton& moveDownButton;
};

/** The editor of a reordering row: its entries are the row's value, and a move writes
    them back joined with single blanks.
*/
class ReorderingComp  : public ReorderingListBox,
                        public Refreshable,
                        public juce::ChangeListener
{
public:
    ReorderingComp();
    ~ReorderingComp() override;

    void refresh() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
};

/** The labelled reordering row: the list sits to the right of the label. */
class ReorderingPropertyComp  : public LabeledPropertyComp
{
public:
    ReorderingPropertyComp (const PropertyID&, const juce::String& tooltip, const quorvelle_engine::SelectableList&,
                            float labelWidth);

    ReorderingComp* getEditor() const noexcept      { return dynamic_cast<ReorderingComp*> (content); }
};
