// The rack editor's canvas with its plug-in blocks, its menus and plug-in drops, and
// the content that holds the canvas, the I/O panels and the properties panel.

#include "RackEditor.h"

#include "../../ColourScheme.h"
#include "../../PredefinedGraphics.h"
#include "../../edit/NewItemGenerators.h"
#include "../FilterType.h"
#include "../../propertypanels/DetailComponentHolder.h"
#include "../../propertypanels/RackChannelDialogs.h"
#include "../../widgets/MenuHelpers.h"
#include "../../../misc/UIInteraction.h"

#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterCache.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

using namespace quorvelle_engine;

namespace RackEditorClasses
{

//==============================================================================
RackEditorMenuButton::RackEditorMenuButton()
{
    setShape (PredefinedGraphics::getInstance().plusAroundOrigin, false, true, false);
    setBorderSize (juce::BorderSize<int> (4));
    // Called by hand so that the button has its colours from the start, without waiting for a
    // change of look and feel.
    lookAndFeelChanged();
}

void RackEditorMenuButton::lookAndFeelChanged()
{
    // The same contrasting colour serves all three button states, at about 50% opacity normally,
    // 40% under the mouse and 25% while pressed.
    const auto c = getContrastingColour (schemeColours.background);
    setColours (c.withAlpha ((juce::uint8) 0x7f), c.withAlpha ((juce::uint8) 0x66), c.withAlpha ((juce::uint8) 0x40));
}

//==============================================================================
juce::Component* FilterDropTargetBase::asComponent()
{
    // The base is not a Component itself, so this casts across to the class that also derives from
    // one. The result is null when there is no such class, which is why the callers check it.
    return dynamic_cast<juce::Component*> (this);
}

bool FilterDropTargetBase::isInterestedInDragSource (const SourceDetails& details)
{
    // A description that holds no object gives a null pointer here, and the cast of null is null
    // too, so drags of plain strings or numbers are turned down.
    return dynamic_cast<FilterDragSource*> (details.description.getObject()) != nullptr;
}

void FilterDropTargetBase::itemDragEnter (const SourceDetails& details)
{
    const bool interested = isInterestedInDragSource (details);

    // Repaints only when the highlight really changes.
    if (interested != dropHighlight)
    {
        dropHighlight = interested;

        if (auto* c = asComponent())
            c->repaint();
    }
}

void FilterDropTargetBase::itemDragExit (const SourceDetails&)
{
    if (dropHighlight)
    {
        dropHighlight = false;

        if (auto* c = asComponent())
            c->repaint();
    }
}

void FilterDropTargetBase::itemDropped (const SourceDetails& details)
{
    // JUCE sends no itemDragExit after a drop, so the highlight has to be cleared here, before any
    // of the early returns below.
    dropHighlight = false;
    auto* component = asComponent();

    if (component != nullptr)
        component->repaint();

    // Holds a reference for the rest of the call, so the drag source stays alive even if the drag
    // lets go of it while the filter is being created.
    juce::ReferenceCountedObjectPtr<FilterDragSource> source (dynamic_cast<FilterDragSource*> (details.description.getObject()));

    if (source == nullptr)
        return;

    auto filter = component != nullptr ? createDroppedFilter (*source, getEdit(), ChooserMode::trackPlugins, *component)
                                       : source->createFilter (getEdit(), ChooserMode::trackPlugins, true);

    // With no filter created, the drop ends quietly, with the highlight already gone.
    if (filter == nullptr)
        return;

    // The position handed on is relative to this target, not to the screen. A filter that can't go
    // into a rack is only reported, and nothing is changed.
    if (filter->canBeAddedToRack())
        addDroppedFilter (*filter, details.localPosition);
    else
        BubbleController::showBubbleMessage (TRANS("This type of filter isn't allowed inside a rack!"), component);
}

//==============================================================================
FilterComp::FilterComp (const juce::ValueTree& instance, RackFilterType& r, AudioFilter& filter, SelectionManager& sm)
    : state (instance), rackType (r)
{
    filter.getChannelNames (&inputNames, &outputNames);
    // The MIDI pin is put at index 0 on both sides, so the plug-in's own channels start at pin 1.
    // The colours, the MIDI flags and findPin all count pins this way.
    inputNames.insert (0, TRANS("MIDI input"));
    outputNames.insert (0, TRANS("MIDI output"));
    // Up to three names a side need only 4 pixels, and each further name on the longer side adds
    // 6. For example, 8 outputs plus MIDI make 9 names, so the room is 4 + 6 * 6 = 40.
    pinRoom = 4 + 6 * std::max ({ 0, inputNames.size() - 3, outputNames.size() - 3 });

    tile = createFilterComponent (filter, sm);
    SparseCachedImage::setFor (*tile, true);
    addAndMakeVisible (*tile);
    // Sends the tile's mouse events to filterMouseDown, filterMouseDrag and filterMouseUp below,
    // so dragging the tile moves the whole block.
    tile->mouseDragListener = this;

    const auto id = filter.itemID;

    for (int j = 0; j < inputNames.size(); ++j)
        addAndMakeVisible (pins.add (new ConnectionNodule (id, r, j == 0 ? schemeColours.rackEditorMidiConnector
                                                                         : schemeColours.rackEditorAudioConnector,
                                                           inputNames[j], j, true, j == 0, false)));

    for (int i = 0; i < outputNames.size(); ++i)
        addAndMakeVisible (pins.add (new ConnectionNodule (id, r, i == 0 ? schemeColours.rackEditorMidiConnector
                                                                         : schemeColours.rackEditorAudioConnector,
                                                           outputNames[i], i, false, i == 0, false)));
}

FilterComp::~FilterComp()
{
    // Goes from the last pin to the first, so that no remaining pin has to shift down. The tile,
    // which points back to this block as its listener, goes after them.
    for (int i = pins.size(); --i >= 0;)
        pins.remove (i);

    tile.reset();
}

ProjectItemID FilterComp::getFilterID() const
{
    // Without a tile this gives an empty ID, the same kind that the rack's own input and output
    // nodules are made with.
    return tile != nullptr ? tile->getFilter().itemID : ProjectItemID();
}

ConnectionNodule* FilterComp::findPin (bool destinationSide, int index) const
{
    // The index alone is not enough, as inputs and outputs share one list and both count from 0.
    // The result is null when the plug-in has no such pin.
    for (auto* p : pins)
        if (p->destinationSide == destinationSide && p->pinIndex == index)
            return p;

    return nullptr;
}

bool FilterComp::hitTest (int x, int y)
{
    // Only the visible children catch the mouse. Clicks in the gaps between the tile and the pins
    // fall through to whatever lies behind the block.
    for (int i = getNumChildComponents(); --i >= 0;)
    {
        auto* c = getChildComponent (i);

        if (c->isVisible() && c->getBounds().contains (x, y) && c->hitTest (x - c->getX(), y - c->getY()))
            return true;
    }

    return false;
}

void FilterComp::parentSizeChanged()
{
    // Also serves as the general "lay yourself out again" call: the canvas and its child lists
    // call it after changes of state, not just after a resize.
    auto* parent = getParentComponent();

    if (parent == nullptr)
        return;

    const int pw = parent->getWidth(), ph = parent->getHeight();
    // In a canvas narrower than 240 pixels a block is a fixed 40 wide.
    const int w = pw < 240 ? 40 : std::min (pw / blocksAcross, widestBlock);
    // A quarter of the canvas height, kept within limits that grow with the pins. With pinRoom 4
    // the range is 10 to 68, so a canvas 200 high gives 50 and one 400 high gives 68.
    const int h = juce::jlimit (2 * pinRoom + 2, 2 * pinRoom + 60, ph / 4);
    // The stored x and y are fractions of the free room, not pixels, so blocks keep their relative
    // places when the canvas is resized. With a canvas 200 wide and a block 40 wide, x = 0.5 puts
    // the left edge at 160 * 0.5 = 80.
    const double x = state[ModelIds::x], y = state[ModelIds::y];
    setBounds (juce::roundToInt ((pw - w) * x), juce::roundToInt ((ph - h) * y), w, h);
}

void FilterComp::resized()
{
    const int w = getWidth(), h = getHeight();
    const int r = ConnectionNodule::radius;

    if (tile != nullptr)
    {
        const int tw = std::max (30, w - 2 * 4);
        // Leaves pinRoom above and below the tile, but never lets it shrink under 70% of the
        // block. A block 68 high with pinRoom 4 gives 60; one 82 high with pinRoom 40 would leave
        // 2, so it gets 57.
        const int th = std::max (juce::roundToInt (0.7 * h), h - 2 * pinRoom);
        tile->setBounds ((w - tw) / 2, (h - th) / 2, tw, th);
    }

    const juce::Point<int> middle (w / 2, h / 2);

    for (auto* p : pins)
    {
        const int n = p->destinationSide ? inputNames.size() : outputNames.size();
        const int cx = p->destinationSide ? r + 5 - 2 : w - r - 5 - 2;
        // Spreads the pins evenly with a gap at both ends: three pins sit at 1/4, 1/2 and 3/4 of
        // the height. Taking the radius off both ends first keeps the centres at least that far
        // from the block's edges.
        const int cy = r + juce::roundToInt ((p->pinIndex + 1) / (double) (n + 1) * (h - 2 * r));
        p->setCentreAndAnchor (cx, cy, middle);
    }
}

void FilterComp::filterMouseDown (FilterComponent*, int x, int y)
{
    // The grab point is relative to the tile, while the block's position is relative to the
    // canvas. The first steers the move, the second is where the block returns if it is dragged
    // out.
    mouseDownInTile = { x, y };
    positionAtMouseDown = getPosition();
    draggedOut = false;
    toFront (false);
}

void FilterComp::filterMouseDrag (FilterComponent* t, int x, int y)
{
    auto* parent = getParentComponent();

    // Once the drag has left the canvas, draggedOut stays set until the next mouse down, so the
    // block no longer follows the mouse.
    if (draggedOut || parent == nullptr || t == nullptr)
        return;

    const auto inCanvas = parent->getLocalPoint (t, juce::Point<int> (x, y));
    const int pw = parent->getWidth(), ph = parent->getHeight();
    juce::Point<int> newPosition;

    if (inCanvas.x < -dragOutDistance || inCanvas.y < -dragOutDistance
         || inCanvas.x > pw + dragOutDistance || inCanvas.y > ph + dragOutDistance)
    {
        // Past the margin the move turns into a drag-and-drop of the plug-in, and the block goes
        // back to where the drag began.
        draggedOut = true;
        newPosition = positionAtMouseDown;
        startFilterDrag (new FilterComponent::DragSource (*t), *t);
    }
    else
    {
        // The tile moves along with the block, so x and y hold only the movement not yet followed.
        // Grabbed at (10, 10) with the mouse now at (15, 10), a block at (100, 50) goes to (105,
        // 50), and the next event starts from 10 again.
        newPosition = getPosition() + (juce::Point<int> (x, y) - mouseDownInTile);
    }

    const int w = getWidth(), h = getHeight();
    // The inverse of the sum in parentSizeChanged: in a canvas 200 wide, a block 40 wide at 80
    // stores 80 / 160 = 0.5. The limits keep the block inside the canvas, and a canvas no wider
    // than the block stores 0 instead of dividing by zero.
    const double nx = pw > w ? juce::jlimit (0.0, 1.0, newPosition.x / (double) (pw - w)) : 0.0;
    const double ny = ph > h ? juce::jlimit (0.0, 1.0, newPosition.y / (double) (ph - h)) : 0.0;
    auto* um = &rackType.edit.getUndoManager();
    // The block is not moved here directly. The change of state reaches the canvas's child list,
    // which lays the block out from the new values.
    state.setProperty (ModelIds::x, nx, um);
    state.setProperty (ModelIds::y, ny, um);
}

void FilterComp::filterMouseUp (FilterComponent*, int, int)
{
    rackType.edit.restartUndoTransactionTimer();
}

//==============================================================================
namespace
{
    /** The canvas's components of one kind of child of the rack's state: each change of
        the children or of their properties lays every component of the canvas out anew.
    */
    template <typename Comp>
    struct RackCanvasChildList  : public ValueTreeObjectList<Comp>
    {
        RackCanvasChildList (RackFilterEditor& c, const juce::ValueTree& parent)
            : ValueTreeObjectList<Comp> (parent), canvas (c) {}

