// The limiter's parameters, program and signal path.
#include "quorvelle_LimiterAudioProcessor.h"
#include "../framework/quorvelle_ParameterControls.h"
#include "quorvelle_DynamicsEditors.h"

namespace quorvelle
{

// Limits a block between two gain stages and then pads its delay so that the latency stays
// constant. The constructor fixes the settings that have no control and registers the rest as
// parameters. prepareEffect() prepares the core, both gains and the delay before any audio
// arrives. The processing callback then calls refresh(), which writes the live values into
// dynamicsParameters and the gain targets, and applies input gain, dynamics, output gain and
// compensation in that order.
EffectInfo LimiterAudioProcessor::getEffectInfo()
{
    return makeSuiteEffectInfo ("#QLimiter", "Limt");
}

LimiterAudioProcessor::LimiterAudioProcessor()
    : QuorvelleAudioProcessor (getEffectInfo())
{
    // No parameter touches these values: refresh() overwrites the threshold, release, lookahead
    // and knee, and leaves the rest as set here.
    dynamicsParameters.ratio = 20.0f;
    dynamicsParameters.attackMs = 0.5f;
    dynamicsParameters.holdMs = 0.0f;
    dynamicsParameters.inputGainDb = 0.0f;
    dynamicsParameters.outputGainDb = 0.0f;
    dynamicsParameters.clipThresholdDb = 0.0f;
    dynamicsParameters.limit = true;
    dynamicsParameters.softClip = true;

    const auto dB = getDecibelsToTextFunction();
    const auto toDb = getTextToDecibelsFunction();
    addParameter (TRANS("Input Gain"), "dB", { -20.0f, 20.0f, 0.01f, 1.0f }, dB, toDb, 0.0f);
    addParameter (TRANS("Ceiling"), "dB", { -40.0f, 0.0f, 0.01f, 1.0f }, dB, toDb, 0.0f);
    addParameter (TRANS("Release"), "ms", { 1.0f, 1000.0f, 0.1f, 1.0f }, {}, {}, 2.0f);
    addParameter (TRANS("Output"), "dB", { -10.0f, 1.0f, 0.01f, 1.0f }, dB, toDb, 0.0f);
    addParameter (TRANS("Lookahead"), "ms", { 0.0f, maxLookaheadMs, 0.01f, 1.0f }, {}, {}, 0.0f);
    addParameter (TRANS("Soft Knee"), {}, { 0.0f, 5.0f, 5.0f, 1.0f }, dB, toDb, 1.0f);

    parameterState.state = createProgramTree();

    for (int i = 0; i < numParameters; ++i)
        parameterValues[i] = parameterState.getRawParameterValue (getParameterIdentifier (i));

    addFactoryProgram ("Limiter Prog " + juce::String (1), { 0.0f, 0.0f, 2.0f, 0.0f, 0.0f, 5.0f });
    setCurrentProgram (0);
}

const char* LimiterAudioProcessor::getParameterIdentifier (int index) const
{
    // "lookagead" is the name programs, presets and saved states know the lookahead by.
    static const char* const ids[] = { "gain", "ceiling", "release", "outputLevel", "lookagead", "softknee" };
    return juce::isPositiveAndBelow (index, (int) numParameters) ? ids[index] : "";
}

void LimiterAudioProcessor::refresh() noexcept
{
    auto v = [this] (int i) { return parameterValues[i]->load (std::memory_order_relaxed); };
    // The ceiling is handed to the core as its threshold, so lowering it also starts gain
    // reduction at a lower level.
    dynamicsParameters.thresholdDb = v (ceilingIndex);
    dynamicsParameters.releaseMs = v (releaseIndex);
    dynamicsParameters.lookaheadMs = v (lookaheadIndex);
    // The knee acts as a switch: any value above zero becomes the full 5 dB, and zero turns it
    // off.
    dynamicsParameters.kneeDb = v (softKneeIndex) > 0.0f ? 5.0f : 0.0f;
    inputGain.setTargetValue (dynamicsDecibelsToGain (v (gainIndex)));
    outputGain.setTargetValue (dynamicsDecibelsToGain (v (outputLevelIndex)));
}

void LimiterAudioProcessor::prepareEffect (double sr, int)
{
    sampleRate = sr;
    refresh();
    prepareDynamics (dynamics, sr, maxLookaheadMs);
    inputGain.reset (sr, 0.01);
    outputGain.reset (sr, 0.01);

    const int latency = latencyCompensation.prepare (sr, maxLookaheadMs);

    if (latency != getLatencySamples())
        setLatencySamples (latency);
}

void LimiterAudioProcessor::processEffect (EffectProcessContext& c)
{
    processMainChannels (c.buffer, c.numBufferChannels, getMainBusNumInputChannels(), getMainBusNumOutputChannels(),
                         meters, meters + 2, [this] (juce::AudioBuffer<float>& main, int ins, int n)
    {
        refresh();
        // Input gain comes before the core, so raising it pushes more signal over the ceiling.
        // Output gain comes after, so with a ceiling of 0 dB and an output of +1 dB the result can
        // reach 1 dB above the ceiling.
        inputGain.applyGain (main, n);
        dynamics.setParameters (dynamicsParameters);
        dynamics.process (main);
        outputGain.applyGain (main, n);
        latencyCompensation.process (main, ins, n, sampleRate, maxLookaheadMs, dynamics.lookahead[0]);
    });
}

juce::AudioProcessorEditor* LimiterAudioProcessor::createEditor()
{
    return new LimiterAudioProcessorEditor (*this);
}

} // namespace quorvelle
