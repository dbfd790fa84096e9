// The plug-in tile: block drawing, state overlays, selection, quick control, hover bubble,
// context menu, parameter choice and learn, and the tile's part in drag and drop.
#include "FilterComponent.h"

#include "../TrackViewHelpers.h"
#include "../../ColourScheme.h"
#include "../../PredefinedGraphics.h"
#include "../../QuorvelleLookAndFeelMethods.h"
#include "../../plugins/ParameterLearnComponent.h"
#include "../../widgets/FloatingParameterControl.h"
#include "../../widgets/MenuHelpers.h"
#include "../../../misc/UIInteraction.h"
#include "../../../projects/PresetOperations.h"

#include <quorvelle_engine/control_surfaces/quorvelle_ExternalControllerManager.h>
#include <quorvelle_engine/model/automation/quorvelle_LFO.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_FolderTrack.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterCache.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/plugins/internal/racks/quorvelle_RackFilter.h>
#include <quorvelle_engine/plugins/internal/racks/quorvelle_RackFilterType.h>
#include <quorvelle_engine/plugins/vst/quorvelle_VSTPlugin.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_ReferenceCountedValueTree.h>

using namespace quorvelle_engine;

namespace
{
    constexpr juce::CommandID enableDisableCommand = (juce::CommandID) 0x665658BA;
    constexpr juce::CommandID deleteCommand = (juce::CommandID) 0xB06685AB;

    // The search starts at the parent, so the component passed in is not tested itself, and the
    // nearest holder up the tree wins. Without one the result is null: the context menu then
    // leaves out the wrap item and handleMenuResult does nothing.
    SelectionManager* findAncestorSelectionManager (const juce::Component& c)
    {
        for (auto* p = c.getParentComponent(); p != nullptr; p = p->getParentComponent())
            if (auto* holder = dynamic_cast<SelectionManager::ComponentWithSelectionManager*> (p))
                return holder->getSelectionManager();

        return nullptr;
    }

    bool isPopupClick (const juce::MouseEvent& e)   { return e.mods.isPopupMenu(); }

    bool curveHasPoints (const AutomatableParameter& p)     { return p.getCurve().getNumPoints() > 0; }

    /** A preset of an external plug-in: a PRESET tree whose first child is VSTDATA. */
    juce::ValueTree getDraggedExternalPreset (const juce::var& description)
    {
        // A description that holds no object gives null here, and the cast of null is null too, so
        // a drag with any kind of description can be tested.
        if (auto* holder = dynamic_cast<ReferenceCountedValueTree*> (description.getObject()))
        {
            const auto& tree = holder->tree;

            if (tree.hasType ("PRESET") && tree.getNumChildren() > 0 && tree.getChild (0).hasType ("VSTDATA"))
                return tree;
        }

        // An invalid tree stands for "not such a preset"; the drag methods test it with isValid().
        return {};
    }

    bool isNewLfoDrag (const juce::var& description)
    {
        return dynamic_cast<NewLFODrag*> (description.getObject()) != nullptr;
    }
}

//==============================================================================
StandardFilterDrawComponent::StandardFilterDrawComponent (const juce::Colour& c)
    : colour (c)
{
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    // With clipping off, the drawing itself has to stay inside the bounds. The outline's inset of
    // 2 pixels leaves room for the strokes of width 1 and 2 laid along it.
    setPaintingIsUnclipped (true);
}

// An arrow-like block: the right side comes to a point and the left side has a matching notch. For
// 100 x 40 the point is at (95, 20), the right corners are at x = 92, the left corners at x = 2
// and the notch is at (5, 20).
juce::Path StandardFilterDrawComponent::createOutline (float w, float h)
{
    juce::Path p;
    p.setUsingNonZeroWinding (true);
    p.startNewSubPath (w - 5.0f, h / 2.0f);
    p.lineTo (w - 8.0f, 2.0f);
    p.lineTo (2.0f, 2.0f);
    p.lineTo (5.0f, h / 2.0f);
    p.lineTo (2.0f, h - 2.0f);
    p.lineTo (w - 8.0f, h - 2.0f);
    p.closeSubPath();
    return p;
}

void StandardFilterDrawComponent::resized()
{
    // The path is built once per size and then shared by hitTest, paint and the overlays of
    // FilterComponent, so a subclass that overrides resized() must call this one first or those
    // would work with an old shape.
    outline = createOutline ((float) getWidth(), (float) getHeight());
    outlineStroke.clear();
    juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt).createStrokedPath (outlineStroke, outline);
}

// The mouse only counts inside the arrow shape, so clicks in the notch or beside the point go to
// whatever lies behind the tile.
bool StandardFilterDrawComponent::hitTest (int x, int y)
{
    return outline.contains ((float) x, (float) y);
}

void StandardFilterDrawComponent::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();

    if (w <= 0 || h <= 0)
        return;

    if (shouldFillBackground())
    {
        g.setColour (schemeColours.blockBackgroundColour);
        g.fillPath (outline);
    }

    // The block itself is drawn by the look-and-feel. With one that is not a
    // QuorvelleLookAndFeelMethods, nothing beyond the background fill appears. The last argument
    // tells it whether the block has a colour other than the default.
    if (auto* methods = dynamic_cast<QuorvelleLookAndFeelMethods*> (&getLookAndFeel()))
        methods->drawPluginBlock (g, { 0.0f, 0.0f, (float) w, (float) h }, outline, outlineStroke, colour,
                                  colour != schemeColours.defaultFilterColour);
}

