// One mouse drag of clips on the edit window's timeline: moving and copying whole clips
// in time and across tracks, trimming their edges, slipping their contents and stretching.

#include "DragClipsOperation.h"

#include "StripWindow.h"
#include "TrackItemHolder.h"
#include "TrackComponentHolder.h"
#include "trackitems/AudioStripBase.h"
#include "trackitems/TrackItemComponent.h"
#include "../PreviewManager.h"
#include "../../misc/Mods.h"

#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/model/automation/quorvelle_TimecodeFormat.h>
#include <quorvelle_engine/model/clips/quorvelle_AudioClipBase.h>
#include <quorvelle_engine/model/clips/quorvelle_CollectionClip.h>
#include <quorvelle_engine/model/clips/quorvelle_MarkerClip.h>
#include <quorvelle_engine/model/clips/quorvelle_Clip.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_ClipInsertion.h>
#include <quorvelle_engine/model/tracks/quorvelle_ClipTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_FolderTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_TrackOperations.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterCache.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

#include <map>

using namespace quorvelle_engine;
using namespace DraggerButtonTypes;

namespace
{
    // The upper bound for clip times in this drag. Trims and audio moves clamp to it, and it is
    // the starting value for the search for the earliest clip.
    constexpr double latestTime = 172800.0;

    bool isMarkerTrackType (int type)
    {
        return type == Track::markerTrack || type == Track::barsBeatsMarkerTrack || type == Track::timecodeMarkerTrack;
    }

    // A null track, or one that cannot hold clips, fails the cast and counts as unsuitable, so
    // callers can pass the result of a track lookup directly.
    bool suitsTrack (Clip& c, Track* t)
    {
        auto* ct = dynamic_cast<ClipTrack*> (t);
        return ct != nullptr && c.canGoOnTrack (*ct);
    }

    /** The edit's "automationLocked" view property: automation moves with the clips. */
    bool isAutomationLocked (Edit& e)
    {
        return (bool) e.state.getChildWithName (ModelIds::VIEWSTATE).getProperty (ModelIds::automationLocked, false);
    }

    // Counts from the given track's index and clamps to the ends of the list: with five tracks,
    // index 3 plus offset 4 gives index 4. The result is null just for an empty list.
    Track* trackAtOffset (const juce::Array<Track*>& tracks, Track* from, int offset)
    {
        if (tracks.isEmpty())
            return nullptr;

        return tracks[juce::jlimit (0, tracks.size() - 1, tracks.indexOf (from) + offset)];
    }
}

//==============================================================================
Clip* DragClipsOperation::ItemInfo::getClip() const noexcept
{
    // Null when the entry's item is not a Clip. The drag steps test for this and pass over such an
    // entry.
    return dynamic_cast<Clip*> (item.get());
}

DragClipsOperation::DragClipsOperation (TrackItemComponent& c, StripWindow& window, const juce::MouseEvent& e,
                                        DraggerButtonType type, bool stretch)
    : DragClipsOperation (c, c.getItem(), window, e, type, stretch)
{
}

