#pragma once

// The everyday user actions that scripts and control surfaces share.

#include "../quorvelle_JuceHeaders.h"

namespace quorvelle_engine
{
class Edit;
class EditViewState;
class SelectionManager;
class TransportControl;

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

    /** Stops the current transport; when it was not recording, starts recording. */
    void record();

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

    /** Pastes the clipboard onto the selection, else into the selection's edit; with
        neither, says "You need to view a project's contents to be able to paste things
        into it".
    */
    void paste();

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
}
} // namespace quorvelle_engine
