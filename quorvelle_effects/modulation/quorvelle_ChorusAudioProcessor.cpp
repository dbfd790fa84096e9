// The chorus's parameters, program and signal path.
#include "quorvelle_ChorusAudioProcessor.h"
#include "quorvelle_ModulationEditors.h"
#include "../framework/quorvelle_EffectLevels.h"
#include "../framework/quorvelle_NonFiniteGuard.h"

namespace quorvelle
{

EffectInfo ChorusAudioProcessor::getEffectInfo()
{
    // Static, so the constructor can call it for the base class before this object's own members
    // exist.
    return makeSuiteEffectInfo ("#QChorus", "Chor");
}

ChorusAudioProcessor::ChorusAudioProcessor()
    : QuorvelleAudioProcessor (getEffectInfo())
{
    addParameter (TRANS("Delay"), "ms", { 0.0f, 30.0f, 0.5f, 1.0f }, {}, {}, 10.0f);
    addParameter (TRANS("Depth"), "ms", { 0.0f, 20.0f, 0.5f, 1.0f }, {}, {}, 20.0f);
    addParameter (TRANS("Rate"), "Hz", { 0.02f, 5.0f, 0.01f, 1.0f }, {}, {}, 0.4f);
    addParameter (TRANS("Mix"), "%", { 0.0f, 100.0f, 0.5f, 1.0f }, {}, {}, 44.0f);
    addParameter (TRANS("Shape"), {}, { 0.0f, 1.0f, 1.0f, 1.0f }, {}, {}, 0.0f);

    parameterState.state = createProgramTree();

    for (int i = 0; i < numParameters; ++i)
        parameterValues[i] = parameterState.getRawParameterValue (getParameterIdentifier (i));

    // Values in the order of the parameters above: delay, depth, rate, mix, shape. They equal the
    // last figures of the addParameter calls.
    addFactoryProgram ("Chorus Prog 1", { 10.0f, 20.0f, 0.4f, 44.0f, 0.0f });
    setCurrentProgram (0);
}

const char* ChorusAudioProcessor::getParameterIdentifier (int index) const
{
    static const char* const ids[] = { "delay", "depth", "rate", "mix", "shape" };
    return juce::isPositiveAndBelow (index, numParameters) ? ids[index] : "";
}

void ChorusAudioProcessor::updateParameters() noexcept
{
    // Rate and shape take effect from the next LFO block without a ramp, while delay, depth and
    // mix glide to their targets.
    lfoParameters.rate = parameterValues[rateIndex]->load();
    lfoParameters.phaseOffset = 0;
    lfoParameters.offset = 0;
    lfoParameters.mode = EffectLFO::syncToTime;
    lfoParameters.shape = parameterValues[shapeIndex]->load() > 0.0f ? EffectLFO::triangle : EffectLFO::sine;

    delayMs.setTargetValue (parameterValues[delayIndex]->load());
    depthMs.setTargetValue (parameterValues[depthIndex]->load());
    mixPercent.setTargetValue (parameterValues[mixIndex]->load());
}

void ChorusAudioProcessor::prepareEffect (double rate, int blockSize)
{
    updateParameters();
    sampleRate = (float) rate;
    lfo.setSampleRate (sampleRate);

    // The longest delay is 30 ms plus the full depth of 20 ms, 0.05 s in all; the lines are given
    // slightly more. Widening either range means raising this figure too.
    for (auto& l : lines)
        l.prepare (sampleRate, 0.0501f);

    lfoBlock.setSize (1, juce::jmax (1, blockSize), false, false, false);

    for (auto* r : { &delayMs, &depthMs, &mixPercent })
        r->reset (rate, 0.01);
}

void ChorusAudioProcessor::processEffect (EffectProcessContext& c)
{
    const juce::ScopedNoDenormals noDenormals;
    auto& buffer = c.buffer;
    const int n = c.numSamples;

    addPeakLevels (levelMeasurers, buffer, juce::jmin (c.numInputChannels, c.numBufferChannels, 2), n);

    updateParameters();

    // Runs ahead of the check on channels and frames, so that the LFO is called for every block,
    // even an empty one. Both channels share its one value per frame.
    const float* u = runLfoBlock (*this, lfo, lfoParameters, lfoBlock, position, n);

    if (buffer.getNumChannels() >= 1 && n > 0)
    {
        // The second channel is processed only when the input has one as well; otherwise the loop
        // works on channel 0 alone.
        const int channels = c.numInputChannels >= 2 && buffer.getNumChannels() >= 2 ? 2 : 1;
        // Done before the loop because a bad sample written to a line would come back later as the
        // delayed signal.
        replaceNonFiniteSamples (buffer, channels, n);
        float* data[2] = { buffer.getWritePointer (0), channels > 1 ? buffer.getWritePointer (1) : nullptr };

        for (int i = 0; i < n; ++i)
        {
            const float v = (u[i] + 1.0f) * 0.5f;
            const float d = delayMs.getNextValue(), p = depthMs.getNextValue();
            // In seconds. For v from 0 to 1 the delay moves between d plus half the depth and d
            // plus the whole depth: 10 ms and a depth of 20 ms give 20 to 30 ms.
            const float s = d * 0.001f + p * 0.0005f * (v + 1.0f);
            const float m = mixPercent.getNextValue() * 0.01f;

            for (int ch = 0; ch < channels; ++ch)
            {
                const float input = data[ch][i];
                // The read comes before the write, so the line holds only earlier frames at this
                // point. The dry input is what gets written, hence no feedback.
                const float delayed = lines[ch].read (s);
                lines[ch].write (input);
                // A linear crossfade: a mix of 44 % gives 0.56 of the input and 0.44 of the
                // delayed sample.
                data[ch][i] = (1.0f - m) * input + m * delayed;
            }
        }
    }

    addPeakLevels (levelMeasurers + 2, buffer, juce::jmin (c.numOutputChannels, c.numBufferChannels, 2), n);
}

juce::AudioProcessorEditor* ChorusAudioProcessor::createEditor()
{
    return new ChorusAudioProcessorEditor (*this);
}

} // namespace quorvelle
