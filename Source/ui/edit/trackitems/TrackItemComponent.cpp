// Track item components: placement in the lane, hover overlay, selection gestures, the
// beat drag of key and time-signature changes, and the manager that owns them all.
#include "TrackItemComponent.h"

#include "../TrackItemHolder.h"
#include "../TrackComponent.h"
#include "../TrackComponentHolder.h"
#include "../TrackViewHelpers.h"
#include "../../mainwindow/EditTab.h"
#include "../../mainwindow/WindowManager.h"
#include "../../PreviewManager.h"
#include "../../widgets/MousePointer.h"
#include "../../../misc/Mods.h"
#include "../../../misc/QuorvelleApp.h"

#include <quorvelle_engine/model/automation/quorvelle_PitchSequence.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/model/clips/quorvelle_Clip.h>
#include <quorvelle_engine/model/clips/quorvelle_CollectionClip.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_FolderTrack.h>

#include <cmath>

using namespace quorvelle_engine;

// Called by getKinds() the first time the table of kinds is needed.
void registerStandardTrackItemKinds();

//==============================================================================
class TrackItemComponent::HideTimer  : public juce::Timer
{
public:
    // Lives exactly as long as an overlay is showing. It polls ten times a second to catch a
    // pointer that has left after mouseExit() kept the overlay.
    explicit HideTimer (TrackItemComponent& c) : owner (c)  { startTimer (100); }
    // The tick can destroy this timer by way of setOverlayComponent(), so nothing may follow the
    // call here.
    void timerCallback() override                           { owner.hideTimerTick(); }

    TrackItemComponent& owner;
};

//==============================================================================
/** Tells the component when its item's edit starts to be deleted, so that it never
    keeps an item alive beyond its edit.
*/
class TrackItemComponent::EditWatcher  : public SelectableListener
{
public:
    EditWatcher (TrackItemComponent& c, Edit& e) : owner (c), edit (&e)   { edit->addSelectableListener (this); }

    // The edit is still here unless it said it is being deleted: the registry of live
    // selectables is no guide, as it drops an edit when its deletion notice begins and
    // everything when it goes itself at shutdown.
    ~EditWatcher() override
    {
        if (edit != nullptr)
            edit->removeSelectableListener (this);
    }

    void selectableObjectChanged (Selectable*) override {}

    void selectableObjectDeleted (Selectable* s) override
    {
        if (s == edit)
        {
            // Cleared before the owner is told, so that the destructor does not try to unregister
            // from an edit that is going away.
            edit = nullptr;
            owner.editIsBeingDeleted();
        }
    }

    TrackItemComponent& owner;
    Edit* edit;
};

//==============================================================================
namespace
{
    /** Halves go to the even integer. */
    int itemRoundHalfEven (double v)    { return (int) std::nearbyint (v); }

    EditTab* findEditTabShowing (Edit& edit)
    {
        if (auto* app = QuorvelleApp::getApp())
            return app->getWindowManager().findEditTabForEdit (&edit);

        return nullptr;
    }
}

//==============================================================================
TrackItemComponent::TrackItemComponent (TrackItem& i, SelectionManager& sm, bool showNow)
    : SelectableComponent (&i, sm), itemPointer (&i), editWatcher (std::make_unique<EditWatcher> (*this, i.edit)), item (&i)
{
    if (showNow)
    {
        // The overlay is made later, in handleAsyncUpdate(), so createOverlay() runs only once the
        // constructors of derived classes have finished too.
        if (isSelected())
            triggerAsyncUpdate();

        setVisible (true);
    }
}

// Whatever can call back into this component goes before the item reference is dropped. The
// overlay is reset directly because setOverlayComponent() would also repaint the group clip, which
// can create a new component in the middle of destruction.
TrackItemComponent::~TrackItemComponent()
{
    cancelPendingUpdate();
    overlayComponent.reset();
    hideTimer.reset();
    editWatcher.reset();
    item = nullptr;
}

// The component itself may live on in its lane after this. With no item it has an empty time
// range, and itemPointer is left only as an address to compare.
void TrackItemComponent::editIsBeingDeleted()
{
    setOverlayComponent (nullptr);
    item = nullptr;
}

