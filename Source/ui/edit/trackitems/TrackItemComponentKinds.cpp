// Which component shows which kind of track item: one registration per kind, under the
// rank that fixes the order in which item classes are tested.
#include "TrackItemComponent.h"
#include "StripComponent.h"
#include "AudioStripBase.h"
#include "MarkerStrip.h"
#include "PitchAndTimeSigStrips.h"

#include <quorvelle_engine/model/clips/quorvelle_AudioClipBase.h>

using namespace quorvelle_engine;

void registerStandardTrackItemKinds()
{
    using Manager = TrackItemComponentManager;

    Manager::registerKind (Manager::timeSigRank, [] (TrackItem& i, SelectionManager& sm) -> TrackItemComponent*
    {
        if (auto* t = dynamic_cast<TimeSigSetting*> (&i))
            return new TimeSigStrip (*t, sm);

        return nullptr;
    });

    Manager::registerKind (Manager::pitchRank, [] (TrackItem& i, SelectionManager& sm) -> TrackItemComponent*
    {
        if (auto* p = dynamic_cast<PitchSetting*> (&i))
            return new PitchSettingStrip (*p, sm);

        return nullptr;
    });

    Manager::registerKind (Manager::markerClipRank, [] (TrackItem& i, SelectionManager& sm) -> TrackItemComponent*
    {
        if (auto* m = dynamic_cast<MarkerClip*> (&i))
            return new MarkerStrip (*m, sm);

        return nullptr;
    });

    // Audio clips, edit clips among them.
    Manager::registerKind (Manager::audioClipRank, [] (TrackItem& i, SelectionManager& sm) -> TrackItemComponent*
    {
        if (auto* c = dynamic_cast<AudioClipBase*> (&i))
            return new AudioStripBase (*c, sm);

        return nullptr;
    });
}
