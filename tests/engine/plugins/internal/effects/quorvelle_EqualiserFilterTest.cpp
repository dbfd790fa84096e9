// The four-band equaliser: measured magnitude response against the cookbook biquads,
// the skipped flat bands, polarity, channels, the cached response and the texts.
#include "quorvelle_EffectTestHelpers.h"
#include <quorvelle_engine/plugins/internal/effects/quorvelle_EqualiserFilter.h>

using namespace quorvelle_engine;
using namespace quorvelle_test;

namespace
{
    constexpr double pi = juce::MathConstants<double>::pi;

    /** The Audio EQ Cookbook's shelf and peak biquads, normalised, written out here. */
    void cookbook (int band, double f, double gainDb, double q, double rate, double (&c)[5])
    {
        const double A = std::pow (10.0, gainDb / 40.0);
        const double w = 2.0 * pi * f / rate, cw = std::cos (w), alpha = std::sin (w) / (2.0 * q);
        const double sa = 2.0 * std::sqrt (A) * alpha;
        double b0, b1, b2, a0, a1, a2;

        if (band == 0)
        {
            b0 = A * ((A + 1) - (A - 1) * cw + sa);  b1 = 2 * A * ((A - 1) - (A + 1) * cw);  b2 = A * ((A + 1) - (A - 1) * cw - sa);
            a0 = (A + 1) + (A - 1) * cw + sa;        a1 = -2 * ((A - 1) + (A + 1) * cw);     a2 = (A + 1) + (A - 1) * cw - sa;
        }
        else if (band == 3)
        {
            b0 = A * ((A + 1) + (A - 1) * cw + sa);  b1 = -2 * A * ((A - 1) + (A + 1) * cw); b2 = A * ((A + 1) + (A - 1) * cw - sa);
            a0 = (A + 1) - (A - 1) * cw + sa;        a1 = 2 * ((A - 1) - (A + 1) * cw);      a2 = (A + 1) - (A - 1) * cw - sa;
        }
        else
        {
            b0 = 1 + alpha * A;  b1 = -2 * cw;  b2 = 1 - alpha * A;
            a0 = 1 + alpha / A;  a1 = -2 * cw;  a2 = 1 - alpha / A;
        }

        c[0] = b0 / a0; c[1] = b1 / a0; c[2] = b2 / a0; c[3] = a1 / a0; c[4] = a2 / a0;
    }

    class EqualiserFilterTest  : public EffectTest
    {
    protected:
        EqualiserFilter& eq()   { return static_cast<EqualiserFilter&> (*filter); }

        void setBand (int band, float f, float gain, float q)
        {
            eq().bandParameters[band][0]->setParameter (f, false);
            eq().bandParameters[band][1]->setParameter (gain, false);
            eq().bandParameters[band][2]->setParameter (q, false);
        }

        /** The gain a steady sine of the frequency gets, in dB. */
        double measureDb (double frequency, double rate)
        {
            const int n = (int) rate;   // 1 s; the last 0.25 s are measured
            auto b = makeSine (2, n, frequency, rate, 0.25f);
            const double in = rms (b, 0, n - n / 4, n / 4);
            processInBlocks (b);
            return 20.0 * std::log10 (rms (b, 1, n - n / 4, n / 4) / in);
        }