        // The objects must go while this part of the list still exists, because destroyObject is
        // virtual and its override is gone by the time the base destructor runs.
        ~RackCanvasChildList() override  { this->releaseAllObjects(); }

        void destroyObject (Comp* c) override  { delete c; }
        void objectWasAdded (Comp*) override   { layOutCanvas(); }
        void objectWasRemoved (Comp*) override { layOutCanvas(); }
        void objectsWereReordered() override   { layOutCanvas(); }

        // A value tree also reports changes in its descendants, so this catches the x and y that a
        // dragged block writes.
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override  { layOutCanvas(); }

        void layOutCanvas()
        {
            for (int i = canvas.getNumChildComponents(); --i >= 0;)
                canvas.getChildComponent (i)->parentSizeChanged();
        }

        RackFilterEditor& canvas;
    };
}

// One block for each FILTERINSTANCE child of the rack's state. The list owns the blocks and
// deletes them through destroyObject; the canvas only shows them.
struct RackFilterEditor::CompList  : public RackCanvasChildList<FilterComp>
{
    CompList (RackFilterEditor& c)  : RackCanvasChildList<FilterComp> (c, c.rackType.state)
    {
        // Has to be called from this constructor and not from the base's, since it relies on the
        // overrides of this struct.
        populateObjects();
    }

