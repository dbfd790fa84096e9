// The projects tree of the Projects tab.

#include "ProjectListComponent.h"
#include "ProjectFolderActions.h"
#include "SearchComponent.h"
#include "ProjectNodePanels.h"
#include "../../misc/Launcher.h"
#include "../../import/Import.h"
#include "import/RelinkLostFilesComponent.h"
#include "../mainwindow/MainWindowContent.h"
#include "../mainwindow/ProjectTab.h"
#include "../PredefinedGraphics.h"
#include "../QuorvelleLookAndFeel.h"
#include "../ColourScheme.h"
#include "../../misc/Mods.h"
#include "../../misc/UIInteraction.h"

#include <quorvelle_engine/project/quorvelle_ProjectManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

using namespace quorvelle_engine;

namespace
{
    // The panels the properties panel shows for the nodes, registered with the tree that
    // makes them.
    const SelectableClass::ClassInstance<MissingProjectNodeSelectableClass, ProjectListClasses::MissingProjectNode> missingProjectPanel;
    const SelectableClass::ClassInstance<FolderNodeSelectableClass, ProjectListClasses::FolderNode> folderPanel;
    const SelectableClass::ClassInstance<ProjectNodeSelectableClass, ProjectListClasses::ProjectNode> projectNodePanel;
}

namespace ProjectListClasses
{

/** The file of a list node that names a usable project file; an empty file otherwise. */
static juce::File getUsableProjectFile (const juce::ValueTree& node)
{
    const auto path = node[ModelIds::file].toString();

    // juce::File's path constructor expects an absolute path, so an empty or relative one, such as
    // "songs/a.quorvelle", is turned away before a File is made from it. Callers compare the
    // result with juce::File() to learn that there is nothing to open; a path that names a
    // directory ends the same way, through existsAsFile.
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return {};

    const juce::File f (path);
    return f.existsAsFile() ? f : juce::File();
}

// Gives null while the item is in no view, or in a view that no ProjectListComponent holds, so
// callers must test the result.
static ProjectListComponent* findListComponent (juce::TreeViewItem& item)
{
    if (auto* view = item.getOwnerView())
        return view->findParentComponentOfClass<ProjectListComponent>();

    return nullptr;
}

//==============================================================================
NodeBase::NodeBase (const juce::ValueTree& s, SelectionManager& sm)
    : state (s), selectionManager (sm)
{
    state.addListener (this);
    setLinesDrawnForSubItems (false);
}

// Listeners of the Selectable are told first, while state and the other members still exist. The
// tree listener is removed from the same ValueTree object it was added to.
NodeBase::~NodeBase()
{
    notifyListenersOfDeletion();
    state.removeListener (this);
}

// JUCE identifies an item by this name among its siblings, for example when openness is saved and
// restored. It comes from the list entry, so it outlives a rebuild that replaces the node.
juce::String NodeBase::getUniqueName() const
{
    return state[ModelIds::uid].toString();
}

const juce::Path* NodeBase::getIcon()
{
    return &PredefinedGraphics::getInstance().folder;
}

juce::Colour NodeBase::getTextColour()
{
    return isSelected() ? schemeColours.glow : schemeColours.schemeTextColour;
}

// Both the type and the parent count: an ACTIVE or LIBRARY node anywhere but directly under ROOT
// is an ordinary folder here.
bool NodeBase::isTopLevelFolder() const
{
    const auto parent = state.getParent();
    return parent.hasType (ModelIds::ROOT) && (state.hasType (ModelIds::ACTIVE) || state.hasType (ModelIds::LIBRARY));
}

void NodeBase::paintItem (juce::Graphics& g, int width, int height)
{
    if (isSelected())
        if (auto* lf = dynamic_cast<QuorvelleLookAndFeel*> (&getOwnerView()->getLookAndFeel()))
            lf->drawColouredPanel (g, { 0, 0, width, height }, schemeColours.light.withAlpha (0.5f));

    g.setColour (getTextColour());

    // Here d is the width still free, with 2 pixels kept at either side, and start is where the
    // next part is drawn. For a row of 200 by 20 with an icon, d is 196, the icon takes 20, and
    // the text runs from x = 26 for 172 pixels, ending at 198. The max calls keep a very narrow
    // row from giving negative sizes.
    int d = std::max (width - 4, 0);
    int start = 2;

    if (auto* icon = getIcon())
    {
        const int side = std::min (height, d);
        g.fillPath (*icon, icon->getTransformToScaleToFit (juce::Rectangle<float> (3.0f, 1.0f, (float) std::max (side - 2, 0),
                                                                                   (float) std::max (height - 2, 0)), true));
        start = side + 2;
        d -= side;
    }

    juce::Font font (height * 0.7f);

    if (isSelected())
        font = font.boldened();

    g.setFont (font);
    g.drawText (getSelectableDescription(), start + 4, 0, std::max (d - 4, 0), height,
                juce::Justification::centredLeft, true);
}

// Here the node itself goes into the selection, which is how folders and missing projects get
// their panels. ProjectNode overrides this and selects its project instead.
void NodeBase::itemSelectionChanged (bool isNowSelected)
{
    if (isNowSelected)
        selectionManager.select (this, true);
    else
        selectionManager.deselect (this);
}

// An empty var tells the tree view that the item cannot be dragged. ACTIVE and LIBRARY nodes get
// it because of their type, while a project whose file is missing is still of type PROJECT and can
// be moved like the others.
juce::var NodeBase::getDragSourceDescription()
{
    if ((state.hasType (ModelIds::PROJECT) || state.hasType (ModelIds::FOLDER)) && ! isTopLevelFolder())
        return dragDescription;

    return {};
}

void NodeBase::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // A folder renamed through its panel shows its new name at once.
    if (tree == state && property == ModelIds::name)
    {
        changed();

        // A tree item is not a component and cannot repaint as one, so the view is asked to. There
        // is no view while the node is outside a tree.
        if (auto* view = getOwnerView())
            view->repaint();
    }
}

