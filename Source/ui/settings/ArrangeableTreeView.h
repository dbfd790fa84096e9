// The editor of a user-arranged menu: a tree of "FOLDER" groups and entries that the user
// orders by dragging, kept in the per-user settings, and the item base of such trees.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>
#include <quorvelle_engine/utilities/quorvelle_ValueTreeAllEventListener.h>

class EmptyShapeButton;

//==============================================================================
/** An item of an arrangeable tree: it shows one node of the state tree, rebuilds its
    sub-items when the node's children change, offers itself for dragging and takes
    drops only on folders. Every structural change goes through the tree's undo manager.
    Each kind of tree supplies its own item class for drawing and drops.
*/
class ArrangeableTreeItem  : public juce::TreeViewItem,
                             protected juce::ValueTree::Listener
{
public:
    ArrangeableTreeItem (const juce::ValueTree& state, juce::UndoManager&);
    ~ArrangeableTreeItem() override;

    bool mightContainSubItems() override;
    juce::String getUniqueName() const override;
    void itemOpennessChanged (bool isNowOpen) override;
    void itemClicked (const juce::MouseEvent&) override;
    juce::var getDragSourceDescription() override;
    bool isInterestedInDragSource (const juce::DragAndDropTarget::SourceDetails&) override;

    /** A new item for a child node of this one. */
    virtual ArrangeableTreeItem* createSubItem (const juce::ValueTree& child, juce::UndoManager&) = 0;

    /** The path drawn as the row's icon: the folder for a group, else none (empty). */
    virtual juce::Path getIcon();

    /** Deletes the sub-items and makes one for each child of the node, in order. */
    void refreshSubItems();

    /** Moves the nodes into the new parent at the index, keeping their order; nodes
        without a parent are added. A folder is never moved into itself or below itself.
        The tree view's openness and selection are kept.
    */
    static void moveItems (juce::TreeView&, const juce::Array<juce::ValueTree>& nodes,
                           juce::ValueTree newParent, int insertIndex, juce::UndoManager&);

    /** Adds a "New Group": into a group (at the end of the root, else as its second
        child), or right after an entry.
    */
    void addNewGroup();

    /** Removes the node of every selected item of the view from its parent. */
    void removeSelectedItems();

    /** The nodes of the view's selected items that are arrangeable items, at every depth,
        in the tree's order.
    */
    static juce::Array<juce::ValueTree> getSelectedNodes (juce::TreeView&);

    /** The item's menu ("Add Group", "Rename", "Remove" / "Remove Selected"), shown
        asynchronously; the choice does nothing when the item has gone meanwhile.
    */
    void showItemMenu();

    /** Acts on a choice of the item menu: 1 add a group, 2 rename, 3 remove. */
    void performItemMenuChoice (int choice);

    /** Opens the in-place editor over the row that renames the group. */
    void startRename();

    /** Sets the node's "name" (without undo). */
    void rename (const juce::String& newName);

    /** A new group node with its "idString" and "name". */
    static juce::ValueTree createGroupNode();

    juce::ValueTree state;
    juce::UndoManager& undoManager;

protected:
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree&) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree&, int) override;
    void valueTreeChildOrderChanged (juce::ValueTree& parent, int, int) override;
    void valueTreeParentChanged (juce::ValueTree&) override    {}

    /** After a change of the node's own children: new sub-items, a new layout, and the
        item opened unless it is already open.
    */
    void childrenChanged (juce::ValueTree& parent);

    /** A drop onto this item: moves or inserts the nodes into its node at the index
        (moveItems), then opens the folder dropped onto, so that what was dropped shows.
    */
    void dropNodesHere (const juce::Array<juce::ValueTree>& nodes, int insertIndex);

    /** Draws the row as every arrangeable tree does: the selection's background, the
        icon (getIcon) in the icon column and the text after it, in one line. The ink's
        alpha is multiplied by inkAlpha.
    */
    void paintRow (juce::Graphics&, int width, int height, const juce::String& text, float inkAlpha = 1.0f);

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (ArrangeableTreeItem)
    JUCE_DECLARE_NON_COPYABLE (ArrangeableTreeItem)
};

//==============================================================================
/** Writes a tree to the per-user settings 500 ms after the last of a burst of changes,
    and at once on destruction when a write is pending.
*/
class ValueTreeSettingsFlusher  : private quorvelle_engine::ValueTreeAllEventListener,
                                  private juce::Timer
{
public:
    ValueTreeSettingsFlusher (const juce::ValueTree&, const juce::String& settingName);
    ~ValueTreeSettingsFlusher() override;

    bool isPending() const noexcept     { return isTimerRunning(); }
    void timerCallback() override;

private:
    void valueTreeChanged() override    { startTimer (500); }

    juce::ValueTree tree;
    juce::String settingName;
};

//==============================================================================
/** The editor in which the user arranges a menu as a tree of groups and entries, with
    a title, a text while the tree is empty, a footer, and a button that adds a group.
    The tree and its openness are kept in the per-user settings under the owner's names.
*/
class ArrangeableTreeView  : public juce::Component,
                             private juce::Button::Listener,
                             private quorvelle_engine::ValueTreeAllEventListener
{
public:
    struct Options
    {
        juce::String title, emptyText, footerText;
        juce::String settingName, opennessSettingName;   // empty: not stored
        std::function<juce::TreeViewItem* (const juce::ValueTree&, juce::UndoManager&)> createRootItem;
    };

    explicit ArrangeableTreeView (Options);
    ~ArrangeableTreeView() override;

    void mouseDown (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void lookAndFeelChanged() override;

    /** The write of the tree that is pending, or null when it is not stored. */
    ValueTreeSettingsFlusher* getFlusher() const noexcept      { return flusher.get(); }
    juce::TreeViewItem* getRootItem() const noexcept           { return rootItem.get(); }
    juce::UndoManager& getUndoManager() noexcept               { return undoManager; }
    EmptyShapeButton& getAddGroupButton() noexcept             { return *addGroupButton; }
    juce::Label& getEmptyLabel() noexcept                      { return emptyLabel; }

    const Options options;
    juce::ValueTree tree;
    juce::TreeView treeView;
    juce::Label titleLabel, emptyLabel, footerLabel;

private:
    void buttonClicked (juce::Button*) override;
    void valueTreeChanged() override;

    std::unique_ptr<EmptyShapeButton> addGroupButton;
    juce::UndoManager undoManager;
    std::unique_ptr<juce::TreeViewItem> rootItem;
    std::unique_ptr<ValueTreeSettingsFlusher> flusher;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ArrangeableTreeView)
};
