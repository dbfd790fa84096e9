// The freeze-point plug-in, and the scoped helpers that an individual freeze renders with.

#include "quorvelle_FreezePointFilter.h"
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/plugins/quorvelle_FilterManager.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

namespace quorvelle_engine
{

// Tracks where a marker sits in its track's filter list and has an individually frozen track
// freeze again when that place changes. updateFreezeIndex compares the stored index with the
// current one and leaves the switching to setTrackFrozen. A ScopedTrackUnfreezer brackets a move:
// it holds the track and frozen state from before, and its destructor compares them with where the
// marker ended up.
QV_REGISTER_BUILT_IN_FILTER_TYPE (FreezePointFilter, "freezePoint")

const char* FreezePointFilter::xmlTypeName = "freezePoint";

FreezePointFilter::FreezePointFilter (const AudioFilterCreationInfo& info)  : AudioFilter (info) {}

FreezePointFilter::~FreezePointFilter()
{
    notifyListenersOfDeletion();
}

juce::ValueTree FreezePointFilter::create()
{
    juce::ValueTree v (ModelIds::FILTER);
    v.setProperty (ModelIds::type, xmlTypeName, nullptr);
    return v;
}

AudioTrack* FreezePointFilter::findAudioTrack() const
{
    return dynamic_cast<AudioTrack*> (edit.getTrackContainingFilter (this));
}

// From -1 the position is only stored. A point going from 2 to 4 on an individually frozen track
// unfreezes it, requests a new freeze, then stores 4. With no track found, freezeIndex and trackID
// keep their last values.
void FreezePointFilter::updateFreezeIndex()
{
    CRASH_TRACER;
    auto* track = findAudioTrack();

    if (track == nullptr)
        return;

    trackID = track->itemID;
    const int index = track->getFilterList() != nullptr ? track->getFilterList()->indexOf (this) : -1;

    if (index == freezeIndex)
        return;

    if (freezeIndex != -1)
    {
        if (auto* t = findAudioTrack(); t != nullptr && t->isFrozen (Track::individualFreeze) && ! edit.isLoadInProgress)
        {
            setTrackFrozen (false);
            t->requestRefreeze();
        }
    }

    freezeIndex = index;
}

void FreezePointFilter::setTrackFrozen (bool shouldBeFrozen)
{
    if (auto* track = findAudioTrack())
    {
        // Raised only while setFrozen runs, so that code reached from that call can tell where the
        // change comes from; a count, unlike a flag, survives nested calls.
        ++track->freezeChangesFromFreezePoint;
        track->setFrozen (shouldBeFrozen, Track::individualFreeze);
        --track->freezeChangesFromFreezePoint;
    }

    changed();
}

std::unique_ptr<FreezePointFilter::ScopedTrackUnfreezer> FreezePointFilter::createTrackUnfreezer (AudioFilter* f)
{
    auto* fp = dynamic_cast<FreezePointFilter*> (f);

    if (fp == nullptr)
        return {};

    auto* track = fp->findAudioTrack();
    return std::make_unique<ScopedTrackUnfreezer> (*fp, track != nullptr ? track->itemID : ProjectItemID(),
                                                   track != nullptr && track->isFrozen (Track::individualFreeze));
}

FreezePointFilter::ScopedTrackUnfreezer::ScopedTrackUnfreezer (FreezePointFilter& f, ProjectItemID id, bool frozen)
    : trackID (id), freezePoint (f), wasFrozen (frozen)
{
}

FreezePointFilter::ScopedTrackUnfreezer::~ScopedTrackUnfreezer()
{
    CRASH_TRACER;

    // A point that came from a track without an individual freeze stops here, its index not
    // updated.
    if (! wasFrozen && trackID.isValid())
        return;

    // After a move within one track the IDs match, so the request is left to updateFreezeIndex
    // below.
    if (auto* track = freezePoint.findAudioTrack())
        if (! track->isFrozen (Track::groupFreeze) && track->itemID != trackID
             && UserSettings::getInstance().getBool ("autoFreeze", true))
            track->requestRefreeze();

    freezePoint.updateFreezeIndex();
}

} // namespace quorvelle_engine
