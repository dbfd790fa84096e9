// The native script functions that edit the selected clips and tracks, scroll and size the
// track list, stop and reset playback, and those that take an identifier or a number.

#include "AcceleratorScriptActions.h"
#include "QuorvelleCommandManager.h"
#include "../import/DroppedFileImport.h"
#include "../import/Import.h"
#include "../misc/Launcher.h"
#include "../misc/Mods.h"
#include "../misc/QuorvelleApp.h"
#include "../ui/edit/trackitems/StripEditorUpdater.h"
#include "../ui/PreviewManager.h"
#include "../ui/render/RenderingHelpers.h"
#include "../ui/edit/StripWindow.h"
#include "../ui/edit/EditSidePanel.h"
#include "../ui/edit/sidebar/SearchPanel.h"
#include "../ui/plugins/PluginSelector.h"
#include "../ui/edit/TrackComponent.h"
#include "../ui/edit/TrackComponentHolder.h"
#include "../ui/edit/automation/ParameterControlMappingsEditor.h"
#include "../ui/edit/trackitems/TrackItemComponent.h"
#include "../ui/mainwindow/EditTab.h"
#include "../ui/mainwindow/MainWindow.h"
#include "../ui/mainwindow/MainWindowContent.h"
#include "../ui/mainwindow/ProjectTab.h"
#include "../ui/propertypanels/DetailComponentHolder.h"
#include "../ui/propertypanels/clips/AudioClipPropertyPanel.h"
#include "../ui/propertypanels/clips/ClipPropertyPanelBase.h"
#include "../ui/widgets/PopupHelp.h"

#include <quorvelle_engine/model/automation/quorvelle_AutomationRecordManager.h>
#include <quorvelle_engine/model/automation/quorvelle_EditAutomation.h>
#include <quorvelle_engine/model/clips/quorvelle_AudioClipBase.h>
#include <quorvelle_engine/model/clips/quorvelle_CollectionClip.h>
#include <quorvelle_engine/model/clips/quorvelle_MarkerClip.h>
#include <quorvelle_engine/model/clips/quorvelle_MidiClip.h>
#include <quorvelle_engine/model/clips/quorvelle_SelectedClipEdits.h>
#include <quorvelle_engine/model/clips/quorvelle_WaveAudioClip.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditMidiSync.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/edit/quorvelle_MarkerManager.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_ClipInsertion.h>
#include <quorvelle_engine/model/tracks/quorvelle_FolderTrack.h>
#include <quorvelle_engine/playback/devices/quorvelle_InputDevice.h>
#include <quorvelle_engine/playback/quorvelle_EditPlaybackContext.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/plugins/vst/quorvelle_VSTPlugin.h>
#include <quorvelle_engine/project/quorvelle_ProjectManager.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_EditWindowCallouts.h>
#include <quorvelle_engine/utilities/quorvelle_EngineActions.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

using namespace quorvelle_engine;

namespace
{
    // The two commands are used only to look up their descriptions, from which
    // moveSelectedClipsToCursor reads the direction of the move.
    constexpr juce::CommandID moveStartToCursorCommand = (juce::CommandID) 0xdd932f85,
                              moveEndToCursorCommand   = (juce::CommandID) 0x2ef446ec;

    /** The address of the application's online help. */
    const char* const helpPageAddress = "https://www.quorvelle.com/help";

    MainWindow* getEditActionsFrontWindow()
    {
        if (auto* app = QuorvelleApp::getApp())
            return app->getWindowManager().getFrontWindow();

        return nullptr;
    }

    // Guarantees a tab with an edit but says nothing about the view state. Functions that scroll,
    // zoom or read the cursor use getCurrentTabWithView instead.
    EditTab* getEditActionsCurrentTab()
    {
        auto* tab = AcceleratorScriptActions::getCurrentEditTab();
        return tab != nullptr && tab->getEdit() != nullptr ? tab : nullptr;
    }

    EditTab* getCurrentTabWithView()
    {
        auto* tab = getEditActionsCurrentTab();
        return tab != nullptr && tab->getViewState() != nullptr ? tab : nullptr;
    }

    /** The edit tab the front main window shows, or null. */
    EditTab* getFrontEditTab()
    {
        // Unlike the two look-ups above, this starts from the window and not from the current
        // edit, so it gives null while the front window shows a project or settings tab, even if
        // an edit is open elsewhere.
        if (auto* window = getEditActionsFrontWindow())
            if (auto* tab = dynamic_cast<EditTab*> (window->getContent().getCurrentTab()); tab != nullptr && tab->getEdit() != nullptr)
                return tab;

        return nullptr;
    }

    // The English text is itself the key for the translation, so changing the wording at a caller
    // also changes which translation is found. Without a translation the English text is shown.
    void showError (const juce::String& untranslated)
    {
        showBubbleMessageError (TRANS(untranslated));
    }

    /** The selected clips, then the live members of each selected group, in order. */
    juce::Array<Clip*> getClipsAndGroupMembers (SelectionManager& manager)
    {
        // Nothing removes duplicates, so a clip that is selected itself and is also a member of a
        // selected group can appear twice.
        auto clips = getClipsFromSelection (manager);

        for (auto* group : manager.getSelectedObjects().getItemsOfType<CollectionClip>())
            for (int i = 0; i < group->getNumClips(); ++i)
                if (auto* clip = group->getTrackItem (i))
                    clips.add (clip);

        return clips;
    }

    //==============================================================================
    void showHelp()
    {
        Launcher::openWebAddress (helpPageAddress);
    }

    void showPopupHelpAtMousePosition()
    {
        auto* under = juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse();

        // While a modal component is open the search is skipped and the general call at the end is
        // made instead.
        if (under != nullptr && juce::Component::getCurrentlyModalComponent() == nullptr)
        {
            juce::String text;
            auto* c = under;

            // The search covers the component under the mouse and at most five of its parents.
            // Each tooltip client replaces the text found below it, and the first text with a $
            // ends the search.
            for (int i = 0; i < 6 && c != nullptr; ++i, c = c->getParentComponent())
            {
                if (auto* client = dynamic_cast<juce::TooltipClient*> (c))
                    text = client->getTooltip();

                if (text.containsChar ('$'))
                {
                    // The key is what stands between the first two $ signs: a tooltip "Cut $cut$"
                    // gives "cut". With only one $ everything after it counts as the key.
                    const auto key = text.fromFirstOccurrenceOf ("$", false, false).upToFirstOccurrenceOf ("$", false, false).trim();
                    PopupHelp::getInstance().showHelpForKey (key, c, true);
                    return;
                }
            }
        }

        // Reached when nothing lies under the mouse, a modal component is open or no tooltip holds
        // a key. The empty key and the null component ask for help that is tied to no component.
        PopupHelp::getInstance().showHelpForKey ({}, nullptr, true);
    }

    void stopAllPlayback()
    {
        // Takes the transport from the tab of the current edit, and Ctrl has the same effect on
        // the last argument as in stopPlayback. The previews below are stopped even if there is no
        // such tab.
        if (auto* tab = getEditActionsCurrentTab())
            if (auto* transport = tab->getTransport())
                transport->stop (false, false, true, juce::ModifierKeys::getCurrentModifiersRealtime().isCtrlDown());

        if (auto* previews = PreviewManager::getInstanceIfExists())
            previews->stopAll();
    }

