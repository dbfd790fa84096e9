// Pop-up menu helpers.
#include "MenuHelpers.h"
#include "HelpTextMarkup.h"
#include "../ColourScheme.h"
#include "ModalHelpers.h"
#include "MousePointer.h"

#include <misc/UIInteraction.h>

// Fills pop-up menus that the caller owns and shows them through UIInteraction. The item builders
// fill a PopupMenu::Item and move it into the menu, with shortcut text looked up from a command
// id. A menu is shown either by a call that returns the chosen id, or by one that returns at once
// and delivers the id through a ModalCallback. The first takes its place on screen from
// getOptionsAtButtonUnderMouse, which asks MousePointer; the second takes options from its caller.
void addItemWithShortcut (juce::PopupMenu& menu, const juce::String& text, int itemId, juce::CommandID commandId,
                          const juce::ApplicationCommandManager* commands, bool enabled,
                          std::unique_ptr<juce::Drawable> image, bool ticked)
{
    juce::PopupMenu::Item item (text);
    item.itemID = itemId;
    item.image = std::move (image);
    item.shortcutKeyDescription = getShortcutTextForCommand (commands, commandId);
    item.isEnabled = enabled;
    item.isTicked = ticked;
    menu.addItem (std::move (item));
}

void addColouredItemWithShortcut (juce::PopupMenu& menu, const juce::String& text, int itemId, juce::Colour colour,
                                  bool enabled, bool ticked)
{
    juce::PopupMenu::Item item (text);
    item.itemID = itemId;
    item.colour = colour;
    item.isEnabled = enabled;
    item.isTicked = ticked;
    menu.addItem (std::move (item));
}

void addCommandItem (juce::PopupMenu& menu, juce::ApplicationCommandManager& commands, juce::CommandID commandId)
{
    const juce::ApplicationCommandInfo* registered = nullptr;

    for (int i = commands.getNumCommands(); --i >= 0;)
        if (auto* info = commands.getCommandForIndex (i))
            if (info->commandID == commandId)
            {
                registered = info;
                break;
            }

    if (registered == nullptr)
        return;

    // A copy, because getTargetForCommand lets the target it finds rewrite the name and flags with
    // their current state. Without a target the copy keeps its registered values and the item is
    // added disabled.
    juce::ApplicationCommandInfo info (*registered);
    auto* target = commands.getTargetForCommand (commandId, info);

    juce::PopupMenu::Item item (info.shortName);
    item.itemID = commandId;
    // With the manager set, choosing the item also invokes the command; the caller needs no switch
    // on the returned id.
    item.commandManager = &commands;
    item.isEnabled = target != nullptr && (info.flags & juce::ApplicationCommandInfo::isDisabled) == 0;
    item.isTicked = (info.flags & juce::ApplicationCommandInfo::isTicked) != 0;
    item.shortcutKeyDescription = getShortcutTextForCommand (&commands, commandId);
    menu.addItem (std::move (item));
}

void sortMenuItems (juce::PopupMenu& menu)
{
    std::vector<juce::PopupMenu::Item> items;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        items.push_back (it.getItem());

    // Separators have no text, so a trailing one left in would sort to the top of the menu.
    if (! items.empty() && items.back().isSeparator)
        items.pop_back();

    // The stable sort keeps items whose texts differ only in case in their old order. For example
    // "b", "", "A" becomes "", "A", "b".
    std::stable_sort (items.begin(), items.end(), [] (const auto& a, const auto& b)
    {
        // Two empty texts compare as equal, which keeps this a valid strict ordering.
        if (a.text.isEmpty() || b.text.isEmpty())
            return a.text.isEmpty() && b.text.isNotEmpty();

        return a.text.compareIgnoreCase (b.text) < 0;
    });

    menu.clear();

    for (auto& item : items)
        menu.addItem (std::move (item));
}

int showMenuAtButtonUnderMouse (const juce::PopupMenu& menu)
{
    return UIInteraction::showPopupMenu (menu, getOptionsAtButtonUnderMouse());
}

std::unique_ptr<juce::Drawable> createDrawableFromPath (const juce::Path& path)
{
    auto d = std::make_unique<juce::DrawablePath>();
    auto fitted = path;

    // A path of 1 x 0.5 becomes 100 x 50. An empty path has no extent to scale from.
    if (! path.isEmpty())
        fitted.applyTransform (path.getTransformToScaleToFit (0.0f, 0.0f, 100.0f, 100.0f, true));

    d->setPath (fitted);
    d->setFill (schemeColours.schemeTextColour);
    return d;
}

juce::PopupMenu::Options getOptionsAtButtonUnderMouse()
{
    auto& pointer = MousePointer::get();
    auto* under = pointer.getComponentUnderMouse();
    auto* button = dynamic_cast<juce::Button*> (under);

    // The pointer may be over a child of the button, such as its icon, so the parents are searched
    // too.
    if (button == nullptr && under != nullptr)
        button = under->findParentComponentOfClass<juce::Button>();

    if (button != nullptr)
        return juce::PopupMenu::Options().withTargetComponent (button);

    // A 1 x 1 target at the rounded position: a pointer at (10.6, 20.2) gives the pixel (11, 20).
    return juce::PopupMenu::Options().withTargetScreenArea (juce::Rectangle<int> (1, 1) + pointer.getScreenPosition().roundToInt());
}

// Only the owner's lifetime is guarded: whatever else the callback captures must itself last until
// the result arrives.
void showMenuWithCallback (const juce::PopupMenu& menu, const juce::PopupMenu::Options& options, juce::Component& owner,
                           std::function<void (int)> callback)
{
    // The seam owns the guard until it hands on the result, as the framework owns a
    // modal callback until it has called it.
    auto guard = std::make_shared<ModalCallback> (&owner, std::move (callback));
    UIInteraction::showPopupMenuAsync (menu, options, [guard] (int result) { guard->modalStateFinished (result); });
}

// With firstItemId 100, three strings get the ids 100, 101 and 102. The first id must be above 0,
// since 0 means that nothing was chosen.
void addStringArrayToMenu (juce::PopupMenu& menu, const juce::StringArray& strings, int firstItemId)
{
    for (int i = 0; i < strings.size(); ++i)
        menu.addItem (firstItemId + i, strings[i]);
}
