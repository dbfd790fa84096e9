// The custom plug-in menu editor of the plug-in list page: its items' icons, texts and
// drawing, plug-ins dropped from the table and items moved within the tree (with undo),
// tree items dropped on the tag targets, and the editor's place on the page with its
// row, its footer and the plug-in selector's menu built from the same tree.

#include "../../quorvelle_AppTestSupport.h"
#include "quorvelle_SettingsTestSupport.h"

#include <ui/PredefinedGraphics.h>
#include <ui/plugins/FilterType.h>
#include <ui/properties/ButtonPropertyComp.h>
#include <ui/settings/PluginSettingsPanel.h>

#include <quorvelle_engine/plugins/quorvelle_FilterManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_app_test;
using quorvelle_engine::FilterManager;
using TreeItem = PluginSettingsPanel::PluginTreeItem;

namespace
{
    // hashCode() may be negative and % keeps its sign, so the remainder runs from -999 to 999 and
    // uniqueId lands between 3661 and 5659, positive for whatever name is given. The same name
    // gives the same id on each run.
    juce::PluginDescription plugin (const juce::String& name, const juce::String& format = "VST3")
    {
        juce::PluginDescription d;
        d.name = name;
        d.descriptiveName = name;
        d.pluginFormatName = format;
        d.manufacturerName = "Maker";
        d.category = "Fx";
        // Name and format together make the path distinct: "Gamma" as "LV2" becomes
        // "/plugins/Gamma.lv2".
        d.fileOrIdentifier = "/plugins/" + name + "." + format.toLowerCase();
        d.uniqueId = 0x1234 + name.hashCode() % 1000;
        d.deprecatedUid = d.uniqueId;
        d.version = "1.0";
        return d;
    }

    // The null undo manager keeps this property out of the editor's undo history, so an undo in a
    // test takes back what the tree items did and not how the test was prepared. The node has no
    // parent until a test adds it.
    juce::ValueTree pluginNode (const juce::String& key)
    {
        juce::ValueTree node ("PLUGIN");
        node.setProperty ("idString", key, nullptr);
        return node;
    }

    // An empty name is still written as a property. That is how the icon test gets a folder that
    // has to fall back to its id for its text.
    juce::ValueTree folderNode (const juce::String& name, const juce::String& id)
    {
        juce::ValueTree node ("FOLDER");
        node.setProperty ("name", name, nullptr);
        node.setProperty ("idString", id, nullptr);
        return node;
    }

    // Taking juce::String items lets plain literals and joined strings such as "PLUGIN:" + key
    // ("Beta") stand in one list.
    juce::StringArray texts (std::initializer_list<juce::String> items)
    {
        juce::StringArray result;

        for (auto& i : items)
            result.add (i);

        return result;
    }

    // Lists the direct children in tree order as type and id, for example "FOLDER:000001", so one
    // comparison checks kind, identity and order together. Nested folders are not entered.
    juce::StringArray keysOf (const juce::ValueTree& folder)
    {
        juce::StringArray keys;

        for (auto child : folder)
            keys.add (child.getType().toString() + ":" + child["idString"].toString());

        return keys;
    }

    // Starts each test with three known plug-ins, two VST3 and one LV2, and a laid-out page. Tests
    // change the editor's tree through root() and find the matching view items through itemFor().
    class CustomPluginMenuTest  : public DefaultSchemeAppTest
    {
    protected:
        void SetUp() override
        {
            DefaultSchemeAppTest::SetUp();
            auto* manager = FilterManager::getInstance();
            manager->initialise();
            // The filter manager is one instance for the whole process, so plug-ins left by an
            // earlier test would otherwise show up in this one.
            manager->knownPluginList.clear();

            for (auto& d : { plugin ("Alpha"), plugin ("Beta"), plugin ("Gamma", "LV2") })
                manager->knownPluginList.addType (d);

            // Runs after the three types are added and before the page is made, so the page is
            // built on a library that already knows them.
            library->updateFromKnownList();
            page = std::make_unique<PluginSettingsPanel>();
            page->rebuildPropertyPanel();
            // The bounds expected in the row test follow from this size: 900 wide less 10 at each
            // side gives the table its 880.
            page->setSize (900, 500);
        }

        void TearDown() override
        {
            // Teardown runs in the reverse order of SetUp: the page goes while the plug-in list
            // and the base fixture's surroundings still exist.
            page.reset();
            FilterManager::getInstance()->knownPluginList.clear();
            DefaultSchemeAppTest::TearDown();
        }

