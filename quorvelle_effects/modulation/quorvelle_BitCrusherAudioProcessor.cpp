// The bit crusher's parameters, programs, clip curves and signal path.
#include "quorvelle_BitCrusherAudioProcessor.h"
#include "quorvelle_ModulationEditors.h"
#include "../framework/quorvelle_EffectLevels.h"
#include "../framework/quorvelle_NonFiniteGuard.h"
#include "../framework/quorvelle_ParameterControls.h"

namespace quorvelle
{

namespace
{
    /** Mirrors a sample above a back below it, at most one fold per 2a: the result of
        reflecting repeatedly about a (and moving by 2a toward zero beyond 2a).
    */
    float foldPositive (float s, float a) noexcept
    {
        // Expects s of zero or more and a above zero; negative samples come in through their
        // mirror image in clipSample. With a = 1, 1.3 folds to 0.7, while 3.2 first drops to 1.2
        // and then folds to 0.8.
        if (s <= a)
            return s;

        const float twoA = 2.0f * a;

        // The remainder replaces a loop of reflections, so a sample far above the level costs no
        // more than one just above it.
        if (s > twoA)
            s = std::fmod (s, twoA);

        return s > a ? twoA - s : s;
    }

    float clipSample (int mode, float s, float a) noexcept
    {
        // This has to come first: NaN fails every comparison below and would pass through, and the
        // remainder of an infinite value is NaN.
        if (! std::isfinite (s))
            return 0.0f;

        switch (mode)
        {
            case 0:
                return s > a ? a : (s < -a ? -a : s);

            case 1:
                // The fold works on the magnitude and puts the sign back, which keeps the curve
                // symmetric about zero.
                return s >= 0.0f ? foldPositive (s, a) : -foldPositive (-s, a);

            case 2:
                if (s > a)
                {
                    s = std::fmod (s, a);
                    // A whole multiple of a gives a remainder of 0 and is put at the level
                    // instead. With a = 0.5, 1.2 wraps to 0.2 but 1.0 becomes 0.5.
                    return s == 0.0f ? a : s;
                }

                if (s < -a)
                {
                    s = -std::fmod (-s, a);
                    return s == 0.0f ? -a : s;
                }

                return s;

            default:
                return s;
        }
    }