    bool isSuitableChild (const juce::ValueTree& v) const override    { return v.hasType (ModelIds::FILTERINSTANCE); }

    FilterComp* createNewObject (const juce::ValueTree& v) override
    {
        auto* cache = canvas.rackType.edit.getFilterCache();

        if (cache == nullptr)
            return nullptr;

        auto filterState = v.getChildWithName (ModelIds::FILTER);
        // The filter comes from the edit's cache, keyed by its state. An instance with no FILTER
        // child, or one for which the cache gives nothing, gets no block.
        auto filter = filterState.isValid() ? cache->getOrCreateFilterForState (filterState) : AudioFilter::Ptr();

        if (filter == nullptr)
            return nullptr;

        auto* block = new FilterComp (v, canvas.rackType, *filter, canvas.selectionManager);
        block->parentSizeChanged();
        canvas.addAndMakeVisible (block);
        return block;
    }
};

struct RackFilterEditor::ConnectorList  : public RackCanvasChildList<ConnectorComp>
{
    ConnectorList (RackFilterEditor& c)  : RackCanvasChildList<ConnectorComp> (c, c.rackType.state)
    {
        populateObjects();
    }

    bool isSuitableChild (const juce::ValueTree& v) const override    { return v.hasType (ModelIds::FILTERCONNECTION); }

