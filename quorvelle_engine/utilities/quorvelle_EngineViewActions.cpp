// The shared user actions that nudge, arm, flip settings, zoom, scroll, show panels and
// insert tempo, time-signature and key changes.

#include "quorvelle_EngineActions.h"
#include "quorvelle_GlobalFunctions.h"
#include "quorvelle_ModelIds.h"

#include "../midi/quorvelle_SelectedMidiEvents.h"
#include "../model/automation/quorvelle_PitchSequence.h"
#include "../model/automation/quorvelle_TempoSequence.h"
#include "../model/clips/quorvelle_Clip.h"
#include "../model/clips/quorvelle_CollectionClip.h"
#include "../model/clips/quorvelle_SelectedClipEdits.h"
#include "../model/edit/quorvelle_Edit.h"
#include "../model/edit/quorvelle_EditMidiSync.h"
#include "../model/edit/quorvelle_EditViewState.h"
#include "../model/tracks/quorvelle_ClipTrack.h"
#include "../model/tracks/quorvelle_ClipTrackRegions.h"
#include "../model/tracks/quorvelle_TrackOperations.h"
#include "../playback/devices/quorvelle_InputDevice.h"
#include "../playback/quorvelle_EditPlaybackContext.h"
#include "../playback/quorvelle_TransportControl.h"
#include "../plugins/vst/quorvelle_VSTPlugin.h"
#include "../selection/quorvelle_SelectionManager.h"

namespace quorvelle_engine
{
namespace
{
    constexpr double maximumEditTime = 172800.0;
    // Pushes a position just off its grid line before rounding; without it a clip already on the
    // line would round to where it is.
    constexpr double nudgeProbe = 0.00001;
    constexpr double roundUpOffset = 0.9999999999;
    constexpr double roundToNearestOffset = 0.4999999999;
    constexpr int maximumTempoOrTimeSigChanges = 128;
    constexpr int wholeBeatSnapLevel = 9;

    bool isTripletsAt (TempoSequence& sequence, double time)
    {
        auto* timeSig = sequence.getTimeSigAt (time);
        return timeSig != nullptr && timeSig->triplets.get();
    }

    // Returned by value, yet changes reach the edit, because a ValueTree is a handle to shared
    // data. A missing child is created, and the null undo manager keeps that out of the undo
    // history.
    juce::ValueTree getViewTree (Edit& edit)
    {
        return edit.state.getOrCreateChildWithName (ModelIds::VIEWSTATE, nullptr);
    }

    // The default stands in for a property never written, so it decides the first toggle: with a
    // default of true, an unset property becomes false. No undo manager is passed, so undo does
    // not reverse the flip.
    void flipViewProperty (Edit& edit, const juce::Identifier& property, bool defaultValue)
    {
        auto view = getViewTree (edit);
        view.setProperty (property, ! (bool) view.getProperty (property, defaultValue), nullptr);
    }

    void flip (juce::CachedValue<bool>& value)
    {
        value = ! value.get();
    }

    /** The selected clips in selection order, then the live members of each selected group. */
    juce::Array<Clip*> collectClipsToMove (SelectionManager& manager)
    {
        const auto selected = manager.getSelectedObjects();
        juce::Array<Clip*> clips;

        for (auto* object : selected)
            if (auto* clip = dynamic_cast<Clip*> (object))
                clips.add (clip);

        // A second pass, so that directly selected clips come before group members; the first
        // entry sets the distance for a nudge in time.
        for (auto* object : selected)
            if (auto* group = dynamic_cast<CollectionClip*> (object))
                for (int i = 0; i < group->getNumClips(); ++i)
                    if (auto* member = group->getTrackItem (i))
                        clips.add (member);

        return clips;
    }

