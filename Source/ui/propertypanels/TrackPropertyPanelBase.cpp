// The shared base of the track panel classes: clipboard, delete, cut and select of
// tracks, the values the track rows read and the actions the track rows perform.

#include "TrackPropertyPanelBase.h"
#include "AudioTrackPropertyPanel.h"
#include "../ColourScheme.h"
#include "../properties/ButtonPropertyComp.h"
#include "../properties/FilePropertyComp.h"
#include "../properties/HuePropertyComp.h"
#include "../properties/StringPropertyComp.h"
#include "../edit/TrackViewHelpers.h"
#include "../../commands/QuorvelleCommandManager.h"
#include "../DrawingHelpers.h"
#include "../widgets/MenuHelpers.h"
#include "../render/RenderingHelpers.h"
#include "../render/GeneralExporter.h"
#include "../edit/StripWindow.h"
#include "../edit/automation/AutomationParameterMenu.h"
#include "../mainwindow/EditTab.h"
#include "../mainwindow/WindowManager.h"
#include "../midi/MidiPopoutKeyboard.h"
#include "../../misc/QuorvelleApp.h"
#include "../../misc/UIInteraction.h"
#include "../../projects/PresetOperations.h"

#include <quorvelle_engine/model/automation/quorvelle_AutomatableParameter.h>
#include <quorvelle_engine/model/automation/quorvelle_LFO.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditRegionCommands.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/edit/quorvelle_MarkerManager.h>
#include <quorvelle_engine/model/clips/quorvelle_MarkerClip.h>
#include <quorvelle_engine/model/clips/quorvelle_Clip.h>
#include <quorvelle_engine/model/tracks/quorvelle_AutomationTrack.h>
#include <quorvelle_engine/model/export/quorvelle_RenderOptions.h>
#include <quorvelle_engine/model/tracks/quorvelle_ClipInsertion.h>
#include <quorvelle_engine/model/tracks/quorvelle_ClipTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_ClipTrackRegions.h>
#include <quorvelle_engine/model/tracks/quorvelle_TrackOperations.h>
#include <quorvelle_engine/model/tracks/quorvelle_FolderTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_MarkerTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_TempoTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_TrackCompManager.h>
#include <quorvelle_engine/model/tracks/quorvelle_TrackOutput.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilter.h>
#include <quorvelle_engine/selection/quorvelle_Clipboard.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_engine;

namespace
{

    // Walks up the chain of parents from t, so a folder counts however deep the track sits inside
    // it. A track is not its own ancestor: with track A in folder F, the pair (F, A) gives true
    // and (F, F) gives false. t is dereferenced at once and must not be null.
    bool isAncestorOf (const Track* ancestor, const Track* t)
    {
        for (auto* p = t->getParentTrack(); p != nullptr; p = p->getParentTrack())
            if (p == ancestor)
                return true;

        return false;
    }

    // A null pointer gives false, because dynamic_cast on null yields null. canCutSelected relies
    // on this when a selected object is not a track at all.
    bool isAudioOrFolder (const Track* t)
    {
        return dynamic_cast<const AudioTrack*> (t) != nullptr || dynamic_cast<const FolderTrack*> (t) != nullptr;
    }

    // deleteSelected asks this before it deletes, so marker and tempo tracks stay in the edit even
    // when they are selected along with others.
    bool isMarkerOrTempo (const Track* t)
    {
        return dynamic_cast<const MarkerTrack*> (t) != nullptr || dynamic_cast<const TempoTrack*> (t) != nullptr;
    }

    // Unlike getSelectedAudioTracks, this leaves out audio tracks that merely sit inside a
    // selected folder. The comp group and ghost track actions use it, so they change the tracks
    // that were picked and not the contents of a folder.
    juce::Array<AudioTrack*> directlySelectedAudioTracks (const SelectableList& selection)
    {
        juce::Array<AudioTrack*> result;

        for (auto* t : TrackSelectableClass::getDistinctTracks (selection))
            if (auto* a = dynamic_cast<AudioTrack*> (t))
                result.add (a);

        return result;
    }

    juce::String noneText()     { return "<" + TRANS("None") + ">"; }

    /** Every selection manager showing one of the tracks selects the same objects
        again, so that the panels showing them rebuild with the new values.
    */
    void refreshPanelsOf (const juce::Array<AudioTrack*>& tracks)
    {
        for (auto* t : tracks)
            SelectionManager::refreshSelectionsContaining (t);
    }

    /** The track that holds a parameter: the track of its plug-in or of its LFO. */
    Track* getOwnerTrackOf (AutomatableParameter& p)
    {
        auto& owner = p.getOwner();

        if (auto* filter = dynamic_cast<AudioFilter*> (&owner))
            return filter->getOwnerTrack();

        if (auto* lfo = dynamic_cast<LFO*> (&owner))
            return owner.getEdit().getTrackContainingLFO (lfo);

        // An owner that is neither a plug-in nor an LFO has no track to report. deleteSelected
        // reads null as an owner that outlives the deletion, so it asks the user rather than
        // staying silent.
        return nullptr;
    }

    /** While alive, the audio callback leaves the edit alone; on every way out the
        suspension ends and the playback context is made again.
    */
    struct ScopedPlaybackSuspension
    {
        explicit ScopedPlaybackSuspension (Edit& e)  : edit (e)
        {
            // The suspension comes before the context is freed, so the audio callback has already
            // been told to leave the edit alone when its playback context goes away. The hooks can
            // be unset, hence the test before each call.
            edit.setPlaybackSuspended (true);

            if (edit.transportHooks.freePlaybackContext)
                edit.transportHooks.freePlaybackContext();
        }

        ~ScopedPlaybackSuspension()
        {
            edit.setPlaybackSuspended (false);

            // The context is made again only when the role bits do not mark the edit as one that
            // is not live. The suspension itself is lifted in both cases.
            if ((edit.getRole() & Edit::roleNotLiveEdit) == 0 && edit.transportHooks.ensureContextAllocated)
                edit.transportHooks.ensureContextAllocated (false);
        }

        // Held by reference, so the edit has to outlive this object.
        Edit& edit;
        // A copy would lift the suspension in its own destructor while the original still counts
        // on it.
        JUCE_DECLARE_NON_COPYABLE (ScopedPlaybackSuspension)
    };

    //==============================================================================
    void showInsertTracksMenu (Edit& edit, EditViewState& viewState, SelectionManager* manager)
    {
        juce::PopupMenu m;

        // Each count doubles as its menu ID, so picking "Insert 4 new tracks" returns 4. The
        // folder entry uses 99, which therefore must not become one of the counts, and 0 stays
        // free for a dismissed menu.
        for (int count : { 1, 2, 4, 6, 8, 10, 15, 20, 24 })
        {
            addItemWithShortcut (m, count == 1 ? TRANS("Insert 1 new track")
                                               : TRANS("Insert 123 new tracks").replace ("123", juce::String (count)),
                                 count, 0, nullptr);

            if (count == 1)
            {
                addItemWithShortcut (m, TRANS("Insert 1 new folder track"), 99,
                                     getBuiltInCommandID ("Insert a new folder track into the edit"),
                                     TrackViewHelpers::getCommandManager());
                m.addSeparator();
            }
        }

        const int result = showMenuAtButtonUnderMouse (m);

        // A dismissed menu returns 0 and the loop below then does nothing. For 4 it inserts four
        // tracks, asking the view for the insertion point anew each time, as the previous insert
        // may have changed it.
        if (result == 99)
            edit.insertNewFolderTrack (viewState.getTrackForInsertion(), manager, false);
        else
            for (int i = 0; i < result; ++i)
                edit.insertNewAudioTrack (viewState.getTrackForInsertion(), manager);

        edit.restartUndoTransactionTimer();
    }

    void showInsertIntoMenu (const juce::Array<Track*>& tracks, Edit& edit, EditViewState& viewState)
    {
        // Read once before the menu opens: the same region decides whether the first entry is
        // enabled and is then used for the insertion. An empty region disables that entry.
        const auto region = viewState.getMarkedRegion();
        juce::PopupMenu m;
        addItemWithShortcut (m, TRANS("Insert space in the marked region"), 1, 0, nullptr, region.getLength() > 0.0);
        addItemWithShortcut (m, TRANS("Insert clipboard contents at cursor position"), 2,
                             getBuiltInCommandID ("Paste inserting"), TrackViewHelpers::getCommandManager(),
                             ! Clipboard::getInstance()->getItems().isEmpty());

        const int result = showMenuAtButtonUnderMouse (m);
        edit.restartUndoTransactionTimer();

        if (result == 2)
        {
            insertSpaceAndPaste (viewState);
        }
        else if (result == 1)
        {
            // Collects the selected tracks and everything below them, each once. If a folder and a
            // track inside it are both selected, the inner track would otherwise get the space
            // twice and its clips would move by double the length.
            juce::Array<Track*> all;

            for (auto* t : tracks)
            {
                all.addIfNotAlreadyThere (t);

                for (auto* sub : t->findAllSubTracks (true))
                    all.addIfNotAlreadyThere (sub);
            }

            for (auto* t : all)
            {
                // Clips are cut at the start of the region before the space goes in, so the part
                // of a clip that lies after that point can move on its own. Tracks that hold no
                // clips just take the space.
                if (auto* clipTrack = dynamic_cast<ClipTrack*> (t))
                    splitAt (*clipTrack, region.getStart());

                t->insertSpaceIntoTrack (region.getStart(), region.getLength());
            }
        }
    }

