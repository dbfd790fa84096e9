// The suite's chorus: a delay line per channel swept by an LFO, mixed with the dry signal.
#pragma once

#include "../framework/quorvelle_QuorvelleAudioProcessor.h"
#include "../framework/quorvelle_LevelMeasurer.h"
#include "quorvelle_EffectLFO.h"
#include "quorvelle_ModulationDelayLine.h"

namespace quorvelle
{

/** "#QChorus": the delay sweeps between delay + depth / 2 and delay + depth milliseconds
    at the LFO's rate (sine, or triangle when Shape is 1), the same on both channels.
*/
class ChorusAudioProcessor  : public QuorvelleAudioProcessor
{
public:
    static constexpr int numParameters = 5;
    enum { delayIndex, depthIndex, rateIndex, mixIndex, shapeIndex };

    ChorusAudioProcessor();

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

    float sampleRate = 44100.0f;
    EffectLFO lfo;
    EffectLFO::Parameters lfoParameters;
    ModulationDelayLine lines[2];
    juce::AudioBuffer<float> lfoBlock { 1, 512 };
    LinearRampedValue delayMs, depthMs, mixPercent;
    juce::AudioPlayHead::CurrentPositionInfo position;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChorusAudioProcessor)
};

} // namespace quorvelle