    ConnectorComp* createNewObject (const juce::ValueTree& v) override
    {
        auto* wire = new ConnectorComp (canvas.rackType, v);
        canvas.addAndMakeVisible (wire);

        // While the canvas is still being constructed it has no parent, so the wires made then are
        // left for a later layout to place.
        if (canvas.getParentComponent() != nullptr)
            wire->updateEndPositions (true);

        return wire;
    }
};

//==============================================================================
RackFilterEditor::RackFilterEditor (RackFilterType& r, SelectionManager& sm)
    : SelectableComponent (&r, sm), rackType (r), selectionManager (sm)
{
    generator = std::make_unique<NewFilterGenerator> (TRANS("Drag this into the rack to create a new plugin") + "$newfiltergenerator");
    // Tells JUCE not to draw what lies behind the canvas, so paint is responsible for the whole
    // area.
    setOpaque (true);
    addAndMakeVisible (*generator);

    for (auto* b : { &inputButton, &outputButton })
    {
        b->addListener (this);
        addAndMakeVisible (*b);
    }

    blocks = std::make_unique<CompList> (*this);
    wires = std::make_unique<ConnectorList> (*this);
    // Registered last, so that no change of the rack's state is reported to the editor before both
    // lists exist.
    rackType.state.addListener (this);
}

RackFilterEditor::~RackFilterEditor()
{
    // Stops listening before anything is taken apart. The wires then go before the blocks, the
    // reverse of the order in which they were made.
    rackType.state.removeListener (this);
    rackType.saveWindowState();
    wires.reset();
    blocks.reset();
}

juce::Array<FilterComp*> RackFilterEditor::getBlocks() const      { return blocks->objectArray; }
juce::Array<ConnectorComp*> RackFilterEditor::getWires() const    { return wires->objectArray; }

juce::String RackFilterEditor::getTooltip()
{
    return TRANS("Rack filter editor") + "$rackeditor$";
}

void RackFilterEditor::resized()
{
    auto inner = getLocalBounds().reduced (6, 4);
    const int gw = std::min (45, inner.getWidth()), gh = std::min (24, inner.getHeight());
    generator->setBounds (inner.getRight() - gw, inner.getY(), gw, gh);

    // The buttons get only the height that the generator leaves. With 30 pixels inside, the
    // generator takes 24 and the buttons 6.
    const int bh = std::max (0, std::min (20, inner.getHeight() - gh));
    const int iw = std::min (20, inner.getWidth());
    inputButton.setBounds (inner.getX(), inner.getBottom() - bh, iw, bh);
    // The output button takes what the input button leaves, so the two never overlap: with 30
    // pixels of width they get 20 and 10.
    const int ow = std::max (0, std::min (20, inner.getWidth() - iw));
    outputButton.setBounds (inner.getRight() - ow, inner.getBottom() - bh, ow, bh);

    updateIONodules();
}

void RackFilterEditor::updateNodules (juce::OwnedArray<ConnectionNodule>& nodules, const juce::StringArray& names, bool inputs)
{
    const int n = names.size();
    const int w = getWidth(), h = getHeight();

    // Surplus nodules are dropped from the end and the others are reused with a new name, so a
    // nodule that stays keeps its identity and its index.
    while (nodules.size() > n)
        nodules.removeLast();

    for (int i = 0; i < n; ++i)
    {
        auto* nodule = nodules[i];

        if (nodule != nullptr)
        {
            nodule->setName (names[i]);
        }
        else
        {
            // The empty ID marks the nodule as the rack's own, which is how findNodule tells it
            // from a plug-in's pin. The rack's inputs feed the plug-ins, so inside the canvas they
            // are sources and not destinations, hence the negated flag.
            nodule = nodules.add (new ConnectionNodule ({}, rackType, i == 0 ? schemeColours.rackEditorMidiConnector
                                                                              : schemeColours.rackEditorAudioConnector,
                                                        names[i], i, ! inputs, i == 0, false));
            addAndMakeVisible (nodule);
        }

        // Even spacing with a gap at both ends: three nodules in a height of 400 sit at 100, 200
        // and 300.
        const int y = h * (i + 1) / (n + 1);

        // Inputs stand 20 pixels in from the left edge and outputs 20 in from the right, each with
        // its anchor 2 pixels outside the canvas.
        if (inputs)
            nodule->setCentreAndAnchor (20, y, { -2, y });
        else
            nodule->setCentreAndAnchor (w - 20, y, { w + 2, y });
    }
}

void RackFilterEditor::updateIONodules()
{
    updateNodules (inputNodules, rackType.getInputNames(), true);
    updateNodules (outputNodules, rackType.getOutputNames(), false);

    // Besides drawing the blocks over the wires, this moves them to the end of the child list. The
    // loop below runs backwards, so the blocks are laid out before the wires and nodules behind
    // them.
    for (auto* b : blocks->objectArray)
        b->toFront (false);

    for (int i = getNumChildComponents(); --i >= 0;)
        getChildComponent (i)->parentSizeChanged();
}

ConnectionNodule* RackFilterEditor::findNodule (ProjectItemID id, bool sourceEnd, int pin) const
{
    // An invalid ID means the rack itself: a wire starts at one of the rack's inputs and ends at
    // one of its outputs. A pin beyond the end gives null.
    if (id.isInvalid())
        return sourceEnd ? inputNodules[pin] : outputNodules[pin];

    // Searches the child components instead of the blocks list, so it doesn't depend on that list
    // being complete. A wire starts at a plug-in's output and ends at its input, so sourceEnd is
    // negated for findPin.
    for (int i = getNumChildComponents(); --i >= 0;)
        if (auto* block = dynamic_cast<FilterComp*> (getChildComponent (i)))
            if (ProjectItemID::fromProperty (block->state.getChildWithName (ModelIds::FILTER), ModelIds::id) == id)
                return block->findPin (! sourceEnd, pin);

    return nullptr;
}

void RackFilterEditor::paint (juce::Graphics& g)
{
    const auto text = getContrastingColour (schemeColours.containerBackground)
                        .withMultipliedAlpha (0.8f * schemeColours.basicTextAlpha.getFloatAlpha());
    const auto background = schemeColours.containerBackground.overlaidWith (text.withAlpha ((juce::uint8) 0x3d));

    // Only at one pixel a point is the picture copied as it is; otherwise it is filled.
    if (g.getInternalContext().getPhysicalPixelScaleFactor() == 1.0f && background.isOpaque())
    {
        // The picture is kept between paints and made anew only when the size or the colour has
        // changed.
        if (backgroundPicture.getWidth() != getWidth() || backgroundPicture.getHeight() != getHeight()
             || backgroundColour != background)
        {
            backgroundPicture = juce::Image (juce::Image::RGB, std::max (1, getWidth()), std::max (1, getHeight()), false,
                                             juce::SoftwareImageType());
            backgroundPicture.clear (backgroundPicture.getBounds(), background);
            backgroundColour = background;
        }

        g.drawImageAt (backgroundPicture, 0, 0);
    }
    else
    {
        // Frees the picture while it isn't used; the next paint at one pixel a point makes it
        // again.
        backgroundPicture = {};
        g.fillAll (background);
    }

    if (dropHighlight)
        g.fillAll (schemeColours.red.withAlpha ((juce::uint8) 0x4c));

    if (rackType.getFilters().isEmpty())
    {
        g.setColour (getContrastingColour (schemeColours.background));
        g.drawFittedText ("(" + TRANS("Drop a plugin here to add it to the rack") + ")", getLocalBounds(),
                          juce::Justification::centred, 2);
    }

    if (isSelected())
    {
        g.setColour (schemeColours.red);
        g.drawRect (getLocalBounds(), 1);
    }
}

void RackFilterEditor::mouseUp (const juce::MouseEvent& e)
{
    // A right-click offers the menus for both sides at once, while the two corner buttons offer
    // one side each. The end of a drag selects nothing.
    if (e.mods.isPopupMenu())
        showRackTypeMenu (true, true);
    else if (! e.mouseWasDraggedSinceMouseDown())
        selectionManager.select (&rackType, false);
}

void RackFilterEditor::handleAsyncUpdate()
{
    // A canvas that isn't on screen skips the update, including that of the window's title.
    if (! isShowing())
        return;

    updateIONodules();

    if (auto* window = findParentComponentOfClass<PluginWindowBase>())
        window->setName (window->getWindowTitle());
}

void RackFilterEditor::buttonClicked (juce::Button* b)
{
    if (b == &inputButton)
        showRackTypeMenu (true, false);
    else if (b == &outputButton)
        showRackTypeMenu (false, true);
}

void RackFilterEditor::showRackTypeMenu (bool inputs, bool outputs)
{
    juce::PopupMenu m;

    // Adds the names in sorted order, but each item's ID still carries the name's original index,
    // so the choice doesn't depend on the sorting. Equal names keep their channel order.
    const auto addSorted = [] (juce::PopupMenu& menu, const juce::StringArray& names, int base)
    {
        juce::Array<int> order;

        for (int i = 0; i < names.size(); ++i)
            order.add (i);

        std::stable_sort (order.begin(), order.end(), [&] (int a, int b) { return names[a].compare (names[b]) < 0; });

        for (auto i : order)
            menu.addItem (base + i, names[i]);
    };

    if (inputs)
    {
        const auto names = rackType.getNumberedInputNames();
        // Menu IDs: 1 and 2 add a channel, 1000 up rename an input, 2000 up delete one, and 3000
        // and 4000 up do the same for outputs. Each range has room for 1000 names, and
        // handleChannelMenuResult has to use the same bounds.
        m.addItem (1, TRANS("New Input Channel"));
        juce::PopupMenu rename, remove;
        addSorted (rename, names, 1000);
        addSorted (remove, names, 2000);
        m.addSubMenu (TRANS("Rename Input Channel"), rename);
        m.addSubMenu (TRANS("Delete Input Channel"), remove);

        if (outputs)
            m.addSeparator();
    }

    if (outputs)
    {
        const auto names = rackType.getNumberedOutputNames();
        m.addItem (2, TRANS("New Output Channel"));
        juce::PopupMenu rename, remove;
        addSorted (rename, names, 3000);
        addSorted (remove, names, 4000);
        m.addSubMenu (TRANS("Rename Output Channel"), rename);
        m.addSubMenu (TRANS("Delete Output Channel"), remove);
    }

    // Beside the pressed plus-sign button, else at the mouse; the choice reaches the
    // editor only while it still exists.
    showMenuWithCallback (m, getOptionsAtButtonUnderMouse(), *this, [this] (int result) { handleChannelMenuResult (result); });
}

void RackFilterEditor::handleChannelMenuResult (int r)
{
    // JUCE reports 0 when the menu is closed without a choice.
    if (r <= 0)
        return;

    rackType.edit.restartUndoTransactionTimer();

    if (r == 1 || r == 2)                showNewChannelDialog (rackType, r == 1);
    else if (r < 2000)                   showRenameChannelDialog (rackType, true, r - 999);
    else if (r < 3000)                   rackType.removeInput (r - 1999);
    else if (r < 4000)                   showRenameChannelDialog (rackType, false, r - 2999);
    else                                 rackType.removeOutput (r - 3999);
}

void RackFilterEditor::addDroppedFilter (AudioFilter& f, juce::Point<int> position)
{
    rackType.edit.restartUndoTransactionTimer();
    // Keeps the filter alive between its removal from where it was and its arrival in the rack.
    AudioFilter::Ptr filter (&f);

    // A filter that is already in this rack stays as it is.
    if (rackType.getFilters().contains (&f))
        return;

    filter->removeFilter();

    bool autoConnect = false;

    // The question comes up only for the first filter of an empty rack; later ones are added
    // unconnected. Declining still adds the filter.
    if (rackType.getFilters().isEmpty())
        autoConnect = UIInteraction::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, TRANS("Add filter to rack"),
                                                      TRANS("Do you want to auto-connect this filter?"),
                                                      TRANS("Auto-connect"), TRANS("Leave Unconnected"), this);