    void selectClipsOfSubTracks (const juce::Array<Track*>& tracks, SelectionManager* manager)
    {
        if (manager == nullptr)
            return;

        // The clip tracks are gathered first, each once, because a nested track can be found
        // through more than one selected folder. The clips are then added to the existing
        // selection.
        juce::Array<ClipTrack*> clipTracks;

        for (auto* t : tracks)
            for (auto* sub : t->findAllSubTracks (true))
                if (auto* ct = dynamic_cast<ClipTrack*> (sub))
                    clipTracks.addIfNotAlreadyThere (ct);

        for (auto* ct : clipTracks)
            for (int i = ct->getClips().size(); --i >= 0;)
                manager->select (ct->getClips()[i], true);
    }

    void showDeleteRegionMenu (Edit& edit, EditViewState& viewState)
    {
        // The IDs carry two choices that are decoded at the end: 1 and 2 mean the selected tracks,
        // 3 and 4 all tracks, while 2 and 4 also close the gaps. Choosing 3 therefore passes false
        // and false: all tracks, gaps left open.
        juce::PopupMenu m;
        addItemWithShortcut (m, TRANS("Clear marked region of selected tracks"), 1, 0, nullptr);
        addItemWithShortcut (m, TRANS("Clear marked region of all tracks"), 3, 0, nullptr);
        addItemWithShortcut (m, TRANS("Delete marked region of selected tracks and close the gaps"), 2, 0, nullptr);
        addItemWithShortcut (m, TRANS("Delete marked region of all tracks and close the gaps"), 4, 0, nullptr);

        const int result = showMenuAtButtonUnderMouse (m);

        if (result == 0)
            return;

        // Begins a new undo step after the menu has returned, so the deletion is not merged with
        // whatever was edited before it.
        edit.restartUndoTransactionTimer();
        deleteMarkedRegion (viewState, result == 1 || result == 2, result == 2 || result == 4);
    }

    // The array comes by value because it is thinned out below. It must hold at least one track,
    // since the first one decides where the folder goes; setProperty returns early for an empty
    // selection.
    void createFolderContaining (juce::Array<Track*> tracks, Edit& edit, SelectionManager* manager, bool submix)
    {
        edit.restartUndoTransactionTimer();
        // The folder has to exist before anything moves, as its ID is the destination of the
        // moves. It is placed by the first track in the list, and if it can't be made the tracks
        // stay where they are.
        auto* folder = edit.insertNewFolderTrack (tracks.getFirst()->getSiblingInsertPosition (true), manager, submix);

        if (folder == nullptr)
            return;

        // The full list is kept for the ancestor test, because removeIf changes the array while
        // the test is still looking through it.
        const auto all = tracks;

        // Drops tracks that already sit inside another track of the list. With folder F and its
        // child A both selected, only F is moved and A travels inside it; moving A as well would
        // pull it out of F and leave the two side by side.
        tracks.removeIf ([&all] (Track* t)
                         {
                             for (auto* other : all)
                                 if (other != t && isAncestorOf (other, t))
                                     return true;

                             return false;
                         });

        // Goes from last to first because no preceding track is named for any of the moves. Each
        // track is put ahead of the ones moved before it, so A, B, C arrive in the folder as A, B,
        // C.
        for (int i = tracks.size(); --i >= 0;)
            edit.moveTrack (tracks[i], TrackPlacement (folder->itemID, {}));
    }

    void showGhostTracksMenu (const SelectableList& selection)
    {
        const auto audio = directlySelectedAudioTracks (selection);

        if (audio.isEmpty())
            return;

        auto* first = audio.getFirst();
        const auto all = first->edit.getAllTracks (true);
        // Several selected tracks can disagree about their ghosts, so ticks are shown and toggling
        // is offered just for a single track.
        const bool single = audio.size() == 1;

        // Compares the tracks behind the references in the ghost list, not their names, so two
        // tracks that share a name are told apart.
        auto isGhostOf = [] (AudioTrack& a, Track* t)
        {
            for (auto& w : a.ghostTrackList)
                if (w.get() == t)
                    return true;

            return false;
        };

        juce::PopupMenu m;

        // Lists the edit's tracks except the selected audio tracks themselves. Tracks of other
        // kinds cast to null and are let in by the second half of the test. The ID is the index
        // plus one, since 0 is what a dismissed menu returns: the track at index 0 has ID 1.
        for (int i = 0; i < all.size(); ++i)
            if (! audio.contains (dynamic_cast<AudioTrack*> (all[i])) || dynamic_cast<AudioTrack*> (all[i]) == nullptr)
                addItemWithShortcut (m, all[i]->getName(), i + 1, 0, nullptr, true, {},
                                     single && isGhostOf (*first, all[i]));

        m.addSeparator();
        addItemWithShortcut (m, TRANS("None"), 9999, 0, nullptr);

        const int result = showMenuAtButtonUnderMouse (m);

        if (result == 9999)
        {
            // Tracks that have no ghosts are left alone, so clearing doesn't write to properties
            // that are already empty.
            for (auto* a : audio)
                if (a->ghostTracks.get().isNotEmpty())
                    a->ghostTracks = juce::String();
        }
        else if (result > 0 && result <= all.size())
        {
            auto* target = all[result - 1];

            // For one track the choice toggles, so picking a ticked entry removes it. For several
            // tracks it only adds: those that already show the target keep it, and the rest gain
            // it, which leaves all of them the same.
            if (single)
                first->setGhostedTrack (target, ! isGhostOf (*first, target));
            else
                for (auto* a : audio)
                    if (! isGhostOf (*a, target))
                        a->setGhostedTrack (target, true);
        }
    }

    /** Moves each track one level up, just after the track before its folder in the
        edit's full order.
    */
    void unfolder (const juce::Array<Track*>& tracks, Edit& edit)
    {
        for (auto* t : tracks)
            if (auto* parent = t->getParentTrack())
            {
                // A folder at the top level has no parent, so an empty ID is passed and the track
                // lands at the top level too. Tracks that are in no folder are passed over.
                auto* grandParent = parent->getParentTrack();
                // Looked up again for each track rather than once for the batch. After A has left
                // folder F it can be the track before F, so B goes after A and the two keep their
                // order.
                auto* before = parent->getSiblingTrack (-1, false);
                edit.moveTrack (t, TrackPlacement (grandParent != nullptr ? grandParent->itemID : ProjectItemID(),
                                                   before != nullptr ? before->itemID : ProjectItemID()));
            }
    }
}

//==============================================================================
juce::Array<Track*> TrackSelectableClass::getDistinctTracks (const SelectableList& selection)
{
    juce::Array<Track*> tracks;

    // Objects that are not tracks are skipped, and the order of the selection is kept. That order
    // matters to callers that take the first track as their reference.
    for (auto* s : selection)
        if (auto* t = dynamic_cast<Track*> (s))
            tracks.addIfNotAlreadyThere (t);

    return tracks;
}

juce::Array<AudioTrack*> TrackSelectableClass::getSelectedAudioTracks (const SelectableList& selection)
{
    juce::Array<AudioTrack*> result;

    // Adds the track itself if it is an audio track, then the audio tracks below it. Selecting a
    // folder together with one of its tracks still yields that track once.
    for (auto* t : getDistinctTracks (selection))
    {
        if (auto* a = dynamic_cast<AudioTrack*> (t))
            result.addIfNotAlreadyThere (a);

        for (auto* sub : t->findAllAudioSubTracks (true))
            result.addIfNotAlreadyThere (sub);
    }

    return result;
}

bool TrackSelectableClass::areMostSelectedTracksFrozen (const SelectableList& selection)
{
    int eligible = 0, frozen = 0;

    for (auto* a : getSelectedAudioTracks (selection))
    {
        // A track that feeds another audio track has no vote: it is counted neither as eligible
        // nor as frozen. An ID that leads to no audio track, or back to the track itself, does not
        // exclude it.
        const auto destID = a->getOutput().getDestinationTrackID();

        if (destID.isValid())
            if (auto* dest = dynamic_cast<AudioTrack*> (a->edit.findTrackForID (destID)); dest != nullptr && dest != a)
                continue;

        ++eligible;

        if (a->isFrozen (Track::anyFreeze))
            ++frozen;
    }

    // The division is in whole numbers, so this is a strict majority. Of 3 eligible tracks 2 must
    // be frozen (2 > 1), of 4 it takes 3 (3 > 2), and a single frozen track is enough on its own
    // (1 > 0). With no eligible tracks the answer is false.
    return frozen > eligible / 2;
}

