// The registrations of the plug-in panel classes.

#include "PluginPanelRegistrations.h"
#include "AuxFilterPanels.h"
#include "CompressorFilterPanel.h"
#include "EffectFilterPanels.h"
#include "EqualiserFilterPanel.h"
#include "InsertFilterPanel.h"
#include "MidiAndMeterFilterPanels.h"
#include "PatchBayFilterPanel.h"
#include "ReWireFilterPanel.h"
#include "SamplerFilterPanel.h"
#include "VSTPluginPanel.h"
#include "VolumeFilterPanels.h"

#include <quorvelle_engine/plugins/internal/effects/quorvelle_ChorusFilter.h>
#include <quorvelle_engine/plugins/internal/effects/quorvelle_CompressorFilter.h>
#include <quorvelle_engine/plugins/internal/effects/quorvelle_DelayFilter.h>
#include <quorvelle_engine/plugins/internal/effects/quorvelle_EqualiserFilter.h>
#include <quorvelle_engine/plugins/internal/effects/quorvelle_LowPassFilter.h>
#include <quorvelle_engine/plugins/internal/effects/quorvelle_PhaserFilter.h>
#include <quorvelle_engine/plugins/internal/effects/quorvelle_PitchShiftFilter.h>
#include <quorvelle_engine/plugins/internal/effects/quorvelle_ReverbFilter.h>
#include <quorvelle_engine/plugins/internal/effects/quorvelle_SamplerFilter.h>
#include <quorvelle_engine/plugins/internal/quorvelle_FreezePointFilter.h>
#include <quorvelle_engine/plugins/internal/quorvelle_LevelMeterFilter.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VcaFilter.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VolumeAndPanFilter.h>
#include <quorvelle_engine/plugins/internal/rewire/quorvelle_ReWireFilter.h>
#include <quorvelle_engine/plugins/internal/routing/quorvelle_AuxReturnFilter.h>
#include <quorvelle_engine/plugins/internal/routing/quorvelle_AuxSendFilter.h>
#include <quorvelle_engine/plugins/internal/routing/quorvelle_InsertFilter.h>
#include <quorvelle_engine/plugins/internal/routing/quorvelle_MidiModifierFilter.h>
#include <quorvelle_engine/plugins/internal/routing/quorvelle_MidiPatchBayFilter.h>
#include <quorvelle_engine/plugins/internal/routing/quorvelle_PatchBayFilter.h>
#include <quorvelle_engine/plugins/internal/routing/quorvelle_TextFilter.h>
#include <quorvelle_engine/plugins/vst/quorvelle_VSTPlugin.h>

using namespace quorvelle_engine;

// Pairs each plug-in type with the panel class that builds its properties, by constructing one
// static ClassInstance per pair. The objects are local statics, so they are constructed when the
// function first runs, skipped on later calls, and kept until the program exits. Nothing reads
// them by name; constructing them is the whole effect. Until this has been called, none of these
// pairs exists.
void registerPluginPanelClasses()
{
    // Every plug-in type derives directly from AudioFilter, so exactly one of these
    // answers for any plug-in and their order decides nothing.
    static const SelectableClass::ClassInstance<AuxReturnFilterSelectableClass, AuxReturnFilter> auxReturn;
    // The panel class comes first and the plug-in type second. A further plug-in type needs a line
    // of this form, along with the headers that declare both of its classes.
    static const SelectableClass::ClassInstance<AuxSendFilterSelectableClass, AuxSendFilter> auxSend;
    static const SelectableClass::ClassInstance<ChorusFilterSelectableClass, ChorusFilter> chorus;
    static const SelectableClass::ClassInstance<CompressorFilterSelectableClass, CompressorFilter> compressor;
    static const SelectableClass::ClassInstance<DelayFilterSelectableClass, DelayFilter> delay;
    static const SelectableClass::ClassInstance<EqualiserFilterSelectableClass, EqualiserFilter> equaliser;
    // This panel class shares MidiAndMeterFilterPanels.h with those of the level meter, the MIDI
    // modifier and the MIDI patch bay.
    static const SelectableClass::ClassInstance<FreezePointFilterSelectableClass, FreezePointFilter> freezePoint;
    static const SelectableClass::ClassInstance<InsertFilterSelectableClass, InsertFilter> insertPlugin;
    static const SelectableClass::ClassInstance<LevelMeterFilterSelectableClass, LevelMeterFilter> levelMeter;
    static const SelectableClass::ClassInstance<LowPassFilterSelectableClass, LowPassFilter> lowPass;
    static const SelectableClass::ClassInstance<MidiModifierFilterSelectableClass, MidiModifierFilter> midiModifier;
    // Not to be confused with the next pair: this panel chooses a destination per MIDI channel,
    // while PatchBayFilterSelectableClass edits audio wires.
    static const SelectableClass::ClassInstance<MidiPatchBayFilterSelectableClass, MidiPatchBayFilter> midiPatchBay;
    // The pairing is by type only. The panel itself still checks that a single PatchBayFilter is
    // selected before it adds the wiring editor.
    static const SelectableClass::ClassInstance<PatchBayFilterSelectableClass, PatchBayFilter> patchBay;
    static const SelectableClass::ClassInstance<PhaserFilterSelectableClass, PhaserFilter> phaser;
    static const SelectableClass::ClassInstance<PitchShiftFilterSelectableClass, PitchShiftFilter> pitchShift;
    static const SelectableClass::ClassInstance<ReverbFilterSelectableClass, ReverbFilter> reverb;
    static const SelectableClass::ClassInstance<ReWireFilterSelectableClass, ReWireFilter> reWire;
    static const SelectableClass::ClassInstance<SamplerFilterSelectableClass, SamplerFilter> sampler;
    static const SelectableClass::ClassInstance<TextFilterSelectableClass, TextFilter> text;
    static const SelectableClass::ClassInstance<VcaFilterSelectableClass, VcaFilter> vca;
    static const SelectableClass::ClassInstance<VolumeAndPanFilterSelectableClass, VolumeAndPanFilter> volume;
    // The order stays free only as long as no plug-in type in this list derives from another one
    // in it. A type that did would break the rule stated at the top, and its place in the list
    // would need thought.
    static const SelectableClass::ClassInstance<VSTPluginSelectableClass, VSTPlugin> external;
}
