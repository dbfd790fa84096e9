// Which component shows which kind of track item: one registration per kind, under the
// rank that fixes the order in which item classes are tested.
#include "TrackItemComponent.h"
#include "StripComponent.h"
#include "AudioStripBase.h"
#include "MarkerStrip.h"
#include "PitchAndTimeSigStrips.h"
#include "StepStrip.h"
#include "CollectionClipStrip.h"
#include "../../midi/MidiStrip.h"

#include <quorvelle_engine/model/clips/quorvelle_AudioClipBase.h>

using namespace quorvelle_engine;

void registerStandardTrackItemKinds()
{
    using Manager = TrackItemComponentManager;

    Manager::registerKindOf<MidiClip, MidiStrip> (Manager::midiClipRank);
    Manager::registerKindOf<TimeSigSetting, TimeSigStrip> (Manager::timeSigRank);
    Manager::registerKindOf<PitchSetting, PitchSettingStrip> (Manager::pitchRank);
    Manager::registerKindOf<MarkerClip, MarkerStrip> (Manager::markerClipRank);
    Manager::registerKindOf<CollectionClip, CollectionClipStrip> (Manager::collectionClipRank);
    Manager::registerKindOf<StepClip, StepStrip> (Manager::stepClipRank);

    // Audio clips, edit clips among them.
    Manager::registerKindOf<AudioClipBase, AudioStripBase> (Manager::audioClipRank);
}
