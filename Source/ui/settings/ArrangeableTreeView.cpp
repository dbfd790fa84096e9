// The editor of a user-arranged menu tree and the item base of such trees.

#include "ArrangeableTreeView.h"
#include "../ColourScheme.h"
#include "../LookAndFeelInstances.h"
#include "../PredefinedGraphics.h"
#include "../QuorvelleLookAndFeelMethods.h"
#include "../edit/RenameItemCallback.h"
#include "../plugins/PluginWindowBase.h"
#include "../widgets/MenuHelpers.h"
#include "../widgets/MousePointer.h"
#include "../../misc/UIInteraction.h"

#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

namespace arrangeableIds
{
    // Lets the user arrange folders and entries held in a ValueTree, which is the single source of
    // truth. Edits change nodes, mostly through an undo manager; the items listen to their nodes
    // and rebuild the rows below them. An edit can therefore delete the very item that made it, so
    // the code keeps node handles or weak references across changes, and ScopedOpenness puts open
    // folders and the selection back afterwards. The view loads the tree from the settings, and
    // the flusher writes it back when its timer fires or when it is destroyed with a write
    // pending.
    const juce::Identifier FOLDER ("FOLDER"), nameId ("name"), idStringId ("idString");
}

namespace
{
    juce::String createIdString()
    {
        // Six hex digits of a random id: short to store, and enough to tell the nodes of one tree
        // apart when openness is restored.
        return juce::Uuid().toString().getLastCharacters (6);
    }

    /** True when the node is the other one or lies anywhere below it. */
    bool isSameOrInside (const juce::ValueTree& node, const juce::ValueTree& other)
    {
        for (auto n = node; n.isValid(); n = n.getParent())
            if (n == other)
                return true;

        return false;
    }

    /** Keeps the view's openness (and selection) across a change of its items. */
    struct ScopedOpenness
    {
        explicit ScopedOpenness (juce::TreeView* v)
            : view (v), state (v != nullptr ? v->getOpennessState (true) : nullptr) {}

        ~ScopedOpenness()
        {
            // Items are matched by getUniqueName, so rows rebuilt in between get their state back
            // although they are new objects.
            if (view != nullptr && state != nullptr)
                view->restoreOpennessState (*state, true);
        }

        // Turns null if the view is deleted within the scope, and the restore is then skipped.
        juce::Component::SafePointer<juce::TreeView> view;
        std::unique_ptr<juce::XmlElement> state;
    };

    /** Every item of the view below the item (open folders only: closed ones have none). */
    void collectItems (juce::TreeViewItem* item, juce::Array<ArrangeableTreeItem*>& items)
    {
        if (item == nullptr)
            return;

        if (auto* a = dynamic_cast<ArrangeableTreeItem*> (item))
            items.add (a);

        for (int i = 0; i < item->getNumSubItems(); ++i)
            collectItems (item->getSubItem (i), items);
    }
}

//==============================================================================
ArrangeableTreeItem::ArrangeableTreeItem (const juce::ValueTree& s, juce::UndoManager& um)
    : state (s), undoManager (um)
{
    state.addListener (this);
}

ArrangeableTreeItem::~ArrangeableTreeItem()
{
    state.removeListener (this);
    // Turns the weak references held by a pending menu or rename null, so that those callbacks do
    // nothing once the item is gone.
    masterReference.clear();
    clearSubItems();
}

bool ArrangeableTreeItem::mightContainSubItems()
{
    // An empty folder counts too, so that it can still be opened and closed.
    return state.hasType (arrangeableIds::FOLDER) || state.getNumChildren() > 0;
}

juce::String ArrangeableTreeItem::getUniqueName() const
{
    return state[arrangeableIds::idStringId].toString();
}

void ArrangeableTreeItem::itemOpennessChanged (bool isNowOpen)
{
    // A closed item drops its sub-items and an opened one builds them on demand. The count check
    // spares a second build when childrenChanged has filled the item before opening it.
    if (! isNowOpen)
        clearSubItems();
    else if (getNumSubItems() == 0)
        refreshSubItems();
}