//==============================================================================
FilterComponent::FilterComponent (AudioFilter& f, SelectionManager& sm, const juce::Colour& blockColour, bool repaintOnAny)
    : AudioFilterComponent (f),
      StandardFilterDrawComponent (blockColour),
      SelectableComponent (&f, sm),
      MouseHoverDetector (100),
      filter (&f),
      repaintOnAnyChange (repaintOnAny)
{
    // Remembers the state the tile was last drawn with. paintOverChildren renews it and
    // needsRepaintForChange compares it with the plug-in's present state.
    drawnDisabled = ! f.isEnabled();
    setHoverComponent (this, false);
    updateQuickControlTimer();
}

FilterComponent::~FilterComponent()
{
    stopTimer();
    setHoverComponent (nullptr, false);

    // The bubble is cleared only if this tile put it up, so closing a tile does not take away a
    // bubble shown for another component. No component is passed, because this one is on its way
    // out.
    if (hoverBubbleShown)
        BubbleController::showBubbleMessage ({}, nullptr);
}

// Polling runs only while the plug-in has a quick control parameter. Call this after anything that
// may set or remove that parameter, otherwise the bar stops following its value or the timer runs
// for nothing.
void FilterComponent::updateQuickControlTimer()
{
    if (filter->getQuickControlParameter() != nullptr)
    {
        // Starting a running timer again would restart its interval, so frequent change messages
        // could keep pushing the next callback back.
        if (! isTimerRunning())
            startTimer (25);
    }
    else
    {
        stopTimer();
    }
}

// Repaints only when the colour differs, so it is cheap to call often. A caller that needs a
// repaint for another reason must ask for it itself.
void FilterComponent::updateColour()
{
    const auto c = getHighlightColour();

    if (c != highlightColour)
    {
        highlightColour = c;
        repaint();
    }
}

// A control surface's colour comes first, then the colour of a selected LFO that drives one of the
// plug-in's parameters, if that view option is on. With several such LFOs the first parameter in
// the list decides. Transparent means no highlight, which paintOverChildren recognises by its zero
// alpha.
juce::Colour FilterComponent::getHighlightColour()
{
    if (auto* surfaces = ExternalControllerManager::getInstanceIfExists())
        if (surfaces->shouldPluginBeColoured (filter.get()))
            return surfaces->getPluginColour (filter.get());

    if (UserSettings::getInstance().getViewOption (UserSettings::highlightLFODestinations))
    {
        auto& sm = getSelectionManager();

        for (auto* p : filter->getAutomatableParameters())
            if (auto* lfo = p->getAutomationSource())
                if (sm.isSelected (lfo))
                    return lfo->colour.get();
    }

    return juce::Colours::transparentBlack;
}

void FilterComponent::resized()
{
    // The base class goes first, since it rebuilds the outline that the overlays here are filled
    // and stroked with.
    StandardFilterDrawComponent::resized();

    const int w = getWidth(), h = getHeight();
    // The cross of a disabled plug-in keeps clear of the block's edges. At 100 x 40 the margin m
    // is 2, so the lines run between x = 9 and 87 and between y = 6 and 34. The jmax calls stop
    // the cross from turning inside out on a tiny tile.
    const int m = juce::roundToInt (h * 0.05);
    const float y1 = (float) (m + 4), y2 = y1 + (float) juce::jmax (h - 2 * m - 8, 0);
    const float x1 = 9.0f, x2 = 9.0f + (float) juce::jmax (w - 22, 0);

    juce::Path lines;
    lines.startNewSubPath (x1, y1);
    lines.lineTo (x2, y2);
    lines.startNewSubPath (x1, y2);
    lines.lineTo (x2, y1);
    crossPath.clear();
    juce::PathStrokeType (3.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt).createStrokedPath (crossPath, lines);

    // The constructor does not work out the highlight, so a new tile gets it at its first layout
    // or selection change.
    updateColour();
}

bool FilterComponent::hitTest (int x, int y)
{
    // A frozen plug-in's tile takes no mouse events at all; they pass to what is behind it.
    return outline.contains ((float) x, (float) y) && ! filter->frozen.get();
}

void FilterComponent::paintOverChildren (juce::Graphics& g)
{
    // Recorded at the moment of drawing, so that needsRepaintForChange compares against what is
    // really on the screen.
    drawnDisabled = ! filter->isEnabled();

    if (drawnDisabled)
    {
        g.setColour (schemeColours.red.withAlpha ((juce::uint8) 0x99));
        g.fillPath (crossPath);
    }

    // Only one of these three marks is drawn: a drag over the tile hides the highlight, and the
    // highlight hides the selection outline. A selected plug-in with a highlight colour therefore
    // shows no red outline.
    if (isDragOver || presetDragOver || newLfoDragOver)
    {
        g.setColour (schemeColours.red.withAlpha ((juce::uint8) 0x4c));
        g.fillPath (outline);
    }
    else if (highlightColour.getAlpha() != 0)
    {
        g.setColour (highlightColour);
        g.strokePath (outline, juce::PathStrokeType (2.0f));
    }
    else if (isBlockSelected())
    {
        g.setColour (schemeColours.red);
        g.strokePath (outline, juce::PathStrokeType (2.0f));
    }

    // Drawn last, so the veil of a frozen plug-in also covers the cross and the outlines above.
    if (filter->frozen.get())
    {
        g.setColour (schemeColours.light.withAlpha ((juce::uint8) 0x7f));
        g.fillPath (outline);
    }
}

