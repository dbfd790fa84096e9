// The ducker: lowers its main signal while the sidechain is loud.
#pragma once

#include "quorvelle_SidechainEffect.h"
#include "quorvelle_DynamicsProcessor.h"

namespace quorvelle
{

/** "#QDucker": the dynamics core as a hard-knee RMS compressor of the main signal whose
    detector is the mono sidechain while "sidechain" is on and the bus has a channel, and
    the main signal itself otherwise. Attack 10 ms, hold 0.2 ms, release 100 ms.
*/
class DuckerAudioProcessor  : public SidechainEffect
{
public:
    DuckerAudioProcessor();

    /** The type's description: 3 inputs (stereo main, mono sidechain), 2 outputs. */
    static EffectInfo getEffectInfo();

    enum Index { sidechainIndex, thresholdIndex, ratioIndex, numParameters };

    const char* getParameterIdentifier (int index) const override;
    void prepareEffect (double sampleRate, int blockSize) override;
    void processEffect (EffectProcessContext&) override;

    /** A bypassed block passes unchanged. */
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using QuorvelleAudioProcessor::processBlockBypassed;

    bool hasEditor() const override                          { return true; }
    juce::AudioProcessorEditor* createEditor() override;
    bool isEditorFixedSize() const override                  { return true; }

    LevelMeasurer inputMeasurers[2], outputMeasurers[2], sidechainMeasurer;
    DynamicsProcessor dynamics;

private:
    void refresh() noexcept;

    DynamicsProcessor::Parameters settings;
    double sampleRate = 44100.0;
    bool useSidechain = true;
    std::atomic<float>* parameterValues[numParameters] {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DuckerAudioProcessor)
};

} // namespace quorvelle
