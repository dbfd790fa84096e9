// Filters run in series over one or two channels against each filter run on its own
// channel after the other: designs of every shape, counts up to seven, different designs
// on the two channels, a glide still running, a mono channel, and blocks of any length.

#include <quorvelle_effects/filters/quorvelle_BiquadFilter.h>
#include <gtest/gtest.h>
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

    for (auto& c : cases)
    {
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
            ASSERT_NEAR (left[i], expectedLeft[i], 1.0e-6f) << c.numFilters << " filters, glide " << c.glide << ", sample " << i;
            ASSERT_NEAR (right[i], expectedRight[i], 1.0e-6f) << c.numFilters << " filters, glide " << c.glide << ", sample " << i;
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
    // where some filters have no sample yet or none left.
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
