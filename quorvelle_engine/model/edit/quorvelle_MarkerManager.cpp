// Marker look-ups, numbering, creation and the numbered-marker keys of an edit.
#include <quorvelle_engine/model/edit/quorvelle_MarkerManager.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/clips/quorvelle_MarkerClip.h>
#include <quorvelle_engine/model/tracks/quorvelle_ClipInsertion.h>
#include <quorvelle_engine/model/tracks/quorvelle_MarkerTrack.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

namespace quorvelle_engine
{

// Answers look-ups over the marker clips on an edit's marker tracks, creates and renumbers
// markers, and turns a numbered-marker key into a jump, a play or a new marker. No list is kept:
// getMarkers gathers the clips afresh from the tracks on each call, and the searches and the
// duplicate check run over that result. handleMarkerKey works out the marker, the selection and
// the type before it calls createMarker. setMarkerMode moves marker clips between tracks when a
// view changes mode. The manager also listens to the edit's state tree and turns changes on marker
// tracks into change messages.
MarkerManager::MarkerManager (Edit& e)  : edit (e), state (e.state)
{
    // JUCE registers a listener with this particular ValueTree object, not with the data behind
    // it, so the registration lasts only while the member does.
    state.addListener (this);
}

MarkerManager::~MarkerManager()
{
    state.removeListener (this);
}

juce::ReferenceCountedArray<MarkerClip> MarkerManager::getMarkers() const
{
    juce::ReferenceCountedArray<MarkerClip> markers;

    // A kind of track the edit doesn't have gives null and adds nothing, so an edit without marker
    // tracks yields an empty array.
    for (int kind : { Track::timecodeMarkerTrack, Track::barsBeatsMarkerTrack, Track::markerTrack })
        if (auto* track = edit.getMarkerTrack (kind))
            track->collectMarkerClips (markers);

    return markers;
}

// Stops at the first match. Numbers may be shared, in which case the later markers are not reached
// through this look-up.
MarkerClip* MarkerManager::getMarkerByID (int number) const
{
    for (auto* m : getMarkers())
        if (m->getMarkerID() == number)
            return m;

    return nullptr;
}

// The margin keeps a marker at the time itself out: from 5.0 a marker at 5.0005 is passed over,
// while one at 5.2 qualifies and beats one at 7.0. The strict comparison keeps the first of
// several markers with equal starts.
MarkerClip* MarkerManager::getNextMarker (double time) const
{
    MarkerClip* best = nullptr;

    for (auto* m : getMarkers())
        if (m->getStartTime() > time + 0.001)
            if (best == nullptr || m->getStartTime() - time < best->getStartTime() - time)
                best = m;

    return best;
}

// Mirrors getNextMarker, so calling it with the start of the marker it just returned steps further
// back and doesn't find the same one again.
MarkerClip* MarkerManager::getPrevMarker (double time) const
{
    MarkerClip* best = nullptr;

    for (auto* m : getMarkers())
        if (m->getStartTime() < time - 0.001)
            if (best == nullptr || time - m->getStartTime() < time - best->getStartTime())
                best = m;

    return best;
}

int MarkerManager::getNextUniqueID (int n) const
{
    return MarkerClip::getNextUniqueID (edit, n);
}

void MarkerManager::checkForDuplicates (MarkerClip& marker, bool moveOthers)
{
    CRASH_TRACER;

    for (auto* other : getMarkers())
    {
        // The marker is usually in the list too. It is skipped by address, since it would
        // otherwise clash with itself.
        if (other == &marker || other->getMarkerID() != marker.getMarkerID())
            continue;

        if (moveOthers)
        {
            // The marker keeps its number while the others move on one by one. With the marker and
            // two others at 3, and 4 in use, the others become 5 and 6.
            other->setMarkerID (getNextUniqueID (other->getMarkerID()));
        }
        else
        {
            // One number that no marker uses settles every clash at once, so the loop ends here.
            marker.setMarkerID (getNextUniqueID (marker.getMarkerID()));
            return;
        }
    }
}

MarkerClip* MarkerManager::createMarker (EditViewState& viewState, int number, int markerType,
                                         SelectionManager* sm, double time, double length)
{
    CRASH_TRACER;

    // A type other than 1 ends up on the bars-and-beats track.
    auto* track = edit.getMarkerTrack (markerType == 1 ? Track::timecodeMarkerTrack
                                                      : Track::barsBeatsMarkerTrack);

    if (track == nullptr)
        return nullptr;

    auto* marker = dynamic_cast<MarkerClip*> (insertClipAtNewPosition (*track, viewState, TrackItem::Type::marker, sm));

    if (marker == nullptr)
        return nullptr;

    const double start = juce::jlimit (0.0, Clip::maximumLength, time);
    // The offset moves as far as the start does, but not below 0. A clip inserted at 4 with offset
    // 0 gets offset 6 when it moves to 10, and 0 rather than -3 when it moves to 1.
    marker->setPosition (start, marker->getLength(), juce::jmax (0.0, marker->getOffset() + start - marker->getStartTime()));

    // The end may not pass Clip::maximumLength, so a marker near the limit can come out shorter
    // than asked. A length of 0 or less keeps the one from the insertion.
    if (length > 0.0)
        marker->setPosition (marker->getStartTime(), juce::jmin (length, Clip::maximumLength - marker->getStartTime()),
                             marker->getOffset());

    // The number is set without a check for duplicates. handleMarkerKey passes one of 0 or more
    // only after getMarkerByID found no marker with it.
    if (number >= 0)
        marker->setMarkerID (number);

    // With one marker track shown (marker mode 0) that track holds every marker: one left
    // on the track of its kind would not be seen. Its sync keeps the kind, so a later
    // switch to separate tracks still sorts it onto the right one.
    if (viewState.markerMode.get() == 0 && edit.getMarkerTrack (Track::markerTrack) != nullptr)
        marker->setSyncType (markerType == 1 ? Clip::syncAbsolute : Clip::syncBarsBeats, 0);

    return marker;
}

int MarkerManager::getDefaultMarkerType() const
{
    const int setting = UserSettings::getInstance().getInt ("newMarker", 0);

    if (setting == 0)
        return 0;

    // With setting 2 the edit's timecode display decides: "frames" at 25 fps gives 1, while
    // "frames" at a rate other than 24, 25 or 30 gives 0.
    if (setting == 2)
    {
        const auto format = edit.state.getProperty (ModelIds::timecodeFormat).toString();
        const int fps = edit.state.getProperty (ModelIds::fps, 0);
        return (format == "millisecs" || (format == "frames" && (fps == 24 || fps == 25 || fps == 30))) ? 1 : 0;
    }

    return 1;
}

// The cases are tried in a fixed order: play, marker with length, jump, create. With both flags
// set it therefore only plays.
void MarkerManager::handleMarkerKey (int number, bool playFlag, bool lengthFlag, EditViewState& viewState)
{
    CRASH_TRACER;

    MarkerClip* marker = number >= 0 ? getMarkerByID (number) : nullptr;
    SelectionManager* sm = nullptr;
    Selectable* selected = nullptr;

    for (auto* m : SelectionManager::getAllSelectionManagers())
    {
        if (m->editViewState == &viewState)
        {
            sm = m;
            const juce::ScopedLock sl (m->getLock());

            if (m->getNumObjectsSelected() > 0)
                selected = m->getSelectedObject (0);

            break;
        }
    }

    auto* selectedClip = dynamic_cast<Clip*> (selected);

    if (playFlag)
    {
        auto& transport = edit.getTransportControl();

        // A play key does nothing while the transport runs, so playback under way is not cut off
        // by a new section.
        if (transport.playing)
            return;

        if (marker != nullptr)
            transport.playSectionAndReset (marker->getStartTime(), marker->getLength());
        else if (selectedClip != nullptr)
            transport.playSectionAndReset (selectedClip->getStartTime(), selectedClip->getLength());

        return;
    }

    int type = getDefaultMarkerType();

    // The selection overrides the user setting, so a new marker matches the track or marker being
    // worked on. A selected plain marker track has no kind of its own and leaves the default.
    if (auto* track = dynamic_cast<MarkerTrack*> (selected))
    {
        if (track->type == Track::barsBeatsMarkerTrack)       type = 0;
        else if (track->type == Track::timecodeMarkerTrack)   type = 1;
    }
    else if (auto* selectedMarker = dynamic_cast<MarkerClip*> (selected))
    {
        // The sync type's value is passed on as the marker type, so createMarker depends on both
        // using the same numbers.
        type = selectedMarker->getSyncType();
    }

    const double now = viewState.cursorPosition.get();

    if (lengthFlag)
    {
        edit.restartUndoTransactionTimer();
        // The -1 leaves the marker with the number it got on insertion, and a length of 0 without
        // a selected clip keeps its inserted length.
        createMarker (viewState, -1, type, sm, now, selectedClip != nullptr ? selectedClip->getLength() : 0.0);
        return;
    }

    if (marker != nullptr)
    {
        edit.getTransportControl().setCurrentPosition (marker->getStartTime(), false, false);
        return;
    }

    edit.restartUndoTransactionTimer();
    createMarker (viewState, number, type, sm, now, 0.0);
}

//==============================================================================
void setMarkerMode (EditViewState& viewState, int mode)
{
    CRASH_TRACER;

    auto& edit = viewState.edit;
    const int old = viewState.markerMode.get();

    auto markerTrackOf = [&edit] (int kind) { return edit.getMarkerTrack (kind); };

    // Gathers the clips into an array of its own, because the callers move them to other tracks
    // while they walk the result.
    auto markerClipsOf = [] (ClipTrack* track)
    {
        juce::ReferenceCountedArray<Clip> clips;

        if (track != nullptr)
            for (int i = track->getClips().size(); --i >= 0;)
                if (auto* m = dynamic_cast<MarkerClip*> (track->getClips().getUnchecked (i)))
                    clips.add (m);

        return clips;
    };

    if (mode != old)
    {
        viewState.markerMode = mode;

        // Mode 2 is not remembered, so lastMarkerMode holds the last mode that showed markers:
        // going from 1 to 2 and then to 0 leaves it at 1.
        if (old != 2 && old != viewState.lastMarkerMode.get())
            viewState.lastMarkerMode = old;

        if (mode == 1)
        {
            auto* barsBeats = markerTrackOf (Track::barsBeatsMarkerTrack);
            auto* timecode = markerTrackOf (Track::timecodeMarkerTrack);

            for (auto* clip : markerClipsOf (markerTrackOf (Track::markerTrack)))
            {
                const Clip::Ptr keep (clip);

                // A clip whose target track doesn't exist stays on the plain marker track.
                if (clip->getSyncType() == Clip::syncBarsBeats && barsBeats != nullptr)
                    barsBeats->addClip (keep);

                if (clip->getSyncType() == Clip::syncAbsolute && timecode != nullptr)
                    timecode->addClip (keep);
            }
        }
        else if (mode == 0)
        {
            if (auto* plain = markerTrackOf (Track::markerTrack))
                for (int kind : { Track::barsBeatsMarkerTrack, Track::timecodeMarkerTrack })
                    for (auto* clip : markerClipsOf (markerTrackOf (kind)))
                        plain->addClip (Clip::Ptr (clip));
        }
    }

    // This part also runs when the mode hasn't changed.
    for (auto* sm : SelectionManager::getAllSelectionManagers())
    {
        if (sm->editViewState != &viewState)
            continue;

        if (sm->getNumObjectsSelected() == 1 && dynamic_cast<MarkerTrack*> (sm->getSelectedObject (0)) != nullptr)
        {
            sm->deselectAll();

            if (mode == 1)
                sm->select (markerTrackOf (Track::barsBeatsMarkerTrack), false);
            else if (mode == 0)
                sm->select (markerTrackOf (Track::markerTrack), false);
        }

        break;
    }
}

//==============================================================================
void MarkerManager::changedIfOnMarkerTrack (const juce::ValueTree& v)
{
    // Looks at the tree and one level up: the marker track itself or a direct child such as a
    // clip. A property changed deeper inside a clip sends no message.
    if (v.hasType (ModelIds::MARKERTRACK) || v.getParent().hasType (ModelIds::MARKERTRACK))
        sendChangeMessage();
}

void MarkerManager::valueTreePropertyChanged (juce::ValueTree& v, const juce::Identifier&)     { changedIfOnMarkerTrack (v); }
// A whole marker track coming or going (with its markers, as undo does) changes the
// markers too.
void MarkerManager::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    if (child.hasType (ModelIds::MARKERTRACK))
        sendChangeMessage();
    else
        changedIfOnMarkerTrack (parent);
}

void MarkerManager::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int)
{
    if (child.hasType (ModelIds::MARKERTRACK))
        sendChangeMessage();
    else
        changedIfOnMarkerTrack (parent);
}
void MarkerManager::valueTreeParentChanged (juce::ValueTree& v)                                { changedIfOnMarkerTrack (v); }

} // namespace quorvelle_engine
