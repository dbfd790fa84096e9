#include "quorvelle_ClipTrack.h"
#include <quorvelle_engine/model/clips/quorvelle_ClipFactory.h>
#include <quorvelle_engine/model/clips/quorvelle_CollectionClip.h>
#include <quorvelle_engine/model/clips/quorvelle_MarkerClip.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

namespace quorvelle_engine
{

namespace
{
    struct TrackChildComparator
    {
        static int rank (const juce::ValueTree& v)
        {
            auto t = v.getType();

            if (t == ModelIds::AUTOMATIONTRACK)  return 0;
            if (t == ModelIds::CLIP)             return 1;
            if (t == ModelIds::FILTER)           return 2;
            if (t == ModelIds::OUTPUTDEVICES)    return 3;
            if (t == ModelIds::LFOS)             return 4;
            return -1;
        }

        int compareElements (const juce::ValueTree& a, const juce::ValueTree& b) const
        {
            const int ra = rank (a), rb = rank (b);

            if (ra != rb)
                return ra - rb;

            if (ra == 1)
                return (double) a.getProperty (ModelIds::start) < (double) b.getProperty (ModelIds::start) ? -1 : 1;

            return 0;
        }
    };
}

//==============================================================================
ClipTrack::ClipTrack (Edit& e, const juce::ValueTree& v, int t, int projectIDForNewItemIDs,
                      double defaultH, double maximumH)
    : Track (e, v, t, projectIDForNewItemIDs, defaultH, maximumH)
{
    sortTrackState();
    collectionClipList = std::make_unique<CollectionClipList> (*this);

    // The list exists before its clips are made: a clip that corrects a bad property of
    // its tree while it is built reaches the track's listeners, and they look the clips
    // up in this list.
    clipList = std::make_unique<ClipList> (*this);
    clipList->populateObjects();
    clipList->startLoadFinishedCallback();
    trackItemsDirty = true;
}

ClipTrack::~ClipTrack()
{
    trackItems.clear();
    collectionClipList.reset();
    clipList.reset();
}

void ClipTrack::sortTrackState()
{
    CRASH_TRACER;
    TrackChildComparator comparator;
    state.sort (comparator, &edit.getUndoManager(), true);
}

int ClipTrack::getNumClipStates() const
{
    int n = 0;

    for (const auto& child : state)
        if (child.hasType (ModelIds::CLIP))
            ++n;

    return n;
}

double ClipTrack::getLatestClipEnd() const
{
    // A CLIP tree of a kind without a clip class keeps its times unchecked: an end that
    // is not a finite number does not count.
    double end = 0.0;

    for (const auto& child : state)
        if (child.hasType (ModelIds::CLIP))
            if (const double e = (double) child.getProperty (ModelIds::start) + (double) child.getProperty (ModelIds::length);
                std::isfinite (e))
                end = juce::jmax (end, e);

    return end;
}

//==============================================================================
Clip* ClipTrack::findClipForID (ProjectItemID id) const
{
    for (auto* c : getClips())
        if (c->itemID == id)
            return c;

    return nullptr;
}

bool ClipTrack::addClip (const Clip::Ptr& clip)
{
    CRASH_TRACER;

    if (clip == nullptr)
        return false;

    if (getNumClipStates() >= maxNumClips)
    {
        showBubbleMessageError (TRANS("Can't add any more clips to a single track!"));
        return false;
    }

    auto* um = &edit.getUndoManager();
    auto clipState = clip->state;

    if (auto parent = clipState.getParent(); parent.isValid())
        parent.removeChild (clipState, um);

    state.appendChild (clipState, um);
    changed();
    return true;
}

Clip::Ptr ClipTrack::splitClip (Clip& clip, double time)
{
    CRASH_TRACER;
    setFrozen (false, groupFreeze);

    if (! getClips().contains (&clip)
         || ! (clip.getStartTime() < time - 0.001)
         || ! (clip.getEndTime() > time + 0.001)
         || clip.isPartOfGroup())
        return {};

    if (getNumClipStates() >= maxNumClips)
    {
        showBubbleMessageError (TRANS("Can't add any more clips to a single track!"));
        return {};
    }

    auto copy = clip.state.createCopy();
    const auto newID = edit.createNewItemID();
    copy.setProperty (ModelIds::mediaId, newID.toString(), nullptr);
    state.appendChild (copy, &edit.getUndoManager());

    Clip::Ptr newClip (findClipForID (newID));

    if (newClip == nullptr)
    {
        // No clip class for this kind: take the copy out again rather than leave a
        // duplicate of the material behind.
        state.removeChild (copy, &edit.getUndoManager());
        return {};
    }

    const double t = juce::jlimit (0.0, Clip::maximumLength, time);
    const double oldStart = clip.getStartTime(), oldEnd = clip.getEndTime(), oldOffset = clip.getOffset();

    newClip->setPosition (t, juce::jmax (0.0, oldEnd - t), juce::jmax (0.0, t - oldStart + oldOffset));
    clip.setPosition (oldStart, juce::jlimit (0.0, Clip::maximumLength - oldStart, time - oldStart), oldOffset);

    auto* oldMarker = dynamic_cast<MarkerClip*> (&clip);
    auto* newMarker = dynamic_cast<MarkerClip*> (newClip.get());

    if (oldMarker != nullptr && newMarker != nullptr)
    {
        const int oldNumber = oldMarker->getMarkerID();
        const int newNumber = MarkerClip::getNextUniqueID (edit, oldNumber);
        newMarker->setMarkerID (newNumber);

        const auto oldName = oldMarker->getName();
        juce::String newName;

        if (oldName == TRANS("Marker") + " " + juce::String (oldNumber))
        {
            newName = TRANS("Marker") + " " + juce::String (newNumber);
        }
        else
        {
            const auto digits = oldName.substring (oldName.trimCharactersAtEnd ("0123456789").length());

            if (digits.isNotEmpty())
                newName = oldName.dropLastCharacters (digits.length()) + juce::String (digits.getLargeIntValue() + 1);
            else
                newName = oldName + " 2";
        }

        newMarker->setName (newName);
    }

    return newClip;
}

//==============================================================================
void ClipTrack::refreshTrackItems()
{
    if (! trackItemsDirty)
        return;

    trackItemsDirty = false;
    trackItems.clearQuick();

    for (auto* c : getClips())
        trackItems.add (c);

    for (auto* cc : getCollectionClips())
        trackItems.add (cc);

    std::sort (trackItems.begin(), trackItems.end(),
               [] (TrackItem* a, TrackItem* b) { return a->getStartTime() < b->getStartTime(); });
}

int ClipTrack::getNumItems()
{
    refreshTrackItems();
    return trackItems.size();
}

TrackItem* ClipTrack::getItem (int index)
{
    refreshTrackItems();
    return trackItems[index];
}

int ClipTrack::indexOfItem (TrackItem* item)
{
    refreshTrackItems();
    return trackItems.indexOf (item);
}

void ClipTrack::addCollectionClip (CollectionClip* cc)
{
    if (cc != nullptr && ! collectionClipList->collectionClips.contains (cc))
    {
        collectionClipList->collectionClips.add (cc);
        trackItemsDirty = true;
    }
}

void ClipTrack::removeCollectionClip (CollectionClip* cc)
{
    collectionClipList->collectionClips.removeObject (cc);
    trackItemsDirty = true;
}

//==============================================================================
ClipTrack::CollectionClipList::CollectionClipList (ClipTrack& t)
    : track (t), state (t.state)
{
    state.addListener (this);
}

ClipTrack::CollectionClipList::~CollectionClipList()
{
    state.removeListener (this);

    while (! collectionClips.isEmpty())
        collectionClips.remove (collectionClips.size() - 1);
}

CollectionClip* ClipTrack::CollectionClipList::getOrCreateCollectionClip (ProjectItemID groupID)
{
    for (auto* cc : collectionClips)
        if (cc->groupID == groupID)
            return cc;

    auto* cc = collectionClips.add (new CollectionClip (track, groupID));
    track.trackItemsDirty = true;
    return cc;
}

void ClipTrack::CollectionClipList::addToGroup (Clip& clip)
{
    if (! clip.isPartOfGroup())
        return;

    auto* cc = getOrCreateCollectionClip (clip.groupId.get());
    cc->addClip (&clip);
    cc->updateSpan();
    track.trackItemsDirty = true;
}

void ClipTrack::CollectionClipList::removeFromCollections (ProjectItemID clipID)
{
    for (int i = 0; i < collectionClips.size(); ++i)
    {
        auto cc = collectionClips.getUnchecked (i);
        bool removed = false;

        for (int j = 0; j < cc->getNumClips(); ++j)
        {
            if (auto* c = cc->getTrackItem (j); c != nullptr && c->itemID == clipID)
            {
                cc->removeClip (c);
                removed = true;
                break;
            }
        }

        if (! removed)
            continue;

        track.trackItemsDirty = true;

        if (cc->getNumClips() > 0)
        {
            cc->updateSpan();
        }
        else
        {
            collectionClips.remove (i);
            return;
        }
    }
}

void ClipTrack::CollectionClipList::valueTreePropertyChanged (juce::ValueTree& v, const juce::Identifier& id)
{
    if (! v.hasType (ModelIds::CLIP) || v.getParent() != state)
        return;

    if (id == ModelIds::groupId)
    {
        if (auto* clip = track.findClipForID (ProjectItemID::fromProperty (v, ModelIds::mediaId)))
        {
            // The clip's own cached group id may not have seen the change yet.
            clip->groupId.forceUpdateOfCachedValue();

            for (int i = collectionClips.size(); --i >= 0;)
            {
                auto cc = collectionClips.getUnchecked (i);

                while (cc->removeClip (clip))
                    track.trackItemsDirty = true;

                if (cc->getNumClips() == 0)
                    collectionClips.remove (i);
                else
                    cc->updateSpan();
            }

            if (clip->isPartOfGroup())
            {
                addToGroup (*clip);

                for (auto* sm : SelectionManager::getAllSelectionManagers())
                    sm->deselect (clip);
            }
        }
    }
    else if (id == ModelIds::start || id == ModelIds::length)
    {
        if (auto* clip = track.findClipForID (ProjectItemID::fromProperty (v, ModelIds::mediaId)))
        {
            if (clip->isPartOfGroup())
            {
                for (auto* cc : collectionClips)
                    if (cc->groupID == clip->groupId.get())
                        cc->updateSpan();

                track.trackItemsDirty = true;
            }
        }
    }
}

void ClipTrack::CollectionClipList::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    if (parent == state && child.hasType (ModelIds::CLIP))
        if (auto* clip = track.findClipForID (ProjectItemID::fromProperty (child, ModelIds::mediaId)))
            addToGroup (*clip);
}