    void panic()
    {
        auto* edit = getCurrentEdit();

        if (edit == nullptr)
            return;

        auto& transport = edit->getTransportControl();
        // The playback context is released between suspending and resuming, so the edit is not
        // playing through the context while it is taken away.
        edit->setPlaybackSuspended (true);
        transport.releasePlaybackContext();
        edit->setPlaybackSuspended (false);

        // The context is built again only for a live edit. An edit whose role has any of the
        // roleNotLiveEdit bits is left without one.
        if ((edit->getRole() & Edit::roleNotLiveEdit) == 0)
            transport.ensureContextAllocated (false);
    }

    //==============================================================================
    void scrollToBottomOfTracks()
    {
        // The offset is far larger than a list of tracks would be high, so the place where the
        // scrolling ends is left to scrollTracksBy, which gets the height of the visible area for
        // that.
        if (auto* tab = getCurrentTabWithView())
            if (auto* window = tab->getStripWindow())
                tab->getViewState()->scrollTracksBy (window->getTrackAreaBounds().getHeight(), -100000000.0);
    }

    void growShrinkTrack()
    {
        auto* tab = getCurrentTabWithView();

        if (tab == nullptr)
            return;

        auto& view = *tab->getViewState();
        auto* manager = tab->getSelectionManager();
        // The track is sought in three steps, each used only if the one before found nothing: the
        // first selected clip that has a track, a track that is the only selected object, and the
        // view's insert point.
        Track::Ptr track;

        if (manager != nullptr)
        {
            for (auto* clip : getClipsFromSelection (*manager))
            {
                if (auto* t = clip->getTrack())
                {
                    track = t;
                    break;
                }
            }

            const auto selected = manager->getSelectedObjects();

            // If the single selected object is no track the cast gives null, and the search goes
            // on to the insert point.
            if (track == nullptr && selected.size() == 1)
                track = dynamic_cast<Track*> (selected.getFirst());
        }

        if (track == nullptr)
        {
            double time = 0.0;
            // Both the track and the time are filled in by reference. Only the track is used here;
            // the time is just needed for the call.
            view.chooseInsertPoint (track, time, false, false);
        }

        if (track != nullptr)
            view.growShrinkTrack (*track);
    }

    void resetTrackHeightsToDefault()
    {
        auto* tab = getCurrentTabWithView();

        if (tab == nullptr)
            return;

        for (auto* track : tab->getEdit()->getAllTracks (true))
        {
            double h = track->defaultHeight;

            // Each input beyond the first adds 32 to the default height, so a track with up to 3
            // inputs gets 64 more.
            if (auto* audio = dynamic_cast<AudioTrack*> (track); audio != nullptr && audio->maxInputs.get() > 1)
                h += 32.0 * (audio->maxInputs.get() - 1);

            // The limits are applied last, so the extra height for inputs cannot take a track past
            // its own maximum.
            h = juce::jlimit (track->minimumHeight, track->maximumHeight, h);

            // Writing only a height that differs avoids needless change messages for tracks that
            // are already right.
            if (track->height.get() != h)
                track->height = h;
        }

        // After the heights have changed the old scroll position would show other tracks than
        // before, so the list goes back to its top.
        tab->getViewState()->scrollToTrackIndex (0, false, 0.0);
    }

    void stepZoomHistory (int delta)
    {
        // The history may be null, in which case nothing happens. undoSelectZoom passes -1 and
        // redoSelectZoom passes 1, counted from the state that is current now.
        if (auto* tab = getCurrentTabWithView())
            if (auto& history = tab->getViewState()->zoomHistory; history != nullptr)
                history->restoreState (history->currentIndex + delta);
    }

    //==============================================================================
    void quickCopyAndPasteProjectItems()
    {
        auto* tab = getEditActionsCurrentTab();

        if (tab == nullptr)
        {
            showError ("This function only works if there's an edit currently open");
            return;
        }

        // The two conditions get messages of their own, and both are tested before anything is
        // copied, so a refused call leaves the clipboard and the screen as they were.
        if (tab->getSelectionManager()->getSelectedObjects().getItemsOfType<ProjectItem>().isEmpty())
        {
            showError ("This function only works if you first select one or more items from a project");
            return;
        }

        // The order matters: the paste takes what the copy has put on the clipboard, and the edit
        // screen is brought up in between so that the edit is in front when the paste runs.
        EngineActions::copy();
        EngineActions::showEditScreen();
        EngineActions::paste();
    }

    void deleteClipsAndSourceFiles()
    {
        // With a mouse button held a click or drag may still be using the selected clips, so
        // nothing is deleted until it is released.
        if (juce::ModifierKeys::getCurrentModifiersRealtime().isAnyMouseButtonDown())
            return;

        if (auto* edit = getCurrentEdit())
            edit->restartUndoTransactionTimer();

        // Acts on the focused selection, which need not belong to the tab of the current edit. The
        // source files go as well as the clips.
        if (auto* manager = AcceleratorScriptActions::getFocusedSelectionManager())
            deleteClipsAndMaterial (manager->getSelectedObjects());
    }

    //==============================================================================
    void splitClips()
    {
        if (EngineActions::getCurrentTransport() == nullptr)
            return;

        // The clips are split at the cursor. The transport above is only tested and takes no part
        // in the split.
        if (auto* view = EngineActions::getCurrentViewState())
            if (auto* manager = EngineActions::getViewStateSelectionManager())
                splitSelectedClips (*manager, manager->getSelectedObjects(), view->cursorPosition.get());
    }

    void moveSelectedClipsToCursor (juce::CommandID command)
    {
        auto* tab = getCurrentTabWithView();

        if (tab == nullptr)
            return;

        // The direction depends on the wording of the command's description: lower-case "start"
        // anywhere in it moves the starts of the clips, and any other text moves the ends. A
        // change to that wording changes what the script functions do.
        const auto description = getCommandDescription (command);
        moveSelectedClips (tab->getSelectionManager()->getSelectedObjects(), *tab->getViewState(),
                           description.contains ("start") ? ClipMove::startToCursor : ClipMove::endToCursor);
    }

    void autoCrossfadeSelectedClips()
    {
        if (auto* tab = getEditActionsCurrentTab())
        {
            const auto selected = tab->getSelectionManager()->getSelectedObjects();

            // Works on a single audio clip only. With several objects selected, or one of another
            // kind, nothing happens and no message appears.
            if (selected.size() == 1)
                if (auto* clip = dynamic_cast<AudioClipBase*> (selected.getFirst()))
                    AudioClipBaseSelectableClass::doAutoCrossfade (*clip);
        }
    }

    void muteSelectedClips()
    {
        auto* tab = getEditActionsCurrentTab();

        if (tab == nullptr)
            return;

        tab->getEdit()->restartUndoTransactionTimer();
        // Members of selected groups are included, so muting a group mutes the clips in it.
        const auto clips = getClipsAndGroupMembers (*tab->getSelectionManager());
        int muted = 0;

        for (auto* clip : clips)
            muted += clip->isMuted() ? 1 : 0;

        // The majority decides, and all clips end up alike. With 1 of 3 muted, 1 < 2 mutes them
        // all; with 2 of 4 muted, 2 < 2 is false and they are all unmuted.
        const bool mute = muted < clips.size() - muted;

        // Clips of other kinds count in the majority above, but only audio and MIDI clips are
        // changed.
        for (auto* clip : clips)
            if (dynamic_cast<AudioClipBase*> (clip) != nullptr || dynamic_cast<MidiClip*> (clip) != nullptr)
                clip->setMuted (mute);
    }

