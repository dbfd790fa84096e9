// The tracks pane: its rows (layout, painting and the two buttons), the tree kept in
// step with the edit, the track tags and the tag filter switch.
#include "TracksPanel.h"

#include "../TrackViewHelpers.h"
#include "../../ColourScheme.h"
#include "../../widgets/ImageLibrary.h"
#include "../../widgets/StandardButton.h"
#include "../../LookAndFeelInstances.h"
#include "../../QuorvelleLookAndFeelMethods.h"
#include "../../projects/media/MediaListComponent.h"

#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_FolderTrack.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

using namespace quorvelle_engine;

//==============================================================================
TracksPanel::TrackTreeViewItem::TrackTreeViewItem (Edit& e, ProjectItemID id) : edit (e), trackID (id) {}

// Clearing the master makes weak references to this item read null from here on; the row component
// tests its item for null before using it.
TracksPanel::TrackTreeViewItem::~TrackTreeViewItem()
{
    masterReference.clear();
}

// Looks the track up by ID on each call instead of keeping a pointer, so an item can outlast its
// track. The result may be null, and callers have to test it.
Track* TracksPanel::TrackTreeViewItem::getTrack() const
{
    return edit.findTrackForID (trackID);
}

bool TracksPanel::TrackTreeViewItem::mightContainSubItems()
{
    return dynamic_cast<FolderTrack*> (getTrack()) != nullptr;
}

// The tree view takes over the returned component and may delete and remake it as rows scroll in
// and out of view, so lasting state belongs in the item or the track, not in the component.
std::unique_ptr<juce::Component> TracksPanel::TrackTreeViewItem::createItemComponent()
{
    return std::make_unique<TrackTreeViewItemComponent> (*this);
}

//==============================================================================
TracksPanel::TrackTreeViewItemComponent::TrackTreeViewItemComponent (TrackTreeViewItem& i)
    : edit (i.edit), trackID (i.trackID),
      hideButton (std::make_unique<StandardButton> (TRANS("Hide"), 3, juce::String())),
      disableButton (std::make_unique<StandardButton> (TRANS("Disable"), 3, juce::String())),
      item (&i)
{
    for (auto* b : { hideButton.get(), disableButton.get() })
    {
        addAndMakeVisible (*b);
        b->addListener (this);
    }

    // Clicks on the row itself fall through to the tree, which does the selecting, while the two
    // child buttons still receive theirs.
    setInterceptsMouseClicks (false, true);
    updateHighlights();
}

TracksPanel::TrackTreeViewItemComponent::~TrackTreeViewItemComponent()
{
    hideButton->removeListener (this);
    disableButton->removeListener (this);
}

Track* TracksPanel::TrackTreeViewItemComponent::getTrack() const
{
    return edit.findTrackForID (trackID);
}

// Brings both buttons into line with the track's current state. It runs on creation, in paint,
// after a click and when the edit reports a change, so it must stay cheap and safe to repeat;
// without a track it leaves the buttons as they are.
void TracksPanel::TrackTreeViewItemComponent::updateHighlights()
{
    if (auto* t = getTrack())
    {
        // Each button is lit while its state holds and says what a click does: a hidden
        // track's shows it again, a disabled track's enables it.
        const auto showState = [] (StandardButton& b, bool on, const juce::String& onText, const juce::String& offText)
        {
            b.setHighlighted (on);

            // The button's name records the text on show, so repeated calls from paint leave an
            // unchanged button alone.
            if (const auto& text = on ? onText : offText; b.getName() != text)
            {
                b.setName (text);
                b.setButtonText (text);
            }
        };

        showState (*hideButton, t->hidden.get(), TRANS("Show"), TRANS("Hide"));
        // The process flag means the opposite of disabled, hence the negation: the button is lit
        // while process is false.
        showState (*disableButton, ! t->process.get(), TRANS("Enable"), TRANS("Disable"));
    }
}

