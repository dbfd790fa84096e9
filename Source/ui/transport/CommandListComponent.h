// The main menu panel: a titled grid of command buttons that announce their names.
#pragma once

#include "../widgets/StandardButton.h"

//==============================================================================
/** A titled grid of command buttons, two columns by eight rows below the title "MENU".
    A click on a button sends the button's name as an action message to every action
    listener of the list (asynchronously, on the message thread). The tabs of the main
    window show one as their menu panel and fill it themselves.
*/
class CommandListComponent  : public juce::Component
{
public:
    CommandListComponent();
    ~CommandListComponent() override;

    //==============================================================================
    /** One button of the list: a text button in a column and a row of the grid. */
    class MenuButton  : public StandardButton
    {
    public:
        MenuButton (CommandListComponent&, const juce::String& name, int style, const juce::String& tooltip,
                    int column, int row, int span);

        /** Sends the button's name through the owning list. */
        void clicked() override;

        CommandListComponent& owner;
        const int column;   // 0 left, 1 right
        const int row;      // 1 to 8; row 0 holds the title
        const int span;     // the columns asked for; kept, not used by the layout

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MenuButton)
    };

    /** Adds a button, owned by the list, as a visible child. x, y and width are units of
        a grid eight units wide: x is 0 for the left column and 4 for the right, y runs
        from 0 to 7 and width is 4.
    */
    MenuButton* addButton (const juce::String& name, int style, const juce::String& tooltip,
                           int x, int y, int width);

    /** Deletes every button, the last one first. */
    void removeAllButtons();

    int getNumButtons() const noexcept                          { return buttons.size(); }
    MenuButton* getButton (int index) const noexcept            { return buttons[index]; }

    /** The first button whose name is exactly the text, or null. */
    MenuButton* findButton (const juce::String& name) const;

    /** The broadcaster on which clients register to hear the names of clicked buttons. */
    void addActionListener (juce::ActionListener* l)            { actions.addActionListener (l); }
    void removeActionListener (juce::ActionListener* l)         { actions.removeActionListener (l); }

    //==============================================================================
    /** The height of the title and of each row's share: max (0, height - 12) / 9. */
    static int getRowUnit (int listHeight) noexcept;

    /** Where a button of the column and row goes in a list of the given size. */
    static juce::Rectangle<int> getButtonBounds (int column, int row, int listWidth, int listHeight) noexcept;

    const juce::Font& getTitleFont() const noexcept             { return titleFont; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    juce::Font titleFont;
    juce::OwnedArray<MenuButton> buttons;
    juce::ActionBroadcaster actions;

    void positionButton (MenuButton&);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CommandListComponent)
};
