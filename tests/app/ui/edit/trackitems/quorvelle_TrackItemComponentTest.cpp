// Track item components on their lanes: the factory and manager, placement, the hover
// overlay, the selection gestures and the shift-click range.
#include "quorvelle_TrackItemTestSupport.h"
#include <ui/midi/MidiStrip.h>
#include <ui/edit/trackitems/StepStrip.h>

#include <quorvelle_engine/model/clips/quorvelle_AudioClipBase.h>
#include <quorvelle_engine/model/clips/quorvelle_MidiClip.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    /** An item of no clip kind, shown by a test kind, that can announce its deletion. */
    struct TrackItemTestFakeItem  : public TrackItem
    {
        TrackItemTestFakeItem (Edit& e, Track& t) : TrackItem (e, {}, TrackItem::Type::unknown), track (t) {}
        // Announced here, before the base classes are destroyed, while calls from a listener to
        // the functions below still reach this class.
        ~TrackItemTestFakeItem() override            { notifyListenersOfDeletion(); }

        juce::String getSelectableDescription() override    { return "fake"; }
        juce::String getName() override                      { return "fake"; }
        Track* getTrack() const override                     { return &track; }
        // Constant times, so the item runs from 1 s to 2 s and needs nothing from the edit to say
        // so.
        double getStartTime() const override                 { return 1.0; }
        double getLength() const override                    { return 1.0; }
        double getOffset() const override                    { return 0.0; }

        Track& track;
    };

    struct TrackItemTestFakeComponent  : public TrackItemComponent
    {
        // Adds nothing to its base; a type of its own lets a test tell by a cast which kind made
        // the component.
        TrackItemTestFakeComponent (TrackItem& i, SelectionManager& sm) : TrackItemComponent (i, sm, true) {}
    };

    /** Registers a kind for the test's lifetime. */
    struct ScopedKind
    {
        // The registry is static and outlives a test, so the kind is taken out in the destructor,
        // even when a failed assertion leaves the test early. Removal goes by rank alone, so the
        // rank must not be one that another kind uses.
        ScopedKind (int r, TrackItemComponentManager::Creator c) : rank (r)   { TrackItemComponentManager::registerKind (rank, std::move (c)); }
        ~ScopedKind()                                                          { TrackItemComponentManager::unregisterKind (rank); }
        int rank;
    };
}

//==============================================================================
TEST_F (TrackItemTest, AClipInViewGetsOneComponentPlacedFromItsTimesInItsLane)
{
    makeEdit (2);
    auto& track = *audioTracks()[0];
    auto* clip = addClip (track, 2.0, 6.0);
    layOut();

    auto& lane = laneOf (track);
    auto* c = componentIn (lane, clip);
    ASSERT_NE (c, nullptr);
    EXPECT_NE (dynamic_cast<StripComponent*> (c), nullptr);

    // Each edge is converted by itself and the width is their difference, not a rounded length, so
    // an item's right edge falls on the same pixel as the left edge of one starting at that time.
    const int x0 = expectedX (lane, 2.0), x1 = expectedX (lane, 6.0);
    EXPECT_EQ (c->getBounds(), juce::Rectangle<int> (x0, 0, x1 - x0, lane.getHeight()));
    EXPECT_DOUBLE_EQ (c->itemStart, 2.0);
    // The start above is the exact model time, while the edge times are worked back from whole
    // pixels over the 20 s view. In a lane 1000 pixels wide, 2 s is x = 100, and 100 × 20 / 1000
    // gives 2.0 again; at other widths the rounding to a pixel shows.
    EXPECT_NEAR (c->leftEdgeTime, x0 * 20.0 / lane.getWidth(), 1.0e-9);
    EXPECT_NEAR (c->rightEdgeTime, x1 * 20.0 / lane.getWidth(), 1.0e-9);
    EXPECT_TRUE (c->isVisible());

    // The same component answers every look-up, whatever the selection manager.
    SelectionManager other;
    // Creation is allowed here, yet the existing component must come back and not a second one for
    // the other selection manager.
    EXPECT_EQ (TrackItemComponent::createComponentFor (TrackItemComponentManager::getInstance(), clip, other, true), c);

    // Moving the clip through the model moves the component.
    clip->setPosition (4.0, 4.0, 0.0);
    // Called by hand in place of the change message, so the test need not run the message loop.
    // The new position is start 4 and length 4, hence the right edge at 8 s.
    c->changeToSelectable();
    const int m0 = expectedX (lane, 4.0), m1 = expectedX (lane, 8.0);
    EXPECT_EQ (c->getBounds(), juce::Rectangle<int> (m0, 0, m1 - m0, lane.getHeight()));
}