    void flipSelectedTracks (bool solo)
    {
        auto* tab = getEditActionsCurrentTab();

        if (tab == nullptr)
            return;

        tab->getEdit()->restartUndoTransactionTimer();
        const auto tracks = tab->getSelectionManager()->getSelectedObjects().getItemsOfType<Track>();

        if (tracks.isEmpty())
            return;

        // The first selected track decides for all of them, so a mixed selection ends up uniform.
        // If the first is soloed, every selected track loses its solo state.
        const bool state = solo ? ! tracks.getFirst()->isSolo (false) : ! tracks.getFirst()->isMuted (false);

        for (auto* track : tracks)
            solo ? track->setSolo (state) : track->setMute (state);
    }

    void moveSelectedClipsToBack()
    {
        auto* tab = getEditActionsCurrentTab();
        // Asks for the manager without creating it. If there is none, no clip has a component that
        // could be moved.
        auto* components = TrackItemComponentManager::getInstanceWithoutCreating();

        if (tab == nullptr || components == nullptr)
            return;

        auto& manager = *tab->getSelectionManager();
        juce::Array<TrackItemComponent*> sentBack;

        // The first pass sends the components of all selected items to the back and remembers
        // them. The second pass needs the complete list, to tell the moved components from those
        // that now lie in front of them.
        for (int i = components->getNumComponents(); --i >= 0;)
        {
            if (auto* c = components->getComponent (i); c != nullptr && manager.isSelected (&c->getItem()))
            {
                sentBack.add (c);
                c->toBack();
            }
        }

        // With nothing moved the second pass would have no clip to compare with, so the selection
        // stays as it is.
        if (sentBack.isEmpty())
            return;

        for (int i = components->getNumComponents(); --i >= 0;)
        {
            auto* front = components->getComponent (i);

            if (front == nullptr || sentBack.contains (front))
                continue;

            for (int j = sentBack.size(); --j >= 0;)
            {
                auto* back = sentBack.getUnchecked (j);

                // Two items overlap if they share a track and cover each other by more than 3
                // pixels. With the back one at 0 .. 100, a front one starting at 97 does not
                // count, as 100 > 100 is false, while one starting at 96 does.
                if (back->getItem().getTrack() == front->getItem().getTrack()
                     && back->getX() < front->getRight() - 3 && back->getRight() > front->getX() + 3)
                {
                    // The selection passes from the item sent back to the one now lying over it,
                    // so repeated calls can work through a stack of clips. An item that nothing
                    // covers stays selected.
                    manager.deselect (&back->getItem());
                    manager.select (&front->getItem(), true);
                    break;
                }
            }
        }
    }

    /** Cuts the marked region out of the selected tracks, or else out of the selected clips. */
    void cutMarkedRegion (SelectionManager& manager, EditViewState& view, bool closeGap, bool closeGapOnWholeTracks)
    {
        // The selected tracks come first. If the region was deleted from them, the call reports
        // true and the clips are not cut a second time; the two gap flags matter only for the
        // clips.
        if (! EngineActions::deleteMarkedRegionOfSelectedTracks (manager, view))
            deleteRegionOfSelectedClips (manager, view, closeGap, closeGapOnWholeTracks);
    }

    // clearMarkedRegionOfSelectedClips passes false twice and so leaves the gap, while the script
    // function whose name ends in AndClose passes true twice.
    void cutMarkedRegionOfTab (bool closeGap, bool closeGapOnWholeTracks)
    {
        if (auto* tab = getCurrentTabWithView())
            cutMarkedRegion (*tab->getSelectionManager(), *tab->getViewState(), closeGap, closeGapOnWholeTracks);
    }

    void toggleSelectedPluginEnablement()
    {
        if (auto* edit = getCurrentEdit())
            edit->restartUndoTransactionTimer();

        // Each plug-in flips its own state, unlike muteSelectedClips, which brings all clips to
        // one state. The focused selection is used, so this also works in a window of its own with
        // a properties panel.
        if (auto* manager = AcceleratorScriptActions::getFocusedSelectionManager())
            for (auto* filter : manager->getSelectedObjects().getItemsOfType<AudioFilter>())
                filter->setEnabled (! filter->isEnabled());
    }

    void launchExternalEditor()
    {
        auto* manager = AcceleratorScriptActions::getFocusedSelectionManager();

        if (manager == nullptr)
            return;

        const auto selected = manager->getSelectedObjects();

        // An empty selection ends quietly, while a selection of several items or of the wrong kind
        // gets a message.
        if (selected.isEmpty())
            return;

        if (selected.size() > 1)
        {
            showError ("This function won't work if more than one item is selected");
            return;
        }

        auto* clip = dynamic_cast<WaveAudioClip*> (selected.getFirst());

        if (clip == nullptr)
        {
            showError ("No audio clips were selected");
            return;
        }

        // The clip only holds the id of its source. The project manager turns it into a project
        // item, and from that comes the file.
        auto* projects = ProjectManager::getInstance();
        auto item = projects != nullptr ? projects->getProjectItem (clip->sourceId.get()) : nullptr;

        // A source that is not in a project, or is no wave item, ends the function without a
        // message.
        if (item == nullptr || ! item->isWave())
            return;

        const auto file = item->getSourceFile();

        // The file is tested first, so the launcher is never handed a missing one. A file that
        // exists but cannot be opened gives the same message as a missing file.
        if (! file.existsAsFile() || ! Launcher::openDocument (file))
            showError ("Couldn't find the wave file this clip refers to");
    }

    void groupSelectedClips()
    {
        auto* tab = getEditActionsCurrentTab();

        if (tab == nullptr)
            return;

        auto& manager = *tab->getSelectionManager();
        const auto clips = getClipsFromSelection (manager);

        // Grouping is all or nothing: one clip that is already in a group, or one on another
        // track, ends the function before any change. Comparing each clip with the one before it
        // is enough, since equal neighbours mean that all tracks are equal.
        for (int i = 0; i < clips.size(); ++i)
            if (clips[i]->isPartOfGroup() || (i > 0 && clips[i]->getTrack() != clips[i - 1]->getTrack()))
                return;

        if (clips.isEmpty())
            return;

        // The new id joins the project's id with a random number from 0 up to, but not including,
        // 0x3ffffff. Clips form a group by carrying the same id, so one value is made here and
        // given to them all.
        const ProjectItemID groupId (tab->getEdit()->getProjectItemID().getProjectID(),
                                     juce::Random::getSystemRandom().nextInt (0x3ffffff));

        for (auto* clip : clips)
            if (clip->groupId.get() != groupId)
                clip->groupId = groupId;

        // The group is looked for only after the ids are set, since before that no collection clip
        // would hold these clips. The search goes by the first clip, and the group found takes the
        // place of the clips in the selection.
        if (auto* track = clips.getFirst()->getClipTrack())
            for (auto* group : track->getCollectionClips())
                if (group->containsClip (clips.getFirst()))
                    manager.select (group, false);
    }

