// The base of the tabs that have a selection manager, a menu panel, a properties panel
// and numbered actions.

#include "TabWithMenu.h"
#include "MainWindow.h"
#include "WindowManager.h"
#include "../propertypanels/DetailComponentHolder.h"
#include "../transport/CommandListComponent.h"
#include "../widgets/MenuHelpers.h"
#include "../edit/TrackViewHelpers.h"
#include "../edit/trackitems/TrackItemComponent.h"
#include "../midi/MidiToolStatus.h"
#include "../PredefinedGraphics.h"
#include "../../commands/MacrosManager.h"
#include "../../commands/QuorvelleCommandManager.h"
#include "../../misc/QuorvelleApp.h"
#include "../../misc/SetupTasks.h"
#include "../../misc/UpdateChecker.h"
#include "../../online/DemoSongDialog.h"
#include "../../online/MarketplaceMenu.h"

#include <quorvelle_engine/selection/quorvelle_Clipboard.h>
#include <quorvelle_engine/utilities/quorvelle_EngineActions.h>
#include <quorvelle_engine/model/clips/quorvelle_WaveAudioClip.h>
#include <quorvelle_engine/model/clips/quorvelle_AudioClipServices.h>

// Gives a tab its selection manager, command list and properties holder, and runs the menus its
// buttons open. A button click arrives by name at actionListenerCallback, and showHelpMenu picks
// the menu or dialog for it. Each menu is shown and its result acted on in the same method. The
// edit menu works on the tab's own selection manager, sends some entries on as application
// commands, and passes others to performTabAction by number.
TabWithMenu::TabWithMenu (const juce::String& caption)
    : TabBase (caption)
{
}

TabWithMenu::~TabWithMenu()
{
    // The holder listens to the selection manager, which goes after it.
    detailHolder.reset();
    commandList.reset();
    // Runs while the selection manager is still whole, and after the holder has gone, so the
    // emptied selection has no panel left to update.
    selectionManager.deselectAll();
}

DetailComponentHolder* TabWithMenu::getDetailComponentHolder()
{
    return detailHolder.get();
}

void TabWithMenu::createComponents()
{
    // Both old components go before new ones are made, so this can be called repeatedly. Pointers
    // got earlier from getDetailComponentHolder are invalid afterwards.
    detailHolder.reset();
    commandList.reset();

    commandList = std::make_unique<CommandListComponent>();
    addAndMakeVisible (*commandList);
    // Button clicks in the list come back through actionListenerCallback.
    commandList->addActionListener (this);

    // The holder is tied to this tab's selection manager and must not outlive it.
    detailHolder = std::make_unique<DetailComponentHolder> (selectionManager);
    addAndMakeVisible (*detailHolder);
    detailHolder->updateContent();
}

void TabWithMenu::addTabBaseButtons (CommandListComponent& list)
{
    // The "<p>" at the end of a name is cut off by isCommand before comparing, so the names tested
    // in showHelpMenu are written without it.
    list.addButton ("Help<p>", 3, TRANS("Show the help pages"), 0, 7, 4);
    list.addButton ("Run Script<p>", 0, TRANS("Run a script"), 4, 7, 4);

    // Where no web view can be made there is no Marketplace tab, and the menu would have
    // nothing to open: the button stays in its place, disabled, and says so.
    const bool marketplace = MarketplaceMenu::isAvailable();

    // The tooltip is put together from separately translated pieces, and the reason is added only
    // when the button is disabled.
    if (auto* button = list.addButton ("Marketplace<p>", 3, TRANS("Shows the Quorvelle Marketplace options menu")
                                         + (marketplace ? juce::String() : " (" + TRANS("not available on this computer") + ")"),
                                       4, 6, 4))
        button->setEnabled (marketplace);
}

// Does nothing here: the numbered actions sent by createEditOpsMenu take effect only in a tab with
// its own version.
void TabWithMenu::performTabAction (int)
{
}

void TabWithMenu::actionListenerCallback (const juce::String& message)
{
    showHelpMenu (message);
}

// Accepts a name in English or in the current language, with or without the button suffix.
// "Help<p>" loses its last three characters and matches "Help".
bool TabWithMenu::isCommand (const juce::String& commandName, const juce::String& untranslatedName)
{
    const auto name = commandName.endsWith ("<p>") ? commandName.dropLastCharacters (3) : commandName;
    return name == untranslatedName || name == TRANS (untranslatedName);
}

void TabWithMenu::showHelpMenu (const juce::String& commandName)
{
    // The names are tried in turn and one that matches none is ignored. A button renamed in
    // addTabBaseButtons must be renamed here too, or its click does nothing.
    if (isCommand (commandName, "Help"))
        showTabHelpMenu();
    else if (isCommand (commandName, "Run Script"))
        showMacrosMenu();
    else if (isCommand (commandName, "Clipboard"))
        createEditOpsMenu (false, true);
    else if (isCommand (commandName, "Get Demo Songs..."))
        DemoSongDialog::show();
    else if (isCommand (commandName, "Marketplace"))
        MarketplaceMenu::show (*this);
}

