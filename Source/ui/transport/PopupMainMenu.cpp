// The main menu as a pop-up, for the transport bar that has no room for the tab's panel.

#include "PopupMainMenu.h"
#include "../mainwindow/EditTab.h"
#include "../mainwindow/MainWindow.h"
#include "../mainwindow/MainWindowContent.h"
#include "../mainwindow/WindowManager.h"
#include "../../commands/QuorvelleCommandManager.h"
#include "../../misc/UIInteraction.h"

PopupMainMenu::PopupMainMenu (EditTab* tab, QuorvelleCommandManager* commands)
    : editTab (tab), commandManager (commands)
{
    TabWithMenu::addTabBaseButtons (*this);

    if (editTab != nullptr)
    {
        editTab->createToolbarButtons (*this);
        // "Undo" and "Redo" are enabled as the tab's own are, also after a change made
        // while the menu is up (a command key can undo meanwhile).
        editTab->followUndoStateIn (*this);
    }

    addActionListener (this);
    setSize (menuWidth, menuHeight);
    setWantsKeyboardFocus (true);
}

PopupMainMenu::~PopupMainMenu()
{
    removeActionListener (this);
}

EditTab* PopupMainMenu::findTabShowing (const WindowManager& windows, const quorvelle_engine::ProjectItemID& editItemID)
{
    for (auto* window : windows.getMainWindows())
        for (auto* tab : window->getContent().getEditTabs())
            if (tab->getProjectItemID() == editItemID)
                return tab;

    return nullptr;
}

void PopupMainMenu::launch (WindowManager& windows, const quorvelle_engine::ProjectItemID& editItemID, juce::Component& menuButton)
{
    UIInteraction::launchCallOutBox (std::make_unique<PopupMainMenu> (findTabShowing (windows, editItemID),
                                                                      windows.getCommandManager()),
                                     menuButton.getScreenBounds());
}

EditTab* PopupMainMenu::getEditTab() const noexcept
{
    return editTab.getComponent();
}

void PopupMainMenu::actionListenerCallback (const juce::String& message)
{
    if (auto* tab = editTab.getComponent())
        tab->showHelpMenu (message);
}

bool PopupMainMenu::keyPressed (const juce::KeyPress& key)
{
    if (commandManager != nullptr)
        if (auto* mappings = commandManager->getKeyMappings())
            return mappings->keyPressed (key, this);

    return false;
}

bool PopupMainMenu::keyStateChanged (bool isKeyDown)
{
    if (commandManager != nullptr)
        if (auto* mappings = commandManager->getKeyMappings())
            return mappings->keyStateChanged (isKeyDown, this);

    return false;
}
