// Filling, sorting and showing pop-up menus, with or without waiting for them.

#include "../../quorvelle_AppTestSupport.h"

#include <ui/widgets/MenuHelpers.h>
#include "quorvelle_FakeMousePointer.h"

using namespace quorvelle_app_test;

namespace
{
    // Fills juce::PopupMenu objects through the menu helpers and compares what they then hold with
    // expected entries. The tests of menu contents copy the finished menu into plain records with
    // itemsOf, so a menu has to be complete before it is read. Those that involve commands first
    // register Target with a command manager, which supplies names, states and keys. The tests of
    // showing a menu set a fake mouse pointer, then read what the fixture's responder recorded and
    // play the user's answer through it.
    struct MenuItemInfo { juce::String text, shortcut; int id; bool enabled, ticked, separator; };

    // Separators count as entries, so the sizes and indices in the tests include them. Items
    // inside submenus are not visited, and an empty menu gives an empty vector.
    std::vector<MenuItemInfo> itemsOf (const juce::PopupMenu& menu)
    {
        std::vector<MenuItemInfo> items;

        // The iterator starts before the first entry, so next() has to succeed before getItem()
        // may be called.
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& i = it.getItem();
            // The values go in by position and must follow the field order of MenuItemInfo;
            // swapping two of the flags would still compile.
            items.push_back ({ i.text, i.shortcutKeyDescription, i.itemID, i.isEnabled, i.isTicked, i.isSeparator });
        }

        return items;
    }

    // The two commands have opposite states: 1 is active and unticked, 2 is inactive and ticked.
    // An item that took its state from the wrong command would therefore show up.
    struct Target  : public juce::ApplicationCommandTarget
    {
        juce::ApplicationCommandTarget* getNextCommandTarget() override     { return nullptr; }
        void getAllCommands (juce::Array<juce::CommandID>& ids) override    { ids.addArray ({ 1, 2 }); }
        void getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info) override
        {
            info.setInfo (id == 1 ? "Render" : "Freeze", {}, "Edit", 0);
            info.setActive (id == 1);
            info.setTicked (id == 2);
        }
        bool perform (const InvocationInfo&) override                        { return true; }
    };

    using MenuHelpersTest = AppTest;
}

TEST_F (MenuHelpersTest, SortingOrdersByTextIgnoringCaseAndDropsATrailingSeparator)
{
    juce::PopupMenu menu;
    menu.addItem (1, "beta");
    menu.addSeparator();
    menu.addItem (2, "Alpha");
    menu.addItem (3, "gamma");
    menu.addSeparator();

    sortMenuItems (menu);
    const auto items = itemsOf (menu);

    // Five entries went in and the trailing separator is dropped, which leaves four. The check is
    // fatal because the lines below index into the vector.
    ASSERT_EQ (items.size(), 4u);
    EXPECT_TRUE (items[0].separator);          // the middle separator moves to the top
    EXPECT_EQ (items[1].text, "Alpha");
    EXPECT_EQ (items[2].text, "beta");
    EXPECT_EQ (items[3].text, "gamma");
    // An item keeps its id when it moves: "Alpha" was added with id 2 and now stands at index 1.
    EXPECT_EQ (items[1].id, 2);
}

TEST_F (MenuHelpersTest, StringArraysBecomeItemsWithConsecutiveIds)
{
    juce::PopupMenu menu;
    addStringArrayToMenu (menu, { "x", "y" }, 1000);
    const auto items = itemsOf (menu);

    ASSERT_EQ (items.size(), 2u);
    EXPECT_EQ (items[0].id, 1000);
    EXPECT_EQ (items[0].text, "x");
    EXPECT_EQ (items[1].id, 1001);
    EXPECT_EQ (items[1].text, "y");
    EXPECT_TRUE (items[1].enabled);
    EXPECT_FALSE (items[1].ticked);
}

TEST_F (MenuHelpersTest, ItemsShowTheirCommandsKeyOrNothingForCommandZero)
{
    Target target;
    juce::ApplicationCommandManager commands;
    // Registration comes before the key presses, as the mapping set takes keys only for commands
    // the manager already knows.
    commands.registerAllCommandsForTarget (&target);
    commands.getKeyMappings()->addKeyPress (1, juce::KeyPress ('x'));
    commands.getKeyMappings()->addKeyPress (2, juce::KeyPress (juce::KeyPress::F5Key));

    juce::PopupMenu menu;
    addItemWithShortcut (menu, "No command", 10, 0, &commands);
    // The state comes from the arguments here, not from the target: command 1 is active and
    // unticked, yet this item ends up disabled and ticked.
    addItemWithShortcut (menu, "Letter", 11, 1, &commands, false, nullptr, true);
    addItemWithShortcut (menu, "Function key", 12, 2, &commands);
    addColouredItemWithShortcut (menu, "Red", 13, juce::Colours::red);

    const auto items = itemsOf (menu);
    ASSERT_EQ (items.size(), 4u);
    EXPECT_EQ (items[0].shortcut, "");
    // A one-character key is quoted, in upper case, after "Shortcut:", while a longer key name
    // such as F5 stands alone in the brackets.
    EXPECT_EQ (items[1].shortcut, "[Shortcut: 'X']");
    EXPECT_FALSE (items[1].enabled);
    EXPECT_TRUE (items[1].ticked);
    EXPECT_EQ (items[2].shortcut, "[F5]");
    EXPECT_EQ (items[3].shortcut, "");
    EXPECT_EQ (items[2].id, 12);
}