//==============================================================================
TrackItemComponent* TrackItemComponent::createComponentFor (TrackItemComponentManager* manager, TrackItem* item,
                                                            SelectionManager& sm, bool createIfMissing)
{
    if (item == nullptr || manager == nullptr)
        return nullptr;

    // Restarted on every request, even a plain lookup. A new component has no parent yet, and
    // timerCallback() removes parentless ones, so this gives the caller a second to place it.
    manager->startTimer (1000);

    if (auto* existing = manager->findComponentFor (item))
        return existing;

    if (! createIfMissing)
        return nullptr;

    // Null when no registered kind accepts the item. Otherwise the manager keeps the component,
    // and the caller must not delete it.
    auto* c = TrackItemComponentManager::createComponentOfKind (*item, sm);

    if (c != nullptr)
        manager->addComponent (c);

    return c;
}

//==============================================================================
void TrackItemComponent::handleAsyncUpdate()
{
    createOverlay();
}

juce::Range<double> TrackItemComponent::getTimeRange() const
{
    if (item == nullptr)
        return {};

    // A negative length counts as zero: an item starting at 4 with length -1 gives the empty range
    // 4 to 4.
    const double s = item->getStartTime();
    return { s, s + juce::jmax (0.0, item->getLength()) };
}

// Places the component in the lane and records the times at its pixel edges for painting. Call it
// again whenever the item, the visible time span or the lane's width changes.
void TrackItemComponent::updatePosition (TrackItemHolder& lane)
{
    if (! isItemAlive())
        return;

    itemStart = getTimeRange().getStart();

    const double viewStart = lane.getStartTime();
    const double viewLength = lane.getEndTime() - lane.getStartTime();
    const double laneWidth = lane.getWidth();
    // Turns a lane pixel back into a time. In a lane 800 pixels wide showing times 10 to 20, x =
    // 400 gives 15. A lane without width gives the view's start instead of dividing by zero.
    auto edgeTime = [&] (double x) { return laneWidth > 0 ? x * viewLength / laneWidth + viewStart : viewStart; };

    // The holder's bounds are fractional, so they are widened to whole pixels that cover them:
    // 10.3 to 20.6 becomes 10 to 21. The edge times come from the widened pixels and so match what
    // is painted, not the item's exact start and end.
    if (placedByHolder)
    {
        const auto r = lane.updateItemBounds (*item);
        const int x0 = (int) std::floor (r.getX()), y0 = (int) std::floor (r.getY());
        const int x1 = (int) std::ceil (r.getRight()), y1 = (int) std::ceil (r.getBottom());

        leftEdgeTime = edgeTime (x0);
        rightEdgeTime = edgeTime (x1);
        setBounds (x0, y0, x1 - x0, y1 - y0);
    }
    else
    {
        // Here just the x position is set, and the size stays zero. An item at time 12 in the lane
        // above lands at x = 160.
        const int x = viewLength > 0 ? itemRoundHalfEven ((itemStart - viewStart) * laneWidth / viewLength) : 0;
        leftEdgeTime = rightEdgeTime = edgeTime (x);
        setBounds (x, 0, 0, 0);
    }

    // setBounds() calls resized() and moved() only when the bounds change. The times at the edges
    // can change while the pixels stay the same, so the overlay is laid out again in any case.
    if (overlayComponent != nullptr)
        overlayComponent->resized();
}

// False without a parent, and also when the right edge exactly meets the parent's edge.
bool TrackItemComponent::isClippedRight() const noexcept
{
    auto* p = getParentComponent();
    return p != nullptr && getRight() > p->getWidth();
}

// A component whose item has gone still draws a frame, but passes a null item. Nothing is drawn
// when no track view methods are found.
void TrackItemComponent::paintOverlay (juce::Graphics& g)
{
    if (auto* m = TrackViewHelpers::getMethods (*this))
        m->drawTrackItemFrame (g, { isItemAlive() ? &getItem() : nullptr, getTimeRange(), leftEdgeTime, rightEdgeTime,
                                    isClippedLeft(), isClippedRight() },
                               getLocalBounds().toFloat());
}

void TrackItemComponent::paintGhost (juce::Graphics&, juce::Rectangle<int>) {}

