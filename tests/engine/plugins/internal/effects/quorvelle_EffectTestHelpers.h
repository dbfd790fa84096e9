// Helpers shared by the tests of the engine's built-in effects: a fixture that makes a
// plug-in of a type over a fresh state, prepares it and plays blocks through it, and
// signal measurements computed without the code under test.
#pragma once

#include <tests/support/quorvelle_TestSupport.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilter.h>
#include <quorvelle_engine/plugins/quorvelle_FilterManager.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/playback/quorvelle_PlayHead.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

#include <cmath>
#include <complex>
#include <vector>
#include <functional>

namespace quorvelle_test
{

/** A fresh edit and one plug-in of a built-in type made through the plug-in manager. */
class EffectTest  : public EditTest
{
protected:
    void TearDown() override
    {
        if (filter != nullptr && filter->getInitialiseCount() > 0)
            filter->baseClassDeinitialise();

        filter = nullptr;
        EditTest::TearDown();
    }

    /** Makes the plug-in of a type over a state (a fresh FILTER of that type when none). */
    template <typename FilterType>
    FilterType& make (const juce::String& type, juce::ValueTree state = {})
    {
        if (! state.isValid())
        {
            state = juce::ValueTree (ModelIds::FILTER);
            state.setProperty (ModelIds::type, type, nullptr);
        }

        filter = quorvelle_engine::FilterManager::getInstance()->createBuiltInFilter (
                     type, quorvelle_engine::AudioFilterCreationInfo (*edit, state, true));
        auto* f = dynamic_cast<FilterType*> (filter.get());
        EXPECT_NE (f, nullptr) << type;
        return *f;
    }

    void prepare (double rate = 44100.0, int blockSize = 512)
    {
        quorvelle_engine::AudioNodePrepareInfo info;
        info.sampleRate = rate;
        info.blockSizeSamples = blockSize;
        filter->baseClassInitialise (info);
        preparedRate = rate;
        preparedBlockSize = blockSize;
    }

    /** One block over the whole buffer, as the plug-in's node would call it. */
    void processBlock (juce::AudioBuffer<float>& b, int start, int num, quorvelle_engine::MidiMessageArray* midi = nullptr)
    {
        quorvelle_engine::AudioRenderContext rc { playHead, { streamTime, streamTime + num / preparedRate }, &b, start, num, midi };
        filter->applyToBuffer (rc);
        streamTime += num / preparedRate;
    }

    /** The buffer in blocks of the prepared size (the last may be shorter). */
    void processInBlocks (juce::AudioBuffer<float>& b)
    {
        for (int start = 0; start < b.getNumSamples(); start += preparedBlockSize)
        {
            const int num = std::min (preparedBlockSize, b.getNumSamples() - start);
            juce::AudioBuffer<float> block (b.getArrayOfWritePointers(), b.getNumChannels(), start, num);
            processBlock (block, 0, num);
        }
    }

    quorvelle_engine::PlayHead playHead;
    quorvelle_engine::AudioFilter::Ptr filter;
    double preparedRate = 44100.0, streamTime = 0.0;
    int preparedBlockSize = 512;
};

/** A buffer of a sine of a frequency and amplitude on every channel. */
inline juce::AudioBuffer<float> makeSine (int numChannels, int numSamples, double frequency, double rate, float amplitude = 0.5f)
{
    juce::AudioBuffer<float> b (numChannels, numSamples);

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            b.setSample (c, i, amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / rate));

    return b;
}

/** The RMS of a channel's range. */
inline double rms (const juce::AudioBuffer<float>& b, int channel, int start, int num)
{
    double sum = 0.0;

    for (int i = start; i < start + num; ++i)
        sum += (double) b.getSample (channel, i) * b.getSample (channel, i);

    return std::sqrt (sum / std::max (1, num));
}

/** The magnitude of a normalised biquad (b0, b1, b2, a1, a2) at a frequency, in dB. */
inline double biquadGainDb (const double (&c)[5], double frequency, double rate)
{
    const std::complex<double> z = std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * frequency / rate);
    const auto h = (c[0] + c[1] * z + c[2] * z * z) / (1.0 + c[3] * z + c[4] * z * z);
    return 20.0 * std::log10 (std::abs (h));
}