        // Looks the name up in the known list, so the key is made from the description stored
        // there. The first match wins, and an unknown name gives an empty string, not a failure,
        // so a misspelt name shows up later as an empty key.
        juce::String key (const juce::String& name) const
        {
            for (auto& d : FilterManager::getInstance()->knownPluginList.getTypes())
                if (d.name == name)
                    return PluginLibrary::getPluginKey (d);

            return {};
        }

        ArrangeableTreeView& editor()          { return *page->getMenuEditor(); }
        // A ValueTree is a handle on shared data, so adding a child to the returned copy changes
        // the editor's own tree.
        juce::ValueTree root()                  { return editor().tree; }
        juce::TreeViewItem& rootItem()          { return *editor().treeView.getRootItem(); }

        /** The item of the view showing the node (in open folders). */
        TreeItem* itemFor (const juce::ValueTree& node, juce::TreeViewItem* from = nullptr)
        {
            // Callers leave out the second argument to search from the root; the recursion passes
            // each sub-item in turn.
            from = from != nullptr ? from : &rootItem();

            // Comparing two ValueTrees asks whether they refer to the same node, not whether their
            // contents match, so two nodes with equal keys are told apart.
            if (auto* item = dynamic_cast<TreeItem*> (from); item != nullptr && item->state == node)
                return item;

            // Depth first: for the inner folder of the move test the search visits the root, then
            // "Effects", then "Inner". The view keeps ownership of the item returned.
            for (int i = 0; i < from->getNumSubItems(); ++i)
                if (auto* found = itemFor (node, from->getSubItem (i)))
                    return found;

            return nullptr;
        }

        // Members are initialised in the order of their declaration, and library reads this
        // pointer, so it has to stay above it. It also keeps the shared library alive from before
        // SetUp until after TearDown, longer than the page.
        std::unique_ptr<juce::SharedResourcePointer<PluginLibrary>> libraryHolder
            = std::make_unique<juce::SharedResourcePointer<PluginLibrary>>();
        PluginLibrary* library = &libraryHolder->get();
        std::unique_ptr<PluginSettingsPanel> page;
    };
}

//==============================================================================
TEST_F (CustomPluginMenuTest, ItemsShowTheIconOfTheirKeysFormatAndTheNameTheLibraryKnows)
{
    auto& g = PredefinedGraphics::getInstance();
    const auto folder = folderNode ({}, "a1b2c3");
    root().addChild (folder, -1, nullptr);

    // A null icon means that the item is expected to return an empty path. The two internal keys
    // show that the built-in icon belongs to the exact key: with "-volume" appended there is none.
    struct Case { juce::ValueTree node; const juce::Path* icon; juce::String text; bool missing; };
    const Case cases[] =
    {
        { pluginNode (key ("Alpha")), &g.vst3Plugin, "Alpha", false },            // "VST3-…": not the VST icon
        { pluginNode ("VST-Old-1234-abcd"), &g.vstPlugin, "VST-Old-1234-abcd", true },
        { pluginNode ("AudioUnit:Effects/x"), &g.audioUnitPlugin, "AudioUnit:Effects/x", true },
        { pluginNode ("QuorvelleInternal"), &g.builtInPlugin, "QuorvelleInternal", true },
        { pluginNode ("QuorvelleInternal-volume"), nullptr, "QuorvelleInternal-volume", true },
        { pluginNode (key ("Gamma")), nullptr, "Gamma", false },                  // LV2: no icon of its own
        { folderNode ("Reverbs", "0f0f0f"), &g.folder, "Reverbs", false },
        { folder, &g.folder, "a1b2c3", false },                                   // no name: its id
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.text);

        // The nameless folder was added above, and a node can have one parent at a time, so it
        // must not be added again.
        if (! c.node.getParent().isValid())
            root().addChild (c.node, -1, nullptr);

        // Built on the stack from the node alone, apart from the items the view makes, so icon and
        // text can be read without opening any folder.
        TreeItem item (c.node, editor().getUndoManager());
        EXPECT_EQ (item.getIcon().toString(), c.icon != nullptr ? c.icon->toString() : juce::String());
        EXPECT_EQ (item.getRowText(), c.text);
        EXPECT_EQ (item.isMissing(), c.missing);
    }

    // The root shows a fixed title, whereas its children show a name, an id or a key.
    TreeItem top (root(), editor().getUndoManager());
    EXPECT_EQ (top.getRowText(), "Custom Plugin Menu");
}

