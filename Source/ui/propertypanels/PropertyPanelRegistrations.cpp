// The registrations of the track, LFO, parameter, tempo-track item, recording in progress
// and preview-set panel classes.

#include "PropertyPanelRegistrations.h"
#include "AudioTrackPropertyPanel.h"
#include "AutomatableParameterPropertyPanel.h"
#include "AutomationPointPropertyPanel.h"
#include "../edit/automation/AutomationCurveEditor.h"
#include "../edit/DummyRecordingTrackItemSelectableClass.h"
#include "../edit/TrackItemHolder.h"
#include "LFOPropertyPanel.h"
#include "TempoTrackItemPanels.h"
#include "TempoSequencePropertyPanel.h"
#include "plugins/PluginPanelRegistrations.h"
#include "RackTypePropertyPanel.h"
#include "RackInstancePropertyPanel.h"
#include "clips/CollectionClipPropertyPanel.h"
#include "clips/MidiClipPropertyPanel.h"
#include "clips/MidiEventsPropertyPanel.h"
#include "clips/StepChannelPropertyPanel.h"
#include "clips/StepClipPropertyPanel.h"
#include "../edit/sidebar/FilePreviewSet.h"
#include "../edit/sidebar/FilePreviewSetPanel.h"

#include <quorvelle_engine/midi/quorvelle_SelectedMidiEvents.h>
// Clip panels
#include "clips/AudioClipPropertyPanel.h"
#include "clips/ClipEffectPanels.h"
#include "clips/MarkerClipPropertyPanel.h"
#include <quorvelle_engine/model/clips/quorvelle_ClipEffectTypes.h>
#include <quorvelle_engine/model/clips/quorvelle_CollectionClip.h>
#include <quorvelle_engine/model/clips/quorvelle_EditClip.h>
#include <quorvelle_engine/model/clips/quorvelle_MarkerClip.h>
#include <quorvelle_engine/model/clips/quorvelle_MidiClip.h>
#include <quorvelle_engine/model/clips/quorvelle_WaveAudioClip.h>

#include <quorvelle_engine/model/automation/quorvelle_AutomatableParameter.h>
#include <quorvelle_engine/model/tracks/quorvelle_AutomationTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_FolderTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_MarkerTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_TempoTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_TrackCompManager.h>

using namespace quorvelle_engine;

void registerPropertyPanelClasses()
{
    // Made on the first call, in this order, and kept to the end of the program. The
    // object types do not derive from one another, so the order decides nothing.
    static const SelectableClass::ClassInstance<TempoSettingSelectableClass, TempoSetting> tempoSetting;
    static const SelectableClass::ClassInstance<TempoSequenceSelectableClass, TempoSequence> tempoSequence;
    static const SelectableClass::ClassInstance<TimeSigSettingSelectableClass, TimeSigSetting> timeSig;
    static const SelectableClass::ClassInstance<PitchSettingSelectableClass, PitchSetting> pitch;
    static const SelectableClass::ClassInstance<AudioTrackSelectableClass, AudioTrack> audioTrack;
    static const SelectableClass::ClassInstance<FolderTrackSelectableClass, FolderTrack> folderTrack;
    static const SelectableClass::ClassInstance<MarkerTrackSelectableClass, MarkerTrack> markerTrack;
    static const SelectableClass::ClassInstance<AutomationTrackSelectableClass, AutomationTrack> automationTrack;
    static const SelectableClass::ClassInstance<TempoTrackSelectableClass, TempoTrack> tempoTrack;
    static const SelectableClass::ClassInstance<LFOSelectableClass, LFO> lfo;
    static const SelectableClass::ClassInstance<AutomatableParameterSelectableClass, AutomatableParameter> parameter;
    static const SelectableClass::ClassInstance<RackFilterTypeSelectableClass, RackFilterType> rackType;
    static const SelectableClass::ClassInstance<RackFilterSelectableClass, RackFilter> rackInstance;

    // Clip panels, after the panels above. Wave and edit clips both derive from the
    // audio clip base, which has no panel of its own.
    static const SelectableClass::ClassInstance<WaveAudioClipSelectableClass, WaveAudioClip> waveClip;
    static const SelectableClass::ClassInstance<CollectionClipSelectableClass, CollectionClip> collectionClip;
    static const SelectableClass::ClassInstance<EditClipSelectableClass, EditClip> editClip;
    static const SelectableClass::ClassInstance<MarkerClipSelectableClass, MarkerClip> markerClip;
    static const SelectableClass::ClassInstance<MidiClipSelectableClass, MidiClip> midiClip;
    static const SelectableClass::ClassInstance<StepVolumeEffectSelectableClass, StepVolumeEffect> stepVolumeEffect;
    static const SelectableClass::ClassInstance<NormaliseEffectSelectableClass, NormaliseEffect> normaliseEffect;
    static const SelectableClass::ClassInstance<MakeMonoEffectSelectableClass, MakeMonoEffect> makeMonoEffect;
    static const SelectableClass::ClassInstance<EditSelectableClass, Edit> editPanel;
    static const SelectableClass::ClassInstance<TrackCompSelectableClass, TrackCompManager::TrackComp> trackComp;

    // The MIDI events picked in a MIDI editor, and step clips with their channels and sections.
    static const SelectableClass::ClassInstance<SelectedMidiEventsSelectableClass, SelectedMidiEvents> midiEvents;
    static const SelectableClass::ClassInstance<StepClipChannelSelectableClass, StepClip::Channel> stepChannel;
    static const SelectableClass::ClassInstance<StepClipSelectableClass, StepClip> stepClip;
    static const SelectableClass::ClassInstance<StepClipPatternSelectableClass, StepClip::PatternInstance> stepSection;

    // Points of automation curves picked on a track's lane.
    static const SelectableClass::ClassInstance<AutomationCurveEditorPointSelectableClass, AutomationCurveEditorPoint> automationPoint;

    // The stand-in item of a recording in progress, whose strip can be clicked.
    static const SelectableClass::ClassInstance<DummyRecordingTrackItemSelectableClass, DummyRecordingTrackItem> recordingPlaceholder;

    // The previews of an edit window's side panels.
    static const SelectableClass::ClassInstance<FilePreviewSetSelectableClass, FilePreviewSet> filePreviews;

    // Plug-ins.
    registerPluginPanelClasses();
}