        /** The gain a sine of the frequency gets after `settle` samples, in blocks of the
            prepared size: a least-squares fit of a sine, a cosine and a constant (the
            guard) to the left output over at least four periods, exact for a steady
            sine whatever the window's length.
        */
        double settledGain (double frequency, double rate, int settle)
        {
            constexpr double amplitude = 0.25;
            const int window = std::max (4 * (int) std::ceil (rate / frequency), 16384);
            double normal[3][4] {};
            juce::AudioBuffer<float> block (2, preparedBlockSize);

            for (int start = 0; start < settle + window; start += preparedBlockSize)
            {
                const int num = std::min (preparedBlockSize, settle + window - start);
                double basis[3][4096];

                for (int i = 0; i < num; ++i)
                {
                    const double phase = 2.0 * pi * frequency * (double) (start + i) / rate;
                    basis[0][i] = std::sin (phase);
                    basis[1][i] = std::cos (phase);
                    basis[2][i] = 1.0;
                    block.setSample (0, i, (float) (amplitude * basis[0][i]));
                    block.setSample (1, i, (float) (amplitude * basis[0][i]));
                }

                processBlock (block, 0, num);

                for (int i = std::max (0, settle - start); i < num; ++i)
                    for (int r = 0; r < 3; ++r)
                    {
                        for (int k = 0; k < 3; ++k)
                            normal[r][k] += basis[r][i] * basis[k][i];

                        normal[r][3] += basis[r][i] * block.getSample (0, i);
                    }
            }

            // Gaussian elimination of the 3 × 3 normal equations (well conditioned: the
            // basis is nearly orthogonal over whole periods).
            for (int r = 0; r < 3; ++r)
                for (int below = r + 1; below < 3; ++below)
                {
                    const double m = normal[below][r] / normal[r][r];

                    for (int k = r; k < 4; ++k)
                        normal[below][k] -= m * normal[r][k];
                }

            double fit[3];

            for (int r = 2; r >= 0; --r)
            {
                double v = normal[r][3];

                for (int k = r + 1; k < 3; ++k)
                    v -= normal[r][k] * fit[k];

                fit[r] = v / normal[r][r];
            }

            return std::hypot (fit[0], fit[1]) / amplitude;
        }
    };
}

TEST_F (EqualiserFilterTest, EachBandMatchesTheCookbookResponse)
{
    struct Case { int band; float f, gain, q; double rate, probe; };
    const Case cases[] =
    {
        { 0, 80.0f,    6.0f,  0.5f, 44100.0, 30.0 },
        { 0, 200.0f,  -12.0f, 1.0f, 48000.0, 200.0 },
        { 1, 3000.0f,  9.0f,  0.5f, 44100.0, 3000.0 },
        { 1, 1000.0f, -15.0f, 4.0f, 44100.0, 1100.0 },
        { 2, 5000.0f,  6.0f,  2.0f, 96000.0, 4000.0 },
        { 3, 8000.0f,  12.0f, 0.7f, 44100.0, 15000.0 },
        { 3, 17000.0f, -20.0f, 0.5f, 192000.0, 12000.0 },
        { 2, 15000.0f, 20.0f, 1.0f, 8000.0, 3800.0 },   // designed at 0.49 of the rate
    };

    for (const auto& c : cases)
    {
        make<EqualiserFilter> ("4bandEq");
        setBand (c.band, c.f, c.gain, c.q);
        prepare (c.rate, 512);

        double coeffs[5];
        cookbook (c.band, std::min ((double) c.f, 0.49 * c.rate), c.gain, c.q, c.rate, coeffs);
        EXPECT_NEAR (measureDb (c.probe, c.rate), biquadGainDb (coeffs, c.probe, c.rate), 0.05)
            << "band " << c.band << " at " << c.probe << " Hz, " << c.rate << " Hz";

        filter->baseClassDeinitialise();
    }
}

