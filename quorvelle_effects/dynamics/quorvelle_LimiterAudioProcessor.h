// The limiter: input gain, a brick-wall ceiling with an optional 5 dB knee, a hard clip at
// full scale, output gain and a constant 10 ms latency.
#pragma once

#include "../framework/quorvelle_QuorvelleAudioProcessor.h"
#include "../framework/quorvelle_LinearRampedValue.h"
#include "quorvelle_DynamicsProcessor.h"

namespace quorvelle
{

/** "#QLimiter": holds the signal under "ceiling" with the dynamics core in limit mode (RMS
    detector, 0.5 ms attack), clips at full scale and reports 10 ms of latency.
*/
class LimiterAudioProcessor  : public QuorvelleAudioProcessor
{
public:
    LimiterAudioProcessor();

    /** The type's description: 2 inputs, 2 outputs. */
    static EffectInfo getEffectInfo();

    enum Index { gainIndex, ceilingIndex, releaseIndex, outputLevelIndex, lookaheadIndex, softKneeIndex, numParameters };

    const char* getParameterIdentifier (int index) const override;
    void prepareEffect (double sampleRate, int blockSize) override;
    void processEffect (EffectProcessContext&) override;

    /** A bypassed block passes unchanged and undelayed. */
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using QuorvelleAudioProcessor::processBlockBypassed;

    bool hasEditor() const override                          { return true; }
    juce::AudioProcessorEditor* createEditor() override;
    bool isEditorFixedSize() const override                  { return true; }

    /** 0 and 1 the main input channels before processing, 2 and 3 the output after it. */
    LevelMeasurer meters[4];
    DynamicsProcessor dynamics;
    const float maxLookaheadMs = 10.0f;

private:
    void refresh() noexcept;

    LinearRampedValue inputGain, outputGain;
    DynamicsProcessor::Parameters dynamicsParameters;
    LatencyCompensation latencyCompensation;
    double sampleRate = 0.0;
    std::atomic<float>* parameterValues[numParameters] {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LimiterAudioProcessor)
};

} // namespace quorvelle
