// Clearing the marked region from tracks, and inserting space for a paste.
#include <quorvelle_engine/model/edit/quorvelle_EditRegionCommands.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditPaste.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/automation/quorvelle_AutomatableParameter.h>
#include <quorvelle_engine/model/clips/quorvelle_Clip.h>
#include <quorvelle_engine/model/clips/quorvelle_ClipSetClipboard.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_FolderTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_ClipTrackRegions.h>
#include <quorvelle_engine/model/automation/quorvelle_AutomationCurveRegions.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilter.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/plugins/internal/racks/quorvelle_RackFilter.h>
#include <quorvelle_engine/plugins/internal/racks/quorvelle_RackFilterType.h>
#include <quorvelle_engine/selection/quorvelle_Clipboard.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

namespace quorvelle_engine
{

namespace
{
    // Matches by address, so it finds the manager of this very view. Without one,
    // deleteMarkedRegion can still work on all tracks, while insertSpaceAndPaste does nothing.
    SelectionManager* selectionManagerOf (const EditViewState& vs)
    {
        for (auto* sm : SelectionManager::getAllSelectionManagers())
            if (sm->editViewState == &vs)
                return sm;

        return nullptr;
    }

    /** Every automation curve of the plug-in loses the region and closes its gap. */
    void closeGapInAutomationOf (AudioFilter& filter, double start, double end)
    {
        const auto& params = filter.getAutomatableParameters();

        for (int p = params.size(); --p >= 0;)
            removeRegionAndCloseGap (params.getUnchecked (p)->getCurve(), start, end);
    }
}

void deleteMarkedRegion (EditViewState& viewState, bool selectedTracksOnly, bool closeGaps)
{
    CRASH_TRACER;

    auto& edit = viewState.edit;
    auto* sm = selectionManagerOf (viewState);
    juce::Array<Track*> tracks;

    if (selectedTracksOnly)
    {
        if (sm == nullptr)
            return;

        for (auto* t : sm->getSelectedObjects().getItemsOfType<Track>())
        {
            // Each track is listed once even when it is selected along with its parent: a second
            // visit would close the gap twice.
            tracks.addIfNotAlreadyThere (t);

            for (auto* sub : t->findAllSubTracks (true))
                tracks.addIfNotAlreadyThere (sub);
        }
    }
    else
    {
        tracks = edit.getAllTracks (true);
    }

    const auto region = viewState.getMarkedRegion();

    // The negated comparison also stops a length that is not a number. Up to here the selection is
    // untouched.
    if (tracks.isEmpty() || ! (region.getLength() > 0.0001))
        return;

    std::unique_ptr<SelectionManager::SelectionSnapshot> snapshot;

    if (sm != nullptr)
    {
        // Taken before deselectAll, while there is still a selection to record, and held until the
        // method ends.
        snapshot = std::make_unique<SelectionManager::SelectionSnapshot> (sm);
        sm->deselectAll();
    }

    edit.restartUndoTransactionTimer();
    const double start = region.getStart(), end = region.getEnd();
    const double middle = (start + end) / 2.0;

    // The plug-ins inside the racks the tracks use: a rack type may serve several tracks,
    // and its plug-ins' curves must close the gap once.
    juce::ReferenceCountedArray<AudioFilter> rackedFilters;

    for (int i = tracks.size(); --i >= 0;)
    {
        // Tracks that can't hold clips fail the cast and are passed over.
        auto* track = dynamic_cast<ClipTrack*> (tracks.getUnchecked (i));

        if (track == nullptr)
            continue;

        deleteRegion (*track, start, end, sm);

        if (! closeGaps)
            continue;

        // The loop walks a copy of the clip list, so moving a clip can't disturb it. With a region
        // from 4 to 6 the middle is 5: a clip at 6 moves to 4 and one at 3 stays. Comparing with
        // the middle also catches a clip that starts a rounding error before 6.
        for (auto* clip : juce::Array<Clip*> (track->getClips()))
            if (clip->getStartTime() > middle)
                clip->setPosition (juce::jlimit (0.0, Clip::maximumLength, clip->getStartTime() - region.getLength()),
                                   clip->getLength(), clip->getOffset());

        if (dynamic_cast<AudioTrack*> (track) != nullptr && track->getFilterList() != nullptr)
        {
            for (auto* filter : track->getFilterList()->getFilters())
            {
                // The rack plug-in's own curves are closed here with its track; the plug-ins
                // inside the rack are only collected.
                closeGapInAutomationOf (*filter, start, end);

                if (auto* rack = dynamic_cast<RackFilter*> (filter))
                    if (auto* rackType = rack->getRackType())
                        for (auto* inside : rackType->getFilters())
                            rackedFilters.addIfNotAlreadyThere (inside);
            }
        }
    }

    // Runs once the tracks are done and the collection is complete; it is empty when gaps stay
    // open.
    for (auto* filter : rackedFilters)
        closeGapInAutomationOf (*filter, start, end);
}

void insertSpaceAndPaste (EditViewState& viewState)
{
    CRASH_TRACER;

    auto& edit = viewState.edit;
    auto* sm = selectionManagerOf (viewState);

    if (sm == nullptr)
        return;

    // Space goes to the selected clip tracks, the audio tracks in selected folders and the tracks
    // of selected clips, each once, since a repeated track would be spread twice.
    const auto selected = sm->getSelectedObjects();
    juce::Array<ClipTrack*> targets;
    bool folderSelected = false;

    for (auto* t : selected.getItemsOfType<ClipTrack>())
        targets.addIfNotAlreadyThere (t);

    for (auto* folder : selected.getItemsOfType<FolderTrack>())
    {
        folderSelected = true;

        for (auto* t : folder->findAllAudioSubTracks (true))
            targets.addIfNotAlreadyThere (t);
    }

    for (auto* clip : getClipsOfSelection (selected))
    {
        if (auto* t = clip->getClipTrack())
        {
            targets.addIfNotAlreadyThere (t);

            // A held insert point is not moved. Otherwise the last clip visited decides the track,
            // and the time is the cursor's, at least 0.
            if (viewState.insertPointHoldCount == 0)
            {
                viewState.insertPointTrackID = t->itemID;
                viewState.insertPointTime = juce::jmax (0.0, viewState.cursorPosition.get());
            }
        }
    }

    // With nothing chosen, all clip tracks make room. A selected folder without audio tracks still
    // counts as a choice, so no track is spread then.
    if (targets.isEmpty() && ! folderSelected)
        targets = edit.getTracksOfType<ClipTrack>();

    // The start values are the wrong way round on purpose: the first clip replaces them, and
    // without clips the length below comes out negative.
    double earliest = Clip::maximumLength, latest = 0.0;

    for (auto* item : Clipboard::getInstance()->getItems())
    {
        if (! item->getTagName().equalsIgnoreCase ("CLIPSET"))
            continue;

        for (auto* clip : item->getChildWithTagNameIterator ("CLIP"))
        {
            const double s = clip->getDoubleAttribute ("start");
            earliest = juce::jmin (earliest, s);
            latest = juce::jmax (latest, s + clip->getDoubleAttribute ("length"));
        }
    }

    // Clips at 2 with length 3 and at 4 with length 5 span 2 to 9, so 7 seconds are inserted.
    const double length = latest - earliest;

    if (! (length > 0.0))
    {
        showBubbleMessageError (TRANS("Nothing to paste"));
        return;
    }

    const double cursor = viewState.cursorPosition.get();

    for (int i = targets.size(); --i >= 0;)
    {
        // The split comes first, so a clip lying across the cursor is cut there and its rear part
        // can move with the rest.
        splitAt (*targets.getUnchecked (i), cursor);
        targets.getUnchecked (i)->insertSpaceIntoTrack (cursor, length);
    }

    // Set before the paste, which takes its insert point from the view state.
    viewState.insertPointFollowsSelection = false;
    // Insert mode is off because the room has just been made above. The paste is silent, so it
    // asks nothing, and it moves the playhead to the end of the pasted material.
    pasteIntoEdit (edit, viewState, false, false, true, false, 0, true, false);
    edit.restartUndoTransactionTimer();
}

} // namespace quorvelle_engine