    // Moves the first clip to the neighbouring grid line and the others by the same distance, so
    // they keep their spacing instead of each snapping on its own. The list must not be empty, as
    // the first clip is used without a test; nudgeSelected sees to that.
    void nudgeClipsInTime (Edit& edit, const juce::Array<Clip*>& clips, const SnapResolution& snap, double probe)
    {
        juce::Array<TrackAutomationSection> sections;

        if ((bool) getViewTree (edit).getProperty (ModelIds::automationLocked, false))
        {
            // Records where each clip lies before any of them moves, because the automation under
            // the old positions is what has to follow.
            for (auto* clip : clips)
            {
                TrackAutomationSection s;
                s.start = clip->getStartTime();
                s.end = clip->getEndTime();
                s.src = s.dst = clip->getTrack();
                sections.add (s);
            }
        }

        auto* first = clips.getFirst();
        auto& sequence = edit.getTempoSequence();
        const double oldStart = first->getStartTime();
        const double probed = oldStart + probe;
        // With grid lines every 0.5 s and a clip at 2.0, a nudge right rounds 2.00001 up to 2.5,
        // and a nudge left rounds 1.99999 down to 1.5. A clip at 2.2 goes to 2.5 or 2.0, so its
        // first nudge puts it on the grid.
        const double rounded = snap.roundTime (sequence, isTripletsAt (sequence, probed), probed,
                                               probe > 0.0 ? roundUpOffset : 0.0);
        const double newStart = juce::jlimit (0.0, maximumEditTime, rounded);
        first->setPosition (newStart, first->getLength(), first->getOffset());

        // Taken after limiting: a first clip at 0 nudged left gives a distance of 0, and the other
        // clips stay too.
        const double distance = newStart - oldStart;

        for (int i = clips.size(); --i >= 1;)
        {
            auto* clip = clips.getUnchecked (i);
            clip->setPosition (juce::jlimit (0.0, maximumEditTime, clip->getStartTime() + distance),
                               clip->getLength(), clip->getOffset());
        }

        // Measures the shift from the first clip's present start, so the automation follows the
        // move that was really made.
        if (! sections.isEmpty())
            moveAutomation (sections.getRawDataPointer(), sections.size(), false, first->getStartTime() - oldStart);
    }

    void nudgeClipsAcrossTracks (Edit& edit, const juce::Array<Clip*>& clips, int delta)
    {
        const auto tracks = edit.getAllTracks (true);
        int lowest = tracks.size(), highest = -1;

        for (auto* clip : clips)
        {
            const int index = tracks.indexOf (clip->getTrack());
            lowest = juce::jmin (lowest, index);
            highest = juce::jmax (highest, index);
        }

        // Checks the outermost clips before anything moves, so one clip at the edge holds back the
        // whole group. With 5 tracks, a clip on index 4 gives 5 - 4 = 1 and blocks a move down;
        // index 0 blocks a move up.
        if (delta < 0 ? lowest <= 0 : tracks.size() - highest <= 1)
            return;

        juce::Array<TrackAutomationSection> sections;

        if ((bool) getViewTree (edit).getProperty (ModelIds::automationLocked, false))
        {
            for (auto* clip : clips)
            {
                TrackAutomationSection s;
                s.start = clip->getStartTime();
                s.end = clip->getEndTime();
                s.src = clip->getTrack();
                // Source and destination are fixed before the clips change tracks; afterwards
                // getTrack would return the new one.
                s.dst = tracks[tracks.indexOf (s.src) + delta];
                sections.add (s);
            }
        }

        for (int i = clips.size(); --i >= 0;)
        {
            auto* clip = clips.getUnchecked (i);

            if (auto* destination = tracks[tracks.indexOf (clip->getTrack()) + delta])
                clip->moveToTrack (destination);
        }

        if (! sections.isEmpty())
            moveAutomation (sections.getRawDataPointer(), sections.size(), false, 0.0);
    }

    // One static callback, created on first use; the reference lets setSnapLevelDisplay replace
    // it.
    std::function<void (int)>& getSnapLevelDisplay()
    {
        static std::function<void (int)> display;
        return display;
    }

