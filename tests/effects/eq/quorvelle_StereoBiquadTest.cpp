// Stereo biquads in series against the designs' difference equations worked out here in
// long double: every count of sections, blocks of any length, both kernels, a mono block
// between stereo ones, a state that overflowed and input samples that are not finite; and
// against the float filters the equaliser ran before, in a glide and on the bands of the
// 64-track render.

#include <quorvelle_effects/eq/quorvelle_StereoBiquad.h>
#include <quorvelle_effects/dsp/quorvelle_WideKernels.h>
#include <gtest/gtest.h>
#include <algorithm>
#include <functional>
#include <optional>
#include <random>

using namespace quorvelle;

namespace stereo_biquad_test
{
    constexpr double rate = 48000.0;

    std::vector<float> noise (int n, unsigned seed, float level = 0.5f)
    {
        std::mt19937 random (seed);
        std::uniform_real_distribution<float> d (-level, level);
        std::vector<float> x ((size_t) n);

        for (auto& v : x)
            v = d (random);

        return x;
    }

    struct Band { double frequency, q; float gainDb; int shape; };

    // The render's four bands first, then a high-pass whose recursion gains its rounding
    // most, a low-pass and a band-pass.
    const Band bands[] = { { 120, 0.7, 3.0f, lowShelf }, { 800, 1.5, -4.0f, peakNotch }, { 3000, 2.0, 2.0f, peakNotch },
                           { 9000, 0.7, -3.0f, highShelf }, { 40, 0.9, 0.0f, highPass }, { 15000, 0.7, 0.0f, lowPass },
                           { 2000, 4.0, 0.0f, bandPass } };

    BiquadFilter::Coefficients design (const Band& b)
    {
        return BiquadFilter::calculateCoefficients (rate, b.frequency, b.q, b.gainDb, b.shape);
    }

    /** One section's difference equation, y = b0 x + b1 x' + b2 x'' - a1 y' - a2 y'', in
        long double; the coefficients are those of the design.
    */
    struct DirectForm
    {
        BiquadFilter::Coefficients c;
        long double x1 = 0, x2 = 0, y1 = 0, y2 = 0;

        long double next (long double x)
        {
            const long double y = (long double) c.b0 * x + (long double) c.b1 * x1 + (long double) c.b2 * x2
                                - (long double) c.a1 * y1 - (long double) c.a2 * y2;
            x2 = x1; x1 = x;
            y2 = y1; y1 = y;
            return y;
        }
    };

    /** The designs in series over a whole signal. */
    std::vector<float> reference (const std::vector<BiquadFilter::Coefficients>& designs, const std::vector<float>& x)
    {
        std::vector<DirectForm> forms;

        for (auto& c : designs)
            forms.push_back ({ c });

        std::vector<float> y (x.size());

        for (size_t i = 0; i < x.size(); ++i)
        {
            long double v = x[i];

            for (auto& f : forms)
                v = f.next (v);

            y[i] = (float) v;
        }

        return y;
    }

    std::vector<StereoBiquad*> pointers (std::vector<StereoBiquad>& v)
    {
        std::vector<StereoBiquad*> p;

        for (auto& s : v)
            p.push_back (&s);

        return p;
    }

    /** The kernels to run: the baseline one, and the wide one where the processor has it. */
    std::vector<bool> kernels()
    {
        return processorHasWideKernels() ? std::vector<bool> { false, true } : std::vector<bool> { false };
    }

    /** Sections on the designs of bands[bandOf (j)], j = 0 to numSections - 1, run on the
        baseline kernel while the series lives unless wide.
    */
    struct Series
    {
        Series (bool wide, int numSections, const std::function<int (int)>& bandOf)
            : sections ((size_t) numSections)
        {
            if (! wide)
                baseline.emplace();

            for (int j = 0; j < numSections; ++j)
            {
                designs.push_back (design (bands[bandOf (j)]));
                sections[(size_t) j].prepareGlide (480);
                sections[(size_t) j].setCoefficients (designs.back());
            }

            pointers = stereo_biquad_test::pointers (sections);
        }

