// The everyday user actions that scripts and control surfaces share.

#include "quorvelle_EngineActions.h"
#include "quorvelle_GlobalFunctions.h"

#include <functional>
#include <optional>

#include "../model/clips/quorvelle_MarkerClip.h"
#include "../model/clips/quorvelle_TrackItem.h"
#include "../model/edit/quorvelle_Edit.h"
#include "../model/edit/quorvelle_EditPaste.h"
#include "../model/edit/quorvelle_EditViewState.h"
#include "../model/edit/quorvelle_MarkerManager.h"
#include "../playback/quorvelle_TransportControl.h"
#include "../selection/quorvelle_Clipboard.h"
#include "../selection/quorvelle_SelectableClass.h"
#include "../selection/quorvelle_SelectionManager.h"

namespace quorvelle_engine
{
namespace
{
    // Tests of being already at a position, and the distance clip-edge searches start from it.
    constexpr double positionTolerance = 0.001;

    // Asks for the keyboard's state at this moment, since an action run by a script or control
    // surface has no key event to read it from.
    bool isCtrlKeyDown()
    {
        return juce::ModifierKeys::getCurrentModifiersRealtime().isCtrlDown();
    }

    bool isAnyMouseButtonDown()
    {
        return juce::ModifierKeys::getCurrentModifiersRealtime().isAnyMouseButtonDown();
    }

    // Shared path of the play position moves: looks up the current transport, hands the callback
    // that transport and the cursor, and moves only when a time comes back. An empty optional
    // leaves the position alone, which is how the marker moves act when no marker is found.
    void moveTransportTo (const std::function<std::optional<double> (TransportControl&, double cursor)>& target)
    {
        if (auto* transport = EngineActions::getCurrentTransport())
            if (auto t = target (*transport, transport->viewState.cursorPosition.get()))
                transport->setCurrentPosition (*t, false, true);
    }

    // Called before a change so that undo does not merge it with the edits made just before; a
    // null edit is ignored.
    void restartUndoGrouping (Edit* edit)
    {
        if (edit != nullptr)
            edit->restartUndoTransactionTimer();
    }