void TabWithMenu::showTabHelpMenu()
{
    // The window's help items come first, acting as they do in its menu bar.
    auto* window = MainWindow::findFor (this);
    // Without a window the menu starts empty and gets no separator, and the tab's own three items
    // still work.
    auto menu = window != nullptr ? window->createHelpMenu() : juce::PopupMenu();

    if (menu.getNumItems() > 0)
        menu.addSeparator();

    menu.addItem (quickStartGuideItem, TRANS("Show the quick start guide"));
    menu.addItem (checkForUpdatesItem, TRANS("Check for updates"));
    menu.addItem (demoSongsItem, TRANS("Get Demo Songs"));
    const int result = showMenuAtButtonUnderMouse (menu);

    // The tab's ids are tested first and any other non-zero result is handed to the window. The
    // window's help items share this menu, so their ids must differ from the three used here.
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

    // A tab inside a window uses the manager of that window's WindowManager; the application's is
    // used only when the tab is in no window.
    if (auto* window = MainWindow::findFor (this))
        commands = window->getWindowManager().getCommandManager();
    else if (auto* app = QuorvelleApp::getApp())
        commands = &app->getCommandManager();

    if (commands == nullptr)
        return;

    auto& macros = commands->getMacrosManager();
    juce::PopupMenu menu;
    MacrosManager::MenuItems items;
    // Fills the menu and the items together. The same items must be passed to runMacroForMenuItem,
    // which needs them to tell which macro the chosen id belongs to.
    macros.addMacrosToMenu (menu, items);

    if (const int result = showMenuAtButtonUnderMouse (menu); result != 0)
        macros.runMacroForMenuItem (items, result);
}

namespace
{
    // The clip components of every lane inside the component.
    void collectItemComponents (juce::Component& c, juce::Array<TrackItemComponent*>& found)
    {
        for (auto* child : c.getChildren())
        {
            // The search does not go down into a clip component once found, so items nested inside
            // one are not listed separately.
            if (auto* item = dynamic_cast<TrackItemComponent*> (child))
                found.add (item);
            else
                collectItemComponents (*child, found);
        }
    }
}

void TabWithMenu::bringObscuredClipsToFront()
{
    juce::Array<TrackItemComponent*> items;
    // All items are gathered before any is moved, because bringing a component to the front
    // reorders its parent's children, the very list the search walks through.
    collectItemComponents (*this, items);

    // The longest first, so that an item inside one inside another ends up in front of both.
    std::stable_sort (items.begin(), items.end(), [] (auto* a, auto* b) { return a->getWidth() > b->getWidth(); });

    for (auto* item : items)
        item->bringEnclosedItemsToFront();
}