    void ungroupSelectedClips()
    {
        auto* tab = getEditActionsCurrentTab();

        if (tab == nullptr)
            return;

        auto& manager = *tab->getSelectionManager();
        // The members are gathered before any id is cleared, because the loops read them from the
        // groups that clearing the ids dissolves.
        juce::Array<Clip*> members;

        // Groups on folder tracks are left out; their members are not ungrouped.
        for (auto* group : manager.getSelectedObjects().getItemsOfType<CollectionClip>())
            if (dynamic_cast<FolderTrack*> (group->getTrack()) == nullptr)
                for (int i = 0; i < group->getNumClips(); ++i)
                    if (auto* clip = group->getTrackItem (i))
                        members.add (clip);

        // The groups leave the selection before they are dissolved. The clips that were in them
        // are then selected one by one, each added to those before it.
        manager.deselectAll();
        tab->getEdit()->restartUndoTransactionTimer();

        for (auto* clip : members)
        {
            // An id made without arguments is the invalid one, which stands for no group. Clips
            // that already have it are not written to.
            if (clip->groupId.get().isValid())
                clip->groupId = ProjectItemID();

            manager.select (clip, true);
        }
    }

    void assignAllInputsToConsecutiveTracks()
    {
        auto* edit = getCurrentEdit();

        if (edit == nullptr)
            return;

        // The assignment starts at the first selected audio track, or at the first audio track of
        // the edit if none is selected.
        AudioTrack* start = nullptr;

        if (auto* manager = AcceleratorScriptActions::getFocusedSelectionManager())
            start = manager->getSelectedObjects().getItemsOfType<AudioTrack>().getFirst();

        const auto tracks = edit->getTracksOfType<AudioTrack>();

        if (start == nullptr)
            start = tracks.getFirst();

        int index = tracks.indexOf (start);
        auto* transport = edit->getTransport();

        // The input instances belong to the playback context, so without one there is nothing to
        // assign.
        if (transport == nullptr || transport->playbackContext == nullptr)
            return;

        // The wave list is worked through before the MIDI list, and the index runs on from one to
        // the other. Starting at the second track, three inputs go to tracks 2, 3 and 4.
        for (auto* list : { &transport->playbackContext->waveInputs, &transport->playbackContext->midiInputs })
        {
            for (auto* instance : *list)
            {
                // The test looks at the device itself and not at the list it came from. A skipped
                // input uses up no track, because the index rises only after an assignment.
                if (instance->owner.isMidi())
                    continue;

                instance->setTargetTrack (tracks[index], 0);
                ++index;
            }
        }
    }

    void freezeAllTracksWithoutInputs()
    {
        // This sets the state in both directions: a track with live inputs, or with other tracks
        // feeding into it, is unfrozen if it was frozen.
        if (auto* edit = getCurrentEdit())
            for (auto* track : edit->getTracksOfType<AudioTrack>())
                track->setFrozen (! track->hasAnyLiveInputs() && ! track->hasAnyTracksFeedingIn(), 0);
    }

    void renameSelectedTrack()
    {
        if (auto* tab = getFrontEditTab())
        {
            auto* window = tab->getStripWindow();
            auto* manager = AcceleratorScriptActions::getFocusedSelectionManager();
            auto* holder = window != nullptr ? dynamic_cast<TrackComponentHolder*> (window->getTrackList()) : nullptr;

            // Only the first selected object is looked at. Every way to fail, from a missing
            // window to a track without a row, ends at the one message below.
            if (holder != nullptr && manager != nullptr && manager->getNumObjectsSelected() > 0)
            {
                if (auto* track = dynamic_cast<Track*> (manager->getSelectedObjects().getFirst()))
                {
                    if (auto* row = holder->getRowFor (track))
                    {
                        row->showTrackNameEditor();
                        return;
                    }
                }
            }
        }

        showError ("No track selected");
    }

    void lockPropertiesPanel()
    {
        if (auto* window = getEditActionsFrontWindow())
        {
            // The panel belongs to the selected tab of the front window, whatever kind of tab that
            // is, so this also works without an open edit.
            auto& content = window->getContent();
            const int index = content.getTabBar().getCurrentTabIndex();

            if (juce::isPositiveAndBelow (index, content.getTabs().size()))
                if (auto* panel = content.getTabs()[index]->getDetailComponentHolder())
                    panel->toggleLock();
        }
    }

    void importAudioOrMidiFile()
    {
        // An open edit takes the import. Only without one do the files go into a project.
        if (auto* tab = getEditActionsCurrentTab())
        {
            tab->importIntoEdit (true);
            return;
        }

        if (auto* window = getEditActionsFrontWindow())
        {
            // The workspace is shown first, so the user sees the project that the files are
            // imported into.
            window->getContent().showWorkspace();

            for (auto* t : window->getContent().getTabs())
            {
                if (auto* projectTab = dynamic_cast<ProjectTab*> (t))
                {
                    // The selected project is the one its media list shows.
                    if (auto project = projectTab->getProjectShownInMediaList())
                    {
                        // The call needs a list for its results, but nothing here reads it
                        // afterwards.
                        Import::ResultList results;
                        Import::importAudioOrMidiFiles (*project, results);
                    }

                    // The search ends at the first project tab, even if that tab shows no project;
                    // then nothing is imported.
                    break;
                }
            }
        }
    }

    /** The edit window of the front main window: its selected edit tab's, else its
        first edit tab's; null without one.
    */
    StripWindow* getFrontStripWindow()
    {
        if (auto* window = getEditActionsFrontWindow())
            return window->getContent().getCurrentStripWindow();

        return nullptr;
    }

    void insertClipsFromSidePanel()
    {
        auto* strip = getFrontStripWindow();

        if (strip == nullptr)
            return;

        juce::StringArray paths;

        // Collects the files selected in all side panels of the window, not just the first, as
        // full paths for the import below.
        for (auto& f : strip->getSelectedFilesInSidePanels())
            paths.add (f.getFullPathName());

        // Without the layout questions: each file on a track of its own (the insert track and the
        // tracks after it), all starting at the insert point.
        if (! paths.isEmpty())
            DroppedFileImport::importDroppedFiles (strip->viewState, paths, true, 1, false);
    }

    void stopPreviews()
    {
        // Asks the pane in front of each side panel to stop. Unlike stopPlayback, this does not go
        // through the preview manager and leaves the transport alone.
        if (auto* strip = getFrontStripWindow())
            for (int i = 0; i < strip->getNumSidePanels(); ++i)
                if (auto* pane = strip->getSidePanel (i)->getCurrentPane())
                    pane->stopPreview();
    }

    //==============================================================================
    void scrollTracks (double x, double y)
    {
        auto* tab = getCurrentTabWithView();

        if (tab == nullptr)
            return;

        auto& view = *tab->getViewState();
        // The fraction of y is cut off, so the tracks move by whole steps: from -50, y = 20.7
        // leads to -30. Offsets are zero or negative, with 0 as the top of the list.
        double top = view.trackTop.get() + (double) (int) y;

        // Scrolling above the first track stops at the top: from -50, y = 80 gives 30, which
        // becomes 0. An offset of -100000 or less also goes back to the top.
        if (top > 0.0 || top <= -100000.0)
            top = 0.0;

        view.scrollToTrackIndex (0, false, top);

        // x is a share of the visible width and not a time. With a view of 10 .. 30, x = 0.5 moves
        // it by 10 to 20 .. 40, and the width stays the same.
        const double dx = (view.viewRight.get() - view.viewLeft.get()) * x;

        // A zero shift leaves the time range alone, so purely vertical scrolling does not set it
        // again.
        if (dx != 0.0)
            view.setVisibleTimeRange (true, view.viewLeft.get() + dx, view.viewRight.get() + dx);
    }

