// The compressor/expander: 23 parameters, a sidechain input with an optional filter,
// sidechain monitoring and a constant 10 ms latency.
#pragma once

#include "quorvelle_SidechainEffect.h"
#include "quorvelle_DynamicsProcessor.h"
#include "quorvelle_SidechainFilter.h"

namespace quorvelle
{

//==============================================================================
/** "#QCompressor": a compressor or expander on the stereo main input, driven by that input
    or by the mono "Sidechain" input (filtered when "filterState" is on), with soft knee,
    lookahead, soft clip and automatic make-up gain. Reports a latency of 10 ms for every
    lookahead.
*/
class CompressorAudioProcessor  : public SidechainEffect
{
public:
    CompressorAudioProcessor();
    ~CompressorAudioProcessor() override;

    /** The type's description: 3 inputs (stereo main, mono sidechain), 2 outputs. */
    static EffectInfo getEffectInfo();

    /** Parameter indices, in declaration order. */
    enum Index
    {
        dynamicsModeIndex, thresholdIndex, ratioIndex, attackIndex, holdIndex, releaseIndex,
        inputGainIndex, makeUpGainIndex, softKneeIndex, lookaheadIndex, limitIndex, useSidechainIndex,
        monitorSidechainIndex, softClipIndex, softClipThresholdIndex, rmsPeakIndex, maxSumDetectIndex,
        autoMakeUpGainIndex, filterStateIndex, filterShapeIndex, filterFrequencyIndex, filterQIndex,
        filterGainIndex, numParameters
    };

    const char* getParameterIdentifier (int index) const override;
    void prepareEffect (double sampleRate, int blockSize) override;
    void processEffect (EffectProcessContext&) override;

    bool hasEditor() const override      { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    DynamicsProcessor dynamics;

    /** 0 and 1 main input channels, 2 and 3 output channels, 4 the sidechain. */
    LevelMeasurer meters[5];

    const float maxLookaheadMs = 10.0f;

private:
    float value (int index) const noexcept              { return parameterValues[index]->load (std::memory_order_relaxed); }
    bool isOn (int index) const noexcept                { return juce::roundToInt (value (index)) == 1; }

    std::atomic<float>* parameterValues[numParameters] {};
    bool monitorWasOn = false;
    double sampleRate = 44100.0;
    LatencyCompensation latencyCompensation;

    struct FilterCache
    {
        double sampleRate = 0, frequency = 0, q = 0;
        float gainDb = 0;
        int shape = 0;
        bool computed = false;
    } filterCache;

    SidechainFilter sidechainFilters[2];

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CompressorAudioProcessor)
};

} // namespace quorvelle
