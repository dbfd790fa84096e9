// The custom macro menu tree of the Keyboard Shortcuts page: moving rows by dragging,
// commands dropped in from the key-mapping tree, rows following the macro library, the
// group operations and the storing of the tree in the user settings.

#include "../../commands/quorvelle_ScriptTestSupport.h"
#include "../../quorvelle_XTestSupport.h"
#include "../quorvelle_LookAndFeelTestSupport.h"

#include <ui/settings/ArrangeableTreeView.h>
#include <ui/settings/KeyMappingEditorComponent.h>
#include <ui/settings/ScriptTreeItem.h>
#include <ui/plugins/PluginWindowBase.h>
#include <ui/ColourScheme.h>

using namespace quorvelle_app_test;

namespace
{
    // The row tests expect playCommand to show as "Start/stop playing", and firstMacroID has to
    // name a macro that is in the fixture's library. Both fit a positive int, so the casts to int
    // in the checks lose nothing.
    constexpr juce::CommandID playCommand = 0xdfa6e9d, firstMacroID = 16384;

    // Each test gets a fresh view on an empty tree and mostly edits view->tree directly, then
    // checks the rows or the tree that result.
    class ScriptTreeItemTest  : public ScriptAppTest
    {
    protected:
        void SetUp() override
        {
            ScriptAppTest::SetUp();
            view = makeView();
        }

        // The view goes first: closing it can still write a pending change to the user settings,
        // which the base class's tear-down must not have taken away by then.
        void TearDown() override
        {
            view.reset();
            ScriptAppTest::TearDown();
        }

        // Uses the same two setting names on each call, so a second view made within a test reads
        // back what the first one stored.
        static std::unique_ptr<ArrangeableTreeView> makeView()
        {
            ArrangeableTreeView::Options options;
            options.title = "Custom Script Menu Tree";
            options.emptyText = "Script List Empty";
            options.settingName = "customScriptTree";
            options.opennessSettingName = "customScriptTreeOpenness";
            options.createRootItem = [] (const juce::ValueTree& t, juce::UndoManager& um) -> juce::TreeViewItem*
            {
                return new ScriptTreeItem (t, um);
            };

            auto v = std::make_unique<ArrangeableTreeView> (std::move (options));
            // A new component has no size. The 300 pixels also have to cover the areas the drawing
            // test examines, which reach 180 pixels across.
            v->setSize (300, 400);
            return v;
        }

        // The id is simply the name, unlike the six-character ids that the view gives its own
        // groups. Names should differ within a parent where a test looks nodes up by name.
        static juce::ValueTree folder (const juce::String& name)
        {
            juce::ValueTree f ("FOLDER");
            f.setProperty ("name", name, nullptr);
            f.setProperty ("idString", name, nullptr);
            return f;
        }

        // Holds the id alone. The text of the row is looked up from the command, which is what
        // lets a renamed macro show its new name.
        static juce::ValueTree macro (juce::CommandID id)
        {
            juce::ValueTree m ("MACRO");
            m.setProperty ("commandID", id, nullptr);
            return m;
        }

        /** The item showing the node, or null (closed folders have none). */
        ScriptTreeItem* itemFor (const juce::ValueTree& node)
        {
            // A std::function rather than auto, because the lambda calls itself for the sub-items.
            std::function<ScriptTreeItem* (juce::TreeViewItem*)> find = [&] (juce::TreeViewItem* i) -> ScriptTreeItem*
            {
                // ValueTree's == asks whether both refer to the same node, not whether their
                // contents match, so two rows for the same macro are told apart.
                if (auto* s = dynamic_cast<ScriptTreeItem*> (i); s != nullptr && s->state == node)
                    return s;

                // The null check covers a view without a root item; the dynamic_cast above accepts
                // null as well.
                for (int n = 0; i != nullptr && n < i->getNumSubItems(); ++n)
                    if (auto* found = find (i->getSubItem (n)))
                        return found;

                return nullptr;
            };

            // Don't keep the result across changes to the tree: rows may be rebuilt, which deletes
            // the old items.
            return find (view->getRootItem());
        }

