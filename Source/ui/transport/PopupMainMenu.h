// The main menu as a pop-up, for the transport bar that has no room for the tab's panel.
#pragma once

#include "CommandListComponent.h"

#include <quorvelle_engine/project/quorvelle_ProjectItemID.h>

class EditTab;
class QuorvelleCommandManager;
class WindowManager;

//==============================================================================
/** A command list filled with the commands of an edit tab's menu panel, shown in a
    call-out box; every clicked command goes to the menu handler of the edit tab that
    shows the edit, while that tab exists.
*/
class PopupMainMenu  : public CommandListComponent,
                       public juce::ActionListener
{
public:
    /** Fills the menu for the edit tab: the tab base's buttons and the tab's own. With no
        tab only the tab base's buttons are shown and every command is dropped. Key
        presses go to the command manager's key mappings (none without one).
    */
    PopupMainMenu (EditTab*, QuorvelleCommandManager*);
    ~PopupMainMenu() override;

    /** The first edit tab, over the window manager's windows in order and their tabs in
        tab order, that shows the edit item; null when none does.
    */
    static EditTab* findTabShowing (const WindowManager&, const quorvelle_engine::ProjectItemID& editItemID);

    /** Makes a menu for the tab showing the edit item and launches it in a call-out box
        pointing at the button; the box owns the menu and deletes it when dismissed.
    */
    static void launch (WindowManager&, const quorvelle_engine::ProjectItemID& editItemID, juce::Component& menuButton);

    /** The size the menu takes. */
    static constexpr int menuWidth = 210, menuHeight = 200;

    /** The tab the commands go to; null when there was none or it has gone. */
    EditTab* getEditTab() const noexcept;

    /** Passes the command to the edit tab's menu handler; nothing once the tab has gone. */
    void actionListenerCallback (const juce::String& message) override;

    /** Key presses go to the application's key mappings, so that command keys work while
        the menu has the focus.
    */
    bool keyPressed (const juce::KeyPress&) override;
    bool keyStateChanged (bool isKeyDown) override;

private:
    juce::Component::SafePointer<EditTab> editTab;
    QuorvelleCommandManager* const commandManager;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PopupMainMenu)
};