void ClipTrack::CollectionClipList::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int)
{
    if (parent == state && child.hasType (ModelIds::CLIP))
        removeFromCollections (ProjectItemID::fromProperty (child, ModelIds::mediaId));
}

//==============================================================================
ClipTrack::ClipList::ClipList (ClipTrack& t)
    : ValueTreeObjectList<Clip> (t.state), track (t)
{
}

void ClipTrack::ClipList::startLoadFinishedCallback()
{
    loadFinishedCallback = std::make_unique<Edit::LoadFinishedCallback<ClipList>> (*this, track.edit);
}

ClipTrack::ClipList::~ClipList()
{
    for (auto* c : objectArray)
        c->setTrack (nullptr);

    releaseAllObjects();
    loadFinishedCallback.reset();
    cancelPendingUpdate();
}

bool ClipTrack::ClipList::isSuitableChild (const juce::ValueTree& v) const
{
    return v.hasType (ModelIds::CLIP);
}

Clip* ClipTrack::ClipList::createNewObject (const juce::ValueTree& v)
{
    CRASH_TRACER;
    Clip::Ptr clip;

    // A clip whose tree moves here from another track keeps its object.
    if (auto id = ProjectItemID::fromProperty (v, ModelIds::mediaId); id.isValid())
        clip = dynamic_cast<Clip*> (track.edit.findEditElementForID (id));

    if (clip != nullptr)
        clip->setTrack (&track);
    else
        clip = createNewClip (v, track, track.edit.getProjectID());

    if (clip == nullptr)
        return nullptr;

    if (clip->isPartOfGroup())
        track.collectionClipList->addToGroup (*clip);

    track.trackItemsDirty = true;
    clip->incReferenceCount();
    return clip.get();
}