// The bar's area in tile coordinates, used for drawing, for the cursor and for the mouse. Without
// a quick control parameter it is empty and contains no point, so the whole tile then acts as the
// block.
juce::Rectangle<int> FilterComponent::getQuickControlArea() const
{
    if (filter->getQuickControlParameter() == nullptr)
        return {};

    const int w = getWidth(), h = getHeight();
    // The edges are rounded outwards so that the bar does not shrink. For 90 x 32 the left and top
    // are 16.2 and 19.2, giving 16 and 19, and the right and bottom are 70.2 and 25.6, giving 71
    // and 26: an area of 55 x 7.
    const int x = (int) std::floor (0.18 * w), y = (int) std::floor (0.6 * h);
    const int right = (int) std::ceil (0.78 * w), bottom = (int) std::ceil (0.8 * h);
    return { x, y, right - x, bottom - y };
}

//==============================================================================
void FilterComponent::mouseEnter (const juce::MouseEvent&)
{
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
}

void FilterComponent::mouseDown (const juce::MouseEvent& e)
{
    if (isPopupClick (e))
    {
        juce::PopupMenu m;
        showPopupMenu (m);

        // The dialog seam shows menus modally; the tile may go while it is up.
        juce::WeakReference<FilterComponent> self (this);
        const int result = UIInteraction::getResponder().showPopupMenu (m, juce::PopupMenu::Options().withTargetComponent (this));

        // A result of 0 means the menu was dismissed. The weak reference has to be tested before
        // any member is used.
        if (result != 0 && self != nullptr)
            handleMenuResult (result);

        return;
    }

    if (getQuickControlArea().contains (e.getPosition()))
    {
        // Stays set until the button is released, even when the mouse leaves the bar, so that
        // adjusting the value neither drags the plug-in nor counts as a click on the tile.
        quickControlPressed = true;

        if (auto* p = filter->getQuickControlParameter())
            if (auto* top = getTopLevelComponent())
                (new FloatingParameterControl (*p))->showFor (e, *top);

        return;
    }

    if (mouseDragListener != nullptr)
        mouseDragListener->filterMouseDown (this, e.x, e.y);
}

void FilterComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (isPopupClick (e))
        return;

    const bool inQuickControl = getQuickControlArea().contains (e.getPosition());

    // A tile with a listener leaves dragging entirely to it and does not start a drag and drop of
    // its own, whatever the distance.
    if (mouseDragListener != nullptr)
    {
        if (! inQuickControl && ! quickControlPressed)
            mouseDragListener->filterMouseDrag (this, e.x, e.y);

        return;
    }

    // Without a listener, the mouse has to travel at least 7 pixels before the plug-in is picked
    // up, so a slightly shaky click does not become a drag.
    if (juce::roundToInt (e.getDistanceFromDragStart()) < 7 || inQuickControl || quickControlPressed)
        return;

    auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this);

    // Drag events keep arriving while the plug-in is being dragged; without this test each one
    // would try to start another drag.
    if (container == nullptr || container->isDragAndDropActive())
        return;

    if (filter->canBeMoved())
        startFilterDrag (new DragSource (*this), *this);
}

void FilterComponent::mouseUp (const juce::MouseEvent& e)
{
    if (! isPopupClick (e))
    {
        // Both calls below can lead to the tile being deleted, so the reference is checked after
        // each of them before any member is touched, including the flag at the end.
        juce::WeakReference<FilterComponent> self (this);

        if (mouseDragListener != nullptr && ! quickControlPressed)
            mouseDragListener->filterMouseUp (this, e.x, e.y);

        if (self == nullptr)
            return;

        // Only a press and release without a drag, outside the quick control, is passed on as a
        // click.
        if (! e.mouseWasDraggedSinceMouseDown() && ! quickControlPressed)
            userPressedMouse (e);

        if (self == nullptr)
            return;
    }

    quickControlPressed = false;
}

juce::MouseCursor FilterComponent::getMouseCursor()
{
    const auto pos = getMouseXYRelative();

    if (getQuickControlArea().contains (pos))
        return juce::MouseCursor::LeftRightResizeCursor;

    // While the plug-in is being dragged, the cursor shows whether a drop would copy it. The drag
    // source reads the modifier keys afresh each time, so the cursor can change in the middle of a
    // drag.
    if (isMouseButtonDown())
        if (auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this))
            if (auto* source = dynamic_cast<FilterDragSource*> (container->getCurrentDragDescription().getObject()))
                if (source->createsNewFilter())
                    return juce::MouseCursor::CopyingCursor;

    return juce::MouseCursor::DraggingHandCursor;
}

void FilterComponent::mouseHovered (int, int)
{
    // Only a tile smaller than 35 pixels in either direction shows the bubble.
    if (getWidth() >= 35 && getHeight() >= 35)
        return;

    hoverBubbleShown = true;
    auto text = getTooltip();

    // The bubble takes the part of the tooltip before the first $ sign: "Name$details" appears as
    // "Name". getTooltip() itself still returns the full text.
    if (text.containsChar ('$'))
        text = text.upToFirstOccurrenceOf ("$", false, false);

    BubbleController::showBubbleMessage (text, this, getLocalBounds());
}

void FilterComponent::mouseMovedAfterHover()
{
    if (hoverBubbleShown)
    {
        hoverBubbleShown = false;
        BubbleController::showBubbleMessage ({}, this);
    }
}

//==============================================================================
void FilterComponent::selectionStatusChanged (bool)
{
    updateColour();
    updateQuickControlTimer();
    // Needed as well as updateColour, which repaints only for a new highlight colour: the red
    // selection outline comes and goes without one.
    repaint();
}

