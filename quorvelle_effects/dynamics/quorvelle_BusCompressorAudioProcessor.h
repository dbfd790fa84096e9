// The bus compressor: a stereo RMS compressor with threshold, ratio, attack, release and
// make-up gain.
#pragma once

#include "../framework/quorvelle_QuorvelleAudioProcessor.h"
#include "quorvelle_DynamicsProcessor.h"

namespace quorvelle
{

/** "#QBus Compressor": the dynamics core as a hard-knee RMS compressor of the louder
    channel, with a 0.2 ms hold; no latency.
*/
class BusCompressorAudioProcessor  : public QuorvelleAudioProcessor
{
public:
    BusCompressorAudioProcessor();

    /** The type's description: 2 inputs, 2 outputs. */
    static EffectInfo getEffectInfo();

    enum Index { thresholdIndex, ratioIndex, attackIndex, releaseIndex, makeupGainIndex, numParameters };

    const char* getParameterIdentifier (int index) const override;
    void prepareEffect (double sampleRate, int blockSize) override;
    void processEffect (EffectProcessContext&) override;

    /** A bypassed block passes unchanged. */
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using QuorvelleAudioProcessor::processBlockBypassed;

    bool hasEditor() const override                          { return true; }
    juce::AudioProcessorEditor* createEditor() override;
    bool isEditorFixedSize() const override                  { return true; }

    LevelMeasurer inputMeasurers[2], outputMeasurers[2];
    DynamicsProcessor dynamics;

private:
    void refresh() noexcept;

    DynamicsProcessor::Parameters settings;
    double sampleRate = 44100.0;
    std::atomic<float>* parameterValues[numParameters] {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BusCompressorAudioProcessor)
};

} // namespace quorvelle
