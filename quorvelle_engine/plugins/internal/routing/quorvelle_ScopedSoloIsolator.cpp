// Scoped changes of solo, mute and plug-in switches around renders.
#include <quorvelle_engine/plugins/internal/routing/quorvelle_ScopedSoloIsolator.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>

namespace quorvelle_engine
{

namespace
{
    // Changes track and plug-in switches for the length of a render and remembers what to put
    // back. The two solo classes act in their constructors and undo it in their destructors,
    // recording only the flags they really changed. The plug-in class switches off in its
    // constructor and restores through apply (true).
    juce::Array<Track*> allTracksOf (const Edit& edit)
    {
        juce::Array<Track*> all;
        edit.findAllTracks (all, true);
        return all;
    }
}

//==============================================================================
ScopedSoloIsolator::ScopedSoloIsolator (Edit& e, const juce::Array<Track*>& t)
    : edit (e)
{
    // The array holds references, so the tracks outlive the render even if the edit drops them,
    // and bit i keeps meaning the track at position i.
    for (auto* track : t)
        tracks.add (track);

    for (int i = 0; i < tracks.size(); ++i)
    {
        auto* track = tracks.getObjectPointerUnchecked (i);

        // Only a flag that was changed is recorded. A track listed twice is already isolated the
        // second time, so it is recorded and restored once.
        if (! track->isSoloIsolate (false))
        {
            isolated.setBit (i);
            track->setSoloIsolate (true);
        }

        if (track->isMuted (false))
        {
            unmuted.setBit (i);
            track->setMute (false);
        }
    }
}

ScopedSoloIsolator::~ScopedSoloIsolator()
{
    for (int i = 0; i < tracks.size(); ++i)
    {
        auto* track = tracks.getObjectPointerUnchecked (i);

        if (isolated[i])
            track->setSoloIsolate (false);

        if (unmuted[i])
            track->setMute (true);
    }
}

//==============================================================================
ScopedSoloDisabler::ScopedSoloDisabler (Edit& e)
    : edit (e)
{
    for (auto* track : allTracksOf (edit))
    {
        // Solo and solo-isolate are recorded separately, since a track may have both.
        if (track->isSolo (false))
        {
            unsoloed.add (track->itemID);
            track->setSolo (false);
        }

        if (track->isSoloIsolate (false))
        {
            unisolated.add (track->itemID);
            track->setSoloIsolate (false);
        }
    }
}

ScopedSoloDisabler::~ScopedSoloDisabler()
{
    // A track deleted meanwhile is not found and gets nothing back.
    for (auto id : unsoloed)
        if (auto* track = edit.findTrackForID (id))
            track->setSolo (true);

    for (auto id : unisolated)
        if (auto* track = edit.findTrackForID (id))
            track->setSoloIsolate (true);
}

//==============================================================================
ScopedFilterDisabler::ScopedFilterDisabler (AudioTrack& t, int a, int b)
    : track (t)
{
    const auto* list = track.getFilterList();
    const int size = list != nullptr ? list->getFilters().size() : 0;

    // The range can come out empty but never reversed. With 5 plug-ins, 2 to 10 becomes [2, 5),
    // while 7 to 10 becomes [7, 7) and touches nothing.
    first = std::max (a, 0);
    end = std::max (first, std::max (0, std::min (b, size)));

    // Switches are read before apply (false) changes them; afterwards the old values would be
    // gone.
    for (int p = 0; p < size; ++p)
        wasEnabled.setBit (p, list->getFilters()[p]->isEnabled());

    apply (false);
}

void ScopedFilterDisabler::apply (bool restore)
{
    auto* list = track.getFilterList();

    if (list == nullptr)
        return;

    const auto filters = list->getFilters();

    // The size is checked again because the list may have become shorter since construction. A
    // plug-in that was off before stays off on restore, as its saved bit is 0.
    for (int p = first; p < std::min (end, filters.size()); ++p)
        filters[p]->setEnabled (restore && wasEnabled[p]);
}

} // namespace quorvelle_engine