TEST_F (EqualiserFilterTest, EveryBandFollowsItsDesignAtTheLimitsOfItsSettings)
{
    // Each kind of band at the lowest and highest corner, the largest cut and boost and
    // the lowest and highest Q, at the usual rates: the gain a settled sine gets against
    // the cookbook response worked out here in double precision, within 0.01 dB (0.12 %
    // of the amplitude, a tenth of the smallest step an ear tells apart). A float filter
    // that holds its response at these corners rounds it by about 0.0002 dB; a direct
    // form in floats misses by decibels at the 20 Hz corners (at 96 and 192 kHz above
    // all), where its feedback coefficients lie within a few float steps of 2 and 1.
    constexpr double tolerance = 0.01;
    const int bands[] = { 0, 1, 3 };   // the second peak is the first one's kind

    for (double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    for (int band : bands)
    for (float corner : { 20.0f, 20000.0f })
    for (float gain : { -20.0f, 20.0f })
    for (float q : { 0.1f, 4.0f })
    {
        make<EqualiserFilter> ("4bandEq");
        setBand (band, corner, gain, q);
        prepare (rate, 4096);

        double c[5];
        cookbook (band, std::min ((double) corner, 0.49 * rate), gain, q, rate, c);

        // Long enough for the slowest pole's transient to fall by e^-16.
        const auto root = std::sqrt (std::complex<double> (c[3] * c[3] - 4.0 * c[4]));
        const double radius = std::max (std::abs ((-c[3] + root) / 2.0), std::abs ((-c[3] - root) / 2.0));
        const int settle = (int) std::ceil (-16.0 / std::log (radius)) + 4096;

        for (double probe : { 20.0, corner < 1000.0f ? 1.25 * corner : 0.8 * corner, 1000.0, 20000.0 })
        {
            const double measured = 20.0 * std::log10 (settledGain (probe, rate, settle));
            EXPECT_NEAR (measured, biquadGainDb (c, probe, rate), tolerance)
                << "band " << band << " at " << corner << " Hz, " << gain << " dB, Q " << q
                << ", " << rate << " Hz: probe " << probe << " Hz";
        }

        filter->baseClassDeinitialise();
    }
}

TEST_F (EqualiserFilterTest, BandsInSeriesAddTheirGains)
{
    make<EqualiserFilter> ("4bandEq");
    setBand (0, 100.0f, 6.0f, 0.7f);
    setBand (1, 1000.0f, -6.0f, 1.0f);
    setBand (2, 4000.0f, 3.0f, 2.0f);
    setBand (3, 10000.0f, -9.0f, 0.5f);
    prepare();

    for (double probe : { 60.0, 900.0, 4200.0, 16000.0 })
    {
        double expected = 0.0;
        const float settings[4][3] = { { 100, 6, 0.7f }, { 1000, -6, 1 }, { 4000, 3, 2 }, { 10000, -9, 0.5f } };

        for (int band = 0; band < 4; ++band)
        {
            double c[5];
            cookbook (band, settings[band][0], settings[band][1], settings[band][2], 44100.0, c);
            expected += biquadGainDb (c, probe, 44100.0);
        }

        EXPECT_NEAR (measureDb (probe, 44100.0), expected, 0.05) << probe;
    }
}

TEST_F (EqualiserFilterTest, FlatBandsOnlyAddTheGuardAndPolarityNegates)
{
    for (bool invert : { false, true })
    {
        auto& e = make<EqualiserFilter> ("4bandEq");
        e.phaseInvert = invert;
        // Frequencies and Qs far from the defaults: a band at 0 dB must still not run.
        setBand (1, 500.0f, 0.0f, 4.0f);
        prepare();

        auto b = makeSine (2, 1000, 440.0, 44100.0);
        const auto input = b;
        processBlock (b, 0, 1000);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 1000; i += 37)
                ASSERT_EQ (b.getSample (c, i), (invert ? -1.0f : 1.0f) * (input.getSample (c, i) + 4.5e-8f)) << invert;

        filter->baseClassDeinitialise();
    }
}

TEST_F (EqualiserFilterTest, BadSamplesAreCleanedAsTheyAreRead)
{
    // A NaN, an infinity or a sample beyond the limit at the first, the middle or the last
    // sample of a block, in either channel of a stereo block or in a mono block's one:
    // the block and the one after it come out to the bit as from the same equaliser fed
    // the block cleaned beforehand (NaN as 0, the rest limited to ±1e5), the guard added.
    constexpr float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    constexpr int blockLength = 509;

    const auto cleaned = [] (float v) { return std::isnan (v) ? 0.0f : std::max (-1.0e5f, std::min (1.0e5f, v)); };

    // Three blocks through a fresh equaliser, every band in: a clean one, the one given,
    // a clean one.
    const auto play = [this] (const juce::AudioBuffer<float>& middle)
    {
        make<EqualiserFilter> ("4bandEq");
        setBand (0, 150.0f, 4.0f, 0.7f);
        setBand (1, 800.0f, -6.0f, 1.5f);
        setBand (2, 3000.0f, 4.0f, 0.5f);
        setBand (3, 12000.0f, 5.0f, 0.8f);
        prepare (48000.0, blockLength);

        const int numChannels = middle.getNumChannels();
        std::vector<juce::AudioBuffer<float>> blocks { makeSine (numChannels, blockLength, 440.0, 48000.0, 0.3f), middle,
                                                       makeSine (numChannels, blockLength, 1000.0, 48000.0, 0.3f) };

        for (auto& b : blocks)
            processBlock (b, 0, blockLength);

        filter->baseClassDeinitialise();
        return blocks;
    };

    for (int numChannels : { 2, 1 })
        for (int at : { 0, blockLength / 2, blockLength - 1 })
            for (int channel = 0; channel < numChannels; ++channel)
                for (float value : { nan, inf, -inf, 3.0e5f, -2.0e38f })
                {
                    auto bad = makeTestSignal (numChannels, blockLength, 48000.0);
                    bad.setSample (channel, at, value);
                    auto clean = bad;

                    for (int c = 0; c < numChannels; ++c)
                        for (int i = 0; i < blockLength; ++i)
                            clean.setSample (c, i, cleaned (bad.getSample (c, i)));

                    const auto played = play (bad), expected = play (clean);

                    for (size_t b = 0; b < played.size(); ++b)
                        for (int c = 0; c < numChannels; ++c)
                            for (int i = 0; i < blockLength; ++i)
                                ASSERT_EQ (played[b].getSample (c, i), expected[b].getSample (c, i))
                                    << value << " at " << at << " of channel " << channel << " of " << numChannels
                                    << ": block " << b << ", channel " << c << ", sample " << i;
                }
}