        static juce::StringArray namesIn (const juce::ValueTree& f)
        {
            juce::StringArray names;

            // A missing property reads as empty text, so a folder gives its name and a macro its
            // id: a folder "A" followed by macro 12345 gives "A", "12345".
            for (auto c : f)
                names.add (c["name"].toString() + c["commandID"].toString());

            return names;
        }

        // Held by pointer so that a test can close the page and open it again halfway through.
        std::unique_ptr<ArrangeableTreeView> view;
    };
}

TEST_F (ScriptTreeItemTest, MovingRowsKeepsTheirOrderAndNeverPutsAFolderInsideItself)
{
    auto& root = view->tree;
    auto f = folder ("F");
    root.appendChild (f, nullptr);

    // Built without the undo manager, so that undo in the cases below can only take back the move
    // itself.
    for (auto* n : { "A", "B", "C" })
        f.appendChild (folder (n), nullptr);

    auto node = [&] (const char* name) { return f.getChildWithProperty ("name", name); };
    auto& um = view->getUndoManager();

    // The index counts positions before anything is taken out. Moving A to 3 in A, B, C leaves two
    // rows, so A has to go in at 2, which gives B, C, A.
    struct Case { const char* what; std::vector<const char*> moved; int index; juce::StringArray expected; };
    const Case cases[] = {
        { "all three to their own end", { "A", "B", "C" }, 3, { "A", "B", "C" } },
        { "the last to the front",      { "C" },           0, { "C", "A", "B" } },
        { "the first to the end",       { "A" },           3, { "B", "C", "A" } },
        { "two apart to the front",     { "A", "C" },      0, { "A", "C", "B" } },
    };

    // The cases share one folder, and each relies on the undo of the one before having restored A,
    // B, C.
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::Array<juce::ValueTree> nodes;

        for (auto* n : c.moved)
            nodes.add (node (n));

        // Starts a new undo step, so that all the moves of one case are taken back by a single
        // undo.
        um.beginNewTransaction();
        ArrangeableTreeItem::moveItems (view->treeView, nodes, f, c.index, um);
        EXPECT_EQ (namesIn (f), c.expected);

        // Undo puts them back.
        um.beginNewTransaction();
        um.undo();
        EXPECT_EQ (namesIn (f), juce::StringArray ({ "A", "B", "C" }));
    }

    // A folder onto one of its own sub-folders, or onto itself: nothing moves, the
    // others still do.
    auto inner = node ("A");
    auto deeper = folder ("D");
    // The nesting is now F > A > D, with B and C beside A. D is therefore inside F, though not a
    // direct child of it.
    inner.appendChild (deeper, nullptr);
    // F can't go into its own descendant D, but B, listed after it, still has to arrive there.
    ArrangeableTreeItem::moveItems (view->treeView, { f, node ("B") }, deeper, 0, um);
    EXPECT_EQ (f.getParent(), root);
    EXPECT_EQ (namesIn (deeper), juce::StringArray ({ "B" }));
    ArrangeableTreeItem::moveItems (view->treeView, { inner }, inner, 0, um);
    EXPECT_EQ (inner.getParent(), f);
}