void ClipTrack::ClipList::destroyObject (Clip* c)
{
    if (c != nullptr)
    {
        track.trackItemsDirty = true;
        c->decReferenceCount();
    }
}

void ClipTrack::ClipList::editFinishedLoading()
{
    track.trackItemsDirty = true;
    loadFinishedCallback.reset();
}

void ClipTrack::ClipList::clipsChanged()
{
    track.changed();
    track.setFrozen (false, groupFreeze);

    if (! track.edit.isLoadInProgress)
        triggerAsyncUpdate();

    track.trackItemsDirty = true;
}

void ClipTrack::ClipList::valueTreePropertyChanged (juce::ValueTree& v, const juce::Identifier& id)
{
    if (v.hasType (ModelIds::CLIP) && (id == ModelIds::start || id == ModelIds::length))
    {
        triggerAsyncUpdate();
        track.trackItemsDirty = true;
        track.edit.invalidateLength();
    }
}

void ClipTrack::ClipList::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    ValueTreeObjectList<Clip>::valueTreeChildAdded (parent, child);

    if (parent == track.state && child.hasType (ModelIds::CLIP))
    {
        track.edit.invalidateLength();
        clipsChanged();
    }
}

void ClipTrack::ClipList::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index)
{
    ValueTreeObjectList<Clip>::valueTreeChildRemoved (parent, child, index);

    if (parent == track.state && child.hasType (ModelIds::CLIP))
    {
        track.edit.invalidateLength();
        clipsChanged();
    }
}

void ClipTrack::ClipList::valueTreeChildOrderChanged (juce::ValueTree& parent, int a, int b)
{
    ValueTreeObjectList<Clip>::valueTreeChildOrderChanged (parent, a, b);

    if (parent == track.state)
    {
        track.changed();
        track.trackItemsDirty = true;
    }
}

void ClipTrack::ClipList::handleAsyncUpdate()
{
    track.sortTrackState();
}

} // namespace quorvelle_engine