bool FilterComponent::needsRepaintForChange() const
{
    // The two flags have opposite senses, so being equal means the drawing is out of date. A tile
    // drawn as disabled (true) whose plug-in is now enabled (true) must be repainted; drawn as
    // disabled and still disabled (false) it need not be.
    return repaintOnAnyChange || drawnDisabled == filter->isEnabled();
}

void FilterComponent::selectableChanged()
{
    // The change may have been the choice or removal of the quick control parameter, so the timer
    // is brought into line on each message.
    updateQuickControlTimer();

    if (needsRepaintForChange())
        repaint();
}

void FilterComponent::timerCallback()
{
    const auto* p = filter->getQuickControlParameter();
    // The value is polled and compared with the last one seen, so a parameter at rest causes no
    // repaints. Without a parameter the value counts as 0.
    const float v = p != nullptr ? p->getCurrentValue() : 0.0f;

    if (v != lastQuickControlValue)
    {
        lastQuickControlValue = v;
        repaint();
    }
}

juce::String FilterComponent::getTooltip()
{
    return filter->getTooltip();
}

//==============================================================================
void FilterComponent::showPopupMenu (juce::PopupMenu& m)
{
    auto* commands = TrackViewHelpers::getCommandManager();
    const bool enabled = filter->isEnabled();

    addItemWithShortcut (m, enabled ? TRANS("Disable") : TRANS("Enable"), enableItem, enableDisableCommand, commands);

    // The items about the whole track are left out for a tile without an owner track.
    if (ownerTrack != nullptr)
        m.addItem (enableAllItem, enabled ? TRANS("Disable all plugins in this track") : TRANS("Enable all plugins in this track"));

    m.addSeparator();

    if (ownerTrack != nullptr)
        m.addItem (selectAllInTrackItem, TRANS("Select all plugins in this track"));

    m.addItem (selectSameTypeItem, TRANS("Select all other plugins of the same type"));
    m.addSeparator();

    {
        juce::PopupMenu quick;
        auto* current = filter->getQuickControlParameter();
        quick.addItem (noQuickControlItem, TRANS("None"), true, current == nullptr);
        quick.addSeparator();
        addParameterMenuItems (*filter, quickControlBase, filter->getParameterTreeRoot(), quick, current, false);

        // A rack also offers the parameters of the plug-ins inside it, with one submenu for each
        // plug-in.
        if (auto* rack = dynamic_cast<RackFilter*> (filter.get()))
        {
            if (auto* type = rack->getRackType())
            {
                const auto inner = type->getFilters();

                for (int p = 0; p < inner.size(); ++p)
                {
                    juce::PopupMenu sub;
                    juce::Array<AutomatableParameter*> params;

                    for (auto* param : inner[p]->getAutomatableParameters())
                        params.add (param);

                    // The indices are sorted rather than the parameters, because the id must carry
                    // a parameter's place in the plug-in's own list. Natural comparison puts "Band
                    // 2" before "Band 10", and the stable sort keeps parameters of equal name in
                    // list order.
                    juce::Array<int> order;

                    for (int j = 0; j < params.size(); ++j)
                        order.add (j);

                    std::stable_sort (order.begin(), order.end(), [&] (int a, int b)
                                      { return params[a]->getParameterName().compareNatural (params[b]->getParameterName()) < 0; });

                    for (auto j : order)
                    {
                        // The plug-in's index goes into the bits from 24 up and the parameter's
                        // index is added to the base below them. With p = 2 and j = 5 the id is (2
                        // << 24) | (base + 5), which handleMenuResult splits back into 2 and 5.
                        // The base plus j must stay below 1 << 24, or it would spill into the
                        // plug-in's index.
                        const int id = (p << 24) | (rackQuickControlBase + j);

                        if (params[j] == current)
                            addColouredItemWithShortcut (sub, params[j]->getParameterName(), id, schemeColours.automatedParameterColour, true, true);
                        else
                            sub.addItem (id, params[j]->getParameterName());
                    }

                    quick.addSubMenu (inner[p]->getName(), sub);
                }
            }
        }

        // "None" is always in the menu and counts as one item, so two or more means there is
        // something to choose. The submenu is enabled only for a TextOnlyFilterComponent, the tile
        // class that draws the bar.
        int realItems = 0;

        for (juce::PopupMenu::MenuItemIterator it (quick); it.next();)
            if (! it.getItem().isSeparator)
                ++realItems;

        m.addSubMenu (TRANS("Select quick control parameter"), quick,
                      realItems >= 2 && dynamic_cast<TextOnlyFilterComponent*> (this) != nullptr);
    }

    bool anyCurve = false;
    juce::PopupMenu curves;
    const auto& params = filter->getAutomatableParameters();

    // Runs from the last parameter to the first, so the submenu lists them in reverse. The id
    // still holds the true index, which is what handleMenuResult looks up.
    for (int i = params.size(); --i >= 0;)
        if (curveHasPoints (*params[i]))
        {
            anyCurve = true;
            curves.addItem (showCurveBase + i, params[i]->getParameterName());
        }

    m.addItem (clearAutomationItem, TRANS("Clear all automation curves for this plugin"), anyCurve);
    m.addSubMenu (TRANS("Display an active automation curve"), curves, curves.getNumItems() > 0);
    m.addSeparator();

    m.addItem (saveAsPresetItem, TRANS("Save selected plugins as a preset"));

    // A plug-in whose state sits directly inside a FILTERINSTANCE node gets no items for adding,
    // replacing or wrapping.
    if (! filter->state.getParent().hasType ("FILTERINSTANCE"))
    {
        m.addItem (addNewItem, TRANS("Add new plugin"));
        m.addItem (replaceItem, TRANS("Replace this plugin"));

        if (auto* sm = findAncestorSelectionManager (*this))
        {
            // The same list is gathered again when the item is chosen, so the singular or plural
            // wording here matches what will be wrapped as long as the selection has not changed
            // meanwhile.
            const auto objects = getObjectsToWrap (*sm);

            if (AudioFilterList::canWrapFiltersInRack (objects))
                m.addItem (wrapInRackItem, objects.size() == 1 ? TRANS("Wrap this plugin in a new rack plugin")
                                                               : TRANS("Wrap these plugins in a new rack plugin"));
        }
    }

    addItemWithShortcut (m, TRANS("Delete this plugin"), deleteItem, deleteCommand, commands);
}

