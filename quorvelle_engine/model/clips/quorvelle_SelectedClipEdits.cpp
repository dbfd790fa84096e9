/*
 * Applies splits, range cuts and moves to the clips of a selection. Each operation first resolves
 * the selected objects, collections included, into a list of clips, and then works through that
 * list clip by clip. The lists are built before tracks or selection are altered, so the loops
 * aren't disturbed by clips being cut, moved or newly selected. Moves go through one helper that
 * limits the start to the permitted range and passes length and offset on unchanged.
 */
#include <quorvelle_engine/model/clips/quorvelle_SelectedClipEdits.h>
#include <quorvelle_engine/model/clips/quorvelle_ClipSetClipboard.h>
#include <quorvelle_engine/model/clips/quorvelle_CollectionClip.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_ClipTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_ClipTrackRegions.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

#include <algorithm>

namespace quorvelle_engine
{

namespace
{
    // The start is clamped at both ends: a clip at 1 s moved by -3 s lands on 0, not -2.
    void moveClipBy (Clip& clip, double delta)
    {
        clip.setPosition (juce::jlimit (0.0, Clip::maximumLength, clip.getStartTime() + delta),
                          clip.getLength(), clip.getOffset());
    }

    // Returns a sorted copy, so callers can move clips while walking it. Clips with equal starts
    // keep their given order.
    juce::Array<Clip*> clipsInStartOrder (const juce::Array<Clip*>& clips)
    {
        auto sorted = clips;
        std::stable_sort (sorted.begin(), sorted.end(),
                          [] (const Clip* a, const Clip* b) { return a->getStartTime() < b->getStartTime(); });
        return sorted;
    }
}

//==============================================================================
void splitSelectedClips (SelectionManager& sm, const SelectableList& selected, double time)
{
    CRASH_TRACER;
    const auto clips = getClipsOfSelection (selected);

    if (clips.isEmpty())
    {
        showBubbleMessageError (TRANS("Couldn't split clips - no clips were selected"));
        return;
    }

    // Both comparisons are strict, so a time on a clip's edge doesn't count: for a clip from 2 to
    // 6, neither 2 nor 6 passes.
    if (std::none_of (clips.begin(), clips.end(),
                      [time] (Clip* c) { return c->getStartTime() < time && time < c->getEndTime(); }))
    {
        showBubbleMessageError (TRANS("None of the selected clips overlapped this position"));
        return;
    }

    for (auto* clip : clips)
        if (auto* track = clip->getClipTrack())
            if (auto piece = track->splitClip (*clip, time))
                sm.select (piece.get(), true);
}

//==============================================================================
void deleteRegionOfSelectedClips (SelectionManager& sm, EditViewState& viewState, bool closeGap, bool closeGapOnWholeTracks)
{
    CRASH_TRACER;
    const auto selected = sm.getSelectedObjects();
    auto clips = selected.getItemsOfType<Clip>();

    // A clip may be selected both directly and through its collection; listing it once keeps it
    // from being cut twice.
    for (auto* collection : selected.getItemsOfType<CollectionClip>())
        for (int i = 0; i < collection->getNumClips(); ++i)
            if (auto* c = collection->getTrackItem (i))
                clips.addIfNotAlreadyThere (c);

    // The marks may stand in either order.
    const double s = juce::jmin (viewState.markIn.get(), viewState.markOut.get());
    const double e = juce::jmax (viewState.markIn.get(), viewState.markOut.get());

    // Holds references, because cutting may take a clip off its track and the first one is still
    // needed at the end to reach the edit.
    juce::ReferenceCountedArray<Clip> overlapping;
    juce::Array<ClipTrack*> tracks;

    for (auto* c : clips)
    {
        if (c->getStartTime() < e && s < c->getStartTime() + c->getLength())
        {
            overlapping.add (c);

            if (auto* t = c->getClipTrack())
                tracks.addIfNotAlreadyThere (t);
        }
    }

    if (overlapping.isEmpty())
    {
        showBubbleMessageError (TRANS("None of the selected clips lay between the in/out marks"));
        return;
    }

    for (auto* c : overlapping)
        if (auto* t = c->getClipTrack())
            deleteRegionOfClip (*t, *c, &sm, s, e);

    if (closeGap)
    {
        // With marks at 4 and 8 the gap is 4 and the middle 6: a piece starting at 8 moves to 4,
        // and one starting at 2 stays. Comparing with the middle tolerates a start that rounding
        // has put just below 8.
        const double gap = e - s, middle = (s + e) / 2.0;

        if (closeGapOnWholeTracks)
        {
            for (int i = tracks.size(); --i >= 0;)
                for (auto* c : clipsInStartOrder (tracks.getUnchecked (i)->getClips()))
                    if (c->getStartTime() > middle)
                        moveClipBy (*c, -gap);
        }
        else
        {
            // The selection is read again, since the cut was handed the selection manager and may
            // have changed what is selected.
            for (auto* c : sm.getSelectedObjects().getItemsOfType<Clip>())
                if (c->getStartTime() > middle)
                    moveClipBy (*c, -gap);
        }
    }

    if (auto first = overlapping.getFirst())
        first->edit.restartUndoTransactionTimer();
}

//==============================================================================
void moveSelectedClips (const SelectableList& selected, EditViewState& viewState, ClipMove move)
{
    CRASH_TRACER;
    auto* firstItem = asClipOrCollection (selected.getFirst());

    if (firstItem == nullptr)
        return;

    auto& edit = firstItem->edit;
    const auto clips = getClipsOfSelection (selected);
    edit.restartUndoTransactionTimer();

    if (move == ClipMove::toPreviousClip || move == ClipMove::toNextClip)
    {
        for (auto* track : edit.getTracksOfType<ClipTrack>())
        {
            juce::Array<Clip*> onTrack;

            for (auto* c : clips)
                if (c->getClipTrack() == track)
                    onTrack.add (c);

            if (onTrack.isEmpty())
                continue;

            onTrack = clipsInStartOrder (onTrack);
            const auto trackClips = clipsInStartOrder (track->getClips());
            double delta = 0.0;

            if (move == ClipMove::toPreviousClip)
            {
                // If the clip before ends at 5 and the group starts at 7, the whole group moves by
                // -2. For the track's first clip the index is -1, where juce::Array returns null,
                // so delta stays 0.
                if (auto* previous = trackClips[trackClips.indexOf (onTrack.getFirst()) - 1])
                    delta = previous->getEndTime() - onTrack.getFirst()->getStartTime();
            }
            else
            {
                const int lastIndex = trackClips.indexOf (onTrack.getLast());

                // A failed lookup needs its own check here: -1 + 1 would be 0 and pick the track's
                // first clip as the neighbour.
                if (auto* next = lastIndex >= 0 ? trackClips[lastIndex + 1] : nullptr)
                    delta = next->getStartTime() - onTrack.getLast()->getEndTime();
            }

            if (delta != 0.0)
                for (auto* c : onTrack)
                    moveClipBy (*c, delta);
        }

        return;
    }

    double earliestStart = Clip::maximumLength, latestEnd = 0.0;

    // Measures the selected items rather than the opened-up clips, so a collection counts with its
    // own bounds.
    for (auto* s : selected)
    {
        auto* item = asClipOrCollection (s);

        if (item == nullptr)
            continue;

        earliestStart = juce::jmin (earliestStart, item->getStartTime());
        latestEnd = juce::jmax (latestEnd, item->getEndTime());
    }

    // With the cursor at 10, an earliest start of 3 gives a delta of 7, and a latest end of 12
    // gives -2.
    const double reference = move == ClipMove::startToCursor ? earliestStart : latestEnd;
    const double delta = viewState.cursorPosition.get() - reference;

    if (delta != 0.0)
        for (auto* c : clips)
            moveClipBy (*c, delta);
}

} // namespace quorvelle_engine
