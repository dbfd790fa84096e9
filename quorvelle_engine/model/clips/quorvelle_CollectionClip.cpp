/*
 * Keeps a list of clips and presents it to a track as one item with a single span. Its owner adds
 * and removes clips and then calls updateSpan(), since changing the list does not touch start and
 * end. Reading goes through getTrackItem(), which hides deleted clips. moveToTrack() passes the
 * collection from one clip track's list to another's.
 */
#include "quorvelle_CollectionClip.h"
#include <quorvelle_engine/model/tracks/quorvelle_ClipTrack.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

namespace quorvelle_engine
{

CollectionClip::CollectionClip (Track& t, ProjectItemID group)
    : TrackItem (t.edit, {}, Type::collection), track (&t), groupID (group)
{
}

CollectionClip::~CollectionClip()
{
    notifyListenersOfDeletion();
    clips.clear();
}

juce::String CollectionClip::getSelectableDescription()    { return TRANS("Collection clips"); }
juce::String CollectionClip::getName()                     { return TRANS("Collection Clip"); }

void CollectionClip::addClip (Clip* c)
{
    if (c == nullptr || dragging || clips.contains (c))
        return;

    clips.add (c);
}

bool CollectionClip::removeClip (const Clip* c)
{
    const int index = clips.indexOf (c);

    if (index < 0)
        return false;

    clips.remove (index);
    return true;
}

Clip* CollectionClip::getTrackItem (int index) const
{
    if (! juce::isPositiveAndBelow (index, clips.size()))
        return nullptr;

    auto* c = clips.getUnchecked (index).get();
    return Selectable::isAlive (c) ? c : nullptr;
}

bool CollectionClip::containsClip (const Clip* c) const
{
    return clips.contains (c);
}

void CollectionClip::updateSpan()
{
    // The first live clip replaces the old span instead of widening it, so the span can also
    // shrink.
    bool first = true;

    for (int i = 0; i < clips.size(); ++i)
    {
        if (auto* c = getTrackItem (i))
        {
            const double s = c->getStartTime();
            const double e = juce::jmax (s, c->getEndTime());

            start = first ? s : juce::jmin (start, s);
            end   = first ? e : juce::jmax (end, e);
            first = false;
        }
    }

    if (first)
        start = end = 0.0;
}

bool CollectionClip::moveToTrack (Track& target)
{
    CRASH_TRACER;

    if (! target.isAudioTrack())
        return false;

    auto* oldTrack = dynamic_cast<ClipTrack*> (track);
    auto* newTrack = dynamic_cast<ClipTrack*> (&target);

    if (oldTrack == nullptr || newTrack == nullptr || &target == track || target.isFrozen (Track::anyFreeze))
        return true;

    // The old track's list may hold the last reference; without this one the removal could delete
    // the object in mid-call.
    Ptr keepAlive (this);
    oldTrack->removeCollectionClip (this);
    track = newTrack;

    if (auto* firstClip = getTrackItem (0))
    {
        auto existing = newTrack->getCollectionClips();

        // The target may already list a collection of the same group, recognised by the first
        // clip; it gives way to this one.
        for (int i = existing.size(); --i >= 0;)
            if (existing.getUnchecked (i)->containsClip (firstClip))
                newTrack->removeCollectionClip (existing.getUnchecked (i).get());
    }

    newTrack->addCollectionClip (this);
    return true;
}

} // namespace quorvelle_engine