juce::Array<Selectable*> FilterComponent::getObjectsToWrap (SelectionManager& sm) const
{
    juce::Array<Selectable*> objects;

    // The menu belongs to the tile it was opened on: the selection when the tile is part
    // of it, else the tile's plug-in alone, whatever else is selected.
    if (! sm.isSelected (filter.get()))
    {
        objects.add (filter.get());
        return objects;
    }

    for (auto* s : sm.getSelectedObjects())
        objects.add (s);

    return objects;
}

void FilterComponent::handleMenuResult (int id)
{
    auto* sm = findAncestorSelectionManager (*this);

    if (sm == nullptr)
        return;

    auto& edit = filter->getEdit();
    edit.restartUndoTransactionTimer();
    // Deleting or replacing the plug-in can take the tile with it, together with the tile's own
    // reference. This local one keeps the plug-in alive until the method returns.
    const AudioFilter::Ptr held (filter);

    switch (id)
    {
        case enableItem:
            filter->setEnabled (! filter->isEnabled());
            return;

        case enableAllItem:
            if (ownerTrack != nullptr)
                if (auto* list = ownerTrack->getFilterList())
                {
                    // Decided once before the loop, because the loop also switches this plug-in:
                    // reading its state again on each round would change the target halfway. If
                    // this one is enabled, they all end up disabled, whatever state each had
                    // before.
                    const bool newState = ! filter->isEnabled();

                    for (auto* f : list->getFilters())
                        f->setEnabled (newState);
                }
            return;

        case selectAllInTrackItem:
            if (ownerTrack != nullptr)
                if (auto* list = ownerTrack->getFilterList())
                    for (auto* f : list->getFilters())
                        sm->select (f, true);
            return;

        case selectSameTypeItem:
        {
            // "The same type" is judged by the name alone. The comparison runs over the plug-ins
            // of the edit, not just those of this track, and includes this one.
            const auto name = filter->getName();

            for (auto* f : edit.getAllFilters (true))
                if (f->getName() == name)
                    sm->select (f, true);

            return;
        }

        case deleteItem:
            // Returns straight afterwards, since the tile may no longer exist once its plug-in is
            // removed.
            filter->removeFilter();
            return;

        case clearAutomationItem:
        {
            const auto& params = filter->getAutomatableParameters();

            for (int i = params.size(); --i >= 0;)
            {
                // Removes the points last first, each with the edit's undo manager.
                params[i]->getCurve().removePointsInRange (std::numeric_limits<double>::lowest(),
                                                           std::numeric_limits<double>::max());
            }

            return;
        }

        case replaceItem:
        case addNewItem:
        {
            const bool folder = ownerTrack != nullptr && dynamic_cast<FolderTrack*> (ownerTrack) != nullptr;

            if (auto chosen = showPluginSelectionPopup (folder ? 1 : 0, edit))
            {
                // Looked up after the choice is made, so that the list and the index are those of
                // the present moment and not of when the popup opened. A plug-in that no longer
                // belongs to a list ends the action.
                auto* list = filter->getOwnerList();

                if (list == nullptr)
                    return;

                // Taken before a replaced plug-in is let go, so that the new one is given the same
                // index. Adding uses this plug-in's index as well.
                const int index = list->getFilters().indexOf (filter.get());

                if (id == replaceItem)
                    filter->removeAllReferences();

                list->insertFilterAndSelect (*chosen, index, sm);
            }

            return;
        }

        case saveAsPresetItem:
        {
            // Counted references: the plug-ins must outlive the dialog that names the preset.
            juce::ReferenceCountedArray<AudioFilter> held;

            // Works on the selection as it stands, even if this tile is not part of it; wrapping
            // in a rack, by contrast, falls back to the tile's own plug-in. Selected objects that
            // are not plug-ins are passed over.
            for (auto* f : sm->getSelectedObjects().getItemsOfType<AudioFilter>())
                held.add (f);

            juce::Array<AudioFilter*> filters;

            for (auto* f : held)
                filters.add (f);

            if (! filters.isEmpty())
                savePluginsAsPreset (filters);

            return;
        }

        case wrapInRackItem:
            AudioFilterList::wrapFiltersInRack (getObjectsToWrap (*sm));
            return;

        case noQuickControlItem:
            // Removed through the undo manager, so the choice of "None" can be undone. The tile
            // then stops its timer and repaints without the bar.
            filter->state.removeProperty ("quickParamName", &edit.getUndoManager());
            updateQuickControlTimer();
            repaint();
            return;

        default:
            break;
    }

    if (id >= showCurveBase && id < showCurveBase + 512)
    {
        // The curve is shown on the plug-in's own track only if that is an audio track. For any
        // other owner, or none, the first track of the edit's flat list is used instead.
        Track* track = dynamic_cast<AudioTrack*> (filter->getOwnerTrack());

        if (track == nullptr)
        {
            const auto all = TrackViewHelpers::getFlatTracks (edit);

            if (all.isEmpty())
                return;

            track = all.getFirst();
        }

        track->setCurrentAutoParam (filter->getAutomatableParameter (id - showCurveBase));
        return;
    }

    if (id >= quickControlBase && id < quickControlBase + 512)
    {
        filter->setQuickControlParameter (filter->getAutomatableParameter (id - quickControlBase));
        updateQuickControlTimer();
        repaint();
        return;
    }

    // Ids above this bound belong to the parameters of plug-ins inside a rack and are taken apart
    // in the reverse of the way showPopupMenu packed them.
    if (id > 0x43ffff)
        if (auto* rack = dynamic_cast<RackFilter*> (filter.get()))
            if (auto* type = rack->getRackType())
            {
                const auto inner = type->getFilters();
                const int p = id >> 24, j = (id & 0xffffff) - rackQuickControlBase;

                // The rack's contents are fetched anew here and may be fewer than when the menu
                // was built, so an index past the end is ignored.
                if (p < inner.size())
                {
                    filter->setQuickControlParameter (inner[p]->getAutomatableParameter (j));
                    updateQuickControlTimer();
                    repaint();
                }
            }
}

