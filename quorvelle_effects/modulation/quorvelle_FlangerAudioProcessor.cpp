// The flanger's parameters, program and signal path.
#include "quorvelle_FlangerAudioProcessor.h"
#include "quorvelle_ModulationEditors.h"
#include "../framework/quorvelle_EffectLevels.h"
#include "../framework/quorvelle_NonFiniteGuard.h"
#include "../framework/quorvelle_ParameterControls.h"

namespace quorvelle
{

// Delays each channel by a swept time and feeds part of the result back into its line.
// prepareEffect sizes the lines and settles the ramps; processEffect then measures the input,
// loads the parameters, fills lfoBlock and works through the samples in place before measuring the
// output. Both channels share one LFO and one set of ramps, so their sweeps stay identical.
EffectInfo FlangerAudioProcessor::getEffectInfo()
{
    return makeSuiteEffectInfo ("#QFlanger", "Flan");
}

FlangerAudioProcessor::FlangerAudioProcessor()
    : QuorvelleAudioProcessor (getEffectInfo())
{
    // These calls, the identifier table and the program's values all follow the order of the index
    // enum and have to be kept in step.
    addParameter (TRANS("Gain"), "dB", { -20.0f, 20.0f, 0.5f, 1.0f }, getDecibelsToTextFunction(), getTextToDecibelsFunction(), 0.0f);
    addParameter (TRANS("Delay"), "ms", { 0.0f, 10.0f, 0.1f, 1.0f }, {}, {}, 5.0f);
    addParameter (TRANS("Depth"), "%", { 0.0f, 100.0f, 0.5f, 1.0f }, {}, {}, 100.0f);
    addParameter (TRANS("Rate"), "Hz", { 0.0f, 20.0f, 0.05f, 1.0f }, {}, {}, 3.0f);
    addParameter (TRANS("Mix"), "%", { 0.0f, 100.0f, 0.5f, 1.0f }, {}, {}, 50.0f);
    addParameter (TRANS("Feedback"), "%", { 0.0f, 100.0f, 0.5f, 1.0f }, {}, {}, 67.0f);

    parameterState.state = createProgramTree();

    for (int i = 0; i < numParameters; ++i)
        parameterValues[i] = parameterState.getRawParameterValue (getParameterIdentifier (i));

    // Its rate of 50 lies above the range and is limited to 20 when the program is selected.
    addFactoryProgram ("Flanger Prog 1", { 0.0f, 5.0f, 100.0f, 50.0f, 100.0f, 0.0f });
    // A new instance therefore starts with the program's Mix of 100 % and Feedback of 0 %, not
    // with the defaults given above.
    setCurrentProgram (0);
}

const char* FlangerAudioProcessor::getParameterIdentifier (int index) const
{
    static const char* const ids[] = { "gain", "delay", "depth", "rate", "mix", "feedback" };
    return juce::isPositiveAndBelow (index, numParameters) ? ids[index] : "";
}

void FlangerAudioProcessor::updateParameters() noexcept
{
    gainDb.setTargetValue (parameterValues[gainIndex]->load());
    delayMs.setTargetValue (parameterValues[delayIndex]->load());
    depthPercent.setTargetValue (parameterValues[depthIndex]->load());
    mixPercent.setTargetValue (parameterValues[mixIndex]->load());
    feedbackPercent.setTargetValue (parameterValues[feedbackIndex]->load());

    // The rate needs no ramp here because the LFO ramps it itself. Shape is left at its initial 0,
    // the sine.
    lfoParameters.rate = parameterValues[rateIndex]->load();
    lfoParameters.phaseOffset = 0;
    lfoParameters.offset = 0;
    lfoParameters.mode = EffectLFO::syncToTime;
}

void FlangerAudioProcessor::prepareEffect (double rate, int blockSize)
{
    updateParameters();
    lfoBlock.setSize (1, juce::jmax (1, blockSize), false, false, false);

    // 20 ms covers the longest sweep: a Delay of 10 ms at 100 % Depth reaches 10 + 10 ms when the
    // LFO is at 1. At 48 kHz that is a ring of 960 samples.
    for (auto& l : lines)
        l.prepare ((float) rate, 0.02f);

    for (auto* r : { &gainDb, &delayMs, &depthPercent, &mixPercent, &feedbackPercent })
        r->reset (rate, 0.01);

    lfo.setSampleRate ((float) rate);
}

void FlangerAudioProcessor::processEffect (EffectProcessContext& c)
{
    const juce::ScopedNoDenormals noDenormals;
    auto& buffer = c.buffer;
    const int n = c.numSamples;

    addPeakLevels (levelMeasurers, buffer, juce::jmin (c.numInputChannels, c.numBufferChannels, 2), n);

    updateParameters();

    const float* v = runLfoBlock (*this, lfo, lfoParameters, lfoBlock, position, n);

    if (buffer.getNumChannels() >= 1 && n > 0)
    {
        const int channels = buffer.getNumChannels() > 1 ? 2 : 1;
        // This has to precede the loop: a NaN passes through jlimit, and once in a line it would
        // come back even at 0 % Feedback, since 0 times NaN is NaN.
        replaceNonFiniteSamples (buffer, channels, n);
        float* data[2] = { buffer.getWritePointer (0), channels > 1 ? buffer.getWritePointer (1) : nullptr };

        for (int i = 0; i < n; ++i)
        {
            const float g = gainDb.getNextValue(), d = delayMs.getNextValue(), p = depthPercent.getNextValue();
            const float m = mixPercent.getNextValue() * 0.01f, b = feedbackPercent.getNextValue() * 0.01f;
            // The delay in seconds: 5 ms at 50 % Depth with the LFO at -1 gives 0.005 - 0.0025, or
            // 2.5 ms.
            const float s = d * 0.001f + d * 0.00001f * p * v[i];
            const float inputGain = std::pow (10.0f, g * 0.05f);
            float delayed[2];

            for (int ch = 0; ch < channels; ++ch)
                delayed[ch] = lines[ch].read (s);

            for (int ch = 0; ch < channels; ++ch)
            {
                const float input = data[ch][i];
                // Gain drives the line alone; the dry part below uses the input as it came. The
                // limit bounds the loop even at 100 % Feedback.
                lines[ch].write (juce::jlimit (-1.0f, 1.0f, input * inputGain + b * delayed[ch]));
                data[ch][i] = juce::jlimit (-1.0f, 1.0f, (1.0f - m) * input + m * delayed[ch]);
            }
        }
    }

    addPeakLevels (levelMeasurers + 2, buffer, juce::jmin (c.numOutputChannels, c.numBufferChannels, 2), n);
}

juce::AudioProcessorEditor* FlangerAudioProcessor::createEditor()
{
    return new FlangerAudioProcessorEditor (*this);
}

} // namespace quorvelle