    // Holds the one installed callback in a function-local static, created on first use, and
    // returns it by reference so that setPreviewStopper can replace it and record can call it.
    std::function<void()>& getPreviewStopper()
    {
        static std::function<void()> stopper;
        return stopper;
    }
}

TransportControl* EngineActions::getCurrentTransport()
{
    if (auto* edit = getCurrentEdit())
        return edit->getTransport();

    return nullptr;
}

EditViewState* EngineActions::getCurrentViewState()
{
    if (auto* transport = getCurrentTransport())
        return &transport->viewState;

    return nullptr;
}

//==============================================================================
void EngineActions::startStopPlayback()
{
    if (auto* transport = getCurrentTransport())
    {
        if (transport->playing)
            transport->stop (false, false, true, isCtrlKeyDown());
        else
            transport->play (false);
    }
}

void EngineActions::record()
{
    if (auto* transport = getCurrentTransport())
    {
        // Read before the stop, which ends the recording; afterwards the flag could no longer tell
        // a call that ends a take from one that starts one.
        const bool wasRecording = transport->recording;
        transport->stop (false, false, true, false);

        if (wasRecording)
            return;

        // A preview of a file would sound on through the take.
        if (auto& stopPreviews = getPreviewStopper())
            stopPreviews();

        transport->record (false);
    }
}

void EngineActions::setPreviewStopper (std::function<void()> stopper)
{
    getPreviewStopper() = std::move (stopper);
}

void EngineActions::stopRecordingAndDiscard()
{
    if (auto* transport = getCurrentTransport())
        transport->stop (true, false, true, false);
}

void EngineActions::stopRecordingAndRestart()
{
    // The recording test matters: without it a transport that is only playing would be stopped and
    // would start a take.
    if (auto* transport = getCurrentTransport(); transport != nullptr && transport->recording)
    {
        transport->stop (true, false, true, false);
        transport->record (false);
    }
}

//==============================================================================
void EngineActions::moveTransportToStart()
{
    moveTransportTo ([] (TransportControl& t, double cursor) -> std::optional<double>
    {
        const auto range = TransportControl::getTimeRangeOfSelection (t.edit);
        // With material starting at 4.0, a cursor at 6.0 goes to 4.0, while one at 4.0 goes to 0,
        // so a second call reaches the edit's beginning. The tolerance makes 4.0005 count as being
        // there.
        return range.getStart() + positionTolerance > cursor ? 0.0 : range.getStart();
    });
}

void EngineActions::moveTransportToEnd()
{
    moveTransportTo ([] (TransportControl& t, double cursor) -> std::optional<double>
    {
        const auto range = TransportControl::getTimeRangeOfSelection (t.edit);
        // With material ending at 8.0, a cursor at 5.0 goes to 8.0; from 8.0 the next call goes on
        // to the edit's length, since 8.0 is above 7.999.
        return cursor > range.getEnd() - positionTolerance ? t.edit.getLength() : range.getEnd();
    });
}

void EngineActions::moveTransportToPreviousClipEdge()
{
    moveTransportTo ([] (TransportControl& t, double cursor) -> std::optional<double>
    {
        // Searching from just before the cursor keeps an edge at the cursor itself from being
        // found again, so repeated calls step back edge by edge: from 3.0 the search starts at
        // 2.999.
        return t.edit.getPreviousClipEdgeTime (cursor - positionTolerance);
    });
}

void EngineActions::moveTransportToNextClipEdge()
{
    moveTransportTo ([] (TransportControl& t, double cursor) -> std::optional<double>
    {
        return t.edit.getNextClipEdgeTime (cursor + positionTolerance);
    });
}

void EngineActions::moveTransportToPreviousMarker()
{
    moveTransportTo ([] (TransportControl& t, double cursor) -> std::optional<double>
    {
        if (auto* marker = MarkerManager (t.edit).getPrevMarker (cursor))
            return marker->getStartTime();

        return {};
    });
}

void EngineActions::moveTransportToNextMarker()
{
    moveTransportTo ([] (TransportControl& t, double cursor) -> std::optional<double>
    {
        if (auto* marker = MarkerManager (t.edit).getNextMarker (cursor))
            return marker->getStartTime();

        return {};
    });
}

void EngineActions::jumpToMarkIn()
{
    moveTransportTo ([] (TransportControl& t, double) -> std::optional<double>
    {
        return t.viewState.getMarkedRegion().getStart();
    });
}

void EngineActions::jumpToMarkOut()
{
    moveTransportTo ([] (TransportControl& t, double) -> std::optional<double>
    {
        return t.viewState.getMarkedRegion().getEnd();
    });
}

void EngineActions::markIn()
{
    if (auto* viewState = getCurrentViewState())
        viewState->setMarkIn (viewState->cursorPosition.get());
}

void EngineActions::markOut()
{
    if (auto* viewState = getCurrentViewState())
        viewState->setMarkOut (viewState->cursorPosition.get());
}

//==============================================================================
void EngineActions::undo()
{
    if (auto* edit = getCurrentEdit())
        edit->undoOrRedo (true);
}

void EngineActions::redo()
{
    if (auto* edit = getCurrentEdit())
        edit->undoOrRedo (false);
}

//==============================================================================
void EngineActions::copy()
{
    if (auto* manager = getCurrentSelectionManager())
        if (manager->copySelected())
            showClipboardFeedback (TRANS("Copied to clipboard"));
}

void EngineActions::cutSelected()
{
    auto* manager = getCurrentSelectionManager();

    if (manager == nullptr)
        return;

    // Starts a fresh undo step before the deletion, in the edit this manager shows; a manager
    // without a view state has none to restart.
    if (manager->editViewState != nullptr)
        restartUndoGrouping (&manager->editViewState->edit);

    bool deleted = false;

    {
        // Held from reading the selection to deleting it, so that the objects tested for cutting
        // are the ones copied and deleted.
        const juce::ScopedLock sl (manager->getLock());
        const auto selected = manager->getSelectedObjects();

        if (! selected.isEmpty() && selected.getFirst() != nullptr)
        {
            if (auto* cls = SelectableClass::findClassFor (selected.getFirst()))
            {
                // The order guards the data: a class that refuses cutting leaves the clipboard
                // untouched, and a failed copy leaves the objects undeleted.
                if (cls->canCutSelected (selected) && manager->copySelected())
                {
                    cls->deleteSelected (SelectableList (selected), true);
                    deleted = true;
                }
            }
        }
    }

    // Shown after the lock's scope has closed, so the lock is not held while the message goes up.
    if (deleted)
        showClipboardFeedback (TRANS("Copied to clipboard"));
}

bool EngineActions::pasteOntoSelectionOrIntoItsEdit (SelectionManager& manager)
{
    if (Clipboard::getInstance()->getItems().isEmpty())
        return false;

    // The selection has first claim on the clipboard; the edit is tried only when the selection
    // does not take it.
    if (manager.pasteSelected())
        return true;

    if (auto* viewState = manager.editViewState)
    {
        restartUndoGrouping (&viewState->edit);
        pasteIntoEdit (viewState->edit, *viewState, false, false, true, false, 0, true, false);
        return true;
    }

    return false;
}

void EngineActions::paste()
{
    // Leaves before the message at the end, which would be wrong advice for an empty clipboard.
    if (Clipboard::getInstance()->getItems().isEmpty())
        return;

    auto* manager = getCurrentSelectionManager();

    if (manager == nullptr)
        return;

    if (pasteOntoSelectionOrIntoItsEdit (*manager))
        return;

    // The Projects tab takes clip sets into the project it shows.
    if (pasteIntoShownProject())
        return;

    showBubbleMessageError (TRANS("You need to view a project's contents to be able to paste things into it"));
}

SelectionManager* EngineActions::getViewStateSelectionManager()
{
    // Compares the addresses of view states, not edits, so a manager of another view of the same
    // edit is passed over.
    if (auto* viewState = getCurrentViewState())
        for (auto* manager : SelectionManager::getAllSelectionManagers())
            if (manager->editViewState == viewState)
                return manager;

    return nullptr;
}

void EngineActions::zoomAroundSelection()
{
    auto* manager = getViewStateSelectionManager();

    if (manager == nullptr)
        return;

    juce::Range<double> range;
    bool first = true;

    for (auto* object : manager->getSelectedObjects())
    {
        if (auto* item = dynamic_cast<TrackItem*> (object))
        {
            const juce::Range<double> itemRange (item->getStartTime(), item->getStartTime() + item->getLength());
            // The first item replaces the empty range instead of joining it; a union with 0 to 0
            // would stretch a selection at 10 to 12 back to 0.
            range = first ? itemRange : range.getUnionWith (itemRange);
            first = false;
        }
    }

    // Also catches a selection without track items, whose range is still empty.
    if (range.getLength() <= positionTolerance)
        return;

    // Short material is padded to 4 seconds in total: a length of 1.0 gives (4 - 1) / 2 = 1.5 on
    // each side. From 2.0 upwards the margin stays at 1.0, so 10 to 16 shows 9 to 17.
    const auto margin = juce::jmax (4.0 - range.getLength(), 2.0) / 2.0;
    manager->scrollToShowSelection();
    // The manager was found by its view state, so editViewState cannot be null here.
    manager->editViewState->setVisibleTimeRange (true, range.getStart() - margin, range.getEnd() + margin);
}

void EngineActions::deleteSelected()
{
    // Deleting during a drag could remove the very objects being dragged.
    if (isAnyMouseButtonDown())
        return;

    restartUndoGrouping (getCurrentEdit());

    if (auto* manager = getCurrentSelectionManager())
        manager->deleteSelected();
}

//==============================================================================
void EngineActions::saveEdit()
{
    if (auto* edit = getCurrentEdit())
        edit->save (true, true, true, false);
}

void EngineActions::saveEditAs()
{
    if (auto* edit = getCurrentEdit())
        edit->saveAs();
}

void EngineActions::resetOverloads()      { resetAllLevelMeterOverloads(); }

void EngineActions::showProjectScreen()   { showMainScreen (MainScreen::projects); }
void EngineActions::showSettingsScreen()  { showMainScreen (MainScreen::settings); }
void EngineActions::showEditScreen()      { showMainScreen (MainScreen::edit); }

} // namespace quorvelle_engine
