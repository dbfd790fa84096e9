// Filling and showing pop-up menus in the application's one way: bracketed key
// shortcuts, command items, sorting by text and menus dropped below their button.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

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

/** Shows the menu through the dialog seam without waiting: below the first button among
    the component under the mouse and its parents, else at the mouse. The callback gets
    the chosen id (0 for none) later, on the message thread.
*/
void showMenuAtButtonUnderMouseAsync (const juce::PopupMenu&, std::function<void (int)> callback);

/** Adds each string as an item with id firstItemId + its index. */
void addStringArrayToMenu (juce::PopupMenu&, const juce::StringArray&, int firstItemId);