//==============================================================================
FolderNode::~FolderNode()
{
    // Deletes the child nodes while this node's members still exist. Left to the TreeViewItem
    // base, they would go only after NodeBase's state and project had been destroyed.
    clearSubItems();
}

void FolderNode::itemOpennessChanged (bool isNowOpen)
{
    if (isNowOpen)
        refreshSubItems();
}

juce::String FolderNode::getTooltip()
{
    return TRANS("Click to open or create projects") + "$activeprojectsnode";
}

// Deletes the child nodes and makes new ones from the list entries, so any pointer to a node below
// this one is invalid afterwards. A closed folder is left empty and is filled by
// itemOpennessChanged when it opens.
void FolderNode::refreshSubItems()
{
    clearSubItems();

    if (! isOpen())
        return;

    // Without a manager the folders and the missing projects are still built, but no project can
    // be opened, so entries with a usable file get no node.
    auto* manager = ProjectManager::getInstance();
    const auto temp = manager != nullptr ? manager->getTempProjectsNode() : juce::ValueTree();

    for (auto child : state)
    {
        if (temp.isValid() && child == temp)
            continue;

        // Goes by type alone, so a TEMP child of the root stays hidden even when the manager is
        // absent or names another node. Deeper down, only the manager's own temporary node is left
        // out.
        if (child.hasType (ModelIds::TEMP) && state.hasType (ModelIds::ROOT))
            continue;

        if (child.hasType (ModelIds::PROJECT))
        {
            const auto file = getUsableProjectFile (child);

            if (file == juce::File())
            {
                // The path is kept only to name the row. A path that is not absolute gives an
                // empty File, and so a row without text that can still be closed from its menu.
                addSubItem (new MissingProjectNode (child, selectionManager, juce::File::isAbsolutePath (child[ModelIds::file].toString())
                                                                                ? juce::File (child[ModelIds::file].toString())
                                                                                : juce::File()));
            }
            else if (manager != nullptr)
            {
                // An entry whose file will not open as a project is not shown.
                if (auto p = manager->getProjectForNode (child))
                    addSubItem (new ProjectNode (child, selectionManager, p));
            }
        }
        else
        {
            // Whatever is not a PROJECT is shown as a folder. Adding an item that is open calls
            // its itemOpennessChanged, so one refresh fills the open folders below as well.
            addSubItem (new FolderNode (child, selectionManager));
        }
    }
}