TEST_F (TrackItemTest, ComponentsOfItemsOutOfViewLeaveTheLaneUnlessSelectedAndComeBackTheSame)
{
    makeEdit (1);
    auto& track = *audioTracks()[0];
    auto* a = addClip (track, 2.0, 4.0);
    auto* b = addClip (track, 6.0, 8.0);
    layOut();

    auto& lane = laneOf (track);
    auto* ca = componentIn (lane, a);
    auto* cb = componentIn (lane, b);
    ASSERT_NE (ca, nullptr);
    ASSERT_NE (cb, nullptr);

    // Selected before the view moves, because this is what keeps its component in the lane.
    selection->select (b, false);
    edit->getViewState().setVisibleTimeRange (false, 30.0, 50.0);
    // The view range has changed by now, and this makes the row place its components by it.
    rowOf (track).updateClipPositions (false);

    // Taken out of the lane but not deleted. A component without a parent lasts until the next
    // purge, and none runs in this test, so the pointer is still good for the comparison below.
    EXPECT_EQ (ca->getParentComponent(), nullptr);
    EXPECT_EQ (cb->getParentComponent(), &lane);
    // A selected item out of view keeps its parent, which also protects it from the purge, but
    // takes up no space.
    EXPECT_TRUE (cb->getBounds().isEmpty());

    edit->getViewState().setVisibleTimeRange (false, 0.0, 20.0);
    rowOf (track).updateClipPositions (false);
    // The same objects return, so whatever state they hold survives scrolling away and back.
    EXPECT_EQ (componentIn (lane, a), ca);
    EXPECT_EQ (componentIn (lane, b), cb);
    EXPECT_FALSE (cb->getBounds().isEmpty());
}

TEST_F (TrackItemTest, ZeroLengthAndHugeItemsLayOutInsideTheirLaneAndPaint)
{
    makeEdit (1);
    auto& track = *audioTracks()[0];
    auto* empty = addClip (track, 3.0, 5.0);
    auto* huge = addClip (track, 10.0, 12.0);
    // The lengths are written straight to the clips after ordinary ones have been added, so the
    // layout is what meets the extreme values.
    empty->length = 0.0;
    huge->length = 1.0e9;
    layOut();

    auto& lane = laneOf (track);
    const int w = lane.getWidth();

    auto* ce = componentIn (lane, empty);
    ASSERT_NE (ce, nullptr);
    EXPECT_EQ (ce->getX(), expectedX (lane, 3.0));
    EXPECT_EQ (ce->getWidth(), 2);                  // never narrower than 2 pixels
    EXPECT_EQ (ce->getHeight(), lane.getHeight());

    // The rectangle of a clip far longer than the view ends 50 pixels past the lane.
    auto* ch = componentIn (lane, huge);
    ASSERT_NE (ch, nullptr);
    EXPECT_EQ (ch->getX(), expectedX (lane, 10.0));
    // The limit also keeps the numbers within an int. In a lane 1000 pixels wide, 20 s in view
    // means 50 pixels a second, so 1.0e9 s would be 5.0e10 pixels, far beyond the 2.1e9 an int can
    // hold.
    EXPECT_EQ (ch->getRight(), w + 50);
    EXPECT_EQ (ch->getHeight(), lane.getHeight());

    // Scrolled far into it, it starts 50 pixels left of the lane.
    edit->getViewState().setVisibleTimeRange (false, 5.0e8, 5.0e8 + 20.0);
    rowOf (track).updateClipPositions (false);
    // The view now lies wholly inside the clip, so both edges are held at their limits and the
    // component is 100 pixels wider than the lane.
    EXPECT_EQ (ch->getX(), -50);
    EXPECT_EQ (ch->getRight(), w + 50);

    // What counts is that painting gets through with a clip of this length; the size check merely
    // confirms that an image came back.
    const auto image = paintComponent (lane);
    EXPECT_EQ (image.getWidth(), w);
}

