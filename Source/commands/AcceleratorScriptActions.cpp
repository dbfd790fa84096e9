// The native functions of the script object "Quorvelle".

#include "AcceleratorScriptActions.h"
#include "../misc/QuorvelleApp.h"
#include "../misc/UIInteraction.h"
#include "../ui/edit/StripWindow.h"
#include "../ui/mainwindow/EditTab.h"
#include "../ui/PreviewManager.h"
#include "../ui/mainwindow/MainWindow.h"
#include "../ui/mainwindow/MainWindowContent.h"
#include "../ui/projects/ProjectFolderActions.h"
#include <quorvelle_engine/project/quorvelle_Project.h>
#include "../ui/midi/MidiToolStatus.h"
#include "../ui/propertypanels/DetailComponentHolder.h"
#include "../ui/widgets/PopupHelp.h"

#include <quorvelle_engine/model/automation/quorvelle_AutomationRecordManager.h>
#include <quorvelle_engine/model/automation/quorvelle_EditAutomation.h>
#include <quorvelle_engine/model/clips/quorvelle_TrackItem.h>
#include <quorvelle_engine/model/edit/quorvelle_EditPaste.h>
#include <quorvelle_engine/model/edit/quorvelle_EditRegionCommands.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_FolderTrack.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/selection/quorvelle_Clipboard.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_EngineActions.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_engine;

namespace
{
    MainWindow* getFrontWindow()
    {
        if (auto* app = QuorvelleApp::getApp())
            return app->getWindowManager().getFrontWindow();

        return nullptr;
    }

    /** The current edit's tab with a loaded edit and view state, or null. */
    EditTab* getCurrentLoadedEditTab()
    {
        auto* tab = AcceleratorScriptActions::getCurrentEditTab();
        // The tests run left to right, so callers may use the edit and the view state without
        // testing them again. The transport and the strip window are not covered here, and callers
        // test those themselves.
        return tab != nullptr && tab->getEdit() != nullptr && tab->getViewState() != nullptr ? tab : nullptr;
    }

    // Asks for the state of the key at this moment instead of the state stored with the last mouse
    // or key event, since a script action need not be started by such an event.
    bool isCtrlKeyDown()
    {
        return juce::ModifierKeys::getCurrentModifiersRealtime().isCtrlDown();
    }

    //==============================================================================
    void flipScreens()
    {
        if (auto* window = getFrontWindow())
        {
            auto& content = window->getContent();

            // The type of the tab in front decides the direction. A project or settings tab, or no
            // tab at all, makes the cast null and leads to the edit instead.
            if (auto* tab = dynamic_cast<EditTab*> (content.getCurrentTab()))
            {
                content.showWorkspace();

                // From an edit the Projects tab opens on the edit's own project, with its
                // items listed, rather than on whatever the tree had (at first nothing).
                if (auto* edit = tab->getEdit())
                    selectProjectInProjectList (edit->getProject().get());
            }
            else
            {
                content.showTabForEdit();
            }
        }
    }

    void quit()
    {
        // Quitting goes through closing the windows and does not end the message loop directly, so
        // whatever the window manager does on closing still takes place.
        if (auto* app = QuorvelleApp::getApp())
            app->getWindowManager().closeAllWindows();
    }

    void togglePopupHelp()
    {
        auto& help = PopupHelp::getInstance();
        help.setPopupHelpEnabled (! help.isPopupHelpEnabled());
    }

    void startPlayback()
    {
        if (auto* transport = EngineActions::getCurrentTransport())
            transport->play (false);
    }

    void stopPlayback()
    {
        // Stop silences the file previews too.
        if (auto* previews = PreviewManager::getInstanceIfExists())
            previews->stopAll();

        // The previews above are stopped even without a current transport. Holding Ctrl while the
        // action runs changes the last argument, which stopSafeRecord always passes as false.
        if (auto* transport = EngineActions::getCurrentTransport())
            transport->stop (false, false, true, isCtrlKeyDown());
    }

    void toggleSafeRecord()
    {
        auto& settings = UserSettings::getInstance();
        // The setting is stored as the text "0" or "1" and read back as a flag. A setting that was
        // never stored counts as off, so the first call writes "1".
        settings.setString ("safeRecord", settings.getBool ("safeRecord", false) ? "0" : "1");
    }