// The two top-level folders are named by their type, in the user's language, and not by a stored
// name. Other children of the root fall through to the name property.
juce::String FolderNode::getSelectableDescription()
{
    if (state.getParent().hasType (ModelIds::ROOT))
    {
        if (state.hasType (ModelIds::ACTIVE))   return TRANS("Active Projects");
        if (state.hasType (ModelIds::LIBRARY))  return TRANS("Library Projects");
    }

    return state[ModelIds::name].toString();
}

// The ids are the contract with performMenuItem and follow no visual order. Ids from 100 up are
// reserved for recent projects, so a new fixed command needs an id below 100 that is not in use.
juce::PopupMenu FolderNode::createMenu()
{
    juce::PopupMenu m;
    m.addItem (2, TRANS("Create a new project") + "...");
    m.addItem (1, TRANS("Open a project or archive") + "...");
    m.addItem (9, TRANS("Open multiple projects") + "...");

    if (auto* manager = ProjectManager::getInstance())
    {
        const auto names = manager->getRecentProjects (true);

        if (! names.isEmpty())
        {
            juce::PopupMenu recent;

            // The id carries the position in the list: the fourth name gets 103, and
            // performMenuItem takes 100 off again to reach paths[3]. This relies on
            // getRecentProjects giving names and paths in the same order.
            for (int i = 0; i < names.size(); ++i)
                recent.addItem (100 + i, names[i]);

            m.addSubMenu (TRANS("Load recent project"), recent);
        }
    }

    m.addSeparator();
    m.addItem (10, TRANS("Sort"));
    m.addItem (7, TRANS("Create a new subfolder") + "...");
    m.addItem (8, TRANS("Delete folder"), ! isTopLevelFolder());
    return m;
}

void FolderNode::performMenuItem (int itemId)
{
    switch (itemId)
    {
        case 1:   ProjectFolderActions::loadProjectOrArchive (state); break;
        case 2:   ProjectFolderActions::createNewProjectInFolder (state); break;
        case 7:   ProjectFolderActions::createProjectFolder (state); break;
        // The menu greys this command out for a top-level folder; the test here covers callers
        // that pass the id directly.
        case 8:   if (! isTopLevelFolder()) ProjectFolderActions::deleteFolder (state); break;
        case 9:   ProjectFolderActions::loadLibraryProjects (state); break;
        // Refreshing the lists rebuilds this tree from its root and deletes this node, so it must
        // stay the last thing done here.
        case 10:  ProjectListComponent::sortFolder (state); refreshAllProjectLists(); break;

        default:
            if (itemId >= 100)
            {
                if (auto* manager = ProjectManager::getInstance())
                {
                    const auto paths = manager->getRecentProjects (false);

                    // The paths are fetched anew after the menu has closed, so the index is
                    // checked against the present length of the list. Loading may rebuild the tree
                    // too; what follows uses only p and a free function.
                    if (juce::isPositiveAndBelow (itemId - 100, paths.size()))
                        if (auto p = manager->loadProject (juce::File (paths[itemId - 100]), true, state, -1))
                            selectProjectInProjectList (p.get());
                }
            }
            break;
    }
}

void FolderNode::itemClicked (const juce::MouseEvent& e)
{
    if (! Mods::isPopupClick (e))
        return;

    // The command runs on the node that comes back, which need not be this one, and a dismissed
    // menu gives null. Nothing of this object is used after the menu.
    int result = 0;

    // The menu's command may rebuild the tree and delete this node: it runs last.
    if (auto* node = dynamic_cast<FolderNode*> (showMenuForThisEntry (createMenu(), result)))
        node->performMenuItem (result);
}

// Only the text is compared, so a drag from the projects tree of another window is accepted as
// well.
bool FolderNode::isInterestedInDragSource (const juce::DragAndDropTarget::SourceDetails& details)
{
    return details.description == juce::var (dragDescription);
}

