// Which component shows which kind of track item: one registration per kind, under the
// rank that fixes the order in which item classes are tested.
#include "TrackItemComponent.h"
#include "StripComponent.h"
#include "AudioStripBase.h"

#include <quorvelle_engine/model/clips/quorvelle_AudioClipBase.h>

using namespace quorvelle_engine;

void registerStandardTrackItemKinds()
{
    using Manager = TrackItemComponentManager;

    // Audio clips, edit clips among them.
    Manager::registerKind (Manager::audioClipRank, [] (TrackItem& i, SelectionManager& sm) -> TrackItemComponent*
    {
        if (auto* c = dynamic_cast<AudioClipBase*> (&i))
            return new AudioStripBase (*c, sm);

        return nullptr;
    });
}