TEST_F (MenuHelpersTest, CommandItemsTakeTheirStateFromTheTargetAndUnknownOnesAreLeftOut)
{
    Target target;
    juce::ApplicationCommandManager commands;
    commands.registerAllCommandsForTarget (&target);
    // Makes the manager ask this target for a command's state, instead of searching from the
    // focused component or window.
    commands.setFirstCommandTarget (&target);

    juce::PopupMenu menu;
    addCommandItem (menu, commands, 1);
    addCommandItem (menu, commands, 2);
    // The target does not list 99, so three calls give two items.
    addCommandItem (menu, commands, 99);

    const auto items = itemsOf (menu);
    ASSERT_EQ (items.size(), 2u);
    EXPECT_EQ (items[0].text, "Render");
    EXPECT_TRUE (items[0].enabled);
    EXPECT_EQ (items[1].text, "Freeze");
    EXPECT_FALSE (items[1].enabled);      // the target reports it disabled
    EXPECT_TRUE (items[1].ticked);
}

TEST_F (MenuHelpersTest, AMenuAtTheMouseGoesThroughTheDialogSeam)
{
    FakeMousePointer pointer;
    pointer.position = { 300.0f, 200.0f };
    juce::Label notAButton;
    pointer.underMouse = &notAButton;
    // Only one answer is queued: the first showing uses it up, and the second finds none and
    // counts as dismissed.
    responder.menuAnswers.push_back (1001);

    juce::PopupMenu menu;
    addStringArrayToMenu (menu, { "x", "y" }, 1000);

    EXPECT_EQ (showMenuAtButtonUnderMouse (menu), 1001);
    ASSERT_EQ (responder.menusShown.size(), 1u);
    EXPECT_EQ (responder.menusShown[0], juce::StringArray ({ "x", "y" }));

    // Dismissed: 0.
    EXPECT_EQ (showMenuAtButtonUnderMouse (menu), 0);
}

TEST_F (MenuHelpersTest, AMenuShownWithoutWaitingCallsItsOwnerBackOnlyWhileTheOwnerExists)
{
    FakeMousePointer pointer;
    pointer.position = { 300.0f, 200.0f };
    juce::TextButton button ("Options");
    juce::Label insideTheButton;
    button.addAndMakeVisible (insideTheButton);
    pointer.underMouse = &insideTheButton;

    juce::PopupMenu menu;
    addStringArrayToMenu (menu, { "a", "b" }, 1);

    // Dropped below the button that holds the component under the mouse.
    EXPECT_EQ (getOptionsAtButtonUnderMouse().getTargetComponent(), &button);
    pointer.underMouse = nullptr;
    EXPECT_EQ (getOptionsAtButtonUnderMouse().getTargetComponent(), nullptr);
    // With no component to attach to, the menu is placed at a one-pixel area at the pointer's
    // position.
    EXPECT_EQ (getOptionsAtButtonUnderMouse().getTargetScreenArea(), juce::Rectangle<int> (300, 200, 1, 1));

    // The result comes once the menu closes; the owner is called with it, a dismissal
    // gives 0.
    std::vector<int> results;
    // Held by pointer so that the test can delete the owner between the two callbacks.
    auto owner = std::make_unique<juce::Component>();
    showMenuWithCallback (menu, {}, *owner, [&results] (int r) { results.push_back (r); });
    showMenuWithCallback (menu, {}, *owner, [&results] (int r) { results.push_back (r); });
    ASSERT_EQ (responder.asyncMenus.size(), 2u);
    // Both calls have returned with no menu answered yet, so neither callback may have run.
    EXPECT_TRUE (results.empty());
    responder.asyncMenus[0].callback (2);
    EXPECT_EQ (results, std::vector<int> ({ 2 }));

    // An owner deleted while its menu is open hears nothing of it.
    owner.reset();
    responder.asyncMenus[1].callback (1);
    // Still only the 2 from the first menu; had the second callback got through, the list would be
    // 2, 1.
    EXPECT_EQ (results, std::vector<int> ({ 2 }));
}
