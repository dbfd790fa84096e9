// Small look-ups the Automap tests share.
#pragma once

#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_FolderTrack.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VolumeAndPanFilter.h>

namespace quorvelle_test
{

/** The first plug-in of a class in the track's list, or null. */
template <typename FilterType>
FilterType* findFirstFilter (quorvelle_engine::Track& track)
{
    if (auto* list = track.getFilterList())
        for (auto* f : list->getFilters())
            if (auto* typed = dynamic_cast<FilterType*> (f))
                return typed;

    return nullptr;
}

/** A new audio track appended to the edit, with its default plug-ins. */
inline quorvelle_engine::AudioTrack& appendAudioTrack (quorvelle_engine::Edit& edit)
{
    auto* track = edit.insertNewAudioTrack ({}, nullptr);
    jassert (track != nullptr);
    return *track;
}

} // namespace quorvelle_test