// The order matters here: the clicked item is selected before the selection is recorded, the clips
// are recorded before any copies are made, and the copies exist before the first step moves
// anything.
DragClipsOperation::DragClipsOperation (juce::Component& itemComponent, TrackItem& item, StripWindow& window,
                                        const juce::MouseEvent& e, DraggerButtonType type, bool stretch)
    : component (&itemComponent), clickedItem (&item), edit (item.edit),
      viewState (window.viewState), selectionManager (window.selectionManager)
{
    CRASH_TRACER;
    // Held for the whole drag; the destructor releases it last, once the final positions are
    // written.
    rebuildHold = std::make_unique<TransportControl::ScopedRebuildHold> (window.transport);

    // The time that 16 pixels of the time bar cover at the current zoom. With 100 seconds shown
    // over 800 pixels that is 100 / 800 * 16 = 2 seconds. The lower limit of 1 keeps a bar without
    // width from dividing by zero.
    snapDistance = (viewState.viewRight.get() - viewState.viewLeft.get())
                     / juce::jmax (1, window.timeBar.getWidth()) * 16.0;

    // Null when the component does not sit directly in a holder. There is then no track list
    // either, and drag() returns before it changes anything.
    itemHolder = dynamic_cast<TrackItemHolder*> (itemComponent.getParentComponent());

    const auto formatName = edit.state.getProperty (ModelIds::timecodeFormat).toString();
    const int fps = (int) edit.state.getProperty (ModelIds::fps);

    // For these time-based formats the drag converts through its own tempo sequence, loaded from a
    // tree without entries, so the edit's tempo changes have no influence on how far clips move.
    // Other formats, and frames at other rates, use the edit's sequence.
    if (formatName == "millisecs" || (formatName == "frames" && (fps == 24 || fps == 25 || fps == 30)))
    {
        timeTempoSequence = std::make_unique<TempoSequence> (edit);
        timeTempoSequence->loadFromState (edit, juce::ValueTree (ModelIds::TEMPOSEQUENCE));
    }

    // This has to come before the selection is read below, or an item clicked while unselected
    // would not be among the recorded ones.
    if (selectionManager != nullptr && ! selectionManager->isSelected (&item))
        selectionManager->select (&item, Mods::isCommand (e.mods));

    // Audible trimming: the clicked audio clip's strip plays from where each step puts
    // the edge it moves.
    if (! stretch && UserSettings::getInstance().getBool ("audibleTrim", false))
        if (auto* audio = dynamic_cast<AudioClipBase*> (&item); audio != nullptr && dynamic_cast<AudioStripBase*> (&itemComponent) != nullptr)
            PreviewManager::getInstance().addStripPreview (itemComponent, *audio);

    isStretching = stretch;
    dragType = type;
    // Starts at the top of the range so that recordClip() can lower it to the smallest start it
    // meets.
    earliestStart = latestTime;
    // Separates the drag from earlier edits. Undoing a step takes back the current transaction,
    // which must therefore hold nothing but this drag's changes.
    edit.getUndoManager().beginNewTransaction();

    if (selectionManager != nullptr)
    {
        const auto selected = selectionManager->getSelectedObjects();

        for (auto* s : selected)
            if (auto* c = dynamic_cast<Clip*> (s))
                recordClip (*c);

        // A second pass, since a collection clip needs an entry of its own as well as entries for
        // the clips inside it. The inner clips carry the actual movement; the collection's entry
        // serves its track and its automation range.
        for (auto* s : selected)
        {
            if (auto* cc = dynamic_cast<CollectionClip*> (s))
            {
                auto* info = items.add (new ItemInfo());
                info->item = cc;
                info->start = cc->getStartTime();
                info->length = cc->getLength();
                info->offset = cc->getOffset();
                info->speedRatio = 1.0;
                info->track = cc->getTrack();
                cc->dragging = true;

                double maxLength = 0.0;

                for (int i = 0; i < cc->getNumClips(); ++i)
                {
                    if (auto* c = cc->getTrackItem (i))
                    {
                        recordClip (*c);
                        // The furthest point that the content of an inner clip can reach, measured
                        // from the collection's start: a collection at 10 holding a clip at 12
                        // with a maximum length of 5 gives 2 + 5 = 7.
                        maxLength = juce::jmax (maxLength, c->getStartTime() - cc->getStartTime() + c->getMaxLength());
                    }
                }

                info->maxLength = juce::jmin (maxLength, latestTime);

                // Remembered for the end of a copying drag, where the collection clips on these
                // folder tracks are searched for the ones to select.
                if (auto* folder = dynamic_cast<FolderTrack*> (cc->getTrack()))
                    folderTracks.addIfNotAlreadyThere (folder);
            }
        }
    }
    else if (auto* c = dynamic_cast<Clip*> (&item))
    {
        recordClip (*c);
    }

    for (int i = items.size(); --i >= 0;)
        if (items.getUnchecked (i)->item.get() == &item)
        {
            primaryItem = items.getUnchecked (i);
            break;
        }

    // The clicked item may have no entry of its own; the first recorded one then sets the limits
    // and snapping. If nothing was recorded this stays null, and drag() stops before its step.
    if (primaryItem == nullptr)
        primaryItem = items.getFirst();

    lastPosition = {};

    if (itemHolder != nullptr)
    {
        // Turns the pixel where the button went down into a time: a holder 600 pixels wide showing
        // 20 to 50 gives 200 * 30 / 600 + 20 = 30 for pixel 200. Later steps measure their
        // movement from this time.
        const int x = e.getEventRelativeTo (itemHolder.getComponent()).getMouseDownX();
        mouseDownTime = x * (itemHolder->getEndTime() - itemHolder->getStartTime()) / juce::jmax (1, itemHolder->getWidth())
                          + itemHolder->getStartTime();
    }

    startTrackIndex = 0;

    if (getTrackList() != nullptr)
        if (auto* t = item.getTrack())
            startTrackIndex = t->getIndexInEditTrackList();

    // A linked copy is chosen by its drag type; a whole-item drag becomes a copy when Ctrl or
    // Command is down at the start. Pressing the key later does not turn a move into a copy.
    isCopying = type == linkedCopy || (type == wholeItem && (Mods::isCtrl (e.mods) || Mods::isCommand (e.mods)));
    // With this set, a step first puts the clips back to their recorded state. Stretching needs it
    // because the ratio is applied to the clip's current state and would otherwise build up from
    // step to step.
    restoreEachStep = isStretching || isAutomationLocked (edit);
    // The modifier that started a copy must not also flip the snapping. It gets that second
    // meaning after it has been let go once.
    modifierReleased = ! isCopying;

    if (isCopying)
    {
        // The copies take the recorded places while the entries go on pointing to the original
        // clips, so it is the originals that follow the mouse.
        createCopies (type == linkedCopy);

        // Puts the copies in a transaction of their own, so that undoing a step leaves them in
        // place.
        if (restoreEachStep)
            edit.getUndoManager().beginNewTransaction();
    }

    // Escape must reach the drag before the window's own key mappings (Escape flips to
    // the projects screen there): the track list takes the keyboard focus while the
    // drag lasts (the strip itself may change lanes) and the drag listens to its keys.
    juce::Component* target = getTrackList();

    if (target == nullptr)
        target = itemComponent.getTopLevelComponent();

    if (target != nullptr)
    {
        keyTarget = target;
        target->addKeyListener (this);
        // Must be read before the focus is grabbed below, or it would name the target itself and
        // the destructor could not give the focus back.
        previousFocus = juce::Component::getCurrentlyFocusedComponent();
        targetWantedFocus = target->getWantsKeyboardFocus();
        target->setWantsKeyboardFocus (true);

        if (target->isShowing())
            target->grabKeyboardFocus();
    }
}