// Looks at the selected tracks themselves, not at those inside a selected folder. freezeType is
// passed on unchanged, so callers can ask for one kind of freeze or for Track::anyFreeze.
bool TrackSelectableClass::isAnySelectedTrackFrozen (const SelectableList& selection, int freezeType)
{
    for (auto* t : getDistinctTracks (selection))
        if (t->isFrozen (freezeType))
            return true;

    return false;
}

// One audio track at the top level is enough for false. A selection with no audio tracks gives
// true, which is how a selection made up of folders alone gets its Unfolder button.
bool TrackSelectableClass::areAllSelectedAudioTracksInFolders (const SelectableList& selection)
{
    for (auto* a : directlySelectedAudioTracks (selection))
        if (a->getParentTrack() == nullptr)
            return false;

    return true;
}

juce::String TrackSelectableClass::getCommonTrackImage (const SelectableList& selection, bool& anyImage)
{
    juce::StringArray images;

    for (auto* t : getDistinctTracks (selection))
        images.addIfNotAlreadyThere (t->getTrackImage());

    // Blank entries are taken out before counting, running backwards so that a removal doesn't
    // shift the entries still to be checked. Tracks without an image thus don't count as a
    // difference: "a.png" and none gives "a.png", while "a.png" and "b.png" gives an empty string
    // with anyImage set to true.
    for (int i = images.size(); --i >= 0;)
        if (images[i].trim().isEmpty())
            images.remove (i);

    anyImage = ! images.isEmpty();
    return images.size() == 1 ? images[0] : juce::String();
}

SelectionManager* TrackSelectableClass::findSelectionManagerFor (const EditViewState* viewState)
{
    if (viewState == nullptr)
        return nullptr;

    // Matches on the very same view state object, so each view finds the manager that belongs to
    // it. Null means that no manager shows this view, and callers have to cope with that.
    for (auto* m : SelectionManager::getAllSelectionManagers())
        if (m->editViewState == viewState)
            return m;

    return nullptr;
}

//==============================================================================
void TrackSelectableClass::addClipboardEntriesFor (CopyParams& params)
{
    CRASH_TRACER;

    if (params.edit == nullptr)
        return;

    const auto selected = getDistinctTracks (params.items);
    auto set = std::make_unique<juce::XmlElement> ("TRACKSET");

    // Runs through the edit's own track list instead of the selection, so the copied tracks come
    // out in edit order whatever order they were clicked in.
    for (auto* t : params.edit->getAllTracks (true))
    {
        if (! selected.contains (t))
            continue;

        // A copied ancestor already carries this track inside its own state.
        bool insideCopied = false;

        for (auto* other : selected)
            if (isAncestorOf (other, t))
                insideCopied = true;

        if (insideCopied)
            continue;

        // Has to come before the copy: plug-ins hand their current settings over to the track's
        // state here, and a copy taken earlier would carry older ones.
        t->flushPluginStates();

        // Works on a copy so that the children added for the clipboard don't end up in the live
        // track.
        auto copy = t->state.createCopy();
        Clip::addUnmadeChildrenToCopy (t->edit, copy);

        // The parent element takes ownership of the child, hence the release. A state that can't
        // be turned into XML is left out and does not count towards the name.
        if (auto xml = copy.createXml())
            set->addChildElement (xml.release());
    }

    const int n = set->getNumChildElements();

    // Nothing is added to the clipboard list when no track was copied, and the empty set is freed
    // with its unique_ptr.
    if (n == 0)
        return;

    // The name counts the entries in the set, not the selected tracks. A folder selected together
    // with two of its own tracks is one entry, so it reads "1 Track".
    set->setAttribute ("name", juce::String (n) + " " + (n == 1 ? TRANS("Track") : TRANS("Tracks")));
    params.list.add (set.release());
}

void TrackSelectableClass::deleteSelected (const SelectableList& selection, bool)
{
    CRASH_TRACER;

    auto tracks = getDistinctTracks (selection);

    if (tracks.isEmpty())
        return;

    auto& edit = tracks.getFirst()->edit;

    juce::Array<LFO*> lfos;

    for (auto* t : tracks)
        if (auto* list = t->getLFOList())
            for (auto* lfo : list->getLFOs())
                lfos.add (lfo);

    // A track also goes when one of its ancestors is deleted, so parameters inside a deleted
    // folder don't count as survivors. The lambda refers to the live array, which is why it is
    // used before the loop below starts to empty it.
    auto isDeleted = [&tracks] (Track* t)
    {
        for (auto* d : tracks)
            if (t == d || isAncestorOf (d, t))
                return true;

        return false;
    };

    // Looks for a parameter that will still exist afterwards but is driven by one of the collected
    // LFOs. If the LFO and what it drives go together there is nothing to ask. One hit is enough,
    // so the search stops there.
    bool drivesSurvivor = false;

    if (! lfos.isEmpty())
        for (auto* p : edit.getAllAutomatableParams (true))
            if (auto* source = p->getAutomationSource(); source != nullptr && lfos.contains (source))
                if (auto* owner = getOwnerTrackOf (*p); owner == nullptr || ! isDeleted (owner))
                {
                    drivesSurvivor = true;
                    break;
                }

    // Cancelling returns before anything has been touched, so the tracks, the pop-out keyboards
    // and playback are all as they were.
    if (drivesSurvivor
         && ! UIInteraction::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, TRANS("Delete Tracks?"),
                                              TRANS("Deleting tracks will cause LFOs to be deleted which are currently controlling parameters. Continue?")))
        return;

    // Read before the first track goes, so that playback is started again at the end only if it
    // was running at the start.
    const bool wasPlaying = edit.transportHooks.isPlaying && edit.transportHooks.isPlaying();

    while (! tracks.isEmpty())
    {
        // A pop-out keyboard belongs to a track row that may be about to go.
        MidiPopoutKeyboard::deleteAllPopouts();

        auto* first = tracks.getFirst();

        // Deleting a folder takes its contents with it, so tracks below it must leave the list
        // first, or a later round would use a pointer to a deleted track. The loop stops before
        // index 0, which is the track being dealt with.
        for (int i = tracks.size(); --i > 0;)
            if (isAncestorOf (first, tracks[i]))
                tracks.remove (i);

        if (! isMarkerOrTempo (first))
            edit.deleteTrack (first);

        tracks.remove (0);
    }

    // Done once after the whole batch and before play is called, so that playback restarts on a
    // context that exists for the remaining tracks.
    if (edit.transportHooks.ensureContextAllocated)
        edit.transportHooks.ensureContextAllocated (false);

    if (wasPlaying && edit.transportHooks.play)
        edit.transportHooks.play (false);
}

bool TrackSelectableClass::canCutSelected (const SelectableList& selection)
{
    // A single object that is not an audio or folder track blocks cutting for the whole selection.
    // An empty selection passes.
    for (auto* s : selection)
        if (! isAudioOrFolder (dynamic_cast<Track*> (s)))
            return false;

    return true;
}

