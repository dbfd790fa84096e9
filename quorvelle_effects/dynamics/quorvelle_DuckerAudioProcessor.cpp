// The ducker's parameters, program, buses and signal path.
#include "quorvelle_DuckerAudioProcessor.h"
#include "../framework/quorvelle_ParameterControls.h"
#include "quorvelle_DynamicsEditors.h"

namespace quorvelle
{

// Compresses the main channels in place, with the gain steered by the sidechain channel or by the
// main signal itself. The constructor creates the parameters and caches pointers to their raw
// values; refresh() copies those into the settings at prepare time and again for each block. A
// block is then measured, processed and measured again, and the editor's meters read the
// measurers.
EffectInfo DuckerAudioProcessor::getEffectInfo()
{
    return makeSuiteEffectInfo ("#QDucker", "Duck", 3, 2);
}

DuckerAudioProcessor::DuckerAudioProcessor()
    : SidechainEffect (getEffectInfo())
{
    settings.attackMs = 10.0f;
    settings.releaseMs = 100.0f;

    const auto dB = getDecibelsToTextFunction();
    const auto toDb = getTextToDecibelsFunction();
    // The parameters are added in the order of Index, which getParameterIdentifier() and the
    // program's values below also follow.
    addParameter (TRANS("Sidechain"), {}, { 0.0f, 1.0f, 1.0f, 1.0f }, {}, {}, 1.0f);
    addParameter (TRANS("Threshold"), "dB", { -60.0f, 0.0f, 0.001f, 1.0f }, dB, toDb, -30.0f);
    // Interval 0 leaves the ratio continuous, and the skew of 0.2 gives low ratios most of the
    // travel: the middle position is 1 + 29 * 0.5^5, about 1.9.
    addParameter (TRANS("Ratio"), {}, { 1.0f, 30.0f, 0.0f, 0.2f }, getRatioToTextFunction(), getTextToRatioFunction(), 2.0f);

    // Has to follow the additions, since refresh() reads through these pointers without a null
    // check.
    for (int i = 0; i < numParameters; ++i)
        parameterValues[i] = parameterState.getRawParameterValue (getParameterIdentifier (i));

    parameterState.state = createProgramTree();
    addFactoryProgram ("Ducker Prog " + juce::String (1), { 1.0f, -30.0f, 2.0f });
    setCurrentProgram (0);
}

const char* DuckerAudioProcessor::getParameterIdentifier (int index) const
{
    static const char* const ids[] = { "sidechain", "threshold", "ratio" };
    return juce::isPositiveAndBelow (index, (int) numParameters) ? ids[index] : "";
}

void DuckerAudioProcessor::refresh() noexcept
{
    auto v = [this] (int i) { return parameterValues[i]->load (std::memory_order_relaxed); };
    settings.thresholdDb = v (thresholdIndex);
    settings.ratio = v (ratioIndex);
    settings.holdMs = 0.2f;
    useSidechain = v (sidechainIndex) > 0.0f;
}

void DuckerAudioProcessor::prepareEffect (double sr, int)
{
    sampleRate = sr;
    refresh();
    prepareDynamics (dynamics, sr, 0.0f);   // no lookahead
}

void DuckerAudioProcessor::processEffect (EffectProcessContext& c)
{
    juce::ScopedNoDenormals noDenormals;
    auto& buffer = c.buffer;
    const int n = c.numSamples;
    const int ins = juce::jmin (2, getMainBusNumInputChannels(), c.numBufferChannels);
    const int outs = juce::jmin (2, getMainBusNumOutputChannels(), c.numBufferChannels);
    const int side = getSidechainChannel (c.numBufferChannels);

    // Measured before the dynamics overwrite the same buffer.
    for (int j = 0; j < ins; ++j)
        inputMeasurers[j].addLevel (finitePeakDecibels (buffer, j, n));

    // Without a sidechain channel the meter is fed -100 dB, below its -60 dB floor.
    sidechainMeasurer.addLevel (side >= 0 ? finitePeakDecibels (buffer, side, n) : -100.0f);

    refresh();
    dynamics.setParameters (settings);

    if (ins > 0)
    {
        // A view of the first channels without a copy, so processing it changes the buffer and
        // leaves the sidechain channel alone.
        juce::AudioBuffer<float> main (buffer.getArrayOfWritePointers(), ins, n);

        if (side >= 0 && useSidechain)
        {
            // With an outside detector the main channels pass their lookahead lines here, before
            // the gain is applied; the other branch hands the whole job to process().
            for (int ch = 0; ch < ins; ++ch)
                dynamics.lookahead[ch].process (main.getWritePointer (ch), n);

            float* sidePointers[] = { buffer.getWritePointer (side) };
            const juce::AudioBuffer<float> detector (sidePointers, 1, n);
            dynamics.processWithDetector (main, detector);
        }
        else
        {
            dynamics.process (main);
        }
    }

    // The sidechain's channel leaves the effect silent.
    for (int ch = c.numOutputChannels; ch < juce::jmin (c.numInputChannels, c.numBufferChannels); ++ch)
        buffer.clear (ch, 0, n);

    for (int j = 0; j < outs; ++j)
        outputMeasurers[j].addLevel (finitePeakDecibels (buffer, j, n));
}

juce::AudioProcessorEditor* DuckerAudioProcessor::createEditor()
{
    return new DuckerAudioProcessorEditor (*this);
}

} // namespace quorvelle