// Finishes the drag. If it moved and was not cancelled, the steps are taken back, the recorded
// state is restored and the whole change is made once more from the last mouse position. Both the
// copies and the selection are settled here.
DragClipsOperation::~DragClipsOperation()
{
    CRASH_TRACER;

    if (auto* previews = PreviewManager::getInstanceIfExists(); previews != nullptr && component != nullptr)
        previews->endStripPreviewOf (*component);

    if (keyTarget != nullptr)
    {
        keyTarget->removeKeyListener (this);
        keyTarget->setWantsKeyboardFocus (targetWantedFocus);

        // Gives the focus back just when the target still has it; if it has gone elsewhere during
        // the drag, it stays there.
        if (keyTarget->hasKeyboardFocus (false) && previousFocus != nullptr && previousFocus->isShowing())
            previousFocus->grabKeyboardFocus();
    }

    if (hasMoved && ! cancelled)
    {
        auto& um = edit.getUndoManager();
        undoCurrentStepIfAny();

        // With restoreEachStep the copies lie in the transaction before the step and need an undo
        // of their own. Otherwise they went with the step, and the recorded values are written
        // back.
        if (isCopying && restoreEachStep)
            um.undo();
        else
            for (auto* r : items)
                restore (*r);

        // The final call repeats the last mouse position, which drag() would otherwise skip as
        // unchanged. The flag also makes that step start from the recorded positions.
        restoreEachStep = true;

        if (isCopying)
            createCopies (dragType == linkedCopy);

        // Passing false keeps this step from undoing the copies just made, which are in the same
        // transaction.
        drag (lastPosition, false);

        if (selectionManager != nullptr)
        {
            for (auto* s : selectionManager->getSelectedObjects())
                if (auto* cc = dynamic_cast<CollectionClip*> (s))
                    cc->dragging = false;

            if (isCopying)
            {
                // After a copy the selection is rebuilt from the recorded entries, so the clips
                // that were dragged end up selected and the copies left behind do not. A grouped
                // clip is represented by its group clip, if it has one.
                selectionManager->deselectAll();

                if (folderTracks.isEmpty())
                {
                    for (auto* r : items)
                        if (auto* c = r->getClip())
                        {
                            if (c->isPartOfGroup() && c->getGroupClip() != nullptr)
                                selectionManager->select (c->getGroupClip(), true);
                            else
                                selectionManager->select (c, true);
                        }
                }
                else
                {
                    // When collection clips on folder tracks took part, the ones that now contain
                    // a dragged clip are selected instead of the single clips. The first match is
                    // enough, hence the break.
                    for (auto* folder : folderTracks)
                    {
                        for (int i = 0; i < folder->getNumItems(); ++i)
                        {
                            if (auto* cc = dynamic_cast<CollectionClip*> (folder->getItem (i)))
                            {
                                cc->dragging = false;

                                for (auto* r : items)
                                    if (auto* c = r->getClip(); c != nullptr && cc->containsClip (c))
                                    {
                                        selectionManager->select (cc, true);
                                        break;
                                    }
                            }
                        }
                    }
                }
            }
        }

        // Nested folders all show the clips below them, so the mark goes up through each parent
        // folder of the recorded track.
        for (auto* r : items)
            for (auto* folder = r->track != nullptr ? r->track->getParentFolderTrack() : nullptr;
                 folder != nullptr; folder = folder->getParentFolderTrack())
                folder->collectionClipsDirty = true;

        if (! edit.isLoadInProgress)
            for (auto* r : items)
                if (auto* ac = dynamic_cast<AudioClipBase*> (r->item.get()))
                    ac->hurryFileTimer();

        edit.restartUndoTransactionTimer();
    }

    // The primary item points into this list, so it is cleared together with it.
    items.clear();
    primaryItem = nullptr;
    timeTempoSequence.reset();
    folderTracks.clear();
    rebuildHold.reset();
}

//==============================================================================
void DragClipsOperation::cancel()
{
    // Makes a second call harmless. The flag also stops later drag() calls and keeps the
    // destructor from carrying out the change again.
    if (cancelled)
        return;

    cancelled = true;
    auto& um = edit.getUndoManager();

    // What the steps (and, without restoreEachStep, the copies) changed is the current
    // transaction; with restoreEachStep the copies form the transaction before it.
    undoCurrentStepIfAny();

    if (isCopying && restoreEachStep)
        um.undo();

    for (auto* r : items)
        restore (*r);

    for (auto* r : items)
        if (auto* cc = dynamic_cast<CollectionClip*> (r->item.get()))
            cc->dragging = false;

    // Keeps whatever the restoring wrote apart from the user's next edit.
    um.beginNewTransaction();
}

bool DragClipsOperation::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    // Returning false passes the key on. After a cancel, a further Escape therefore reaches the
    // other key handlers as usual.
    if (key != juce::KeyPress::escapeKey || cancelled)
        return false;

    cancel();
    return true;
}

//==============================================================================
TrackComponentHolder* DragClipsOperation::getTrackList() const
{
    // Climbs from the holder to its row and from there to the track list. Any other nesting gives
    // null, on which drag() does nothing.
    if (itemHolder == nullptr)
        return nullptr;

    if (auto* row = itemHolder->getParentComponent())
        return dynamic_cast<TrackComponentHolder*> (row->getParentComponent());

    return nullptr;
}