    void stopSafeRecord()
    {
        // Ends a safe recording the way stopping any recording does; a normal recording
        // or plain playback goes on.
        if (auto* transport = EngineActions::getCurrentTransport(); transport != nullptr && transport->safeRecording)
            transport->stop (false, false, true, false);
    }

    void applyRetrospectiveRecord()
    {
        // An empty result means there is nothing to report. Any other text goes to the user as it
        // is, in a bubble.
        if (auto* tab = getCurrentLoadedEditTab())
            if (auto* transport = tab->getTransport())
                if (const auto error = TransportControl::retrospectiveRecord (*transport); error.isNotEmpty())
                    showBubbleMessageError (error);
    }

    // Serves two script names: automationPunchOut passes false and automationPunchOutAndClear
    // passes true.
    void punchOutAutomation (bool clear)
    {
        if (auto* edit = getCurrentEdit())
            getAutomationRecordManager (*edit).punchOut (clear);
    }

    void moveToMarker (bool next)
    {
        // The engine actions take no tab, so the test here is what limits the move to a loaded
        // edit that has a transport.
        if (auto* tab = getCurrentLoadedEditTab(); tab != nullptr && tab->getTransport() != nullptr)
            next ? EngineActions::moveTransportToNextMarker() : EngineActions::moveTransportToPreviousMarker();
    }

    void scrollToTopOfTracks()
    {
        if (auto* tab = getCurrentLoadedEditTab())
            tab->getViewState()->scrollToTrackIndex (0, false, 0.0);
    }

    /** Scales the view about the cursor by 1 - 0.7 x (limited to 0.2 .. 1.9), keeping
        the cursor 2.5 % of the new width inside, and the track heights by y.
    */
    void zoom (double x, double y)
    {
        // Horizontal and vertical zoom are two separate steps. For a view of 0 .. 100 with the
        // cursor at 50 and x = 1, k is 0.3 and the new width 30, which gives s = 35 and e = 65,
        // and the cursor stays in the middle.
        if (auto* tab = getCurrentLoadedEditTab())
        {
            auto& view = *tab->getViewState();
            const double h = view.cursorPosition.get(), l = view.viewLeft.get(), r = view.viewRight.get();
            // A positive x narrows the view and a negative one widens it: x = 1 gives 0.3 and x =
            // -1 gives 1.7. The limits catch larger steps, as x = 2 would give -0.4 and so turn
            // the range round, and is held at 0.2.
            float k = 1.0f - 0.7f * (float) x;
            k = k < 0.2f ? 0.2f : (k >= 1.9f ? 1.9f : k);
            const double w = k * (r - l), m = 0.025 * w;
            // Both edges move towards or away from the cursor by the same factor, so the cursor
            // keeps its relative place in the view.
            const double s = (l - h) * k + h, e = (r - h) * k + h;

            // The cursor would lie left of the view or within the margin at its left edge, so the
            // view is placed around it instead. For 0 .. 100 with the cursor at -20 and x = 1, s
            // is -14 and the view becomes -20.75 .. 9.25, which brings an off-screen cursor back
            // into sight.
            if (s > h - m)
                view.setVisibleTimeRange (true, h - m, h - m + w);
            else if (e < h + m)
                view.setVisibleTimeRange (true, h + m - w, h + m);
            else
                view.setVisibleTimeRange (true, s, e);

            if (auto* window = tab->getStripWindow())
                window->showQuantiseLevel (500);
        }

        // The factor y goes on unchanged; the limits above apply to the horizontal zoom alone.
        if (auto* tab = getCurrentLoadedEditTab())
            tab->getViewState()->scaleTrackHeights ((float) y);
    }

    /** Fits the tracks into the edit window's track area. */
    void rescaleTracksToFit()
    {
        if (auto* tab = getCurrentLoadedEditTab())
            if (auto* window = tab->getStripWindow())
                tab->getViewState()->rescaleTracksToFit (window->getTrackAreaBounds().getHeight());
    }

    void zoomToFitBothWays()
    {
        // The time range comes from the engine action and the track heights from the function
        // above. The script calls this zoomToFit, while zoomToFitHorizontal and rescaleTracksToFit
        // offer the halves singly.
        EngineActions::zoomToFitHorizontal();
        rescaleTracksToFit();
    }