void TrackItemComponent::paintOverChildren (juce::Graphics& g)
{
    // The frame is left out for a clip in a group and for a collection clip whose track is not a
    // folder track. Both casts give null when the item has gone, so neither test reads a missing
    // item.
    const bool groupedClip = dynamic_cast<Clip*> (item.get()) != nullptr && item->isPartOfGroup();
    bool collectionOffFolder = false;

    if (auto* cc = dynamic_cast<CollectionClip*> (item.get()))
        collectionOffFolder = dynamic_cast<FolderTrack*> (cc->getTrack()) == nullptr;

    if (! groupedClip && ! collectionOffFolder)
        paintOverlay (g);
}

void TrackItemComponent::resized()
{
    // The overlay takes the top 18 pixels at most: an item 60 high gets 18, one 12 high gets 12.
    if (overlayComponent != nullptr)
        overlayComponent->setBounds (0, 0, getWidth(), juce::jmin (getHeight(), 18));
}

// A move alone does not resize the overlay, so its layout is refreshed here.
void TrackItemComponent::moved()
{
    if (overlayComponent != nullptr)
        overlayComponent->resized();
}

//==============================================================================
void TrackItemComponent::setOverlayComponent (juce::Component* newOverlay)
{
    // Takes ownership of the new overlay, and null just removes the old one. Passing the current
    // overlay must return here, since the reset below would delete it and then go on using it.
    if (newOverlay == overlayComponent.get())
        return;

    overlayComponent.reset();
    hideTimer.reset();

    if (newOverlay != nullptr)
    {
        overlayComponent.reset (newOverlay);
        hideTimer = std::make_unique<HideTimer> (*this);
        addAndMakeVisible (*overlayComponent);
        overlayComponent->toFront (false);
    }

    resized();
    repaint();
    repaintGroupClip();
}

// Asks the top-level component what lies at the point, so a sibling covering this component counts
// as not being over it. The bounds are tested first to spare that search.
bool TrackItemComponent::isMouseOverThisOrChild (juce::Point<int> p) const
{
    if (! getLocalBounds().contains (p))
        return false;

    auto* top = getTopLevelComponent();
    auto* under = top->getComponentAt (top->getLocalPoint (this, p));
    return under == this || isParentOf (under);
}

// Checks the bounds only, unlike isMouseOverThisOrChild(), so something lying over the item does
// not take the overlay away. A selected item keeps its overlay wherever the pointer is.
void TrackItemComponent::hideTimerTick()
{
    if (isSelected())
        return;

    const auto p = getLocalPoint (nullptr, MousePointer::get().getScreenPosition()).roundToInt();

    if (p.x >= 0 && p.x < getWidth() && p.y >= 0 && p.y < getHeight())
        return;

    setOverlayComponent (nullptr);
}

// The group clip's component is created if it does not exist yet, which also restarts the
// manager's timer.
void TrackItemComponent::repaintGroupClip()
{
    if (item == nullptr || ! item->isPartOfGroup())
        return;

    if (auto* group = item->getGroupClip())
        if (auto* c = createComponentFor (TrackItemComponentManager::getInstance(), group, getSelectionManager(), true))
            c->repaint();
}

//==============================================================================
void TrackItemComponent::mouseEnter (const juce::MouseEvent&)
{
    createOverlay();
}

void TrackItemComponent::mouseExit (const juce::MouseEvent& e)
{
    if (isSelected())
        return;

    // Moving onto a child, such as the overlay, also sends a mouseExit to this component. Without
    // this check the overlay would vanish as soon as the pointer reached it.
    if (isMouseOverThisOrChild (e.getEventRelativeTo (this).getPosition()))
        return;

    setOverlayComponent (nullptr);
}

void TrackItemComponent::bringEnclosedItemsToFront()
{
    if (auto* p = getParentComponent())
    {
        // This is a copy, because toFront() reorders the parent's own list of children during the
        // loop.
        const auto siblings = p->getChildren();

        for (int i = siblings.size(); --i >= 0;)
        {
            auto* s = siblings.getUnchecked (i);

            // An item must lie more than 4 pixels inside both edges. If this one spans 100 to 200,
            // a sibling is raised when it starts after 104 and ends before 196.
            if (s != this && s->getX() > getX() + 4 && s->getRight() < getRight() - 4)
                s->toFront (false);
        }
    }
}

