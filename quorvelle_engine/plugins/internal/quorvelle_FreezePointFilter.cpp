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

    if (! wasFrozen && trackID.isValid())
        return;

    if (auto* track = freezePoint.findAudioTrack())
        if (! track->isFrozen (Track::groupFreeze) && track->itemID != trackID
             && UserSettings::getInstance().getBool ("autoFreeze", true))
            track->requestRefreeze();

    freezePoint.updateFreezeIndex();
}

//==============================================================================
ScopedSoloDisabler::ScopedSoloDisabler (Edit& e)  : edit (e)
{
    const auto tracks = edit.getAllTracks (true);

    for (int i = 0; i < tracks.size(); ++i)
    {
        auto* t = tracks.getUnchecked (i);

        if (t->isSolo (false))
        {
            unsoloed.setBit (i);
            t->setSolo (false);
        }

        if (t->isSoloIsolate (false))
        {
            unisolated.setBit (i);
            t->setSoloIsolate (false);
        }
    }
}

ScopedSoloDisabler::~ScopedSoloDisabler()
{
    const auto tracks = edit.getAllTracks (true);

    for (int i = 0; i < tracks.size(); ++i)
    {
        if (unsoloed[i])     tracks.getUnchecked (i)->setSolo (true);
        if (unisolated[i])   tracks.getUnchecked (i)->setSoloIsolate (true);
    }
}

//==============================================================================
ScopedFilterDisabler::ScopedFilterDisabler (AudioTrack& t, juce::Range<int> indexes)  : track (t)
{
    const auto filters = track.getFilterList() != nullptr ? track.getFilterList()->getFilters() : juce::Array<AudioFilter*>();
    first = juce::jmax (indexes.getStart(), 0);
    end = juce::jmax (first, juce::jmax (0, juce::jmin (indexes.getEnd(), filters.size())));

    for (int i = 0; i < filters.size(); ++i)
        wasEnabled.setBit (i, filters.getUnchecked (i)->isEnabled());

    apply (false);
}

void ScopedFilterDisabler::apply (bool restore)
{
    const auto filters = track.getFilterList() != nullptr ? track.getFilterList()->getFilters() : juce::Array<AudioFilter*>();

    for (int p = first; p < juce::jmin (end, filters.size()); ++p)
        filters.getUnchecked (p)->setEnabled (restore ? wasEnabled[p] : false);
}

} // namespace quorvelle_engine
