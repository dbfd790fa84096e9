// The low/high-pass filter: measured Butterworth response, the kind chosen by its exact
// text, the clean-up of tiny and large samples, channels, restoring and texts.
#include "quorvelle_EffectTestHelpers.h"
#include <quorvelle_engine/plugins/internal/effects/quorvelle_LowPassFilter.h>

using namespace quorvelle_engine;
using namespace quorvelle_test;

namespace
{
    /** The bilinear Butterworth's magnitude: 1 / (1 + (t / tc)^±4) with t = tan (pi f / rate). */
    double butterworthDb (bool highPass, double f, double fc, double rate)
    {
        // Both frequencies go through the bilinear transform's tangent, so the ratio is exactly 1
        // at the cut-off whatever the rate, and the warping near half the rate is part of the
        // expected value.
        const double ratio = std::tan (juce::MathConstants<double>::pi * f / rate)
                               / std::tan (juce::MathConstants<double>::pi * fc / rate);
        // The fourth power is the squared magnitude of a second-order section. Negating the
        // exponent mirrors the curve for the high-pass.
        const double r4 = std::pow (ratio, highPass ? -4.0 : 4.0);
        // The value is already a power ratio, hence 10 and not 20 times the logarithm. At the
        // cut-off r4 is 1, which gives 10 * log10 (0.5) = -3.01 dB.
        return 10.0 * std::log10 (1.0 / (1.0 + r4));
    }

    class LowPassFilterTest  : public EffectTest
    {
    protected:
        LowPassFilter& lpf()    { return static_cast<LowPassFilter&> (*filter); }

        // Plays one second of sine and compares only its last quarter before and after filtering,
        // so the start-up transient has died away. Needs a filter that has been made and prepared
        // at the same rate.
        double measureDb (double frequency, double rate)
        {
            const int n = (int) rate;
            auto b = makeSine (2, n, frequency, rate, 0.25f);
            // Taken before processing, because the buffer is filtered in place.
            const double in = rms (b, 0, n - n / 4, n / 4);
            processInBlocks (b);
            return 20.0 * std::log10 (rms (b, 0, n - n / 4, n / 4) / in);
        }
    };
}

TEST_F (LowPassFilterTest, MeasuredResponseIsTheButterworthOne)
{
    // highPass is the kind expected from the mode text, kept apart from it so that near misses
    // such as "HighPass" can be listed with the low-pass response.
    struct Case { const char* mode; bool highPass; float cutoff; double rate, probe; };
    const Case cases[] =
    {
        { "lowpass",  false, 4000.0f, 44100.0, 4000.0 },    // -3.01 dB at the cut-off
        { "lowpass",  false, 1000.0f, 48000.0, 2000.0 },    // an octave above: about -12 dB
        { "lowpass",  false, 1000.0f, 48000.0, 250.0 },
        { "highpass", true,  200.0f,  44100.0, 200.0 },
        { "highpass", true,  200.0f,  44100.0, 100.0 },
        { "highpass", true,  5000.0f, 192000.0, 20000.0 },
        { "highpass", true,  10.0f,   192000.0, 20.0 },     // the lowest corners, at high rates
        { "lowpass",  false, 10.0f,   192000.0, 20.0 },
        { "lowpass",  false, 20.0f,   96000.0,  20.0 },
        { "HighPass", false, 500.0f,  44100.0, 1000.0 },   // any other text is the low-pass
        { "high-pass", false, 500.0f, 44100.0, 1000.0 },
        { "",         false, 500.0f,  44100.0, 1000.0 },
    };

    for (const auto& c : cases)
    {
        auto& f = make<LowPassFilter> ("lowpass");
        // The mode is overwritten after construction and before prepare, so the kind has to follow
        // the property and not the text the filter was made with.
        f.mode = c.mode;
        f.frequencyParameter->setParameter (c.cutoff, false);
        prepare (c.rate, 512);
        EXPECT_NEAR (measureDb (c.probe, c.rate), butterworthDb (c.highPass, c.probe, c.cutoff, c.rate), 0.05)
            << c.mode << " " << c.cutoff << " at " << c.probe;
        filter->baseClassDeinitialise();
    }
}

TEST_F (LowPassFilterTest, CutOffsAboveHalfTheRateStayStable)
{
    // 22000 Hz at 8 kHz (and 32 kHz) is designed just below half the rate.
    for (double rate : { 8000.0, 32000.0 })
    {
        // Without the limit on the design, tan (pi * 22000 / 8000) would be -1, and the formulas
        // in the last test would then give a final feedback coefficient of about 5.8, a section
        // whose output grows without end.
        auto& f = make<LowPassFilter> ("lowpass");
        f.frequencyParameter->setParameter (22000.0f, false);
        prepare (rate, 256);

        // The fixed seed makes the noise, and so any failure, repeatable.
        juce::Random r (3);
        juce::AudioBuffer<float> b (2, (int) rate);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < b.getNumSamples(); ++i)
                b.setSample (c, i, r.nextFloat() - 0.5f);

        processInBlocks (b);
        EXPECT_TRUE (allFinite (b));
        // Finite output alone proves little, since the limiter would hold a runaway filter at ±3.
        // The second half must therefore stay strictly below 3.
        EXPECT_LT (b.getMagnitude (0, b.getNumSamples() / 2, b.getNumSamples() / 2), 3.0f) << rate;
        filter->baseClassDeinitialise();
    }
}