//==============================================================================
TEST_F (TrackItemTest, KindsAreTriedByRankAndAnItemOfNoKindGetsNothing)
{
    makeEdit (1);
    auto& track = *audioTracks()[0];
    auto* manager = TrackItemComponentManager::getInstance();
    auto* clip = addClip (track, 1.0, 2.0);
    auto* midi = insertNewClip (track, { 4.0, 6.0 }, TrackItem::Type::midi, nullptr);
    ASSERT_NE (midi, nullptr);
    auto* step = insertNewClip (track, { 14.0, 16.0 }, TrackItem::Type::step, nullptr);
    ASSERT_NE (step, nullptr);

    {
        // A kind of a lower rank than the audio clips' wins for them.
        ScopedKind first (1, [] (TrackItem& i, SelectionManager& sm) -> TrackItemComponent*
        {
            // A creator that returns null passes the item on to the next rank, so kinds can be
            // told apart by a cast on the item.
            return dynamic_cast<AudioClipBase*> (&i) != nullptr ? new TrackItemTestFakeComponent (i, sm) : nullptr;
        });

        auto* c = TrackItemComponent::createComponentFor (manager, clip, *selection, true);
        EXPECT_NE (dynamic_cast<TrackItemTestFakeComponent*> (c), nullptr);
    }

    // A fresh clip is needed: the first one already has a fake component, which would be handed
    // out again although its kind has been unregistered.
    auto* other = addClip (track, 8.0, 9.0);
    auto* c = TrackItemComponent::createComponentFor (manager, other, *selection, true);
    EXPECT_NE (dynamic_cast<StripComponent*> (c), nullptr);
    EXPECT_EQ (dynamic_cast<TrackItemTestFakeComponent*> (c), nullptr);

    // MIDI and step clips get their strips.
    EXPECT_NE (dynamic_cast<MidiStrip*> (TrackItemComponent::createComponentFor (manager, midi, *selection, true)), nullptr);
    EXPECT_NE (dynamic_cast<StepStrip*> (TrackItemComponent::createComponentFor (manager, step, *selection, true)), nullptr);

    // With the step clips' kind taken out, a step clip gets no component, and the list
    // stays as it was.
    auto* unshown = insertNewClip (track, { 17.0, 18.0 }, TrackItem::Type::step, nullptr);
    // Another new clip for the same reason, as the earlier step clip has its component already.
    ASSERT_NE (unshown, nullptr);
    TrackItemComponentManager::unregisterKind (TrackItemComponentManager::stepClipRank);
    // Counted after the other components were made, so a failed creation that still left an entry
    // in the list would be noticed.
    const int before = manager->getNumComponents();
    EXPECT_EQ (TrackItemComponent::createComponentFor (manager, unshown, *selection, true), nullptr);
    EXPECT_EQ (manager->getNumComponents(), before);
    // Puts the kind back for the tests that follow in this process. The checks before it are
    // non-fatal ones, so a failure there cannot skip this line.
    TrackItemComponentManager::registerKindOf<StepClip, StepStrip> (TrackItemComponentManager::stepClipRank);

    // Without creation, nothing new either; a null item or manager gives null.
    auto* third = addClip (track, 12.0, 13.0);
    // This clip has had no component so far, so with creation switched off there is nothing to
    // find.
    EXPECT_EQ (TrackItemComponent::createComponentFor (manager, third, *selection, false), nullptr);
    EXPECT_EQ (TrackItemComponent::createComponentFor (manager, nullptr, *selection, true), nullptr);
    EXPECT_EQ (TrackItemComponent::createComponentFor (nullptr, third, *selection, true), nullptr);
}

