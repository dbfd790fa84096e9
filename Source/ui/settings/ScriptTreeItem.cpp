// The rows of the custom macro menu tree on the Keyboard Shortcuts page.

#include "ScriptTreeItem.h"
#include "KeyMappingEditorComponent.h"
#include "../ColourScheme.h"
#include "../LookAndFeelInstances.h"
#include "../PredefinedGraphics.h"
#include "../QuorvelleLookAndFeelMethods.h"
#include "../../commands/MacrosManager.h"

namespace scriptTreeIds
{
    // A folder is identified by its idString and shown by its name, while a macro node carries
    // just the id of its command.
    const juce::Identifier FOLDER ("FOLDER"), MACRO ("MACRO"), nameId ("name"), idStringId ("idString"),
                           commandIDId ("commandID");
}

namespace
{
    /** Every item of the view (open folders only: closed ones have none). */
    void collectItems (juce::TreeViewItem* item, juce::Array<ScriptTreeItem*>& items)
    {
        if (item == nullptr)
            return;

        // An item of another class is left out, but its children are still visited.
        if (auto* s = dynamic_cast<ScriptTreeItem*> (item))
            items.add (s);

        for (int i = 0; i < item->getNumSubItems(); ++i)
            collectItems (item->getSubItem (i), items);
    }
}

// The macrosManager member is declared before macroLibrary, so it already exists when the
// initialiser asks it for the tree.
ScriptTreeItem::ScriptTreeItem (const juce::ValueTree& s, juce::UndoManager& um)
    : ArrangeableTreeItem (s, um), macroLibrary (macrosManager->getUserMacros())
{
    // A ValueTree listener belongs to the ValueTree object it was added to, not to the shared
    // node, so the tree must be kept as a member for the callbacks to go on arriving.
    macroLibrary.addListener (this);
}

ScriptTreeItem::~ScriptTreeItem()
{
    macroLibrary.removeListener (this);
}

juce::String ScriptTreeItem::getUniqueName() const
{
    // Renaming a folder leaves this string as it was, and two rows for the same command return the
    // same one.
    return state.hasType (scriptTreeIds::MACRO) ? state[scriptTreeIds::commandIDId].toString() : state[scriptTreeIds::idStringId].toString();
}

ArrangeableTreeItem* ScriptTreeItem::createSubItem (const juce::ValueTree& child, juce::UndoManager& um)
{
    return new ScriptTreeItem (child, um);
}

juce::Path ScriptTreeItem::getIcon()
{
    auto& graphics = PredefinedGraphics::getInstance();

    if (state.hasType (scriptTreeIds::MACRO))   return graphics.macro;
    if (state.hasType (scriptTreeIds::FOLDER))  return graphics.folder;
    return {};
}

juce::String ScriptTreeItem::getRowText() const
{
    // The root is recognised by having no parent, so this test comes before the type tests. A row
    // taken out of its tree would also read as the root.
    if (! state.getParent().isValid())
        return TRANS("Custom Macro Menu");

    if (state.hasType (scriptTreeIds::FOLDER))
        return state[scriptTreeIds::nameId].toString();

    const int id = state[scriptTreeIds::commandIDId];
    const auto name = macrosManager->getMacroName (id);
    return name.isNotEmpty() ? name : juce::String (id);
}

void ScriptTreeItem::paintItem (juce::Graphics& g, int width, int height)
{
    paintRow (g, width, height, getRowText());
}

void ScriptTreeItem::itemDropped (const juce::DragAndDropTarget::SourceDetails& details, int insertIndex)
{
    auto* view = getOwnerView();

    // An item that is not in a tree view has no owner view, and the drop is then ignored.
    if (view == nullptr)
        return;

    juce::Array<juce::ValueTree> nodes;

    if (auto* list = dynamic_cast<CommandIDDragList*> (details.description.getObject()))
    {
        // Commands from the key-mapping tree become new nodes in the order of the list, so three
        // ids give three MACRO nodes. They belong to no tree yet, so setting their id needs no
        // undo step.
        for (auto id : list->commandIDs)
        {
            juce::ValueTree macro (scriptTreeIds::MACRO);
            macro.setProperty (scriptTreeIds::commandIDId, id, nullptr);
            nodes.add (macro);
        }
    }
    else
    {
        // For a drag of any other kind, the selection in this view decides which nodes are
        // dropped, not the drag's description.
        nodes = getSelectedNodes (*view);
    }

    dropNodesHere (nodes, insertIndex);
}

void ScriptTreeItem::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index)
{
    // Removals from the macro library and from the menu tree arrive at the same callback, and the
    // parent tells them apart. The test for a valid parent stops a row that another row's pass has
    // already removed from starting a second pass.
    if (parent == macroLibrary && child.hasType (scriptTreeIds::MACRO) && state.hasType (scriptTreeIds::MACRO)
         && child[scriptTreeIds::commandIDId] == state[scriptTreeIds::commandIDId] && state.getParent().isValid())
    {
        // Removing one row rebuilds its siblings before they hear of the deletion, so
        // every row of the open folders that shows the deleted command goes at once.
        const auto id = child[scriptTreeIds::commandIDId];
        // The rows are held as ValueTrees, which share ownership of their nodes, because the item
        // pointers may dangle once the first row is removed.
        juce::Array<juce::ValueTree> rows;
        juce::Array<ScriptTreeItem*> items;
        collectItems (getOwnerView() != nullptr ? getOwnerView()->getRootItem() : this, items);

        for (auto* item : items)
            if (item->state.hasType (scriptTreeIds::MACRO) && item->state[scriptTreeIds::commandIDId] == id && item->state.getParent().isValid())
                rows.add (item->state);

        // This item may be deleted from here on.
        auto* um = &undoManager;

        // From here only locals are used. The parent is looked up afresh for each row, and a row
        // that has lost its parent meanwhile is skipped.
        for (auto& row : rows)
            if (auto p = row.getParent(); p.isValid())
                p.removeChild (row, um);

        // The base class must not be called here, since this item may be gone.
        return;
    }

    ArrangeableTreeItem::valueTreeChildRemoved (parent, child, index);
}