    // Uses the same scale as getPosition, so a script can keep viewLeft and viewRight and later
    // restore the view with them.
    void setViewBounds (double start, double end)
    {
        if (auto* tab = getCurrentTabWithView())
            tab->getViewState()->setVisibleTimeRange (true, start, end);
    }

    // Pressing and releasing are separate calls: a script passes true to press the button and
    // false to let it go.
    void setWindButtonDown (bool rewind, bool down)
    {
        if (auto* tab = getEditActionsCurrentTab())
            if (auto* transport = tab->getTransport())
                rewind ? transport->setRewindButtonDown (down) : transport->setFastForwardButtonDown (down);
    }

    /** Renders the clips selected in the current edit's tab together into one new clip in
        their place, or with onSeparateTracks one merged clip on each of their tracks; the
        render's own message, if any, as a bubble.
    */
    void mergeSelectedClips (bool onSeparateTracks)
    {
        auto* tab = getCurrentTabWithView();

        if (tab == nullptr)
            return;

        // The selected objects are passed on as they are; which of them can be rendered is decided
        // by the render functions, which answer with a message or an empty text.
        const auto selected = tab->getSelectionManager()->getSelectedObjects();
        const auto error = onSeparateTracks ? renderSelectedClips (selected, *tab->getViewState())
                                            : renderClips (selected, *tab->getViewState(), 1);

        if (error.isNotEmpty())
            showBubbleMessageError (error);
    }

    void showPluginSelector (bool visible)
    {
        if (auto* tab = getFrontEditTab())
            if (auto* window = tab->getStripWindow())
                window->showPluginSelector (visible);
    }

    //==============================================================================
    void changePitchSemitones (int delta)
    {
        auto* tab = getEditActionsCurrentTab();

        if (tab == nullptr)
            return;

        tab->getEdit()->restartUndoTransactionTimer();

        for (auto* clip : tab->getSelectionManager()->getSelectedObjects().getItemsOfType<AudioClipBase>())
        {
            // Clips with automatic pitch change by whole semitones within -24 .. 24, while the
            // others hold a fractional value within -48 .. 48. A transpose of 23 raised by 3 stops
            // at 24; a pitch change of 1.5 raised by 2 becomes 3.5.
            if (clip->autoPitch.get())
            {
                const int value = juce::jlimit (-24, 24, clip->transpose.get() + delta);

                // A clip already at its limit keeps its value and is not written to, so no change
                // is recorded for it.
                if (value != clip->transpose.get())
                    clip->transpose = value;
            }
            else
            {
                const float value = juce::jlimit (-48.0f, 48.0f, clip->pitchChange.get() + (float) delta);

                if (value != clip->pitchChange.get())
                    clip->pitchChange = value;
            }
        }
    }

    void changePluginPreset (int delta)
    {
        auto* manager = AcceleratorScriptActions::getFocusedSelectionManager();
        // Only the first selected VST plug-in is changed, even if several are selected.
        auto* plugin = manager != nullptr ? manager->getSelectedObjects().getItemsOfType<VSTPlugin>().getFirst() : nullptr;

        // A plug-in whose instance is not loaded has no programs that could be asked for.
        if (plugin == nullptr || plugin->getAudioPluginInstance() == nullptr)
            return;

        const int n = plugin->getNumPrograms();

        if (n <= 1)
            return;

        // The choice stops at either end and does not wrap round, unlike changeTake: with 10
        // programs and the last one current, a step of 1 stays at index 9.
        plugin->setCurrentProgram (juce::jlimit (0, n - 1, plugin->getCurrentProgram() + delta), true);
    }

    void changeTake (int delta)
    {
        if (auto* tab = getEditActionsCurrentTab())
        {
            for (auto* clip : getClipsFromSelection (*tab->getSelectionManager()))
            {
                if (! clip->hasAnyTakes())
                    continue;

                const int n = clip->getTakeDescriptions().size();

                // Takes wrap round. Adding n keeps a step back of up to n takes from giving a
                // negative remainder: with 3 takes, take 0 and a step of -1, (0 + 3 - 1) % 3 gives
                // 2.
                if (n > 0)
                    clip->setCurrentTake ((clip->getCurrentTake() + n + delta) % n);
            }
        }
    }

    void changeWindowTabIndex (int delta)
    {
        auto* window = getEditActionsFrontWindow();

        if (window == nullptr)
            return;

        auto& content = window->getContent();
        const int n = content.getTabs().size();

        if (n == 0)
            return;

        const int current = content.getTabBar().getCurrentTabIndex();
        // With no tab selected the count starts at -1, so a step of 1 leads to the first tab.
        const int p = juce::isPositiveAndBelow (current, n) ? current : -1;
        int index = (p + delta) % n;

        // In C++ the remainder of a negative number is zero or negative but greater than -n, so
        // adding n once is enough. With 4 tabs, going back one from tab 0 gives -1 and then 3.
        if (index < 0)
            index += n;

        content.getTabBar().setCurrentTabIndex (index, true);
    }

    //==============================================================================
    void showMessageAboveProperties (const juce::String& text)
    {
        auto* window = getEditActionsFrontWindow();

        if (window == nullptr)
            return;

        auto& content = window->getContent();
        const int index = content.getTabBar().getCurrentTabIndex();
        // The content of the window is the stand-by target, used when no tab is selected or the
        // tab has no properties panel, so the message still appears.
        juce::Component* target = &content;

        if (juce::isPositiveAndBelow (index, content.getTabs().size()))
            if (auto* panel = content.getTabs()[index]->getDetailComponentHolder())
                target = panel;

        BubbleController::showBubbleMessage (text, target);
    }

    // The kinds are compared with upper and lower case kept apart, so "timesig" is reported as
    // unknown.
    void insertGlobalChange (const juce::String& kind)
    {
        if (kind == "tempo")         EngineActions::insertTempoChange();
        else if (kind == "timeSig")  EngineActions::insertTimeSigChange();
        else if (kind == "pitch")    EngineActions::insertPitchChange();
        else                         showError ("Unknown global change");
    }

    // Takes a pointer to a member, so that one function can flip any of the view state's cached
    // flags. The reference makes the assignment reach the view state of the tab.
    void flipTabViewFlag (juce::CachedValue<bool> EditViewState::* flag)
    {
        if (auto* tab = getCurrentTabWithView())
        {
            auto& value = tab->getViewState()->*flag;
            value = ! value.get();
        }
    }

    void toggleVisibility (const juce::String& panel)
    {
        // Exactly one branch runs for each call. Only an identifier that matches none of them
        // gives a message; a known one without an open edit may simply do nothing.
        if (panel == "inputs")              EngineActions::toggleInputsPanel();
        else if (panel == "plugins")        EngineActions::togglePluginsPanel();
        else if (panel == "leftPanel")      flipTabViewFlag (&EditViewState::sidePanelsShown);
        else if (panel == "controlsPanel")  flipTabViewFlag (&EditViewState::controlsVisible);
        else if (panel == "allPanels")      EngineActions::toggleAllPanels();
        else if (panel == "tempoTrack")     flipTabViewFlag (&EditViewState::tempoTrackVisible);
        else if (panel == "markerTrack")
        {
            if (auto* tab = getCurrentTabWithView())
            {
                // The marker track has three modes instead of two states, so each call moves on by
                // one: 0, 1, 2 and back to 0. A mode outside this range is left as it is.
                const int mode = tab->getViewState()->markerMode.get();

                if (juce::isPositiveAndBelow (mode, 3))
                    setMarkerMode (*tab->getViewState(), (mode + 1) % 3);
            }
        }
        else if (panel == "bigMeters")         setBigInputLevelMetersShown (! areBigInputLevelMetersShown());
        else if (panel == "video")             EngineActions::toggleVideoPanel();
        else if (panel == "stepClipVelocity")  StripEditorUpdater::toggleVelocityVisible();
        else                                   showError ("Unknown panel identifier");
    }