        std::optional<ScopedBaselineKernels> baseline;
        std::vector<BiquadFilter::Coefficients> designs;
        std::vector<StereoBiquad> sections;
        std::vector<StereoBiquad*> pointers;
    };
}

using namespace stereo_biquad_test;

TEST (StereoBiquadTest, SectionsInSeriesGiveTheDesignsDifferenceEquations)
{
    // Blocks shorter than the series' stagger, odd ones, and longer than the chunk the
    // kernels work in, one after another over the same signal; then blocks on either side
    // of the wide kernel's spacing between sections (16 samples) and of its stagger over
    // four sections (48); last, blocks on either side of the lengths at which the wide
    // path takes the one kernel or the other (64, 256, 512 and 640 samples, by count of
    // sections), so that each hands its state to the other.
    const std::vector<int> blockLengths[] = { { 512 }, { 1, 2, 3, 4, 5, 6 }, { 37, 1000, 2049, 7 },
                                              { 15, 16, 17, 47, 48, 49, 63, 97, 3001 },
                                              { 63, 64, 65, 255, 256, 257, 511, 512, 513, 639, 640, 641 } };

    for (const bool wide : kernels())
        for (int numSections = 1; numSections <= StereoBiquad::maxSections; ++numSections)
            for (auto& lengths : blockLengths)
            {
                // Five of the seven bands, so that the high-pass and the band-pass are in too.
                Series series (wide, numSections, [numSections] (int j) { return (j + (numSections == 5 ? 2 : 0)) % 7; });
                auto left = noise (6000, 1), right = noise (6000, 2);
                const auto expectedLeft = reference (series.designs, left), expectedRight = reference (series.designs, right);
                const auto& p = series.pointers;

                for (int start = 0, b = 0; start < (int) left.size(); ++b)
                {
                    const int n = std::min (lengths[(size_t) b % lengths.size()], (int) left.size() - start);
                    StereoBiquad::processSeries (p.data(), numSections, left.data() + start, right.data() + start, n);
                    start += n;
                }

                for (size_t i = 0; i < left.size(); ++i)
                {
                    ASSERT_NEAR (left[i], expectedLeft[i], 1.0e-6f) << numSections << " sections, sample " << i << ", wide " << wide << ", blocks of " << lengths[0];
                    ASSERT_NEAR (right[i], expectedRight[i], 1.0e-6f) << numSections << " sections, sample " << i << ", wide " << wide << ", blocks of " << lengths[0];
                }
            }
}

TEST (StereoBiquadTest, AMonoBlockLeavesTheRightChannelsStateAlone)
{
    for (const bool wide : kernels())
    {
        std::optional<ScopedBaselineKernels> baseline;

        if (! wide)
            baseline.emplace();

        std::vector<BiquadFilter::Coefficients> designs { design (bands[0]), design (bands[1]), design (bands[4]) };
        std::vector<StereoBiquad> sections (designs.size());

        for (size_t j = 0; j < designs.size(); ++j)
            sections[j].setCoefficients (designs[j]);

        const auto p = pointers (sections);
        auto left = noise (3000, 3), right = noise (3000, 4);
        const auto expectedLeft = reference (designs, left);

        // The right channel goes through samples 0 to 999 and 2000 to 2999 only: in between
        // the blocks are mono.
        std::vector<float> rightOnly (right.begin(), right.begin() + 1000);
        rightOnly.insert (rightOnly.end(), right.begin() + 2000, right.end());
        const auto expectedRight = reference (designs, rightOnly);

        StereoBiquad::processSeries (p.data(), 3, left.data(), right.data(), 1000);
        StereoBiquad::processSeries (p.data(), 3, left.data() + 1000, nullptr, 600);
        StereoBiquad::processSeries (p.data(), 3, left.data() + 1600, nullptr, 400);
        StereoBiquad::processSeries (p.data(), 3, left.data() + 2000, right.data() + 2000, 1000);

        for (size_t i = 0; i < left.size(); ++i)
            ASSERT_NEAR (left[i], expectedLeft[i], 1.0e-6f) << i << ", wide " << wide;

        for (size_t i = 0; i < 1000; ++i)
        {
            ASSERT_NEAR (right[i], expectedRight[i], 1.0e-6f) << i << ", wide " << wide;
            ASSERT_NEAR (right[2000 + i], expectedRight[1000 + i], 1.0e-6f) << 2000 + i << ", wide " << wide;
        }

        // The mono blocks did not touch the right channel's samples.
        const auto untouched = noise (3000, 4);
        EXPECT_TRUE (std::equal (right.begin() + 1000, right.begin() + 2000, untouched.begin() + 1000));
    }
}