TEST_F (EqualiserFilterTest, AutomatedGainReachingZeroStopsTheBandUntilItLeaves)
{
    make<EqualiserFilter> ("4bandEq");
    setBand (1, 1000.0f, 12.0f, 1.0f);
    prepare();

    auto b = makeSine (1, 4096, 1000.0, 44100.0);
    processBlock (b, 0, 4096);
    const double boosted = rms (b, 0, 2048, 2048);

    // An automation change (no property write yet) takes effect at the next block.
    eq().bandParameters[1][1]->setParameter (0.0f, true);
    auto flat = makeSine (1, 4096, 1000.0, 44100.0);
    const auto in = flat;
    processBlock (flat, 0, 4096);
    EXPECT_FLOAT_EQ (flat.getSample (0, 100), in.getSample (0, 100) + 4.5e-8f);

    eq().bandParameters[1][1]->setParameter (12.0f, true);
    auto again = makeSine (1, 4096, 1000.0, 44100.0);
    processBlock (again, 0, 4096);
    EXPECT_NEAR (rms (again, 0, 2048, 2048), boosted, boosted * 1.0e-3);
    EXPECT_GT (boosted, 3.0 * rms (in, 0, 2048, 2048));
}

TEST_F (EqualiserFilterTest, KeepsAtMostTwoChannels)
{
    make<EqualiserFilter> ("4bandEq");
    setBand (3, 5000.0f, 6.0f, 0.5f);
    prepare();

    juce::AudioBuffer<float> four (4, 256), mono (1, 256);
    four.clear();
    mono.clear();
    processBlock (four, 0, 256);
    processBlock (mono, 0, 256);
    EXPECT_EQ (four.getNumChannels(), 2);
    EXPECT_EQ (mono.getNumChannels(), 1);
    EXPECT_EQ (filter->getNumOutputChannels (4), 2);
    EXPECT_EQ (filter->getNumOutputChannels (1), 1);
}

TEST_F (EqualiserFilterTest, CachedResponseFollowsTheBandsAndItsLimits)
{
    auto& e = make<EqualiserFilter> ("4bandEq");
    prepare();
    EXPECT_EQ (e.getDBGainAtFrequency (1000.0f), 0.0f);

    setBand (1, 3000.0f, 9.0f, 0.5f);
    double c[5];
    cookbook (1, 3000.0, 9.0, 0.5, 44100.0, c);

    for (float probe : { 1000.0f, 3000.0f, 6000.0f })
        EXPECT_NEAR (e.getDBGainAtFrequency (probe), biquadGainDb (c, probe, 44100.0), 0.3) << probe;

    // Below the first point and past the last one the end points are taken.
    EXPECT_EQ (e.getDBGainAtFrequency (0.0f), e.getDBGainAtFrequency (-10.0f));
    EXPECT_EQ (e.getDBGainAtFrequency (21950.0f), e.getDBGainAtFrequency (22050.0f));

    // Two bands of +20 dB on one frequency: the table stops at +20 dB.
    setBand (2, 3000.0f, 20.0f, 1.0f);
    setBand (1, 3000.0f, 20.0f, 1.0f);
    EXPECT_NEAR (e.getDBGainAtFrequency (3000.0f), 20.0f, 1.0e-3f);

    // Cuts stop at -40 dB: probed on a point of the table (bin 70 of 512).
    const float onPoint = 70.0f / 512.0f * 22050.0f;
    setBand (1, onPoint, -20.0f, 4.0f);
    setBand (2, onPoint, -20.0f, 4.0f);
    setBand (0, 20000.0f, -20.0f, 0.5f);   // a low shelf cutting all the band below it
    EXPECT_NEAR (e.getDBGainAtFrequency (onPoint), -40.0f, 0.01f);

    e.phaseInvert = true;
    e.resetToFlat();
    EXPECT_EQ (e.getDBGainAtFrequency (3000.0f), 0.0f);
    EXPECT_TRUE (e.phaseInvert.get());
    EXPECT_EQ (e.bandParameters[3][0]->getCurrentValue(), 17000.0f);
    EXPECT_EQ (e.bandParameters[1][0]->getCurrentValue(), 3000.0f);
}