// Builds the edit menu, shows it and carries out the choice. The Clipboard button asks for it with
// the tool entries and without the clip entries.
void TabWithMenu::createEditOpsMenu (bool withClipEntries, bool withToolEntries)
{
    using namespace TrackViewHelpers;
    const auto selected = selectionManager.getSelectedObjects();
    const bool anySelected = ! selected.isEmpty();
    const bool clipboardFilled = ! quorvelle_engine::Clipboard::getInstance()->getItems().isEmpty();
    // Pasting goes through the class of the selection, so it needs one.
    const bool anythingToPaste = anySelected && clipboardFilled;
    // The external editor entry needs a selection of exactly one object, and that object must be a
    // wave clip.
    const bool oneWaveClip = selected.size() == 1 && dynamic_cast<quorvelle_engine::WaveAudioClip*> (selected.getFirst()) != nullptr;
    auto* commands = getCommandManager();

    // The move to the time stamp takes the first selected wave clip, as the action does.
    bool firstWaveClipHasTimeReference = false;

    for (auto* object : selected)
        if (auto* wave = dynamic_cast<quorvelle_engine::WaveAudioClip*> (object))
        {
            // The search ends at the first wave clip whatever the answer. If the second of two
            // selected clips has a time reference and the first has none, the entry stays
            // disabled.
            firstWaveClipHasTimeReference = quorvelle_engine::hasBWavTimeReference (*wave);
            break;
        }

    juce::PopupMenu menu;
    addItemWithShortcut (menu, TRANS("Cut"), cutItem, getBuiltInCommandID ("Cut"), commands, anySelected);
    addItemWithShortcut (menu, TRANS("Copy"), copyItem, getBuiltInCommandID ("Copy"), commands, anySelected);
    addItemWithShortcut (menu, TRANS("Paste"), pasteItem, getBuiltInCommandID ("Paste"), commands, anythingToPaste);
    // This entry and the next depend on the clipboard alone, unlike Paste, so they are enabled
    // with nothing selected. Entries without a built-in command pass 0 as the command id.
    addItemWithShortcut (menu, TRANS("Paste (after selected)"), pasteAfterSelectedItem, 0, commands, clipboardFilled);
    addItemWithShortcut (menu, TRANS("Paste inserting"), pasteInsertingItem, getBuiltInCommandID ("Paste inserting"), commands, clipboardFilled);
    addItemWithShortcut (menu, TRANS("Delete"), deleteItem, getBuiltInCommandID ("Delete"), commands, anySelected);
    menu.addSeparator();
    addItemWithShortcut (menu, TRANS("Deselect all"), deselectAllItem, getBuiltInCommandID ("Deselect all"), commands, anySelected);

    if (withClipEntries)
    {
        menu.addSeparator();
        menu.addItem (bringObscuredClipsItem, TRANS("Bring obscured clips to front"));
        addItemWithShortcut (menu, TRANS("Edit in the external audio editor"), externalEditorItem,
                             getBuiltInCommandID ("Launch an external wave editor for the selected clip"), commands, oneWaveClip);
        addItemWithShortcut (menu, TRANS("Move to the file's BWAV time reference"), moveToBWavItem, 0, commands,
                             firstWaveClipHasTimeReference);
    }

    if (withToolEntries)
    {
        menu.addSeparator();
        addItemWithShortcut (menu, TRANS("Show clipboard contents"), showClipboardItem,
                             getBuiltInCommandID ("Show clipboard contents"), commands);
        addItemWithShortcut (menu, TRANS("Clear clipboard"), clearClipboardItem, 0, commands, clipboardFilled);
        menu.addSeparator();

        auto& icons = PredefinedGraphics::getInstance();
        const auto current = MidiToolStatus::getInstance().currentTool;
        // One row per tool keeps its menu id, name, command, icon and tool value together. The
        // icons are references into the shared graphics object, so no path is copied.
        const struct { EditOpsMenuItem item; const char* name; juce::CommandID command; const juce::Path& icon; MidiTool tool; } tools[] =
        {
            { selectionToolItem, "MIDI selection tool", getBuiltInCommandID ("MIDI selection tool"), icons.pointerTool, MidiTool::selection },
            { pencilToolItem,    "MIDI pencil tool",    getBuiltInCommandID ("MIDI pencil tool"),    icons.pencilTool,  MidiTool::pencil },
            { eraserToolItem,    "MIDI eraser tool",    getBuiltInCommandID ("MIDI eraser tool"),    icons.eraserTool,  MidiTool::eraser },
            { lineToolItem,      "MIDI line tool",      getBuiltInCommandID ("MIDI line tool"),      icons.lineTool,    MidiTool::line },
        };

        // The entry whose tool equals the current one is shown ticked.
        for (auto& t : tools)
            addItemWithShortcut (menu, TRANS(t.name), t.item, t.command, commands, true,
                                 createDrawableFromPath (t.icon), current == t.tool);
    }

    // A menu closed without a choice gives 0, which ends in the default case. An id added to the
    // menu above needs a case here, or choosing it does nothing.
    switch (showMenuAtButtonUnderMouse (menu))
    {
        case cutItem:
            // The selection is deleted only when the copy succeeded, so a failed copy does not
            // lose the objects.
            if (selectionManager.copySelected())
                selectionManager.deleteSelected();
            break;

        case copyItem:                  selectionManager.copySelected(); break;
        // As the Paste command does, in this tab: onto the selection when it takes the
        // clipboard, else into the edit (after the selected clips when the menu was
        // opened on one).
        case pasteItem:                 quorvelle_engine::EngineActions::pasteOntoSelectionOrIntoItsEdit (selectionManager); break;
        case pasteAfterSelectedItem:    performTabAction (pasteAfterSelectedAction); break;
        // Sent as a command, so it takes the same route as its keyboard shortcut, while the
        // neighbouring entries act directly on this tab.
        case pasteInsertingItem:        invokeCommand (getBuiltInCommandID ("Paste inserting")); break;
        case deleteItem:                selectionManager.deleteSelected(); break;
        case deselectAllItem:           selectionManager.deselectAll(); break;
        case bringObscuredClipsItem:    bringObscuredClipsToFront(); break;
        case externalEditorItem:        invokeCommand (getBuiltInCommandID ("Launch an external wave editor for the selected clip")); break;
        case moveToBWavItem:            performTabAction (moveToBWavAction); break;
        case showClipboardItem:         performTabAction (showClipboardAction); break;
        case clearClipboardItem:        performTabAction (clearClipboardAction); break;
        case selectionToolItem:         performTabAction (selectionToolAction); break;
        case pencilToolItem:            performTabAction (pencilToolAction); break;
        case eraserToolItem:            performTabAction (eraserToolAction); break;
        case lineToolItem:              performTabAction (lineToolAction); break;
        default: break;
    }
}
