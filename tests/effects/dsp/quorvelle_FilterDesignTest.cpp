// The Butterworth designs against their analytic magnitude responses, the rounding of the
// order, the band edges and odd band-pass orders, the glide of the smoothed design and the
// output offset.

#include <quorvelle_effects/dsp/quorvelle_FilterDesign.h>
#include <gtest/gtest.h>

using namespace quorvelle::Dsp;

namespace
{
    constexpr double pi = juce::MathConstants<double>::pi;
    constexpr double fs = 44100.0;

    double dB (double gain)    { return 20.0 * std::log10 (gain); }

    // The bilinear transform of an analogue Butterworth filter: with the prewarped
    // frequency ratio r = tan(pi f / fs) / tan(pi fc / fs), the magnitude is
    // 1 / sqrt(1 + r^2n) for the low-pass and 1 / sqrt(1 + r^-2n) for the high-pass.
    double analyticLowPass (double f, double fc, int n)
    {
        const double r = std::tan (pi * f / fs) / std::tan (pi * fc / fs);
        return 1.0 / std::sqrt (1.0 + std::pow (r, 2 * n));
    }

    double analyticHighPass (double f, double fc, int n)
    {
        const double r = std::tan (pi * fc / fs) / std::tan (pi * f / fs);
        return 1.0 / std::sqrt (1.0 + std::pow (r, 2 * n));
    }

    // The band-pass is the low-pass prototype of half its order under the band-pass
    // bilinear map: with W = tan(wu/2) - tan(wl/2) and W0^2 = tan(wu/2) tan(wl/2),
    // x = (t^2 - W0^2) / (t W) at t = tan(pi f / fs) plays the part of the ratio.
    double analyticBandPass (double f, double fc, double bw, int order)
    {
        const double wl = std::max (2 * pi * fc / fs - pi * bw / fs, 1.0e-8);
        const double wu = std::min (2 * pi * fc / fs - pi * bw / fs + 2 * pi * bw / fs, pi - 1.0e-8);
        const double tl = std::tan (wl / 2), tu = std::tan (wu / 2);
        const double t = std::tan (pi * f / fs);
        const double x = (t * t - tl * tu) / (t * (tu - tl));
        return 1.0 / std::sqrt (1.0 + std::pow (x, 2 * order));
    }

    ParameterSet set (double order, double fc, double bw = 0)
    {
        return { fs, order, fc, bw, 0, 0, 0, 0 };
    }

    /** Within 0.01 dB; far down in the stop band (below -150 dB) only as far down. */
    ::testing::AssertionResult closeInDecibels (double actual, double expected)
    {
        const double a = dB (actual), e = dB (expected);

        if (e < -150.0 ? a < -140.0 : std::abs (a - e) <= 0.01)
            return ::testing::AssertionSuccess();

        return ::testing::AssertionFailure() << a << " dB, expected " << e << " dB";
    }

    template <typename F>
    double magnitude (const F& f, double hz)    { return std::abs (f.responseAt (hz / fs)); }
}

TEST (FilterDesignTest, LowAndHighPassMatchTheirAnalyticResponsesWithinAHundredthOfADecibel)
{
    FilterDesign<Butterworth::Design::LowPass<4>, 1, DirectFormII> low;
    FilterDesign<Butterworth::Design::HighPass<4>, 1, DirectFormII> high;

    for (int order = 1; order <= 4; ++order)
        for (double fc : { 100.0, 2000.0, 9000.0 })
        {
            low.setParameters (set (order, fc));
            high.setParameters (set (order, fc));
            EXPECT_EQ (low.poleZeroPairs().size(), (size_t) (order + 1) / 2);

            for (double f : { 20.0, 50.0, 500.0, 1000.0, 2000.0, 5000.0, 12000.0, 20000.0 })
            {
                EXPECT_TRUE (closeInDecibels (magnitude (low, f), analyticLowPass (f, fc, order))) << order << " " << fc << " " << f;
                EXPECT_TRUE (closeInDecibels (magnitude (high, f), analyticHighPass (f, fc, order))) << order << " " << fc << " " << f;
            }
        }

    // The edge cases named for the design: unity at 0 Hz, -3 dB at the cutoff, unity at
    // Nyquist for the high-pass.
    low.setParameters (set (4, 2000));
    high.setParameters (set (4, 2000));
    EXPECT_NEAR (magnitude (low, 0.0), 1.0, 1.0e-9);
    EXPECT_NEAR (dB (magnitude (low, 2000.0)), -3.0103, 0.01);
    EXPECT_NEAR (magnitude (high, fs / 2), 1.0, 1.0e-9);
}