// Walks the parameter tree and turns each group into a submenu. However deep a parameter lies, its
// id is the base plus its index in the element's flat list, so the result can be resolved without
// the tree.
void FilterComponent::addParameterMenuItems (AutomatableEditElement& element, int baseId, const ParameterTreeNode& node,
                                             juce::PopupMenu& m, AutomatableParameter* ticked, bool addLearnItem)
{
    const auto& params = element.getAutomatableParameters();

    // Learning is not offered when there is only one parameter to choose from. The recursive calls
    // pass false, so the item appears just once, at the top level.
    if (addLearnItem && params.size() > 1)
    {
        m.addItem (learnItem, TRANS("Learn"));
        m.addSeparator();
    }

    for (auto* child : node.subNodes)
    {
        if (child->type == ParameterTreeNode::parameterType)
        {
            const int index = params.indexOf (child->parameter);

            // A parameter that is in the tree but not in the element's list has no index to make
            // an id from, so it is skipped.
            if (index < 0)
                continue;

            auto& p = *child->parameter;
            auto name = p.getParameterName();

            // Only the last part of a path-like name is shown: "Filter >> Band 1 >> Gain" becomes
            // "Gain".
            if (name.contains (" >> "))
                name = name.fromLastOccurrenceOf (" >> ", false, false);

            const int id = baseId + index;
            const bool assignable = p.canBeAssigned();

            // With a parameter to tick, colour marks the current choice. Without one, colour shows
            // which parameters are already driven: yellow for an automation source, otherwise the
            // automation colour for a curve with points. A parameter with both shows as yellow.
            if (ticked != nullptr)
            {
                if (&p == ticked)
                    addColouredItemWithShortcut (m, name, id, schemeColours.automatedParameterColour, assignable, true);
                else
                    m.addItem (id, name, assignable);
            }
            else if (p.getAutomationSource() != nullptr)
            {
                addColouredItemWithShortcut (m, name, id, schemeColours.yellow, assignable);
            }
            else if (curveHasPoints (p))
            {
                addColouredItemWithShortcut (m, name, id, schemeColours.automatedParameterColour, assignable);
            }
            else
            {
                m.addItem (id, name, assignable);
            }
        }
        else
        {
            juce::PopupMenu sub;
            addParameterMenuItems (element, baseId, *child, sub, ticked, false);
            m.addSubMenu (child->name, sub, true);
        }
    }
}

//==============================================================================
bool FilterComponent::hasAnAutomatableParameter()
{
    return filter->getNumAutomatableParameters() > 0;
}

// Null can mean that the menu was dismissed or that "Learn" was chosen; only learnChosen tells
// them apart. Passing null for it leaves the "Learn" item out. A plug-in with a single parameter
// returns it at once, without a menu.
AutomatableParameter::Ptr FilterComponent::chooseParameterForDrop (bool* learnChosen)
{
    const auto& params = filter->getAutomatableParameters();

    if (params.size() == 1)
        return params.getFirst();

    juce::PopupMenu m;
    addParameterMenuItems (*filter, quickControlBase, filter->getParameterTreeRoot(), m, nullptr, learnChosen != nullptr);

    const int r = showMenuAtButtonUnderMouse (m);

    if (r == learnItem)
    {
        // The flag is only ever raised here, not lowered, so the caller has to set it to false
        // first, as getParameterForDrop and createLfoAndAssign do.
        if (learnChosen != nullptr)
            *learnChosen = true;

        return {};
    }

    // Turns the id back into an index. Results outside the parameter range, such as that of a
    // dismissed menu, fall through to null.
    if (r - quickControlBase >= 0 && r - quickControlBase < params.size())
        return params[r - quickControlBase];

    return {};
}

AutomatableParameter::Ptr FilterComponent::getParameterForDrop (bool& startLearn)
{
    startLearn = false;
    return chooseParameterForDrop (&startLearn);
}

