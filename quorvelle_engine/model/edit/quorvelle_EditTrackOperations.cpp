// The edit's whole-track operations: deleting and moving tracks, and the clip-edge searches.

#include "quorvelle_Edit.h"
#include "quorvelle_EditInputDevices.h"
#include <quorvelle_engine/model/tracks/quorvelle_TrackList.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_FolderTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_TempoTrack.h>
#include <quorvelle_engine/model/clips/quorvelle_Clip.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/playback/devices/quorvelle_InputDevice.h>
#include <quorvelle_engine/playback/devices/quorvelle_WaveInputDevice.h>
#include <quorvelle_engine/playback/devices/quorvelle_MidiInputDevice.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/plugins/vst/quorvelle_VSTPlugin.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

namespace quorvelle_engine
{

// Works from the outside in: recording stops, the selections let go of the track, its input slots
// are emptied, and its tree leaves the parent last. A null track, or one that isn't in this edit,
// is ignored.
void Edit::deleteTrack (Track* t)
{
    if (t == nullptr || ! containsTrack (t))
        return;

    CRASH_TRACER;
    // Holds a reference, so that the object outlives the removal of its tree until this method
    // returns.
    Track::Ptr keepAlive (t);

    if (transportHooks.isRecording && transportHooks.isRecording())
        if (auto* transport = getTransport())
            transport->stop (false, false, true, false);

    const auto managers = SelectionManager::getAllSelectionManagers();

    for (auto* sm : managers)
        sm->deselect (t);

    t->setFrozen (false, Track::groupFreeze);

    for (auto* sm : managers)
        if (sm->edit == this)
            sm->deselectAll();

    // The tracks whose input slots are emptied, and the inputs that feed them, noted while
    // the playback context that holds the inputs is still there, for the deletion's undo.
    const bool isFolder = dynamic_cast<FolderTrack*> (t) != nullptr;
    // A folder stands for the audio tracks inside it, an audio track for itself. For a track of
    // another kind the list stays empty.
    juce::Array<AudioTrack*> tracksLosingInputs;

    if (isFolder)
        tracksLosingInputs = t->findAllAudioSubTracks (true);
    else if (auto* at = dynamic_cast<AudioTrack*> (t))
        tracksLosingInputs.add (at);

    const auto inputsFeedingThem = getInputAssignmentsFeeding (*this, tracksLosingInputs);

    if (auto* deletedAudioTrack = dynamic_cast<AudioTrack*> (t))
    {
        for (auto* at : getTracksOfType<AudioTrack>())
            at->setGhostedTrack (deletedAudioTrack, false);

        // Other tracks may record through the track's own input devices: the playback
        // goes first, so that nothing records from them while their slots are freed.
        auto& waveDevice = deletedAudioTrack->getWaveInputDevice();
        auto& midiDevice = deletedAudioTrack->getMidiInputDevice();

        if (waveDevice.isEnabled() || midiDevice.isEnabled())
        {
            if (auto* transport = getTransport())
                transport->releasePlaybackContext();

            for (auto* at : getTracksOfType<AudioTrack>())
            {
                if (waveDevice.isEnabled())
                    at->removeInputDevice (waveDevice);

                if (midiDevice.isEnabled())
                    at->removeInputDevice (midiDevice);
            }
        }
    }

    // The editor windows of the external plug-ins that go with the track close now.
    const auto closeExternalPluginWindows = [] (Track& track)
    {
        if (auto* list = track.getFilterList())
            for (auto* f : list->getFilters())
                if (auto* external = dynamic_cast<VSTPlugin*> (f))
                    external->windowState.deleteWindow();
    };

    if (isFolder)
        for (auto* at : tracksLosingInputs)
            closeExternalPluginWindows (*at);
    else
        closeExternalPluginWindows (*t);

    // Comes before the tree is removed because undo runs backwards: the track is put back first,
    // and then its slots can take the inputs noted above.
    clearInputDeviceAssignmentsUndoably (*this, tracksLosingInputs, inputsFeedingThem);

    auto trackState = t->state;
    auto parent = trackState.getParent();

    if (parent.isValid())
        parent.removeChild (trackState, &undoManager);
}

void Edit::moveTrack (Track* t, TrackPlacement insertPoint)
{
    CRASH_TRACER;

    if (t == nullptr)
        return;

    Track::Ptr keepAlive (t);

    // The top level of the edit is the default, and it stays the target if the parent id matches
    // no track.
    auto newParent = state;

    if (insertPoint.parentTrackID.isValid())
        if (auto* p = findTrackForID (insertPoint.parentTrackID))
            newParent = p->state;

    juce::ValueTree precedingTree;

    if (insertPoint.precedingTrackID.isValid())
        if (auto* p = findTrackForID (insertPoint.precedingTrackID))
            precedingTree = p->state;

    auto trackTree = t->state;
    auto oldParent = trackTree.getParent();
    const int oldIndex = oldParent.isValid() ? oldParent.indexOf (trackTree) : -1;
    const int precedingIndex = precedingTree.isValid() ? newParent.indexOf (precedingTree) : 0;

    // A folder can't move into itself or into a track inside it: once taken out, it would carry
    // its new parent away with it. Tested before the tree is touched.
    if (newParent == trackTree || newParent.isAChildOf (trackTree))
        return;

    if (oldParent == newParent)
    {
        if (oldIndex < 0)
            return;

        // moveChild wants the index the track has after the move. With A, B, C, D, moving D (3)
        // behind A (0) gives 0 + 1 = 1 and A, D, B, C. Moving A (0) behind C (2) gives 2, as C
        // slips down by one when A leaves: B, C, A, D. A track placed behind itself stays where it
        // is.
        const int target = precedingIndex < oldIndex ? precedingIndex + 1 : precedingIndex;

        if (target < 0)
            return;

        newParent.moveChild (oldIndex, target, &undoManager);
    }
    else
    {
        // A ValueTree can have one parent at a time, so it is removed before it is added.
        // precedingIndex still holds, since the removal is from another parent. TreeWatcher sees a
        // removal and then an addition.
        if (oldParent.isValid())
            oldParent.removeChild (oldIndex, &undoManager);

        newParent.addChild (trackTree, precedingIndex + 1, &undoManager);
    }

    for (auto* sm : SelectionManager::getAllSelectionManagers())
        if (sm->edit == this)
            sm->scrollToShowSelection();
}

//==============================================================================
bool Edit::contains (const Clip* clip) const
{
    if (clip == nullptr)
        return false;

    // The visitor returns false at the track that holds the clip, which ends the visit with false.
    // The outer negation turns that into true.
    return ! visitAllTracks ([clip] (Track& t) { return ! t.containsItem (clip); }, true);
}

Clip* Edit::findClipForID (ProjectItemID id) const
{
    Clip* found = nullptr;

    visitAllTracks ([&] (Track& t)
                    {
                        found = t.findClipForID (id);
                        return found == nullptr;
                    }, true);

    return found;
}

Clip* Edit::findClipForState (const juce::ValueTree& clipState) const
{
    Clip* found = nullptr;

    visitAllTrackItems ([&] (TrackItem& item)
                        {
                            // ValueTree's == asks whether both refer to the same underlying tree,
                            // so another clip with equal content doesn't match.
                            if (auto* clip = dynamic_cast<Clip*> (&item); clip != nullptr && clip->state == clipState)
                                found = clip;

                            return found == nullptr;
                        });

    return found;
}

bool Edit::visitAllTrackItems (const std::function<bool (TrackItem&)>& f) const
{
    // Every kind of track: clips and collection clips of clip tracks, collection clips of
    // folders, and the time signatures and key changes of the tempo track.
    return visitAllTracks ([&f] (Track& t)
                           {
                               // Gathered as plain pointers before the first call of f, so f must
                               // not delete items of the track being visited.
                               juce::Array<TrackItem*> items;

                               // The tempo track sorts its list anew for each query: take it once.
                               if (auto* tempo = dynamic_cast<TempoTrack*> (&t))
                                   items = tempo->getItemList();
                               else
                                   for (int i = 0; i < t.getNumItems(); ++i)
                                       items.add (t.getItem (i));

                               for (auto* item : items)
                                   if (item != nullptr && ! f (*item))
                                       return false;

                               return true;
                           }, true);
}

//==============================================================================
namespace
{
    juce::Array<double> getSortedClipEdges (const ClipTrack& track)
    {
        juce::Array<double> edges;

        // Each clip's start, its marks as it plays them, and its end.
        for (auto* c : track.getClips())
            c->getNotableTimes (edges);

        // Clips may overlap and their marks fall between other clips' edges, so the joined list
        // has no order of its own. Both searches below rely on ascending order; duplicates stay
        // in.
        std::sort (edges.begin(), edges.end());
        return edges;
    }
}

double Edit::getNextClipEdgeTime (double time)
{
    // Written as a negation so that NaN, for which each comparison is false, is caught together
    // with negative times.
    if (! (time >= 0.0))
        return 0.0;

    // The edit's length is the upper limit, and the answer if no track offers an earlier edge.
    double best = getLength();

    for (auto* track : getTracksOfType<ClipTrack>())
    {
        const auto edges = getSortedClipEdges (*track);
        double candidate = -1.0;

        for (auto e : edges)
        {
            // The tolerance keeps a search that starts on an edge from finding that edge again:
            // from 4.0, with edges at 1.0, 4.0 and 6.5, the result is 6.5.
            if (e > time + 0.0001)
            {
                candidate = e;
                break;
            }
        }

        if (candidate < 0.0)
        {
            // With no later edge the track offers its latest clip end, or 0.0 if it has no clips.
            // The time < candidate test below drops that offer unless it still lies ahead.
            candidate = 0.0;

            for (auto* c : track->getClips())
                candidate = juce::jmax (candidate, c->getEndTime());
        }

        if (time < candidate && candidate < best)
            best = candidate;
    }

    return best;
}

double Edit::getPreviousClipEdgeTime (double time)
{
    if (! (time >= 0.0))
        return 0.0;

    double best = 0.0;

    for (auto* track : getTracksOfType<ClipTrack>())
    {
        double candidate = 0.0;

        // No break is needed: the edges ascend, so the last one that passes is the nearest. From
        // 4.0, with edges at 1.0, 2.5 and 4.0, that is 2.5.
        for (auto e : getSortedClipEdges (*track))
            if (e < time - 0.0001)
                candidate = e;

        best = juce::jmax (best, candidate);
    }

    return best;
}

} // namespace quorvelle_engine