// The values noted here are the base of the whole drag: the steps compute new positions from them
// instead of from the last mouse move, and restore() writes them back.
void DragClipsOperation::recordClip (Clip& c)
{
    auto* info = items.add (new ItemInfo());
    info->item = &c;
    info->start = c.getStartTime();
    info->length = c.getLength();
    info->offset = c.getOffset();
    info->speedRatio = c.getSpeedRatio();
    info->maxLength = c.getMaxLength();
    info->track = c.getTrack();
    earliestStart = juce::jmin (earliestStart, info->start);
}

void DragClipsOperation::restore (const ItemInfo& r)
{
    if (auto* c = r.getClip())
    {
        c->setPosition (r.start, r.length, r.offset);
        c->setSpeed (r.speedRatio);
        c->moveToTrack (r.track.get());
    }
}

void DragClipsOperation::undoCurrentStepIfAny()
{
    auto& um = edit.getUndoManager();

    // The count is checked because an undo on an empty transaction would reach back to the one
    // before it, which may hold the copies.
    if (um.getNumActionsInCurrentTransaction() > 0)
        um.undo();
}

const TempoSequence& DragClipsOperation::getDragTempoSequence() const
{
    if (timeTempoSequence != nullptr)
        return *timeTempoSequence;

    return edit.getTempoSequence();
}

double DragClipsOperation::toBeats (double t) const     { return getDragTempoSequence().timeToBeats (t); }
double DragClipsOperation::toTime (double b) const      { return getDragTempoSequence().beatsToTime (b); }

double DragClipsOperation::gridSnap (double t) const
{
    auto& seq = getDragTempoSequence();
    auto* timeSig = seq.getTimeSigAt (t);
    // The rounding uses triplets if the time signature at this time has them, and none where there
    // is no time signature.
    return viewState.getBestSnapType().roundTime (seq, timeSig != nullptr && timeSig->triplets.get(), t, 0.4999999999);
}

// Looks on the track that the item would land on for an edge close to the item's moved start or
// end. On success both deltas are corrected and true is returned; otherwise they stay untouched.
// Example with snapEnd alone: an item from 4 to 6 moved by 1.9 ends at 7.9, a neighbour starts at
// 8 and the distance is 0.5, so the time delta becomes 2.0.
bool DragClipsOperation::snapToNeighbours (const ItemInfo& r, double& beatDelta, double& timeDelta,
                                           const TempoSequence& seq, bool snapStart, double distance,
                                           bool snapEnd, int trackOffset) const
{
    auto* dest = trackAtOffset (edit.getAllTracks (true), r.track.get(), trackOffset);

    if (dest == nullptr)
        return false;

    const double newStart = seq.beatsToTime (seq.timeToBeats (r.start) + beatDelta);
    const double newEnd = seq.beatsToTime (seq.timeToBeats (r.start + r.length) + beatDelta);
    double best = 2.0 * distance, beatAdjust = 0.0;

    for (int i = dest->getNumItems(); --i >= 0;)
    {
        auto* other = dest->getItem (i);

        // The item itself and the other selected items are left out, since they take part in the
        // drag and give no fixed edge to snap to.
        if (other == nullptr || other == r.item.get()
             || (selectionManager != nullptr && selectionManager->isSelected (other)))
            continue;

        if (snapEnd)
        {
            const double d = other->getStartTime() - newEnd;

            if (std::abs (d) < std::abs (best))
            {
                best = d;
                // The correction is taken as a difference of two beat positions, because the same
                // stretch of time can be a different number of beats where the tempo changes.
                beatAdjust = seq.timeToBeats (other->getStartTime()) - seq.timeToBeats (newEnd);
            }
        }

        if (snapStart)
        {
            const double d = other->getEndTime() - newStart;

            if (std::abs (d) < std::abs (best))
            {
                best = d;
                beatAdjust = seq.timeToBeats (other->getEndTime()) - seq.timeToBeats (newStart);
            }
        }
    }

    // The search began with twice the distance, so an edge may have been found that is still too
    // far away; this is the actual limit.
    if (std::abs (best) < distance)
    {
        timeDelta += best;
        beatDelta += beatAdjust;
        return true;
    }

    return false;
}

double DragClipsOperation::snapEveryClipToNeighbours (double beatDelta, double timeDelta, int trackOffset) const
{
    // Of the clips' snapped offsets the smallest wins; any snapped one beats none.
    double best = 1000000.0;

    for (auto* r : items)
    {
        if (r->getClip() == nullptr)
            continue;

        // Works on copies, so one clip's correction does not leak into the next clip's test. The
        // comparison is on the whole offset, not on the correction: with a delta of 4, clips
        // snapping to 4.2 and 3.9 give 3.9.
        double candidate = beatDelta, t = timeDelta;

        if (snapToNeighbours (*r, candidate, t, getDragTempoSequence(), true, snapDistance, true, trackOffset)
             && std::abs (candidate) < std::abs (best))
            best = candidate;
    }

    return best != 1000000.0 ? best : beatDelta;
}

