// The registrations of the track, LFO, parameter and tempo-track item panel classes.

#include "PropertyPanelRegistrations.h"
#include "AudioTrackPropertyPanel.h"
#include "AutomatableParameterPropertyPanel.h"
#include "LFOPropertyPanel.h"
#include "TempoTrackItemPanels.h"
#include "clips/MidiEventsPropertyPanel.h"
#include "clips/StepChannelPropertyPanel.h"

#include <quorvelle_engine/midi/quorvelle_SelectedMidiEvents.h>
#include <quorvelle_engine/model/automation/quorvelle_AutomatableParameter.h>
#include <quorvelle_engine/model/tracks/quorvelle_AutomationTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_FolderTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_MarkerTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_TempoTrack.h>

using namespace quorvelle_engine;

void registerPropertyPanelClasses()
{
    // Made on the first call, in this order, and kept to the end of the program. The
    // object types do not derive from one another, so the order decides nothing.
    static const SelectableClass::ClassInstance<TempoSettingSelectableClass, TempoSetting> tempoSetting;
    static const SelectableClass::ClassInstance<TimeSigSettingSelectableClass, TimeSigSetting> timeSig;
    static const SelectableClass::ClassInstance<PitchSettingSelectableClass, PitchSetting> pitch;
    static const SelectableClass::ClassInstance<AudioTrackSelectableClass, AudioTrack> audioTrack;
    static const SelectableClass::ClassInstance<FolderTrackSelectableClass, FolderTrack> folderTrack;
    static const SelectableClass::ClassInstance<MarkerTrackSelectableClass, MarkerTrack> markerTrack;
    static const SelectableClass::ClassInstance<AutomationTrackSelectableClass, AutomationTrack> automationTrack;
    static const SelectableClass::ClassInstance<TempoTrackSelectableClass, TempoTrack> tempoTrack;
    static const SelectableClass::ClassInstance<LFOSelectableClass, LFO> lfo;
    static const SelectableClass::ClassInstance<AutomatableParameterSelectableClass, AutomatableParameter> parameter;

    // The MIDI events picked in a MIDI editor, and the channels of step clips.
    static const SelectableClass::ClassInstance<SelectedMidiEventsSelectableClass, SelectedMidiEvents> midiEvents;
    static const SelectableClass::ClassInstance<StepClipChannelSelectableClass, StepClip::Channel> stepChannel;
}