TEST (StereoBiquadTest, ANewDesignGlidesInTheCoefficientStepsOfTheFloatFilter)
{
    // A BiquadFilter of each channel takes the same designs: the first after prepareGlide
    // at once, the next over 441 samples in its float steps, then the new one. Its float
    // recursion keeps within a hundred-thousandth of the sections' on these bands.
    const auto from = design (bands[1]), to = design ({ 2500, 3.0, 9.0f, peakNotch }), after = design (bands[3]);
    const int glide = 441, changeAt = 700;

    for (const bool wide : kernels())
        for (const int blockLength : { 512, 100, 1 })
        {
            std::optional<ScopedBaselineKernels> baseline;

            if (! wide)
                baseline.emplace();

            StereoBiquad gliding, steady;
            gliding.prepareGlide (glide);
            gliding.setCoefficients (from);
            steady.setCoefficients (after);
            StereoBiquad* p[] = { &gliding, &steady };

            BiquadFilter floatGliding[2], floatSteady[2];

            for (int ch = 0; ch < 2; ++ch)
            {
                floatGliding[ch].prepareRamp (glide);
                floatGliding[ch].setCoefficients (from);
                floatSteady[ch].setCoefficients (after);
            }

            auto left = noise (3000, 5), right = noise (3000, 6);
            auto expectedLeft = left, expectedRight = right;

            for (int start = 0; start < (int) left.size();)
            {
                if (start == changeAt)
                {
                    gliding.setCoefficients (to);
                    floatGliding[0].setCoefficients (to);
                    floatGliding[1].setCoefficients (to);
                }

                const int n = std::min ({ blockLength, (int) left.size() - start, start < changeAt ? changeAt - start : blockLength });
                StereoBiquad::processSeries (p, 2, left.data() + start, right.data() + start, n);

                for (int ch = 0; ch < 2; ++ch)
                {
                    auto* x = (ch == 0 ? expectedLeft : expectedRight).data() + start;
                    floatGliding[ch].processWithRamp (x, n);
                    floatSteady[ch].processWithRamp (x, n);
                }

                start += n;
            }

            for (size_t i = 0; i < left.size(); ++i)
            {
                ASSERT_NEAR (left[i], expectedLeft[i], 1.0e-5f) << i << ", blocks of " << blockLength << ", wide " << wide;
                ASSERT_NEAR (right[i], expectedRight[i], 1.0e-5f) << i << ", blocks of " << blockLength << ", wide " << wide;
            }

            // The glide changed the sound: the new design is not the old one.
            EXPECT_GT (std::abs (reference ({ from, after }, noise (3000, 5))[1500] - left[1500]), 1.0e-3f);
        }
}