void ArrangeableTreeItem::refreshSubItems()
{
    clearSubItems();

    for (auto child : state)
        addSubItem (createSubItem (child, undoManager));
}

void ArrangeableTreeItem::itemClicked (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
        showItemMenu();
    else if (isSelected())
        itemSelectionChanged (true);
}

juce::var ArrangeableTreeItem::getDragSourceDescription()
{
    // A description that isn't empty is what makes an item draggable; it tells the type, not which
    // nodes are dragged.
    return state.getType().toString();
}

bool ArrangeableTreeItem::isInterestedInDragSource (const juce::DragAndDropTarget::SourceDetails&)
{
    return state.hasType (arrangeableIds::FOLDER);
}

juce::Path ArrangeableTreeItem::getIcon()
{
    return state.hasType (arrangeableIds::FOLDER) ? PredefinedGraphics::getInstance().folder : juce::Path();
}

void ArrangeableTreeItem::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&)
{
    repaintItem();
}

void ArrangeableTreeItem::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree&)          { childrenChanged (parent); }
void ArrangeableTreeItem::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree&, int)   { childrenChanged (parent); }
void ArrangeableTreeItem::valueTreeChildOrderChanged (juce::ValueTree& parent, int, int)           { childrenChanged (parent); }

void ArrangeableTreeItem::childrenChanged (juce::ValueTree& parent)
{
    // A node's listeners also hear of changes deeper down. Without this test, one new entry would
    // rebuild the rows of every ancestor.
    if (parent != state)
        return;

    refreshSubItems();
    treeHasChanged();

    // Any change of the children opens the item, even a removal; callers that want the former
    // openness hold a ScopedOpenness.
    if (! isOpen())
        setOpen (true);
}

//==============================================================================
void ArrangeableTreeItem::moveItems (juce::TreeView& view, const juce::Array<juce::ValueTree>& nodes,
                                     juce::ValueTree newParent, int insertIndex, juce::UndoManager& um)
{
    if (nodes.isEmpty())
        return;

    ScopedOpenness openness (&view);

    // Goes backwards and inserts each node before the one placed last, which keeps their order at
    // a given index. Moving A and C of A B C D to index 3: C is at 2, so the index becomes 2 and C
    // stays put; A is at 0, so the index becomes 1, giving B A C D.
    for (int i = nodes.size(); --i >= 0;)
    {
        auto v = nodes.getReference (i);
        auto oldParent = v.getParent();

        // A node without a parent, such as a fresh group, has no old place to leave or to allow
        // for.
        if (! oldParent.isValid())
        {
            newParent.addChild (v, insertIndex, &um);
            continue;
        }

        // A folder can't go into itself or into one of its own descendants; such a node stays
        // where it is and the index is unchanged.
        if (isSameOrInside (newParent, v))
            continue;

        // Taking the node out shifts its later siblings down by one, so a target index behind it
        // must follow.
        if (oldParent == newParent && oldParent.indexOf (v) < insertIndex)
            --insertIndex;

        oldParent.removeChild (v, &um);
        newParent.addChild (v, insertIndex, &um);
    }
}

juce::ValueTree ArrangeableTreeItem::createGroupNode()
{
    juce::ValueTree group (arrangeableIds::FOLDER);
    // Set without undo, as the node is in no tree yet: adding it is the step that can be undone,
    // and that takes the group away whole.
    group.setProperty (arrangeableIds::idStringId, createIdString(), nullptr);
    group.setProperty (arrangeableIds::nameId, TRANS("New Group"), nullptr);
    return group;
}

