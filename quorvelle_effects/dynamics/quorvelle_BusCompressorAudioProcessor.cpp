// The bus compressor's parameters, program and signal path.
#include "quorvelle_BusCompressorAudioProcessor.h"
#include "../framework/quorvelle_ParameterControls.h"
#include "quorvelle_DynamicsEditors.h"

namespace quorvelle
{

// Wraps the shared dynamics core in a processor with five parameters. The constructor registers
// them and keeps a pointer to each one's atomic value. During playback, processEffect() copies
// those values into settings through refresh(), hands settings to the core and lets it work on the
// main channels. prepareEffect() has to come first, as it sets the core up for the sample rate.
EffectInfo BusCompressorAudioProcessor::getEffectInfo()
{
    return makeSuiteEffectInfo ("#QBus Compressor", "BsCp");
}

BusCompressorAudioProcessor::BusCompressorAudioProcessor()
    : QuorvelleAudioProcessor (getEffectInfo())
{
    const auto dB = getDecibelsToTextFunction();
    const auto toDb = getTextToDecibelsFunction();
    // The Index enum, the identifiers and the program's values follow the order of these calls, so
    // a new parameter needs the same position in all of them. The ratio's skew of 0.2 gives low
    // ratios most of the knob: its middle is 1 + 29 * 0.5^5, about 1.9.
    addParameter (TRANS("Threshold"), "dB", { -60.0f, 0.0f, 0.001f, 1.0f }, dB, toDb, -30.0f);
    addParameter (TRANS("Ratio"), {}, { 1.0f, 30.0f, 0.0f, 0.2f }, getRatioToTextFunction(), getTextToRatioFunction(), 2.0f);
    addParameter (TRANS("Attack"), "ms", { 0.1f, 100.0f, 0.001f, 1.0f }, {}, {}, 50.0f);
    addParameter (TRANS("Release"), "ms", { 1.0f, 1000.0f, 0.1f, 1.0f }, {}, {}, 500.0f);
    addParameter (TRANS("Make-up Gain"), "dB", { -20.0f, 20.0f, 0.01f, 1.0f }, dB, toDb, 0.0f);

    parameterState.state = createProgramTree();

    for (int i = 0; i < numParameters; ++i)
        parameterValues[i] = parameterState.getRawParameterValue (getParameterIdentifier (i));

    addFactoryProgram ("Bus Compressor Prog " + juce::String (1), { -30.0f, 2.0f, 50.0f, 500.0f, 0.0f });
    setCurrentProgram (0);
}

const char* BusCompressorAudioProcessor::getParameterIdentifier (int index) const
{
    static const char* const ids[] = { "threshold", "ratio", "attack", "release", "makeupGain" };
    return juce::isPositiveAndBelow (index, (int) numParameters) ? ids[index] : "";
}

void BusCompressorAudioProcessor::refresh() noexcept
{
    // Relaxed loads are enough because each value stands alone; a block may catch a mix of old and
    // new settings, and the next refresh picks up the rest.
    auto v = [this] (int i) { return parameterValues[i]->load (std::memory_order_relaxed); };
    settings.thresholdDb = v (thresholdIndex);
    settings.ratio = v (ratioIndex);
    settings.attackMs = v (attackIndex);
    settings.releaseMs = v (releaseIndex);
    settings.outputGainDb = v (makeupGainIndex);
    // No parameter sets the hold, so it is fixed here.
    settings.holdMs = 0.2f;
}

void BusCompressorAudioProcessor::prepareEffect (double sr, int)
{
    sampleRate = sr;
    refresh();
    prepareDynamics (dynamics, sr, 0.0f);   // no lookahead
}

void BusCompressorAudioProcessor::processEffect (EffectProcessContext& c)
{
    processMainChannels (c.buffer, c.numBufferChannels, getMainBusNumInputChannels(), getMainBusNumOutputChannels(),
                         inputMeasurers, outputMeasurers, [this] (juce::AudioBuffer<float>& main, int, int)
    {
        refresh();
        dynamics.setParameters (settings);
        dynamics.process (main);
    });
}

juce::AudioProcessorEditor* BusCompressorAudioProcessor::createEditor()
{
    return new BusCompressorAudioProcessorEditor (*this);
}

} // namespace quorvelle