    // Ties go to the even neighbour in the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
    int roundHalfEven (float x) noexcept     { return (int) std::nearbyint (x); }
}

void applyClipping (int clipMode, LinearRampedValue& clipLevel, float* left, float* right, int n) noexcept
{
    if (clipMode < 0 || clipMode > 2)
        return;

    for (int i = 0; i < n; ++i)
    {
        // Taken once per frame, outside the channel work, so that left and right meet the same
        // level and the ramp runs at the same speed in mono and stereo.
        const float a = clipLevel.getNextValue();
        left[i] = clipSample (clipMode, left[i], a);

        if (right != nullptr)
            right[i] = clipSample (clipMode, right[i], a);
    }
}

//==============================================================================
void BitCrusherState::updateParameters (const BitCrusherAudioProcessor& p) noexcept
{
    // Only targets are set here; process() moves the ramps one step per frame. The clip mode has
    // no ramp and switches at once.
    drive.setTargetValue (decibelsToGain (p.parameterValues[BitCrusherAudioProcessor::driveIndex]->load()));
    resolution.setTargetValue (p.parameterValues[BitCrusherAudioProcessor::resolutionIndex]->load());
    downsample.setTargetValue (p.parameterValues[BitCrusherAudioProcessor::downsampleIndex]->load());
    clipLevel.setTargetValue (decibelsToGain (p.parameterValues[BitCrusherAudioProcessor::clipIndex]->load()));
    clipMode = roundHalfEven (p.parameterValues[BitCrusherAudioProcessor::clipModeIndex]->load());
}

void BitCrusherState::process (EffectProcessContext& c) noexcept
{
    auto& buffer = c.buffer;
    const int n = c.numSamples;
    const int channels = buffer.getNumChannels();

    for (int i = 0; i < n; ++i)
    {
        // The drive reaches every channel of the buffer, and its ramp advances even when there are
        // none.
        const float g = drive.getNextValue();

        for (int ch = 0; ch < channels; ++ch)
            buffer.getWritePointer (ch)[i] *= g;
    }

    if (channels < 1)
        return;

    // Only the first two channels are crushed and clipped, as the state holds two sums and two
    // held values; further channels keep just the drive.
    const int crushed = channels == 1 ? 1 : 2;
    float* data[2] = { buffer.getWritePointer (0), crushed > 1 ? buffer.getWritePointer (1) : nullptr };

    for (int i = 0; i < n; ++i)
    {
        // One bit goes to the sign: 8 bits give a scale of 2^7 = 128 and steps of 1/128, 1 bit
        // gives a scale of 1 and whole numbers only.
        const float scale = std::ldexp (1.0f, roundHalfEven (resolution.getNextValue() - 1.0f));
        const float f = downsample.getNextValue();

        for (int ch = 0; ch < crushed; ++ch)
            sums[ch] += data[ch][i];

        // A new value is taken when the counter runs out. At a steady factor of 3, the sum then
        // holds this frame and the two before it, and their mean is repeated for three frames. At
        // a factor of 1 each frame renews the hold, so the samples pass unaveraged.
        if (holdCounter <= 0)
        {
            // The lower bound of 1 keeps the division below from dividing by zero.
            const int N = juce::jmax (1, roundHalfEven (f));

            for (int ch = 0; ch < crushed; ++ch)
            {
                held[ch] = sums[ch] / (float) N;
                sums[ch] = 0.0f;
            }

            holdCounter = N;
        }

        // Rounds the held value to the nearest step: at a scale of 2, 0.3 becomes 0.5 and 0.2
        // becomes 0.
        for (int ch = 0; ch < crushed; ++ch)
            data[ch][i] = std::round (held[ch] * scale) / scale;

        --holdCounter;
    }

    // Clipping comes last because rounding can raise a sample: at 1 bit 0.6 becomes 1, which may
    // lie above the clip level.
    applyClipping (clipMode, clipLevel, data[0], data[1], n);
}

//==============================================================================
EffectInfo BitCrusherAudioProcessor::getEffectInfo()
{
    return makeSuiteEffectInfo ("#QCrusher", "BCru");
}

BitCrusherAudioProcessor::BitCrusherAudioProcessor()
    : QuorvelleAudioProcessor (getEffectInfo())
{
    const auto dbText = getDecibelsToTextFunction();
    const auto textDb = getTextToDecibelsFunction();

    // The order of these calls, of the enum, of the identifiers and of the values in each program
    // must agree. The last figure of each call equals the value in the first program.
    addParameter (TRANS("Drive"), "dB", { 0.0f, 50.0f, 0.5f, 1.0f }, dbText, textDb, 3.0f);
    addParameter (TRANS("Resolution"), "bit", { 1.0f, 24.0f, 1.0f, 1.0f }, {}, {}, 8.0f);
    addParameter (TRANS("Downsampling"), "x", { 1.0f, 40.0f, 1.0f, 1.0f }, {}, {}, 1.0f);
    addParameter (TRANS("Clip Level"), "dB", { -10.0f, 0.0f, 0.2f, 1.0f }, dbText, textDb, 0.0f);
    addParameter (TRANS("Clip Mode"), {}, { 0.0f, 2.0f, 1.0f, 1.0f }, {}, {}, 1.0f);

    parameterState.state = createProgramTree();

    // The pointers are looked up by identifier, so the parameters must exist by now;
    // updateParameters() reads through them without a null check.
    for (int i = 0; i < numParameters; ++i)
        parameterValues[i] = parameterState.getRawParameterValue (getParameterIdentifier (i));

    // Values off the ranges (a drive of -3 dB, a factor of 2.4) are brought onto them when
    // a program is selected.
    addFactoryProgram ("Bit Crusher Prog 1", { 3.0f, 8.0f, 1.0f, 0.0f, 1.0f });
    addFactoryProgram ("Bit Crusher Prog 2", { 0.0f, 10.0f, 3.0f, -4.8f, 0.0f });
    addFactoryProgram ("Bit Crusher Prog 3", { -3.0f, 2.0f, 1.0f, -7.8f, 2.0f });
    addFactoryProgram ("Bit Crusher Prog 4", { 2.0f, 20.0f, 2.0f, -9.8f, 1.0f });
    addFactoryProgram ("Bit Crusher Prog 5", { 1.0f, 5.0f, 2.4f, -2.8f, 0.0f });
    setCurrentProgram (0);
}

const char* BitCrusherAudioProcessor::getParameterIdentifier (int index) const
{
    static const char* const ids[] = { "drive", "resolution", "downsample", "clip", "clipMode" };
    return juce::isPositiveAndBelow (index, numParameters) ? ids[index] : "";
}

void BitCrusherAudioProcessor::prepareEffect (double rate, int)
{
    // The targets are set before the ramps are reset, so that the reset finds the current
    // settings.
    state.updateParameters (*this);

    for (auto* r : { &state.drive, &state.resolution, &state.downsample, &state.clipLevel })
        r->reset (rate, 0.01);

    // Clears what the last run left, so that old audio is not heard in the first hold.
    for (int ch = 0; ch < 2; ++ch)
        state.held[ch] = state.sums[ch] = 0.0f;
}

void BitCrusherAudioProcessor::processEffect (EffectProcessContext& c)
{
    const juce::ScopedNoDenormals noDenormals;
    auto& buffer = c.buffer;
    const int n = c.numSamples;

    // The input is measured before the drive and the clean-up; at most two channels, as each side
    // has two measurers.
    addPeakLevels (levelMeasurers, buffer, juce::jmin (c.numInputChannels, c.numBufferChannels, 2), n);

    // One NaN in a sum would spoil the whole stretch that is held from it.
    replaceNonFiniteSamples (buffer, buffer.getNumChannels(), n);
    state.updateParameters (*this);
    state.process (c);
    // Catches what the drive may have overflowed in channels beyond the second, which the clip
    // curves never see.
    replaceNonFiniteSamples (buffer, buffer.getNumChannels(), n);

    addPeakLevels (levelMeasurers + 2, buffer, juce::jmin (c.numOutputChannels, c.numBufferChannels, 2), n);
}

juce::AudioProcessorEditor* BitCrusherAudioProcessor::createEditor()
{
    return new BitCrusherAudioProcessorEditor (*this);
}

} // namespace quorvelle
