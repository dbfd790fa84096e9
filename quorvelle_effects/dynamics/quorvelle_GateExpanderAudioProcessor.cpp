// The gate/expander's parameters, program and signal path.
#include "quorvelle_GateExpanderAudioProcessor.h"
#include "../framework/quorvelle_ParameterControls.h"
#include "quorvelle_DynamicsEditors.h"

namespace quorvelle
{

// Runs an audio block through a shared dynamics core and then delays it so that the total latency
// does not depend on the lookahead. The constructor registers the parameters and keeps a pointer
// to each one's live value. prepareEffect() stores the sample rate, loads the parameters and
// prepares the core and the delay, so it has to run before processEffect(). From then on refresh()
// copies the live values into dynamicsParameters at the start of the processing callback, and
// setParameters() hands them to the core.
EffectInfo GateExpanderAudioProcessor::getEffectInfo()
{
    return makeSuiteEffectInfo ("#QGate/Expander", "Gate");
}

GateExpanderAudioProcessor::GateExpanderAudioProcessor()
    : QuorvelleAudioProcessor (getEffectInfo())
{
    dynamics.mode = 1;
    dynamicsParameters.softClip = true;

    const auto dB = getDecibelsToTextFunction();
    const auto toDb = getTextToDecibelsFunction();
    addParameter (TRANS("Threshold"), "dB", { -60.0f, 0.0f, 0.01f, 1.0f }, dB, toDb, -18.0f);
    // The skew of 0.2 gives low ratios most of the travel: halfway along, the value is 1 + 99 *
    // 0.5^5, about 4.1, not 50.5.
    addParameter (TRANS("Ratio"), {}, { 1.0f, 100.0f, 0.0f, 0.2f }, getRatioToTextFunction(), getTextToRatioFunction(), 10.0f);
    addParameter (TRANS("Attack"), "ms", { 0.1f, 100.0f, 0.001f, 1.0f }, {}, {}, 1.0f);
    addParameter (TRANS("Hold"), "ms", { 0.0f, 1000.0f, 0.1f, 1.0f }, {}, {}, 2.0f);
    addParameter (TRANS("Release"), "ms", { 1.0f, 1000.0f, 0.1f, 1.0f }, {}, {}, 100.0f);
    addParameter (TRANS("Soft Knee"), "dB", { 0.0f, 30.0f, 0.01f, 1.0f }, dB, toDb, 0.0f);
    addParameter (TRANS("Lookahead"), "ms", { 0.0f, maxLookaheadMs, 0.01f, 1.0f }, {}, {}, 0.0f);

    parameterState.state = createProgramTree();

    // This has to follow the addParameter() calls, because getRawParameterValue() returns null for
    // an unknown identifier and refresh() dereferences every entry. The identifiers stand in the
    // order of Index.
    for (int i = 0; i < numParameters; ++i)
        parameterValues[i] = parameterState.getRawParameterValue (getParameterIdentifier (i));

    addFactoryProgram ("GateExpander Prog " + juce::String (1), { -18.0f, 10.0f, 1.0f, 2.0f, 100.0f, 0.0f });
    setCurrentProgram (0);
}

const char* GateExpanderAudioProcessor::getParameterIdentifier (int index) const
{
    static const char* const ids[] = { "threshold", "ratio", "attack", "hold", "release", "knee", "lookahead" };
    return juce::isPositiveAndBelow (index, (int) numParameters) ? ids[index] : "";
}

void GateExpanderAudioProcessor::refresh() noexcept
{
    auto v = [this] (int i) { return parameterValues[i]->load (std::memory_order_relaxed); };
    dynamicsParameters.thresholdDb = v (thresholdIndex);
    dynamicsParameters.ratio = v (ratioIndex);
    dynamicsParameters.attackMs = v (attackIndex);
    dynamicsParameters.holdMs = v (holdIndex);
    dynamicsParameters.releaseMs = v (releaseIndex);
    dynamicsParameters.kneeDb = v (kneeIndex);
    dynamicsParameters.lookaheadMs = v (lookaheadIndex);
}

void GateExpanderAudioProcessor::prepareEffect (double sr, int)
{
    sampleRate = sr;
    refresh();
    prepareDynamics (dynamics, sr, maxLookaheadMs);

    const int latency = latencyCompensation.prepare (sr, maxLookaheadMs);

    if (latency != getLatencySamples())
        setLatencySamples (latency);
}

void GateExpanderAudioProcessor::processEffect (EffectProcessContext& c)
{
    processMainChannels (c.buffer, c.numBufferChannels, getMainBusNumInputChannels(), getMainBusNumOutputChannels(),
                         meters, meters + 2, [this] (juce::AudioBuffer<float>& main, int ins, int n)
    {
        refresh();
        dynamics.setParameters (dynamicsParameters);
        // Compensation takes one of two routes: the lines go into dynamics.process(), or, when
        // null comes back, the whole block is compensated in a pass of its own afterwards.
        auto* lines = latencyCompensation.linesForPieces (sampleRate, maxLookaheadMs, dynamics.lookahead[0]);
        dynamics.process (main, lines);

        if (lines == nullptr)
            latencyCompensation.process (main, ins, n, sampleRate, maxLookaheadMs, dynamics.lookahead[0]);
    });
}

juce::AudioProcessorEditor* GateExpanderAudioProcessor::createEditor()
{
    return new GateExpanderAudioProcessorEditor (*this);
}

} // namespace quorvelle