TEST (FilterDesignTest, BandPassMatchesItsAnalyticResponseAndLimitsItsEdges)
{
    FilterDesign<Butterworth::Design::BandPass<10>, 1, DirectFormII> band;

    struct Case { double order; double fc; double bw; int prototypeOrder; };
    const Case cases[] = {
        { 10, 2000, 1720, 10 }, { 4, 1000, 500, 4 }, { 3, 5000, 2000, 3 },
        { 4, 100, 1000, 4 },      // the lower edge would fall below 0
        { 2, 21000, 3000, 2 },    // the upper edge would pass Nyquist
    };

    for (auto& c : cases)
    {
        band.setParameters (set (c.order, c.fc, c.bw));
        EXPECT_EQ (band.poleZeroPairs().size(), (size_t) c.prototypeOrder) << c.fc;

        for (double f : { 30.0, 200.0, 800.0, 1500.0, 2000.0, 3000.0, 6000.0, 15000.0, 21500.0 })
            EXPECT_TRUE (closeInDecibels (magnitude (band, f), analyticBandPass (f, c.fc, c.bw, c.prototypeOrder)))
                << c.order << " " << c.fc << " " << f;
    }
}

TEST (FilterDesignTest, BandPassOfEveryOrderIsHalfPowerAtItsEdgesUnityAtItsCentreWithTwoPolesAnOrder)
{
    FilterDesign<Butterworth::Design::BandPass<10>, 1, DirectFormII> band;

    // The edges are fc -+ bw / 2 and the centre their geometric middle on the prewarped
    // axis, tan(pi f0 / fs)^2 = tan(pi fl / fs) tan(pi fu / fs): half power at both edges
    // and unity at the centre whatever the order.
    struct Case { double fc, bw; };
    const Case cases[] = { { 1000, 300 }, { 5000, 2000 }, { 12000, 6000 }, { 300, 100 } };

    for (int order = 1; order <= 10; ++order)
        for (const auto& c : cases)
        {
            band.setParameters (set (order, c.fc, c.bw));
            const auto what = std::to_string (order) + " at " + std::to_string ((int) c.fc);

            int poles = 0;

            for (const auto& e : band.poleZeroPairs())
                poles += e.isSingle() ? 1 : 2;

            EXPECT_EQ (poles, 2 * order) << what;
            EXPECT_EQ (band.poleZeroPairs().size(), (size_t) order) << what;

            const double fl = c.fc - c.bw / 2, fu = c.fc + c.bw / 2;
            const double f0 = fs / pi * std::atan (std::sqrt (std::tan (pi * fl / fs) * std::tan (pi * fu / fs)));
            EXPECT_NEAR (magnitude (band, fl), 1.0 / std::sqrt (2.0), 1.0e-6) << what;
            EXPECT_NEAR (magnitude (band, fu), 1.0 / std::sqrt (2.0), 1.0e-6) << what;
            EXPECT_NEAR (magnitude (band, f0), 1.0, 1.0e-9) << what;

            // Outside the band the slope is the order's: the analytic response of a
            // prototype of that order.
            for (double f : { 0.25 * fl, 0.6 * fl, 1.5 * fu, 3.0 * fu })
                if (f < fs / 2)
                {
                    EXPECT_TRUE (closeInDecibels (magnitude (band, f), analyticBandPass (f, c.fc, c.bw, order)))
                        << what << " " << f;
                }
        }
}