/** The frequency of the strongest partial in a channel's range, estimated from the
    rising zero crossings (for a clean tone).
*/
inline double zeroCrossingFrequency (const juce::AudioBuffer<float>& b, int channel, int start, int num, double rate)
{
    int first = -1, last = -1, count = 0;

    for (int i = start + 1; i < start + num; ++i)
    {
        if (b.getSample (channel, i - 1) < 0.0f && b.getSample (channel, i) >= 0.0f)
        {
            if (first < 0)
                first = i;

            last = i;
            ++count;
        }
    }

    return count > 1 ? (count - 1) * rate / (last - first) : 0.0;
}

/** True when every sample of every channel is finite. */
inline bool allFinite (const juce::AudioBuffer<float>& b)
{
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (! std::isfinite (b.getSample (c, i)))
                return false;

    return true;
}

/** A fixed test signal on up to three channels: two tones a channel (an octave apart from
    one channel to the next), a little noise, a burst at four times full scale and a
    silent stretch in the middle.
*/
inline juce::AudioBuffer<float> makeTestSignal (int numChannels, int numSamples, double rate)
{
    juce::AudioBuffer<float> b (numChannels, numSamples);
    juce::Random random (54);

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
        {
            const double t = i / rate;
            double v = 0.4 * std::sin (2.0 * juce::MathConstants<double>::pi * 110.0 * (c + 1) * t)
                     + 0.2 * std::sin (2.0 * juce::MathConstants<double>::pi * 3100.0 * (c + 1) * t)
                     + 0.05 * (random.nextDouble() - 0.5);

            if (i > numSamples / 4 && i < numSamples / 4 + 600)
                v *= 10.0;

            if (i > numSamples / 2 && i < numSamples / 2 + 2000)
                v = 0.0;

            b.setSample (c, i, (float) v);
        }

    return b;
}

/** One normalised biquad (b0, b1, b2, a1, a2) in double precision, as the textbook
    difference equation y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2.
*/
struct ReferenceBiquad
{
    double c[5] { 1.0, 0.0, 0.0, 0.0, 0.0 };
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;

    double process (double x) noexcept
    {
        const double y = c[0] * x + c[1] * x1 + c[2] * x2 - c[3] * y1 - c[4] * y2;
        x2 = x1; x1 = x; y2 = y1; y1 = y;
        return y;
    }
};

/** Block lengths that take short, odd and long blocks in turn. */
inline std::vector<int> unevenBlockLengths()
{
    return { 512, 1, 3, 7, 64, 511, 2, 1000, 13, 512, 5, 333, 512, 6, 900, 512 };
}

/** One block of playUnevenBlocks: its number, channel count and range in the signal. */
struct UnevenBlock
{
    size_t index;
    int numChannels, start, numSamples;
};

/** Plays makeTestSignal through a test's plug-in in the blocks of unevenBlockLengths, each
    with the channel count channelsOf gives (the signal's other channels are not passed);
    calls beforeBlock ahead of each block and afterBlock with the signal as played and as
    it was. Stops at the first fatal failure.
*/
inline void playUnevenBlocks (const std::function<void (juce::AudioBuffer<float>&, int)>& process,
                              int numChannels, double rate, const std::function<int (size_t)>& channelsOf,
                              const std::function<void (const UnevenBlock&)>& beforeBlock,
                              const std::function<void (const UnevenBlock&, const juce::AudioBuffer<float>&,
                                                        const juce::AudioBuffer<float>&)>& afterBlock)
{
    const auto lengths = unevenBlockLengths();
    int total = 0;

    for (int n : lengths)
        total += n;

    auto signal = makeTestSignal (numChannels, total, rate);
    const auto input = signal;
    int start = 0;

    for (size_t k = 0; k < lengths.size(); ++k)
    {
        const UnevenBlock b { k, channelsOf (k), start, lengths[k] };
        beforeBlock (b);
        juce::AudioBuffer<float> block (signal.getArrayOfWritePointers(), b.numChannels, start, b.numSamples);
        process (block, b.numSamples);
        afterBlock (b, signal, input);

        if (::testing::Test::HasFatalFailure())
            return;

        start += b.numSamples;
    }
}

} // namespace quorvelle_test
