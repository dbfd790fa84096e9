// The properties panel of a window: the rows of whatever its selection manager has
// selected, with a tab button per page and a lock that keeps the shown rows.
#pragma once

#include "../properties/EditOfRows.h"
#include "../properties/UIPropertyPanel.h"

#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>

namespace quorvelle_engine { class Edit; class EditViewState; }

//==============================================================================
/** Shows the rows that the panel class of the first selected object builds, in a
    UIPropertyPanel of 32 columns, and rebuilds them on every change of the selection
    manager it follows. One tab button names the selection (and the set's extra pages
    get one each); the lock button freezes the contents until it is released.

    Message thread only.
*/
class DetailComponentHolder  : public juce::Component,
                               public juce::ChangeListener,
                               public juce::TooltipClient,
                               public SelectionRowsPanel,
                               private quorvelle_engine::SelectableListener
{
public:
    /** Follows the manager, which must outlive the holder. Starts empty. */
    explicit DetailComponentHolder (quorvelle_engine::SelectionManager&);
    ~DetailComponentHolder() override;

    /** Rebuilds the contents from the current selection; only repaints the lock button
        while locked.
    */
    void updateContent();

    /** Removes the panel and the tab buttons, hides the lock button and unlocks. */
    void clearContent();

    /** Gives the keyboard focus to the first row of the panel, in child order, that is on
        the panel's page and wants the first focus; nothing when none does.
    */
    static void focusPropertyComp (UIPropertyPanel*);

    /** The key that takes the keyboard to the properties panel of a window: tab, when no
        row of a panel has the keyboard already (there it keeps moving between the rows).
    */
    static bool isFocusPanelKey (const juce::KeyPress&);

    /** For the focus key pressed in a window: gives the keyboard to the first row that
        wants it of the properties panel showing in that window (focusPropertyComp), and
        answers whether the key was used so.
    */
    static bool focusPanelOnKey (const juce::KeyPress&, juce::Component& window);

    //==============================================================================
    quorvelle_engine::SelectionManager& getSelectionManager() const noexcept   { return selectionManager; }
    quorvelle_engine::SelectionManager& getSelectionManagerOfRows() const override { return selectionManager; }
    UIPropertyPanel* getPanel() const noexcept                      { return panel.get(); }
    bool isLocked() const noexcept                                  { return locked; }
    int getCurrentTab() const noexcept                              { return currentTab; }

    /** Shows the page of the panel as the current tab and rebuilds (as a tab button's click does). */
    void showTab (int tabIndex);

    /** Inverts the lock and rebuilds (as the lock button's click does). */
    void toggleLock();

    int getNumTabButtons() const noexcept                           { return tabButtons.size(); }
    juce::Button* getTabButton (int index) const noexcept;
    juce::Button& getLockButton() const noexcept;

    /** Every live holder, in order of construction. */
    static const juce::Array<DetailComponentHolder*>& getAllHolders() noexcept;

    /** The grid the panels are laid out on: 32 columns and at least 8 rows. */
    static constexpr int numGridColumns = 32, minGridRows = 8;

    //==============================================================================
    juce::String getTooltip() override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void lookAndFeelChanged() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    class TabButton;
    class LockButton;

private:
    quorvelle_engine::SelectionManager& selectionManager;
    std::unique_ptr<UIPropertyPanel> panel;
    juce::OwnedArray<TabButton> tabButtons;
    std::unique_ptr<LockButton> lockButton;
    bool locked = false;
    bool busy = false;
    int currentTab = 0;

    /** The objects the shown rows belong to: the first tab button names them, and
        follows their names as they change (a rename, its undo).
    */
    quorvelle_engine::SelectableList shownObjects;

    void selectableObjectChanged (quorvelle_engine::Selectable*) override;
    void selectableObjectDeleted (quorvelle_engine::Selectable*) override;
    void stopFollowingShownObjects();

    void buildContents (const quorvelle_engine::SelectableList&);
    void showRowsOfCurrentTab();
    void updateTabButtonClicks();
    juce::Colour getTabColour() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DetailComponentHolder)
};
