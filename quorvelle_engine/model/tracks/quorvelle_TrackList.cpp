/*
 * Keeps one Track object for each track element under a parent tree and the edit informed when
 * that set or its order changes. The list base calls createNewObject and destroyObject as children
 * come and go, and each track is held by one reference between the two. Outside loading, an added
 * track also requests a later sort of the edit's children by kind. The walks visit the resulting
 * objects, through folders when asked.
 */
#include "quorvelle_TrackList.h"
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>

namespace quorvelle_engine
{

TrackList::TrackList (Edit& e, const juce::ValueTree& parent)
    : ValueTreeObjectList<Track> (parent), edit (e)
{
    // True only during construction, so that createNewObject can tell children found in the tree
    // at the start from ones inserted later.
    isPopulating = true;
    populateObjects();
    isPopulating = false;
}

TrackList::~TrackList()
{
    releaseAllObjects();
    // A sort still waiting must not call back into a destroyed list.
    cancelPendingUpdate();
}

bool TrackList::visitAllTracks (const std::function<bool (Track&)>& visitor, bool recursive) const
{
    // The walk runs directly over the array, so a visitor must not add or remove tracks in a list
    // being walked.
    for (auto* t : objectArray)
    {
        if (! visitor (*t))
            return false;

        if (recursive)
            if (auto* sub = t->getSubTrackList())
                if (! sub->visitAllTracks (visitor, true))
                    return false;
    }

    return true;
}

bool TrackList::isSuitableChild (const juce::ValueTree& v) const
{
    if (! v.isValid())
        return false;

    auto t = v.getType();
    return t == ModelIds::TRACK || t == ModelIds::FOLDERTRACK || t == ModelIds::AUTOMATIONTRACK
        || t == ModelIds::MARKERTRACK || t == ModelIds::TEMPOTRACK;
}

Track* TrackList::createNewObject (const juce::ValueTree& v)
{
    CRASH_TRACER;
    auto id = ProjectItemID::fromString (v.getProperty (ModelIds::mediaId).toString());
    auto* registered = dynamic_cast<Track*> (edit.findEditElementForID (id));
    Track* result = nullptr;

    // Outside the first population during a load, a known ID means the track still lives, perhaps
    // held by an undo step or a selection, and is taken up again. The added reference is the one
    // destroyObject gives back.
    if (registered != nullptr && (! isPopulating || ! edit.isLoadInProgress))
    {
        // The same object comes back for a tree that was removed and re-inserted.
        registered->incReferenceCount();
        result = registered;
    }
    else
    {
        bool idWasReplaced = false;

        if (registered != nullptr)
        {
            // Only while loading: the id is taken by another track, so this tree gets a
            // new one (drawn again while it is in use).
            ProjectItemID newID;

            do
            {
                newID = ProjectItemID (edit.getProjectID(),
                                       juce::Random::getSystemRandom().nextInt (ProjectItemID::maxRandomItemID));
            }
            while (newID.isInvalid() || edit.findEditElementForID (newID) != nullptr);

            // The copy shares its data with v and is needed only because v is const. Without an
            // undo manager the new ID cannot be undone back into a clash.
            juce::ValueTree (v).setProperty (ModelIds::mediaId, newID.toString(), nullptr);
            idWasReplaced = true;
        }

        result = edit.createTrack (v);

        if (result != nullptr && idWasReplaced)
            result->checkDefaultName();
    }

    if (result != nullptr)
        edit.scheduleTrackStatusUpdate();

    edit.noteTrackStructureChanged();
    return result;
}

void TrackList::destroyObject (Track* t)
{
    edit.noteTrackStructureChanged();

    if (t != nullptr)
        t->decReferenceCount();

    edit.scheduleTrackStatusUpdate();
}

void TrackList::objectWasAdded (Track*)
{
    // The sort is put off, because reordering children from inside the tree's own callback would
    // disturb the change being reported.
    if (! edit.isLoadInProgress)
        triggerAsyncUpdate();
}

void TrackList::objectWasRemoved (Track*)
{
    edit.noteTrackStructureChanged();
}

void TrackList::objectsWereReordered()
{
    edit.noteTrackStructureChanged();
    edit.scheduleTrackStatusUpdate();
}

void TrackList::handleAsyncUpdate()
{
    // Checked again, as a load may have begun since the request. The edit's root tree is sorted
    // even when the request came from a folder's list.
    if (! edit.isLoadInProgress)
        sortTracksByKind (edit.state, &edit.getUndoManager());
}

void TrackList::sortTracksByKind (juce::ValueTree& editState, juce::UndoManager* um)
{
    struct KindComparator
    {
        static int rank (const juce::ValueTree& v)
        {
            auto t = v.getType();

            if (t == ModelIds::TRACK || t == ModelIds::FOLDERTRACK || t == ModelIds::AUTOMATIONTRACK)
                return 3;

            if (t == ModelIds::MARKERTRACK)   return 2;
            if (t == ModelIds::TEMPOTRACK)    return 1;

            // Loading adds these after the tracks when the file has none: they stay
            // there, so that a saved edit loads into the tree it was saved from.
            if (t == ModelIds::DEVICESEX || t == ModelIds::ARADOCUMENT || t == ModelIds::CONTROLLERMAPPINGS)
                return 4;

            return 0;
        }

        int compareElements (const juce::ValueTree& a, const juce::ValueTree& b) const
        {
            return rank (a) - rank (b);
        }
    };

    KindComparator comparator;
    // Stable sorting matters: ordinary, folder and automation tracks share rank 3 and must keep
    // the user's order. TRACK A, MARKERTRACK, TRACK B, TEMPOTRACK becomes TEMPOTRACK, MARKERTRACK,
    // TRACK A, TRACK B.
    editState.sort (comparator, um, true);
}

bool TrackList::visitAllTracksRecursive (const TrackList* list, const std::function<bool (Track&)>& visitor)
{
    return visitAllTracks (list, visitor, true);
}

bool TrackList::visitAllTracks (const TrackList* list, const std::function<bool (Track&)>& visitor, bool recursive)
{
    // A missing list counts as a completed walk, so the answer is true and an outer walk goes on.
    return list == nullptr || list->visitAllTracks (visitor, recursive);
}

} // namespace quorvelle_engine
