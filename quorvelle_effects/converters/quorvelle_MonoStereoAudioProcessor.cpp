// The mono-to-stereo converter's parameters, program and signal path.
#include "quorvelle_MonoStereoAudioProcessor.h"
#include "quorvelle_MonoStereoAudioProcessorEditor.h"
#include "quorvelle_ConverterSignal.h"
#include "../framework/quorvelle_ParameterControls.h"

namespace quorvelle
{

// Works on each block in place: the input is metered, channel 0 is copied to the second channel,
// one gain is applied to both, and the result is metered. The constructor registers the gain and
// fixes the mono-in, stereo-out layout. It also keeps a pointer to the raw parameter value, which
// prepareEffect and processEffect load, so a new setting becomes the gain's target at the next
// block.
EffectInfo MonoStereoAudioProcessor::getEffectInfo()
{
    return makeSuiteEffectInfo ("#QMono Stereo", "MoSt", 1, 2);
}

MonoStereoAudioProcessor::MonoStereoAudioProcessor()
    : QuorvelleAudioProcessor (getEffectInfo())
{
    addParameter (TRANS("Gain"), "dB", { -100.0f, 6.0f, 0.5f, 1.0f },
                  getDecibelsToTextFunction(), getTextToDecibelsFunction(), 0.0f);

    parameterState.state = createProgramTree();
    gainDb = parameterState.getRawParameterValue (getParameterIdentifier (0));

    addFactoryProgram ("Mono Stereo Prog 1", { 0.0f });
    setCurrentProgram (0);

    BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::mono());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    setBusesLayout (layout);
}

const char* MonoStereoAudioProcessor::getParameterIdentifier (int index) const
{
    return index == 0 ? "gain" : "";
}

bool MonoStereoAudioProcessor::isBusesLayoutSupported (const BusesLayout& layout) const
{
    return layout.getMainInputChannelSet() == juce::AudioChannelSet::mono()
        && layout.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

void MonoStereoAudioProcessor::prepareEffect (double rate, int)
{
    sampleRate = rate;
    gain.setTargetValue (decibelsToGain (gainDb->load()));
    gain.reset (rate, 0.01);
}

void MonoStereoAudioProcessor::processEffect (EffectProcessContext& c)
{
    const juce::ScopedNoDenormals noDenormals;
    auto& buffer = c.buffer;
    const int n = c.numSamples;

    // Runs before the copy, so that a sample that is not finite is already 0 when channel 0 is
    // duplicated. The limit of 1 keeps levels[1] and levels[2] for the outputs.
    flushAndMeterInputs (levels, buffer, juce::jmin (c.numInputChannels, c.numBufferChannels, 1), n);

    gain.setTargetValue (decibelsToGain (gainDb->load()));

    // A buffer marked clear is silent in both channels already and keeps its mark.
    if (n > 0 && ! buffer.hasBeenCleared())
        for (int ch = 1; ch < juce::jmin (c.numOutputChannels, c.numBufferChannels); ++ch)
            buffer.copyFrom (ch, 0, buffer, 0, 0, n);

    applyGainWithinFloatRange (gain, buffer, n);

    // Measured after the gain; the offset of 1 skips the input's entry.
    for (int ch = 0; ch < juce::jmin (c.numOutputChannels, c.numBufferChannels, 2); ++ch)
        levels[ch + 1].addLevel (peakDecibels (buffer, ch, n));
}

juce::AudioProcessorEditor* MonoStereoAudioProcessor::createEditor()
{
    return new MonoStereoAudioProcessorEditor (*this);
}

} // namespace quorvelle