TEST_F (TrackItemTest, ThePurgeDeletesUnparentedComponentsAndTheTimerRunsOnlyWhileComponentsExist)
{
    makeEdit (1);
    auto& track = *audioTracks()[0];
    auto* clip = addClip (track, 1.0, 2.0);
    // Without their lanes the components have no parents, so the purge on the next line removes
    // them and the counts below start from nothing.
    list.reset();       // no lanes: only the components made here exist
    purge();

    auto* manager = TrackItemComponentManager::getInstance();
    // The timer's callback is called by hand throughout, so the test does not wait for real
    // seconds.
    manager->timerCallback();
    EXPECT_FALSE (manager->isTimerRunning());

    // A look-up starts the purge at one second.
    auto* c = TrackItemComponent::createComponentFor (manager, clip, *selection, true);
    ASSERT_NE (c, nullptr);
    EXPECT_TRUE (manager->isTimerRunning());
    EXPECT_EQ (manager->getTimerInterval(), 1000);

    // Parented components stay; the purge then comes every three seconds.
    juce::Component holder;
    // The holder does not own its child; having a parent is all that spares the component from the
    // purge.
    holder.addChildComponent (c);
    manager->timerCallback();
    EXPECT_EQ (manager->findComponentFor (clip), c);
    EXPECT_EQ (manager->getTimerInterval(), 3000);

    // Unparented ones go, and with none left the timer stops.
    juce::Component::SafePointer<juce::Component> safe (c);
    holder.removeChildComponent (c);
    manager->timerCallback();
    EXPECT_EQ (safe.getComponent(), nullptr);
    EXPECT_EQ (manager->getNumComponents(), 0);
    EXPECT_FALSE (manager->isTimerRunning());
}

TEST_F (TrackItemTest, AComponentWhoseItemReportedItsDeletionIsNeverHandedOutAgain)
{
    makeEdit (1);
    auto& track = *audioTracks()[0];
    auto* manager = TrackItemComponentManager::getInstance();

    // Without this kind the fake item would get no component at all, since it belongs to no clip
    // type.
    ScopedKind kind (2, [] (TrackItem& i, SelectionManager& sm) -> TrackItemComponent*
    {
        return dynamic_cast<TrackItemTestFakeItem*> (&i) != nullptr ? new TrackItemTestFakeComponent (i, sm) : nullptr;
    });

    // Keeps the item in memory to the end of the test, so that the deletion reported below is a
    // mere announcement and its address stays valid for the look-ups.
    juce::ReferenceCountedObjectPtr<TrackItemTestFakeItem> item (new TrackItemTestFakeItem (*edit, track));
    auto* first = TrackItemComponent::createComponentFor (manager, item.get(), *selection, true);
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (TrackItemComponent::createComponentFor (manager, item.get(), *selection, true), first);

    item->notifyListenersOfDeletion();
    EXPECT_FALSE (first->isItemAlive());
    // The old component has not been deleted yet, but the look-up must pass it over.
    EXPECT_EQ (TrackItemComponent::createComponentFor (manager, item.get(), *selection, false), nullptr);

    auto* second = TrackItemComponent::createComponentFor (manager, item.get(), *selection, true);
    // Comparing the addresses is sound because the first component is still allocated; had it been
    // freed, the second could have been given the same address.
    EXPECT_NE (second, first);

    juce::Component::SafePointer<juce::Component> stale (first);
    // Neither component has a parent, so this purge deletes both, and the second pointer is not
    // used afterwards.
    manager->timerCallback();
    EXPECT_EQ (stale.getComponent(), nullptr);
}

