// Filters run in series over one or two channels against each filter run on its own
// channel after the other: designs of every shape, counts up to seven, different designs
// on the two channels, a glide still running, a mono channel, and blocks of any length;
// the block form of the AVX2 path against the baseline recursion and the designs'
// responses, and over minutes of loud audio and the silence after it.

#include <quorvelle_effects/filters/quorvelle_BiquadFilter.h>
#include <quorvelle_effects/dsp/quorvelle_WideKernels.h>
#include <gtest/gtest.h>
#include <array>
#include <complex>
#include <optional>
#include <random>

using namespace quorvelle;

namespace biquad_series
{
    constexpr double rate = 48000.0;

    std::vector<float> noise (int n, unsigned seed)
    {
        std::mt19937 random (seed);
        std::uniform_real_distribution<float> d (-0.7f, 0.7f);
        std::vector<float> x ((size_t) n);

        for (auto& v : x)
            v = d (random);

        return x;
    }

    struct Band { double frequency, q; float gainDb; int shape; };

    BiquadFilter::Coefficients design (const Band& b, double shift = 1.0)
    {
        return BiquadFilter::calculateCoefficients (rate, b.frequency * shift, b.q, b.gainDb, b.shape);
    }

    /** Filters designed for the bands, with a glide of glideSamples (0: none left). */
    std::vector<std::unique_ptr<BiquadFilter>> makeFilters (const std::vector<Band>& bands, double shift, int glideSamples)
    {
        std::vector<std::unique_ptr<BiquadFilter>> filters;

        for (auto& b : bands)
        {
            auto f = std::make_unique<BiquadFilter>();
            f->prepareRamp (glideSamples);
            f->setCoefficients (design (b, shift));

            if (glideSamples > 0)
                f->setCoefficients (design (b, shift * 1.5));

            filters.push_back (std::move (f));
        }

        return filters;
    }

    std::vector<BiquadFilter*> pointers (const std::vector<std::unique_ptr<BiquadFilter>>& v)
    {
        std::vector<BiquadFilter*> p;

        for (auto& f : v)
            p.push_back (f.get());

        return p;
    }

    const std::vector<Band> allBands { { 120, 0.7, 3.0f, lowShelf }, { 800, 1.5, -4.0f, peakNotch },
                                       { 3000, 2.0, 2.0f, peakNotch }, { 9000, 0.7, -3.0f, highShelf },
                                       { 60, 0.9, 0.0f, highPass }, { 15000, 0.7, 0.0f, lowPass },
                                       { 2000, 4.0, 0.0f, bandPass } };
}


TEST (BiquadSeriesTest, FiltersInSeriesGiveWhatEachFilterGivesInTurn)
{
    struct Case { int numFilters; bool stereo; int glide; };
    const Case cases[] = { { 1, true, 0 }, { 4, true, 0 }, { 5, true, 0 }, { 7, true, 0 }, { 3, false, 0 },
                           { 5, false, 0 }, { 4, true, 700 }, { 2, false, 300 } };
    const int blockLengths[] = { 512, 1, 37, 1000 };

    // The baseline path, and the AVX2 block form where this processor has it.
    for (const bool wide : { false, true })
    for (auto& c : cases)
    {
        if (wide && ! processorHasWideKernels())
            continue;

        std::optional<ScopedBaselineKernels> baseline;

        if (! wide)
            baseline.emplace();

        const std::vector<biquad_series::Band> bands (biquad_series::allBands.begin(), biquad_series::allBands.begin() + c.numFilters);
        // The right channel's designs differ from the left's.
        auto seriesLeft = biquad_series::makeFilters (bands, 1.0, c.glide), seriesRight = biquad_series::makeFilters (bands, 0.8, c.glide);
        auto aloneLeft = biquad_series::makeFilters (bands, 1.0, c.glide), aloneRight = biquad_series::makeFilters (bands, 0.8, c.glide);
        const auto sl = biquad_series::pointers (seriesLeft), sr = biquad_series::pointers (seriesRight);

        auto left = biquad_series::noise (5000, 1), right = biquad_series::noise (5000, 2);
        auto expectedLeft = left, expectedRight = right;

        for (int start = 0, b = 0; start < (int) left.size(); ++b)
        {
            const int n = std::min (blockLengths[b % 4], (int) left.size() - start);
            BiquadFilter::processSeries (sl.data(), sr.data(), c.numFilters, left.data() + start,
                                         c.stereo ? right.data() + start : nullptr, n);

            for (int k = 0; k < c.numFilters; ++k)
            {
                aloneLeft[(size_t) k]->processWithRamp (expectedLeft.data() + start, n);

                if (c.stereo)
                    aloneRight[(size_t) k]->processWithRamp (expectedRight.data() + start, n);
            }

            start += n;
        }

        for (size_t i = 0; i < left.size(); ++i)
        {
            // The block form rounds in other places than the recursion; through a low shelf
            // and a 60 Hz high-pass (whose recursions gain their rounding most) the two float
            // forms part by up to -70 dB of the input's full scale. Each is about as far from
            // the filter in double: MinutesOfLoudAudio... below checks that.
            const float tolerance = wide ? 2.0e-4f : 1.0e-6f;
            ASSERT_NEAR (left[i], expectedLeft[i], tolerance) << c.numFilters << " filters, glide " << c.glide << ", sample " << i << ", wide " << wide;
            ASSERT_NEAR (right[i], expectedRight[i], tolerance) << c.numFilters << " filters, glide " << c.glide << ", sample " << i << ", wide " << wide;
        }

        // The glides ended where they would have.
        for (int k = 0; k < c.numFilters; ++k)
            EXPECT_EQ (seriesLeft[(size_t) k]->getCurrent(), aloneLeft[(size_t) k]->getCurrent());
    }
}