TEST_F (CustomPluginMenuTest, AnUnknownPluginIsFadedAndARowWithoutIconStartsItsTextAtTheLeft)
{
    // Gamma (LV2, known): no icon, full ink; the same text as an unknown key: faded.
    root().addChild (pluginNode (key ("Gamma")), -1, nullptr);
    root().addChild (pluginNode ("Gamma"), -1, nullptr);
    root().addChild (pluginNode (key ("Alpha")), -1, nullptr);

    const auto paintRow = [this] (int index)
    {
        // The image starts out transparent, so whatever has alpha afterwards was drawn by the
        // item. Index 0 is the known Gamma, 1 the unknown key and 2 Alpha with its icon.
        juce::Image image (juce::Image::ARGB, 200, 20, true);
        juce::Graphics g (image);
        rootItem().getSubItem (index)->paintItem (g, 200, 20);
        return image;
    };

    // Returns the strongest alpha and the leftmost drawn column. A blank 200-pixel image gives {
    // 0, 200 }, which fails the checks on strength as well as those on the left edge.
    const auto inkExtent = [] (const juce::Image& image)
    {
        int maxAlpha = 0, left = image.getWidth();

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (const int a = image.getPixelAt (x, y).getAlpha(); a > 0)
                {
                    maxAlpha = std::max (maxAlpha, a);
                    left = std::min (left, x);
                }

        return std::pair<int, int> { maxAlpha, left };
    };

    const auto [knownAlpha, knownLeft] = inkExtent (paintRow (0));
    const auto [missingAlpha, missingLeft] = inkExtent (paintRow (1));
    const auto [iconAlpha, iconLeft] = inkExtent (paintRow (2));

    EXPECT_GT (knownAlpha, 200);
    // With a known row at full alpha, 255, the unknown one has to stay below 102. The next check
    // makes sure that it is faint and not missing altogether.
    EXPECT_LT (missingAlpha, 0.4 * knownAlpha);
    EXPECT_GT (missingAlpha, 0);
    EXPECT_LE (knownLeft, 3);                // the text from x 0
    EXPECT_LE (missingLeft, 3);
    EXPECT_GE (iconLeft, 4);                 // the icon inset by 5 pixels
    EXPECT_GT (iconAlpha, 200);
}

TEST_F (CustomPluginMenuTest, TableRowsDroppedOnAFolderBecomePluginItemsInTheDragListsOrderAndUndoTakesThemOut)
{
    auto folder = folderNode ("Favourites", "abcdef");
    // This child makes the insert index matter, and its key belongs to no known plug-in, which the
    // counts further down depend on.
    folder.addChild (pluginNode ("kept"), -1, nullptr);
    root().addChild (folder, -1, nullptr);
    auto* folderItem = itemFor (folder);
    ASSERT_NE (folderItem, nullptr);

    // The table's drag list holds the selected rows last first.
    juce::ReferenceCountedObjectPtr<PluginDragList> list (new PluginDragList());
    list->keys = { key ("Gamma"), key ("Beta"), key ("Alpha") };
    // The description carries the list of keys and the source component is the table's list box.
    // The var shares ownership of the list with the pointer above.
    const juce::DragAndDropTarget::SourceDetails fromTable (juce::var (list.get()), &page->getListComponent().getTableListBox(), {});

    EXPECT_TRUE (folderItem->isInterestedInDragSource (fromTable));
    // Index 1 is just after "kept". Each key goes in behind the one before, at 1, 2 and 3;
    // inserting all of them at 1 would turn the list round.
    folderItem->itemDropped (fromTable, 1);
    EXPECT_EQ (keysOf (folder), texts ({ "PLUGIN:kept", "PLUGIN:" + key ("Gamma"), "PLUGIN:" + key ("Beta"),
                                                     "PLUGIN:" + key ("Alpha") }));

    // A plug-in item takes no drops.
    auto* pluginItem = itemFor (folder.getChild (1));
    ASSERT_NE (pluginItem, nullptr);
    EXPECT_FALSE (pluginItem->isInterestedInDragSource (fromTable));

    // The plug-in selector's custom menu is built from the same tree.
    library->customMenuTree.getChildWithProperty ("idString", "abcdef").setProperty ("name", "Mine", nullptr);
    EXPECT_EQ (folder["name"].toString(), "Mine");
    const auto tree = createPluginTreeFromLibrary (*library);
    ASSERT_EQ (tree->subFolders.size(), 1);
    // The folder has four children but the menu gets three plug-ins: "kept" matches nothing in the
    // library and is left out.
    EXPECT_EQ (tree->subFolders[0]->plugins.size(), 3);

    // The tree is written to the user settings, and one undo takes the whole drop out.
    editor().getFlusher()->timerCallback();
    auto* stored = UserSettings::getInstance().getSettingElement (PluginLibrary::customMenuSettingName);
    ASSERT_NE (stored, nullptr);
    // Storing, unlike the menu, keeps the unknown key: "kept" and the three dropped plug-ins make
    // four.
    EXPECT_EQ (juce::ValueTree::fromXml (*stored).getChild (0).getNumChildren(), 4);

    // "kept" and the renaming were done without an undo manager, so the drop is what this undo
    // finds, and one step removes all three.
    ASSERT_TRUE (editor().getUndoManager().undo());
    EXPECT_EQ (keysOf (folder), texts ({ "PLUGIN:kept" }));
}