    void zoomAroundMarkedRegion()
    {
        if (auto* tab = getCurrentLoadedEditTab())
        {
            auto& viewState = *tab->getViewState();
            const auto region = viewState.getMarkedRegion();
            // The view is at least 10 wide and leaves at least 1 on either side of the region. A
            // region of length 4 gets a margin of 3 and a view of 10; one of length 20 gets a
            // margin of 1 and a view of 22.
            const auto margin = juce::jmax (10.0 - region.getLength(), 2.0) / 2.0;
            viewState.setVisibleTimeRange (true, region.getStart() - margin, region.getEnd() + margin);
        }
    }

    void expandSelectedTracks()
    {
        // Each selected folder track flips its own state, so a mixed selection stays mixed. Other
        // selected objects are passed over.
        if (auto* tab = getCurrentLoadedEditTab())
            for (auto* object : tab->getSelectionManager()->getSelectedObjects())
                if (auto* folder = dynamic_cast<FolderTrack*> (object))
                    folder->setExpanded (! folder->expanded.get());
    }

    void pasteInserting()
    {
        // The transport is only tested, not used: without one there is nothing to insert into.
        if (EngineActions::getCurrentTransport() != nullptr)
            if (auto* viewState = EngineActions::getCurrentViewState())
                insertSpaceAndPaste (*viewState);
    }

    void pasteLinked()
    {
        // With an empty clipboard the function ends before it touches the undo timer or the
        // selection.
        if (quorvelle_engine::Clipboard::getInstance()->getItems().isEmpty())
            return;

        if (auto* tab = AcceleratorScriptActions::getCurrentEditTab(); tab != nullptr && tab->getEdit() != nullptr)
        {
            tab->getEdit()->restartUndoTransactionTimer();

            // The selected objects get the first chance to take the clipboard. Only when they
            // decline does the paste go to the edit as a whole, so the two never both happen.
            if (tab->getSelectionManager()->pasteSelected())
                return;

            // An edit tab without a view state does not end the function; control falls through to
            // the focused selection below.
            if (auto* viewState = tab->getViewState())
            {
                pasteIntoEdit (*tab->getEdit(), *viewState, false, false, true, false, 0, true, true);
                return;
            }
        }

        // No edit to paste into: the focused selection may still take it; the projects
        // tab lists no project contents to paste into.
        if (auto* manager = AcceleratorScriptActions::getFocusedSelectionManager())
            manager->pasteSelected();
    }

    void duplicate()
    {
        // A copy that fails ends the function, because the paste below would otherwise insert
        // whatever the clipboard held before.
        if (auto* manager = AcceleratorScriptActions::getFocusedSelectionManager())
            if (! manager->copySelected())
                return;

        if (auto* window = getFrontWindow())
        {
            EngineActions::paste();
            BubbleController::showBubbleMessage (TRANS("Duplicated"), &window->getContent());
        }
    }

    void deselectAll()
    {
        if (auto* manager = AcceleratorScriptActions::getFocusedSelectionManager())
            manager->deselectAll();
    }

    void markAroundSelected()
    {
        auto* tab = getCurrentLoadedEditTab();

        if (tab == nullptr)
            return;

        // The undo timer is restarted before the marks are changed, as the other editing functions
        // here do before their changes.
        tab->getEdit()->restartUndoTransactionTimer();

        double s = 0.0, e = 0.0;

        for (auto* object : tab->getSelectionManager()->getSelectedObjects())
        {
            if (auto* item = dynamic_cast<TrackItem*> (object))
            {
                const auto t = item->getStartTime();
                // A negative length counts as zero, so the end never lies before the start.
                const auto u = juce::jmax (t + item->getLength(), t);

                // Equal values mean that there is no range yet. The next item then replaces the
                // range instead of extending it, which also holds after an item of zero length.
                // Items at 2 .. 5 and 8 .. 9 give 2 .. 9.
                if (s == e)
                {
                    s = t;
                    e = u;
                }
                else
                {
                    s = juce::jmin (s, t);
                    e = juce::jmax (u, e, s);
                }
            }
        }

        // With no track item selected both values are still 0, and the marks stay where they were;
        // the same goes for a range too short to be useful.
        if (e - s > 0.001)
        {
            tab->getViewState()->setMarkInPosition (s);
            tab->getViewState()->setMarkOutPosition (e);
        }
    }