namespace
{
    /** Learning a parameter means moving it in the plug-in's own editor: an external
        plug-in's editor comes up first, even if the user closed it before.
    */
    void showEditorForLearning (AudioFilter& f)
    {
        // Plug-ins that are not a VSTPlugin are left as they are; no editor is opened for them
        // here.
        if (auto* external = dynamic_cast<VSTPlugin*> (&f))
            external->windowState.showAtOnce();
    }
}

void FilterComponent::startParameterLearn (ParameterisableDragDropSource* source)
{
    // The source is a control of the window; it may go while the learn window is open.
    juce::Component::SafePointer<juce::Component> sourceComponent (dynamic_cast<juce::Component*> (source));

    // A source that is not a component could not be watched for deletion, so learning does not
    // start for it.
    if (sourceComponent == nullptr)
        return;

    showEditorForLearning (*filter);
    // The callback holds the safe pointer and nothing of the tile, so it still works after the
    // tile has gone. If the source has gone, the cast gives null and the learnt parameter is
    // dropped.
    ParameterLearnComponent::show (filter->getEdit(), filter.get(), [sourceComponent] (AutomatableParameter::Ptr p)
    {
        if (auto* s = dynamic_cast<ParameterisableDragDropSource*> (sourceComponent.getComponent()))
            s->assignParameter (p);
    });
}

// Accepting a preset or a new LFO also lights the tile up straight away; itemDragExit or
// itemDropped clears the mark. A preset that does not fit this plug-in falls through to the
// remaining tests.
bool FilterComponent::isInterestedInDragSource (const SourceDetails& d)
{
    if (auto preset = getDraggedExternalPreset (d.description); preset.isValid())
    {
        // The plug-in takes the presets of its own kind (an effect of the suite also those
        // saved before it had a unique id of its own).
        if (PresetKind::of (*filter).fits (preset.getChild (0).getChildWithName ("FILTER")))
        {
            presetDragOver = true;
            repaint();
            return true;
        }
    }

    // The new LFO is inserted into the owner track, so a plug-in without a track cannot take one.
    if (isNewLfoDrag (d.description) && filter->getOwnerTrack() != nullptr)
    {
        newLfoDragOver = true;
        repaint();
        return true;
    }

    return AutomationDragDropTarget::isInterestedInDragSource (d);
}

// Tests the kinds of drag in the same order as itemDragExit, so that the flag set here is the one
// cleared there.
void FilterComponent::itemDragEnter (const SourceDetails& d)
{
    if (getDraggedExternalPreset (d.description).isValid())
        presetDragOver = true;
    else if (isNewLfoDrag (d.description))
        newLfoDragOver = true;
    else
        isDragOver = hasAnAutomatableParameter();

    repaint();
}

void FilterComponent::itemDragExit (const SourceDetails& d)
{
    if (getDraggedExternalPreset (d.description).isValid())
        presetDragOver = false;
    else if (isNewLfoDrag (d.description))
        newLfoDragOver = false;
    else
        isDragOver = false;

    repaint();
}

void FilterComponent::itemDropped (const SourceDetails& d)
{
    if (auto preset = getDraggedExternalPreset (d.description); preset.isValid())
    {
        filter->getEdit().restartUndoTransactionTimer();
        // The plug-in's state is the FILTER child of the preset's VSTDATA node, the same node that
        // was checked for a fit when the drag came over the tile.
        filter->restorePluginStateFromValueTree (preset.getChild (0).getChildWithName ("FILTER"));
        presetDragOver = false;
        repaint();
        return;
    }

    if (isNewLfoDrag (d.description) && filter->getOwnerTrack() != nullptr)
    {
        createLfoAndAssign();
        newLfoDragOver = false;
        repaint();
        return;
    }

    AutomationDragDropTarget::itemDropped (d);
}

// Adds an LFO to the track first and asks for its parameter afterwards. If the menu is dismissed,
// the LFO stays on the track without driving anything.
void FilterComponent::createLfoAndAssign()
{
    auto* track = filter->getOwnerTrack();

    if (track == nullptr)
        return;

    filter->getEdit().restartUndoTransactionTimer();
    track->insertNewLFO (-1, &getSelectionManager());
    const auto lfos = track->getLFOList() != nullptr ? track->getLFOList()->getLFOs() : juce::ReferenceCountedArray<LFO>();

    if (lfos.isEmpty())
        return;

    // The new LFO is taken to be the last in the track's list, after the insertion at index -1.
    // The counted reference keeps it alive through the menu and, as a copy in the callback, until
    // learning ends.
    LFO::Ptr lfo (lfos.getLast());
    bool learnChosen = false;

    if (auto p = chooseParameterForDrop (&learnChosen))
    {
        p->setAutomationSource (lfo.get());
    }
    else if (learnChosen)
    {
        showEditorForLearning (*filter);
        ParameterLearnComponent::show (filter->getEdit(), filter.get(), [lfo] (AutomatableParameter::Ptr learnt)
        {
            // A learnt parameter that already has an automation source keeps it, whereas one
            // picked from the menu above is given the LFO in any case. The callback uses the LFO's
            // edit and nothing of the tile, which may be gone by then.
            if (learnt != nullptr && learnt->getAutomationSource() == nullptr)
            {
                lfo->getEdit().restartUndoTransactionTimer();
                learnt->setAutomationSource (lfo.get());
            }
        });
    }
}

//==============================================================================
FilterComponent::DragSource::DragSource (FilterComponent& t)
    : filter (t.filter), tile (&t)
{
    // createFilter copies the plug-in from its state tree, so the tree is brought up to date as
    // the drag begins; otherwise a copy could miss recent changes.
    filter->flushPluginStateToValueTree();
}