void TracksPanel::TrackTreeViewItemComponent::resized()
{
    // The buttons sit at the right end, three times as wide as high, and Hide gets its space
    // first. A 208 by 24 row gives a = 200 and b = 20: Hide covers x 142 to 202 and Disable x 82
    // to 142. In a 98 pixel wide row a is 90, so Hide keeps 60 pixels and Disable shrinks to the
    // remaining 30.
    const int a = juce::jmax (getWidth() - 8, 0), b = juce::jmax (getHeight() - 4, 0);
    const int w1 = juce::jmin (3 * b, a);
    const int w2 = juce::jmin (3 * b, a - w1);
    hideButton->setBounds (a + 2 - w1, 2, w1, b);
    disableButton->setBounds (a - w1 - w2 + 2, 2, w2, b);
}

void TracksPanel::TrackTreeViewItemComponent::paint (juce::Graphics& g)
{
    auto* track = getTrack();

    // The component can briefly outlive its item or its track; nothing is drawn then.
    if (item == nullptr || track == nullptr)
        return;

    updateHighlights();

    const int w = getWidth(), h = getHeight();
    const bool selected = item->isSelected();

    if (auto* m = TrackViewHelpers::getMethods (*this))
    {
        if (selected)
            m->drawColouredPanel (g, { 0, 0, w - 2, h }, schemeColours.glow.withAlpha ((juce::uint8) 0x66));
        else
            m->drawTrackHeader (g, { 0, 0, w - 2, h }, TrackViewHelpers::getTrackColour (*track));
    }

    // The image is fetched again only when the track's reference differs from the one last drawn,
    // which spares a library look-up on each repaint. An empty reference drops the image.
    const auto reference = track->imageIdOrData.get();

    if (reference != imageReference)
    {
        imageReference = reference;
        trackImage = reference.isEmpty() ? juce::Image() : ImageLibrary::getImageForID (reference);
    }

    // An image takes a square at the left and pushes the name along. With w = 200 and h = 24 the
    // name starts at x = 28 and is 168 wide; without an image it starts at 4 and is 192 wide. Both
    // end at 196.
    int x = 4, available = w;

    if (trackImage.isValid())
    {
        const int side = juce::jmin (h, w);
        g.drawImageWithin (trackImage, 2, 2, juce::jmax (side - 4, 0), juce::jmax (h - 4, 0), juce::RectanglePlacement::centred);
        x = side + 4;
        available -= side;
    }

    const auto textColour = selected ? schemeColours.containerBackground.contrasting (1.0f) : schemeColours.schemeTextColour;
    g.setColour (textColour);
    g.setFont (juce::Font (h * 0.7f * TrackViewHelpers::getDefaultTypefaceScale()));
    g.drawText (track->getName(), x, 0, juce::jmax (available - 8, 0), h, juce::Justification::centredLeft, true);
}

// Collects the tracks behind the selected rows, last selected index first. Rows whose track can no
// longer be found are left out, so the result may be shorter than the selection.
juce::Array<Track*> TracksPanel::TrackTreeViewItemComponent::getSelectedTracks (juce::TreeView& tree)
{
    juce::Array<Track*> tracks;

    for (int i = tree.getNumSelectedItems(); --i >= 0;)
        if (auto* row = dynamic_cast<TrackTreeViewItem*> (tree.getSelectedItem (i)))
            if (auto* t = row->getTrack())
                tracks.add (t);

    return tracks;
}

// Applies one click to the whole selection. The clicked row's track decides the new state and the
// other selected tracks follow it rather than toggling one by one: Hide on a visible track, with a
// hidden one also selected, leaves both hidden.
void TracksPanel::TrackTreeViewItemComponent::buttonClicked (juce::Button* b)
{
    auto* track = getTrack();

    if (item == nullptr || track == nullptr || item->getOwnerView() == nullptr)
        return;

    // A click on an unselected row first makes that row the sole selection. This has to come
    // before the tracks are collected, or the click would act on the previously selected rows.
    if (! item->isSelected())
        item->setSelected (true, true);

    const auto tracks = getSelectedTracks (*item->getOwnerView());

    if (b == hideButton.get())
    {
        // Worked out once before the loop, because the loop changes this track too and a later
        // read would give the flipped value.
        const bool hide = ! track->hidden.get();

        for (auto* t : tracks)
            if (t->hidden.get() != hide)
                t->hidden = hide;
    }
    else if (b == disableButton.get())
    {
        const bool process = ! track->process.get();

        for (auto* t : tracks)
            if (t->process.get() != process)
                t->process = process;
    }

    updateHighlights();
}

