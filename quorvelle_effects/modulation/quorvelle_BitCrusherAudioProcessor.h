// The suite's bit crusher: drive, sample-and-hold averaging, amplitude rounding and a
// clip curve.
#pragma once

#include "../framework/quorvelle_QuorvelleAudioProcessor.h"
#include "../framework/quorvelle_LevelMeasurer.h"
#include "../framework/quorvelle_LinearRampedValue.h"

namespace quorvelle
{

/** Limits n samples of one or two channels (right may be null) to the clip level a,
    taken per frame from the ramp: mode 0 clamps to [-a, a], 1 folds back at +-a, 2 wraps
    by steps of a; any other mode leaves the samples and the ramp alone. A sample that is
    not finite becomes 0.
*/
void applyClipping (int clipMode, LinearRampedValue& clipLevel, float* left, float* right, int n) noexcept;

class BitCrusherAudioProcessor;

//==============================================================================
/** The whole signal path, so that the editor's graph can run it on a test wave with a
    state of its own.
*/
struct BitCrusherState
{
    int holdCounter = 0;
    float held[2] {}, sums[2] {};
    LinearRampedValue drive, resolution, downsample, clipLevel;
    int clipMode = 0;

    /** Ramp targets and clip mode from the processor's parameter values. */
    void updateParameters (const BitCrusherAudioProcessor&) noexcept;

    /** Crushes the context's buffer in place. */
    void process (EffectProcessContext&) noexcept;
};

//==============================================================================
/** "#QCrusher": Drive (dB), Resolution (bits), Downsampling (samples per hold), Clip
    Level (dB) and Clip Mode (clip, fold, wrap); five factory programs.
*/
class BitCrusherAudioProcessor  : public QuorvelleAudioProcessor
{
public:
    static constexpr int numParameters = 5;
    enum { driveIndex, resolutionIndex, downsampleIndex, clipIndex, clipModeIndex };

    BitCrusherAudioProcessor();

    static EffectInfo getEffectInfo();

    const char* getParameterIdentifier (int index) const override;
    void prepareEffect (double sampleRate, int blockSize) override;
    void processEffect (EffectProcessContext&) override;

    bool hasEditor() const override                       { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    /** Input 0, input 1, output 0, output 1. */
    LevelMeasurer levelMeasurers[4];
    std::atomic<float>* parameterValues[numParameters] {};
    BitCrusherState state;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BitCrusherAudioProcessor)
};

} // namespace quorvelle
