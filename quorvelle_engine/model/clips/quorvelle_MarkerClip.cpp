#include "quorvelle_MarkerClip.h"
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_MarkerTrack.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <vector>

namespace quorvelle_engine
{

MarkerClip::MarkerClip (const juce::ValueTree& v, ProjectItemID id, ClipTrack& t)
    : Clip (v, t, id, Type::marker)
{
}

MarkerClip::~MarkerClip()
{
    notifyListenersOfDeletion();
}

juce::String MarkerClip::getSelectableDescription()
{
    return TRANS("Marker Clip") + " - \"" + getName() + "\"";
}

void MarkerClip::initialise()
{
    CRASH_TRACER;
    Clip::initialise();

    auto* um = &edit.getUndoManager();
    markerId.referTo (state, ModelIds::markerId, um);

    // A marker added to an open edit takes the first free number at once. While the edit
    // loads, its tracks are not there to be looked through yet: the markers saved without
    // a number are numbered all together once every marker has loaded.
    if (! state.hasProperty (ModelIds::markerId) && ! edit.isLoadInProgress)
        markerId = getNextUniqueID (edit, 1);

    if (state.hasProperty (ModelIds::markerId))
        nameNewMarker();

    if (speedRatio.get() != 1.0)
        speedRatio = 1.0;
}

void MarkerClip::nameNewMarker()
{
    // A translation is never empty: an unnamed marker (most of a crowded edit's) needs
    // no look-up.
    if (clipName.get().isNotEmpty() && clipName.get() == TRANS("New Marker"))
        clipName = TRANS("Marker") + " " + juce::String (markerId.get());
}

bool MarkerClip::canGoOnTrack (ClipTrack& t)
{
    return t.type < Track::audioTrack;
}

juce::Colour MarkerClip::getDefaultColour() const
{
    return getDefaultClipColour (type);
}

juce::Colour MarkerClip::getColour() const
{
    const auto stored = colour.get();

    if (stored == getDefaultColour())
    {
        if (syncType.get() == syncBarsBeats)   return getDefaultColour();
        if (syncType.get() == syncAbsolute)    return juce::Colours::red;
    }

    return stored;
}

void MarkerClip::setSyncType (SyncType s, int markerMode)
{
    CRASH_TRACER;

    if (track != nullptr && ! track->isNotMarkerTrack())
    {
        const int targetType = markerMode == 0 ? Track::markerTrack
                                               : (s == syncAbsolute ? Track::timecodeMarkerTrack
                                                                    : Track::barsBeatsMarkerTrack);

        if (auto* target = edit.getMarkerTrack (targetType); target != nullptr && target != track)
        {
            Ptr keepAlive (this);
            removeFromParent();
            target->addClip (this);
            setTrack (target);
        }
    }

    if (syncType.get() != s)
        syncType = s;
}

void MarkerClip::setTrack (ClipTrack* newTrack)
{
    if (newTrack != track)
        Clip::setTrack (newTrack);

    if (newTrack == nullptr)
        return;

    if (newTrack->type == Track::barsBeatsMarkerTrack && syncType.get() != syncBarsBeats)
        syncType = syncBarsBeats;
    else if (newTrack->type == Track::timecodeMarkerTrack && syncType.get() != syncAbsolute)
        syncType = syncAbsolute;
}

void MarkerClip::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& id)
{
    if (tree == state)
    {
        if (id == ModelIds::markerId)
        {
            markerId.forceUpdateOfCachedValue();
            changed();
        }
        else if (id == ModelIds::sync)
        {
            SelectionManager::refreshAllPropertyPanels();
            changed();
        }
    }

    Clip::valueTreePropertyChanged (tree, id);
}

void MarkerClip::setMarkerID (int n)
{
    if (clipName.get() == TRANS("Marker") + " " + juce::String (markerId.get()))
        setName (TRANS("Marker") + " " + juce::String (n));

    if (n != markerId.get())
        markerId = n;
}

juce::Array<MarkerClip*> MarkerClip::getMarkers (Edit& e)
{
    juce::Array<MarkerClip*> result;

    for (auto* ct : e.getTracksOfType<ClipTrack>())
        if (! ct->isNotMarkerTrack())
            for (auto* c : ct->getClips())
                if (auto* m = dynamic_cast<MarkerClip*> (c))
                    result.add (m);

    return result;
}

void MarkerClip::numberUnnumberedMarkers (Edit& e)
{
    CRASH_TRACER;
    const auto markers = getMarkers (e);

    // With n markers every number given is at most n + 1, and the smallest free number
    // only grows as numbers are taken: one flag a number up to there, and one walk up.
    std::vector<bool> used ((size_t) markers.size() + 2, false);
    juce::Array<MarkerClip*> unnumbered;

    for (auto* m : markers)
    {
        if (! m->state.hasProperty (ModelIds::markerId))
            unnumbered.add (m);
        else if (juce::isPositiveAndBelow (m->getMarkerID(), (int) used.size()))
            used[(size_t) m->getMarkerID()] = true;
    }

    size_t next = 1;

    for (auto* m : unnumbered)
    {
        while (used[next])
            ++next;

        used[next] = true;
        m->markerId = (int) next;
        m->nameNewMarker();
    }
}

int MarkerClip::getNextUniqueID (Edit& e, int startNumber)
{
    // With n markers the answer is at most startNumber + n: only the numbers up to there
    // are marked, in one flag each (a set of every number was an allocation a marker).
    const auto markers = getMarkers (e);
    std::vector<bool> used ((size_t) markers.size() + 1, false);

    for (auto* m : markers)
    {
        const auto offset = (juce::int64) m->getMarkerID() - startNumber;

        if (offset >= 0 && offset < (juce::int64) used.size())
            used[(size_t) offset] = true;
    }

    size_t n = 0;

    while (used[n])
        ++n;

    return startNumber + (int) n;
}

} // namespace quorvelle_engine