    // Bound to the script names transportTabBack (false) and transportTabForward (true).
    void moveToClipEdge (bool forward)
    {
        forward ? EngineActions::moveTransportToNextClipEdge() : EngineActions::moveTransportToPreviousClipEdge();
    }

    void showScriptMenu()
    {
        // The shared pointer gives access to the one macros manager that its other users hold too.
        // addMacrosToMenu fills the menu and items together; items is needed later to turn the
        // chosen menu number back into a macro.
        juce::SharedResourcePointer<MacrosManager> macros;

        juce::PopupMenu menu;
        MacrosManager::MenuItems items;
        macros->addMacrosToMenu (menu, items);

        // By default the menu opens at a rectangle of one pixel at the mouse position, which
        // serves when the mouse is not over a button.
        auto options = juce::PopupMenu::Options().withTargetScreenArea (
                           juce::Rectangle<int> (1, 1).withPosition (juce::Desktop::getMousePosition()));

        // The component under the mouse may be a child of the button, so the search climbs through
        // the parents and stops at the nearest button. The menu is then attached to that button
        // instead of the mouse position.
        for (auto* c = juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse(); c != nullptr;
             c = c->getParentComponent())
        {
            if (dynamic_cast<juce::Button*> (c) != nullptr)
            {
                options = options.withTargetComponent (c);
                break;
            }
        }

        // The menu opens once the script has ended; the chosen macro then runs as a run of its own.
        juce::MessageManager::callAsync ([menu, items, options]
        {
            // The lambda holds copies of the menu, the items and the options, since the function
            // that built them has returned by now. A result of 0 means the menu was dismissed
            // without a choice.
            if (const int result = UIInteraction::showPopupMenu (menu, options); result != 0)
            {
                juce::SharedResourcePointer<MacrosManager> manager;
                manager->runMacroForMenuItem (items, result);
            }
        });
    }

    void toggleFullMinimalControlsPanel()
    {
        if (auto* tab = getCurrentLoadedEditTab())
        {
            // A reference is needed here: the assignment has to reach the cached value in the view
            // state, not a copy of it.
            auto& flag = tab->getViewState()->minimalTransportBar;
            flag = ! flag.get();
        }
    }
}

//==============================================================================
EditTab* AcceleratorScriptActions::getCurrentEditTab()
{
    // The look-up starts from the current edit and not from the front window. Null covers no
    // application, no current edit and no tab for the edit, so callers test the result.
    auto* app = QuorvelleApp::getApp();
    auto* edit = getCurrentEdit();

    return app != nullptr && edit != nullptr ? app->getWindowManager().findEditTabForEdit (edit) : nullptr;
}

// Looks in two stages: first for a visible properties panel in the top-level window that has the
// keyboard focus, then for the selected tab of the front main window. A focused component in a
// window without such a panel leads to the second stage. The result may be null.
SelectionManager* AcceleratorScriptActions::getFocusedSelectionManager()
{
    // The window with the keyboard (a main window, a plug-in or rack window) acts on what
    // its properties panel shows.
    if (auto* focused = juce::Component::getCurrentlyFocusedComponent())
        for (auto* holder : DetailComponentHolder::getAllHolders())
            if (holder->isShowing())
                if (auto* top = holder->getTopLevelComponent(); focused == top || top->isParentOf (focused))
                    return &holder->getSelectionManager();

    if (auto* window = getFrontWindow())
    {
        auto& content = window->getContent();
        const int index = content.getTabBar().getCurrentTabIndex();

        // The index is -1 when no tab is selected, and the range check keeps that from reaching
        // the list.
        if (juce::isPositiveAndBelow (index, content.getTabs().size()))
            return content.getTabs()[index]->getSelectionManager();
    }

    return nullptr;
}