TEST_F (LowPassFilterTest, TinySamplesBecomeZeroAndLargeOnesAreLimited)
{
    struct Case { float input, expected; };
    const Case cases[] = { { 3.0e-6f, 0.0f }, { -3.0e-6f, 0.0f }, { 5.0f, 3.0f }, { -7.0f, -3.0f }, { 0.5f, 0.5f } };

    for (const auto& c : cases)
    {
        auto& f = make<LowPassFilter> ("lowpass");
        // A high cut-off settles quickly, so the last of the 8192 samples shows the steady value:
        // 0.5 comes through unchanged, while 5 and -7 stop at 3 and -3.
        f.frequencyParameter->setParameter (10000.0f, false);
        prepare (44100.0, 512);

        // A constant settles at the filter's DC gain of 1.
        juce::AudioBuffer<float> b (1, 8192);

        for (int i = 0; i < 8192; ++i)
            b.setSample (0, i, c.input);

        processInBlocks (b);
        EXPECT_NEAR (b.getSample (0, 8191), c.expected, 1.0e-5f) << c.input;
        filter->baseClassDeinitialise();
    }
}

TEST_F (LowPassFilterTest, ChannelsRestoringAndTexts)
{
    auto& f = make<LowPassFilter> ("lowpass");
    prepare();

    // Four channels go in and the block must come back with two.
    juce::AudioBuffer<float> four (4, 64);
    four.clear();
    processBlock (four, 0, 64);
    EXPECT_EQ (four.getNumChannels(), 2);

    // Nothing in this test sets the cut-off, so 4000 Hz is the value the filter came with, and the
    // tree's 100 Hz must not replace it.
    juce::ValueTree other (ModelIds::FILTER);
    other.setProperty ("frequency", 100.0f, nullptr);
    f.restorePluginStateFromValueTree (other);
    EXPECT_EQ (f.frequency.get(), 4000.0f);

    EXPECT_EQ (f.frequencyParameter->valueToString (4000.0f), "4000 Hz");
    // The half is not rounded up: 1234.5 shows as 1234, not 1235.
    EXPECT_EQ (f.frequencyParameter->valueToString (1234.5f), "1234 Hz");
    EXPECT_EQ (f.frequencyParameter->stringToValue ("250 Hz"), 250.0f);
    EXPECT_EQ (f.getName(), "LPF/HPF");
    EXPECT_EQ (f.getShortName(), "HP/LP");
    EXPECT_EQ (f.getSelectableDescription(), "Low/High-Pass Filter");
}

TEST_F (LowPassFilterTest, OutputIsTheButterworthSectionSampleBySample)
{
    // The bilinear Butterworth section from its textbook formulas, in double precision,
    // then the clean-up: the filter's output stays within 1e-4 of it over blocks of every
    // length, a mono block (the right channel's filter waits), a loud burst that is
    // limited to ±3, and a change of cut-off and kind part-way.
    constexpr double rate = 48000.0;
    constexpr double root2 = 1.4142135623730951;
    auto& f = make<LowPassFilter> ("lowpass");
    f.frequencyParameter->setParameter (2000.0f, false);
    prepare (rate, 1024);

    // One reference per channel, because each channel carries its own history.
    ReferenceBiquad reference[2];

    // Writes only the coefficients, for both channels at once, so it can also be called part-way
    // through the signal.
    auto design = [&] (bool highPass, double cutoff)
    {
        const double k = std::tan (juce::MathConstants<double>::pi * cutoff / rate);
        // Divides everything by the leading denominator term. For 2000 Hz at 48 kHz, k is about
        // 0.1317 and norm 0.831, so b0 is 0.0144. The numerator then sums to 4 * b0 = 0.0576, the
        // same as 1 + c[3] + c[4], which makes the DC gain 1.
        const double norm = 1.0 / (1.0 + root2 * k + k * k);

        for (auto& r : reference)
        {
            const double b0 = highPass ? norm : k * k * norm;
            r.c[0] = b0;
            r.c[1] = highPass ? -2.0 * b0 : 2.0 * b0;
            r.c[2] = b0;
            r.c[3] = 2.0 * (k * k - 1.0) * norm;
            r.c[4] = (1.0 - root2 * k + k * k) * norm;
        }
    };

    design (false, 2000.0);

    playUnevenBlocks ([this] (juce::AudioBuffer<float>& b, int n) { processBlock (b, 0, n); }, 2, rate,
                      [] (size_t k) { return k == 7 ? 1 : 2; },
                      [&] (const UnevenBlock& b)
                      {
                          // The filter and the reference must change at the same block, or their
                          // outputs part from there on.
                          if (b.index == 10)
                          {
                              f.mode = "highpass";
                              f.frequencyParameter->setParameter (500.0f, true);
                              design (true, 500.0);
                          }
                      },
                      [&] (const UnevenBlock& b, const juce::AudioBuffer<float>& played, const juce::AudioBuffer<float>& input)
                      {
                          for (int c = 0; c < 2; ++c)
                              for (int i = b.start; i < b.start + b.numSamples; ++i)
                              {
                                  // The channel missing from the mono block must be left exactly
                                  // as it was. Skipping the reference here freezes its history
                                  // too, so both resume from the same state in the next stereo
                                  // block.
                                  if (c >= b.numChannels)
                                  {
                                      ASSERT_EQ (played.getSample (c, i), input.getSample (c, i));
                                      continue;
                                  }

                                  // The reference runs on the raw input and keeps its unlimited
                                  // result; the clean-up is applied to a copy and never fed back
                                  // into it.
                                  const double y = reference[c].process (input.getSample (c, i));
                                  const double expected = std::abs (y) < 3.814697265625e-6 ? 0.0 : juce::jlimit (-3.0, 3.0, y);
                                  // A failed ASSERT leaves only this lambda, so the reference
                                  // misses the rest of the block and later mismatches may just
                                  // follow from the first.
                                  ASSERT_NEAR (played.getSample (c, i), expected, 1.0e-4)
                                      << "channel " << c << ", sample " << i << ", block " << b.index;
                              }
                      });
}
