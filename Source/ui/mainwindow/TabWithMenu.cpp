// The base of the tabs that have a selection manager, a menu panel, a properties panel
// and numbered actions.

#include "TabWithMenu.h"
#include "MainWindow.h"
#include "WindowManager.h"
#include "../propertypanels/DetailComponentHolder.h"
#include "../transport/CommandListComponent.h"
#include "../widgets/MenuHelpers.h"
#include "../../commands/MacrosManager.h"
#include "../../commands/QuorvelleCommandManager.h"
#include "../../misc/QuorvelleApp.h"
#include "../../misc/SetupTasks.h"
#include "../../misc/UpdateChecker.h"
#include "../../online/DemoSongDialog.h"
#include "../../online/MarketplaceMenu.h"

#include <quorvelle_engine/selection/quorvelle_Clipboard.h>

TabWithMenu::TabWithMenu (const juce::String& caption)
    : TabBase (caption)
{
}

TabWithMenu::~TabWithMenu()
{
    // The holder listens to the selection manager, which goes after it.
    detailHolder.reset();
    commandList.reset();
    selectionManager.deselectAll();
}

DetailComponentHolder* TabWithMenu::getDetailComponentHolder()
{
    return detailHolder.get();
}

void TabWithMenu::createComponents()
{
    detailHolder.reset();
    commandList.reset();

    commandList = std::make_unique<CommandListComponent>();
    addAndMakeVisible (*commandList);
    commandList->addActionListener (this);

    detailHolder = std::make_unique<DetailComponentHolder> (selectionManager);
    addAndMakeVisible (*detailHolder);
    detailHolder->updateContent();
}

void TabWithMenu::addTabBaseButtons (CommandListComponent& list)
{
    list.addButton ("Help<p>", 3, TRANS("Show the help pages"), 0, 7, 4);
    list.addButton ("Run Script<p>", 0, TRANS("Run a script"), 4, 7, 4);

    // Where no web view can be made there is no Marketplace tab, and the menu would have
    // nothing to open: the button stays in its place, disabled, and says so.
    const bool marketplace = MarketplaceMenu::isAvailable();

    if (auto* button = list.addButton ("Marketplace<p>", 3, TRANS("Shows the Quorvelle Marketplace options menu")
                                         + (marketplace ? juce::String() : " (" + TRANS("not available on this computer") + ")"),
                                       4, 6, 4))
        button->setEnabled (marketplace);
}

void TabWithMenu::performTabAction (int)
{
}

void TabWithMenu::actionListenerCallback (const juce::String& message)
{
    showHelpMenu (message);
}

bool TabWithMenu::isCommand (const juce::String& commandName, const juce::String& untranslatedName)
{
    const auto name = commandName.endsWith ("<p>") ? commandName.dropLastCharacters (3) : commandName;
    return name == untranslatedName || name == TRANS (untranslatedName);
}

void TabWithMenu::showHelpMenu (const juce::String& commandName)
{
    if (isCommand (commandName, "Help"))
        showTabHelpMenu();
    else if (isCommand (commandName, "Run Script"))
        showMacrosMenu();
    else if (isCommand (commandName, "Clipboard"))
        createEditOpsMenu();
    else if (isCommand (commandName, "Get Demo Songs..."))
        DemoSongDialog::show();
    else if (isCommand (commandName, "Marketplace"))
        MarketplaceMenu::show (*this);
}

void TabWithMenu::showTabHelpMenu()
{
    // The window's help items come first, acting as they do in its menu bar.
    auto* window = MainWindow::findFor (this);
    auto menu = window != nullptr ? window->createHelpMenu() : juce::PopupMenu();

    if (menu.getNumItems() > 0)
        menu.addSeparator();

    menu.addItem (quickStartGuideItem, TRANS("Show the quick start guide"));
    menu.addItem (checkForUpdatesItem, TRANS("Check for updates"));
    menu.addItem (demoSongsItem, TRANS("Get Demo Songs"));
    const int result = showMenuAtButtonUnderMouse (menu);

    if (result == quickStartGuideItem)
        showQuickStartGuide();
    else if (result == checkForUpdatesItem)
        UpdateChecker::startUpdateCheck (true);
    else if (result == demoSongsItem)
        DemoSongDialog::show();
    else if (result != 0 && window != nullptr)
        window->menuItemSelected (result, 0);
}

void TabWithMenu::showMacrosMenu()
{
    QuorvelleCommandManager* commands = nullptr;

    if (auto* window = MainWindow::findFor (this))
        commands = window->getWindowManager().getCommandManager();
    else if (auto* app = QuorvelleApp::getApp())
        commands = &app->getCommandManager();

    if (commands == nullptr)
        return;

    auto& macros = commands->getMacrosManager();
    juce::PopupMenu menu;
    MacrosManager::MenuItems items;
    macros.addMacrosToMenu (menu, items);

    if (const int result = showMenuAtButtonUnderMouse (menu); result != 0)
        macros.runMacroForMenuItem (items, result);
}

void TabWithMenu::createEditOpsMenu()
{
    const bool anySelected = selectionManager.getNumObjectsSelected() > 0;
    // Pasting goes through the class of the selection, so it needs one.
    const bool anythingToPaste = anySelected && ! quorvelle_engine::Clipboard::getInstance()->getItems().isEmpty();

    juce::PopupMenu menu;
    menu.addItem (cutItem, TRANS("Cut"), anySelected);
    menu.addItem (copyItem, TRANS("Copy"), anySelected);
    menu.addItem (pasteItem, TRANS("Paste"), anythingToPaste);
    menu.addItem (deleteItem, TRANS("Delete"), anySelected);
    menu.addSeparator();
    menu.addItem (deselectAllItem, TRANS("Deselect all"), anySelected);

    switch (showMenuAtButtonUnderMouse (menu))
    {
        case cutItem:
            if (selectionManager.copySelected())
                selectionManager.deleteSelected();
            break;

        case copyItem:         selectionManager.copySelected(); break;
        case pasteItem:        selectionManager.pasteSelected(); break;
        case deleteItem:       selectionManager.deleteSelected(); break;
        case deselectAllItem:  selectionManager.deselectAll(); break;
        default: break;
    }
}