    void toggleTransport (const juce::String& what)
    {
        if (what == "loop" || what == "snap" || what == "scroll")
        {
            // These three need a transport and do nothing without one. The identifiers further
            // down do not share this test.
            if (EngineActions::getCurrentTransport() == nullptr)
                return;

            if (what == "loop")        EngineActions::toggleLoop();
            else if (what == "snap")   EngineActions::toggleSnap();
            else                       EngineActions::toggleScrollWhenPlaying();
        }
        else if (what == "click")               EngineActions::toggleClick();
        else if (what == "punch")               EngineActions::togglePunchRecording();
        else if (what == "midiTimecodeChase")   EngineActions::toggleMidiTimecodeChase();
        else if (what == "automationLock")
        {
            if (auto* edit = getCurrentEdit())
            {
                // The lock is kept as a property in the edit's own state. The child that holds it
                // is created without undo if it is missing, while the change of the property goes
                // through the undo manager and can be undone.
                auto view = edit->state.getOrCreateChildWithName (ModelIds::VIEWSTATE, nullptr);
                // A missing property counts as unlocked, so the first call locks.
                view.setProperty (ModelIds::automationLocked, ! (bool) view.getProperty (ModelIds::automationLocked, false),
                                  &edit->getUndoManager());
            }
        }
        else if (what == "automationWriteMode")
        {
            if (auto* edit = getCurrentEdit())
                getAutomationRecordManager (*edit).toggleWritingAutomation();
        }
        else if (what == "automationReadMode")
        {
            if (auto* edit = getCurrentEdit())
            {
                // Reading has no toggle of its own here, so the present state is asked for and its
                // opposite set. Writing above is flipped by the recorder itself.
                auto& recorder = getAutomationRecordManager (*edit);
                recorder.setReadingAutomation (! recorder.isReadingAutomation());
            }
        }
        else if (what == "timecodeFormat")              EngineActions::toggleTimecodeFormat();
        else if (what == "playAudioEngineWhenStopped")  EngineActions::togglePlayAudioEngineWhenStopped();
        else                                            showError ("Unknown transport identifier");
    }

    void showWindow (const juce::String& name)
    {
        // Only one window can be named. Its name is checked before the edit, so a wrong name gives
        // a message even when no edit is open, and the right one without an edit does nothing.
        if (name != "midiMappings")
            showError ("Unknown window identifier");
        else if (auto* edit = getCurrentEdit())
            showMidiControllerMappings (getParameterControlMappings (*edit));
    }

    /** The side panel's panes by identifier, shown in the first side panel. */
    void showSidePanel (const juce::String& pane)
    {
        // Identifier and pane name; the side panel has no presets pane, so "presets" only
        // shows the side panels.
        static const std::pair<const char*, const char*> panes[] =
        {
            { "files", "Files" }, { "presets", "" }, { "tracks", "Tracks" }, { "search", "Search" },
            { "notifications", "Notifications" }, { "markers", "Markers" }, { "clipboard", "Clipboard" }
        };

        auto* tab = getFrontEditTab();

        // The tab is tested before the identifier, so without an edit tab in front even an unknown
        // identifier gives no message.
        if (tab == nullptr || tab->getViewState() == nullptr)
            return;

        const auto* found = std::find_if (std::begin (panes), std::end (panes),
                                          [&] (const auto& p) { return pane == p.first; });

        if (found == std::end (panes))
        {
            showError ("Unknown panel identifier");
            return;
        }

        auto* window = tab->getStripWindow();
        const juce::String name (found->second);

        // Without a side panel no pane can be chosen, so just the flag that shows the panels is
        // switched on. It is never switched off here, unlike in toggleVisibility.
        if (window == nullptr || window->getNumSidePanels() == 0)
        {
            if (! tab->getViewState()->sidePanelsShown.get())
                tab->getViewState()->sidePanelsShown = true;

            return;
        }

        // The side panels show in any case; a pane the first one lacks leaves it as it is.
        window->showSidePanelPane (0, name);
    }

    /** The search pane of the front edit window's first side panel, brought to the front
        (the side panels shown); null without an edit tab in front or such a pane.
    */
    SearchPanel* showFrontSearchPane()
    {
        if (auto* tab = getFrontEditTab())
            if (auto* window = tab->getStripWindow())
                return window->showSearchPanel (0);

        return nullptr;
    }

    /** Types the text into the search pane's box, which searches for it at once and
        takes the keyboard.
    */
    void setSearchPanelText (const juce::String& text)
    {
        if (auto* pane = showFrontSearchPane())
        {
            pane->setSearchText (text);
            // The pane has been brought to the front by now. That has to come first, since a
            // component that is not showing cannot take the keyboard focus.
            pane->table.searchBox.editor.grabKeyboardFocus();
        }
    }

    void enableSearchLibrary (const juce::String& library, bool enable)
    {
        if (getFrontEditTab() == nullptr)
            return;

        // The pane comes to the front before the library name is checked, so an unknown name still
        // shows it.
        auto* pane = showFrontSearchPane();
        // The position in the list is the kind handed to the pane: "loop" is 0, "preset" 1 and
        // "plugin" 2. An unknown name gives -1, and a missing pane ends in the same message.
        const int kind = juce::StringArray ({ "loop", "preset", "plugin" }).indexOf (library);

        if (pane != nullptr && kind >= 0)
            pane->setSearchKind (kind, enable, false);
        else
            showError ("Unknown library identifier");
    }

    void selectItem (const juce::String& direction)
    {
        // "none" is handled apart because it needs only the focused selection and has no number in
        // the list below.
        if (direction == "none")
        {
            if (auto* manager = AcceleratorScriptActions::getFocusedSelectionManager())
                manager->deselectAll();

            return;
        }

        // The order is part of the meaning: selectRelatedObjects gets the position in this list,
        // from 0 for "up" to 6 for "all". New words must not shift those already there.
        static const juce::StringArray directions { "up", "down", "left", "right", "top", "bottom", "all" };
        const int number = directions.indexOf (direction);

        if (number < 0)
            return;

        // Holding Shift while the action runs adds to the selection instead of replacing it.
        const bool keepOld = juce::ModifierKeys::getCurrentModifiersRealtime().isShiftDown();
        SelectionManager* manager = nullptr;

        // The tab of the current edit comes before the focused selection, the reverse of most
        // selection functions here, which go straight to the focused one.
        if (auto* tab = getEditActionsCurrentTab())
            manager = tab->getSelectionManager();

        if (manager == nullptr)
            manager = AcceleratorScriptActions::getFocusedSelectionManager();

        if (manager != nullptr)
        {
            manager->selectRelatedObjects (number, keepOld);
            // Scrolling follows the change, so that the newly selected objects come into sight.
            manager->scrollToShowSelection();
        }
    }

