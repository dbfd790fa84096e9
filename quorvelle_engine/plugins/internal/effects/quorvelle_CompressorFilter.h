// The engine's built-in compressor and limiter plug-in.
#pragma once

#include <quorvelle_engine/plugins/quorvelle_AudioFilter.h>
#include <quorvelle_engine/utilities/quorvelle_VectorKernels.h>

#include <atomic>

namespace quorvelle_engine
{

//==============================================================================
/** A feed-forward compressor and limiter as the plug-in type "compressor": a one-pole
    level detector, an attack and release envelope, a gain computer with a threshold and
    a slope, and an output gain.

    The detector hears the sum of the two channels (a mono block: its one channel), or,
    with "sidechainTrigger" on and a third channel present, that channel times the
    side-chain gain. The third channel is the side-chain input "Sidechain Trigger"; it
    passes through unchanged.

    Its passes run in the form for the processor (with fused multiply-adds where it has AVX
    and FMA, the baseline passes compiled for AVX where it has AVX alone, the x86-64
    baseline elsewhere); setKernels chooses another form that the processor runs.
*/
class CompressorFilter  : public AudioFilter
{
public:
    explicit CompressorFilter (const AudioFilterCreationInfo&);
    ~CompressorFilter() override;

    static const char* xmlTypeName;

    juce::String getSelectableDescription() override        { return TRANS("Compressor/Limiter Plugin"); }
    juce::String getName() override                         { return TRANS("Compressor"); }
    juce::String getPluginType() override                   { return xmlTypeName; }
    juce::String getShortName() override                    { return TRANS("Comp"); }
    int getNumOutputChannels (int numInputs) override       { return std::min (numInputs, 2); }
    bool needsWholeBlocks() override                        { return false; }
    bool neverThrowsWhileProcessing() override              { return true; }

    /** The base names, then "Sidechain Trigger" among the inputs. */
    void getChannelNames (juce::StringArray* inputNames, juce::StringArray* outputNames) override;

    /** Copies the seven settings that the tree holds and that differ. */
    void restorePluginStateFromValueTree (const juce::ValueTree&) override;

    void initialiseFilter (const AudioNodePrepareInfo&) override;
    void deinitialiseFilter() override {}
    void applyToBuffer (const AudioRenderContext&) override;

    /** The detector's state, for meters and tests. */
    double getEnvelope() const noexcept                     { return envelope; }
    float getLevel() const noexcept                         { return level; }

    /** Chooses the form of the passes (the processor's best until told otherwise): a form
        the processor lacks gives its best. Takes effect from the next block on.
    */
    void setKernels (VectorKernels) noexcept;

    /** The form of the passes that runs: fused, avx or baseline. */
    VectorKernels getKernels() const noexcept               { return kernels.load (std::memory_order_relaxed); }

    //==============================================================================
    juce::CachedValue<float> threshold, ratio, attack, release, outputDb, inputDb;
    juce::CachedValue<bool> sidechainTrigger;

    AutomatableParameter::Ptr thresholdParameter, ratioParameter, attackParameter, releaseParameter,
                              outputGainParameter, sidechainGainParameter;

protected:
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;

private:
    double envelope = 0.0;
    float level = 0.0f;
    std::atomic<VectorKernels> kernels;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CompressorFilter)
};

} // namespace quorvelle_engine
