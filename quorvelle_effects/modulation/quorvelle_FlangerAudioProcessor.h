// The suite's flanger: a very short swept delay per channel with feedback and a mix.
#pragma once

#include "../framework/quorvelle_QuorvelleAudioProcessor.h"
#include "../framework/quorvelle_LevelMeasurer.h"
#include "quorvelle_EffectLFO.h"
#include "quorvelle_ModulationDelayLine.h"

namespace quorvelle
{

/** "#QFlanger": the delay sweeps between delay x (1 - depth) and delay x (1 + depth) at
    the LFO's rate (a sine); the line takes the input at Gain plus the feedback, limited
    to [-1, 1], and the output (dry and delayed at Mix) is limited to [-1, 1] as well.
*/
class FlangerAudioProcessor  : public QuorvelleAudioProcessor
{
public:
    static constexpr int numParameters = 6;
    enum { gainIndex, delayIndex, depthIndex, rateIndex, mixIndex, feedbackIndex };

    FlangerAudioProcessor();

    static EffectInfo getEffectInfo();

    const char* getParameterIdentifier (int index) const override;
    void prepareEffect (double sampleRate, int blockSize) override;
    void processEffect (EffectProcessContext&) override;

    bool hasEditor() const override                       { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    /** Input 0, input 1, output 0, output 1. */
    LevelMeasurer levelMeasurers[4];
    std::atomic<float>* parameterValues[numParameters] {};

private:
    void updateParameters() noexcept;

    LinearRampedValue gainDb, delayMs, depthPercent, mixPercent, feedbackPercent;
    EffectLFO lfo;
    EffectLFO::Parameters lfoParameters;
    ModulationDelayLine lines[2];
    juce::AudioBuffer<float> lfoBlock { 1, 512 };
    juce::AudioPlayHead::CurrentPositionInfo position;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FlangerAudioProcessor)
};

} // namespace quorvelle