    // The drop point is passed on as fractions of the canvas: (200, 100) in a canvas of 800 by 400
    // becomes (0.25, 0.25). The lower limit of 1 avoids a division by zero.
    const float w = (float) std::max (1, getWidth()), h = (float) std::max (1, getHeight());
    rackType.addFilter (filter, { (float) position.x / w, (float) position.y / h }, autoConnect);

    if (auto* top = getTopLevelComponent())
        top->toFront (false);
}

//==============================================================================
static juce::Array<RackEditorContentComp*>& openContents()
{
    // Holds the editors that exist now, without owning them. Each adds itself at the end of its
    // constructor and takes itself out first thing in its destructor.
    static juce::Array<RackEditorContentComp*> list;
    return list;
}

RackEditorContentComp* RackEditorContentComp::findFor (const RackFilterType& r)
{
    // Compares addresses, so it finds an editor of this very rack object and not of an equal one.
    for (auto* c : openContents())
        if (&c->rackType == &r)
            return c;

    return nullptr;
}

RackEditorContentComp::RackEditorContentComp (RackFilterType& r)
    : rackType (r),
      leftPanel (r, selectionManager, true),
      rightPanel (r, selectionManager, false),
      canvas (r, selectionManager)
{
    selectionManager.edit = &r.edit;
    // Has to exist before the setSize below, because that calls resized, which uses the panel
    // without a null check.
    detailPanel = std::make_unique<DetailComponentHolder> (selectionManager);
    addChildComponent (leftPanel);
    addChildComponent (rightPanel);
    addAndMakeVisible (canvas);
    addAndMakeVisible (*detailPanel);
    leftPanel.setVisible (true);
    rightPanel.setVisible (true);
    selectionManager.select (&r, false);
    // Needed for keyPressed to receive the paste shortcut.
    setWantsKeyboardFocus (true);

    // Wide enough that, beside both channel panels, every block is as wide as blocks get,
    // with room for its plug-in's name.
    setSize (2 * ioPanelWidth + FilterComp::blocksAcross * FilterComp::widestBlock, 500);
    openContents().add (this);
}

