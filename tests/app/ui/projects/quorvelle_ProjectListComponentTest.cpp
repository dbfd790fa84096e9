// The projects tree against the real project manager: what it shows of the list, how it
// follows changes, its menus, sorting, dragging, selection and layout.

#include "quorvelle_ProjectTreeTestSupport.h"

#include <ui/projects/ProjectFolderActions.h>
#include <ui/projects/SearchComponent.h>
#include <ui/ColourScheme.h>
#include "ui/quorvelle_LookAndFeelTestSupport.h"

using namespace quorvelle_app_test;
using namespace quorvelle_engine;
using namespace ProjectListClasses;

namespace
{
    // The shared fixture as it is, under a name of its own so that these tests form their own
    // suite.
    class ProjectListComponentTest  : public ProjectTreeTest {};

    // Builds a single click, without dragging, at the top left corner of the target. Handing it to
    // a node's itemClicked() tests the reaction to a click without a real mouse or hit testing.
    juce::MouseEvent makeClick (juce::Component& target, juce::ModifierKeys mods)
    {
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        return juce::MouseEvent (source, {}, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &target, &target,
                                 juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 1, false);
    }

    const juce::ModifierKeys rightClick (juce::ModifierKeys::rightButtonModifier);
    const juce::ModifierKeys leftClick (juce::ModifierKeys::leftButtonModifier);

    bool isItemEnabled (const juce::PopupMenu& menu, const juce::String& text)
    {
        // The `true` makes the iterator go into sub-menus too, so an item is found at whatever
        // depth it sits.
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
            if (it.getItem().text == text)
                return it.getItem().isEnabled;

        // A missing item is recorded as a failure of its own. Returning false alone would let a
        // check that the item is disabled pass when it isn't there at all.
        ADD_FAILURE() << "no menu item " << text;
        return false;
    }
}

TEST_F (ProjectListComponentTest, ShowsTheTopFoldersByTheirOwnNamesAndHidesTheTemporaryFolder)
{
    // Whatever the list stored as names, the two top folders keep their own.
    manager->getActiveProjectsNode().setProperty (ModelIds::name, "Renamed", nullptr);
    manager->getLibraryProjectsNode().setProperty (ModelIds::name, "Other", nullptr);
    auto temp1 = addFolder (manager->getTempProjectsNode(), "Hidden scratch");
    juce::ignoreUnused (temp1);

    auto songs = addFolder (manager->getLibraryProjectsNode(), "Songs");
    addProject ("Demo", songs);
    list().refreshAllNodes();

    // Two spaces of indentation stand for one level of depth. "Hidden scratch" must not show up
    // anywhere, nor the temporary folder that holds it.
    EXPECT_EQ (describeTree(), juce::StringArray ({ "Active Projects", "Library Projects", "  Songs", "    Demo" }));
}

TEST_F (ProjectListComponentTest, AnEntryWhoseFileIsGoneIsShownDimmedAndADamagedOneIsLeftOut)
{
    auto good = addProject ("Good");
    ASSERT_NE (good, nullptr);

    // An entry whose file is gone, and one whose file is not a project.
    auto active = manager->getActiveProjectsNode();
    const auto gone = temp.folder.getChildFile ("Gone").getChildFile ("Gone.quorvelle");
    const auto damaged = temp.folder.getChildFile ("Damaged").getChildFile ("Damaged.quorvelle");
    damaged.getParentDirectory().createDirectory();
    ASSERT_TRUE (damaged.replaceWithText ("this is not a project file"));

    // The entries are put into the tree by hand, so no loading step gets the chance to turn down a
    // missing or damaged file first.
    for (auto& f : { gone, damaged })
    {
        juce::ValueTree node (ModelIds::PROJECT);
        node.setProperty (ModelIds::file, f.getFullPathName(), nullptr);
        node.setProperty (ModelIds::uid, juce::Uuid().toString(), nullptr);
        active.appendChild (node, nullptr);
    }

    // The missing project appears under its file name, extension included, whereas "Good" appears
    // under its project name. The damaged one has no row although its entry is in the list.
    EXPECT_EQ (describeTree(), juce::StringArray ({ "Active Projects", "  Good", "  Gone.quorvelle", "Library Projects" }));

    auto* missing = nodeFor<MissingProjectNode> (active.getChild (1));
    // Child 1 of the list is "Gone": "Good" is 0, and the damaged file is 2.
    ASSERT_NE (missing, nullptr);
    // Half the alpha of the normal text, rounded to a whole number: an alpha of 200 would become
    // 100.
    EXPECT_EQ (missing->getTextColour().getAlpha(), (juce::uint8) juce::roundToInt (schemeColours.schemeTextColour.getAlpha() * 0.5f));
    EXPECT_TRUE (missing->getTooltip().startsWith ("Project file missing"));

    // Its only command takes it out of the list; the good project stays.
    responder.menuAnswers = { 1 };
    // `missing` must not be used after this, since the chosen command removes the entry it stands
    // for.
    missing->itemClicked (makeClick (list().getTree(), rightClick));
    ASSERT_EQ (responder.menusShown.size(), 1u);
    EXPECT_EQ (responder.menusShown[0], juce::StringArray ({ "Close this project" }));
    EXPECT_EQ (describeTree(), juce::StringArray ({ "Active Projects", "  Good", "Library Projects" }));
    EXPECT_TRUE (damaged.existsAsFile());
}

