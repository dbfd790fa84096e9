#pragma once

// The everyday user actions that scripts and control surfaces share.

#include "../quorvelle_JuceHeaders.h"

#include <functional>

namespace quorvelle_engine
{
class Edit;
class EditViewState;
class SelectionManager;
class TransportControl;
struct SnapResolution;

/** Each action looks up its context when it is called (the application's current edit,
    its transport and view state, the current selection manager) and does nothing when
    that context is missing. They run on the message thread.
*/
namespace EngineActions
{
    /** The current edit's transport, or null. */
    TransportControl* getCurrentTransport();

    /** The view state the current transport shows, or null. */
    EditViewState* getCurrentViewState();

    /** Stops the current transport when it plays (Ctrl inverts the return to where
        playback started), else starts playing.
    */
    void startStopPlayback();

    /** Stops the current transport; when it was not recording, silences every file
        preview (see setPreviewStopper) and starts recording.
    */
    void record();

    /** What silences every preview of files before a recording starts: the application
        installs its preview manager's; none by default.
    */
    void setPreviewStopper (std::function<void()>);

    /** Stops, throwing away what is being recorded. */
    void stopRecordingAndDiscard();

    /** While recording, throws the take away and records again. */
    void stopRecordingAndRestart();

    /** Play position to the start of the selected material, or to 0 when already there. */
    void moveTransportToStart();

    /** Play position to the end of the selected material, or to the edit's end when
        already there.
    */
    void moveTransportToEnd();

    /** Play position to the nearest clip edge before or after it (1 ms away at least). */
    void moveTransportToPreviousClipEdge();
    void moveTransportToNextClipEdge();

    /** Play position to the start of the nearest marker before or after it. */
    void moveTransportToPreviousMarker();
    void moveTransportToNextMarker();

    /** Play position to the earlier or the later mark. */
    void jumpToMarkIn();
    void jumpToMarkOut();

    /** The play position becomes the start or the end of the marked region. */
    void markIn();
    void markOut();

    /** Undoes or redoes the current edit's last change. */
    void undo();
    void redo();

    /** Copies the current selection to the engine's clipboard ("Copied to clipboard"). */
    void copy();

    /** Copies the current selection and deletes it, when its class allows cutting. */
    void cutSelected();

    /** Pastes the clipboard onto the selection, else into the selection's edit, else,
        on the Projects tab, into the project its media list shows; otherwise says "You
        need to view a project's contents to be able to paste things into it".
    */
    void paste();

    /** Pastes the clipboard onto that selection manager's selection, else into the edit
        it shows (after the selected clips when the view state says so); false when the
        clipboard is empty or neither takes it.
    */
    bool pasteOntoSelectionOrIntoItsEdit (SelectionManager&);

    /** Shows the selected clips and other track items with a margin of at least a second
        on each side.
    */
    void zoomAroundSelection();

    /** The first selection manager that selects objects of the current view state. */
    SelectionManager* getViewStateSelectionManager();

    /** Deletes the current selection; nothing while a mouse button is down. */
    void deleteSelected();

    /** Saves the current edit, reporting a failure, even when it is unchanged. */
    void saveEdit();

    /** Saves the current edit under a name the user chooses. */
    void saveEditAs();

    /** Clears the overload indicators of every level meter. */
    void resetOverloads();

    /** Brings the front main window's projects, settings or edit tab forward. */
    void showProjectScreen();
    void showSettingsScreen();
    void showEditScreen();

    //==============================================================================
    /** Moves the selected clips (and the members of selected groups) one grid step
        later or earlier, or one track up or down; with no clip selected, the selected
        MIDI notes one grid step or one semitone. The direction is the first of "right",
        "left", "up", "down" that the text contains.
    */
    void nudgeSelected (const SnapResolution&, const juce::String& direction);

    /** nudgeSelected with the current view state's best snap type. */
    void nudgeSelectedLeft();
    void nudgeSelectedRight();

    /** Arms every input attached to a track when no more are armed than disarmed,
        else disarms them all.
    */
    void armOrDisarmAllInputs();

    /** Cuts the marked region out of the view-state selection's tracks, or else out of
        its clips, closing the gap of the selected clips.
    */
    void deleteMarkedRegion();

    /** Cuts the marked region out of the selected tracks without closing the gap;
        false (and nothing done) when no track is selected.
    */
    bool deleteMarkedRegionOfSelectedTracks (SelectionManager&, EditViewState&);

    /** Flip one setting of the current edit or its view state each. */
    void toggleLoop();
    void toggleSnap();
    void toggleScrollWhenPlaying();
    void toggleClick();
    void togglePunchRecording();         // a recording in progress is stopped first
    void togglePlayAudioEngineWhenStopped();
    void toggleMidiTimecodeChase();

    /** Steps the time display through milliseconds, bars and beats, 24, 25 and 30 fps. */
    void toggleTimecodeFormat();

    /** What shows the current edit's snap level for a time after a zoom: the
        application installs its edit window's indicator; none by default.
    */
    void setSnapLevelDisplay (std::function<void (int milliseconds)>);

    /** Scales the visible range about the play position by the factor, keeping the
        position 2.5 % of the new width inside, and shows the snap level for a moment.
    */
    void zoomAroundCursor (float factor);
    void zoomIn();      // factor 0.86
    void zoomOut();     // factor 1.14

    /** Shifts the visible range by a fraction of its width, or the track area by pixels. */
    void scrollTracksHorizontally (double fractionOfWidth);
    void scrollTracksVertically (double pixels);
    void scrollTracksLeft();
    void scrollTracksRight();
    void scrollTracksUp();
    void scrollTracksDown();

    /** Scales every track height by 1.1 or 1 / 1.1. */
    void zoomTracksIn();
    void zoomTracksOut();

    /** Shows the whole edit with two seconds on either side. */
    void zoomToFitHorizontal();

    /** Flip panel flags of the current view state; toggleAllPanels shows the side
        panels, plug-ins and controls together when all are hidden, else hides them.
    */
    void toggleVideoPanel();
    void toggleInputsPanel();
    void togglePluginsPanel();
    void toggleAllPanels();

    /** Insert a change at the play position (tempo and time signature on the nearest
        beat) and select it; at most 128 tempos and 128 time signatures.
    */
    void insertTempoChange();
    void insertTimeSigChange();
    void insertPitchChange();
}
} // namespace quorvelle_engine
