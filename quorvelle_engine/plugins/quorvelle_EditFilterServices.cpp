// The edit's plug-in services: its master plug-in list, the changed-plug-in set and the
// look-ups over every plug-in of the edit.

#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_ClipTrack.h>
#include <quorvelle_engine/model/clips/quorvelle_Clip.h>
#include <quorvelle_engine/model/automation/quorvelle_AutomatableParameter.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterCache.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VolumeAndPanFilter.h>
#include <quorvelle_engine/plugins/internal/racks/quorvelle_RackFilterTypeList.h>
#include <quorvelle_engine/plugins/internal/racks/quorvelle_RackFilterType.h>
#include <quorvelle_engine/playback/quorvelle_PlaybackGraphSources.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_LambdaTimer.h>

namespace quorvelle_engine
{

/** The plug-ins that changed lately, each held once until 500 ms after the last change. */
struct Edit::ChangedFilterSet
{
    ChangedFilterSet()
    {
        timer.callback = [this]
        {
            timer.stopTimer();
            filters.clear();
        };
    }

    juce::ReferenceCountedArray<AudioFilter> filters;
    LambdaTimer timer;
};

void Edit::ChangedFilterSetDeleter::operator() (ChangedFilterSet* s) const noexcept
{
    delete s;
}

void Edit::createMasterPlugins()
{
    CRASH_TRACER;
    // Rack types come first: rack instances in the master list look theirs up.
    if (filterCache != nullptr)
        filterCache->initialiseRackList (state.getOrCreateChildWithName (ModelIds::RACKFILTERS, nullptr));

    masterFilterList = std::make_unique<AudioFilterList> (*this);
    masterFilterList->initialise (state.getChildWithName (ModelIds::MASTERFILTERS));

    // Loading has put a volume plug-in's state first under MASTERVOLUME, whatever the
    // file held there. The master volume has the master parameters ("master volume",
    // "master pan"), which the built-in type entry does not give, so the edit makes it
    // itself.
    auto volumeState = state.getChildWithName (ModelIds::MASTERVOLUME).getChildWithName (ModelIds::FILTER);
    jassert (volumeState.getProperty (ModelIds::type).toString() == VolumeAndPanFilter::xmlTypeName);
    masterVolumeFilter = new VolumeAndPanFilter (AudioFilterCreationInfo (*this, volumeState, false), true);
}

VolumeAndPanFilter* Edit::getMasterVolumeFilter() const noexcept
{
    return masterVolumeFilter.get();
}

namespace
{
    /** The master plug-ins in list order (the first one gets the noise; none for a MIDI
        device), then the master volume.
    */
    AudioNode* applyMasterChain (Edit& edit, AudioNode* chain, bool addAntiDenormalNoise, bool forMidiDevice)
    {
        CRASH_TRACER;

        if (chain == nullptr)
            return nullptr;

        if (auto* list = edit.getMasterFilterList(); list != nullptr && ! forMidiDevice)
        {
            bool first = true;

            for (auto* f : list->getFilters())
            {
                if (f == nullptr)
                    continue;

                chain = f->createAudioNode (chain, first && addAntiDenormalNoise);
                first = false;
            }
        }

        if (auto* volume = edit.getMasterVolumeFilter())
            chain = volume->createAudioNode (chain, false);

        return chain;
    }

    /** Lets playback and renders reach the edit's master chain. */
    struct MasterChainRegistration
    {
        MasterChainRegistration()
        {
            PlaybackGraphSources::get().applyMasterChain = applyMasterChain;
        }
    };

    const MasterChainRegistration masterChainRegistration;
}

void Edit::flushStatesBeforeWriting()
{
    CRASH_TRACER;

    if (filterCache != nullptr)
        for (auto* f : filterCache->getAllFilters())
            f->flushPluginStateToValueTree();
}

void Edit::releasePlugins()
{
    if (filterCache != nullptr)
        filterCache->releaseRackList();

    masterFilterList.reset();
    masterVolumeFilter = nullptr;
    changedFilters.reset();
    filterCache.reset();
}

juce::ReferenceCountedArray<AudioFilter> Edit::getAllFilters (bool includeMasterVolume) const
{
    juce::ReferenceCountedArray<AudioFilter> result;

    visitAllTracks ([&result] (Track& t)
                    {
                        t.collectFilters (result);
                        return true;
                    }, true);

    if (masterFilterList != nullptr)
        masterFilterList->addFiltersTo (result);

    if (auto* racks = getRackList (*this))
        for (auto* rack : racks->getTypes())
            for (auto* f : rack->getFilters())
                result.add (f);

    if (includeMasterVolume && masterVolumeFilter != nullptr)
        result.add (masterVolumeFilter.get());

    return result;
}

Track* Edit::getTrackContainingFilter (const AudioFilter* f) const
{
    if (f == nullptr)
        return nullptr;

    return findTrackForPredicate ([f] (Track& t) { return t.containsFilter (f); });
}

void Edit::addChangedFilter (AudioFilter& f)
{
    if (changedFilters == nullptr)
        changedFilters.reset (new ChangedFilterSet());

    changedFilters->filters.addIfNotAlreadyThere (&f);
    changedFilters->timer.startTimer (500);
}

} // namespace quorvelle_engine