TEST (BiquadSeriesTest, NothingToFilterChangesNoSample)
{
    auto filters = biquad_series::makeFilters (biquad_series::allBands, 1.0, 0);
    const auto p = biquad_series::pointers (filters);
    auto left = biquad_series::noise (64, 3);
    const auto before = left;

    BiquadFilter::processSeries (p.data(), p.data(), 0, left.data(), nullptr, 64);
    BiquadFilter::processSeries (p.data(), p.data(), 3, left.data(), nullptr, 0);
    EXPECT_EQ (left, before);
}

TEST (BiquadSeriesTest, FiltersInSeriesAreBitForBitEachFilterInTurnInBlocksShorterThanTheSeries)
{
    // Blocks of one to five samples start and end inside the series' first and last steps,
    // where some filters have no sample yet or none left. The baseline path on any processor.
    const ScopedBaselineKernels baseline;
    const int blockLengths[] = { 1, 2, 3, 4, 5, 64, 3, 1, 2 };

    for (int numFilters = 2; numFilters <= 7; ++numFilters)
        for (const bool stereo : { true, false })
        {
            const std::vector<biquad_series::Band> bands (biquad_series::allBands.begin(), biquad_series::allBands.begin() + numFilters);
            auto seriesLeft = biquad_series::makeFilters (bands, 1.0, 0), seriesRight = biquad_series::makeFilters (bands, 0.8, 0);
            auto aloneLeft = biquad_series::makeFilters (bands, 1.0, 0), aloneRight = biquad_series::makeFilters (bands, 0.8, 0);
            const auto sl = biquad_series::pointers (seriesLeft), sr = biquad_series::pointers (seriesRight);

            auto left = biquad_series::noise (600, 4), right = biquad_series::noise (600, 5);
            auto expectedLeft = left, expectedRight = right;

            for (int start = 0, b = 0; start < (int) left.size(); ++b)
            {
                const int n = std::min (blockLengths[b % 9], (int) left.size() - start);
                BiquadFilter::processSeries (sl.data(), sr.data(), numFilters, left.data() + start,
                                             stereo ? right.data() + start : nullptr, n);

                for (int k = 0; k < numFilters; ++k)
                {
                    aloneLeft[(size_t) k]->process (expectedLeft.data() + start, n);

                    if (stereo)
                        aloneRight[(size_t) k]->process (expectedRight.data() + start, n);
                }

                start += n;
            }

            for (size_t i = 0; i < left.size(); ++i)
            {
                ASSERT_EQ (left[i], expectedLeft[i]) << numFilters << " filters, stereo " << stereo << ", sample " << i;
                ASSERT_EQ (right[i], expectedRight[i]) << numFilters << " filters, stereo " << stereo << ", sample " << i;
            }
        }
}