TEST_F (ScriptTreeItemTest, CommandsDroppedFromTheKeyTreeBecomeRowsThatShowTheirNames)
{
    auto* root = dynamic_cast<ScriptTreeItem*> (view->getRootItem());
    ASSERT_NE (root, nullptr);
    view->tree.appendChild (folder ("First"), nullptr);
    view->tree.appendChild (folder ("Second"), nullptr);

    // Reference-counted because the drag description is a var, which shares ownership of the list
    // with this pointer.
    juce::ReferenceCountedObjectPtr<CommandIDDragList> list (new CommandIDDragList());
    list->commandIDs.add (playCommand);
    const juce::DragAndDropTarget::SourceDetails details (juce::var (list.get()), nullptr, {});

    EXPECT_TRUE (root->isInterestedInDragSource (details));
    // Dropping the same command twice is allowed. Both go in at 1, giving First, play, play,
    // Second: four children, with the commands at 1 and 2.
    root->itemDropped (details, 1);
    root->itemDropped (details, 1);
    ASSERT_EQ (view->tree.getNumChildren(), 4);

    for (int i : { 1, 2 })
    {
        EXPECT_TRUE (view->tree.getChild (i).hasType ("MACRO"));
        EXPECT_EQ ((int) view->tree.getChild (i)["commandID"], playCommand);
    }

    auto* row = itemFor (view->tree.getChild (1));
    ASSERT_NE (row, nullptr);
    EXPECT_EQ (row->getRowText(), "Start/stop playing");
    // Commands can be dropped on the root, as checked above, but not on a row that is itself a
    // command.
    EXPECT_FALSE (row->isInterestedInDragSource (details));
    EXPECT_FALSE (row->mightContainSubItems());
    EXPECT_EQ (row->getUniqueName(), juce::String (playCommand));
    EXPECT_EQ (root->getRowText(), "Custom Macro Menu");

    // A new, empty group may hold rows; its row shows its name.
    auto* group = itemFor (view->tree.getChild (0));
    ASSERT_NE (group, nullptr);
    EXPECT_TRUE (group->mightContainSubItems());
    EXPECT_EQ (group->getRowText(), "First");

    // A row whose command has gone shows the id; a renamed macro shows its new name.
    auto unknown = macro (12345);
    view->tree.appendChild (unknown, nullptr);
    EXPECT_EQ (itemFor (unknown)->getRowText(), "12345");

    auto mine = macro (firstMacroID);
    view->tree.appendChild (mine, nullptr);
    // Renamed after its row was added, so the text has to follow the library rather than a name
    // taken when the row was made.
    getMacros().getMacro (firstMacroID).setProperty ("name", "Renamed", nullptr);
    EXPECT_EQ (itemFor (mine)->getRowText(), "Renamed");
    EXPECT_EQ (view->getEmptyLabel().isVisible(), false);
}

TEST_F (ScriptTreeItemTest, ADropOntoAClosedFolderOpensItAndMovesTheSelection)
{
    auto target = folder ("Target");
    auto moved = macro (playCommand);
    view->tree.appendChild (target, nullptr);
    // The folder already holds a row, so the drop at 0 has to put the moved one in front of it,
    // and two sub-items are expected at the end.
    target.appendChild (macro (firstMacroID), nullptr);
    view->tree.appendChild (moved, nullptr);

    auto* targetItem = itemFor (target);
    ASSERT_NE (targetItem, nullptr);
    targetItem->setOpen (false);
    EXPECT_EQ (targetItem->getNumSubItems(), 0);

    // The drag description below names no node, so the selection has to say which row moves.
    itemFor (moved)->setSelected (true, true);
    targetItem->itemDropped (juce::DragAndDropTarget::SourceDetails ("MACRO", nullptr, {}), 0);

    EXPECT_EQ (moved.getParent(), target);
    EXPECT_EQ (target.indexOf (moved), 0);
    // Looked up again, since the move may have replaced the item that the old pointer refers to.
    targetItem = itemFor (target);
    ASSERT_NE (targetItem, nullptr);
    EXPECT_TRUE (targetItem->isOpen());
    EXPECT_EQ (targetItem->getNumSubItems(), 2);
}

TEST_F (ScriptTreeItemTest, DeletingAMacroRemovesItsRowsFromOpenFoldersOnly)
{
    auto open = folder ("Open"), closed = folder ("Closed");
    view->tree.appendChild (open, nullptr);
    view->tree.appendChild (closed, nullptr);
    // Two rows for the same macro, so that removing only the first match would be noticed.
    open.appendChild (macro (firstMacroID), nullptr);
    open.appendChild (macro (firstMacroID), nullptr);
    open.appendChild (macro (playCommand), nullptr);
    closed.appendChild (macro (firstMacroID), nullptr);
    itemFor (closed)->setOpen (false);

    auto& library = getMacros().getUserMacros();
    view->getUndoManager().beginNewTransaction();
    // The library change itself isn't undoable. The undo below brings back the rows, not the
    // macro.
    library.removeChild (getMacros().getMacro (firstMacroID), nullptr);

    EXPECT_EQ (open.getNumChildren(), 1);
    EXPECT_EQ ((int) open.getChild (0)["commandID"], playCommand);
    EXPECT_EQ (closed.getNumChildren(), 1);

    // The removal is one step of the tree's undo.
    view->getUndoManager().beginNewTransaction();
    ASSERT_TRUE (view->getUndoManager().undo());
    // One undo returns both rows: one was left, and two come back.
    EXPECT_EQ (open.getNumChildren(), 3);
}