TEST_F (EqualiserFilterTest, ParametersTextsAndNames)
{
    auto& e = make<EqualiserFilter> ("4bandEq");
    const char* ids[] = { "Low-pass freq", "Low-pass gain", "Low-pass Q", "Mid freq 1", "Mid gain 1", "Mid Q 1",
                          "Mid freq 2", "Mid gain 2", "Mid Q 2", "High-pass freq", "High-pass gain", "High-pass Q" };
    ASSERT_EQ (e.getNumAutomatableParameters(), 12);

    for (int i = 0; i < 12; ++i)
        EXPECT_EQ (e.getAutomatableParameter (i)->getParamID(), ids[i]);

    EXPECT_EQ (e.getAutomatableParameter (0)->getParameterName(), "Low-shelf freq");
    EXPECT_EQ (e.getAutomatableParameter (11)->getParameterName(), "High-shelf Q");

    auto& freq = *e.bandParameters[1][0];
    auto& gain = *e.bandParameters[1][1];
    auto& q = *e.bandParameters[1][2];

    EXPECT_EQ (freq.valueToString (1234.6f), "1235 Hz");
    EXPECT_EQ (freq.valueToString (80.0f), "80 Hz");
    EXPECT_EQ (gain.valueToString (0.0f), "+0.00 dB");
    EXPECT_EQ (gain.valueToString (-3.5f), "-3.50 dB");
    EXPECT_EQ (q.valueToString (0.5f), "0.500");
    EXPECT_EQ (gain.stringToValue ("-INF dB"), -100.0f);
    EXPECT_EQ (freq.stringToValue ("2.5 kHz"), 25.0f);

    gain.setParameter (gain.stringToValue ("-INF dB"), false);
    EXPECT_EQ (gain.getCurrentValue(), -20.0f);

    EXPECT_EQ (e.getName(), "4-Band Equaliser");
    EXPECT_EQ (e.getShortName(), "EQ");
    EXPECT_EQ (e.getTooltip(), "4-Band Equaliser$equaliserplugin");
    EXPECT_EQ (e.getPluginType(), "4bandEq");
}

TEST_F (EqualiserFilterTest, RestoringCopiesOnlyThePropertiesGiven)
{
    auto& e = make<EqualiserFilter> ("4bandEq");
    e.loGain = 4.0f;
    e.hiFreq = 9000.0f;

    juce::ValueTree other (ModelIds::FILTER);
    other.setProperty ("loGain", -2.5f, nullptr);
    other.setProperty ("phaseInvert", true, nullptr);
    e.restorePluginStateFromValueTree (other);

    EXPECT_EQ (e.loGain.get(), -2.5f);
    EXPECT_EQ (e.bandParameters[0][1]->getCurrentValue(), -2.5f);
    EXPECT_TRUE (e.phaseInvert.get());
    EXPECT_EQ (e.hiFreq.get(), 9000.0f);
}