//==============================================================================
juce::String DragClipsOperation::drag (juce::Point<int> pos, bool undoPreviousStep)
{
    CRASH_TRACER;
    auto* list = getTrackList();

    if (list == nullptr || cancelled)
        return {};

    // Set even if the step ends up changing nothing, since the destructor uses it to decide
    // whether there is a drag to finish.
    hasMoved = true;

    // The position comes in screen coordinates. Time is measured across the clip's holder, but the
    // height across the whole track list, because the mouse may leave the clip's own row.
    const int x = itemHolder->getLocalPoint (nullptr, pos).x;
    const int y = list->getLocalPoint (nullptr, pos).y;
    const int trackDelta = (int) viewState.getTrackIndexAtY (y) - startTrackIndex;
    const juce::uint32 now = getMillisecondCounter();
    auto* clickedTrack = clickedItem->getTrack();
    const bool onMarkerTrack = clickedTrack != nullptr && isMarkerTrackType (clickedTrack->type);

    const int W = juce::jmax (1, itemHolder->getWidth());
    const double holderStart = itemHolder->getStartTime();
    const double visibleLength = itemHolder->getEndTime() - holderStart;
    bool scrolled = false;

    // Near the left or right edge the view scrolls, faster the further out the mouse is: at x = -2
    // in a holder of 800 pixels showing 40 seconds, (-2 - 8) * 40 / 800 scrolls by -0.5 seconds.
    // Slipping leaves the clip where it is and so needs no scrolling.
    if (dragType != slipContents)
    {
        double offset = 0.0;

        if (x <= 7)
        {
            offset = (x - 8) * visibleLength / W;
            scrolled = true;
        }
        else if (x >= W - 8)
        {
            offset = (x + 8 - W) * visibleLength / W;
            scrolled = true;
        }

        if (offset != 0.0)
            viewState.setVisibleTimeRange (false, viewState.viewLeft.get() + offset, viewState.viewRight.get() + offset);

        const int H = list->getHeight();

        // Tracks scroll one at a time with more than 200 ms between them, or the list would rush
        // past at the rate of the mouse events. Clips on marker tracks do not scroll it.
        if (! onMarkerTrack && now - lastTrackScrollTime > 200)
        {
            int index = -1;

            // At the top the uppermost track in view is brought fully on screen, at the bottom the
            // one after the lowest, limited to the last track. An index of -1 means that the mouse
            // is at neither edge.
            if (y <= 7)
                index = (int) viewState.getTrackIndexAtY (list->getTrackAreaBounds().getY());
            else if (y >= H - 8)
                index = juce::jmin ((int) viewState.getTrackIndexAtY (H - 8) + 1, edit.getAllTracks (true).size() - 1);

            if (index >= 0)
            {
                viewState.keepOnScreen (index, index, H, viewState.viewLeft.get(), viewState.viewRight.get());
                lastTrackScrollTime = now;
                scrolled = true;
            }
        }
    }

    // A mouse at rest needs no new step unless the view has moved underneath it, which gives the
    // same pixel another time.
    if (pos == lastPosition && ! scrolled && ! restoreEachStep)
        return {};

    lastPosition = pos;

    if (component != nullptr)
        component->toFront (false);

    Step st;
    const double mouseTime = x * visibleLength / W + holderStart;
    st.timeDelta = mouseTime - mouseDownTime;
    // Taken between two positions and not from the time delta, because the beats in a span of time
    // depend on where it lies in the tempo sequence.
    st.beatDelta = toBeats (mouseTime) - toBeats (mouseDownTime);
    st.trackDelta = trackDelta;
    // The time that 18 pixels cover, the least a trim leaves of a clip: 40 seconds over 800 pixels
    // give 0.9.
    st.minLength = visibleLength * 18.0 / W;

    const auto mods = juce::ModifierKeys::getCurrentModifiers();
    const bool ctrlOrCommand = Mods::isCtrl (mods) || Mods::isCommand (mods);
    const bool previousReleased = modifierReleased;

    if (! ctrlOrCommand)
        modifierReleased = true;

    // Ctrl or Command reverses the snapping setting for as long as it is held, but not while it is
    // still down from starting a copy.
    st.snap = viewState.snapToTimecode.get() != (ctrlOrCommand && previousReleased);
    // Alt gives the opposite of the grid snapping. Without Alt, neighbour snapping needs the grid
    // snapping on, Shift up and the user's setting enabled.
    st.neighbourSnap = mods.isAltDown() ? ! st.snap
                                        : (st.snap && ! mods.isShiftDown() && UserSettings::getInstance().snapToNeighbouringClips);

    if (undoPreviousStep)
        undoCurrentStepIfAny();

    if (primaryItem == nullptr)
        return {};

    double b = 0.0;

    if (isStretching)
    {
        stretchTrackItems (st);
        return {};
    }

    switch (dragType)
    {
        case trimStart: case trimStartWithContents: case markerStart:   b = dragStarts (st); break;
        case moveEdges:                                                 b = dragEdges (st); break;
        case slipContents:                                              b = dragContents (st); break;
        case trimEndWithContents: case trimEnd: case markerEnd:         b = dragEnds (st); break;
        case linkedCopy: case wholeItem:                                b = dragEntireTrackItems (st); break;
        default: break;
    }

    // The beat shift is shown as the time it covers counted from beat 0, with a sign in front in
    // both directions.
    const auto format = TimecodeFormat::fromEditSettings (edit.state.getProperty (ModelIds::timecodeFormat).toString(), (int) edit.state.getProperty (ModelIds::fps));
    auto text = TimecodeFormat::getBarsBeatsString (format, edit.getTempoSequence(), true, toTime (b));

    if (! text.startsWith ("-"))
        text = "+" + text;

    return text;
}

//==============================================================================
void DragClipsOperation::previewAt (double editTime)
{
    if (auto* previews = PreviewManager::getInstanceIfExists())
        if (auto* preview = previews->getStripPreview())
            preview->setPosition (editTime);
}

