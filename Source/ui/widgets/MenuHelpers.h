// Filling and showing pop-up menus in the application's one way: bracketed key
// shortcuts, command items, sorting by text, menus dropped below their button, and menus
// whose result comes later to an owner that may have gone by then.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>

/** Adds an item that returns its id when chosen, showing the key of the command (none
    for command 0). The menu takes the image.
*/
void addItemWithShortcut (juce::PopupMenu&, const juce::String& text, int itemId, juce::CommandID commandId,
                          const juce::ApplicationCommandManager* commands, bool enabled = true,
                          std::unique_ptr<juce::Drawable> image = {}, bool ticked = false);

/** Adds an item drawn in the given text colour, without shortcut text. */
void addColouredItemWithShortcut (juce::PopupMenu&, const juce::String& text, int itemId, juce::Colour,
                                  bool enabled = true, bool ticked = false);

/** Adds the command as a command item of the manager: its short name, its state from
    the target that handles it, its key. Nothing when the command is not registered.
*/
void addCommandItem (juce::PopupMenu&, juce::ApplicationCommandManager&, juce::CommandID);

/** Reorders the items by text, case-insensitively; items without text come first and a
    trailing separator is dropped.
*/
void sortMenuItems (juce::PopupMenu&);

/** Shows the menu through the dialog seam and returns the chosen id (0 for none):
    below the component under the mouse when that is a button, else at the mouse.
*/
int showMenuAtButtonUnderMouse (const juce::PopupMenu&);

/** A menu item's icon made from the path: filled with the scheme's text colour, and
    fitted into 100 x 100 keeping its proportions, as a menu shrinks an icon to its item
    but never enlarges one (a path in the unit square would show as a dot).
*/
std::unique_ptr<juce::Drawable> createDrawableFromPath (const juce::Path&);

/** Options that drop a menu below the button under the mouse: the component under the
    main mouse pointer or its nearest parent that is a juce::Button; at the mouse when
    there is none.
*/
juce::PopupMenu::Options getOptionsAtButtonUnderMouse();

/** Shows the menu through the dialog seam without waiting for it. Its result (0 when it
    was dismissed) reaches the function later, through a ModalCallback bound to the
    owner: nothing is called once the owner has gone.
*/
void showMenuWithCallback (const juce::PopupMenu&, const juce::PopupMenu::Options&, juce::Component& owner,
                           std::function<void (int)>);

/** Adds each string as an item with id firstItemId + its index. */
void addStringArrayToMenu (juce::PopupMenu&, const juce::StringArray&, int firstItemId);
