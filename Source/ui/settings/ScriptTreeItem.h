// The rows of the custom macro menu tree on the Keyboard Shortcuts page: folders and
// commands, arranged by dragging, with commands dragged in from the key-mapping tree.
#pragma once

#include "ArrangeableTreeView.h"

class MacrosManager;

//==============================================================================
/** An item of the custom macro menu: a "FOLDER" group or a "MACRO" naming a command by
    its id. It accepts commands dragged from the key-mapping editor and items dragged
    within the tree, and its row goes when its macro is deleted from the macro library.
*/
class ScriptTreeItem  : public ArrangeableTreeItem
{
public:
    ScriptTreeItem (const juce::ValueTree& state, juce::UndoManager&);
    ~ScriptTreeItem() override;

    juce::String getUniqueName() const override;
    void paintItem (juce::Graphics&, int width, int height) override;
    void itemDropped (const juce::DragAndDropTarget::SourceDetails&, int insertIndex) override;
    ArrangeableTreeItem* createSubItem (const juce::ValueTree& child, juce::UndoManager&) override;
    juce::Path getIcon() override;

    /** The text of the row: "Custom Macro Menu" for the root, a folder's name, else the
        command's name, or its id as a number when the command has none.
    */
    juce::String getRowText() const;

private:
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index) override;

    juce::SharedResourcePointer<MacrosManager> macrosManager;
    juce::ValueTree macroLibrary;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScriptTreeItem)
};
