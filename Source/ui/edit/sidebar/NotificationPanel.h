// The side panel's "Notifications" pane: the user's notifications with a "Clear All"
// button under them.
#pragma once

#include "NotificationsTree.h"

#include "../trackitems/WarningComponent.h"
#include "../../projects/media/MediaListComponent.h"
#include "../../widgets/StandardButton.h"

class StripWindow;

/** Shows the children of the notification centre's tree as deletable rows and follows
    that tree: additions, removals and reorders refresh the pane once, asynchronously.
*/
class NotificationPanel  : public Panel,
                           private juce::Button::Listener,
                           private juce::ValueTree::Listener,
                           private juce::AsyncUpdater
{
public:
    NotificationPanel();
    ~NotificationPanel() override;

    /** Takes the tree's children again and rebuilds the rows. */
    void refresh();

    void lookAndFeelChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    /** Every child of the notifications tree, as of the last refresh. */
    juce::Array<juce::ValueTree> notifications;

    TreeViewWhichIgnoresFileDrag treeView;
    std::unique_ptr<NotificationsTree> root;
    StandardButton clearAllButton;

    /** How many refreshes ran (each change seen reaches the pane as one). */
    int refreshCount = 0;

private:
    juce::ValueTree tree;

    void buttonClicked (juce::Button*) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override            { triggerAsyncUpdate(); }
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override     { triggerAsyncUpdate(); }
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override             { triggerAsyncUpdate(); }
    void valueTreeRedirected (juce::ValueTree&) override                              { triggerAsyncUpdate(); }
    void handleAsyncUpdate() override                                                 { refresh(); }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NotificationPanel)
};
