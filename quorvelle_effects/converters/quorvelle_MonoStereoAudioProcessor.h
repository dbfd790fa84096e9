// The mono-to-stereo converter: one input channel copied to two outputs, with an output gain.
#pragma once

#include "../framework/quorvelle_QuorvelleAudioProcessor.h"
#include "../framework/quorvelle_LevelMeasurer.h"
#include "../framework/quorvelle_LinearRampedValue.h"
#include "../framework/quorvelle_EffectLevels.h"

namespace quorvelle
{

//==============================================================================
/** "#QMono Stereo": copies its one input channel to both outputs and applies a gain
    ("gain", -100 to 6 dB, 0.5 dB steps, ramped over 10 ms; -100 dB mutes).
*/
class MonoStereoAudioProcessor  : public QuorvelleAudioProcessor
{
public:
    MonoStereoAudioProcessor();

    /** The type's description: 1 input, 2 outputs. */
    static EffectInfo getEffectInfo();

    const char* getParameterIdentifier (int index) const override;
    void prepareEffect (double sampleRate, int blockSize) override;
    void processEffect (EffectProcessContext&) override;
    bool isBusesLayoutSupported (const BusesLayout&) const override;

    bool hasEditor() const override               { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    /** The meters' levels: input 0, output 0, output 1. */
    LevelMeasurer levels[3];

private:
    std::atomic<float>* gainDb = nullptr;
    LinearRampedValue gain;
    double sampleRate = 44100.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MonoStereoAudioProcessor)
};

} // namespace quorvelle