void ArrangeableTreeItem::addNewGroup()
{
    ScopedOpenness openness (getOwnerView());
    auto group = createGroupNode();

    // The root appends the group; any other folder puts it second, or at the end when it has fewer
    // than two children. An entry that isn't a folder gets it as its next sibling.
    if (state.hasType (arrangeableIds::FOLDER))
        state.addChild (group, state.getParent().isValid() ? 1 : -1, &undoManager);
    else if (auto parent = state.getParent(); parent.isValid())
        parent.addChild (group, parent.indexOf (state) + 1, &undoManager);
}

// Hands out nodes rather than items, because the nodes stay valid when a change rebuilds the rows.
juce::Array<juce::ValueTree> ArrangeableTreeItem::getSelectedNodes (juce::TreeView& view)
{
    juce::Array<juce::ValueTree> nodes;

    // The view counts its selected items in the tree's order, depth first.
    for (int i = 0; i < view.getNumSelectedItems(); ++i)
        if (auto* item = dynamic_cast<ArrangeableTreeItem*> (view.getSelectedItem (i)))
            nodes.add (item->state);

    return nodes;
}

void ArrangeableTreeItem::dropNodesHere (const juce::Array<juce::ValueTree>& nodes, int insertIndex)
{
    auto* view = getOwnerView();

    if (view == nullptr)
        return;

    // The move rebuilds the rows it touches (this one too, perhaps), and puts the
    // tree's openness back as it was: the folder dropped onto is then opened, so that
    // what was dropped shows.
    const auto target = state;
    // Starts an undo step, so that undoing the drop leaves earlier edits alone.
    undoManager.beginNewTransaction();
    moveItems (*view, nodes, target, insertIndex, undoManager);

    // Collected after the move, since earlier item pointers may be dangling; the folder is found
    // again by its node.
    juce::Array<ArrangeableTreeItem*> items;
    collectItems (view->getRootItem(), items);

    for (auto* item : items)
        if (item->state == target && ! item->isOpen())
            item->setOpen (true);
}

void ArrangeableTreeItem::paintRow (juce::Graphics& g, int width, int height, const juce::String& text, float inkAlpha)
{
    if (isSelected())
    {
        auto& lf = getOwnerView() != nullptr ? getOwnerView()->getLookAndFeel() : juce::LookAndFeel::getDefaultLookAndFeel();

        if (auto* methods = dynamic_cast<QuorvelleLookAndFeelMethods*> (&lf))
            methods->drawColouredPanel (g, { 0, 0, width, height }, schemeColours.glow.withAlpha (0.3f));
        else
            g.fillAll (schemeColours.glow.withAlpha (0.3f));
    }

    const auto ink = isSelected() ? schemeColours.contrastOnContainerColour : schemeColours.schemeTextColour;
    g.setColour (ink.withMultipliedAlpha (inkAlpha));

    int textX = 0;

    if (auto icon = getIcon(); ! icon.isEmpty())
    {
        const float inset = state.hasType (arrangeableIds::FOLDER) ? 3.5f : 5.0f;
        // A row 20 high gives an icon column 24 wide; a folder's inset of 3.5 leaves a box of 17
        // by 13 in it, and the text starts at 24. Without an icon the text starts at 0.
        const float iconWidth = juce::jmin (1.2f * (float) height, (float) width);
        g.fillPath (icon, icon.getTransformToScaleToFit (inset, inset, juce::jmax (0.0f, iconWidth - 2.0f * inset),
                                                         juce::jmax (0.0f, (float) height - 2.0f * inset), true));
        textX = (int) iconWidth;
    }

    auto* instances = LookAndFeelInstances::getInstanceWithoutCreating();
    const float scale = instances != nullptr && instances->isUsingDefaultTypeface() ? 1.2f : 1.0f;
    g.setFont (0.7f * (float) height * scale);
    g.drawText (text, textX, 0, width - textX, height, juce::Justification::centredLeft, true);
}