void TrackItemComponent::selectionStatusChanged (bool nowSelected)
{
    if (nowSelected)
    {
        // This component has to rise first. If it came after the enclosed items were raised, it
        // would cover them again and they could not be clicked.
        toFront (false);
        createOverlay();
        bringEnclosedItemsToFront();
    }
    else
    {
        const auto p = getLocalPoint (nullptr, MousePointer::get().getScreenPosition()).roundToInt();

        // Losing the selection keeps the overlay while the pointer is still over the item, as if
        // it had just been entered.
        if (! isMouseOverThisOrChild (p))
            setOverlayComponent (nullptr);
    }

    repaint();
    repaintGroupClip();
}

void TrackItemComponent::changeToSelectable()
{
    if (! isItemAlive())
        return;

    if (auto* lane = dynamic_cast<TrackItemHolder*> (getParentComponent()))
    {
        // The item may have moved to another track while this component is still in the old lane.
        // Its position would then be worked out against the wrong lane, so it is left as it is.
        if (! lane->getTrack().containsItem (item.get()))
            return;

        updatePosition (*lane);
        repaint();
        repaintGroupClip();

        if (auto* row = findParentComponentOfClass<TrackComponent>())
        {
            row->repaintContainingFolderRows();
            row->repaintGhostTrackOwners();
        }
    }

    repaint();
    repaintGroupClip();
}

//==============================================================================
EditViewState* TrackItemComponent::findViewState() const
{
    // The lane's view state comes first, then that of an enclosing tab showing the same edit, then
    // that of whichever tab the window manager finds. The last two steps read the item's edit, so
    // without a lane the item must still be alive.
    if (auto* lane = dynamic_cast<TrackItemHolder*> (getParentComponent()))
        return &lane->getViewState();

    if (auto* tab = findParentComponentOfClass<EditTab>())
        if (tab->getEdit() == &item->edit)
            return tab->getViewState();

    if (auto* tab = findEditTabShowing (item->edit))
        return tab->getViewState();

    return nullptr;
}

// Called at the end of a press, because the press itself may have just selected the item.
void TrackItemComponent::markPasteAfterSelection()
{
    if (isSelected())
        if (auto* vs = findViewState())
            vs->insertPointFollowsSelection = true;
}

void TrackItemComponent::updateLasso (const juce::MouseEvent& e)
{
    if (auto* list = findParentComponentOfClass<TrackComponentHolder>())
        list->updateMarquee (e.getEventRelativeTo (list));
}

void TrackItemComponent::endLasso()
{
    if (auto* list = findParentComponentOfClass<TrackComponentHolder>())
        list->endMarquee();
}

// A press on an item silences every preview.
static void stopPreviews()
{
    if (auto* previews = PreviewManager::getInstanceIfExists())
        previews->stopAll();
}

// Alt starts a lasso whatever else is held. Otherwise the item deals with the press itself if
// Shift or Command is down or it was not yet selected, while a plain press on a selected item goes
// to the parent, which can then drag the whole selection. A popup click also goes to the parent,
// and mouseUp() opens the menu.
void TrackItemComponent::mouseDown (const juce::MouseEvent& e)
{
    stopPreviews();

    clickHandledHere = e.mods.isShiftDown() || Mods::isCommand (e) || ! isSelected();
    lassoGesture = e.mods.isAltDown();

    if (lassoGesture)
        updateLasso (e);
    else if (clickHandledHere && ! Mods::isPopupClick (e))
        userPressedMouse (e);
    else if (auto* p = getParentComponent())
        p->mouseDown (e.getEventRelativeTo (p));

    markPasteAfterSelection();
}

void TrackItemComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (lassoGesture)
    {
        updateLasso (e);
        return;
    }

    auto* p = getParentComponent();

    if (! clickHandledHere)
    {
        if (p != nullptr)
            p->mouseDrag (e.getEventRelativeTo (p));

        return;
    }

    // The rounded distance must reach 11 pixels, so 10.4 does not start a drag and 10.6 does. The
    // parent then gets a mouseDown it has not seen yet, and clearing clickHandledHere sends it the
    // following drags and the mouseUp.
    if (juce::roundToInt (e.getDistanceFromDragStart()) >= 11)
    {
        // Repeats drag events every 40 ms while the pointer is held still.
        juce::Desktop::getInstance().beginDragAutoRepeat (40);

        if (p != nullptr)
            p->mouseDown (e.getEventRelativeTo (p));

        clickHandledHere = false;
    }
}