TEST (FilterDesignTest, TheOrderIsRoundedToTheNearestWholeNumber)
{
    FilterDesign<Butterworth::Design::LowPass<4>, 1, DirectFormII> low;

    struct Case { double order; size_t stages; double slopeOrder; };
    const Case cases[] = { { 2.4, 1, 2 }, { 2.5, 2, 3 }, { 0.6, 1, 1 }, { 3.49, 2, 3 } };

    for (auto& c : cases)
    {
        low.setParameters (set (c.order, 1000));
        EXPECT_EQ (low.poleZeroPairs().size(), c.stages) << c.order;
        EXPECT_NEAR (dB (magnitude (low, 8000.0)), dB (analyticLowPass (8000.0, 1000.0, (int) c.slopeOrder)), 0.01) << c.order;
    }
}

TEST (FilterDesignTest, FilteringASineGivesTheDesignedGainAndSilenceKeepsOffExactZero)
{
    FilterDesign<Butterworth::Design::LowPass<4>, 1, DirectFormII> low;
    low.setParameters (set (4, 1000));

    std::vector<float> x (44100);

    for (size_t i = 0; i < x.size(); ++i)
        x[i] = (float) std::sin (2 * pi * 1000.0 * (double) i / fs);

    float* channels[] = { x.data() };
    low.process ((int) x.size(), channels);

    float peak = 0;

    for (size_t i = 22050; i < x.size(); ++i)
        peak = std::max (peak, std::abs (x[i]));

    EXPECT_NEAR (dB (peak), -3.0103, 0.02);

    // Silence: the offset alternates sign from sample to sample and block to block.
    low.clearState();
    std::vector<double> silence (5, 0.0);
    double* s[] = { silence.data() };
    low.process (5, s);

    for (size_t i = 1; i < silence.size(); ++i)
    {
        EXPECT_NE (silence[i], 0.0);
        EXPECT_LT (silence[i] * silence[i - 1], 0.0);
        EXPECT_NEAR (std::abs (silence[i]), 1.0e-10, 1.0e-11);
    }
}

TEST (FilterDesignTest, TheSmoothedDesignGlidesOverItsLengthAndRestartsFromWhereItGot)
{
    SmoothedFilterDesign<Butterworth::Design::LowPass<4>, 1, DirectFormII> smooth (1024);
    std::vector<float> block (512, 0.0f);
    float* ch[] = { block.data() };

    EXPECT_EQ (smooth.getRemainingSamples(), -1);
    smooth.setParameters (set (4, 1000));
    EXPECT_EQ (smooth.getRemainingSamples(), 0);     // the first set applies at once

    smooth.setParameters (set (4, 5000));
    EXPECT_EQ (smooth.getRemainingSamples(), 1024);
    smooth.process (512, ch);
    EXPECT_EQ (smooth.getRemainingSamples(), 512);

    // Halfway: a new set glides the full length again from the parameters reached.
    smooth.setParameters (set (4, 200));
    EXPECT_EQ (smooth.getRemainingSamples(), 1024);
    smooth.process (512, ch);
    smooth.process (512, ch);
    EXPECT_EQ (smooth.getRemainingSamples(), 0);

    // Settled: the response is the last set's.
    EXPECT_NEAR (dB (magnitude (smooth, 2000.0)), dB (analyticLowPass (2000.0, 200.0, 4)), 0.01);
}