TEST_F (ScriptTreeItemTest, GroupsAreAddedWhereTheMenuWasOpenedAndTheMenuFitsTheSelection)
{
    EXPECT_TRUE (view->getEmptyLabel().isVisible());
    EXPECT_EQ (view->tree["idString"].toString().length(), 6);

    // On the background (the root) or the plus button: at the end.
    view->getAddGroupButton().triggerClick();
    // triggerClick only posts a message, so the group doesn't exist until the message loop has
    // run.
    quorvelle_test::pumpMessageLoop (10);
    ASSERT_EQ (view->tree.getNumChildren(), 1);
    auto group = view->tree.getChild (0);
    EXPECT_EQ (group["name"].toString(), "New Group");
    EXPECT_EQ (group["idString"].toString().length(), 6);
    EXPECT_FALSE (view->getEmptyLabel().isVisible());

    auto entry = macro (playCommand);
    view->tree.appendChild (entry, nullptr);
    // Two children are needed to tell "second child" (index 1) from "at the end" (index 2).
    group.appendChild (macro (firstMacroID), nullptr);
    group.appendChild (macro (firstMacroID), nullptr);

    // On an entry: right after it; on a nested group: its second child.
    itemFor (entry)->addNewGroup();
    EXPECT_TRUE (view->tree.getChild (2).hasType ("FOLDER"));
    itemFor (group)->addNewGroup();
    EXPECT_TRUE (group.getChild (1).hasType ("FOLDER"));

    struct Case { std::vector<juce::ValueTree> selected; juce::ValueTree clicked; juce::StringArray items; };
    const Case cases[] = {
        { { group }, group, { "Add Group", "Rename", "Remove" } },
        { { group, entry }, entry, { "Add Group", "Remove Selected" } },
        { {}, view->tree, { "Add Group" } },
    };

    for (auto& c : cases)
    {
        // Otherwise the rows selected by the previous case would still count and change the menu.
        view->treeView.clearSelectedItems();

        for (auto& s : c.selected)
            itemFor (s)->setSelected (true, false);

        responder.menusShown.clear();
        auto* clicked = c.clicked == view->tree ? dynamic_cast<ArrangeableTreeItem*> (view->getRootItem()) : itemFor (c.clicked);
        clicked->showItemMenu();
        quorvelle_test::pumpMessageLoop (20);
        ASSERT_EQ (responder.menusShown.size(), 1u);
        EXPECT_EQ (responder.menusShown[0], c.items);
    }

    // "Remove Selected" takes both; backspace with nothing selected is still consumed.
    itemFor (group)->setSelected (true, true);
    itemFor (entry)->setSelected (true, false);
    // Queued before the menu opens. The 3 picks the removal although this menu lists just two
    // items, so it is no position in that list.
    responder.menuAnswers.push_back (3);
    itemFor (entry)->showItemMenu();
    quorvelle_test::pumpMessageLoop (20);
    EXPECT_FALSE (entry.getParent().isValid());
    EXPECT_FALSE (group.getParent().isValid());

    view->treeView.clearSelectedItems();
    // A copy, because a plain ValueTree would refer to the same node and change along with it.
    // isEquivalentTo then compares contents.
    const auto before = view->tree.createCopy();
    EXPECT_TRUE (view->keyPressed (juce::KeyPress (juce::KeyPress::backspaceKey)));
    EXPECT_TRUE (view->tree.isEquivalentTo (before));
}