void TrackSelectableClass::selectOtherObjects (const SelectOtherParams& params)
{
    CRASH_TRACER;

    // The first selected object supplies the edit, so it must be a track. Without one, or without
    // a selection manager, nothing changes.
    auto* firstTrack = params.items.isEmpty() ? nullptr : dynamic_cast<Track*> (params.items.getFirst());

    if (firstTrack == nullptr || params.selectionManager == nullptr)
        return;

    auto& manager = *params.selectionManager;
    const auto all = firstTrack->edit.getAllTracks (true);
    const bool keep = params.keepOldSelection;

    // Selects all audio and folder tracks, adding to what is selected. It doesn't look at
    // visibility, so it is handled before the view state is required.
    if (params.direction == 6)
    {
        for (auto* t : all)
            if (isAudioOrFolder (t))
                manager.select (t, true);

        return;
    }

    // The start values lie outside what is expected, so the first track found sets both ends. With
    // tracks at indices 3, 7 and 5 the result is top 3 and bottom 7; moving up starts from 3 and
    // moving down from 7.
    int top = 10000, bottom = 0;

    for (auto* t : getDistinctTracks (params.items))
    {
        const int index = all.indexOf (t);
        top = std::min (top, index);
        bottom = std::max (bottom, index);
    }

    if (params.editViewState == nullptr)
        return;

    auto& trackManager = *params.editViewState->trackManager;
    auto visible = [&trackManager] (Track* t) { return trackManager.isTrackVisible (*t); };
    auto validIndex = [&all] (int i) { return i >= 0 && i < all.size(); };

    switch (params.direction)
    {
        case 0:
            if (top < 1)
                return;

            if (! keep)
                manager.deselectAll();

            // Searches upwards from just above the topmost selected track for the nearest visible
            // one, stepping over hidden tracks. The old selection has been cleared by now unless
            // it is to be kept.
            for (int i = std::min (top, all.size()) - 1; i >= 0; --i)
                if (visible (all[i]))
                {
                    manager.select (all[i], keep);
                    break;
                }
            break;

        case 1:
            // With the last track of the edit selected there is nowhere to go, and returning
            // before deselectAll keeps the current selection.
            if (bottom == all.size() - 1)
                return;

            if (! keep)
                manager.deselectAll();

            for (int i = bottom + 1; i < all.size(); ++i)
                if (visible (all[i]))
                {
                    manager.select (all[i], keep);
                    break;
                }
            break;

        case 2:
            // Moves to the folder that holds the topmost selected track. A track at the top level
            // has no parent, and the selection then stays as it is.
            if (validIndex (top))
                if (auto* parent = all[top]->getParentTrack())
                    manager.select (parent, keep);
            break;

        case 3:
            if (validIndex (top))
                if (auto* folder = dynamic_cast<FolderTrack*> (all[top]))
                {
                    const auto subs = folder->findAllSubTracks (true);

                    if (! subs.isEmpty())
                    {
                        // A closed folder is opened before its first sub-track is selected, so
                        // that the selection doesn't land on a track that is out of sight. An
                        // empty folder is neither opened nor left.
                        if (! folder->expanded.get())
                            folder->setExpanded (true);

                        manager.select (subs.getFirst(), keep);
                    }
                }
            break;

        case 4:
            if (keep)
            {
                // When extending, nothing lies above the first track, so there is nothing to add.
                // The branch that doesn't extend has no such test, because it jumps to the top
                // from wherever the selection is.
                if (top < 1)
                    return;

                for (int i = std::min (top, all.size()) - 1; i >= 0; --i)
                    if (visible (all[i]) && isAudioOrFolder (all[i]))
                        manager.select (all[i], true);
            }
            else
            {
                manager.deselectAll();

                // The first visible audio or folder track: the edit's fixed tracks come
                // first in its list, so index 0 alone would never be one.
                for (auto* t : all)
                    if (visible (t) && isAudioOrFolder (t))
                    {
                        manager.select (t, false);
                        break;
                    }
            }
            break;

        case 5:
            if (keep)
            {
                // When extending, all visible audio and folder tracks below the lowest selected
                // one are added; hidden ones and other kinds are stepped over.
                for (int i = bottom + 1; i < all.size(); ++i)
                    if (visible (all[i]) && isAudioOrFolder (all[i]))
                        manager.select (all[i], true);
            }
            else
            {
                manager.deselectAll();

                for (int i = 1; i < all.size(); ++i)
                    if (visible (all[i]) && isAudioOrFolder (all[i]))
                        manager.select (all[i], false);
            }
            break;

        default:
            break;
    }
}

void TrackSelectableClass::keepSelectedObjectOnScreen (const SelectableList& selection)
{
    CRASH_TRACER;

    auto* first = selection.isEmpty() ? nullptr : dynamic_cast<Track*> (selection.getFirst());
    auto* app = QuorvelleApp::getApp();

    if (first == nullptr || app == nullptr)
        return;

    // The positions are indices in the edit's full track list, hidden tracks included, as this is
    // the list that top and bottom are counted in.
    const auto all = first->edit.getAllTracks (true);
    int top = 1000, bottom = 0;

    for (auto* t : getDistinctTracks (selection))
    {
        const int index = all.indexOf (t);
        top = std::min (top, index);
        bottom = std::max (bottom, index);
    }

    if (top >= 1000)
        return;

    // The edit must be open in a tab with both a view state and a strip window, otherwise nothing
    // scrolls. The current left and right times are passed back unchanged, so the request concerns
    // the vertical position.
    if (auto* tab = app->getWindowManager().findEditTabForEdit (&first->edit))
        if (auto* viewState = tab->getViewState())
            if (auto* strip = tab->getStripWindow())
                viewState->keepOnScreen (top, bottom, strip->getTrackAreaBounds().getHeight(),
                                         viewState->viewLeft.get(), viewState->viewRight.get());
}

//==============================================================================
juce::var TrackSelectableClass::getProperty (const GetPropertyParams& params)
{
    CRASH_TRACER;

    const auto& id = params.propertyID;
    const auto& selection = params.selection;

    // For these rows the first selected track speaks for the whole selection. If the first object
    // is not a track, or the row is not one of these, the checks further down still get their
    // turn.
    if (auto* t = selection.isEmpty() ? nullptr : dynamic_cast<Track*> (selection.getFirst()))
    {
        if (is (id, "Mute/Unmute"))     return t->isMuted (false);
        if (is (id, "Solo"))            return t->isSolo (false);
        if (is (id, "Solo Isolate"))    return t->isSoloIsolate (false);
        if (is (id, "Name"))            return t->getName();
        if (is (id, "Open/Close"))      return params.editViewState != nullptr && t->expanded.get();

        // Given as eight hex digits with alpha first, the form setProperty parses again: opaque
        // red reads "ffff0000".
        if (is (id, "Colour"))
            return juce::String::toHexString ((int) juce::Colour::fromString (t->colour.get()).getARGB());

        // Turns the stored form into readable text: "drum_kit|loud" becomes "drum kit, loud". The
        // underscores stand for spaces within a tag and the bars separate the tags.
        if (is (id, "Tags"))
            return t->tagsProperty.get().replace ("_", " ").replace ("|", ", ");
    }

    const int n = selection.size();

    if (is (id, "Freeze Track"))
    {
        // The label follows the same majority test that freezeOrUnfreeze uses, so it names what a
        // click will do. The freeze label alone carries the "<p>" suffix; freezing goes on to a
        // menu, while unfreezing happens at once.
        if (areMostSelectedTracksFrozen (selection))
            return n < 2 ? TRANS("Unfreeze Track") : TRANS("Unfreeze Tracks");

        return (n < 2 ? TRANS("Freeze Track") : TRANS("Freeze Tracks")) + "<p>";
    }

    if (is (id, "Image"))
    {
        bool any = false;
        return getCommonTrackImage (selection, any);
    }

    if (is (id, "Comp Group"))
    {
        const auto audio = directlySelectedAudioTracks (selection);
        // -1 stands for no group and is also what remains when no audio track is selected. The
        // first track's group is the reference, and one track that differs turns the text into the
        // one for multiple groups.
        int group = -1;
        bool same = true;

        if (! audio.isEmpty())
        {
            group = audio.getFirst()->compGroup.get();

            for (auto* a : audio)
                same = same && a->compGroup.get() == group;
        }

        if (! same)
            return "<" + TRANS("Multiple Groups") + ">";

        // A row asked before it is on screen has no edit of its own yet: the tracks know theirs.
        auto* edit = params.edit != nullptr ? params.edit
                                            : (audio.isEmpty() ? nullptr : &audio.getFirst()->edit);

        if (edit != nullptr)
            return edit->getTrackCompManager().getCompName (group);

        return "<" + TRANS("None") + ">";
    }

    if (is (id, "submixLabel"))
        return TRANS("One or more tracks are part of a sub-mix so have no direct destination");

    if (is (id, "Render Track<p>"))
        return (n < 2 ? TRANS("Render Track") : TRANS("Render Tracks")) + "<p>";

    if (is (id, "Delete"))
        return TRANS("Delete Track");

    return {};
}