TEST (FilterDesignTest, ParameterDescriptorsConvertAsTheirMappingSays)
{
    FilterDesign<Butterworth::Design::BandPass<10>, 1, DirectFormII> band;
    EXPECT_EQ (band.numParameters(), 4);
    EXPECT_EQ (band.displayName(), "Butterworth Band Pass");
    EXPECT_EQ (band.kind(), quorvelle::Dsp::bandPass);

    ParameterDescriptor rate, order, fc, bw;
    band.parameterDescriptor (0, rate);
    band.parameterDescriptor (1, order);
    band.parameterDescriptor (2, fc);
    band.parameterDescriptor (3, bw);

    EXPECT_EQ (order.maximum, 10.0);
    EXPECT_EQ (fc.name, "Center Frequency");
    EXPECT_EQ (bw.id, 4);
    EXPECT_DOUBLE_EQ (rate.toNormalised (11025 + (192000 - 11025) / 2.0), 0.5);
    EXPECT_DOUBLE_EQ (order.fromNormalised (0.5), 6.0);                       // floor(1 + 0.5 + 4.5)
    EXPECT_NEAR (fc.fromNormalised (fc.toNormalised (440.0)), 440.0, 1.0e-9);
    EXPECT_NEAR (fc.fromNormalised (0.5), std::sqrt (10.0 * 22040.0), 1.0e-9);  // the geometric middle
    EXPECT_EQ (fc.toText (440.7), "440 Hz");
    EXPECT_EQ (order.toText (4.0), "4");

    FilterDesign<Butterworth::Design::LowPass<4>, 1, DirectFormII> low;
    ParameterDescriptor lowFc, missing;
    missing.name = "untouched";
    low.parameterDescriptor (2, lowFc);
    low.parameterDescriptor (3, missing);
    EXPECT_EQ (lowFc.name, "Cutoff Frequency");
    EXPECT_EQ (missing.name, "untouched");
    EXPECT_EQ (low.numParameters(), 3);
}

TEST (FilterDesignTest, TheClosedFormSecondOrderSectionIsTheOneTheDesignGives)
{
    // Corners from near 0 Hz to near the Nyquist frequency at three rates; each coefficient
    // within a millionth of the designed one (the design's own scaling loses digits at the
    // lowest corners, which the closed form does not).
    struct Case { double rate, corner; };
    const Case cases[] = { { 44100.0, 20.0 }, { 44100.0, 1000.0 }, { 44100.0, 11025.0 }, { 44100.0, 20000.0 },
                           { 48000.0, 3.0 }, { 48000.0, 23900.0 }, { 192000.0, 15.0 }, { 192000.0, 60000.0 } };

    auto expectSame = [] (const BiquadStage& closed, const BiquadStage& designed, const std::string& what)
    {
        const double c[] = { closed.a1, closed.a2, closed.b0, closed.b1, closed.b2 };
        const double d[] = { designed.a1, designed.a2, designed.b0, designed.b1, designed.b2 };

        for (int k = 0; k < 5; ++k)
            EXPECT_NEAR (c[k], d[k], 1.0e-6 * std::abs (d[k]) + 1.0e-13) << what << ", coefficient " << k;
    };

    for (const auto& c : cases)
    {
        const ParameterSet p { c.rate, 2, c.corner, 0, 0, 0, 0, 0 };
        const double w = pi * c.corner / c.rate;
        Butterworth::Design::LowPass<4> low;
        Butterworth::Design::HighPass<4> high;
        low.design (p);
        high.design (p);
        ASSERT_EQ (low.cascade.numStages, 1);
        ASSERT_EQ (high.cascade.numStages, 1);

        const auto what = std::to_string (c.corner) + " Hz at " + std::to_string (c.rate);
        expectSame (Butterworth::Design::LowPass<4>::secondOrderSection (std::cos (w), std::sin (w)), low.cascade.stages[0], "low-pass " + what);
        expectSame (Butterworth::Design::HighPass<4>::secondOrderSection (std::cos (w), std::sin (w)), high.cascade.stages[0], "high-pass " + what);
    }

    // Only a second order (after rounding) with a corner strictly inside the band qualifies.
    struct Qualifies { double order, corner; bool expected; };
    const Qualifies sets[] = { { 2, 1000, true }, { 2.4, 1000, true }, { 1, 1000, false }, { 2.6, 1000, false }, { 4, 1000, false },
                               { 2, 0, false }, { 2, -5, false }, { 2, 22050, false }, { 2, 30000, false }, { 2, 22049, true } };

    for (const auto& q : sets)
    {
        EXPECT_EQ (Butterworth::Design::LowPass<4>::isSecondOrderSection (set (q.order, q.corner)), q.expected) << q.order << " " << q.corner;
        EXPECT_EQ (Butterworth::Design::HighPass<4>::isSecondOrderSection (set (q.order, q.corner)), q.expected) << q.order << " " << q.corner;
    }
}