//==============================================================================
TracksPanel::TracksPanel (EditViewState& vs)
    : edit (vs.edit), viewState (vs), trackManager (*vs.trackManager),
      tagComponent (*vs.trackManager), editState (vs.edit.state)
{
    CRASH_TRACER;
    setName ("Tracks");
    addAndMakeVisible (tagComponent);

    treeView = std::make_unique<TreeViewWhichIgnoresFileDrag>();
    addAndMakeVisible (*treeView);
    treeView->setMultiSelectEnabled (true);
    treeView->setDefaultOpenness (true);
    treeView->setIndentSize (10);
    // The tree's own background and selection colours are made transparent because the panel
    // paints the frame behind the tree and each row paints its own selected look.
    treeView->setColour (juce::TreeView::backgroundColourId, juce::Colours::transparentBlack);
    treeView->setColour (juce::TreeView::selectedItemBackgroundColourId, juce::Colours::transparentBlack);

    showOnlyTaggedButton = std::make_unique<StandardButton> (TRANS("Show Only Tagged Tracks"), 3, juce::String());
    addAndMakeVisible (*showOnlyTaggedButton);
    showOnlyTaggedButton->setActive (viewState.showTaggedTracks.get());
    showOnlyTaggedButton->addListener (this);

    trackManager.addChangeListener (this);

    itemsByTrackID.clear();
    // The root item stands for the edit and is made with a default ID. It stays hidden, and
    // top-level tracks become its sub-items.
    rootItem = std::make_unique<TrackTreeViewItem> (edit, ProjectItemID());
    treeView->setRootItem (rootItem.get());
    treeView->setRootItemVisible (false);

    // Adding a track also adds the tracks nested in it, since addTrackItem walks down the track's
    // tree.
    for (auto* track : edit.getAllTracks (false))
        addTrackItem (*rootItem, track->state);

    // JUCE keeps listeners per ValueTree object, not per shared data, so the registration goes
    // through the editState member, which lives as long as the panel; the destructor must use the
    // same object.
    editState.addListener (this);
    lookAndFeelChanged();
}

TracksPanel::~TracksPanel()
{
    // Listeners go first so that no callback reaches a half-destroyed panel. The tree view does
    // not own its root item, so it has to let go of the root before that is deleted, and the map
    // of plain pointers is emptied before the items it points to go.
    editState.removeListener (this);
    trackManager.removeChangeListener (this);
    showOnlyTaggedButton->removeListener (this);
    treeView->setRootItem (nullptr);
    itemsByTrackID.clear();
    rootItem.reset();
    showOnlyTaggedButton.reset();
    treeView.reset();
}

//==============================================================================
bool TracksPanel::isTrackTree (const juce::ValueTree& v)
{
    return v.hasType (ModelIds::TRACK) || v.hasType (ModelIds::FOLDERTRACK);
}

ProjectItemID TracksPanel::getID (const juce::ValueTree& v)
{
    return ProjectItemID::fromString (v[ModelIds::mediaId].toString());
}

// Turns a track's place among all children of its parent into a place among the track rows, as
// other kinds of children have no row. For children other, A, other, B the index of B is 1. A tree
// without a parent gives 0.
int TracksPanel::getInsertIndex (const juce::ValueTree& trackTree)
{
    const auto parent = trackTree.getParent();
    const auto id = trackTree[ModelIds::mediaId].toString();
    int index = 0;

    for (const auto& child : parent)
    {
        if (child[ModelIds::mediaId].toString() == id)
            break;

        if (isTrackTree (child))
            ++index;
    }

    return index;
}

