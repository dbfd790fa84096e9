// The panel of audio tracks: its own rows and actions on top of the shared track panel.

#include "AudioTrackPropertyPanel.h"
#include "../edit/TrackComponent.h"
#include "../widgets/MenuHelpers.h"

#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_ClipInsertion.h>
#include <quorvelle_engine/model/tracks/quorvelle_FolderTrack.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

using namespace quorvelle_engine;

// Builds the property rows for selected audio tracks and carries out the button presses that come
// back from them. createPropertySet decides from the selection which rows appear, and setProperty
// recognises a pressed row by the same text id, so an id has to change in both places. The two
// buttons handled here each open a menu and act on its result, while other ids go on to
// TrackSelectableClass. Audio tracks may share a selection with folder and automation tracks, so
// the row building has to cope with mixed selections.
bool AudioTrackSelectableClass::canClassesBeSelectedTogether (const SelectableClass* other)
{
    return dynamic_cast<const FolderTrackSelectableClass*> (other) != nullptr
        || dynamic_cast<const AudioTrackSelectableClass*> (other) != nullptr
        || dynamic_cast<const AutomationTrackSelectableClass*> (other) != nullptr;
}

// Translates the item id that the insert menu returns to setProperty. 10004 and 10005 both give a
// marker; an id outside 10000 to 10005, such as the 0 of a dismissed menu, gives unknown, which
// setProperty takes as nothing to insert.
TrackItem::Type AudioTrackSelectableClass::getClipTypeForMenuItem (int itemID)
{
    switch (itemID)
    {
        case 10000: return TrackItem::Type::wave;
        case 10001: return TrackItem::Type::midi;
        case 10002: return TrackItem::Type::edit;
        case 10003: return TrackItem::Type::step;
        case 10004:
        case 10005: return TrackItem::Type::marker;
        default:    return TrackItem::Type::unknown;
    }
}

UIPropertySet AudioTrackSelectableClass::createPropertySet (const SelectableList& selection)
{
    CRASH_TRACER;
    UIPropertySet set (selection);

    // One frozen track is enough to end the set here, before the shared rows and the audio rows
    // are added.
    if (isAnySelectedTrackFrozen (selection, Track::groupFreeze))
    {
        addFreezeOnlyProperty (set, 10);
        return set;
    }

    bool anyAudio = false, anyFolder = false;

    for (auto* t : getDistinctTracks (selection))
    {
        anyAudio = anyAudio || dynamic_cast<AudioTrack*> (t) != nullptr;
        anyFolder = anyFolder || dynamic_cast<FolderTrack*> (t) != nullptr;
    }

    addDefaultProperties (set, selection);

    // A mix of audio and folder tracks keeps only the shared rows, since the ones below are meant
    // for audio tracks.
    if (anyAudio && anyFolder)
        return set;

    const bool single = selection.size() == 1;

    if (single)
        set.addButtonProperty (PropertyID ("Insert a New Clip<p>"),
                               TRANS("Inserts a new clip into this track") + "$insertnewclipintotrackbutton", 3, 0, 4, 12);

    // With several tracks selected t is null, so the test stops before getParentTrack is called.
    if (auto* t = single ? dynamic_cast<Track*> (selection.getFirst()) : nullptr; t != nullptr && t->getParentTrack() == nullptr)
        set.addButtonProperty (PropertyID ("Show Track Comp Editor<p>"), TRANS("Shows or hides the track comp editors"), 3, 22, 2, 10);

    if (areAllSelectedAudioTracksInFolders (selection))
        set.addButtonProperty (PropertyID ("Unfolder"), TRANS("Removes this track from its parent folder"), 3, 22, 2, 10);

    return set;
}

void AudioTrackSelectableClass::setProperty (const SetPropertyParams& params)
{
    CRASH_TRACER;
    const auto& id = params.propertyID;

    if (is (id, "Insert a New Clip<p>"))
    {
        auto* track = params.selection.isEmpty() ? nullptr : dynamic_cast<ClipTrack*> (params.selection.getFirst());

        if (track == nullptr || params.editViewState == nullptr)
            return;

        juce::PopupMenu m;
        TrackComponent::addInsertItemsToMenu (*track, m);
        const int result = showMenuAtButtonUnderMouse (m);
        const auto type = getClipTypeForMenuItem (result);

        if (type != TrackItem::Type::unknown)
            insertClipAtNewPosition (*track, *params.editViewState, type, SelectionManager::findSelectionManagerContaining (track));
    }
    else if (is (id, "Show Track Comp Editor<p>"))
    {
        if (params.editViewState == nullptr || params.edit == nullptr)
            return;

        // The menu runs its own loop: the edit may close meanwhile, so its view state is
        // used afterwards only while the edit is still alive.
        auto* edit = params.edit;
        auto* viewState = params.editViewState;
        const int result = showMenuAtButtonUnderMouse (buildTrackCompMenu ({}, *viewState));

        if (result != 0 && Selectable::isAlive (edit))
            applyTrackCompMenuResult (*viewState, result);
    }
    else
    {
        // Unfolder is one of the ids that createPropertySet adds here but the base class receives.
        TrackSelectableClass::setProperty (params);
    }
}
