#include "quorvelle_ClipTrack.h"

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
    clipList = std::make_unique<ClipList> (*this);
    trackItemsDirty = true;
}

ClipTrack::~ClipTrack()
{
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
    double end = 0.0;

    for (const auto& child : state)
        if (child.hasType (ModelIds::CLIP))
            end = juce::jmax (end, (double) child.getProperty (ModelIds::start)
                                     + (double) child.getProperty (ModelIds::length));

    return end;
}

//==============================================================================
ClipTrack::ClipList::ClipList (ClipTrack& t)  : track (t)
{
    for (const auto& child : track.state)
        if (child.hasType (ModelIds::CLIP))
            if (auto* c = track.createClipForState (child))
                clips.add (c);

    track.state.addListener (this);
    loadFinishedCallback = std::make_unique<Edit::LoadFinishedCallback<ClipList>> (*this, track.edit);
}

ClipTrack::ClipList::~ClipList()
{
    track.state.removeListener (this);
    loadFinishedCallback.reset();
    cancelPendingUpdate();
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
    if (parent == track.state && child.hasType (ModelIds::CLIP))
    {
        track.edit.invalidateLength();
        clipsChanged();
    }
}

void ClipTrack::ClipList::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int)
{
    if (parent == track.state && child.hasType (ModelIds::CLIP))
    {
        track.edit.invalidateLength();
        clipsChanged();
    }
}

void ClipTrack::ClipList::valueTreeChildOrderChanged (juce::ValueTree& parent, int, int)
{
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
