// The shared part of the list rows: a list box of entries with a row of buttons below
// it, entries moved up and down, and a change message after every change.
#pragma once

#include "PropertyComp.h"

#include <ui/widgets/StandardButton.h>

/** A list box (this is its model) over a row of buttons. Derived editors hold the
    entries, add their buttons in layout order, and announce each change with a change
    message (delivered asynchronously).
*/
class PropertyListEditor  : public juce::Component,
                            public juce::ChangeBroadcaster,
                            public juce::ListBoxModel,
                            public juce::Button::Listener
{
public:
    explicit PropertyListEditor (const juce::String& listName);
    ~PropertyListEditor() override;

    /** The list font (16.8 pixels with the built-in typeface, else 14, at 0.9 width) and
        the list's colours from the colour scheme.
    */
    void lookAndFeelChanged() override;

    /** The list over the inner area, the buttons side by side below it from x 14, each at
        most a quarter of the inner width, together at most the inner width less 20.
    */
    void resized() override;

    /** The first selected row, or -1. */
    int getSelectedRow() const                          { return listBox->getSelectedRow(); }

    /** Selects the row alone, scrolls it into view and updates the list. */
    void selectRowAlone (int row);

    juce::ListBox& getListBox() const noexcept          { return *listBox; }
    const juce::Font& getListFont() const noexcept      { return font; }

    /** The button with the caption, or null. */
    StandardButton* findButton (const juce::String& caption) const;

protected:
    /** Sets the list's row height (17), fills it and takes the look-and-feel's font and
        colours: derived editors call it at the end of their construction, once the list
        can ask them for its rows.
    */
    void initialiseList();

    /** Adds a button (face style 3, no tooltip) after the others in the row. */
    StandardButton& addButton (const juce::String& caption);

    /** Draws one list row: its background when selected, then the text on one line. */
    void paintRowText (juce::Graphics&, int width, int height, bool selected, const juce::String& text) const;

    /** Moves the entry of the selected row one place up (-1) or down (+1) when it can go,
        selects it there and sends a change message. True when it moved.
    */
    bool moveSelectedRow (juce::StringArray& entries, int direction);

    std::unique_ptr<juce::ListBox> listBox;
    juce::OwnedArray<StandardButton> buttons;
    juce::Font font;
};
