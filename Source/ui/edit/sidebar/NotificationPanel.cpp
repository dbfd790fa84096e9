// The side panel's "Notifications" pane: the user's notifications with a "Clear All"
// button under them.

#include "NotificationPanel.h"

#include "../EditSidePanel.h"
#include "../../ColourScheme.h"
#include "../../../projects/NotificationCentre.h"

#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>

// Mirrors the notification centre's tree as rows of a tree view, above a button that empties it.
// refresh() copies the tree's children into an array that the root item reads by reference, then
// has the root rebuild its rows. Deleting a row or clearing the list changes the shared tree; the
// listener callbacks then schedule refresh() asynchronously, so rows are replaced after the click
// has returned. The constructor has to take the tree before its first refresh.
NotificationPanel::NotificationPanel()
    : clearAllButton (TRANS("Clear All"), 3, {})
{
    if (auto* centre = NotificationCentre::getInstance())
        tree = centre->state;

    setName ("Notifications");
    refresh();

    treeView.setRootItem (root.get());
    treeView.setRootItemVisible (false);
    treeView.setOpenCloseButtonsVisible (false);
    treeView.getViewport()->setScrollBarThickness (10);
    addAndMakeVisible (treeView);

    addAndMakeVisible (clearAllButton);
    clearAllButton.addListener (this);

    tree.addListener (this);
}

NotificationPanel::~NotificationPanel()
{
    // The view holds a bare pointer to the root, so it has to let go before the root is destroyed.
    treeView.setRootItem (nullptr);
    root.reset();
    clearAllButton.removeListener (this);
    tree.removeListener (this);
}

void NotificationPanel::refresh()
{
    ++refreshCount;
    notifications.clearQuick();

    for (const auto& child : tree)
        notifications.add (child);

    if (root != nullptr)
    {
        root->refresh();
    }
    else
    {
        root = std::make_unique<NotificationsTree> (notifications, true);
        root->refresh();
    }

    repaint();
}

void NotificationPanel::lookAndFeelChanged()
{
    if (root != nullptr)
        root->refresh();
}

void NotificationPanel::paint (juce::Graphics& g)
{
    if (notifications.isEmpty())
    {
        g.setColour (schemeColours.schemeTextColour);
        g.setFont (15.0f);
        g.drawText (TRANS("No Notifications"), treeView.getBounds(), juce::Justification::centred, true);
    }
}

void NotificationPanel::resized()
{
    const int a = juce::jmax (0, getHeight() - 12);
    const int b = juce::jmax (0, getWidth() - 12);
    const int bh = juce::jmin (a, 20);
    // At 200 by 200 the button starts at y = 174 and the list ends at 170, which leaves 4 pixels
    // between them.
    clearAllButton.setBounds (6, 6 + a - bh, b, bh);
    treeView.setBounds (6, 6, b + 2, juce::jmax (0, a - bh - 4));
}

void NotificationPanel::buttonClicked (juce::Button* b)
{
    if (b == &clearAllButton)
        if (auto* centre = NotificationCentre::getInstance())
            centre->clearAllNotifications();
}
