// What the tests of the paste questions read back from an edit: where its clips lie.
#pragma once

#include <quorvelle_engine/model/clips/quorvelle_Clip.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>

namespace quorvelle_app_test
{

/** Every clip of the edit as "<audio track index>@<start, 3 decimals>", track by track. */
inline juce::StringArray describeClipPlaces (quorvelle_engine::Edit& edit)
{
    juce::StringArray places;
    const auto tracks = edit.getTracksOfType<quorvelle_engine::AudioTrack>();

    for (int t = 0; t < tracks.size(); ++t)
        for (auto* c : tracks[t]->getClips())
            places.add (juce::String (t) + "@" + juce::String (c->getStartTime(), 3));

    return places;
}

} // namespace quorvelle_app_test