void ArrangeableTreeItem::removeSelectedItems()
{
    auto* view = getOwnerView();
    ScopedOpenness openness (view);
    const auto nodes = view != nullptr ? getSelectedNodes (*view) : juce::Array<juce::ValueTree>();
    // A removal rebuilds the items under the node's parent, and this item may be one of
    // them: nothing of it is read once the first node is gone.
    auto& um = undoManager;

    // The parent is asked for anew for each node. If a folder and an entry inside it are both
    // selected, the folder goes first and the entry is then taken out of the detached folder; undo
    // reverses both. The root has no parent and stays.
    for (auto& n : nodes)
        if (auto parent = n.getParent(); parent.isValid())
            parent.removeChild (n, &um);
}

void ArrangeableTreeItem::showItemMenu()
{
    const int numSelected = getOwnerView() != nullptr ? getOwnerView()->getNumSelectedItems() : 0;
    const bool hasParent = state.getParent().isValid();

    juce::PopupMenu menu;
    menu.addItem (1, TRANS("Add Group"));

    // Renaming is for one folder at a time and not for the root, whose menu offers just the new
    // group.
    if (numSelected <= 1 && state.hasType (arrangeableIds::FOLDER) && hasParent)
        menu.addItem (2, TRANS("Rename"));

    if (hasParent)
        menu.addItem (3, numSelected > 1 ? TRANS("Remove Selected") : TRANS("Remove"));

    juce::WeakReference<ArrangeableTreeItem> weak (this);

    // The menu opens after the mouse callback has returned. The item may be rebuilt before that or
    // while the menu is up, hence one check before showing it and one after.
    juce::MessageManager::callAsync ([weak, menu]
    {
        if (weak == nullptr)
            return;

        const int choice = showMenuAtButtonUnderMouse (menu);

        if (auto* item = weak.get())
            item->performItemMenuChoice (choice);
    });
}

void ArrangeableTreeItem::performItemMenuChoice (int choice)
{
    // The numbers are the ids given in showItemMenu; any other result, such as that of a dismissed
    // menu, does nothing.
    if (choice == 1)       addNewGroup();
    else if (choice == 2)  startRename();
    else if (choice == 3)  removeSelectedItems();
}

void ArrangeableTreeItem::startRename()
{
    auto* view = getOwnerView();

    if (view == nullptr)
        return;

    const int h = getItemHeight();
    const int iconWidth = juce::roundToInt (1.2 * h);
    auto area = getItemPosition (true);
    // Lays the editor over the text, right of the icon column that paintRow uses (24 for a row 20
    // high). The height is set to one row because the item's position also spans its open
    // sub-items.
    area = area.withLeft (area.getX() + iconWidth).withWidth (juce::jmax (0, area.getWidth() - iconWidth)).withHeight (h);

    juce::WeakReference<ArrangeableTreeItem> weak (this);
    new RenameItemCallback ([weak] (const juce::String& text)
                            {
                                if (auto* item = weak.get())
                                    item->rename (text);
                            }, *view, area);
}

void ArrangeableTreeItem::rename (const juce::String& newName)
{
    // Not undoable. The property callback repaints the row, so no rebuild is needed.
    state.setProperty (arrangeableIds::nameId, newName, nullptr);
}

//==============================================================================
ValueTreeSettingsFlusher::ValueTreeSettingsFlusher (const juce::ValueTree& t, const juce::String& name)
    : tree (t), settingName (name)
{
    tree.addListener (this);
}

ValueTreeSettingsFlusher::~ValueTreeSettingsFlusher()
{
    // A running timer means a change not yet written, so it is written now rather than lost.
    if (isTimerRunning())
        timerCallback();

    tree.removeListener (this);
}

void ValueTreeSettingsFlusher::timerCallback()
{
    // Stopped first, so that one change leads to one write and not to a write at every interval.
    stopTimer();

    if (tree.isValid())
        if (auto xml = tree.createXml())
            UserSettings::getInstance().setSettingElement (settingName, *xml);
}

