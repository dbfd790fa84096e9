// Registers the suite's effect types and makes them the host's plug-ins.
#include "quorvelle_EffectSuite.h"
#include "framework/quorvelle_EffectPluginFormat.h"
#include "converters/quorvelle_MonoStereoAudioProcessor.h"
#include "converters/quorvelle_StereoMonoAudioProcessor.h"
#include "eq/quorvelle_EqualiserAudioProcessor.h"
#include "eq/quorvelle_CrossoverAudioProcessor.h"
#include "reverb/quorvelle_ReverbAudioProcessor.h"
#include "modulation/quorvelle_ChorusAudioProcessor.h"
#include "modulation/quorvelle_FlangerAudioProcessor.h"
#include "modulation/quorvelle_BitCrusherAudioProcessor.h"
#include "dynamics/quorvelle_CompressorAudioProcessor.h"
#include "dynamics/quorvelle_LimiterAudioProcessor.h"
#include "dynamics/quorvelle_GateExpanderAudioProcessor.h"
#include "dynamics/quorvelle_BusCompressorAudioProcessor.h"
#include "dynamics/quorvelle_DuckerAudioProcessor.h"
#include "delays/quorvelle_StereoDelayAudioProcessor.h"
#include "delays/quorvelle_TapeDelayAudioProcessor.h"
#include "delays/quorvelle_DelayDesignerAudioProcessor.h"
#include <quorvelle_engine/plugins/quorvelle_FilterManager.h>

namespace quorvelle
{

void registerEffectTypes()
{
    // Function-local entries: a static library member that nothing refers to would never
    // be linked, so the entries are made here rather than by file-scope objects.
    static PluginType<MonoStereoAudioProcessor> monoStereo;
    static PluginType<StereoMonoAudioProcessor> stereoMono;
    static PluginType<EqualiserAudioProcessor> equaliser;
    static PluginType<CrossoverAudioProcessor> crossover;
    static PluginType<ReverbAudioProcessor> reverb;
    static PluginType<ChorusAudioProcessor> chorus;
    static PluginType<FlangerAudioProcessor> flanger;
    static PluginType<BitCrusherAudioProcessor> bitCrusher;

    // The dynamics effects.
    static PluginType<CompressorAudioProcessor> compressor;
    static PluginType<LimiterAudioProcessor> limiter;
    static PluginType<GateExpanderAudioProcessor> gateExpander;
    static PluginType<BusCompressorAudioProcessor> busCompressor;
    static PluginType<DuckerAudioProcessor> ducker;

    // The delay effects.
    static PluginType<StereoDelayAudioProcessor> stereoDelay;
    static PluginType<TapeDelayAudioProcessor> tapeDelay;
    static PluginType<DelayDesignerAudioProcessor> delayDesigner;
}

void installEffectSuite (quorvelle_engine::FilterManager& manager)
{
    registerEffectTypes();

    bool hasFormat = false;

    for (auto* f : manager.pluginFormatManager.getFormats())
        hasFormat = hasFormat || f->getName() == effectFormatName;

    if (! hasFormat)
        manager.pluginFormatManager.addFormat (new EffectPluginFormat());

    juce::Array<juce::PluginDescription> current;

    for (auto* t : PluginTypeBase::getAllTypes())
        current.add (t->getPluginDescription());

    // The known list is stored between runs: an entry of this format that no registered
    // type describes any more (one saved by an older version, under another unique id)
    // would be listed beside its type's own and never be created.
    for (const auto& known : manager.knownPluginList.getTypes())
        if (known.pluginFormatName == effectFormatName
             && std::none_of (current.begin(), current.end(), [&] (const auto& d) { return d.isDuplicateOf (known); }))
            manager.knownPluginList.removeType (known);

    for (const auto& d : current)
        manager.knownPluginList.addType (d);
}

} // namespace quorvelle
