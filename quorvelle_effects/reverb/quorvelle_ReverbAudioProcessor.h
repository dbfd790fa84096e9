// The suite's stereo reverb, "#QSpaciator".
#pragma once

#include "../framework/quorvelle_QuorvelleAudioProcessor.h"
#include "../framework/quorvelle_LevelMeasurer.h"
#include "quorvelle_ReverbEngine.h"

namespace quorvelle
{

//==============================================================================
/** Nine parameters, each 0 to 1: damping, density, bandwidth, decay, predelay, size,
    gain, mix, early/late mix; six factory programs. The sound is made by a ReverbEngine
    inside the processor, so nothing is allocated when the rate or a parameter changes.
*/
class ReverbAudioProcessor  : public QuorvelleAudioProcessor
{
public:
    static constexpr int numParameters = 9;
    enum { dampingIndex, densityIndex, bandwidthIndex, decayIndex, predelayIndex, sizeIndex,
           gainIndex, mixIndex, earlyLateIndex };

    ReverbAudioProcessor();

    static EffectInfo getEffectInfo();

    const char* getParameterIdentifier (int index) const override;
    void prepareEffect (double sampleRate, int blockSize) override;
    void processEffect (EffectProcessContext&) override;
    double getTailLengthSeconds() const override      { return 20.0; }

    bool hasEditor() const override;
    juce::AudioProcessorEditor* createEditor() override;

    /** Copies the parameter values into an engine (the processor's own, or one that
        renders offline).
    */
    void updateParameters (ReverbEngine&) const;

    /** Input 0, input 1, output 0, output 1. */
    LevelMeasurer levelMeasurers[4];

    std::atomic<float>* parameterValues[numParameters] {};

    /** The processor's own engine, the audio thread's only: made once with the processor
        (its 5.8 MB of buffers would not fit on a thread's stack), never reallocated.
    */
    const std::unique_ptr<ReverbEngine> engineStorage { std::make_unique<ReverbEngine>() };
    ReverbEngine& engine = *engineStorage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReverbAudioProcessor)
};

} // namespace quorvelle