//==============================================================================
ArrangeableTreeView::ArrangeableTreeView (Options o)
    : options (std::move (o)), tree (arrangeableIds::FOLDER)
{
    jassert (options.createRootItem != nullptr);

    for (auto [label, text] : { std::pair<juce::Label*, juce::String> { &titleLabel, options.title },
                                { &emptyLabel, options.emptyText }, { &footerLabel, options.footerText } })
    {
        label->setText (text, juce::dontSendNotification);
        label->setJustificationType (juce::Justification::centred);
        // The empty text lies in the same area as the tree, so clicks must pass through the
        // labels.
        label->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (label);
    }

    if (options.settingName.isNotEmpty())
        if (auto* stored = UserSettings::getInstance().getSettingElement (options.settingName))
            tree = juce::ValueTree::fromXml (*stored);

    // Stored XML that can't be turned into a tree leaves an invalid one; start with an empty
    // folder then.
    if (! tree.isValid())
        tree = juce::ValueTree (arrangeableIds::FOLDER);

    // Done before the flusher listens, so giving the root an id doesn't start a write by itself.
    if (! tree.hasProperty (arrangeableIds::idStringId))
        tree.setProperty (arrangeableIds::idStringId, createIdString(), nullptr);

    if (options.settingName.isNotEmpty())
        flusher = std::make_unique<ValueTreeSettingsFlusher> (tree, options.settingName);

    treeView.setDefaultOpenness (true);
    treeView.setMultiSelectEnabled (true);
    // The view doesn't own its root item: rootItem does, and must outlive its use by treeView.
    rootItem.reset (options.createRootItem (tree, undoManager));
    treeView.setRootItem (rootItem.get());
    treeView.setRootItemVisible (false);
    treeView.getViewport()->setScrollBarThickness (10);
    addAndMakeVisible (treeView);
    // Without nested children: only clicks on the tree view itself arrive here, while rows handle
    // theirs in itemClicked.
    treeView.addMouseListener (this, false);

    if (options.opennessSettingName.isNotEmpty())
        if (auto* stored = UserSettings::getInstance().getSettingElement (options.opennessSettingName))
            treeView.restoreOpennessState (*stored, true);

    addGroupButton = std::make_unique<EmptyShapeButton>();
    addGroupButton->setTooltip (TRANS("Add new group"));
    addGroupButton->addListener (this);

    juce::Path plus (PredefinedGraphics::getInstance().plus);
    plus = plus.createPathWithRoundedCorners (0.05f);
    addGroupButton->setShape (plus, false, true, false);
    addAndMakeVisible (*addGroupButton);

    // Must come after the button is made, as lookAndFeelChanged uses it unchecked.
    lookAndFeelChanged();
    tree.addListener (this);
    valueTreeChanged();
}

ArrangeableTreeView::~ArrangeableTreeView()
{
    // Read while the root item is still attached, as there is no openness to store without it.
    if (options.opennessSettingName.isNotEmpty())
        if (auto state = treeView.getOpennessState (true))
            UserSettings::getInstance().setSettingElement (options.opennessSettingName, *state);

    tree.removeListener (this);
    treeView.removeMouseListener (this);
    // Detaches the root before it is deleted below, so the view is not left with a dangling
    // pointer. Resetting the flusher writes any pending change.
    treeView.setRootItem (nullptr);
    flusher.reset();
    rootItem.reset();
}

void ArrangeableTreeView::valueTreeChanged()
{
    // Counts the root's direct children, so a single empty group already hides the text.
    emptyLabel.setVisible (tree.getNumChildren() == 0);
}

void ArrangeableTreeView::buttonClicked (juce::Button* b)
{
    if (b == addGroupButton.get())
        if (auto* root = dynamic_cast<ArrangeableTreeItem*> (rootItem.get()))
            root->addNewGroup();
}