TEST_F (CustomPluginMenuTest, SelectedItemsDraggedWithinTheTreeMoveButAFolderNeverIntoItself)
{
    auto effects = folderNode ("Effects", "000001");
    auto inner = folderNode ("Inner", "000002");
    effects.addChild (inner, -1, nullptr);
    root().addChild (effects, -1, nullptr);
    root().addChild (pluginNode (key ("Alpha")), -1, nullptr);
    root().addChild (pluginNode (key ("Beta")), -1, nullptr);

    // What moves is the view's selection, not the description: this same "PLUGIN" source is used
    // below while a folder is selected.
    const juce::DragAndDropTarget::SourceDetails fromTree (juce::var ("PLUGIN"), &editor().treeView, {});

    // Both plug-ins into the inner folder, keeping their order.
    itemFor (root().getChild (1))->setSelected (true, true);
    itemFor (root().getChild (2))->setSelected (true, false);
    // Starts a transaction for the move, so that the single undo at the end takes back both
    // plug-ins together.
    editor().getUndoManager().beginNewTransaction();
    itemFor (inner)->itemDropped (fromTree, 0);
    EXPECT_EQ (keysOf (inner), texts ({ "PLUGIN:" + key ("Alpha"), "PLUGIN:" + key ("Beta") }));
    EXPECT_EQ (root().getNumChildren(), 1);

    // The outer folder dropped onto its own inner folder stays where it is.
    itemFor (effects)->setSelected (true, true);
    // Carrying out this move would make the folder its own descendant and cut the pair off from
    // the root.
    itemFor (inner)->itemDropped (fromTree, 0);
    EXPECT_EQ (effects.getParent(), root());
    EXPECT_EQ (inner.getParent(), effects);

    // This undo reaches back past the refused drop to the move, so the refusal left nothing to
    // undo. Both plug-ins return to their old places behind the folder.
    ASSERT_TRUE (editor().getUndoManager().undo());
    EXPECT_EQ (keysOf (root()), texts ({ "FOLDER:000001", "PLUGIN:" + key ("Alpha"), "PLUGIN:" + key ("Beta") }));
    EXPECT_EQ (inner.getNumChildren(), 0);
}

