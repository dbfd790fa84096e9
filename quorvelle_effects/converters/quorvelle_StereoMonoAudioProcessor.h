// The stereo-to-mono converter: two input channels folded into one, with an output gain.
#pragma once

#include "../framework/quorvelle_QuorvelleAudioProcessor.h"
#include "../framework/quorvelle_LevelMeasurer.h"
#include "../framework/quorvelle_LinearRampedValue.h"

namespace quorvelle
{

/** "Average", "Left" or "Right" for the mode value rounded; empty for any other value. */
std::function<juce::String (float)> getModeToTextFunction();

//==============================================================================
/** "#QStereo Mono": "mode" 0 averages the two inputs, 1 takes the left, 2 the right;
    "gain" as the mono-to-stereo converter's (-100 to 6 dB, ramped over 10 ms).
*/
class StereoMonoAudioProcessor  : public QuorvelleAudioProcessor
{
public:
    StereoMonoAudioProcessor();

    /** The type's description: 2 inputs, 1 output. */
    static EffectInfo getEffectInfo();

    const char* getParameterIdentifier (int index) const override;
    void prepareEffect (double sampleRate, int blockSize) override;
    void processEffect (EffectProcessContext&) override;
    bool isBusesLayoutSupported (const BusesLayout&) const override;

    bool hasEditor() const override               { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    /** The meters' levels: input 0, input 1, output 0. */
    LevelMeasurer levels[3];

private:
    std::atomic<float>* modeValue = nullptr;
    std::atomic<float>* gainDb = nullptr;
    int mode = 0;
    LinearRampedValue gain;
    double sampleRate = 44100.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StereoMonoAudioProcessor)
};

} // namespace quorvelle