void TrackItemComponent::mouseUp (const juce::MouseEvent& e)
{
    if (lassoGesture)
    {
        endLasso();
        return;
    }

    const bool moved = e.mouseWasDraggedSinceMouseDown();
    const bool popup = Mods::isPopupClick (e);
    auto& sm = getSelectionManager();

    if (! clickHandledHere)
    {
        if (auto* p = getParentComponent())
            p->mouseUp (e.getEventRelativeTo (p));

        // A plain click on one of several selected items narrows the selection to it. This waits
        // for the release because at the press it could still have become a drag of them all.
        if (! moved && sm.getNumObjectsSelected() >= 2 && ! popup && isItemAlive())
            sm.select (item.get(), false);
    }

    if (popup && ! moved && isItemAlive())
    {
        // An item outside the selection becomes the selection first, while a popup click on a
        // selected item leaves the others selected for the menu.
        if (! sm.isSelected (item.get()))
            sm.select (item.get(), false);

        showEditOpsMenuLater();
    }
}

void TrackItemComponent::showEditOpsMenuLater()
{
    juce::Component::SafePointer<EditTab> tab (findParentComponentOfClass<EditTab>());

    if (tab == nullptr)
        return;

    // The menu opens from the message loop, after this mouse event has ended. Only a safe pointer
    // to the tab is captured, so both the tab and this component may be gone by then.
    juce::MessageManager::callAsync ([tab]
    {
        if (tab != nullptr)
            tab->createEditOpsMenu (true);
    });
}

juce::MouseCursor TrackItemComponent::getMouseCursor()
{
    if (auto* p = getParentComponent())
        return p->getMouseCursor();

    return juce::MouseCursor::NormalCursor;
}

//==============================================================================
void TrackItemComponent::userPressedMouse (const juce::MouseEvent& e)
{
    // Only a Shift press on an item that is not draggable selects a range. Other presses use the
    // ordinary selection of the base class.
    if (dynamic_cast<DraggableTrackItemComponent*> (this) != nullptr || ! e.mods.isShiftDown())
    {
        SelectableComponent::userPressedMouse (e);
        return;
    }

    auto* track = item->getTrack();

    if (track == nullptr)
        return;

    auto& sm = getSelectionManager();
    juce::Range<int> tracks;
    juce::Range<double> times;

    // An empty range takes the next value instead of growing from it.
    auto extend = [] (auto& range, auto a, auto b)
    {
        using R = std::decay_t<decltype (range)>;
        range = range.isEmpty() ? R (a, b) : range.getUnionWith (R (a, b));
    };

    for (auto* s : sm.getSelectedObjects())
        if (auto* selectedItem = dynamic_cast<TrackItem*> (s))
        {
            if (auto* t = selectedItem->getTrack())
            {
                const int index = t->getIndexInEditTrackList();
                // Both ends are the same index, so this range stays empty and each call replaces
                // it. It ends up at the track of the last selected item that has one.
                extend (tracks, index, index);
            }

            extend (times, selectedItem->getStartTime(), selectedItem->getEndTime());
        }

    const double s = item->getStartTime(), end = item->getEndTime();
    const int h = track->getIndexInEditTrackList();

    // The span runs from the earlier start to the pressed item's end, or to the selection's end
    // when the pressed item ends before the selection starts. With 4 to 8 selected, pressing an
    // item at 10 to 12 gives 4 to 12, one at 1 to 2 gives 1 to 8, and one at 5 to 6 gives 4 to 6.
    // With no track item selected both ranges start at 0.
    const double t0 = juce::jmin (s, times.getStart());
    const double t1 = juce::jmax (t0, end >= times.getStart() ? end : times.getEnd());
    const int k0 = juce::jmin (h, tracks.getStart());
    const int k1 = juce::jmax (k0, h >= tracks.getStart() ? h : tracks.getEnd());

    // Must come after the ranges are worked out, since they are read from the old selection.
    sm.deselectAll();

    // Within one track an item must lie wholly inside the span, while across several tracks any
    // overlap is enough. For a span of 4 to 12, an item at 11 to 14 is selected only in the second
    // case.
    if (k0 == k1)
    {
        for (int i = 0; i < track->getNumItems(); ++i)
            if (auto* other = track->getItem (i))
                if (t0 <= other->getStartTime() && other->getEndTime() <= t1)
                    sm.select (other, true);

        return;
    }

    juce::Array<Track*> all;
    item->edit.findAllTracks (all, true);

    // An index outside the array gives null and is skipped. The list has to follow the same
    // numbering as getIndexInEditTrackList().
    for (int index = k0; index <= k1; ++index)
        if (auto* t = all[index])
            for (int i = 0; i < t->getNumItems(); ++i)
                if (auto* other = t->getItem (i))
                    if (other->getStartTime() < t1 && t0 < other->getEndTime())
                        sm.select (other, true);
}

