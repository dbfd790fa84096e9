// The stereo-to-mono converter's parameters, program and signal path.
#include "quorvelle_StereoMonoAudioProcessor.h"
#include "quorvelle_StereoMonoAudioProcessorEditor.h"
#include "quorvelle_ConverterSignal.h"
#include "../framework/quorvelle_ParameterControls.h"
#include "../framework/quorvelle_EffectLevels.h"

namespace quorvelle
{

// Folds a stereo block into channel 0 in place: both inputs are metered, the mode picks the
// average, the left or the right, and the gain and the output meter follow. The constructor
// registers mode and gain, keeps pointers to their raw values and fixes the stereo-in, mono-out
// layout. processEffect loads both values at each block; the gain is ramped, while a new mode
// applies from the block's first sample.
std::function<juce::String (float)> getModeToTextFunction()
{
    return [] (float v) -> juce::String
    {
        switch (juce::roundToInt (v))
        {
            case 0:  return "Average";
            case 1:  return "Left";
            case 2:  return "Right";
            default: return {};
        }
    };
}

EffectInfo StereoMonoAudioProcessor::getEffectInfo()
{
    return makeSuiteEffectInfo ("#QStereo Mono", "StMo", 2, 1);
}

StereoMonoAudioProcessor::StereoMonoAudioProcessor()
    : QuorvelleAudioProcessor (getEffectInfo())
{
    // Mode comes first and gain second, the order that getParameterIdentifier and the factory
    // program's values also follow.
    addParameter (TRANS("Mode"), {}, { 0.0f, 2.0f, 1.0f, 1.0f }, getModeToTextFunction(), {}, 0.0f);
    addParameter (TRANS("Gain"), "dB", { -100.0f, 6.0f, 0.5f, 1.0f },
                  getDecibelsToTextFunction(), getTextToDecibelsFunction(), 0.0f);

    parameterState.state = createProgramTree();
    modeValue = parameterState.getRawParameterValue (getParameterIdentifier (0));
    gainDb = parameterState.getRawParameterValue (getParameterIdentifier (1));

    addFactoryProgram ("Stereo Mono Prog 1", { 0.0f, 0.0f });
    setCurrentProgram (0);

    BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::mono());
    setBusesLayout (layout);
}

const char* StereoMonoAudioProcessor::getParameterIdentifier (int index) const
{
    return index == 0 ? "mode" : (index == 1 ? "gain" : "");
}

bool StereoMonoAudioProcessor::isBusesLayoutSupported (const BusesLayout& layout) const
{
    return layout.getMainInputChannelSet() == juce::AudioChannelSet::stereo()
        && layout.getMainOutputChannelSet() == juce::AudioChannelSet::mono();
}

void StereoMonoAudioProcessor::prepareEffect (double rate, int)
{
    sampleRate = rate;
    mode = juce::roundToInt (modeValue->load());
    gain.setTargetValue (decibelsToGain (gainDb->load()));
    gain.reset (rate, 0.01);
}

void StereoMonoAudioProcessor::processEffect (EffectProcessContext& c)
{
    const juce::ScopedNoDenormals noDenormals;
    auto& buffer = c.buffer;
    const int n = c.numSamples;

    // Comes before the fold, so that a sample that is not finite in one input cannot spoil the
    // average.
    flushAndMeterInputs (levels, buffer, juce::jmin (c.numInputChannels, c.numBufferChannels, 2), n);

    mode = juce::roundToInt (modeValue->load());
    gain.setTargetValue (decibelsToGain (gainDb->load()));

    // The fold reads the second channel: a narrower buffer is only scaled.
    if (n > 0 && ! buffer.hasBeenCleared() && buffer.getNumChannels() >= 2)
    {
        // Left 0.8 and right 0.4 become 0.4 + 0.2 = 0.6. Mode 1 needs no branch, as the left input
        // is already in channel 0.
        if (mode == 0)
        {
            // Halved before the sum, which then cannot leave the float's range.
            buffer.applyGain (0, 0, n, 0.5f);
            buffer.addFrom (0, 0, buffer, 1, 0, n, 0.5f);
        }
        else if (mode == 2)
        {
            buffer.copyFrom (0, 0, buffer, 1, 0, n);
        }
    }

    // Silences outputs that have no input behind them; with two inputs and one output the loop
    // does not run.
    for (int ch = c.numInputChannels; ch < juce::jmin (c.numOutputChannels, c.numBufferChannels); ++ch)
        buffer.clear (ch, 0, n);

    applyGainWithinFloatRange (gain, buffer, n);
    // Entries 0 and 1 hold the inputs, so the output goes to entry 2.
    addPeakLevels (levels + 2, buffer, juce::jmin (c.numOutputChannels, c.numBufferChannels, 1), n);
}

juce::AudioProcessorEditor* StereoMonoAudioProcessor::createEditor()
{
    return new StereoMonoAudioProcessorEditor (*this);
}

} // namespace quorvelle
