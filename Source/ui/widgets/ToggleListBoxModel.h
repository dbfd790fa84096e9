// A list of rows that each carry an on/off tick, for dialogs that let the user pick
// several entries.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** What a toggle list shows: how many rows, each row's text and state, and what a click
    on a row does.
*/
class ToggleListBoxModel
{
public:
    virtual ~ToggleListBoxModel() = default;

    virtual int getNumRows() = 0;
    virtual juce::String getRowText (int row) = 0;
    virtual bool getRowState (int row) = 0;
    virtual void rowClicked (int row) = 0;

    //==============================================================================
    /** The list: a tick box and the text on each row; a click flips the row, and the
        text for an empty list stands in the middle.
    */
    class ToggleListBoxComponent  : public juce::ListBox,
                                    private juce::ListBoxModel
    {
    public:
        ToggleListBoxComponent (ToggleListBoxModel&, const juce::String& textWhenEmpty);

        void paint (juce::Graphics&) override;

        ToggleListBoxModel& model;
        const juce::String textWhenEmpty;

    private:
        int getNumRows() override                   { return model.getNumRows(); }
        void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
        void listBoxItemClicked (int row, const juce::MouseEvent&) override;
    };
};