TEST_F (ProjectListComponentTest, FollowsTheListAsFoldersAreAddedRenamedAndRemoved)
{
    auto active = manager->getActiveProjectsNode();
    addProject ("Alpha");

    manager->createNewFolder (active, "Mixes");
    // "Mixes" was made after "Alpha" and still comes first, so a new folder is put ahead of the
    // projects.
    EXPECT_EQ (describeTree(), juce::StringArray ({ "Active Projects", "  Mixes", "  Alpha", "Library Projects" }));

    // A second tab shows the same list and follows it too.
    ProjectTab other;
    auto mixes = active.getChild (0);
    mixes.setProperty (ModelIds::name, "Final mixes", nullptr);
    EXPECT_EQ (describeTree(), juce::StringArray ({ "Active Projects", "  Final mixes", "  Alpha", "Library Projects" }));
    // Compared with the first tab's description, so both trees have to have followed the same
    // rename.
    EXPECT_EQ (describe (other.getProjectList()->getRootNode()), describeTree());

    manager->deleteFolder (mixes);
    EXPECT_EQ (describeTree(), juce::StringArray ({ "Active Projects", "  Alpha", "Library Projects" }));
}

TEST_F (ProjectListComponentTest, SortingPutsFoldersByNameBeforeProjectsByName)
{
    auto active = manager->getActiveProjectsNode();
    // Folders and projects are added alternately and out of order, so neither the grouping nor the
    // names are right before the sort.
    addProject ("zebra");
    addFolder (active, "b");
    addProject ("Apple");
    addFolder (active, "A");

    auto* node = nodeFor<FolderNode> (active);
    ASSERT_NE (node, nullptr);
    // 10 is the id of the sort command in the folder's menu; calling it directly skips showing the
    // menu.
    node->performMenuItem (10);

    EXPECT_EQ (describeTree(), juce::StringArray ({ "Active Projects", "  A", "  b", "  Apple", "  zebra", "Library Projects" }));
}

TEST_F (ProjectListComponentTest, TheTopFoldersCannotBeDeletedOrDraggedButTheirSubFoldersCan)
{
    auto active = manager->getActiveProjectsNode();
    auto sub = addFolder (active, "Sub");
    auto p = addProject ("Song", sub);

    auto* top = nodeFor<FolderNode> (active);
    auto* subNode = nodeFor<FolderNode> (sub);
    ASSERT_NE (top, nullptr);
    ASSERT_NE (subNode, nullptr);

    EXPECT_FALSE (isItemEnabled (top->createMenu(), "Delete folder"));
    EXPECT_TRUE (isItemEnabled (subNode->createMenu(), "Delete folder"));
    // A void description tells JUCE's tree view that the item can't be dragged.
    EXPECT_TRUE (top->getDragSourceDescription().isVoid());
    EXPECT_EQ (subNode->getDragSourceDescription(), juce::var (NodeBase::dragDescription));
    EXPECT_EQ (ProjectListComponent::findNodeForProject (&list().getRootNode(), *p)->getDragSourceDescription(),
               juce::var (NodeBase::dragDescription));

    // Deleting the folder, once confirmed, takes only the list entry: the project's file stays.
    const auto projectFile = p->getProjectFile();
    // Drops the test's reference before the folder with the project in it is taken from the list.
    p = nullptr;
    responder.okCancelAnswers = { true };
    // Id 8 is the "Delete folder" command. The node goes away with its folder, so `subNode` is not
    // used afterwards.
    subNode->performMenuItem (8);
    ASSERT_EQ (responder.boxes.size(), 1u);
    EXPECT_EQ (responder.boxes[0].title, "Delete folder");
    EXPECT_EQ (describeTree(), juce::StringArray ({ "Active Projects", "Library Projects" }));
    EXPECT_TRUE (projectFile.existsAsFile());
}