//==============================================================================
void DraggableTrackItemComponent::mouseDown (const juce::MouseEvent& e)
{
    // Unlike the base class, this never hands a press to the parent, because the item is dragged
    // here and not by the lane.
    stopPreviews();
    clickHandledHere = e.mods.isShiftDown() || Mods::isCommand (e) || ! isSelected();
    lassoGesture = e.mods.isAltDown();

    if (lassoGesture)
        updateLasso (e);
    else
        userPressedMouse (e);

    // mouseUp() clears the flag, so finding it set means the last drag had no release. The new
    // transaction keeps that drag's changes out of reach of the next one.
    if (isDragging)
    {
        isDragging = false;
        getItem().edit.getUndoManager().beginNewTransaction();
    }

    markPasteAfterSelection();
}

void DraggableTrackItemComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (lassoGesture)
    {
        updateLasso (e);
        return;
    }

    auto* lane = dynamic_cast<TrackItemHolder*> (getParentComponent());

    if (lane == nullptr || juce::roundToInt (e.getDistanceFromDragStart()) <= 10)
        return;

    auto& edit = getItem().edit;
    auto& um = edit.getUndoManager();
    auto& tempo = edit.getTempoSequence();
    const auto laneEvent = e.getEventRelativeTo (lane);

    if (! isDragging)
    {
        // The drag needs a transaction of its own. The undo below would otherwise take back edits
        // made before it.
        um.beginNewTransaction();
        mouseDownX = juce::roundToInt (e.getMouseDownX());
        isDragging = true;
        // Subtracting the press offset gives the component's left edge: with the component at x =
        // 200 and the press 6 pixels inside, 206 - 6 = 200. Dragging therefore does not make the
        // item jump to the pointer.
        dragStartBeat = tempo.timeToBeats (lane->xToTime (laneEvent.getMouseDownX() - mouseDownX));
    }

    // Each drag event first takes back what the previous one did, then applies the whole distance
    // from the start. Steps do not add up, and the finished drag is a single undo step.
    if (um.getNumActionsInCurrentTransaction() > 0)
        um.undoCurrentTransactionOnly();

    double t = lane->xToTime (laneEvent.x - mouseDownX);
    auto& vs = lane->getViewState();

    // Snapping applies to the target time, not to the distance, so an item that began off the grid
    // lands on it.
    if (vs.snapToTimecode.get())
        t = vs.snapToBestGrid (t);

    const double delta = tempo.timeToBeats (t) - dragStartBeat;
    const auto selected = getSelectionManager().getSelectedObjects();

    for (auto* ts : selected.getItemsOfType<TimeSigSetting>())
        for (int i = 0; i < tempo.getNumTimeSigs(); ++i)
            if (tempo.getTimeSig (i) == ts)
            {
                // Time signatures move by whole beats and pitch changes by the exact amount: a
                // delta of 2.6 moves the first by 3 beats and the second by 2.6.
                tempo.moveTimeSigStart (i, juce::roundToInt (delta));
                break;
            }

    auto& pitches = edit.getPitchSequence();

    for (auto* ps : selected.getItemsOfType<PitchSetting>())
    {
        const int index = pitches.indexOfPitch (ps);

        // A setting not found in the pitch sequence has a negative index and is skipped.
        if (index >= 0)
            pitches.movePitchStart (index, delta);
    }

    if (auto* list = findParentComponentOfClass<TrackComponentHolder>())
        vs.keepOnScreen (0, 2, list->getHeight(), t - 2.0, t + 2.0);

    juce::Desktop::getInstance().beginDragAutoRepeat (40);
}