void TracksPanel::addTrackItem (juce::TreeViewItem& parent, const juce::ValueTree& trackTree)
{
    if (! isTrackTree (trackTree))
        return;

    const auto id = getID (trackTree);

    // A tree without its id yet gets its item when the id is set.
    if (! id.isValid())
        return;

    // The parent item owns the new item; the map merely borrows the pointer, so an entry must be
    // erased before its item is deleted. The item is added before its children because they hang
    // below it.
    auto* newItem = new TrackTreeViewItem (edit, id);
    itemsByTrackID[id] = newItem;
    parent.addSubItem (newItem, getInsertIndex (trackTree));

    for (const auto& child : trackTree)
        addTrackItem (*newItem, child);
}

TracksPanel::TrackTreeViewItem* TracksPanel::getItemForTrack (ProjectItemID id) const
{
    const auto found = itemsByTrackID.find (id);
    return found != itemsByTrackID.end() ? found->second : nullptr;
}

// The tree hands out a holder for a row, and our component is looked for among the holder's
// children. Rows without a component at the moment are skipped; they read the track's state when
// their component is created.
juce::Array<TracksPanel::TrackTreeViewItemComponent*> TracksPanel::findItemComponents() const
{
    juce::Array<TrackTreeViewItemComponent*> result;

    for (int i = 0; i < treeView->getNumRowsInTree(); ++i)
        if (auto* holder = treeView->getItemComponent (treeView->getItemOnRow (i)))
            for (auto* child : holder->getChildren())
                if (auto* row = dynamic_cast<TrackTreeViewItemComponent*> (child))
                    result.add (row);

    return result;
}

// Lists the items below the parent, deepest first, without the parent itself. For a folder holding
// A and a folder G with B inside, the result is A, B, G.
void TracksPanel::collectDescendantItems (juce::TreeViewItem& parent, juce::Array<TrackTreeViewItem*>& result) const
{
    for (int i = 0; i < parent.getNumSubItems(); ++i)
    {
        if (auto* sub = dynamic_cast<TrackTreeViewItem*> (parent.getSubItem (i)))
        {
            collectDescendantItems (*sub, result);
            result.add (sub);
        }
    }
}

//==============================================================================
void TracksPanel::lookAndFeelChanged()
{
    // Needs the tree view to exist, which is why the constructor calls it after creating one. The
    // comparison avoids setting the same look again.
    if (auto* instances = LookAndFeelInstances::getInstanceWithoutCreating())
        if (auto* laf = instances->treeviewLookAndFeel; laf != nullptr && &treeView->getLookAndFeel() != laf)
            treeView->setLookAndFeel (laf);
}

void TracksPanel::paint (juce::Graphics& g)
{
    if (auto* methods = dynamic_cast<QuorvelleLookAndFeelMethods*> (&getLookAndFeel()))
    {
        // The frame lies 4 pixels outside the tree, which puts its edges in line with the tag area
        // and the button that resized places at x = 6.
        auto frame = treeView->getBounds().expanded (4);
        frame.setSize (std::max (0, frame.getWidth()), std::max (0, frame.getHeight()));
        methods->drawFramedBox (g, frame, true, false);
    }
}

void TracksPanel::resized()
{
    // Space is dealt out from the bottom: button, then tags, then the tree with what is left. At
    // 212 by 312 the button gets y 286 to 306, the tags 226 to 282 and the tree 10 to 218, with
    // its frame reaching 222. In a low panel the tree is the first to shrink to nothing, and nn
    // keeps sizes from going negative.
    const auto nn = [] (int v) { return std::max (0, v); };
    int a = nn (getHeight() - 12);
    const int b = nn (getWidth() - 12);
    const int bh = std::min (a, 20);
    showOnlyTaggedButton->setBounds (6, 6 + a - bh, b, bh);
    a -= bh;
    const int t = std::min (a, 60);
    tagComponent.setBounds (6, 6 + a - t, b, nn (t - 4));
    treeView->setBounds (10, 10, nn (b - 8), nn (a - t - 12));
}