namespace biquad_series
{
    /** The level in dB of the sine of hz (a whole number of cycles in the last half of n
        samples, after a second in which the narrowest band settles) after the filters,
        from its correlation with a sine and a cosine.
    */
    double measureDb (const std::vector<Band>& bands, double hz, int n = 96000)
    {
        // Stereo, as the equaliser runs its bands; the right channel is measured.
        auto filters = makeFilters (bands, 1.0, 0), rightFilters = makeFilters (bands, 1.0, 0);
        const auto p = pointers (filters), pr = pointers (rightFilters);
        std::vector<float> x ((size_t) n), other ((size_t) n, 0.25f);

        for (int i = 0; i < n; ++i)
            x[(size_t) i] = 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / rate);

        for (int start = 0; start < n; start += 512)
            BiquadFilter::processSeries (p.data(), pr.data(), (int) p.size(), other.data() + start, x.data() + start,
                                         std::min (512, n - start));

        double a = 0, b = 0;

        for (int i = n / 2; i < n; ++i)
        {
            const double w = 2.0 * juce::MathConstants<double>::pi * hz * i / rate;
            a += x[(size_t) i] * std::sin (w);
            b += x[(size_t) i] * std::cos (w);
        }

        return 20.0 * std::log10 (std::hypot (a, b) * 4.0 / n / 0.5);
    }

    double designDb (const std::vector<Band>& bands, double hz)
    {
        double db = 0;

        for (auto& b : bands)
        {
            const auto c = design (b);
            const auto z = std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * hz / rate);
            const auto h = ((double) c.b0 + (double) c.b1 * z + (double) c.b2 * z * z)
                             / (1.0 + (double) c.a1 * z + (double) c.a2 * z * z);
            db += 20.0 * std::log10 (std::abs (h));
        }

        return db;
    }

    /** The cascade in double, the reference for long runs. */
    struct ReferenceCascade
    {
        explicit ReferenceCascade (const std::vector<Band>& bands)
        {
            for (auto& b : bands)
                coefficients.push_back (design (b));

            state.assign (bands.size(), { 0.0, 0.0 });
        }

        double process (double x) noexcept
        {
            for (size_t k = 0; k < coefficients.size(); ++k)
            {
                const auto& c = coefficients[k];
                auto& s = state[k];
                const double y = c.b0 * x + s[0];
                s[0] = c.b1 * x + s[1] - c.a1 * y;
                s[1] = c.b2 * x - c.a2 * y;
                x = y;
            }

            return x;
        }

        std::vector<BiquadFilter::Coefficients> coefficients;
        std::vector<std::array<double, 2>> state;
    };
}

TEST (BiquadSeriesTest, BothPathsAreWithinAHundredthOfADecibelOfTheDesignsResponse)
{
    using biquad_series::Band;
    const std::vector<Band> equaliser (biquad_series::allBands.begin(), biquad_series::allBands.begin() + 4);
    struct Case { std::vector<Band> bands; double hz; };
    const Case cases[] = {
        { equaliser, 100 }, { equaliser, 800 }, { equaliser, 3000 }, { equaliser, 12000 },
        { { { 1000, 1.0, 6.0f, peakNotch } }, 1000 },
        { { { 1000, 1.0, 6.0f, peakNotch } }, 500 },
        { { { 200, 0.7, -9.0f, lowShelf } }, 60 },
        { { { 200, 0.7, -9.0f, lowShelf } }, 2000 },
        { { { 60, 0.9, 0.0f, highPass } }, 40 },
        { { { 300, 0.7, 0.0f, highPass } }, 150 },
        { { { 3000, 2.0, 0.0f, lowPass } }, 3000 },
        { { { 2000, 4.0, 0.0f, bandPass } }, 2200 },
        { { { 18000, 0.7, -6.0f, highShelf } }, 20000 },
    };

    for (const bool wide : { false, true })
    {
        if (wide && ! processorHasWideKernels())
            continue;

        std::optional<ScopedBaselineKernels> baseline;

        if (! wide)
            baseline.emplace();

        for (auto& c : cases)
            EXPECT_NEAR (biquad_series::measureDb (c.bands, c.hz), biquad_series::designDb (c.bands, c.hz), 0.01)
                << c.hz << " Hz, " << c.bands.size() << " bands, wide " << wide;
    }
}