TEST_F (ProjectListComponentTest, DropsMoveNodesIntoFoldersButNeverIntoThemselvesOrOntoProjects)
{
    auto active = manager->getActiveProjectsNode();
    auto library = manager->getLibraryProjectsNode();
    auto outer = addFolder (active, "Outer");
    auto inner = addFolder (outer, "Inner");
    auto song = addProject ("Song");
    auto other = addProject ("Other");
    list().refreshAllNodes();

    auto& tree = list().getTree();
    // The description is the same fixed value for all nodes and doesn't say what is being dragged.
    // The drop moves the nodes selected in the tree, so the tests select before they drop.
    juce::DragAndDropTarget::SourceDetails drag (juce::var (NodeBase::dragDescription), &tree, {});

    // The second `true` deselects everything else first, so exactly this node is moved by the next
    // drop.
    auto select = [this] (const juce::ValueTree& state) { nodeFor<NodeBase> (state)->setSelected (true, true); };
    // Looks the node up anew on each use, because changes to the list can rebuild the nodes and
    // leave an old pointer dangling.
    auto songNode = [&] { return ProjectListComponent::findNodeForProject (&list().getRootNode(), *song); };

    // Projects take no drops; folders take only drags from the tree.
    EXPECT_FALSE (songNode()->isInterestedInDragSource (drag));
    EXPECT_TRUE (nodeFor<FolderNode> (library)->isInterestedInDragSource (drag));
    // The source is the same tree, but the description differs, and that alone must be enough to
    // turn the drag down.
    EXPECT_FALSE (nodeFor<FolderNode> (library)->isInterestedInDragSource ({ juce::var ("files"), &tree, {} }));

    // The project goes into the library folder at the drop position.
    addProject ("Kept", library);
    list().refreshAllNodes();
    songNode()->setSelected (true, true);
    // Index 0 puts "Song" ahead of "Kept"; had the position been ignored, it could have landed
    // behind it.
    nodeFor<FolderNode> (library)->itemDropped (drag, 0);
    EXPECT_EQ (describeTree(), juce::StringArray ({ "Active Projects", "  Outer", "    Inner", "  Other",
                                                    "Library Projects", "  Song", "  Kept" }));

    // A folder dropped into its own sub-folder, or onto itself, stays where it was.
    select (outer);
    nodeFor<FolderNode> (inner)->itemDropped (drag, 0);
    select (outer);
    nodeFor<FolderNode> (outer)->itemDropped (drag, 0);
    EXPECT_EQ (describeTree(), juce::StringArray ({ "Active Projects", "  Outer", "    Inner", "  Other",
                                                    "Library Projects", "  Song", "  Kept" }));

    // Moving a folder down within its own folder lands it where it was dropped.
    select (outer);
    // The index counts the children before the move. "Outer" is at 0 and "Other" at 1, so 2 means
    // after "Other". Taking "Outer" out shifts the rest down by one, and it has to go in at 1.
    nodeFor<FolderNode> (active)->itemDropped (drag, 2);
    EXPECT_EQ (describeTree(), juce::StringArray ({ "Active Projects", "  Other", "  Outer", "    Inner",
                                                    "Library Projects", "  Song", "  Kept" }));

    // The list that is saved holds the move.
    manager->saveList();
    manager->loadList();
    // Read from the list as loaded back, where "Song" must still be the first entry of the library
    // folder.
    EXPECT_EQ (manager->getLibraryProjectsNode().getChild (0)[ModelIds::file].toString(),
               song->getProjectFile().getFullPathName());
    juce::ignoreUnused (other);
}

TEST_F (ProjectListComponentTest, SelectingAProjectSelectsItAndShowsItInTheMediaListAgainOnEveryClick)
{
    auto song = addProject ("Song");
    auto folder = addFolder (manager->getActiveProjectsNode(), "Folder");
    auto* node = ProjectListComponent::findNodeForProject (&list().getRootNode(), *song);
    ASSERT_NE (node, nullptr);

    node->setSelected (true, true);
    auto* sm = tab->getSelectionManager();
    ASSERT_EQ (sm->getNumObjectsSelected(), 1);
    // The selection manager holds the project itself and not the tree node, so the selection
    // doesn't depend on a node that a rebuild deletes.
    EXPECT_EQ (sm->getSelectedObject (0), song.get());
    EXPECT_EQ (tab->getProjectShownInMediaList(), song);

    // Something else went into the media list; a click on the selected project shows it again.
    tab->clearMediaList();
    // The node is already selected, so selecting it again would change nothing. The click has to
    // bring the project back by itself.
    node->itemClicked (makeClick (list().getTree(), leftClick));
    EXPECT_EQ (tab->getProjectShownInMediaList(), song);
    EXPECT_TRUE (responder.menusShown.empty());

    // Rebuilding the whole tree keeps the project's entry selected.
    list().refreshAllNodes();
    // The old pointer is replaced because refreshAllNodes() rebuilt the tree; the node may be a
    // new object.
    node = ProjectListComponent::findNodeForProject (&list().getRootNode(), *song);
    ASSERT_NE (node, nullptr);
    EXPECT_TRUE (node->isSelected());

    // A folder node is itself the selection; the media list then shows no project.
    nodeFor<FolderNode> (folder)->setSelected (true, true);
    EXPECT_TRUE (sm->isSelected (nodeFor<FolderNode> (folder)));
    list().showSelectedProjectInMediaList();
    EXPECT_EQ (tab->getProjectShownInMediaList(), nullptr);
}