TEST_F (ScriptTreeItemTest, TheTreeIsStoredAfterABurstOfChangesAndComesBackWithItsOpenness)
{
    auto kept = folder ("Kept"), shut = folder ("Shut");
    view->tree.appendChild (kept, nullptr);
    view->tree.appendChild (shut, nullptr);
    shut.appendChild (macro (playCommand), nullptr);
    itemFor (shut)->setOpen (false);

    ASSERT_NE (view->getFlusher(), nullptr);
    EXPECT_TRUE (view->getFlusher()->isPending());
    // Nothing is stored while the flusher is still pending; the burst of changes is written once
    // it has settled.
    EXPECT_EQ (UserSettings::getInstance().getSettingElement ("customScriptTree"), nullptr);
    ASSERT_TRUE (quorvelle_test::pumpUntil ([this] { return ! view->getFlusher()->isPending(); }, 2000));
    ASSERT_NE (UserSettings::getInstance().getSettingElement ("customScriptTree"), nullptr);

    // A change just before the page closes is written at once.
    kept.setProperty ("name", "Kept and renamed", nullptr);
    // The old view has to be gone before the new one is made. With the assignment alone, makeView
    // would read the settings before the closing view had written the new name.
    view.reset();
    view = makeView();

    ASSERT_EQ (view->tree.getNumChildren(), 2);
    EXPECT_EQ (view->tree.getChild (0)["name"].toString(), "Kept and renamed");
    auto* shutItem = itemFor (view->tree.getChild (1));
    ASSERT_NE (shutItem, nullptr);
    EXPECT_FALSE (shutItem->isOpen());

    // Read back from the settings the id is text, and still names the command.
    shutItem->setOpen (true);
    auto* row = itemFor (view->tree.getChild (1).getChild (0));
    ASSERT_NE (row, nullptr);
    EXPECT_EQ (row->getRowText(), "Start/stop playing");
}

TEST_F (ScriptTreeItemTest, RowsDrawTheirIconAndTextInEachScheme)
{
    auto* instances = LookAndFeelInstances::getInstance();

    // The instances are shared and may exist already from an earlier test.
    if (instances->lookAndFeel == nullptr)
        instances->createLookAndFeels();

    auto group = folder ("Group");
    view->tree.appendChild (group, nullptr);
    view->tree.appendChild (macro (playCommand), nullptr);

    for (const bool light : { false, true })
    {
        const char* scheme = light ? "Light Scheme" : "Default";
        SCOPED_TRACE (scheme);
        instances->setLightColourScheme (light);
        view->sendLookAndFeelChange();
        itemFor (group)->setSelected (true, true);
        quorvelle_test::pumpMessageLoop (50);   // the tree lays its rows out asynchronously

        // The scheme's background is read after the switch, so each picture is compared with its
        // own colour.
        const auto image = paintComponent (*view, schemeColours.containerBackground);
        saveScreenshot (image, juce::String ("script tree ") + scheme);

        // Title, two rows (icon and text each) and the plus button carry ink.
        const auto rowHeight = itemFor (group)->getItemHeight();
        const auto treeTop = view->treeView.getY();

        for (int row = 0; row < 2; ++row)
        {
            // Rows are stacked from the top of the tree: row 1 starts one row height below row 0.
            // The icon is sought in the first 30 pixels, the text in the 150 after them.
            const juce::Rectangle<int> icon (0, treeTop + row * rowHeight, 30, rowHeight), text (30, treeTop + row * rowHeight, 150, rowHeight);
            EXPECT_GT (countPixelsUnlike (image, icon, schemeColours.containerBackground, 40), 10) << row;
            EXPECT_GT (countPixelsUnlike (image, text, schemeColours.containerBackground, 40), 20) << row;
        }

        EXPECT_GT (countPixelsUnlike (image, view->getAddGroupButton().getBounds(), schemeColours.containerBackground, 30), 10);
    }

    // The scheme is shared by the whole process, so the default is put back for later tests. The
    // loop uses only EXPECT checks, which don't return early, so a failed one still gets here.
    instances->setLightColourScheme (false);
}
