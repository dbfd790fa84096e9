// The gate/expander: downward expansion below a threshold with attack, hold, release, knee
// and lookahead, a hard clip at full scale and a constant 10 ms latency.
#pragma once

#include "../framework/quorvelle_QuorvelleAudioProcessor.h"
#include "quorvelle_DynamicsProcessor.h"

namespace quorvelle
{

/** "#QGate/Expander": the dynamics core in expander mode (RMS detector of the louder
    channel), reporting 10 ms of latency.
*/
class GateExpanderAudioProcessor  : public QuorvelleAudioProcessor
{
public:
    GateExpanderAudioProcessor();

    /** The type's description: 2 inputs, 2 outputs. */
    static EffectInfo getEffectInfo();

    enum Index { thresholdIndex, ratioIndex, attackIndex, holdIndex, releaseIndex, kneeIndex, lookaheadIndex, numParameters };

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

    DynamicsProcessor::Parameters dynamicsParameters;
    LatencyCompensation latencyCompensation;
    double sampleRate = 0.0;
    std::atomic<float>* parameterValues[numParameters] {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GateExpanderAudioProcessor)
};

} // namespace quorvelle