TEST_F (ProjectListComponentTest, ClosingAProjectFromItsMenuEmptiesTheMediaListAndTheListEntry)
{
    auto song = addProject ("Song");
    addProject ("Other");
    ASSERT_TRUE (list().selectProject (*song));
    ASSERT_EQ (tab->getProjectShownInMediaList(), song);

    auto* node = ProjectListComponent::findNodeForProject (&list().getRootNode(), *song);
    // 2 is the item's id, not its place: the item is at index 3 of the menu, as checked below.
    responder.menuAnswers = { 2 };
    node->itemClicked (makeClick (list().getTree(), rightClick));

    ASSERT_EQ (responder.menusShown.size(), 1u);
    EXPECT_EQ (responder.menusShown[0][3], "Close this project");
    EXPECT_EQ (tab->getProjectShownInMediaList(), nullptr);
    EXPECT_EQ (describeTree(), juce::StringArray ({ "Active Projects", "  Other", "Library Projects" }));
    EXPECT_TRUE (song->getProjectFile().existsAsFile());
    // A closed project can be found again among the recent ones.
    EXPECT_TRUE (manager->getRecentProjects (true).contains ("Song"));
}

TEST_F (ProjectListComponentTest, AProjectWhoseEditRefusesToCloseStaysListedAndShownInTheMediaList)
{
    auto song = addProject ("Song");
    ASSERT_TRUE (list().selectProject (*song));
    ASSERT_EQ (tab->getProjectShownInMediaList(), song);

    // An edit tab of the project whose "Closing Edit" question was cancelled.
    auto previous = ProjectManager::getCallouts().closeEditsOfProject;
    // Returning false stands for an edit that wouldn't close, which must stop the project from
    // being closed.
    ProjectManager::getCallouts().closeEditsOfProject = [] (Project&) { return false; };

    auto* node = ProjectListComponent::findNodeForProject (&list().getRootNode(), *song);
    ASSERT_NE (node, nullptr);
    responder.menuAnswers = { 2 };
    node->itemClicked (makeClick (list().getTree(), rightClick));
    // The callouts are shared by the whole program, so the old one is put back before the
    // assertions below, which could leave the test early.
    ProjectManager::getCallouts().closeEditsOfProject = previous;

    ASSERT_EQ (responder.menusShown.size(), 1u);
    EXPECT_EQ (responder.menusShown[0][3], "Close this project");
    EXPECT_EQ (tab->getProjectShownInMediaList(), song);
    EXPECT_EQ (describeTree(), juce::StringArray ({ "Active Projects", "  Song", "Library Projects" }));
    // A project that was not closed must not be recorded as a recent one either.
    EXPECT_FALSE (manager->getRecentProjects (true).contains ("Song"));
}

TEST_F (ProjectListComponentTest, AMenuItemChosenWhileTheListIsBuiltAgainActsOnTheEntryItWasChosenFor)
{
    auto song = addProject ("Song");
    auto* node = ProjectListComponent::findNodeForProject (&list().getRootNode(), *song);
    ASSERT_NE (node, nullptr);

    // While the menu shows, another project joins the list: the folder builds its nodes
    // again, the one clicked among them.
    const juce::WeakReference<NodeBase> clicked (node);
    // Runs between the click and the choice, which is exactly when the clicked node can be deleted
    // under its own menu handler.
    responder.whileMenuShows = [this] { addProject ("Other"); };
    responder.menuAnswers = { 2 };
    node->itemClicked (makeClick (list().getTree(), rightClick));
    responder.whileMenuShows = nullptr;

    ASSERT_EQ (responder.menusShown.size(), 1u);
    EXPECT_EQ (responder.menusShown[0][3], "Close this project");
    // Makes sure the nodes really were rebuilt. If the clicked one had survived, the test would
    // pass without having tried the case it is about.
    EXPECT_EQ (clicked.get(), nullptr) << "the list did not build its nodes again";
    // "Song" is gone and "Other" stays, so the command went to the entry that was clicked and not
    // to whatever took its place.
    EXPECT_EQ (describeTree(), juce::StringArray ({ "Active Projects", "  Other", "Library Projects" }));
    EXPECT_TRUE (song->getProjectFile().existsAsFile());
}