std::vector<std::pair<std::string, std::function<void()>>> AcceleratorScriptActions::getVoidActions()
{
    // The first text is the name a script calls. Functions that need a flag are wrapped in a
    // lambda that fixes it, so that every entry has no arguments.
    std::vector<std::pair<std::string, std::function<void()>>> actions {
        { "flipScreens",                    flipScreens },
        { "showProjectScreen",              EngineActions::showProjectScreen },
        { "showEditScreen",                 EngineActions::showEditScreen },
        { "showSettingsScreen",             EngineActions::showSettingsScreen },
        { "saveEdit",                       EngineActions::saveEdit },
        { "saveEditAs",                     EngineActions::saveEditAs },
        { "quit",                           quit },
        { "togglePopupHelp",                togglePopupHelp },
        { "startStopPlayback",              EngineActions::startStopPlayback },
        { "startPlayback",                  startPlayback },
        { "stopPlayback",                   stopPlayback },
        { "record",                         EngineActions::record },
        { "stopRecordingAndDiscard",        EngineActions::stopRecordingAndDiscard },
        { "stopRecordingAndRestart",        EngineActions::stopRecordingAndRestart },
        { "toggleSafeRecord",               toggleSafeRecord },
        { "stopSafeRecord",                 stopSafeRecord },
        { "applyRetrospectiveRecord",       applyRetrospectiveRecord },
        { "automationPunchOut",             [] { punchOutAutomation (false); } },
        { "automationPunchOutAndClear",     [] { punchOutAutomation (true); } },
        { "moveTransportToStart",           EngineActions::moveTransportToStart },
        { "moveTransportToEnd",             EngineActions::moveTransportToEnd },
        { "scrollToTopOfTracks",            scrollToTopOfTracks },
        { "moveTransportToPreviousMarker",  [] { moveToMarker (false); } },
        { "moveTransportToNextMarker",      [] { moveToMarker (true); } },
        { "zoomToFitHorizontal",            EngineActions::zoomToFitHorizontal },
        { "zoomToFit",                      zoomToFitBothWays },
        { "rescaleTracksToFit",             rescaleTracksToFit },
        { "zoomAroundMarkedRegion",         zoomAroundMarkedRegion },
        { "zoomAroundSelection",            EngineActions::zoomAroundSelection },
        { "expandSelectedTracks",           expandSelectedTracks },
        { "deleteSelected",                 EngineActions::deleteSelected },
        { "cutSelected",                    EngineActions::cutSelected },
        { "copy",                           EngineActions::copy },
        { "paste",                          EngineActions::paste },
        { "pasteLinked",                    pasteLinked },
        { "pasteInserting",                 pasteInserting },
        { "duplicate",                      duplicate },
        { "deselectAll",                    deselectAll },
        { "undo",                           EngineActions::undo },
        { "redo",                           EngineActions::redo },
        { "resetOverloads",                 EngineActions::resetOverloads },
        { "markIn",                         EngineActions::markIn },
        { "markOut",                        EngineActions::markOut },
        { "markAroundSelected",             markAroundSelected },
        { "transportTabBack",               [] { moveToClipEdge (false); } },
        { "transportTabForward",            [] { moveToClipEdge (true); } },
        { "jumpToMarkIn",                   EngineActions::jumpToMarkIn },
        { "jumpToMarkOut",                  EngineActions::jumpToMarkOut },
        { "showScriptMenu",                 showScriptMenu },
        { "toggleFullMinimalControlsPanel", toggleFullMinimalControlsPanel },
    };

    // The list is a local copy, so its functions can be moved out instead of copied. They follow
    // the entries above, which therefore win if a name occurs twice.
    for (auto& action : getEditingVoidActions())
        actions.push_back (std::move (action));

    return actions;
}

// The order of the steps settles clashes of names: emplace leaves an entry alone that is already
// there, so the first one to register a name within a map keeps it.
ScriptFunctionMaps AcceleratorScriptActions::createFunctionMaps()
{
    ScriptFunctionMaps maps;

    for (auto& [name, function] : getVoidActions())
        maps.voidFunctions.emplace (name, std::move (function));

    maps.voidDoubleDoubleFunctions.emplace ("zoom", zoom);
    addArgumentFunctions (maps);
    addElementFunctions (maps);

    // The MIDI editor's actions; a name already taken above keeps its own action.
    auto& midiTools = MidiToolStatus::getInstance();

    for (auto& [name, function] : midiTools.getShortcutsMap())
        maps.voidFunctions.emplace (name, std::move (function));

    for (auto& [name, function] : midiTools.getVoidStringBoolIntShortcutsMap())
        maps.voidStringBoolIntFunctions.emplace (name, std::move (function));

    return maps;
}