// Works out the new start for the primary item, turns it into a shift in beats and applies that
// shift to each clip, whose own limits are then checked again. The clips' ends stay where they
// are.
double DragClipsOperation::dragStarts (const Step& st)
{
    const auto& P = *primaryItem;
    const bool withContents = dragType == trimStartWithContents || dragType == markerStart;

    double s = juce::jmax (0.0, P.start + st.timeDelta);

    if (st.snap)
        s = gridSnap (s);

    // Leaves at least the minimum length, or the clip's present length if it is already shorter.
    s = juce::jmin (s, P.start + P.length - juce::jmin (P.length, st.minLength));
    // The earliest start that the content allows. With start 10, length 4, offset 2 and maximum
    // length 9 it is 10 - 2 = 8 when the content stays put. When it moves along, the offset is
    // kept and the length may grow to 7, which gives 10 + 4 + 2 - 9 = 7.
    s = juce::jmax (s, withContents ? P.start + P.length + P.offset - P.maxLength : P.start - P.offset);

    double B = toBeats (s) - toBeats (P.start);

    if (st.neighbourSnap)
    {
        double t = st.timeDelta;
        snapToNeighbours (P, B, t, getDragTempoSequence(), true, snapDistance, false, 0);
    }

    for (int i = items.size(); --i >= 0;)
    {
        auto& r = *items.getUnchecked (i);

        if (auto* c = r.getClip())
        {
            if (restoreEachStep)
                restore (r);

            double ns = toTime (toBeats (r.start) + B);
            ns = juce::jmin (ns, c->getEndTime() - juce::jmin (st.minLength, r.length));
            ns = juce::jlimit (0.0, latestTime, ns);

            double offset = c->getOffset();

            // Without the contents, the offset changes by as much as the start, so the sound stays
            // at its time: moving the start from 10 to 11 turns offset 2 into 3.
            if (! withContents)
                offset = juce::jmax (0.0, offset + ns - c->getStartTime());

            c->setPosition (ns, juce::jmax (0.0, c->getEndTime() - ns), offset);
        }
    }

    previewAt (withContents ? viewState.cursorPosition.get() : clickedItem->getStartTime());
    return B;
}

// The counterpart of dragStarts() for the right edge: the starts stay fixed and one shift in beats
// moves each clip's end.
double DragClipsOperation::dragEnds (const Step& st)
{
    const auto& P = *primaryItem;
    const bool contentsWithEnd = dragType == trimEndWithContents;

    double e = juce::jmax (0.0, P.start + P.length + st.timeDelta);

    if (st.snap)
        e = gridSnap (e);

    // When the content moves with the end, the clip grows by uncovering what lies before its
    // offset: offset 3 and length 5 allow a length of 8 at most. Otherwise it can grow up to the
    // end of its content.
    if (contentsWithEnd)
        e = juce::jmin (e, P.start + juce::jmin (P.offset + P.length, P.maxLength));
    else
        e = juce::jmin (e, P.start + P.maxLength - P.offset);

    e = juce::jmax (e, P.start + juce::jmin (st.minLength, P.length));

    double B = toBeats (e) - toBeats (P.start + P.length);

    if (st.neighbourSnap)
    {
        double t = st.timeDelta;
        snapToNeighbours (P, B, t, getDragTempoSequence(), false, snapDistance, true, 0);
    }

    for (auto* item : items)
    {
        auto& r = *item;

        if (auto* c = r.getClip())
        {
            if (restoreEachStep)
                restore (r);

            double ne = toTime (toBeats (r.start + r.length) + B);
            ne = juce::jmax (ne, c->getStartTime() + juce::jmin (st.minLength, r.length));
            ne = juce::jmin (r.start + r.maxLength - r.offset, ne);

            const double length = juce::jlimit (0.0, juce::jmax (0.0, latestTime - c->getStartTime()), ne - c->getStartTime());
            double offset = c->getOffset();

            if (contentsWithEnd)
                offset = offset - length + c->getLength();

            c->setPosition (c->getStartTime(), length, offset);
        }
    }

    previewAt (contentsWithEnd ? viewState.cursorPosition.get() : clickedItem->getEndTime());
    return B;
}

// Moves both edges over content that stays at its time, so the start and the offset change
// together.
double DragClipsOperation::dragEdges (const Step& st)
{
    const auto& P = *primaryItem;
    const double s = juce::jmax (0.0, P.start + st.timeDelta);
    double B;

    if (st.snap)
    {
        // A single clip snaps its new start to the grid. With several, the distance is snapped
        // instead, so that they keep their places relative to one another.
        if (items.size() < 2)
            B = toBeats (gridSnap (s)) - toBeats (P.start);
        else
            B = toBeats (gridSnap (toTime (st.beatDelta)));

        if (st.neighbourSnap)
            B = snapEveryClipToNeighbours (B, st.timeDelta, 0);
    }
    else
    {
        B = toBeats (s) - toBeats (P.start);
    }

    // Stops the shift where the earliest recorded clip reaches the beginning, so the clips after
    // it are not pushed together there.
    B = juce::jmax (B, -toBeats (earliestStart));

    for (auto* item : items)
    {
        auto& r = *item;

        if (auto* c = r.getClip())
        {
            if (restoreEachStep)
                restore (r);

            // The origin is the time at which the content begins. With start 10, offset 2, length
            // 4 and maximum length 9 it is 8, and the start can move between 8 and 8 + 9 - 4 = 13.
            const double origin = r.start - r.offset;
            const double latest = origin + juce::jmax (0.0, r.maxLength - r.length);

            double ns = toTime (toBeats (r.start) + B);
            ns = juce::jlimit (origin, juce::jmax (origin, latest), ns);
            ns = juce::jmax (0.0, juce::jmin (latestTime, ns));

            c->setPosition (ns, c->getLength(), juce::jmax (0.0, ns - c->getStartTime() + c->getOffset()));

            // The first call kept the length in time. The end is now placed by its own beat
            // position, no later than the content's end, since equal beats may take a different
            // time at the new place. An end within 0.001 of the recorded one needs no second call.
            const double ne = juce::jmin (origin + r.maxLength, toTime (toBeats (r.start + r.length) + B));

            if (std::abs (ne - (r.start + r.length)) > 0.001)
            {
                const double length = juce::jlimit (0.0, juce::jmax (0.0, latestTime - c->getStartTime()), ne - c->getStartTime());
                c->setPosition (c->getStartTime(), length, c->getOffset());
            }
        }
    }

    previewAt (clickedItem->getStartTime());
    return B;
}

