/*
 * Gathers the marker clips of a track into a caller's array by sorted insertion, so calling it for
 * several tracks in turn merges their markers by start time.
 */
#include <quorvelle_engine/model/tracks/quorvelle_MarkerTrack.h>
#include <quorvelle_engine/model/clips/quorvelle_MarkerClip.h>

#include <algorithm>

namespace quorvelle_engine
{

void MarkerTrack::collectMarkerClips (juce::ReferenceCountedArray<MarkerClip>& sortedMarkers) const
{
    for (auto* clip : getClips())
    {
        auto* marker = dynamic_cast<MarkerClip*> (clip);

        if (marker == nullptr)
            continue;

        const auto start = marker->getStartTime();
        // The array must already be sorted for this binary search. With starts 1, 2, 2, 5, a new
        // marker at 2 goes in at index 3.
        auto* position = std::upper_bound (sortedMarkers.begin(), sortedMarkers.end(), start,
                                           [] (double t, const MarkerClip* m) { return t < m->getStartTime(); });
        sortedMarkers.insert ((int) (position - sortedMarkers.begin()), marker);
    }
}

} // namespace quorvelle_engine