void DraggableTrackItemComponent::mouseUp (const juce::MouseEvent&)
{
    // Called after every gesture, lasso or not. Clearing the flag makes the next drag open a new
    // transaction and take a new start beat.
    endLasso();
    isDragging = false;
}

//==============================================================================
namespace
{
    TrackItemComponentManager* managerInstance = nullptr;
    // Guards against re-entry. A getInstance() call made while the manager is being constructed
    // gets null instead of starting a second one, which the lock cannot prevent because the same
    // thread may enter it again.
    bool managerBeingCreated = false;

    juce::CriticalSection& getManagerLock()
    {
        // Built on first use, so it is ready even for a call made while other static objects are
        // still being set up.
        static juce::CriticalSection lock;
        return lock;
    }
}

// Null is possible only during construction. After the manager has been deleted, another call
// creates a new one.
TrackItemComponentManager* TrackItemComponentManager::getInstance()
{
    const juce::ScopedLock sl (getManagerLock());

    if (managerInstance == nullptr && ! managerBeingCreated)
    {
        managerBeingCreated = true;
        managerInstance = new TrackItemComponentManager();
        managerBeingCreated = false;
    }

    return managerInstance;
}

TrackItemComponentManager* TrackItemComponentManager::getInstanceWithoutCreating() noexcept
{
    return managerInstance;
}

TrackItemComponentManager::~TrackItemComponentManager()
{
    // Drops the components without a parent first. It can restart the timer if some remain, so
    // stopTimer() has to come after it.
    timerCallback();
    stopTimer();

    {
        const juce::ScopedLock sl (getManagerLock());

        // Cleared before the components go, so that getInstanceWithoutCreating() gives null to
        // code that runs while they are being destroyed.
        if (managerInstance == this)
            managerInstance = nullptr;
    }

    components.clear();
}

std::map<int, TrackItemComponentManager::Creator>& TrackItemComponentManager::getKinds()
{
    static std::map<int, Creator> kinds;
    static bool standardKindsRegistered = false;

    if (! standardKindsRegistered)
    {
        // Set before the call, because registering a kind comes back through getKinds() and would
        // otherwise recurse without end.
        standardKindsRegistered = true;
        registerStandardTrackItemKinds();
    }

    return kinds;
}

// Registering a rank again replaces its creator, and an empty creator removes the rank.
void TrackItemComponentManager::registerKind (int rank, Creator creator)
{
    auto& kinds = getKinds();

    if (creator != nullptr)
        kinds[rank] = std::move (creator);
    else
        kinds.erase (rank);
}

void TrackItemComponentManager::unregisterKind (int rank)
{
    getKinds().erase (rank);
}

// The map is ordered by rank, so the lowest rank is tried first and the first creator to return a
// component wins. A general kind therefore needs a higher rank than a special one it would also
// match.
TrackItemComponent* TrackItemComponentManager::createComponentOfKind (TrackItem& item, SelectionManager& sm)
{
    for (auto& kind : getKinds())
        if (auto* c = kind.second (item, sm))
            return c;

    return nullptr;
}

TrackItemComponent* TrackItemComponentManager::findComponentFor (const TrackItem* item) const
{
    // The address alone is not enough: a component outlives its item when the edit is deleted, and
    // a new item could be given the same address.
    for (auto* c : components)
        if (c->getItemPointer() == item && c->isItemAlive())
        {
            // A component whose window (and selection manager) has gone is no use.
            if (! SelectionManager::getAllSelectionManagers().contains (&c->getSelectionManager()))
                continue;

            return c;
        }

    return nullptr;
}

void TrackItemComponentManager::addComponent (TrackItemComponent* c)
{
    components.add (c);
}

// Removes the components that are in no parent, walking backwards so that a removal does not shift
// those still to be checked. While any remain it looks again every 3 seconds. Once the list is
// empty the timer rests until createComponentFor() starts it again.
void TrackItemComponentManager::timerCallback()
{
    for (int i = components.size(); --i >= 0;)
        if (components.getUnchecked (i)->getParentComponent() == nullptr)
            components.remove (i);

    if (components.isEmpty())
        stopTimer();
    else
        startTimer (3000);
}
