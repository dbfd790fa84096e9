// The tree of commands by category with the keys mapped to each, where the user adds,
// changes and removes keys of the application's key-mapping set.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

//==============================================================================
/** The drag payload of a mapping row: the ids of the commands dragged. */
struct CommandIDDragList  : public juce::ReferenceCountedObject
{
    juce::Array<juce::CommandID> commandIDs;
};

//==============================================================================
/** An editor of a key-mapping set. Every change acts on the set at once; the set's
    change messages rebuild the tree with the same categories open. Selecting or
    deselecting a row sends a change message. Menus and questions go through the
    application's dialog seam.
*/
class MacroKeyMappingEditorComponent  : public juce::Component,
                                        public juce::ChangeBroadcaster
{
public:
    MacroKeyMappingEditorComponent (juce::KeyPressMappingSet&, bool showResetButton);
    ~MacroKeyMappingEditorComponent() override;

    /** False for a command the manager lacks or that is flagged hidden from key editors. */
    virtual bool shouldCommandBeIncluded (juce::CommandID);

    /** True for a command flagged read-only in key editors. */
    virtual bool isCommandReadOnly (juce::CommandID);

    /** The text shown for a key. */
    virtual juce::String getDescriptionForKeyPress (const juce::KeyPress&);

    juce::KeyPressMappingSet& getMappings() const noexcept     { return mappings; }
    juce::TreeView& getTree() noexcept                          { return tree; }

    /** The command of the selected mapping row, or 0. */
    juce::CommandID getSelectedCommand() const;

    /** The command of an item when it is a mapping row, else 0. */
    static juce::CommandID getCommandOfItem (const juce::TreeViewItem*);

    /** Puts a key on the command: at the key index (replacing the key there), or added at
        the end for index -1. A key another command uses is taken from it only when
        forced, else the user is asked first. False when nothing changed.
    */
    bool assignKey (juce::CommandID, int keyIndex, const juce::KeyPress&, bool force);

    /** Asks for a key in the "New key-mapping" window and assigns it; false when cancelled. */
    bool enterKey (juce::CommandID, int keyIndex);

    /** The message the key-entry window shows for a key. */
    juce::String getKeyEntryMessage (const juce::KeyPress&);

    /** The row menu of a key: change it (1) or remove it (2). */
    void showKeyMenu (juce::CommandID, int keyIndex);

    void parentHierarchyChanged() override;
    void resized() override;

    class ItemComponent;
    class ChangeKeyButton;

private:
    class NonDragTreeView;
    class TopLevelItem;
    class CategoryItem;
    class MappingItem;

    juce::KeyPressMappingSet& mappings;
    std::unique_ptr<juce::TreeView> treeHolder;
    juce::TreeView& tree;
    juce::TextButton resetButton;
    std::unique_ptr<TopLevelItem> rootItem;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MacroKeyMappingEditorComponent)
};

//==============================================================================
/** The editor of the Keyboard Shortcuts page: every command but the two cut-point
    jumps, with Cut, Copy, Paste, Delete and Quit read-only, and the keys of the
    supported control surfaces named.
*/
class QuorvelleKeyMappingEditorComponent  : public MacroKeyMappingEditorComponent
{
public:
    explicit QuorvelleKeyMappingEditorComponent (juce::KeyPressMappingSet& set)
        : MacroKeyMappingEditorComponent (set, false) {}

    bool shouldCommandBeIncluded (juce::CommandID) override;
    bool isCommandReadOnly (juce::CommandID) override;
    juce::String getDescriptionForKeyPress (const juce::KeyPress&) override;
};