TEST_F (TrackItemTest, ComponentsLetGoOfTheirItemsWhenTheEditIsDeleted)
{
    makeEdit (1);
    auto* clip = addClip (*audioTracks()[0], 1.0, 3.0);
    layOut();

    auto* c = componentIn (laneOf (*audioTracks()[0]), clip);
    ASSERT_NE (c, nullptr);
    juce::Component::SafePointer<juce::Component> safe (c);

    // The window goes first, then its manager and the edit: the component waits for the
    // purge without keeping the clip (whose deletion needs its edit).
    list.reset();
    selection.reset();
    edit.reset();

    // Fatal on failure, as the next line dereferences the component. It is still there because it
    // was left without a parent and no purge has run since.
    ASSERT_NE (safe.getComponent(), nullptr);
    EXPECT_FALSE (c->isItemAlive());
    purge();
    EXPECT_EQ (safe.getComponent(), nullptr);
}

//==============================================================================
TEST_F (TrackItemTest, TheOverlayCoversTheTopBarAndGoesWhenTheMouseHasLeftAnUnselectedItem)
{
    makeEdit (1);
    auto& track = *audioTracks()[0];
    auto* clip = addClip (track, 2.0, 6.0);
    layOut();

    // Stands in for the real pointer, which could be anywhere on the machine running the test; it
    // starts far outside the component.
    FakeMousePointer pointer;
    pointer.position = { -10000.0f, -10000.0f };
    auto& lane = laneOf (track);
    auto* c = componentIn (lane, clip);
    ASSERT_NE (c, nullptr);
    // At this height or more the overlay gets its full 18 pixels, as the bounds below expect.
    ASSERT_GE (c->getHeight(), 18);

    c->mouseEnter (mouseEventOn (*c, { 5.0f, 5.0f }));
    auto* overlay = c->getOverlayComponent();
    ASSERT_NE (dynamic_cast<StripComponentButtons*> (overlay), nullptr);
    EXPECT_EQ (overlay->getBounds(), juce::Rectangle<int> (0, 0, c->getWidth(), 18));
    EXPECT_TRUE (c->hasHideTimer());
    // The last child is drawn over the others, so the overlay lies on top of what else the
    // component holds.
    EXPECT_EQ (c->getIndexOfChildComponent (overlay), c->getNumChildComponents() - 1);

    // Inside the component (over its overlay) the tick keeps it.
    pointer.position = c->localPointToGlobal (juce::Point<float> (5.0f, 5.0f));
    // The tick is called by hand, so keeping or dropping the overlay depends on the pointer's
    // position and not on elapsed time.
    c->hideTimerTick();
    EXPECT_EQ (c->getOverlayComponent(), overlay);

    // Outside it goes, and its timer with it.
    pointer.position = c->localPointToGlobal (juce::Point<float> (-20.0f, 5.0f));
    c->hideTimerTick();
    EXPECT_EQ (c->getOverlayComponent(), nullptr);
    EXPECT_FALSE (c->hasHideTimer());

    // While the item is selected it stays wherever the mouse is.
    selection->select (clip, false);
    // Selection changes arrive as messages later on, so the callback is called directly. It makes
    // the overlay although no mouse has entered the component.
    c->changeListenerCallback (selection.get());
    ASSERT_NE (c->getOverlayComponent(), nullptr);
    // The pointer is still 20 pixels to the left of the component, where an unselected item has
    // just lost its overlay.
    c->hideTimerTick();
    c->mouseExit (mouseEventOn (*c, { -20.0f, 5.0f }));
    EXPECT_NE (c->getOverlayComponent(), nullptr);

    // Deselected with the mouse elsewhere, it goes at once.
    selection->deselectAll();
    // No tick is needed this time: the change of selection itself finds the pointer outside.
    c->changeListenerCallback (selection.get());
    EXPECT_EQ (c->getOverlayComponent(), nullptr);

    // A component lower than 18 pixels gives the overlay its whole height.
    c->setSize (c->getWidth(), 12);
    // The overlay takes the smaller of 18 and the component's height, here 12.
    c->mouseEnter (mouseEventOn (*c, { 5.0f, 5.0f }));
    ASSERT_NE (c->getOverlayComponent(), nullptr);
    EXPECT_EQ (c->getOverlayComponent()->getHeight(), 12);
}

