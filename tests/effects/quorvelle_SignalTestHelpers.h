#pragma once

// Signals for the effect processors' tests: sines, the level of a sine component in a
// processed block, and a processor run block by block.

#include <quorvelle_effects/framework/quorvelle_QuorvelleAudioProcessor.h>
#include <gtest/gtest.h>

namespace quorvelle_test
{
    inline float sineSample (double hz, double rate, int i, float level = 0.5f)
    {
        return level * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / rate);
    }

    /** The amplitude of the component at hz over the whole cycles that fit within samples
        [start, end) of a channel, by projection onto a sine and a cosine.
    */
    inline double componentLevel (const float* x, int start, int end, double hz, double rate)
    {
        // Whole cycles only, so that the projection does not leak.
        const double cycles = std::floor ((end - start) * hz / rate);

        if (cycles >= 1.0)
            end = start + (int) std::lround (cycles * rate / hz);

        double s = 0, c = 0;

        for (int i = start; i < end; ++i)
        {
            const double w = 2.0 * juce::MathConstants<double>::pi * hz * i / rate;
            s += x[i] * std::sin (w);
            c += x[i] * std::cos (w);
        }

        return 2.0 * std::sqrt (s * s + c * c) / (end - start);
    }

    inline double toDb (double gain)   { return 20.0 * std::log10 (gain); }

    /** Runs a processor over a whole signal in blocks of blockSize; channel j of the
        input buffer fills channel j of the block, the rest start silent. Returns the
        whole output of numOutputs channels.
    */
    inline juce::AudioBuffer<float> runBlocks (juce::AudioProcessor& p, const juce::AudioBuffer<float>& input,
                                               int numOutputs, int blockSize = 512)
    {
        const int n = input.getNumSamples();
        const int width = std::max (numOutputs, input.getNumChannels());
        juce::AudioBuffer<float> out (numOutputs, n), block (width, blockSize);
        juce::MidiBuffer midi;

        for (int pos = 0; pos < n; pos += blockSize)
        {
            const int m = std::min (blockSize, n - pos);
            block.setSize (width, m, false, false, true);
            block.clear();

            for (int ch = 0; ch < input.getNumChannels(); ++ch)
                block.copyFrom (ch, 0, input, ch, pos, m);

            p.processBlock (block, midi);

            for (int ch = 0; ch < numOutputs; ++ch)
                out.copyFrom (ch, pos, block, ch, 0, m);
        }

        return out;
    }

    /** A stereo (or mono) sine of the length. */
    inline juce::AudioBuffer<float> sineBuffer (int channels, int n, double hz, double rate, float level = 0.5f)
    {
        juce::AudioBuffer<float> b (channels, n);

        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < n; ++i)
                b.setSample (ch, i, sineSample (hz, rate, i, level));

        return b;
    }

    /** Feeds NaN, infinities, denormals and huge values, then a clean sine, and checks
        that every output sample is finite and the clean sine comes through at the level
        given (within 0.1 dB) once the bad input has passed.
    */
    inline void expectBadInputLeavesNoTrace (juce::AudioProcessor& p, int numOutputs, int channel,
                                             double hz, double expectedGain, double rate = 44100.0)
    {
        const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::denorm_min(),
                              1.0e-40f, 3.0e38f, -3.0e38f };
        const int n = (int) rate;
        const int ins = p.getTotalNumInputChannels();
        auto input = sineBuffer (ins, n, hz, rate);

        for (int ch = 0; ch < ins; ++ch)
            for (int i = 0; i < 512; ++i)
                input.setSample (ch, i, bad[(size_t) (i + ch) % std::size (bad)]);

        const auto out = runBlocks (p, input, numOutputs);

        for (int ch = 0; ch < numOutputs; ++ch)
            for (int i = 0; i < n; ++i)
                ASSERT_TRUE (std::isfinite (out.getSample (ch, i))) << ch << ", " << i;

        const double level = componentLevel (out.getReadPointer (channel), n / 2, n, hz, rate) / 0.5;
        EXPECT_NEAR (toDb (level), toDb (expectedGain), 0.1);
    }
}