void TracksPanel::buttonClicked (juce::Button* b)
{
    if (b == showOnlyTaggedButton.get() && viewState.showTaggedTracks.get() != showOnlyTaggedButton->isActive())
        viewState.showTaggedTracks = showOnlyTaggedButton->isActive();
}

void TracksPanel::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source != &trackManager)
        return;

    tagComponent.sourceChanged();
    resized();
}

//==============================================================================
void TracksPanel::addItemFor (juce::ValueTree& parent, juce::ValueTree& child)
{
    // A track can arrive here twice, once when its tree is added and once when its ID is set. An
    // existing item means the row is already there, so a second one is not made.
    if (getItemForTrack (getID (child)) != nullptr)
    {
        treeView->repaint();
        return;
    }

    // Direct children of the edit go under the root, others under their parent track's item. If
    // the parent has no item yet, for want of an ID, the child is skipped; it comes in with the
    // parent later, when addTrackItem walks the parent's children.
    juce::TreeViewItem* parentItem = parent.hasType (ModelIds::EDIT) ? rootItem.get()
                                                                     : getItemForTrack (getID (parent));

    if (parentItem == nullptr)
        return;

    addTrackItem (*parentItem, child);
    treeView->repaint();
}

void TracksPanel::valueTreePropertyChanged (juce::ValueTree& v, const juce::Identifier& property)
{
    if (! isTrackTree (v))
        return;

    if (property == ModelIds::mediaId)
    {
        auto parent = v.getParent();

        // A tree that gets its ID before it is put into the edit has no parent; its item is made
        // when it is added as a child.
        if (parent.isValid())
            addItemFor (parent, v);
    }
    else if (property == ModelIds::name || property == ModelIds::colour || property == ModelIds::imageIdOrData)
    {
        treeView->repaint();
    }
    else if (property == ModelIds::hidden || property == ModelIds::process)
    {
        treeView->repaint();

        for (auto* row : findItemComponents())
            row->updateHighlights();
    }
}

void TracksPanel::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    if (isTrackTree (child))
        addItemFor (parent, child);
}

void TracksPanel::valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree& child, int)
{
    if (! isTrackTree (child))
        return;

    // The removed tree is already detached from its parent but keeps its properties, so the item
    // is found by ID. The reported child index is not used, as it also counts children that are
    // not tracks.
    auto* found = getItemForTrack (getID (child));

    if (found == nullptr)
        return;

    // Deleting an item deletes all items below it, so their map entries are erased first;
    // otherwise the map would keep dangling pointers. The item's own entry goes before the removal
    // too, while its trackID can still be read.
    juce::Array<TrackTreeViewItem*> descendants;
    collectDescendantItems (*found, descendants);

    for (auto* d : descendants)
        itemsByTrackID.erase (d->trackID);

    itemsByTrackID.erase (found->trackID);

    if (auto* parentItem = found->getParentItem())
        parentItem->removeSubItem (found->getIndexInParent(), true);

    treeView->repaint();
}

void TracksPanel::valueTreeChildOrderChanged (juce::ValueTree& parent, int, int newIndex)
{
    if (! (parent.hasType (ModelIds::EDIT) || isTrackTree (parent)))
        return;

    auto child = parent.getChild (newIndex);

    if (! isTrackTree (child))
        return;

    auto* found = getItemForTrack (getID (child));
    auto* parentItem = found != nullptr ? found->getParentItem() : nullptr;

    if (parentItem == nullptr)
        return;

    // Passing false takes the item out without deleting it, so it keeps its sub-items and can be
    // inserted again. The insert index does not count the track itself, so it fits the list after
    // the removal: moving A to the end of A, B, C leaves B, C, and A goes in at 2.
    parentItem->removeSubItem (found->getIndexInParent(), false);
    parentItem->addSubItem (found, getInsertIndex (child));
    treeView->repaint();
}