TEST_F (TrackItemTest, ASelectedItemsNewComponentShowsItsOverlayWithoutAMouseEvent)
{
    makeEdit (1);
    auto& track = *audioTracks()[0];
    auto* clip = addClip (track, 2.0, 6.0);
    // Selected before the layout, so the component does not exist yet when the change happens and
    // has to find out about the selection by itself.
    selection->select (clip, false);
    layOut();

    auto* c = componentIn (laneOf (track), clip);
    ASSERT_NE (c, nullptr);
    // Not there straight after the layout; it comes once messages have been delivered.
    EXPECT_EQ (c->getOverlayComponent(), nullptr);

    // A limit of 5 seconds for a slow machine. The loop below runs in slices of 10 ms and stops as
    // soon as the overlay appears.
    const auto end = juce::Time::getMillisecondCounter() + 5000;

    while (c->getOverlayComponent() == nullptr && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    EXPECT_NE (c->getOverlayComponent(), nullptr);
}

TEST_F (TrackItemTest, SelectingBringsTheItemAndTheShortItemsInsideItToTheFront)
{
    makeEdit (1);
    auto& track = *audioTracks()[0];
    auto* longClip = addClip (track, 1.0, 9.0);
    // 4 to 5 s lies wholly within 1 to 9 s, while the next clip starts inside the long one at 8 s
    // but runs on to 12 s.
    auto* inside = addClip (track, 4.0, 5.0);
    auto* edge = addClip (track, 8.0, 12.0);
    layOut();

    auto& lane = laneOf (track);
    auto* cl = componentIn (lane, longClip);
    auto* ci = componentIn (lane, inside);
    auto* ce = componentIn (lane, edge);
    ASSERT_TRUE (cl != nullptr && ci != nullptr && ce != nullptr);

    selection->select (longClip, false);
    cl->changeListenerCallback (selection.get());

    // A higher child index means nearer the front. Had the long clip simply been moved to the
    // front, it would cover the short one, which could then no longer be clicked.
    const int il = lane.getIndexOfChildComponent (cl);
    EXPECT_GT (lane.getIndexOfChildComponent (ci), il);   // short item inside stays visible
    EXPECT_LT (lane.getIndexOfChildComponent (ce), il);   // the overlapping one does not
}

//==============================================================================
TEST_F (TrackItemTest, APressSelectsAndOnlyADragOfElevenPixelsHandsTheGestureToTheLane)
{
    makeEdit (1);
    auto& track = *audioTracks()[0];
    auto* clip = addClip (track, 2.0, 10.0);
    layOut();

    auto& lane = laneOf (track);
    auto* c = componentIn (lane, clip);
    ASSERT_NE (c, nullptr);
    auto& vs = edit->getViewState();
    // Serves as the sign that the lane has the gesture: the insert point stays at 0 until the drag
    // is handed over.
    vs.insertPointTime = 0.0;

    // 30 pixels down is below the 18-pixel overlay, on the part of the strip that takes presses
    // itself.
    const juce::Point<float> down (40.0f, 30.0f);
    // The current modifiers are static and shared by the whole process, so they are set to match
    // the events and cleared again at the end.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys::leftButtonModifier;
    c->mouseDown (mouseEventOn (*c, down, juce::ModifierKeys::leftButtonModifier));
    EXPECT_TRUE (selection->isSelected (clip));
    EXPECT_EQ (selection->getNumObjectsSelected(), 1);

    // Ten pixels is still taken as an unsteady press; the next event, at eleven, crosses the
    // limit.
    c->mouseDrag (mouseEventMoved (*c, down + juce::Point<float> (10.0f, 0.0f), down, true));
    EXPECT_DOUBLE_EQ (vs.insertPointTime, 0.0);

    const auto at = down + juce::Point<float> (11.0f, 0.0f);
    c->mouseDrag (mouseEventMoved (*c, at, down, true));
    // The event's position is relative to the component, so its x is added to reach lane
    // coordinates: 40 + 11 = 51 pixels right of the component's left edge.
    EXPECT_NEAR (vs.insertPointTime, lane.xToTime (c->getX() + at.x), 1.0e-9);
    juce::ModifierKeys::currentModifiers = {};
}

TEST_F (TrackItemTest, AClickOnOneOfThreeSelectedClipsSelectsItAloneUnlessTheMouseMoved)
{
    makeEdit (1);
    auto& track = *audioTracks()[0];
    auto* a = addClip (track, 1.0, 3.0);
    auto* b = addClip (track, 4.0, 6.0);
    auto* d = addClip (track, 7.0, 9.0);
    layOut();

    auto* cb = componentIn (laneOf (track), b);
    ASSERT_NE (cb, nullptr);

    auto selectAll = [&]
    {
        // The first call replaces the selection and the other two add to it, so the helper gives
        // the same three clips whatever was selected before.
        selection->select (a, false);
        selection->select (b, true);
        selection->select (d, true);
        const auto children = laneOf (track).getChildren();   // a copy: selecting reorders them

        // Tells the components about the selection at once, since a press is judged by whether its
        // component already counts as selected.
        for (auto* child : children)
            if (auto* c = dynamic_cast<TrackItemComponent*> (child))
                c->changeListenerCallback (selection.get());
    };

    const juce::Point<float> p (10.0f, 30.0f);
    const auto left = juce::ModifierKeys::leftButtonModifier;

    selectAll();
    ASSERT_EQ (selection->getNumObjectsSelected(), 3);
    ASSERT_TRUE (cb->isSelected());
    cb->mouseDown (mouseEventOn (*cb, p, left));
    // The press must leave the group alone, because it may be the start of a drag of all three
    // clips.
    ASSERT_EQ (selection->getNumObjectsSelected(), 3);
    cb->mouseDrag (mouseEventMoved (*cb, p + juce::Point<float> (30.0f, 0.0f), p, true));
    cb->mouseUp (mouseEventMoved (*cb, p + juce::Point<float> (30.0f, 0.0f), p, true, {}));
    EXPECT_EQ (selection->getNumObjectsSelected(), 3);

    // Sets the three up again, so that the click below does not depend on what the drag left
    // behind.
    selectAll();
    cb->mouseDown (mouseEventOn (*cb, p, left));
    // Released where it was pressed and without movement: now it was a plain click, and the
    // selection shrinks to the clip under it.
    cb->mouseUp (mouseEventMoved (*cb, p, p, false, {}));
    EXPECT_EQ (selection->getNumObjectsSelected(), 1);
    EXPECT_TRUE (selection->isSelected (b));
}

TEST_F (TrackItemTest, ShiftClickSelectsTheRangeBetweenTheSelectionAndTheClickedItem)
{
    makeEdit (3);
    auto tracks = audioTracks();

    struct Placed { Clip* clip; int track; double start, end; };
    std::vector<Placed> clips;

    // Fills the list track by track, so clip i of track t is at t * 3 + i; the indices below rely
    // on that.
    for (int t = 0; t < 3; ++t)
        for (auto r : { juce::Range<double> (0.5, 2.0), juce::Range<double> (3.0, 5.0), juce::Range<double> (8.0, 10.0) })
            clips.push_back ({ addClip (*tracks[t], r.getStart(), r.getEnd()), t, r.getStart(), r.getEnd() });

    layOut();

    auto clickWithShift = [&] (Clip* target)
    {
        auto* c = componentIn (laneOf (*target->getTrack()), target);
        ASSERT_NE (c, nullptr);
        // Calls the press handler directly with shift held, and no release follows, so the range
        // comes from the press alone.
        c->userPressedMouse (mouseEventOn (*c, { 5.0f, 5.0f }, juce::ModifierKeys::shiftModifier));
    };

    // A set, because the order in which clips were selected does not matter to the comparison.
    auto selectedSet = [&]
    {
        std::set<Clip*> s;
        for (auto* c : getClipsFromSelection (*selection))
            s.insert (c);
        return s;
    };

    // Nothing selected: from the first track of the edit to the clicked item's track,
    // every item overlapping 0 s .. the clicked item's end.
    auto* target = clips[1 * 3 + 1].clip;      // second track, 3 .. 5 s
    // The index is read from the track and not assumed to be 1, as the edit's list may hold tracks
    // other than audio ones.
    const int firstIndex = 0, lastIndex = tracks[1]->getIndexInEditTrackList();
    std::set<Clip*> expected;

    for (auto& p : clips)
    {
        const int index = tracks[p.track]->getIndexInEditTrackList();
        // Ranges that merely touch do not overlap. On the first two tracks the clips from 0.5 s
        // and 3 s pass and those from 8 s do not, which makes four expected clips.
        if (index >= firstIndex && index <= lastIndex && p.start < 5.0 && 0.0 < p.end)
            expected.insert (p.clip);
    }

    clickWithShift (target);
    EXPECT_EQ (selectedSet(), expected);

    // On one track: only items wholly inside; an item ending inside the selection's
    // span shortens the range to its end.
    selection->select (clips[2 * 3 + 0].clip, false);      // third track, 0.5 .. 2
    // Two clips apart on one track give a span from 0.5 s to 10 s, with the clicked clip in the
    // gap between them.
    selection->select (clips[2 * 3 + 2].clip, true);       // third track, 8 .. 10
    clickWithShift (clips[2 * 3 + 1].clip);                // third track, 3 .. 5
    // The clicked clip ends at 5 s, inside the span, so the range shrinks to 0.5 to 5 s and the
    // clip from 8 s drops out of the selection.
    EXPECT_EQ (selectedSet(), (std::set<Clip*> { clips[2 * 3 + 0].clip, clips[2 * 3 + 1].clip }));
}

//==============================================================================
TEST_F (TrackItemTest, TheItemFrameIsDrawnOverTheStripWithItsOpenSidesWhenClipped)
{
    makeEdit (1);
    auto& track = *audioTracks()[0];
    auto* inView = addClip (track, 2.0, 6.0);
    // Runs past the end of the 20 s view, so its right side is cut off while its left is in view.
    auto* clipped = addClip (track, 15.0, 40.0);
    layOut();

    auto& lane = laneOf (track);
    auto* c = componentIn (lane, inView);
    auto* cc = componentIn (lane, clipped);
    ASSERT_TRUE (c != nullptr && cc != nullptr);
    EXPECT_FALSE (c->isClippedLeft());
    EXPECT_FALSE (c->isClippedRight());
    EXPECT_TRUE (cc->isClippedRight());

    // A blank white image of the same size, against which the painted strip is compared.
    const auto plain = paintImage (c->getWidth(), c->getHeight(), juce::Colours::white, [] (juce::Graphics&) {});
    const auto framed = paintComponent (*c, juce::Colours::white);
    const int midY = c->getHeight() / 2;

    // The frame darkens the strip's left column and leaves its inside as it was (above
    // the middle, where an audio clip without a file says so).
    EXPECT_LT (framed.getPixelAt (0, midY).getBrightness(), plain.getPixelAt (0, midY).getBrightness() - 0.2f);
    // A quarter of the way down and halfway across, well away from the frame's edges.
    EXPECT_COLOUR_NEAR (framed.getPixelAt (c->getWidth() / 2, midY / 2), plain.getPixelAt (c->getWidth() / 2, midY / 2));
}