// Slips the content under a clip that keeps its start. Dragging to the right moves the content
// later and so makes the offset smaller.
double DragClipsOperation::dragContents (const Step& st)
{
    const auto& P = *primaryItem;
    double B;

    if (st.snap)
    {
        B = toBeats (gridSnap (toTime (st.beatDelta)));
    }
    else
    {
        // Without snapping, the shift is measured around the clip's middle, so it follows the
        // tempo found there and not that under the mouse.
        const double middle = P.start + 0.5 * P.length;
        B = toBeats (middle + st.timeDelta) - toBeats (middle);
    }

    for (auto* item : items)
    {
        auto& r = *item;

        if (auto* c = r.getClip())
        {
            if (restoreEachStep)
                restore (r);

            const double newOrigin = toTime (toBeats (r.start - r.offset) + B);
            // The limits keep the clip filled with content. With start 10 and offset 2, a shift of
            // one second moves the content's beginning from 8 to 9 and leaves offset 1.
            const double offset = juce::jlimit (0.0, juce::jmax (0.0, r.maxLength - r.length), r.start - newOrigin);
            c->setPosition (c->getStartTime(), juce::jmin (r.maxLength - offset, r.length), offset);
        }
    }

    previewAt (viewState.cursorPosition.get());
    return B;
}

void DragClipsOperation::stretchTrackItems (const Step& st)
{
    const auto& P = *primaryItem;
    // Depends on the numeric order of the drag types: values below 4 stretch from the start around
    // the end, the others from the end around the start. Renumbering the enum would change which
    // edge moves.
    const bool fromStart = dragType < 4;
    const double edge = fromStart ? P.start : P.start + P.length;
    const double pivot = fromStart ? P.start + P.length : P.start;

    double n = juce::jmax (0.0, edge + st.timeDelta);

    if (st.snap)
        n = gridSnap (n);

    if (st.neighbourSnap)
    {
        double b = st.beatDelta, t = st.timeDelta;

        // A neighbour's edge takes precedence over the grid: on success t holds the corrected time
        // delta, and the edge is placed from it anew.
        if (snapToNeighbours (P, b, t, getDragTempoSequence(), fromStart, snapDistance, ! fromStart, 0))
            n = juce::jmax (0.0, edge + t);
    }

    // An edge lying exactly on the pivot would leave no length, so this step changes nothing.
    if (n == pivot)
        return;

    // The new length over the recorded one: with length 4 and the end moved from 14 to 16, 6 / 4 =
    // 1.5. The absolute value lets the mouse cross the pivot without a negative ratio, and an item
    // without length takes the upper limit instead of dividing by zero.
    const double ratio = juce::jlimit (0.01, 10.0, P.length > 0.0 ? std::abs (n - pivot) / P.length : 10.0);

    for (auto* item : items)
    {
        if (auto* c = item->getClip())
        {
            if (restoreEachStep)
                restore (*item);

            // The same pivot and ratio go to each clip, so several clips stretch as one block and
            // the gaps between them scale too.
            c->scaleAround (pivot, ratio);
        }
    }
}