void FolderNode::itemDropped (const juce::DragAndDropTarget::SourceDetails& details, int insertIndex)
{
    auto* view = dynamic_cast<juce::TreeView*> (details.sourceComponent.get());

    // The drag's source may be the tree view itself or a component inside it; both lead to the
    // view whose selection tells what is being dragged.
    if (view == nullptr && details.sourceComponent != nullptr)
        view = details.sourceComponent->findParentComponentOfClass<juce::TreeView>();

    if (view == nullptr)
        return;

    NodeBase* moved = nullptr;

    // Only the first selected node is moved, even when several are selected.
    for (int i = 0; i < view->getNumSelectedItems() && moved == nullptr; ++i)
        moved = dynamic_cast<NodeBase*> (view->getSelectedItem (i));

    if (moved == nullptr || moved == this || moved->isTopLevelFolder())
        return;

    // The list entry is held by value because taking it out of its parent rebuilds the old
    // parent's rows, which deletes the node that moved points to.
    auto movedState = moved->state;

    // A folder cannot be dropped into itself or into a folder below it, since that would cut the
    // branch off from the list and make it its own ancestor.
    if (movedState == state || state.isAChildOf (movedState))
        return;

    // With the children A, B, C, D, dropping A between C and D gives insert index 3. Once A is
    // out, that gap is at index 2, and the order becomes B, C, A, D.
    auto parent = movedState.getParent();

    // Moving down within the same folder: the insert index counts the moved node too.
    if (parent == state && parent.indexOf (movedState) < insertIndex)
        --insertIndex;

    parent.removeChild (movedState, nullptr);
    state.addChild (movedState, insertIndex, nullptr);

    if (auto* manager = ProjectManager::getInstance())
        manager->saveList();

    refreshAllProjectLists();
}

//==============================================================================
ProjectNode::ProjectNode (const juce::ValueTree& s, SelectionManager& sm, Project::Ptr p)
    : NodeBase (s, sm)
{
    project = std::move (p);
}

ProjectNode::~ProjectNode() = default;

const juce::Path* ProjectNode::getIcon()
{
    return &PredefinedGraphics::getInstance().stackedPages;
}

juce::String ProjectNode::getTooltip()
{
    return TRANS("Click to view the items in this project") + "$projecttreeitem";
}

juce::String ProjectNode::getSelectableDescription()
{
    return project != nullptr ? project->getName() : juce::String();
}

// Selects the project, not the node. The media list is then filled from the tree's first selected
// node rather than from this one, so the tree's selection has to be right before this is called.
void ProjectNode::selectAndShow()
{
    if (project != nullptr)
        selectionManager.select (project.get(), false);

    if (auto* list = findListComponent (*this))
        list->showSelectedProjectInMediaList();
}

void ProjectNode::itemSelectionChanged (bool isNowSelected)
{
    // Losing the selection changes nothing here: the project stays selected and shown until
    // something else takes its place.
    if (isNowSelected)
        selectAndShow();
}

juce::PopupMenu ProjectNode::createMenu()
{
    juce::PopupMenu m;
    m.addItem (6, TRANS("Import into this project") + "...");
    m.addItem (1, TRANS("Unpack an archive into this project") + "...");
    m.addItem (7, TRANS("Relink Lost Files") + "...");
    m.addItem (2, TRANS("Close this project"));
    m.addItem (3, TRANS("Show the folder containing this project"));
    m.addItem (4, TRANS("Move the folder containing this project") + "...");
    m.addItem (5, TRANS("Delete the folder containing this project") + "...");
    return m;
}