RackEditorContentComp::~RackEditorContentComp()
{
    // Comes first so that findFor can't return an editor that is being destroyed. The selection is
    // then emptied while the properties panel is still there.
    openContents().removeAllInstancesOf (this);
    selectionManager.deselectAll();
    detailPanel.reset();
}

void RackEditorContentComp::setIOPanelsVisible (bool shown)
{
    leftPanel.setVisible (shown);
    rightPanel.setVisible (shown);
    // Showing or hiding a child doesn't lay out its parent, so this has to be asked for.
    resized();
}

void RackEditorContentComp::setDetailPanelVisible (bool shown)
{
    detailPanel->setVisible (shown);
    resized();
}

void RackEditorContentComp::resized()
{
    auto area = getLocalBounds();

    // The order decides who gets the corners: the properties panel takes the full width at the
    // bottom, at most half the height, and the channel panels share what is above it. A hidden
    // panel takes nothing, so its room goes to the canvas.
    if (detailPanel->isVisible())
        detailPanel->setBounds (area.removeFromBottom (std::min (area.getHeight() / 2, detailPanelHeight)));

    if (leftPanel.isVisible())
        leftPanel.setBounds (area.removeFromLeft (std::min (area.getWidth(), ioPanelWidth)));

    if (rightPanel.isVisible())
        rightPanel.setBounds (area.removeFromRight (std::min (area.getWidth(), ioPanelWidth)));

    canvas.setBounds (area);
}

bool RackEditorContentComp::keyPressed (const juce::KeyPress& key)
{
    // The command modifier is Cmd on macOS and Ctrl elsewhere. When the paste reports false, the
    // key counts as unused and JUCE offers it to the parent components.
    if (key == juce::KeyPress ('v', juce::ModifierKeys::commandModifier, 0))
    {
        rackType.edit.restartUndoTransactionTimer();
        return rackType.pasteFiltersFromClipboard();
    }

    return false;
}

void RackEditorContentComp::flushUpdates()
{
    leftPanel.flushUpdate();
    rightPanel.flushUpdate();
    canvas.flushUpdate();
}

} // namespace RackEditorClasses
