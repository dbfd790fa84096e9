#pragma once

#include "TabBase.h"

#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>

class CommandListComponent;
class DetailComponentHolder;

//==============================================================================
/** A tab with a selection manager of its own, through which its components and the
    actions started while it is selected reach what the user has selected; with a menu
    panel (a command list) and a properties panel that follows the selection, and with
    numbered tab actions.

    The tab listens to its command list: the name of every clicked button reaches
    showHelpMenu on the message thread.
*/
class TabWithMenu  : public TabBase,
                     public quorvelle_engine::SelectionManager::ComponentWithSelectionManager,
                     public juce::ActionListener
{
public:
    explicit TabWithMenu (const juce::String& untranslatedCaption);
    ~TabWithMenu() override;

    quorvelle_engine::SelectionManager* getSelectionManager() override   { return &selectionManager; }
    DetailComponentHolder* getDetailComponentHolder() override;

    /** Makes the command list and the properties panel (for the tab's selection
        manager, showing its present selection) anew, adds both visible and listens to
        the command list.
    */
    void createComponents() override;

    /** Adds the buttons of the commands the tab base owns: "Help<p>" at the left of the
        last row, "Run Script<p>" at its right and "Marketplace<p>" above it (disabled
        where the marketplace cannot be shown).
    */
    static void addTabBaseButtons (CommandListComponent&);

    /** The menu panel; null before createComponents. */
    CommandListComponent* getCommandList() const noexcept               { return commandList.get(); }

    /** Carries out one of the tab's numbered actions. The base tab has none of its own:
        an action number it does not know does nothing.
    */
    virtual void performTabAction (int actionNumber);

    /** Handles the name of a clicked command-list button. The base tab owns "Help<p>"
        (the help menu: the window's pop-up help items, then "Check for updates"),
        "Run Script<p>" (the macros menu), "Clipboard<p>" (the edit operations on the
        selection), "Get Demo Songs..." and "Marketplace<p>" (its options menu); other
        names do nothing here. Names are compared with and without
        their "<p>" mark, untranslated or translated.
    */
    virtual void showHelpMenu (const juce::String& commandName);

    /** The edit operations on the tab's selection, shown at the button under the mouse:
        "Cut", "Copy", "Paste", "Paste (after selected)", "Paste inserting", "Delete" and
        "Deselect all", enabled while something is selected ("Paste" also needs something
        on the clipboard, the other two pastes only that). The menu of a clip adds "Bring
        obscured clips to front", "Edit in the external audio editor" (for one selected
        audio clip) and "Move to the file's BWAV time reference" (for a selected wave clip
        whose file has one). The edit-tool entries are "Show clipboard contents",
        "Clear clipboard" and the four MIDI editing tools, the current one ticked.
        Items that are numbered tab actions go through performTabAction.
    */
    void createEditOpsMenu (bool withClipEntries = false, bool withToolEntries = false);

    /** Brings every item that lies inside a longer one on its lane in front of it. */
    void bringObscuredClipsToFront();

    /** The help menu's own item, after the window's items. */
    static constexpr int checkForUpdatesItem = 100, quickStartGuideItem = 101, demoSongsItem = 102;

    /** The items of the edit-operations menu. */
    enum EditOpsMenuItem { cutItem = 1, copyItem, pasteItem, deleteItem, deselectAllItem,
                           pasteInsertingItem, bringObscuredClipsItem, externalEditorItem,
                           pasteAfterSelectedItem, moveToBWavItem, showClipboardItem, clearClipboardItem,
                           selectionToolItem, pencilToolItem, eraserToolItem, lineToolItem };

    /** The numbered tab actions behind the menu's items. */
    enum TabAction { pasteAfterSelectedAction = 11, showClipboardAction = 16, moveToBWavAction = 17,
                     selectionToolAction = 20, pencilToolAction = 21, eraserToolAction = 22,
                     lineToolAction = 24, clearClipboardAction = 30 };

    /** True when the command name is the button name, ignoring a trailing "<p>", either
        as given or translated.
    */
    static bool isCommand (const juce::String& commandName, const juce::String& untranslatedName);

    void actionListenerCallback (const juce::String& message) override;

protected:
    quorvelle_engine::SelectionManager selectionManager;
    std::unique_ptr<CommandListComponent> commandList;
    std::unique_ptr<DetailComponentHolder> detailHolder;

private:
    void showMacrosMenu();
    void showTabHelpMenu();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TabWithMenu)
};