//==============================================================================
void TrackSelectableClass::setProperty (const SetPropertyParams& params)
{
    CRASH_TRACER;

    // Both pointers are dereferenced below without further checks, in this method and in
    // showCompGroupMenu, so this test guards them all.
    if (params.edit == nullptr || params.editViewState == nullptr)
        return;

    const auto tracks = getDistinctTracks (params.selection);

    if (tracks.isEmpty())
        return;

    auto& edit = *params.edit;
    auto& viewState = *params.editViewState;
    const auto& id = params.propertyID;
    // The value is read both as text and as a flag up front; each branch uses the one that suits
    // its row, and the buttons use neither.
    const auto text = params.value.toString();
    const bool flag = (bool) params.value;

    if (is (id, "Name"))
    {
        for (auto* t : tracks)
            t->setName (text);
    }
    else if (is (id, "Delete"))
    {
        // What the Delete key does with the selected tracks: one undo step.
        edit.restartUndoTransactionTimer();
        // After this call the pointers in tracks may refer to deleted objects. The branch is the
        // last thing that happens in the method, and nothing that uses tracks should be added
        // after the chain.
        deleteSelected (params.selection, false);
    }
    else if (is (id, "Unfolder"))
    {
        unfolder (tracks, edit);
    }
    else if (is (id, "Insert New Tracks<p>"))
    {
        showInsertTracksMenu (edit, viewState, findSelectionManagerFor (&viewState));
    }
    else if (is (id, "Open/Close"))
    {
        for (auto* t : tracks)
            t->setExpanded (flag);
    }
    else if (is (id, "Shrink") || is (id, "Grow"))
    {
        for (auto* t : tracks)
        {
            if (is (id, "Shrink"))
                viewState.trackManager->decreaseTrackHeight (*t);
            else
                viewState.trackManager->increaseTrackHeight (*t);
        }
    }
    else if (is (id, "Colour"))
    {
        const auto colour = juce::Colour::fromString (text);

        // Compares parsed colours, not strings, so "FFFF0000" and "ffff0000" count as equal.
        // Tracks that already have the colour are not written to.
        for (auto* t : tracks)
            if (juce::Colour::fromString (t->colour.get()) != colour)
                t->colour = colour.toString();
    }
    else if (is (id, "Tags"))
    {
        for (auto* t : tracks)
            t->setTags (text);
    }
    else if (is (id, "Mute/Unmute"))
    {
        for (auto* t : tracks)
            t->setMute (flag);
    }
    else if (is (id, "Solo"))
    {
        for (auto* t : tracks)
            t->setSolo (flag);
    }
    else if (is (id, "Solo Isolate"))
    {
        for (auto* t : tracks)
            t->setSoloIsolate (flag);
    }
    else if (is (id, "Mute/Unmute All Plugins"))
    {
        // Reaches into selected folders as well. Each track is flipped according to its own state,
        // so no common on or off value is passed.
        for (auto* a : getSelectedAudioTracks (params.selection))
            a->flipAllFiltersEnablement();
    }
    else if (is (id, "Freeze Track"))
    {
        freezeOrUnfreeze (params.selection, edit);
    }
    else if (is (id, "Render Track<p>"))
    {
        renderSelectedTracks (params.selection, viewState);
    }
    else if (is (id, "Insert into Tracks<p>"))
    {
        showInsertIntoMenu (tracks, edit, viewState);
    }
    else if (is (id, "Select All Clips in Track"))
    {
        selectClipsOfSubTracks (tracks, findSelectionManagerFor (&viewState));
    }
    else if (is (id, "Comp Group"))
    {
        showCompGroupMenu (params);
    }
    else if (is (id, "Delete Marked Region<p>"))
    {
        showDeleteRegionMenu (edit, viewState);
    }
    else if (is (id, "Create Folder Containing") || is (id, "Create Submix Containing"))
    {
        createFolderContaining (tracks, edit, findSelectionManagerFor (&viewState), is (id, "Create Submix Containing"));
    }
    else if (is (id, "Ghost Tracks<p>"))
    {
        showGhostTracksMenu (params.selection);
    }
    else if (is (id, "Create Preset<p>"))
    {
        // A preset is made from one track, so the command does nothing for a larger selection. A
        // dismissed menu returns 0 and nothing is saved.
        if (tracks.size() == 1)
        {
            juce::PopupMenu menu;
            showTrackPresetMenu (menu);

            if (const int chosen = UIInteraction::showPopupMenu (menu))
            {
                // The library is shared: it is made if nobody holds it yet and goes away again
                // with its last holder.
                juce::SharedResourcePointer<PresetLibrary> library;
                saveTrackPreset (*library, *tracks.getFirst(), chosen);
            }
        }
    }
    else if (is (id, "Image"))
    {
        edit.restartUndoTransactionTimer();

        for (int i = tracks.size(); --i >= 0;)
            tracks[i]->setTrackImage (text);
    }
}

//==============================================================================
void TrackSelectableClass::freezeOrUnfreeze (const SelectableList& selection, Edit& edit)
{
    // Includes the audio tracks inside selected folders, so freezing a folder acts on its
    // contents.
    const auto audio = getSelectedAudioTracks (selection);

    if (areMostSelectedTracksFrozen (selection))
    {
        for (auto* a : audio)
        {
            // Both kinds are cleared because the majority test counts a freeze of any kind and
            // doesn't say which one a track has. Unfreezing needs no menu and no suspension
            // object.
            a->setFrozen (false, Track::individualFreeze);
            a->setFrozen (false, Track::groupFreeze);
        }

        return;
    }

    const bool several = selection.size() >= 2;
    juce::PopupMenu m;
    addItemWithShortcut (m, several ? TRANS("Freeze the selected tracks together") : TRANS("Freeze the entire track contents"), 1, 0, nullptr);
    addItemWithShortcut (m, several ? TRANS("Freeze each track with a freeze point") : TRANS("Freeze the track with a freeze point"), 2, 0, nullptr);

    const int result = showMenuAtButtonUnderMouse (m);

    // Covers a dismissed menu. Returning here, before the suspension is made, means that
    // cancelling does not interrupt playback.
    if (result != 1 && result != 2)
        return;

    // The two kinds exclude each other here: the chosen one is set and the other one is taken off
    // first. Choice 1 gives a group freeze, choice 2 an individual one.
    const int kind = result == 1 ? Track::groupFreeze : Track::individualFreeze;
    const int other = result == 1 ? Track::individualFreeze : Track::groupFreeze;

    // Made after the menu has closed, so playback isn't held up while the user decides. It lasts
    // to the end of the method and so covers all the tracks in one go.
    const ScopedPlaybackSuspension suspension (edit);

    for (auto* a : audio)
    {
        if (a->isFrozen (other))
            a->setFrozen (false, other);

        // A rebuild the edit still owes runs now, before the next track changes state.
        if (edit.isRestartPending() && edit.transportHooks.rebuildGraph)
            edit.transportHooks.rebuildGraph();

        a->setFrozen (true, kind);
    }
}

//==============================================================================
juce::PopupMenu TrackSelectableClass::buildTrackCompMenu (juce::PopupMenu m, EditViewState& viewState)
{
    // The IDs 3 and 4 are read back by applyTrackCompMenuResult. The menu is also nested inside
    // the comp group menu, so they must not clash with the IDs used there (1, 2, 5 to 8, and 1000
    // upwards).
    addItemWithShortcut (m, TRANS("Show track comps"), 3, 0, nullptr, true, {}, viewState.trackCompsVisible.get());
    addItemWithShortcut (m, TRANS("Edit track comps"), 4, 0, nullptr, true, {}, viewState.trackCompsEditable.get());
    return m;
}

void TrackSelectableClass::applyTrackCompMenuResult (EditViewState& viewState, int result)
{
    // Results other than 3 and 4 are ignored, so a caller may pass on whatever the menu returned.
    if (result == 3)
    {
        viewState.trackCompsVisible = ! viewState.trackCompsVisible.get();
    }
    else if (result == 4)
    {
        viewState.trackCompsEditable = ! viewState.trackCompsEditable.get();

        // Editing needs the comps in sight, so switching editing on also shows them. Switching it
        // off leaves them visible.
        if (viewState.trackCompsEditable.get() && ! viewState.trackCompsVisible.get())
            viewState.trackCompsVisible = true;
    }
}

juce::String TrackSelectableClass::getProposedCompGroupName (const TrackCompManager& comps, bool adding, int group)
{
    // A new group is numbered one past the current count: with 2 groups the suggestion is "Comp
    // Group 3". For renaming, the present name is offered as the starting text.
    return adding ? TRANS("Comp Group") + " " + juce::String (comps.getNumGroups() + 1)
                  : comps.getCompName (group);
}

void TrackSelectableClass::nameCompGroup (const juce::Array<AudioTrack*>& tracks, bool adding, int group,
                                          const juce::String& name)
{
    // An empty name counts as a cancelled entry: no group is added or renamed.
    if (name.isEmpty() || tracks.isEmpty())
        return;

    auto& comps = tracks.getFirst()->edit.getTrackCompManager();

    if (adding)
    {
        // The new group's index is what ties the tracks to it. A negative index means there is
        // nothing to join, and the tracks keep the group they had.
        const int index = comps.addGroup (name);

        if (index >= 0)
            for (auto* a : tracks)
                if (a->compGroup.get() != index)
                    a->compGroup = index;
    }
    else if (group >= 0 && group < comps.getNumGroups())
    {
        // The range test turns away -1, the value of a track without a group, as well as an index
        // beyond the last group.
        comps.setCompName (group, name);
    }

    refreshPanelsOf (tracks);
}