void ProjectNode::performMenuItem (int itemId)
{
    // This reference keeps the project alive when a command rebuilds the tree and deletes this
    // node together with its own reference.
    auto p = project;

    if (p == nullptr)
        return;

    switch (itemId)
    {
        case 2:
        {
            // The close may refuse (an edit tab of the project was not closed) and it
            // builds the tree again, deleting this node: the tab is found first, and its
            // media list emptied only once the project has left the list.
            auto* list = findListComponent (*this);
            juce::Component::SafePointer<ProjectTab> tab (list != nullptr ? list->findParentComponentOfClass<ProjectTab>() : nullptr);
            auto* manager = ProjectManager::getInstance();

            if (manager == nullptr)
                break;

            const auto file = p->getProjectFile();
            manager->removeProjectFromList (file);

            // Each test answers something that may have happened during the close: the tab may be
            // gone, it may show another project by now, or the project may still be listed because
            // the close was refused.
            if (tab != nullptr && tab->getProjectShownInMediaList() == p && manager->getProjectForFile (file) == nullptr)
                tab->clearMediaList();

            break;
        }

        case 3:  Launcher::revealFolder (p->getProjectFolder()); break;
        case 1:  Import::unpackArchiveIntoProject (*p); break;
        case 7:  RelinkLostFilesComponent::show (*p); break;
        case 4:  ProjectFolderActions::moveProject (p); break;
        case 5:  ProjectFolderActions::deleteProject (p); break;

        case 6:
        {
            // The import refreshes the tree, which may delete this node: only the list is used afterwards.
            juce::Component::SafePointer<ProjectListComponent> list (findListComponent (*this));
            // The content and its current edit are read before the import starts and not used
            // after it, so a plain pointer is enough here, unlike for the list.
            auto* content = list != nullptr ? list->findParentComponentOfClass<MainWindowContent>() : nullptr;
            Import::ResultList results;
            Import::showImportMenu (*p, results, true, false, content != nullptr ? content->getCurrentEdit() : nullptr);

            if (list != nullptr)
                list->showSelectedProjectInMediaList();

            break;
        }

        default: break;
    }
}

void ProjectNode::itemClicked (const juce::MouseEvent& e)
{
    // Every click shows the project again, also when it was selected already.
    selectAndShow();

    if (! Mods::isPopupClick (e))
        return;

    int result = 0;

    if (auto* node = dynamic_cast<ProjectNode*> (showMenuForThisEntry (createMenu(), result)))
        node->performMenuItem (result);
}

//==============================================================================
MissingProjectNode::MissingProjectNode (const juce::ValueTree& s, SelectionManager& sm, const juce::File& f)
    : NodeBase (s, sm), projectFile (f)
{
}

MissingProjectNode::~MissingProjectNode() = default;

const juce::Path* MissingProjectNode::getIcon()
{
    return &PredefinedGraphics::getInstance().stackedPages;
}

// Missing projects are drawn at half the usual opacity: an alpha of 255 becomes 128. The cast
// picks the overload of withAlpha that takes 0 to 255; a float argument would be read as 0 to 1.
juce::Colour MissingProjectNode::getTextColour()
{
    const auto c = NodeBase::getTextColour();
    return c.withAlpha ((juce::uint8) std::min (255, juce::roundToInt (c.getAlpha() * 0.5f)));
}

juce::String MissingProjectNode::getTooltip()
{
    return TRANS("Project file missing") + "$projecttreeitem";
}

juce::String MissingProjectNode::getSelectableDescription()
{
    return projectFile.getFileName();
}

void MissingProjectNode::closeEntry()
{
    // Removing the entry makes the parent's node rebuild its rows, which deletes this node. From
    // then on only the local copies s and parent are used.
    auto s = state;

    // An entry that has already left the list has no parent, and then there is nothing to remove
    // or save.
    if (auto parent = s.getParent(); parent.isValid())
    {
        parent.removeChild (s, nullptr);

        if (auto* manager = ProjectManager::getInstance())
            manager->saveList();
    }
}

void MissingProjectNode::itemClicked (const juce::MouseEvent& e)
{
    if (! Mods::isPopupClick (e))
        return;

    juce::PopupMenu m;
    m.addItem (1, TRANS("Close this project"));

    int result = 0;

    if (auto* node = dynamic_cast<MissingProjectNode*> (showMenuForThisEntry (m, result)); node != nullptr && result == 1)
        node->closeEntry();
}

} // namespace ProjectListClasses

//==============================================================================
using namespace ProjectListClasses;

