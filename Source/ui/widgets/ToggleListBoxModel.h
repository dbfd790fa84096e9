// A list of rows that each carry an on/off tick, for the rows and dialogs that let the user
// pick several entries (the tracks of an edit clip's render, the demo songs to download).
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** What a toggle list shows: how many rows, each row's name and state, what a click on a
    row's tick does, and what the model draws of its own at the right of a row.
*/
class ToggleListBoxModel
{
public:
    virtual ~ToggleListBoxModel() = default;

    virtual int getNumRows() = 0;
    virtual juce::String getItemName (int row) = 0;
    virtual void toggleItem (int row) = 0;
    virtual bool isItemToggled (int row) = 0;
    virtual void paintItemExtras (int /*row*/, juce::Graphics&, int /*width*/, int /*height*/, bool /*rowIsSelected*/) {}

    /** Width kept free at the right of every row for paintItemExtras. */
    int extraRightWidth = 0;

    //==============================================================================
    /** The list: a tick box and the name on each row; a click on the tick box (or left of
        it) flips the row, a click elsewhere only selects it. An empty list shows its text
        in its upper half.
    */
    class ToggleListBoxComponent  : public juce::ListBox,
                                    public juce::ListBoxModel
    {
    public:
        ToggleListBoxComponent (ToggleListBoxModel&, const juce::String& emptyText);

        void paint (juce::Graphics&) override;

        int getNumRows() override                   { return model.getNumRows(); }
        void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
        void listBoxItemClicked (int row, const juce::MouseEvent&) override;

        /** Where a row's tick box ends: clicks left of this x flip the row. */
        int getTickAreaWidth() const                { return getRowHeight() + 5; }

        ToggleListBoxModel& model;
        const juce::String emptyText;
    };
};