void TrackSelectableClass::showCompGroupMenu (const SetPropertyParams& params)
{
    // The row sends this value when its browse button is used; other values are not for this menu
    // and are ignored.
    if (params.value.toString() != "$browse")
        return;

    const auto audio = directlySelectedAudioTracks (params.selection);

    if (audio.isEmpty())
        return;

    auto& edit = *params.edit;
    auto& comps = edit.getTrackCompManager();
    // The first selected audio track's group is the one that render, rename and remove act on,
    // even when the other tracks belong to different groups.
    const int group = audio.getFirst()->compGroup.get();
    bool allSame = true;

    for (auto* a : audio)
        allSame = allSame && a->compGroup.get() == group;

    juce::PopupMenu m;
    m.addSubMenu (TRANS("Show Editor"), buildTrackCompMenu ({}, *params.editViewState));

    // Rendering is offered only when the selected tracks agree on their group, as otherwise it
    // would be unclear which comp is meant.
    if (allSame)
    {
        juce::PopupMenu render;
        addItemWithShortcut (render, TRANS("Render and replace comp group"), 1, 0, nullptr);
        addItemWithShortcut (render, TRANS("Render comp group to a new track"), 2, 0, nullptr);
        m.addSubMenu (TRANS("Render Comp"), render);
    }

    m.addSeparator();
    addItemWithShortcut (m, TRANS("Add group"), 5, 0, nullptr);
    addItemWithShortcut (m, TRANS("Rename group"), 6, 0, nullptr);
    addItemWithShortcut (m, TRANS("Remove group"), 7, 0, nullptr);
    m.addSeparator();
    addItemWithShortcut (m, noneText(), 8, 0, nullptr, true, {}, allSame && group == -1);
    m.addSeparator();

    const auto names = comps.getCompNames();

    // Group IDs start at 1000 to stay clear of the fixed entries: the third group has index 2 and
    // ID 1002. A tick is shown only if all selected tracks share that group.
    for (int i = 0; i < names.size(); ++i)
        addItemWithShortcut (m, names[i], 1000 + i, 0, nullptr, true, {}, allSame && group == i);

    const int result = showMenuAtButtonUnderMouse (m);

    // Writes only where the index differs, so tracks that are already in the group cause no
    // property change.
    auto setGroup = [&audio] (int index)
    {
        for (auto* a : audio)
            if (a->compGroup.get() != index)
                a->compGroup = index;
    };

    if (result == 1 || result == 2)
    {
        // A failure with a message is told; the check of the tracks tells its own.
        if (group >= 0 && group < comps.getNumGroups())
            if (const auto rendered = renderCompGroup (*params.editViewState, group, result == 1);
                rendered.failed() && rendered.getErrorMessage().isNotEmpty())
                showBubbleMessageError (rendered.getErrorMessage());
    }
    else if (result == 3 || result == 4)
    {
        applyTrackCompMenuResult (*params.editViewState, result);
    }
    else if (result == 5 || result == 6)
    {
        // The name box measures itself against a display: without one (a headless run)
        // the question goes unanswered, as if cancelled.
        if (! UIInteraction::canShowWindows())
            return;

        const bool adding = result == 5;
        std::unique_ptr<juce::AlertWindow> w (createAlertWindowWithLookAndFeel (TRANS("Comp Group Name"),
                                                                                TRANS("Enter a name for the comp group") + ":",
                                                                                juce::MessageBoxIconType::InfoIcon, nullptr));
        w->addTextEditor ("name", getProposedCompGroupName (comps, adding, group), {});
        w->addButton (TRANS("OK"), 1, juce::KeyPress (juce::KeyPress::returnKey));
        w->addButton (TRANS("Cancel"), 2, juce::KeyPress (juce::KeyPress::escapeKey));

        if (UIInteraction::runModalDialog (*w) == 1)
            nameCompGroup (audio, adding, group, w->getTextEditorContents ("name"));
    }
    else if (result == 7)
    {
        // The question is asked first and the index is checked afterwards, so agreeing while the
        // first track has no group (-1) removes nothing. The panels are refreshed whatever the
        // answer was.
        if (UIInteraction::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, TRANS("Delete Track Comp"),
                                            TRANS("Are you sure you want to remove this comp group?") + "\r\n"
                                              + TRANS("This will also apply to any other tracks that are part of this group."),
                                            TRANS("Delete"), {})
             && group >= 0 && group < comps.getNumGroups())
            comps.removeGroup (group);

        refreshPanelsOf (audio);
    }
    else if (result == 8)
    {
        setGroup (-1);
        refreshPanelsOf (audio);
    }
    else if (result >= 1000)
    {
        // Subtracting 1000 gives the group index back. It is compared with the current number of
        // groups, so an index past the end is never written to the tracks.
        if (result - 1000 < comps.getNumGroups())
            setGroup (result - 1000);

        refreshPanelsOf (audio);
    }
}

//==============================================================================
namespace
{
    /** The tracks with the unmuted sub-tracks of each folder among them, as found. */
    juce::Array<Track*> withUnmutedSubTracks (const juce::Array<Track*>& tracks)
    {
        // The result is a copy, so appending to it doesn't disturb the loop over the original.
        // Muted sub-tracks are left out, while a track that was passed in directly stays in the
        // list even if it is muted.
        auto list = tracks;

        for (auto* t : tracks)
            if (dynamic_cast<FolderTrack*> (t) != nullptr)
                for (auto* sub : t->findAllSubTracks (true))
                    if (! sub->isMuted (true))
                        list.add (sub);

        return list;
    }

    juce::Array<ProjectItemID> idsOf (const juce::Array<Track*>& tracks)
    {
        // Each ID is listed once, since a track selected together with its folder can occur twice
        // in the list passed in.
        juce::Array<ProjectItemID> ids;

        for (auto* t : tracks)
            ids.addIfNotAlreadyThere (t->itemID);

        return ids;
    }

    /** Runs the Render dialog for a track render and puts what it made into the edit. */
    void runTrackRender (EditViewState& viewState, GeneralExporter::RenderRequest& request,
                         const juce::String& name, juce::Range<double> range)
    {
        // The request must already have its options set, because they are dereferenced straight
        // away. The flag below goes with the last step of this function, which puts the result
        // into the edit itself.
        auto& options = *request.options;
        request.callerAppliesRender = true;
        request.keptOptions.addIfNotAlreadyThere ("renderOptions");
        options.destFile = getNewRenderFileFor (viewState.edit, options, name);
        options.getHash();

        GeneralExporter::showExporter (viewState, true, &request);

        // With no rendered item, as after a cancelled dialog, the edit is not changed. An empty
        // range together with the marked region option means the view's marked region, read after
        // the dialog has closed; a range that is not empty is used as it stands.
        if (auto item = request.renderedItems.getFirst())
            applyRenderAndAddToLibrary (options, viewState, item.get(),
                                        range.isEmpty() && options.markedRegion.get() ? viewState.getMarkedRegion() : range);
    }
}

void TrackSelectableClass::renderSelectedTracks (const SelectableList& selection, EditViewState& viewState)
{
    const auto list = withUnmutedSubTracks (getDistinctTracks (selection));

    // The check shows its own message, or asks whether to render tracks without clips.
    if (list.isEmpty() || ! checkTracksCanBeRendered (list, viewState.getMarkedRegion()))
        return;

    // The menu comes after the check, so the user is not asked where the result should go when the
    // tracks can't be rendered anyway.
    juce::PopupMenu m;
    addItemWithShortcut (m, TRANS("Render to a new track"), 1, 0, nullptr);
    addItemWithShortcut (m, TRANS("Render replacing current track"), 2, 0, nullptr);
    const int choice = showMenuAtButtonUnderMouse (m);

    if (choice == 0)
        return;

    GeneralExporter::RenderRequest request;
    request.options = RenderOptions::forTrackRender (list, choice == 2 ? RenderOptions::replaceTrack : RenderOptions::addTrack);
    // The empty range leaves it to the options whether the marked region applies. The new file
    // takes its name from the first track in the list.
    runTrackRender (viewState, request, list.getFirst()->getName(), {});
}

juce::Result TrackSelectableClass::renderCompGroup (EditViewState& viewState, int group, bool replace)
{
    const ScopedCrashTrace trace (__FILE__, "renderTracks", __LINE__);
    auto& edit = viewState.edit;

    juce::Array<Track*> inComp;

    // The tracks come from the group itself and not from the selection, so the whole comp is
    // rendered even if just one of its tracks is selected.
    for (auto* a : TrackCompManager::getTracksInComp (edit, group))
        inComp.add (a);

    const auto list = withUnmutedSubTracks (inComp);
    auto* comp = edit.getTrackCompManager().getTrackComp (group);

    if (list.isEmpty() || comp == nullptr)
        return juce::Result::fail (TRANS("No valid tracks to render"));

    // The user's marks are remembered because the render below borrows the marked region. The
    // returns above and just below happen before it is changed, so they have nothing to restore.
    const auto markedBefore = juce::Range<double> (viewState.markIn.get(), viewState.markOut.get());

    if (! checkTracksCanBeRendered (list, markedBefore))
        return juce::Result::fail ({});

    GeneralExporter::RenderRequest request;
    request.options = RenderOptions::forTrackRender (list, replace ? RenderOptions::replaceTrack : RenderOptions::addTrack);
    auto& options = *request.options;
    options.updateForFormat();
    options.setSampleRate (getDeviceRenderRate());
    options.bitDepth = 16;
    options.tailLengthSeconds = Renderer::getMaximumTailLength (list, idsOf (list), false);
    options.usePlugins = false;
    options.markedRegion = true;
    request.keptOptions = { "renderSampleRate", "renderBitDepth", "renderFilter", "renderMarkedRegion" };

    const auto range = comp->getTimeRange();
    // The exporter is given the marked region option, so the marks are set to the span of the comp
    // while the dialog runs. The same range is passed on, which places the result there and not at
    // the user's marks.
    viewState.setMarkedRegion (range.getStart(), range.getEnd());

    runTrackRender (viewState, request, edit.getTrackCompManager().getCompName (group), range);

    // Puts the user's marks back once the result has been applied; doing it earlier would change
    // the region the dialog works with.
    viewState.setMarkedRegion (markedBefore.getStart(), markedBefore.getEnd());
    return juce::Result::ok();
}