TEST_F (EqualiserFilterTest, OutputIsTheCookbookCascadeSampleBySample)
{
    // Every band's own biquad from the cookbook, run in double precision: the equaliser's
    // output stays within 1e-4 of it (of full scale) over blocks of every length, a mono block (which
    // leaves the right channel's filters where they were), a band that starts at 0 dB and
    // is then automated in, and a band whose frequency moves.
    constexpr double rate = 44100.0;
    make<EqualiserFilter> ("4bandEq");
    // (A single-precision filter rounds at about 1e-4 of its level when a corner far
    // below the tones meets the burst at seven times full scale: the low shelf sits at
    // 300 Hz, where the comparison measures the filtering rather than that rounding.)
    float settings[4][3] = { { 300.0f, 6.0f, 0.7f }, { 1000.0f, -9.0f, 2.0f }, { 4000.0f, 0.0f, 1.0f }, { 9000.0f, 4.0f, 0.5f } };

    for (int band = 0; band < 4; ++band)
        setBand (band, settings[band][0], settings[band][1], settings[band][2]);

    prepare (rate, 1024);

    ReferenceBiquad reference[4][2];

    auto design = [&]
    {
        for (int band = 0; band < 4; ++band)
            for (auto& r : reference[band])
                cookbook (band, settings[band][0], settings[band][1], settings[band][2], rate, r.c);
    };

    design();
    int changeStart = -1;

    playUnevenBlocks ([this] (juce::AudioBuffer<float>& b, int n) { processBlock (b, 0, n); }, 2, rate,
                      [] (size_t k) { return k == 7 ? 1 : 2; },
                      [&] (const UnevenBlock& b)
                      {
                          if (b.index == 9)
                          {
                              changeStart = b.start;
                              settings[2][1] = 5.0f;
                              settings[1][0] = 1500.0f;
                              eq().bandParameters[2][1]->setParameter (settings[2][1], true);
                              eq().bandParameters[1][0]->setParameter (settings[1][0], true);
                              design();
                          }
                      },
                      [&] (const UnevenBlock& b, const juce::AudioBuffer<float>& played, const juce::AudioBuffer<float>& input)
                      {
                          for (int c = 0; c < 2; ++c)
                              for (int i = b.start; i < b.start + b.numSamples; ++i)
                              {
                                  if (c >= b.numChannels)
                                  {
                                      ASSERT_EQ (played.getSample (c, i), input.getSample (c, i));
                                      continue;
                                  }

                                  double x = input.getSample (c, i) + 4.5e-8f;

                                  for (int band = 0; band < 4; ++band)
                                      if (settings[band][1] != 0.0f)
                                          x = reference[band][c].process (x);

                                  // 1e-4 of full scale; relative above it (the burst's peaks reach 7).
                                  // At the change of design the two forms of the same filters go on
                                  // from different states (the direct form from its past inputs and
                                  // outputs, these from their integrators): in the change's
                                  // transient the outputs part by up to 0.02 here, and they agree
                                  // again once it has died away (below 1e-4 after 64 samples: the
                                  // moved band's time constant is 11 samples; 128 are allowed).
                                  const int sinceChange = i - changeStart;
                                  const bool inTransient = changeStart >= 0 && sinceChange < 128;
                                  ASSERT_NEAR (played.getSample (c, i), x, (inTransient ? 0.05 : 1.0e-4) * std::max (1.0, std::abs (x)))
                                      << "channel " << c << ", sample " << i << ", block " << b.index;
                              }
                      });
}

TEST_F (EqualiserFilterTest, PreparingAtAnotherRateClearsTheFiltersAndRedesignsTheBands)
{
    // A narrow boost rings for a long time after a burst; prepared again at another rate,
    // the next block starts from silent filters designed for the new rate.
    make<EqualiserFilter> ("4bandEq");
    setBand (1, 200.0f, 20.0f, 4.0f);
    prepare (44100.0, 512);

    auto burst = makeSine (2, 512, 200.0, 44100.0, 0.9f);
    processBlock (burst, 0, 512);

    auto ringing = juce::AudioBuffer<float> (2, 512);
    ringing.clear();
    processBlock (ringing, 0, 512);
    EXPECT_GT (ringing.getMagnitude (0, 0, 512), 0.1f);

    processBlock (burst, 0, 512);
    prepare (96000.0, 512);

    auto silent = juce::AudioBuffer<float> (2, 4096);
    silent.clear();
    processBlock (silent, 0, 4096);
    EXPECT_LT (silent.getMagnitude (0, 4096), 1.0e-5f);

    // The band now sits at 200 Hz of 96 kHz: +20 dB there.
    EXPECT_NEAR (measureDb (200.0, 96000.0), 20.0, 0.2);
}