TEST (BiquadSeriesTest, MinutesOfLoudAudioDoNotDriftAndTheSilenceAfterDecaysToZero)
{
    // Designs near the edges: a narrow loud peak low down, a low shelf at 20 Hz, a high-pass
    // at 15 Hz and a high shelf near the top, as an equaliser runs them (denormals flushed).
    using biquad_series::Band;
    const std::vector<Band> bands { { 30, 10.0, 18.0f, peakNotch }, { 20, 0.7, 12.0f, lowShelf },
                                    { 15, 0.9, 0.0f, highPass }, { 19000, 0.7, -12.0f, highShelf } };
    const juce::ScopedNoDenormals noDenormals;
    constexpr int block = 512, loudBlocks = 3 * 60 * 48000 / block, quietBlocks = 20 * 48000 / block;
    double baselineWorst = -1.0;

    for (const bool wide : { false, true })
    {
        if (wide && ! processorHasWideKernels())
            continue;

        std::optional<ScopedBaselineKernels> baseline;

        if (! wide)
            baseline.emplace();

        // Stereo, as the equaliser runs its bands: the left channel is checked, the right
        // one takes other noise.
        auto filters = biquad_series::makeFilters (bands, 1.0, 0), rightFilters = biquad_series::makeFilters (bands, 1.0, 0);
        const auto p = biquad_series::pointers (filters), pr = biquad_series::pointers (rightFilters);
        biquad_series::ReferenceCascade reference (bands);
        std::mt19937 random (7);
        std::uniform_real_distribution<float> d (-1.0f, 1.0f);
        std::vector<float> x (block), right (block);
        double worstFirst = 0, worstLast = 0, peak = 0;

        for (int b = 0; b < loudBlocks + quietBlocks; ++b)
        {
            const bool loud = b < loudBlocks;

            for (auto& v : x)
                v = loud ? d (random) : 0.0f;

            for (auto& v : right)
                v = loud ? d (random) : 0.0f;

            std::vector<double> expected (block);

            for (int i = 0; i < block; ++i)
                expected[(size_t) i] = reference.process (x[(size_t) i]);

            BiquadFilter::processSeries (p.data(), pr.data(), (int) p.size(), x.data(), right.data(), block);

            for (int i = 0; i < block; ++i)
            {
                const double error = std::abs ((double) x[(size_t) i] - expected[(size_t) i]);
                peak = std::max (peak, std::abs (expected[(size_t) i]));

                if (b < loudBlocks / 3)
                    worstFirst = std::max (worstFirst, error);
                else if (loud && b >= 2 * loudBlocks / 3)
                    worstLast = std::max (worstLast, error);
            }

            // The last five seconds of the silence are below -300 dB (or exact zeros).
            if (b >= loudBlocks + quietBlocks - 5 * 48000 / block)
                for (int i = 0; i < block; ++i)
                {
                    ASSERT_LT (std::abs (x[(size_t) i]), 1.0e-15f) << "block " << b << ", sample " << i << ", wide " << wide;
                    ASSERT_LT (std::abs (right[(size_t) i]), 1.0e-15f) << "block " << b << ", sample " << i << ", wide " << wide;
                }
        }

        // Float arithmetic through a narrow loud peak at 30 Hz and a 15 Hz high-pass stays
        // within -40 dB of the peak of the cascade in double (the recursion's own limit at
        // these designs), and is no worse in the last minute than in the first: no drift.
        EXPECT_LT (worstFirst, peak * 1.0e-2) << wide;
        EXPECT_LT (worstLast, peak * 1.0e-2) << wide;
        EXPECT_LT (worstLast, 2.0 * worstFirst + peak * 1.0e-6) << wide;

        // The block form is about as far from the exact filter as the recursion is.
        if (! wide)
        {
            baselineWorst = std::max (worstFirst, worstLast);
        }
        else
        {
            EXPECT_LT (std::max (worstFirst, worstLast), 1.5 * baselineWorst);
        }
    }
}