//==============================================================================
bool TrackSelectableClass::areAllOfSameClass (const SelectableList& selection)
{
    // typeid on the objects compares their exact run-time classes, so a derived class counts as
    // different from its base. The null test comes first, so a null first object gives false
    // before it is dereferenced. An empty selection gives true.
    for (auto* s : selection)
        if (s == nullptr || typeid (*s) != typeid (*selection.getFirst()))
            return false;

    return true;
}

namespace
{
    void addButton (UIPropertySet& set, const char* id, const juce::String& tip, int style, int x, int y, int w)
    {
        set.addButtonProperty (PropertyID (id), tip, style, x, y, w);
    }

    bool isAudioOnlySelection (const SelectableList& selection)
    {
        // The empty case is ruled out first because areAllOfSameClass accepts an empty list. After
        // that, one audio track at the front and equal classes mean that all of them are audio
        // tracks.
        return ! selection.isEmpty() && dynamic_cast<AudioTrack*> (selection.getFirst()) != nullptr
                 && TrackSelectableClass::areAllOfSameClass (selection);
    }

    const char* freezeTooltipPlural = "Freezes/unfreezes all the selected tracks (freezing some tracks improves performance when there are lots of tracks in use)";
}

void TrackSelectableClass::addFreezeOnlyProperty (UIPropertySet& set, int width)
{
    addButton (set, "Freeze Track", TRANS(freezeTooltipPlural) + "$freezetracks", 3, 0, 0, width);
}

void TrackSelectableClass::addDefaultProperties (UIPropertySet& set, const SelectableList& selection)
{
    CRASH_TRACER;

    // The rows sit in three columns that start at x 0, 12 and 22. Some cells are left free here
    // for the folder panel to fill: row 4 of the first column for Open/Close and row 2 of the
    // third for Unfolder. New rows have to keep clear of them.
    const bool audioOnly = isAudioOnlySelection (selection);
    const bool single = selection.size() == 1;
    const auto shrinkGrow = juce::String ("$shrinkgrowtracks");

    set.addProperty (new StringPropertyComp (PropertyID ("Name"), single ? TRANS("Name of the track") : TRANS("Rename all the selected tracks"),
                                             selection, false, false, 2.0f), 0, 0, 12, 1);
    set.addToggleButtonProperty (PropertyID ("Mute/Unmute"), TRANS("Mute all the selected tracks"), 3, 0, 1, 4);
    set.addToggleButtonProperty (PropertyID ("Solo"), TRANS("Solo all the selected tracks"), 3, 4, 1, 4);
    set.addToggleButtonProperty (PropertyID ("Solo Isolate"), TRANS("Solo-isolate all the selected tracks"), 3, 8, 1, 4);
    addButton (set, "Mute/Unmute All Plugins", TRANS("Mutes or un-mutes all the plugins in this track"), 3, 0, 2, 12);
    addButton (set, "Shrink", TRANS("Shrinks the height of the selected tracks") + shrinkGrow, 3, 0, 3, 6);
    addButton (set, "Grow", TRANS("Expands the height of the selected tracks") + shrinkGrow, 3, 6, 3, 6);

    // New tracks are inserted relative to one track, so the button is missing when several are
    // selected.
    if (single)
        addButton (set, "Insert New Tracks<p>", TRANS("Inserts a new track before this one"), 3, 0, 5, 12);

    addButton (set, "Create Submix Containing", TRANS("Create a submix track containing selected tracks"), 3, 0, 6, 12);
    addButton (set, "Create Folder Containing", TRANS("Create a folder track containing selected tracks"), 3, 0, 7, 12);
    addButton (set, "Select All Clips in Track", TRANS("Select all clips in the track"), 3, 12, 0, 10);
    addButton (set, "Insert into Tracks<p>", TRANS("Inserts a gap or the clipboard contents into the selected tracks"), 3, 12, 1, 10);

    if (audioOnly)
    {
        set.addProperty (new FilePropertyComp (PropertyID ("Comp Group"), TRANS("Choose the comp group for these tracks"),
                                               selection, false, 3.0f), 12, 2, 10, 1);
        set.addProperty (new StringPropertyComp (PropertyID ("Tags"), TRANS("Edit the tags for these tracks"),
                                                 selection, false, false, 3.0f), 12, 3, 10, 1);
    }

    addButton (set, "Freeze Track", (single ? TRANS("Freeze/unfreeze this track (freezing a group of tracks will improve playback performance)")
                                            : TRANS(freezeTooltipPlural)) + "$freezetracks", 1, 12, 4, 10);

    addButton (set, "Render Track<p>",
                          (single ? TRANS("Renders the selected track, and optionally replaces it with the rendered version")
                                  : TRANS("Renders all the audio clips in the selected tracks, and optionally replaces them with the rendered version"))
                            + "$rendertrackbutton", 2, 12, 5, 10);
    addButton (set, "Delete Marked Region<p>", TRANS("Options for deleting the marked region of the selected tracks"), 2, 12, 6, 10);
    addButton (set, "Delete", single ? TRANS("Delete this track") : TRANS("Delete all the selected tracks"), 2, 12, 7, 10);

    // One track inside a submix is enough to replace the output chooser with a line of text,
    // because that track has no destination of its own to set. Both take up the same two rows.
    bool inSubmix = false;

    for (auto* t : getDistinctTracks (selection))
        if (t->isPartOfSubmix())
        {
            inSubmix = true;
            break;
        }

    if (inSubmix)
        set.addTextProperty (PropertyID ("submixLabel"), {}, 22, 0, 10, 0.0f, 2,
                             juce::Colours::transparentBlack, schemeColours.schemeTextColour);
    else
        set.addProperty (new TrackOutputComp (selection), 22, 0, 10, 2);

    // Matches setProperty, which makes a preset only when exactly one track is selected.
    if (audioOnly && single)
        addButton (set, "Create Preset<p>", TRANS("Create a preset from the selected items"), 3, 22, 3, 10);

    if (audioOnly)
        addButton (set, "Ghost Tracks<p>", TRANS("Select the tracks to display behind this one"), 3, 22, 4, 10);

    set.addProperty (new HuePropertyComp (PropertyID ("Colour"), TRANS("Changes the colour of this track"), selection, true, 2.5f),
                     22, 5, 10, 1);
    set.addProperty (new TrackImagePropertyComp (selection), 22, 6, 10, 2);
}

//==============================================================================
namespace
{
    template <typename... Classes>
    bool isOneOf (const SelectableClass* c)
    {
        // The fold joins one cast per listed class with "or". A null pointer fails every cast and
        // gives false.
        return ((dynamic_cast<const Classes*> (c) != nullptr) || ...);
    }
}

bool FolderTrackSelectableClass::canClassesBeSelectedTogether (const SelectableClass* other)
{
    return isOneOf<FolderTrackSelectableClass, AudioTrackSelectableClass, AutomationTrackSelectableClass> (other);
}

UIPropertySet FolderTrackSelectableClass::createPropertySet (const SelectableList& selection)
{
    UIPropertySet set (selection);

    // While any selected track is frozen the panel shrinks to the freeze button, so the other
    // edits are not offered until the tracks are unfrozen.
    if (isAnySelectedTrackFrozen (selection, Track::anyFreeze))
    {
        addFreezeOnlyProperty (set, 12);
        return set;
    }

    addDefaultProperties (set, selection);

    // A selection of mixed track classes stops at the shared rows, since what follows is meant for
    // folders.
    if (selection.size() >= 2 && ! areAllOfSameClass (selection))
        return set;

    if (areAllSelectedAudioTracksInFolders (selection))
        addButton (set, "Unfolder", {}, 3, 22, 2, 10);

    // Opening and closing is tied to a single folder, as the button shows the state of the first
    // selected track.
    if (selection.size() == 1)
        set.addToggleButtonProperty (PropertyID ("Open/Close"), TRANS("Expands or contracts this track"), 3, 0, 4, 12);

    return set;
}