ProjectListComponent::ProjectListComponent (SelectionManager& sm)
{
    setName ("Projects tree");
    tree.setOpaque (false);
    tree.setColour (juce::TreeView::backgroundColourId, juce::Colours::transparentBlack);
    tree.setColour (juce::TreeView::selectedItemBackgroundColourId, juce::Colours::transparentBlack);
    tree.setRootItemVisible (false);
    tree.setIndentSize (15);
    tree.setDefaultOpenness (true);
    addAndMakeVisible (tree);

    search = std::make_unique<SearchComponent>();
    addAndMakeVisible (*search);

    auto* manager = ProjectManager::getInstance();
    // Without a manager the tree shows an empty list of its own, so rootNode is never null and the
    // other methods use it unchecked.
    rootNode = std::make_unique<RootNode> (manager != nullptr ? manager->getListRoot() : juce::ValueTree (ModelIds::ROOT), sm);
    tree.setRootItem (rootNode.get());
    // A closed folder builds no children, so the root has to be open before it is refreshed. As
    // the root row is hidden, the user could not open it by hand.
    rootNode->setOpen (true);
    rootNode->refreshSubItems();
}

ProjectListComponent::~ProjectListComponent()
{
    // The view does not own its root item. rootNode is declared after tree and so is destroyed
    // before it, which would leave the view with a dangling root.
    tree.setRootItem (nullptr);
}

// Compares the address of the project object, not its name or file. Only nodes that have been
// built are searched, so a project inside a folder that was closed at its last rebuild is not
// found.
ProjectNode* ProjectListComponent::findNodeForProject (juce::TreeViewItem* item, const Project& p)
{
    if (item == nullptr)
        return nullptr;

    if (auto* node = dynamic_cast<ProjectNode*> (item))
        if (node->project.get() == &p)
            return node;

    for (int i = item->getNumSubItems(); --i >= 0;)
        if (auto* found = findNodeForProject (item->getSubItem (i), p))
            return found;

    return nullptr;
}

// ValueTree's == asks whether both refer to the same list entry, so two entries with equal
// properties stay distinct. The item must not be null, since its sub-items are read without a
// test.
static NodeBase* findNodeForStateFrom (juce::TreeViewItem* item, const juce::ValueTree& state)
{
    if (auto* node = dynamic_cast<NodeBase*> (item))
        if (node->state == state)
            return node;

    for (int i = 0; i < item->getNumSubItems(); ++i)
        if (auto* found = findNodeForStateFrom (item->getSubItem (i), state))
            return found;

    return nullptr;
}

NodeBase* NodeBase::showMenuForThisEntry (const juce::PopupMenu& menu, int& chosenItem)
{
    // The menu waits in a loop of its own, in which anything else may happen: a change
    // of the list rebuilds a folder's nodes, this one among them.
    const juce::WeakReference<NodeBase> self (this);
    const juce::Component::SafePointer<juce::TreeView> view (getOwnerView());
    // Copied before the menu opens because this node's own state may be gone when it closes. The
    // copy refers to the same list entry and can find the new node.
    const auto entry = state;

    chosenItem = showPopupMenuAtMouse (menu);

    if (chosenItem == 0)
        return nullptr;

    // Until this test passes, only locals and the caller's chosenItem are touched, as this object
    // may have been deleted. The view has a guard of its own because its window can close while
    // the menu waits.
    if (self != nullptr)
        return this;

    if (view == nullptr || view->getRootItem() == nullptr)
        return nullptr;

    return findNodeForStateFrom (view->getRootItem(), entry);
}

NodeBase* ProjectListComponent::findNodeForState (const juce::ValueTree& state) const
{
    return findNodeForStateFrom (rootNode.get(), state);
}

void ProjectListComponent::refreshAllNodes()
{
    // The rebuilt nodes are new ones: the nodes of the same list entries are selected
    // again, quietly, as the selection itself has not changed.
    juce::Array<juce::ValueTree> selected;

    // List entries are collected instead of nodes because the refresh below deletes the nodes
    // under the root.
    for (int i = 0; i < tree.getNumSelectedItems(); ++i)
        if (auto* node = dynamic_cast<NodeBase*> (tree.getSelectedItem (i)))
            selected.add (node->state);

    if (! rootNode->isOpen())
        rootNode->setOpen (true);

    // New folder nodes start with the view's default openness, which the constructor sets to open,
    // so folders that the user had closed come back open.
    rootNode->refreshSubItems();

    // Other items are not deselected, so a selection of several nodes is restored one by one.
    // Entries that have left the list, or are no longer shown, are passed over.
    for (auto& state : selected)
        if (auto* node = findNodeForState (state))
            node->setSelected (true, false, juce::dontSendNotification);

    resized();
}