double DragClipsOperation::dragEntireTrackItems (const Step& st)
{
    const auto& P = *primaryItem;
    double B = 0.0;

    // With Shift held the shift in time stays 0, so the clips can change tracks without moving
    // along the timeline.
    if (! juce::ModifierKeys::getCurrentModifiers().isShiftDown())
    {
        const double s = juce::jmax (0.0, P.start + st.timeDelta);

        if (st.snap)
        {
            if (items.size() < 2)
                B = toBeats (gridSnap (s)) - toBeats (P.start);
            else
                B = toBeats (gridSnap (toTime (st.beatDelta)));
        }
        else
        {
            B = toBeats (s) - toBeats (P.start);
        }

        if (st.neighbourSnap)
            B = snapEveryClipToNeighbours (B, st.timeDelta, st.trackDelta);
    }

    B = juce::jmax (B, -toBeats (earliestStart));

    const auto allTracks = edit.getAllTracks (true);
    const bool locked = isAutomationLocked (edit);
    std::vector<TrackAutomationSection> sections;
    double shift = 0.0;

    for (auto* item : items)
    {
        auto& r = *item;
        auto* c = r.getClip();

        if (c == nullptr)
            continue;

        if (restoreEachStep)
            restore (r);

        Track* destination = nullptr;

        // Tries the track under the mouse first and comes one track closer to the clip's own until
        // one is visible and accepts it: an offset of 3 tries 3, 2 and 1. If none fits, the clip
        // stays on its recorded track.
        for (int k = st.trackDelta;;)
        {
            destination = trackAtOffset (allTracks, r.track.get(), k);

            if (destination != nullptr && suitsTrack (*c, destination)
                 && viewState.trackManager != nullptr && viewState.trackManager->isTrackVisible (*destination))
                break;

            k -= juce::jlimit (-1, 1, k);

            if (k == 0)
            {
                destination = r.track.get();
                break;
            }
        }

        const double ns = toTime (toBeats (r.start) + B);
        const double ne = toTime (toBeats (r.start + r.length) + B);
        shift = ns - r.start;

        auto* audio = dynamic_cast<AudioClipBase*> (c);

        // Audio that does not follow the tempo keeps its length in time. Other clips keep their
        // length in beats, so their time length changes when they land in a different tempo.
        if (audio != nullptr && ! audio->autoTempo.get())
        {
            c->setPosition (juce::jlimit (0.0, latestTime, ns), c->getLength(), c->getOffset());
        }
        else
        {
            // The end is held back to where the clip's content ends, counted from the new start.
            const double length = juce::jmin (ns - r.offset + r.maxLength, ne) - ns;

            if (c->isMidi())
            {
                // Places the content's beginning the same number of beats before the start as it
                // was, so that the offset of a MIDI clip still points to the same note position in
                // another tempo.
                const double origin = toTime (toBeats (r.start - r.offset) - toBeats (r.start) + toBeats (ns));
                c->setPosition (ns, length, ns - origin);
            }
            else
            {
                c->setPosition (ns, length, c->getOffset());
            }
        }

        // The result is needed for the automation: if the track refuses the clip, its section
        // stays with the recorded track.
        const bool moved = destination == c->getTrack() || c->moveToTrack (destination);

        if (locked)
        {
            TrackAutomationSection section;
            section.start = r.start;
            section.end = r.start + r.length;
            section.src = r.track.get();
            section.dst = moved ? destination : r.track.get();
            sections.push_back (section);
        }
    }

    // Runs after the clips have moved, because a collection clip outside a folder track follows
    // its first clip to the track that clip is on now.
    for (auto* item : items)
    {
        auto& r = *item;
        auto* cc = dynamic_cast<CollectionClip*> (r.item.get());

        if (cc == nullptr)
            continue;

        TrackAutomationSection section;
        section.start = r.start;
        section.end = r.start + r.length;
        section.src = r.track.get();

        if (dynamic_cast<FolderTrack*> (cc->getTrack()) != nullptr)
        {
            section.dst = trackAtOffset (allTracks, r.track.get(), st.trackDelta);
        }
        else
        {
            section.dst = r.track.get();

            if (cc->getNumClips() > 0)
            {
                if (auto* first = cc->getTrackItem (0))
                {
                    if (auto* t = first->getTrack())
                    {
                        if (t != cc->getTrack())
                            cc->moveToTrack (*t);

                        section.dst = t;
                    }
                }
            }
        }

        if (locked)
            sections.push_back (section);
    }

    // Handed over in one call after the placing is done, so that sections which overlap or change
    // places are known together. When copying, the flag is passed along with them.
    if (! sections.empty())
        moveAutomation (sections.data(), (int) sections.size(), isCopying, shift);

    previewAt (viewState.cursorPosition.get());
    return B;
}

//==============================================================================
void DragClipsOperation::createCopies (bool linked)
{
    juce::Array<Clip*> copies;

    // Called with the clips at their recorded positions, so that a copy's state and the recorded
    // place given to it agree.
    for (int i = items.size(); --i >= 0;)
    {
        auto& r = *items.getUnchecked (i);
        auto* c = r.getClip();

        if (c == nullptr)
            continue;

        auto state = c->state.createCopy();
        Clip::addUnmadeChildrenToCopy (c->edit, state);
        // Gives the filters in the copied state their own IDs before insertion, since two clips
        // must not share them.
        AudioFilterCache::assignNewIDsToFilterStates (state, nullptr);

        Clip* copy = nullptr;

        if (auto* ct = c->getClipTrack())
            copy = insertNewClipWithNewID (*ct, c->getName(), c->type, c->sourceId.get(), false, false,
                                           r.start, r.length, r.offset, state);

        if (linked && copy != nullptr)
        {
            // A clip that is already linked passes its ID on, so the copy joins the existing
            // links. Otherwise a new ID is given to both of them.
            if (c->linkId.get().isValid())
            {
                copy->linkId = c->linkId.get();
            }
            else
            {
                const auto id = edit.createNewItemID();
                c->linkId = id;
                copy->linkId = id;
            }
        }

        // The state was copied above, so the new number goes to the clip being dragged.
        if (auto* marker = dynamic_cast<MarkerClip*> (c))
            marker->setMarkerID (MarkerClip::getNextUniqueID (edit, marker->getMarkerID()));

        if (copy != nullptr)
            copies.add (copy);
    }

    // Gives each old group one new ID that its copies share: copies from groups A, A and B get X,
    // X and Y. They stay grouped among themselves without joining the originals' group.
    std::map<ProjectItemID, ProjectItemID> newGroupIds;

    for (auto* copy : copies)
    {
        if (! copy->isPartOfGroup())
            continue;

        const auto old = copy->groupId.get();
        auto found = newGroupIds.find (old);

        if (found == newGroupIds.end())
            found = newGroupIds.emplace (old, edit.createNewItemID()).first;

        copy->groupId = found->second;
    }
}