TEST (StereoBiquadTest, AStateThatOverflowedStartsAgainFromZero)
{
    // Poles outside the unit circle take the output past the largest float and the state
    // past the largest double within a block.
    for (const bool wide : kernels())
    {
        std::optional<ScopedBaselineKernels> baseline;

        if (! wide)
            baseline.emplace();

        StereoBiquad runaway, next;
        runaway.setCoefficients ({ 1.0f, 0.0f, 0.0f, -2.5f, 1.5f });
        next.setCoefficients (design (bands[2]));
        StereoBiquad* p[] = { &runaway, &next };

        auto left = noise (2048, 7), right = noise (2048, 8);
        float peaks[2] = { -1.0f, -1.0f };
        StereoBiquad::processSeries (p, 2, left.data(), right.data(), 2048, peaks);

        // The samples past the float range came out as 0, and the peaks are those of the
        // finite ones.
        for (auto* channel : { &left, &right })
        {
            const auto& x = *channel;
            EXPECT_TRUE (std::all_of (x.begin(), x.end(), [] (float v) { return std::isfinite (v); })) << "wide " << wide;
            EXPECT_EQ (x.back(), 0.0f) << "wide " << wide;
            EXPECT_GT (std::abs (x[100]), 1.0e6f) << "wide " << wide;

            float largest = 0.0f;

            for (float v : x)
                largest = std::max (largest, std::abs (v));

            EXPECT_EQ (peaks[channel == &left ? 0 : 1], largest) << "wide " << wide;
        }

        // Both sections start again from 0 with the stable design.
        runaway.setCoefficients (design (bands[0]));
        auto laterLeft = noise (1024, 9), laterRight = noise (1024, 10);
        const auto expectedLeft = reference ({ design (bands[0]), design (bands[2]) }, laterLeft);
        const auto expectedRight = reference ({ design (bands[0]), design (bands[2]) }, laterRight);
        StereoBiquad::processSeries (p, 2, laterLeft.data(), laterRight.data(), 1024);

        for (size_t i = 0; i < laterLeft.size(); ++i)
        {
            ASSERT_NEAR (laterLeft[i], expectedLeft[i], 1.0e-6f) << i << ", wide " << wide;
            ASSERT_NEAR (laterRight[i], expectedRight[i], 1.0e-6f) << i << ", wide " << wide;
        }
    }
}

TEST (StereoBiquadTest, TheRenderBandsStayWithinATenThousandthOfTheFloatFiltersTheyReplaced)
{
    // BiquadFilter's series in float, which the equaliser ran before, with the same glide
    // and the same choice of kernel, on loud noise through the four bands of the 64-track
    // render. (With the 40 Hz high-pass as well, the float filters part from the sections,
    // which stay within a millionth of the designs, by a little more than that.)
    constexpr int numBands = 4;

    for (const bool wide : kernels())
    {
        std::optional<ScopedBaselineKernels> baseline;

        if (! wide)
            baseline.emplace();

        std::vector<StereoBiquad> sections (numBands);
        std::vector<std::unique_ptr<BiquadFilter>> floatLeft, floatRight;

        for (int j = 0; j < numBands; ++j)
        {
            sections[(size_t) j].prepareGlide (441);
            sections[(size_t) j].setCoefficients (design (bands[j]));

            for (auto* side : { &floatLeft, &floatRight })
            {
                side->push_back (std::make_unique<BiquadFilter>());
                side->back()->prepareRamp (441);
                side->back()->setCoefficients (design (bands[j]));
            }
        }

        const auto p = pointers (sections);
        std::vector<BiquadFilter*> fl, fr;

        for (int j = 0; j < numBands; ++j)
        {
            fl.push_back (floatLeft[(size_t) j].get());
            fr.push_back (floatRight[(size_t) j].get());
        }

        auto left = noise (48000, 11, 0.9f), right = noise (48000, 12, 0.9f);
        auto oldLeft = left, oldRight = right;

        for (int start = 0; start < 48000; start += 512)
        {
            if (start == 10240)
                for (int j = 0; j < numBands; ++j)
                {
                    const auto moved = design ({ bands[j].frequency * 1.3, bands[j].q, bands[j].gainDb + 2.0f, bands[j].shape });
                    sections[(size_t) j].setCoefficients (moved);
                    fl[(size_t) j]->setCoefficients (moved);
                    fr[(size_t) j]->setCoefficients (moved);
                }

            const int n = std::min (512, 48000 - start);
            StereoBiquad::processSeries (p.data(), numBands, left.data() + start, right.data() + start, n);
            BiquadFilter::processSeries (fl.data(), fr.data(), numBands, oldLeft.data() + start, oldRight.data() + start, n);
        }

        for (size_t i = 0; i < left.size(); ++i)
        {
            ASSERT_NEAR (left[i], oldLeft[i], 1.0e-4f) << i << ", wide " << wide;
            ASSERT_NEAR (right[i], oldRight[i], 1.0e-4f) << i << ", wide " << wide;
        }
    }
}