    void nudgeSelected (const juce::String& direction)
    {
        // Any other word ends the function without a message, as in selectItem.
        if (direction != "up" && direction != "down" && direction != "left" && direction != "right")
            return;

        if (EngineActions::getCurrentTransport() == nullptr)
            return;

        // The view supplies the snap type for the nudge, so the step depends on the view of the
        // current edit.
        if (auto* view = EngineActions::getCurrentViewState())
            EngineActions::nudgeSelected (view->getBestSnapType(), direction);
    }

    //==============================================================================
    juce::var getPosition (const juce::String& name)
    {
        auto* tab = getCurrentTabWithView();

        // A script gets 0.0 both without an edit and for an unknown name, so it cannot tell either
        // of them from a position that really is 0.
        if (tab == nullptr)
            return 0.0;

        auto& view = *tab->getViewState();

        // "cursor" and "transport" are two names for one value, the cursor position of the view.
        if (name == "cursor" || name == "transport")  return view.cursorPosition.get();
        if (name == "viewLeft")                        return view.viewLeft.get();
        if (name == "viewRight")                       return view.viewRight.get();
        if (name == "markIn")                          return view.getMarkedRegion().getStart();
        if (name == "markOut")                         return view.getMarkedRegion().getEnd();

        return 0.0;
    }

    juce::var insertTrack (const juce::String& type)
    {
        auto* tab = getCurrentTabWithView();

        if (tab == nullptr)
            return {};

        auto& view = *tab->getViewState();
        auto& edit = view.edit;
        // The place for the new track is worked out before any track is made, from the state of
        // the view at the time of the call.
        const auto placement = view.getTrackForInsertion();
        Track* track = nullptr;

        // A submix is a folder track made with the last flag set. An unknown type gives a message,
        // and the track stays null.
        if (type == "audio")         track = edit.insertNewAudioTrack (placement, tab->getSelectionManager());
        else if (type == "folder")   track = edit.insertNewFolderTrack (placement, tab->getSelectionManager(), false);
        else if (type == "submix")   track = edit.insertNewFolderTrack (placement, tab->getSelectionManager(), true);
        else                         showError ("Unknown track type");

        edit.restartUndoTransactionTimer();
        // The script gets an object made from the state of the track. When no track was made it
        // gets an empty value, which it can test for.
        return track != nullptr ? MacrosManager::MacroClass::createElementObject (track->state) : juce::var();
    }

    juce::var insertClip (const juce::String& typeName)
    {
        const auto type = TrackItem::stringToType (typeName);

        // The type is checked first, so a wrong name is reported even without an open edit.
        if (type == TrackItem::Type::unknown)
        {
            showError ("Unknown clip type");
            return {};
        }

        auto* tab = getCurrentTabWithView();

        if (tab == nullptr)
            return {};

        auto& view = *tab->getViewState();
        const bool fit = UserSettings::getInstance().getBool ("fitClipsToRegion", true);

        // A marker needs no selected track, so it is handled before the tracks are looked at. Its
        // position comes from the cursor and from the setting that fits new clips to the region.
        if (type == TrackItem::Type::marker)
        {
            const auto position = getNewClipPosition (view, type, fit, view.cursorPosition.get());
            MarkerManager markers (view.edit);

            if (auto* marker = markers.createMarker (view, -1, 0, nullptr, position.getStart(), position.getLength()))
                return MacrosManager::MacroClass::createElementObject (marker->state);

            return {};
        }

        auto& manager = *tab->getSelectionManager();
        const auto tracks = manager.getSelectedObjects().getItemsOfType<AudioTrack>();
        Clip* last = nullptr;

        // Every selected audio track gets a clip of its own, but only the one inserted last is
        // returned to the script.
        for (auto* track : tracks)
            last = insertClipAtNewPosition (*track, view, type, &manager);

        // Null means that no audio track was selected or that the last insertion gave no clip;
        // both are reported with the same hint.
        if (last == nullptr)
        {
            showError ("To add a clip, first select the track it should go into.");
            return {};
        }

        return MacrosManager::MacroClass::createElementObject (last->state);
    }

    juce::var getEditElements (const juce::String& kind)
    {
        auto* edit = getCurrentEdit();

        if (edit == nullptr)
            return {};

        // The elements are gathered as state trees and turned into script objects in one step at
        // the end, so the three kinds share that step.
        juce::Array<juce::ValueTree> trees;

        if (kind == "track")
        {
            for (auto* track : edit->getAllTracks (true))
                trees.add (track->state);
        }
        else if (kind == "clip")
        {
            for (auto* track : edit->getTracksOfType<ClipTrack>())
                for (auto* clip : track->getClips())
                    trees.add (clip->state);
        }
        else if (kind == "plugin")
        {
            for (auto* filter : edit->getAllFilters (true))
                trees.add (filter->state);
        }
        else
        {
            // An unknown kind gives an empty value without a message, while a known kind without
            // elements still goes through createElementObjects with an empty list.
            return {};
        }

        return MacrosManager::MacroClass::createElementObjects (trees, true);
    }

    juce::var getSelectedEditElements (const juce::String& kind)
    {
        SelectableList selected;

        // Without a focused selection the list simply stays empty, and the kinds below are handled
        // as if nothing were selected.
        if (auto* manager = AcceleratorScriptActions::getFocusedSelectionManager())
            selected = manager->getSelectedObjects();

        juce::Array<juce::ValueTree> trees;

        if (kind == "track")
        {
            for (auto* track : selected.getItemsOfType<Track>())
                trees.addIfNotAlreadyThere (track->state);
        }
        else if (kind == "clip")
        {
            for (auto* clip : selected.getItemsOfType<Clip>())
                trees.add (clip->state);
        }
        else if (kind == "plugin")
        {
            for (auto* filter : selected.getItemsOfType<AudioFilter>())
                trees.add (filter->state);
        }
        else
        {
            return {};
        }

        return MacrosManager::MacroClass::createElementObjects (trees, true);
    }

    juce::var getTrackFromSelectedObject()
    {
        auto* manager = AcceleratorScriptActions::getFocusedSelectionManager();

        if (manager == nullptr || manager->getNumObjectsSelected() == 0)
            return {};

        // Only the first selected object counts. A track stands for itself, a clip gives the track
        // it lies on, and a plug-in is looked up in its edit. Anything else leaves the track null
        // and returns an empty value.
        auto* first = manager->getSelectedObjects().getFirst();
        Track* track = dynamic_cast<Track*> (first);

        if (auto* clip = dynamic_cast<Clip*> (first))
            track = clip->getTrack();
        else if (auto* filter = dynamic_cast<AudioFilter*> (first))
            track = filter->edit.getTrackContainingFilter (filter);

        return track != nullptr ? MacrosManager::MacroClass::createElementObjects ({ track->state }, false) : juce::var();
    }

    juce::var isPluginSelectorVisible()
    {
        auto* tab = getFrontEditTab();
        auto* window = tab != nullptr ? tab->getStripWindow() : nullptr;
        // The tests run in order, so a missing tab, window or selector gives false instead of a
        // null access.
        return window != nullptr && window->getPluginSelector() != nullptr && window->getPluginSelector()->isVisible();
    }

