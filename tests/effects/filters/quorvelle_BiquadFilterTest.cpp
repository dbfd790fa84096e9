// The biquad band filter: its shape designs measured against the textbook responses,
// the clamps of its design inputs, its coefficient glide and its silence before use.

#include <quorvelle_effects/filters/quorvelle_BiquadFilter.h>
#include <gtest/gtest.h>

using namespace quorvelle;

namespace
{
    constexpr double biquadRate = 48000.0;

    double magnitudeDb (BiquadFilter::Coefficients c, double hz, double sampleRate = biquadRate)
    {
        BiquadFilter f;
        f.setCoefficients (c);
        return 20.0 * std::log10 (std::abs (f.getResponse (hz / sampleRate)));
    }

    /** A direct-form-I reference in double precision. */
    std::vector<double> referenceFilter (BiquadFilter::Coefficients c, const std::vector<float>& x)
    {
        std::vector<double> y (x.size());
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;

        for (size_t i = 0; i < x.size(); ++i)
        {
            y[i] = c.b0 * (double) x[i] + c.b1 * x1 + c.b2 * x2 - c.a1 * y1 - c.a2 * y2;
            x2 = x1; x1 = x[i]; y2 = y1; y1 = y[i];
        }

        return y;
    }

    std::vector<float> noise (int n, int seed = 7)
    {
        juce::Random r (seed);
        std::vector<float> v ((size_t) n);

        for (auto& s : v)
            s = r.nextFloat() * 2.0f - 1.0f;

        return v;
    }
}

TEST (BiquadFilter, ShapesHaveTheirTextbookGainsAtKnownFrequencies)
{
    // Expected levels follow from the analogue prototypes alone: a peak reaches its gain
    // at its centre, a shelf its gain at the far end and half of it (in dB) at the corner,
    // a low or high pass |H| = Q at its corner, a band pass 1 at its centre, a stop 0.
    const double Q = 0.707;
    struct Case { int shape; double f0, q; float gainDb; double probeHz; double expectedDb; };
    const Case cases[] = {
        { peakNotch, 1000, 1.0, 6.0f, 1000, 6.0 },
        { peakNotch, 1000, 2.0, -12.0f, 1000, -12.0 },
        { peakNotch, 1000, 1.0, 6.0f, 20, 0.0 },
        { lowShelf, 200, Q, 9.0f, 1, 9.0 },
        { lowShelf, 200, Q, 9.0f, 200, 4.5 },
        { lowShelf, 200, Q, 9.0f, 20000, 0.0 },
        { highShelf, 5000, Q, -8.0f, 23990, -8.0 },
        { highShelf, 5000, Q, -8.0f, 5000, -4.0 },
        { highShelf, 5000, Q, -8.0f, 20, 0.0 },
        { lowPass, 1000, 2.0, 0.0f, 1000, 20.0 * std::log10 (2.0) },
        { lowPass, 1000, Q, 0.0f, 1, 0.0 },
        { highPass, 1000, 2.0, 0.0f, 1000, 20.0 * std::log10 (2.0) },
        { highPass, 1000, Q, 0.0f, 23990, 0.0 },
        { bandPass, 3000, 4.0, 0.0f, 3000, 0.0 },
        { bandPass, 3000, 4.0, 12.0f, 3000, 0.0 },   // the gain does not act on a band pass
    };

    for (auto& c : cases)
    {
        const auto k = BiquadFilter::calculateCoefficients (biquadRate, c.f0, c.q, c.gainDb, c.shape);
        EXPECT_NEAR (magnitudeDb (k, c.probeHz), c.expectedDb, 0.05) << c.shape << " at " << c.probeHz;
    }

    // A band stop has a zero at its centre, and passes far from it.
    const auto stop = BiquadFilter::calculateCoefficients (biquadRate, 3000, 4.0, 0.0f, bandStop);
    EXPECT_LT (magnitudeDb (stop, 3000), -60.0);
    EXPECT_NEAR (magnitudeDb (stop, 100), 0.0, 0.05);
}

TEST (BiquadFilter, DesignInputsAreHeldWhereThePartsSay)
{
    auto same = [] (BiquadFilter::Coefficients a, BiquadFilter::Coefficients b) { return a == b; };

    // Below 10 Hz designs at 10 Hz; above half the rate at half the rate.
    EXPECT_TRUE (same (BiquadFilter::calculateCoefficients (biquadRate, 5, 1, 3, peakNotch),
                       BiquadFilter::calculateCoefficients (biquadRate, 10, 1, 3, peakNotch)));
    EXPECT_TRUE (same (BiquadFilter::calculateCoefficients (biquadRate, 40000, 1, 0, lowPass),
                       BiquadFilter::calculateCoefficients (biquadRate, 24000, 1, 0, lowPass)));
    EXPECT_FALSE (same (BiquadFilter::calculateCoefficients (biquadRate, 12, 1, 3, peakNotch),
                        BiquadFilter::calculateCoefficients (biquadRate, 10, 1, 3, peakNotch)));

    // Band pass and stop: Q at most 1000, and a tiny divisor for Q 0.
    for (int shape : { (int) bandPass, (int) bandStop })
    {
        EXPECT_TRUE (same (BiquadFilter::calculateCoefficients (biquadRate, 1000, 5000, 0, shape),
                           BiquadFilter::calculateCoefficients (biquadRate, 1000, 1000, 0, shape)));
        const auto zeroQ = BiquadFilter::calculateCoefficients (biquadRate, 1000, 0, 0, shape);
        const double s = std::sin ((float) (6.2831854820251465 / biquadRate * 1000));
        const double alpha = s / 2.0e-5;
        EXPECT_NEAR (zeroQ.a2, (1 - alpha) / (1 + alpha), 1.0e-6);
        EXPECT_TRUE (std::isfinite (zeroQ.b0));
    }

    // A flat peak: b0 1, b1 = a1, b2 = a2.
    const auto flat = BiquadFilter::calculateCoefficients (biquadRate, 700, 1.3, 0.0f, peakNotch);
    EXPECT_FLOAT_EQ (flat.b0, 1.0f);
    EXPECT_FLOAT_EQ (flat.b1, flat.a1);
    EXPECT_FLOAT_EQ (flat.b2, flat.a2);

    // Shapes outside 0..6 give all zeros, so a band of shape 7 is silent.
    for (int shape : { 7, -1, 100 })
    {
        const auto z = BiquadFilter::calculateCoefficients (biquadRate, 1000, 1, 0, shape);
        EXPECT_TRUE (same (z, {})) << shape;

        BiquadFilter f;
        f.setCoefficients (z);
        auto x = noise (64);
        f.processWithRamp (x.data(), 64);

        for (float v : x)
            ASSERT_EQ (v, 0.0f);
    }
}