void ArrangeableTreeView::mouseDown (const juce::MouseEvent& e)
{
    if (! e.mods.isPopupMenu())
        return;

    // Takes clicks on this component's own area and those passed on by the tree view.
    if (e.eventComponent != this && e.eventComponent != &treeView)
        return;

    const auto inTree = e.getEventRelativeTo (&treeView).getPosition();

    // No row at that height means blank space, where the root's menu stands in.
    if (treeView.getItemAt (inTree.y) == nullptr)
        if (auto* root = dynamic_cast<ArrangeableTreeItem*> (rootItem.get()))
            root->showItemMenu();
}

bool ArrangeableTreeView::keyPressed (const juce::KeyPress& key)
{
    if (key != juce::KeyPress::deleteKey && key != juce::KeyPress::backspaceKey)
        return false;

    ScopedOpenness openness (&treeView);

    // One item is enough, as it removes the whole selection. The loop must stop there: the removal
    // rebuilds rows and changes the selection it counts.
    for (int i = 0; i < treeView.getNumSelectedItems(); ++i)
    {
        if (auto* item = dynamic_cast<ArrangeableTreeItem*> (treeView.getSelectedItem (i)))
        {
            item->removeSelectedItems();
            break;
        }
    }

    // The key counts as used even with nothing selected, so it doesn't travel on to a parent
    // component.
    return true;
}

void ArrangeableTreeView::paint (juce::Graphics& g)
{
    g.setColour (schemeColours.schemeTextColour);
    // One pixel thick and centred on 21.5, the line fills the last pixel row of the 22 high title.
    g.drawLine (2.0f, 21.5f, (float) getWidth() - 4.0f, 21.5f, 1.0f);
}

void ArrangeableTreeView::resized()
{
    const int w = getWidth(), h = getHeight();
    const int titleH = juce::jmin (h, 22);
    titleLabel.setBounds (0, 0, w, titleH);

    // Each part takes at most what is left, so no height turns negative. At a height of 200 the
    // title gets 22, the gap 4, the footer 22 and the tree 152; at 30 the footer gets 4 and the
    // tree 0.
    const int gap = juce::jmin (h - titleH, 4);
    const int free = h - titleH - gap;
    const int footerH = juce::jmin (free, 22);
    footerLabel.setBounds (0, h - footerH, w, footerH);

    const int treeH = free - footerH;
    treeView.setBounds (0, titleH + gap, w, treeH);
    emptyLabel.setBounds (0, titleH + gap, w, treeH);

    const int bw = juce::jmin (w, 16), bh = juce::jmin (treeH, 16);
    // Ends 14 pixels from the right edge, which clears the scroll bar of 10, and 5 above the
    // footer.
    addGroupButton->setBounds (w - bw - 14, h - footerH - bh - 5, bw, bh);
}

void ArrangeableTreeView::lookAndFeelChanged()
{
    // Black on a light container and white on a dark one, used below at about 60, 80 and 90
    // percent opacity.
    const auto ink = schemeColours.containerBackground.getPerceivedBrightness() >= 0.6f ? juce::Colours::black
                                                                                       : juce::Colours::white;
    addGroupButton->setColours (ink.withAlpha ((juce::uint8) 0x99), ink.withAlpha ((juce::uint8) 0xcc),
                                ink.withAlpha ((juce::uint8) 0xe6));

    auto* instances = LookAndFeelInstances::getInstanceWithoutCreating();
    // The default typeface is drawn a fifth larger, as in paintRow: 15 becomes 18 and 14 becomes
    // 16.8.
    const float scale = instances != nullptr && instances->isUsingDefaultTypeface() ? 1.2f : 1.0f;
    titleLabel.setFont (juce::Font (15.0f * scale));
    emptyLabel.setFont (juce::Font (14.0f * scale));
    footerLabel.setFont (juce::Font (14.0f * scale));

    for (auto* label : { &titleLabel, &emptyLabel, &footerLabel })
        label->setColour (juce::Label::textColourId, schemeColours.schemeTextColour);
}