    juce::var getWindowTabIndex()
    {
        if (auto* window = getEditActionsFrontWindow())
        {
            auto& content = window->getContent();
            const int index = content.getTabBar().getCurrentTabIndex();
            // An index that fits no tab is turned into -1, the same answer as without a window, so
            // a script has one value to test for.
            return juce::isPositiveAndBelow (index, content.getTabs().size()) ? index : -1;
        }

        return -1;
    }

    juce::var getTrackAreaHeight()
    {
        // Measures the holder of the track rows and not the window around it. The result is 0 if
        // the front tab is no edit or its list is of another type.
        if (auto* tab = getFrontEditTab())
            if (auto* window = tab->getStripWindow())
                if (auto* holder = dynamic_cast<TrackComponentHolder*> (window->getTrackList()))
                    return holder->getTrackAreaBounds().getHeight();

        return 0;
    }
}

//==============================================================================
std::vector<std::pair<std::string, std::function<void()>>> AcceleratorScriptActions::getEditingVoidActions()
{
    // getVoidActions puts these behind its own entries. Script names need not match the functions:
    // muteSelectedTracks and soloSelectedTracks share flipSelectedTracks, and the two zoom history
    // names share stepZoomHistory.
    return {
        { "showHelp",                                   showHelp },
        { "showPopupHelpAtMousePosition",               showPopupHelpAtMousePosition },
        { "stopAllPlayback",                            stopAllPlayback },
        { "armOrDisarmAllInputs",                       EngineActions::armOrDisarmAllInputs },
        { "panic",                                      panic },
        { "scrollToBottomOfTracks",                     scrollToBottomOfTracks },
        { "growShrinkTrack",                            growShrinkTrack },
        { "resetTrackHeightsToDefault",                 resetTrackHeightsToDefault },
        { "undoSelectZoom",                             [] { stepZoomHistory (-1); } },
        { "redoSelectZoom",                             [] { stepZoomHistory (1); } },
        { "quickCopyAndPasteProjectItems",              quickCopyAndPasteProjectItems },
        { "deleteClipsAndSourceFiles",                  deleteClipsAndSourceFiles },
        { "splitClips",                                 splitClips },
        { "moveStartOfSelectedClipsToCursor",           [] { moveSelectedClipsToCursor (moveStartToCursorCommand); } },
        { "moveEndOfSelectedClipsToCursor",             [] { moveSelectedClipsToCursor (moveEndToCursorCommand); } },
        { "autoCrossfadeSelectedClips",                 autoCrossfadeSelectedClips },
        { "muteSelectedClips",                          muteSelectedClips },
        { "muteSelectedTracks",                         [] { flipSelectedTracks (false); } },
        { "soloSelectedTracks",                         [] { flipSelectedTracks (true); } },
        { "moveSelectedClipsToBack",                    moveSelectedClipsToBack },
        { "clearMarkedRegionOfSelectedClips",           [] { cutMarkedRegionOfTab (false, false); } },
        { "deleteMarkedRegionOfSelectedClips",          EngineActions::deleteMarkedRegion },
        { "deleteMarkedRegionOfSelectedClipsAndClose",  [] { cutMarkedRegionOfTab (true, true); } },
        { "toggleSelectedPluginEnablement",             toggleSelectedPluginEnablement },
        { "launchExternalEditor",                       launchExternalEditor },
        { "groupSelectedClips",                         groupSelectedClips },
        { "ungroupSelectedClips",                       ungroupSelectedClips },
        { "mergeSelectedClips",                         [] { mergeSelectedClips (false); } },
        { "assignAllInputsToConsecutiveTracks",         assignAllInputsToConsecutiveTracks },
        { "freezeAllTracksWithoutInputs",               freezeAllTracksWithoutInputs },
        { "renameSelectedTrack",                        renameSelectedTrack },
        { "lockPropertiesPanel",                        lockPropertiesPanel },
        { "importAudioOrMidiFile",                      importAudioOrMidiFile },
        { "insertClipsFromSidePanel",                   insertClipsFromSidePanel },
        { "stopPreviews",                               stopPreviews },
    };
}

// Each function has to go into the map that fits its arguments and its result. Since emplace keeps
// an entry that is already there, a name can be used once per map but may occur in several.
void AcceleratorScriptActions::addArgumentFunctions (ScriptFunctionMaps& maps)
{
    maps.voidDoubleDoubleFunctions.emplace ("scrollTracks", scrollTracks);
    maps.voidDoubleDoubleFunctions.emplace ("setViewBounds", setViewBounds);

    // The first argument picks the button, so the two script functions share one implementation;
    // the script supplies only the state.
    maps.voidBoolFunctions.emplace ("setRewindButtonDown", [] (bool down) { setWindButtonDown (true, down); });
    maps.voidBoolFunctions.emplace ("setFastForwardButtonDown", [] (bool down) { setWindButtonDown (false, down); });
    maps.voidBoolFunctions.emplace ("showPluginSelector", showPluginSelector);
    // The same name is also in the map without arguments, where it always merges into one clip.
    // With an argument, true gives one merged clip on each track.
    maps.voidBoolFunctions.emplace ("mergeSelectedClips", mergeSelectedClips);

    maps.voidIntFunctions.emplace ("changePitchSemitones", changePitchSemitones);
    maps.voidIntFunctions.emplace ("changePluginPreset", changePluginPreset);
    maps.voidIntFunctions.emplace ("changeTake", changeTake);
    maps.voidIntFunctions.emplace ("changeWindowTabIndex", changeWindowTabIndex);

    // The text comes from the script and is shown as it is, without the translation that showError
    // adds.
    maps.voidStringFunctions.emplace ("showMessage", [] (const juce::String& text) { showBubbleMessageError (text); });
    maps.voidStringFunctions.emplace ("showMessageAboveProperties", showMessageAboveProperties);
    maps.voidStringFunctions.emplace ("insertGlobalChange", insertGlobalChange);
    maps.voidStringFunctions.emplace ("toggleVisibility", toggleVisibility);
    maps.voidStringFunctions.emplace ("toggleTransport", toggleTransport);
    maps.voidStringFunctions.emplace ("showWindow", showWindow);
    maps.voidStringFunctions.emplace ("showSidePanel", showSidePanel);
    maps.voidStringFunctions.emplace ("setSearchPanelText", setSearchPanelText);
    maps.voidStringFunctions.emplace ("selectItem", selectItem);
    maps.voidStringFunctions.emplace ("nudgeSelected", nudgeSelected);

    maps.voidStringBoolFunctions.emplace ("enableSearchLibrary", enableSearchLibrary);

    // From here on the functions return a value to the script. An empty value mostly stands for no
    // result, while getPosition answers with a number in any case.
    maps.varStringFunctions.emplace ("getPosition", getPosition);
    maps.varStringFunctions.emplace ("insertTrack", insertTrack);
    maps.varStringFunctions.emplace ("insertClip", insertClip);
    maps.varStringFunctions.emplace ("getEditElements", getEditElements);
    maps.varStringFunctions.emplace ("getSelectedEditElements", getSelectedEditElements);

    maps.varFunctions.emplace ("getTrackFromSelectedObject", getTrackFromSelectedObject);
    maps.varFunctions.emplace ("isPluginSelectorVisible", isPluginSelectorVisible);
    maps.varFunctions.emplace ("getWindowTabIndex", getWindowTabIndex);
    maps.varFunctions.emplace ("getTrackAreaHeight", getTrackAreaHeight);
}