bool ProjectListComponent::selectProject (const Project& p)
{
    if (auto* node = findNodeForProject (rootNode.get(), p))
    {
        // The node becomes the only selected one first, because selectAndShow reads the tree's
        // selection. The direct call matters when the node was already selected: the view then
        // reports no change and itemSelectionChanged does not run.
        node->setSelected (true, true);
        node->selectAndShow();
        tree.scrollToKeepItemVisible (node);
        return true;
    }

    return false;
}

void ProjectListComponent::showSelectedProjectInMediaList()
{
    auto* tab = findParentComponentOfClass<ProjectTab>();

    if (tab == nullptr)
        return;

    // Stays null when nothing is selected or the first selected node is a folder or a missing
    // project.
    Project::Ptr shown;

    if (auto* node = dynamic_cast<ProjectNode*> (tree.getSelectedItem (0)))
        shown = node->project;

    tab->showProjectInMediaList (shown);
}

void ProjectListComponent::sortFolder (juce::ValueTree folder)
{
    auto* manager = ProjectManager::getInstance();

    // Entries of other types come first, then folders, then projects. No name is compared within
    // the first group, so the stable sort leaves those entries in their order.
    auto rank = [] (const juce::ValueTree& v)
    {
        if (v.hasType (ModelIds::PROJECT))  return 2;
        if (v.hasType (ModelIds::FOLDER))   return 1;
        return 0;
    };

    // The name is that of the project, which need not match its file name. An entry whose file is
    // missing or does not open gives no name.
    auto projectName = [manager] (juce::ValueTree v) -> std::optional<juce::String>
    {
        if (manager == nullptr || getUsableProjectFile (v) == juce::File())
            return {};

        if (auto p = manager->getProjectForNode (v))
            return p->getName();

        return {};
    };

    // The sort works on a separate vector of references to the entries, so the list itself does
    // not change while they are compared.
    std::vector<juce::ValueTree> children;

    for (auto c : folder)
        children.push_back (c);

    std::stable_sort (children.begin(), children.end(), [&] (const juce::ValueTree& a, const juce::ValueTree& b)
    {
        const int ra = rank (a), rb = rank (b);

        if (ra != rb)
            return ra < rb;

        if (ra == 1)
            return a[ModelIds::name].toString().compareIgnoreCase (b[ModelIds::name].toString()) < 0;

        if (ra == 2)
        {
            const auto na = projectName (a), nb = projectName (b);

            if (na && nb)
                return na->compareIgnoreCase (*nb) < 0;
        }

        return false;
    });

    // Before step i, the first i children are already in their final places. Sorting "b", folder,
    // "a" moves the folder from 1 to 0, then "a" from 2 to 1, after which "b" is in place. Moving
    // keeps each entry in the list throughout, and a move to the same index does nothing.
    for (int i = 0; i < (int) children.size(); ++i)
        folder.moveChild (folder.indexOf (children[(size_t) i]), i, nullptr);
}

void ProjectListComponent::paint (juce::Graphics& g)
{
    if (auto* lf = dynamic_cast<QuorvelleLookAndFeel*> (&getLookAndFeel()))
    {
        lf->drawPanelBackground (g, getLocalBounds());
        // The frame is drawn 2 pixels outside the tree, in the margin that resized leaves for it.
        auto box = tree.getBounds().expanded (2);
        lf->drawFramedBox (g, box, true, false);
    }
}

void ProjectListComponent::resized()
{
    // At 300 by 500, w is 288, h is 488 and s is 30. The search box spans x = 6 to 294 and y = 464
    // to 494; the tree spans 8 to 292 and 8 to 458. With its 2 pixel frame the tree lines up with
    // the search box and ends 4 pixels above it. When height is short, the search box keeps its
    // share and the tree shrinks to nothing first.
    const int w = std::max (getWidth() - 12, 0);
    const int h = std::max (getHeight() - 12, 0);
    const int s = std::min (h, 30);

    if (search != nullptr)
        search->setBounds (6, h + 6 - s, w, s);

    tree.setBounds (8, 8, std::max (w - 4, 0), std::max (h - s - 8, 0));
}