    /** Inserts a tempo or time signature at the cursor rounded to the nearest beat. */
    template <typename Setting>
    void insertTempoOrTimeSig (int existing, const juce::String& title, const juce::String& tooMany,
                               const juce::String& tooClose,
                               const std::function<typename Setting::Ptr (TempoSequence&, double)>& insert)
    {
        auto* view = EngineActions::getCurrentViewState();

        if (view == nullptr)
            return;

        // Tested before the insertion: 127 existing changes leave room for one more, 128 do not.
        if (existing >= maximumTempoOrTimeSigChanges)
        {
            showWarningMessageBox (title, tooMany);
            return;
        }

        auto& edit = view->edit;
        auto& sequence = edit.getTempoSequence();
        const double cursor = view->cursorPosition.get();
        // The beat grid is used whatever snapping the view has set.
        const SnapResolution beats (TimecodeFormat::barsBeats, wholeBeatSnapLevel);
        const double time = beats.roundTime (sequence, isTripletsAt (sequence, cursor), cursor, roundToNearestOffset);

        // Comes after the early returns, so a refused call does not touch the undo grouping, and
        // before the insertion, so that it becomes its own step.
        edit.restartUndoTransactionTimer();

        // A null result is taken to mean that another change is too close: the selection stays and
        // the user is told.
        if (auto setting = insert (sequence, time))
        {
            if (auto* manager = EngineActions::getViewStateSelectionManager())
                manager->select (setting.get(), false);
        }
        else
        {
            showBubbleMessageError (tooClose + "...");
        }
    }
}

//==============================================================================
void EngineActions::nudgeSelected (const SnapResolution& snap, const juce::String& direction)
{
    auto* manager = getCurrentSelectionManager();

    if (manager == nullptr)
        return;

    // At most one flag is set, by fixed priority and not by place in the text: "up right" gives
    // right. The match is case-sensitive, and a text with none of the four words moves nothing.
    const bool right = direction.contains ("right");
    const bool left = ! right && direction.contains ("left");
    const bool up = ! right && ! left && direction.contains ("up");
    const bool down = ! right && ! left && ! up && direction.contains ("down");

    const auto clips = collectClipsToMove (*manager);

    // Notes are nudged only when there is no clip to move, so a mixed selection moves its clips
    // alone.
    if (clips.isEmpty())
    {
        for (auto* object : manager->getSelectedObjects())
        {
            if (auto* events = dynamic_cast<SelectedMidiEvents*> (object))
            {
                if (right || left)
                    events->nudge (snap, right ? 1 : -1, 0);
                else if (up || down)
                    events->nudge (snap, 0, up ? 1 : -1);

                // Only the first SelectedMidiEvents object in the selection is nudged.
                break;
            }
        }

        return;
    }

    auto* track = clips.getFirst()->getTrack();

    if (track == nullptr)
        return;

    auto& edit = track->edit;
    manager->scrollToShowSelection();
    edit.restartUndoTransactionTimer();

    // Right and left differ only in the sign of the probe; up is -1 because a higher track has a
    // lower index.
    if (right || left)
        nudgeClipsInTime (edit, clips, snap, right ? nudgeProbe : -nudgeProbe);
    else if (up || down)
        nudgeClipsAcrossTracks (edit, clips, up ? -1 : 1);
}

void EngineActions::nudgeSelectedLeft()
{
    if (auto* view = getCurrentViewState())
        nudgeSelected (view->getBestSnapType(), "left");
}

void EngineActions::nudgeSelectedRight()
{
    if (auto* view = getCurrentViewState())
        nudgeSelected (view->getBestSnapType(), "right");
}

// Goes over the inputs twice: the first pass counts and collects the attached ones, the second
// sets them all to one state, since the choice needs the totals.
void EngineActions::armOrDisarmAllInputs()
{
    auto* transport = getCurrentTransport();

    if (transport == nullptr || transport->playbackContext == nullptr)
        return;

    juce::Array<InputDeviceInstance*> attached;
    int armed = 0, disarmed = 0;

    for (auto* list : { &transport->playbackContext->waveInputs, &transport->playbackContext->midiInputs })
    {
        for (auto* instance : *list)
        {
            if (instance->isAttachedToTrack())
            {
                attached.add (instance);
                ++(instance->recordingEnabled ? armed : disarmed);
            }
        }
    }

    // A tie arms: 2 armed and 2 disarmed ends with all 4 armed, while 2 armed and 1 disarmed ends
    // with none armed.
    for (auto* instance : attached)
        instance->setRecordingEnabled (armed <= disarmed, true);
}

void EngineActions::deleteMarkedRegion()
{
    auto* view = getCurrentViewState();
    auto* manager = view != nullptr ? getViewStateSelectionManager() : nullptr;

    if (manager == nullptr)
        return;

    // Selected tracks take precedence; the clips are dealt with only when no track is selected.
    if (! deleteMarkedRegionOfSelectedTracks (*manager, *view))
        deleteRegionOfSelectedClips (*manager, *view, true, false);
}

bool EngineActions::deleteMarkedRegionOfSelectedTracks (SelectionManager& manager, EditViewState& view)
{
    const auto tracks = manager.getSelectedObjects().getItemsOfType<Track>();

    if (tracks.isEmpty())
        return false;

    const auto region = view.getMarkedRegion();
    view.edit.restartUndoTransactionTimer();

    // Selected tracks that are not a ClipTrack are passed over, yet the result is still true, so
    // deleteMarkedRegion does not go on to the selected clips.
    for (auto* track : tracks)
        if (auto* clipTrack = dynamic_cast<ClipTrack*> (track))
            deleteRegion (*clipTrack, region.getStart(), region.getEnd(), &manager);

    return true;
}

//==============================================================================
void EngineActions::toggleLoop()
{
    if (auto* view = getCurrentViewState())
        view->setLoopPlayback (! view->loopPlayback.get());
}

void EngineActions::toggleSnap()
{
    if (auto* view = getCurrentViewState())
        view->setSnapToTimecode (! view->snapToTimecode.get());
}

void EngineActions::toggleScrollWhenPlaying()
{
    if (auto* view = getCurrentViewState())
        view->enableScrollWhenPlaying (! view->scrollWhenPlaying.get());
}

void EngineActions::toggleClick()
{
    if (auto* edit = getCurrentEdit())
    {
        // Creates the click's node on demand; a missing active property counts as off, so the
        // first toggle turns it on. Undo does not reverse it, as no undo manager is passed.
        auto click = edit->state.getOrCreateChildWithName (ModelIds::CLICKTRACK, nullptr);
        click.setProperty (ModelIds::active, ! (bool) click.getProperty (ModelIds::active, false), nullptr);
    }
}

void EngineActions::togglePunchRecording()
{
    if (auto* edit = getCurrentEdit())
    {
        // Stops before the flip, so the punch setting does not change in the middle of a take.
        if (auto* transport = edit->getTransport(); transport != nullptr && transport->recording)
            transport->stop (false, false, true, false);

        flipViewProperty (*edit, ModelIds::recordPunchInOut, false);
    }
}

void EngineActions::togglePlayAudioEngineWhenStopped()
{
    if (auto* edit = getCurrentEdit())
        flipViewProperty (*edit, ModelIds::endToEnd, true);
}

void EngineActions::toggleMidiTimecodeChase()
{
    if (auto* edit = getCurrentEdit())
        EditMidiSync::setMidiTimecodeEnabled (*edit, ! edit->isMidiTimecodeEnabled());
}

// Steps through five formats numbered 0 to 4, the remainder taking 4 back to 0, then has the
// selection managers of this edit send a change message.
void EngineActions::toggleTimecodeFormat()
{
    auto* edit = getCurrentEdit();

    if (edit == nullptr)
        return;

    // Milliseconds, bars and beats, 24, 25, 30 fps, and round again.
    EditMidiSync::setTimecodeFormat (*edit, (EditMidiSync::getTimecodeFormat (*edit) + 1) % 5);

    for (auto* manager : SelectionManager::getAllSelectionManagers())
    {
        if (manager->editViewState == nullptr || &manager->editViewState->edit != edit)
            continue;

        // A selection that holds a VSTPlugin gets no change message.
        if (manager->getSelectedObjects().getItemsOfType<VSTPlugin>().isEmpty())
            manager->sendChangeMessage();
    }
}

//==============================================================================
void EngineActions::setSnapLevelDisplay (std::function<void (int)> display)
{
    getSnapLevelDisplay() = std::move (display);
}

void EngineActions::zoomAroundCursor (float factor)
{
    auto* view = getCurrentViewState();

    if (view == nullptr)
        return;

    const double l = view->viewLeft.get(), r = view->viewRight.get(), c = view->cursorPosition.get();
    // Each edge moves relative to the cursor by the factor: with 0 to 10, cursor 5 and factor
    // 0.86, s is 0.7, e is 9.3 and the width 8.6. The margin m is then 0.025 * 8.6 = 0.215.
    const double f = (double) factor, w = r - l, m = 0.025 * f * w;
    const double s = c + (l - c) * f, e = c + (r - c) * f;

    // Plain scaling would leave a cursor outside the view. With 10 to 20 and the cursor at 5, s is
    // 9.3, so the range becomes 4.785 to 13.385 with the cursor just inside; the next branch does
    // the same at the right edge.
    if (s > c - m)
        view->setVisibleTimeRange (true, c - m, c - m + w * f);
    else if (e < c + m)
        view->setVisibleTimeRange (true, c + m - w * f, c + m);
    else
        view->setVisibleTimeRange (true, s, e);

    // Tested first, because calling an empty std::function throws.
    if (auto& display = getSnapLevelDisplay())
        display (500);
}

void EngineActions::zoomIn()     { zoomAroundCursor (0.86f); }
void EngineActions::zoomOut()    { zoomAroundCursor (1.14f); }

void EngineActions::scrollTracksHorizontally (double fractionOfWidth)
{
    if (auto* view = getCurrentViewState())
    {
        // A range of 10 to 30 and a fraction of 0.1 give a shift of 2, so 12 to 32; the width
        // stays the same.
        const double shift = (view->viewRight.get() - view->viewLeft.get()) * fractionOfWidth;

        if (shift != 0.0)
            view->setVisibleTimeRange (true, view->viewLeft.get() + shift, view->viewRight.get() + shift);
    }
}

void EngineActions::scrollTracksVertically (double pixels)
{
    if (auto* view = getCurrentViewState())
        view->scrollToTrackIndex (0, false, view->trackTop.get() + pixels);
}

void EngineActions::scrollTracksLeft()    { scrollTracksHorizontally (-0.1); }
void EngineActions::scrollTracksRight()   { scrollTracksHorizontally (0.1); }
void EngineActions::scrollTracksUp()      { scrollTracksVertically (-30.0); }
void EngineActions::scrollTracksDown()    { scrollTracksVertically (30.0); }

void EngineActions::zoomTracksIn()
{
    if (auto* view = getCurrentViewState())
        view->scaleTrackHeights (1.1f);
}

void EngineActions::zoomTracksOut()
{
    // About 1 / 1.1, so zooming in and out again brings the heights back to nearly what they were.
    if (auto* view = getCurrentViewState())
        view->scaleTrackHeights (0.9090909f);
}

void EngineActions::zoomToFitHorizontal()
{
    if (auto* view = getCurrentViewState())
        view->zoomToFitHorizontally();
}

//==============================================================================
void EngineActions::toggleVideoPanel()
{
    if (auto* view = getCurrentViewState())
        flip (view->videoActive);
}

void EngineActions::toggleInputsPanel()
{
    if (auto* view = getCurrentViewState())
        flip (view->inputsVisible);
}

void EngineActions::togglePluginsPanel()
{
    if (auto* view = getCurrentViewState())
        flip (view->filtersVisible);
}

void EngineActions::toggleAllPanels()
{
    if (auto* view = getCurrentViewState())
    {
        // With only the plug-ins visible, show is false and all three end up hidden; the next call
        // then shows all three.
        const bool show = ! view->sidePanelsShown.get() && ! view->filtersVisible.get() && ! view->controlsVisible.get();

        for (auto* flag : { &view->sidePanelsShown, &view->filtersVisible, &view->controlsVisible })
            if (flag->get() != show)
                *flag = show;
    }
}

//==============================================================================
void EngineActions::insertTempoChange()
{
    // Setting has to be named, since it cannot be deduced from a lambda. The captured undo manager
    // is used only during this call.
    if (auto* view = getCurrentViewState())
        insertTempoOrTimeSig<TempoSetting> (view->edit.getTempoSequence().getNumTempos(),
                                            TRANS("Can't insert tempo"),
                                            TRANS("There are already too many tempos in this edit!"),
                                            TRANS("Tempo changes must be further than 1 beat apart"),
                                            [um = &view->edit.getUndoManager()] (TempoSequence& s, double t) { return s.insertTempo (t, um); });
}

void EngineActions::insertTimeSigChange()
{
    if (auto* view = getCurrentViewState())
        insertTempoOrTimeSig<TimeSigSetting> (view->edit.getTempoSequence().getNumTimeSigs(),
                                              TRANS("Can't insert time signature"),
                                              TRANS("There are already too many time signatures in this edit!"),
                                              TRANS("Time signature changes must be further than 1 beat apart"),
                                              [um = &view->edit.getUndoManager()] (TempoSequence& s, double t) { return s.insertTimeSig (t, um); });
}

void EngineActions::insertPitchChange()
{
    auto* view = getCurrentViewState();

    if (view == nullptr)
        return;

    auto& edit = view->edit;
    edit.restartUndoTransactionTimer();

    double time = view->cursorPosition.get();

    // The grid is applied only when snapping is on, unlike for tempo and time signature changes,
    // which go on a beat in any case.
    if (view->snapToTimecode.get())
        time = view->snapToBestGrid (time);

    // The position is handed over in beats, so the time is converted through the tempo sequence,
    // after any snapping.
    auto setting = edit.getPitchSequence().insertPitch (-1, edit.getTempoSequence().timeToBeats (time));

    if (setting != nullptr)
        if (auto* manager = getViewStateSelectionManager())
            manager->select (setting.get(), false);
}

} // namespace quorvelle_engine