//==============================================================================
UIPropertySet MarkerTrackSelectableClass::createPropertySet (const SelectableList& selection)
{
    UIPropertySet set (selection);
    const auto shrinkGrow = juce::String ("$shrinkgrowtracks");

    set.addToggleButtonProperty (PropertyID ("Use a single track for all types of marker"), {}, 3, 0, 0, 14);
    addButton (set, "Shrink", TRANS("Shrinks the height of the selected tracks") + shrinkGrow, 3, 0, 5, 5);
    addButton (set, "Grow", TRANS("Expands the height of the selected tracks") + shrinkGrow, 3, 5, 5, 5);

    if (auto* track = selection.isEmpty() ? nullptr : dynamic_cast<MarkerTrack*> (selection.getFirst()))
    {
        // A track of the general marker type offers both kinds of marker. A bars and beats track
        // offers only the first, and a timecode track only the second.
        if (track->type == Track::markerTrack || track->type == Track::barsBeatsMarkerTrack)
            addButton (set, "New Bars & Beats Marker", {}, 3, 0, 6, 10);

        if (track->type == Track::markerTrack || track->type == Track::timecodeMarkerTrack)
            addButton (set, "New Absolute TC Marker", {}, 3, 0, 7, 10);
    }

    return set;
}

void MarkerTrackSelectableClass::setProperty (const SetPropertyParams& params)
{
    auto* track = params.selection.isEmpty() ? nullptr : dynamic_cast<MarkerTrack*> (params.selection.getFirst());

    if (track != nullptr && params.editViewState != nullptr)
    {
        auto& viewState = *params.editViewState;
        const auto& id = params.propertyID;

        if (is (id, "Use a single track for all types of marker"))
        {
            // Mode 0 is the single track for all markers. The button goes from 0 to 1 and from any
            // other mode back to 0, so it also leads out of the hidden mode 2.
            setMarkerMode (viewState, viewState.markerMode.get() == 0 ? 1 : 0);
        }
        else if (is (id, "Hidden"))
        {
            setMarkerMode (viewState, 2);
        }
        else if (is (id, "New Bars & Beats Marker") || is (id, "New Absolute TC Marker"))
        {
            // Both buttons insert the same kind of clip; the absolute variant differs just in the
            // sync type set afterwards. The insertion can yield null, which is checked before that
            // step.
            auto* clip = insertClipAtNewPosition (*track, viewState, TrackItem::Type::marker,
                                                  findSelectionManagerFor (&viewState));

            if (clip != nullptr && is (id, "New Absolute TC Marker"))
            {
                // A marker clip is also told the current marker mode along with its sync type;
                // another kind of clip takes the sync type alone.
                if (auto* marker = dynamic_cast<MarkerClip*> (clip))
                    marker->setSyncType (Clip::syncAbsolute, viewState.markerMode.get());
                else
                    clip->setSyncType (Clip::syncAbsolute);
            }
        }
    }

    // Reached after the marker rows too, not just for unknown ones. The shared method has no
    // branch for the marker IDs, so each action is carried out once, and Shrink and Grow are
    // handled there.
    TrackSelectableClass::setProperty (params);
}

juce::var MarkerTrackSelectableClass::getProperty (const GetPropertyParams& params)
{
    if (params.editViewState != nullptr)
    {
        if (is (params.propertyID, "Use a single track for all types of marker"))
            return params.editViewState->markerMode.get() == 0;

        if (is (params.propertyID, "Hidden"))
            return params.editViewState->markerMode.get() == 2;
    }

    return TrackSelectableClass::getProperty (params);
}

//==============================================================================
bool AutomationTrackSelectableClass::canClassesBeSelectedTogether (const SelectableClass* other)
{
    return isOneOf<AutomationTrackSelectableClass, FolderTrackSelectableClass, AudioTrackSelectableClass> (other);
}

UIPropertySet AutomationTrackSelectableClass::createPropertySet (const SelectableList& selection)
{
    UIPropertySet set (selection);
    bool anyAutomation = false;

    for (auto* s : selection)
        anyAutomation = anyAutomation || dynamic_cast<AutomationTrack*> (s) != nullptr;

    // The short panel needs a selection of automation tracks alone. Since all objects must share a
    // class, finding one automation track proves that the rest are too; anything else gets the
    // shared rows.
    if (! areAllOfSameClass (selection) || ! anyAutomation)
    {
        addDefaultProperties (set, selection);
        return set;
    }

    if (selection.size() == 1)
        addButton (set, "Select Automated Parameter", TRANS("Selects the parameter to show on this track"), 3, 0, 0, 12);

    set.addProperty (new StringPropertyComp (PropertyID ("Tags"), TRANS("Edit the tags for these tracks"),
                                             selection, false, false, 2.0f), 12, 6, 10, 1);
    set.addProperty (new HuePropertyComp (PropertyID ("Colour"), TRANS("Changes the colour of this track"), selection, true, 2.5f),
                     12, 7, 10, 1);
    addButton (set, "Delete", selection.size() == 1 ? TRANS("Delete this track") : TRANS("Delete all the selected tracks"),
               2, 22, 7, 10);
    return set;
}

Track* AutomationTrackSelectableClass::findOwnerTrack (AutomationTrack& track)
{
    const auto isOwnerKind = [] (Track* t) { return t != nullptr && (t->type == Track::audioTrack || t->type == Track::folderTrack); };
    auto* parent = track.getParentTrack();

    // The direct parent wins when it is an audio or folder track, and the search through the list
    // is only needed when it is not.
    if (isOwnerKind (parent))
        return parent;

    // The nearest audio or folder track above it in the edit's list, from the one
    // directly above.
    const auto all = track.edit.getAllTracks (true);

    // The index is lowered before its first use, so the track itself is not examined. If it is
    // missing from the list, indexOf gives -1 and the loop doesn't run.
    for (int i = all.indexOf (&track); --i >= 0;)
        if (isOwnerKind (all.getUnchecked (i)))
            return all.getUnchecked (i);

    // With no audio or folder track above it, the parent is returned as it is, which may be null
    // or a track of another kind.
    return parent;
}

void AutomationTrackSelectableClass::setProperty (const SetPropertyParams& params)
{
    if (is (params.propertyID, "Select Automated Parameter"))
    {
        auto* track = params.selection.isEmpty() ? nullptr : dynamic_cast<AutomationTrack*> (params.selection.getFirst());

        if (track == nullptr)
            return;

        // The manager is looked up by the selected track rather than by the view, and stays null
        // when there is no view state. The menu is opened either way.
        auto* manager = params.editViewState != nullptr ? SelectionManager::findSelectionManagerContaining (track) : nullptr;
        showAutomationMenu (*track, manager, findOwnerTrack (*track), false);
        return;
    }

    TrackSelectableClass::setProperty (params);
}

juce::var AutomationTrackSelectableClass::getProperty (const GetPropertyParams& params)
{
    if (is (params.propertyID, "Render Track<p>"))
        return (params.selection.size() < 2 ? TRANS("Render Track") : TRANS("Render Tracks")) + "<p>";

    // The translated label gets the "<p>" suffix because this button opens a menu, like the others
    // that carry it.
    if (is (params.propertyID, "Select Automated Parameter"))
        return translateLabel (params.propertyID) + "<p>";

    return TrackSelectableClass::getProperty (params);
}

//==============================================================================
UIPropertySet TempoTrackSelectableClass::createPropertySet (const SelectableList& selection)
{
    UIPropertySet set (selection);
    const auto shrinkGrow = juce::String ("$shrinkgrowtracks");

    addButton (set, "New Tempo Change", {}, 3, 0, 0, 10);
    addButton (set, "New Time Signature Change", {}, 3, 0, 1, 10);
    addButton (set, "New Key Change", {}, 3, 0, 2, 10);
    addButton (set, "Shrink", TRANS("Shrinks the height of the selected tracks") + shrinkGrow, 3, 0, 6, 5);
    addButton (set, "Grow", TRANS("Expands the height of the selected tracks") + shrinkGrow, 3, 5, 6, 5);
    return set;
}

void TempoTrackSelectableClass::setProperty (const SetPropertyParams& params)
{
    const auto& id = params.propertyID;

    // The insert buttons run the application's commands, so they do the same as the matching
    // shortcuts or menu entries and need neither the selection nor the edit from params. The
    // remaining rows, Shrink and Grow, go to the shared method.
    if (is (id, "New Tempo Change"))
        TrackViewHelpers::invokeCommand (insertTempoChangeCommand);
    else if (is (id, "New Key Change"))
        TrackViewHelpers::invokeCommand (insertKeyChangeCommand);
    else if (is (id, "New Time Signature Change"))
        TrackViewHelpers::invokeCommand (insertTimeSigCommand);
    else
        TrackSelectableClass::setProperty (params);
}