bool FilterComponent::DragSource::createsNewFilter()
{
    // Read from the keyboard at each call rather than stored, so the user can still switch between
    // moving and copying until the drop.
    const auto mods = juce::ModifierKeys::getCurrentModifiers();
    return mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown();
}

juce::ReferenceCountedObjectPtr<AudioFilter> FilterComponent::DragSource::createFilter (Edit&, int, bool create)
{
    // A plain drag moves the plug-in itself; with a modifier it makes a copy, which a
    // target that only asks does not get made.
    if (! createsNewFilter())
        return filter;

    // Null here means "a copy would be made", not a failure; a target that is only asking must
    // allow for it.
    if (! create)
        return {};

    auto& edit = filter->getEdit();
    auto copy = filter->state.createCopy();
    // The copy gets an item id of its own before the cache sees it, so that it does not share the
    // original's. The tree is not part of the edit yet, so the change needs no undo manager.
    copy.setProperty ("id", edit.createNewItemID().toString(), nullptr);
    return edit.getFilterCache()->getOrCreateFilterForState (copy);
}

//==============================================================================
TextOnlyFilterComponent::TextOnlyFilterComponent (AudioFilter& f, SelectionManager& sm, const juce::Colour& c,
                                                  std::unique_ptr<juce::Path> iconPath, bool repaintOnAny, float opacity)
    : FilterComponent (f, sm, c, repaintOnAny),
      icon (std::move (iconPath)),
      iconOpacity (opacity)
{
    // The component's name is the text painted on the tile; selectableChanged keeps it in step
    // with the plug-in's name.
    setName (f.getName());
}

void TextOnlyFilterComponent::clearIconDrawable()
{
    // paint skips the name while there is a drawable, so removing it brings the name back.
    iconDrawable.reset();
    repaint();
}

void TextOnlyFilterComponent::resized()
{
    FilterComponent::resized();
    font = juce::Font (TrackViewHelpers::getDefaultTypefaceScale() > 1.0f ? 14.4f : 12.0f);
}

void TextOnlyFilterComponent::paint (juce::Graphics& g)
{
    StandardFilterDrawComponent::paint (g);

    const int w = getWidth(), h = getHeight();
    const int m = juce::roundToInt (h * 0.05);
    // The space left inside the block after the margins. For 100 x 40, m is 2, top is 4, uh is 32
    // and uw is 82.
    const int top = m + 2, uh = h - 2 * m - 4, uw = w - 18;

    if (icon != nullptr)
    {
        // The icon path is drawn in a darker shade of the block's own colour: an opacity of 1
        // gives k = 0.5, which halves each colour channel, and 0 leaves them unchanged. Alpha is
        // not scaled.
        const float k = 1.0f / (1.0f + iconOpacity);
        g.setColour (juce::Colour ((juce::uint8) (colour.getRed() * k), (juce::uint8) (colour.getGreen() * k),
                                   (juce::uint8) (colour.getBlue() * k), colour.getAlpha()));
        const juce::Rectangle<float> area (7.0f, 0.20666666f * (float) uh + (float) top, (float) uw + 3.0f, 0.62f * (float) uh);
        g.fillPath (*icon, icon->getTransformToScaleToFit (area, true, juce::Justification::centredBottom));
    }

    if (iconDrawable != nullptr)
    {
        iconDrawable->drawWithin (g, { 8.0f, (float) top, (float) juce::jmax (uw + 2, 0), (float) juce::jmax (uh, 0) },
                                  juce::RectanglePlacement::centred, iconOpacity);
        // The drawable takes the place of the name. The icon path above does not, and has the name
        // drawn over it.
        return;
    }

    if (h >= 16)
    {
        // With a quick control the text box ends where the bar begins: at a height of 32 both are
        // at y = 19. Without one the text may run down to y = 28.
        const int th = filter->getQuickControlParameter() != nullptr ? (int) std::floor (h * 0.6) : h - m - 2;
        g.setFont (font);
        g.setColour (schemeColours.schemeTextColour);
        g.drawFittedText (getName(), 5, 2, w - 12, th - 2, juce::Justification::centred, 6);
    }
}

void TextOnlyFilterComponent::paintOverChildren (juce::Graphics& g)
{
    // The base class's overlays come first, so the icon and the bar below stay visible on top of
    // them, even on a frozen tile.
    FilterComponent::paintOverChildren (g);

    if (filter->hasNoWorkingInstance())
        drawPredefinedIcon (g, 18, 18);

    // The quick-control bar is drawn as the look-and-feel draws an input level.
    if (auto* p = filter->getQuickControlParameter())
    {
        if (auto* methods = dynamic_cast<QuorvelleLookAndFeelMethods*> (&getLookAndFeel()))
        {
            const auto r = p->getValueRange();
            auto area = getQuickControlArea();

            // The value is passed as a fraction of its range: 5 in a range from 0 to 20 gives
            // 0.25. A range of zero length gives 0 instead of a division by zero.
            if (! area.isEmpty())
                methods->drawInputLevel (g, area, r.getLength() > 0.0f ? (p->getCurrentValue() - r.getStart()) / r.getLength() : 0.0f);
        }
    }
}

void TextOnlyFilterComponent::selectableChanged()
{
    if (filter->getName() != getName())
    {
        setName (filter->getName());
        // Asked for here because the base class may see no reason to repaint: it looks at the
        // enabled state and not at the name.
        repaint();
    }

    FilterComponent::selectableChanged();
}