TEST (BiquadFilter, ProcessesLikeTheDifferenceEquationAcrossBlocks)
{
    const auto c = BiquadFilter::calculateCoefficients (biquadRate, 800, 0.9, 5.0f, peakNotch);
    const auto x = noise (1000);
    const auto expected = referenceFilter (c, x);

    BiquadFilter f;
    f.setCoefficients (c);
    auto y = x;

    // Uneven blocks, and an empty one that changes nothing.
    int pos = 0;

    for (int n : { 1, 0, 63, 200, 736 })
    {
        f.process (y.data() + pos, n);
        pos += n;
    }

    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR (y[i], expected[i], 1.0e-4) << i;
}

TEST (BiquadFilter, AGlideEndsOnTheTargetAfterItsLength)
{
    const auto a = BiquadFilter::calculateCoefficients (44100, 500, 1, 6.0f, peakNotch);
    const auto b = BiquadFilter::calculateCoefficients (44100, 4000, 2, -6.0f, peakNotch);

    BiquadFilter f;
    f.rampLengthSamples = 441;
    f.setCoefficients (a);                       // the first set never glides
    EXPECT_TRUE (f.getCurrent() == a);

    std::vector<float> block (64, 0.25f);
    f.processWithRamp (block.data(), 64);        // a glide of 441 samples is running...
    f.setCoefficients (b);
    EXPECT_EQ (f.rampSamplesRemaining, 441);

    for (int call = 1; call <= 6; ++call)
    {
        f.processWithRamp (block.data(), 64);
        EXPECT_EQ (f.rampSamplesRemaining, 441 - 64 * call);
        EXPECT_FALSE (f.getCurrent() == b);
    }

    // The seventh call ends it after 57 samples (441 = 6 x 64 + 57); current is exactly
    // the target then.
    f.processWithRamp (block.data(), 64);
    EXPECT_EQ (f.rampSamplesRemaining, 0);
    EXPECT_TRUE (f.getCurrent() == b);
}

TEST (BiquadFilter, ASecondSetDuringAGlideRestartsItFromWhereItGot)
{
    const auto a = BiquadFilter::calculateCoefficients (44100, 500, 1, 6.0f, peakNotch);
    const auto b = BiquadFilter::calculateCoefficients (44100, 4000, 2, -6.0f, peakNotch);
    const auto c = BiquadFilter::calculateCoefficients (44100, 2000, 1, 3.0f, peakNotch);

    BiquadFilter f;
    f.rampLengthSamples = 100;
    f.setCoefficients (a);
    f.setCoefficients (b);
    std::vector<float> block (50, 0.0f);
    f.processWithRamp (block.data(), 50);        // half way from a to b
    const auto reached = f.getCurrent();
    EXPECT_NEAR (reached.b0, (a.b0 + b.b0) / 2, 1.0e-5);

    f.setCoefficients (c);
    EXPECT_EQ (f.rampSamplesRemaining, 100);
    f.processWithRamp (block.data(), 1);
    EXPECT_NEAR (f.getCurrent().b0, reached.b0 + (c.b0 - reached.b0) / 100, 1.0e-6);

    // A glide length of 0 applies a new set at the next sample.
    BiquadFilter g;
    g.setCoefficients (a);
    g.setCoefficients (b);
    auto x = noise (200);
    const auto expected = referenceFilter (b, x);
    g.processWithRamp (x.data(), 200);

    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR (x[i], expected[i], 1.0e-4) << i;
}

TEST (BiquadFilter, IsSilentAndReportsNoResponseBeforeItsFirstCoefficients)
{
    BiquadFilter f;
    auto x = noise (128);
    f.process (x.data(), 128);

    for (float v : x)
        ASSERT_EQ (v, 0.0f);

    for (double frequency : { 0.0, 0.01, 0.25, 0.49 })
        EXPECT_EQ (std::abs (f.getResponse (frequency)), 0.0);
}

TEST (BiquadFilter, AStateDrivenOutOfRangeIsClearedAndProcessingGoesOn)
{
    BiquadFilter f;
    f.setCoefficients (BiquadFilter::calculateCoefficients (44100, 1000, 1, 0, lowPass));
    float poison[] = { std::numeric_limits<float>::quiet_NaN() };
    f.process (poison, 1);
    f.resetStateIfNotFinite();

    std::vector<float> ones (2000, 1.0f);
    f.process (ones.data(), 2000);
    EXPECT_NEAR (ones.back(), 1.0f, 1.0e-3f);    // a low pass passes DC
}