TEST_F (CustomPluginMenuTest, TreeItemsDroppedOnATagTargetTagThePluginsAmongThem)
{
    // Some plug-in must already have the tag for the menu to offer it; Beta has it while Alpha,
    // the one to be dropped, does not.
    library->findPlugin (key ("Beta")).setProperty (ModelIds::tags, "warm", nullptr);
    auto folder = folderNode ("Effects", "000001");
    folder.addChild (pluginNode (key ("Alpha")), -1, nullptr);
    root().addChild (folder, -1, nullptr);

    auto& add = page->getAddTagTarget();
    const juce::DragAndDropTarget::SourceDetails fromTree (juce::var ("FOLDER"), &editor().treeView, {});
    EXPECT_TRUE (add.isInterestedInDragSource (fromTree));

    // A folder and the plug-in inside it: only the plug-in is tagged.
    itemFor (folder)->setSelected (true, true);
    itemFor (folder.getChild (0))->setSelected (true, false);
    // The answer has to be ready before the drop, because the menu is shown and answered during
    // itemDropped.
    responder.menuTextAnswers = { "warm" };
    add.itemDropped (fromTree);
    ASSERT_EQ (responder.menusShown.size(), 1u);
    // Joined with bars, the menu reads as three entries, the middle one having no text.
    EXPECT_EQ (responder.menusShown[0].joinIntoString ("|"), "warm||New Tag");
    EXPECT_EQ (library->findPlugin (key ("Alpha"))[ModelIds::tags].toString(), "warm");

    // Only a folder: the menu shows all the same and the choice changes nothing.
    itemFor (folder)->setSelected (true, true);
    responder.menuTextAnswers = { "warm" };
    page->getRemoveTagTarget().itemDropped (fromTree);
    ASSERT_EQ (responder.menusShown.size(), 2u);
    // Both plug-ins have the tag "warm" by now, yet it is not offered: the remove menu goes by the
    // dropped items, and a folder alone brings no plug-in.
    EXPECT_EQ (responder.menusShown[1].joinIntoString ("|"), "No Tags to Remove");
    EXPECT_EQ (library->findPlugin (key ("Alpha"))[ModelIds::tags].toString(), "warm");
}

TEST_F (CustomPluginMenuTest, TheRowShowsTheEditorBesideTheTableAndTheFooterGoesWithACustomSelector)
{
    auto& set = page->getPropertySet();
    auto* row = dynamic_cast<ButtonPropertyComp*> (set.findProperty ("Show Custom Menu Editor"));
    ASSERT_NE (row, nullptr);
    EXPECT_TRUE (row->isEnabled());
    EXPECT_FALSE (page->getMenuEditorFrame().isVisible());
    EXPECT_EQ (page->getListComponent().getBounds(), juce::Rectangle<int> (10, 10, 880, 340));

    // A click on the row: stored, and the editor takes 300 pixels at the table's right.
    row->getEditor()->triggerClick();
    // triggerClick posts its click as a message, so the loop has to run before the setting can
    // change.
    ASSERT_TRUE (dispatchUntil ([] { return UserSettings::getInstance().getString ("showCustomEditor") == "1"; }, 5000));
    EXPECT_TRUE (page->getMenuEditorFrame().isVisible());
    // The frame spans x 598 to 894, which leaves 8 pixels to the table's new right edge at 590 and
    // 6 to the page's edge.
    EXPECT_EQ (page->getMenuEditorFrame().getBounds(), juce::Rectangle<int> (598, 6, 296, 316));
    EXPECT_EQ (page->getListComponent().getBounds(), juce::Rectangle<int> (10, 10, 580, 340));
    EXPECT_EQ (page->getMenuEditorFrame().getContentComponent(), page->getMenuEditor());

    // The footer asks for a custom selector until one is chosen.
    EXPECT_TRUE (editor().footerLabel.isVisible());
    page->setProperty ("Plugin Selector", "Custom popup tree");
    EXPECT_FALSE (editor().footerLabel.isVisible());
    page->setProperty ("Plugin Selector", "Popup menu");
    EXPECT_TRUE (editor().footerLabel.isVisible());

    // Painted: the empty tree's text shows inside the frame, the table's side is the page's.
    const auto shot = page->createComponentSnapshot (page->getLocalBounds());
    const auto frame = page->getMenuEditorFrame().getBounds();
    // Takes a pixel at x 595, y 324, in the gap between table and frame and just below the frame,
    // as the page's plain colour.
    const auto background = shot.getPixelAt (frame.getX() - 3, frame.getBottom() + 2);
    EXPECT_TRUE (editor().getEmptyLabel().isVisible());
    int unlike = 0;
    // The area is 276 by 120 pixels from (608, 16), clear of the frame's border. A difference in
    // brightness above 0.15 counts as text, so slight changes of shade do not.
    const auto area = frame.reduced (10).withHeight (120);

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (std::abs (shot.getPixelAt (x, y).getPerceivedBrightness() - background.getPerceivedBrightness()) > 0.15f)
                ++unlike;

    EXPECT_GT (unlike, 200);

    // Setting the property to false undoes what the click did: the frame goes and the table gets
    // its 300 pixels back.
    page->setProperty ("Show Custom Menu Editor", false);
    EXPECT_FALSE (page->getMenuEditorFrame().isVisible());
    EXPECT_EQ (page->getListComponent().getBounds(), juce::Rectangle<int> (10, 10, 880, 340));
}