TEST_F (ProjectListComponentTest, AFolderMenuOffersRecentProjectsAndLoadsTheChosenOne)
{
    auto song = addProject ("Song");
    const auto file = song->getProjectFile();
    song = nullptr;
    // Taking the project off the list is what puts it among the recent ones offered by the menu.
    manager->removeProjectFromList (file);

    auto library = manager->getLibraryProjectsNode();
    auto* node = nodeFor<FolderNode> (library);
    ASSERT_NE (node, nullptr);

    // 100 is the id of the first recent project in the menu.
    responder.menuAnswers = { 100 };
    node->itemClicked (makeClick (list().getTree(), rightClick));
    ASSERT_EQ (responder.menusShown.size(), 1u);
    EXPECT_TRUE (responder.menusShown[0].contains ("Song"));
    // The project was in the active folder before; it now appears under the library, because that
    // is the folder whose menu was used.
    EXPECT_EQ (describeTree(), juce::StringArray ({ "Active Projects", "Library Projects", "  Song" }));
}

TEST_F (ProjectListComponentTest, GivesTheSearchBoxTheBottomAndTheTreeTheRest)
{
    // At a height of 300 the search box starts at 300 - 6 - 30 = 264, and the tree runs from 8 to
    // 6 pixels above it, 250 high. At 50 nothing is left for the tree. At 42 its height would be
    // negative and is held at 0. At 30 the box stays at 6 and shrinks to 30 - 12 = 18.
    struct Case { int height; juce::Rectangle<int> search, tree; };

    const Case cases[] = {
        { 300, { 6, 264, 288, 30 }, { 8, 8, 284, 250 } },
        { 50,  { 6, 14, 288, 30 },  { 8, 8, 284, 0 } },
        { 42,  { 6, 6, 288, 30 },   { 8, 8, 284, 0 } },
        { 30,  { 6, 6, 288, 18 },   { 8, 8, 284, 0 } },
    };

    for (auto& c : cases)
    {
        list().setSize (300, c.height);
        EXPECT_EQ (list().getSearchComponent()->getBounds(), c.search) << c.height;
        EXPECT_EQ (list().getTree().getBounds(), c.tree) << c.height;
    }
}

TEST_F (ProjectListComponentTest, PaintsTheSelectedProjectsNameInTheTree)
{
    auto song = addProject ("Song");
    ASSERT_TRUE (list().selectProject (*song));

    auto& tree = list().getTree();
    // The tree lays its rows out through the message loop. Read too early, the row's position
    // would not be the final one.
    ASSERT_TRUE (waitForTreeRows());
    auto* node = ProjectListComponent::findNodeForProject (&list().getRootNode(), *song);
    const auto row = node->getItemPosition (true);   // relative to the tree's viewport

    // Cleared to transparent, so that a pixel with any alpha can only come from painting. The
    // count of the empty rows relies on this.
    juce::Image image (juce::Image::ARGB, tree.getWidth(), tree.getHeight(), true);
    {
        // The inner block ends the Graphics object, and with it the drawing, before pixels are
        // read from the image.
        juce::Graphics g (image);
        tree.paintEntireComponent (g, false);
    }

    // Text on the project's row in the selected text colour, nothing on the empty rows
    // below the last node.
    const auto ink = schemeColours.glow;
    int onRow = 0, below = 0;

    // Held to the tree's width, as a row may reach beyond the visible part.
    for (int x = row.getX(); x < std::min (tree.getWidth(), row.getRight()); ++x)
    {
        for (int y = row.getY(); y < row.getBottom(); ++y)
            if (coloursMatch (image.getPixelAt (x, y), ink, 40))
                ++onRow;

        // "Library Projects" follows directly below "Song", so two rows are skipped and the third
        // is examined. With rows of 20 pixels and a row bottom of 40, that is y 80 to 100, cut off
        // at the tree's height.
        for (int y = row.getBottom() + row.getHeight() * 2; y < row.getBottom() + row.getHeight() * 3 && y < tree.getHeight(); ++y)
            if (image.getPixelAt (x, y).getAlpha() > 0)
                ++below;
    }

    EXPECT_GT (onRow, 20) << row.toString();
    EXPECT_EQ (below, 0);
}