TEST (StereoBiquadTest, InputSamplesThatAreNotFiniteAreTakenAsZeroAndTheInputPeaksFound)
{
    // Bad samples where the staggered sections start a block, in its middle and at its
    // end, for every count of sections (none as well), short and long blocks, stereo and
    // mono, both kernels: the output is that of the input with 0 for them, and the input
    // peaks are those of the finite samples of each block.
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Bad { int position; float value; };
    struct Case { int blockLength; std::vector<Bad> bad; };
    const Case cases[] = {
        { 5, { { 0, nan }, { 4, -inf } } },
        { 300, { { 0, inf }, { 7, nan }, { 150, -inf }, { 299, nan } } },
        { 512, { { 1, inf }, { 2, nan }, { 255, nan }, { 511, -inf } } },
        { 2049, { { 3, -inf }, { 1000, nan }, { 2048, inf } } },
    };

    for (const bool wide : kernels())
        for (int numSections = 0; numSections <= StereoBiquad::maxSections; ++numSections)
            for (const bool stereo : { true, false })
                for (auto& c : cases)
                {
                    Series series (wide, numSections, [] (int j) { return (j + 2) % 7; });
                    const int numBlocks = 3, n = numBlocks * c.blockLength;
                    auto left = noise (n, 21), right = noise (n, 22);

                    // The left channel has the bad samples in every block, the right one
                    // in the second block, one sample later.
                    auto cleanLeft = left, cleanRight = right;

                    for (int b = 0; b < numBlocks; ++b)
                        for (auto& bad : c.bad)
                        {
                            const int i = b * c.blockLength + bad.position;
                            left[(size_t) i] = bad.value;
                            cleanLeft[(size_t) i] = 0.0f;

                            if (b == 1 && bad.position + 1 < c.blockLength)
                            {
                                right[(size_t) i + 1] = bad.value;
                                cleanRight[(size_t) i + 1] = 0.0f;
                            }
                        }

                    const auto expectedLeft = reference (series.designs, cleanLeft), expectedRight = reference (series.designs, cleanRight);
                    const auto& p = series.pointers;

                    for (int b = 0; b < numBlocks; ++b)
                    {
                        const int start = b * c.blockLength;
                        float inputPeaks[2] = { -1.0f, -1.0f };
                        StereoBiquad::processSeries (p.data(), numSections, left.data() + start, stereo ? right.data() + start : nullptr,
                                                     c.blockLength, nullptr, inputPeaks);

                        auto largest = [&] (const std::vector<float>& x)
                        {
                            float peak = 0.0f;

                            for (int i = start; i < start + c.blockLength; ++i)
                                peak = std::max (peak, std::abs (x[(size_t) i]));

                            return peak;
                        };

                        EXPECT_EQ (inputPeaks[0], largest (cleanLeft)) << numSections << " sections, block " << b << " of " << c.blockLength << ", wide " << wide;
                        EXPECT_EQ (inputPeaks[1], stereo ? largest (cleanRight) : 0.0f) << numSections << " sections, block " << b << ", stereo " << stereo;
                    }

                    for (int i = 0; i < n; ++i)
                    {
                        ASSERT_NEAR (left[(size_t) i], expectedLeft[(size_t) i], 1.0e-6f) << numSections << " sections, sample " << i << ", blocks of " << c.blockLength << ", wide " << wide << ", stereo " << stereo;

                        if (stereo)
                        {
                            ASSERT_NEAR (right[(size_t) i], expectedRight[(size_t) i], 1.0e-6f) << numSections << " sections, sample " << i << ", blocks of " << c.blockLength << ", wide " << wide;
                        }
                    }
                }
}
