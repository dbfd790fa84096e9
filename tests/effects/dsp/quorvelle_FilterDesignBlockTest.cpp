// The designs' block processing against a plain per-sample cascade in extended precision:
// low-, high- and band-pass of several orders and corners, blocks of uneven lengths, and a
// glide of the smoothed design started in the middle of a block.

#include <quorvelle_effects/dsp/quorvelle_FilterDesign.h>
#include <gtest/gtest.h>
#include <random>

using namespace quorvelle::Dsp;

namespace filter_design_blocks
{
    // The Nyquist frequency at this rate is 24000 Hz, so the highest corner used below, 23990 Hz,
    // lies 10 Hz under it.
    constexpr double fs = 48000.0;

    /** The cascade run sample by sample in direct form II with extended precision. */
    struct ReferenceCascade
    {
        // One pair of delays per stage, starting at zero. Ten is the most stages the state can
        // hold, enough for the largest design used here, a band-pass of order 10.
        long double s1[10] {}, s2[10] {};
        double offset = 1.0e-10;

        // The coefficients come in with each call while the delays stay in the object, so a caller
        // can redesign the cascade between two samples and the filter carries on from its state.
        // Samples must be passed in order, and each signal needs its own instance.
        double process (const BiquadCascade& c, double y)
        {
            for (int i = 0; i < c.numStages; ++i)
            {
                const auto& s = c.stages[i];
                // The sums are taken in long double and narrowed to double only once, so the
                // reference adds little rounding of its own to the comparison.
                const double w = (double) ((long double) y - (long double) s.a1 * s1[i] - (long double) s.a2 * s2[i]);
                const double out = (double) ((long double) s.b0 * w + (long double) s.b1 * s1[i] + (long double) s.b2 * s2[i]);
                // The older delay has to take s1 before s1 is overwritten by the new w; the other
                // way round both would hold the same sample.
                s2[i] = s1[i];
                s1[i] = w;
                y = out;
            }

            // The offset is applied after the last stage and never enters the delays. From silence
            // the outputs are -1e-10, +1e-10, -1e-10 and so on, the alternation expected of the
            // filters under test.
            y -= offset;
            offset = -offset;
            return y;
        }
    };

    // Noise from a fixed seed plus a 997 Hz sine, at most about 0.9 in magnitude. Every call
    // restarts the generator, so a shorter signal is the beginning of a longer one and repeated
    // calls agree.
    std::vector<float> testSignal (int n)
    {
        std::mt19937 random (7);
        std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
        std::vector<float> x ((size_t) n);

        for (int i = 0; i < n; ++i)
            x[(size_t) i] = noise (random) + 0.4f * (float) std::sin (2.0 * 3.141592653589793 * 997.0 * i / fs);

        return x;
    }

    /** Runs the filter over the signal in blocks of the given lengths in turn. */
    template <typename FilterType>
    std::vector<float> runInBlocks (FilterType& f, std::vector<float> x, std::initializer_list<int> lengths)
    {
        int start = 0;

        // The loop ends by samples, not by lengths: the list is repeated until the signal is used
        // up. It must not be empty, and its lengths must be positive for start to advance.
        for (auto it = lengths.begin(); start < (int) x.size(); ++it)
        {
            if (it == lengths.end())
                it = lengths.begin();

            // The last block is cut to what is left. With 6000 samples and the lengths 512, 1, 77,
            // 1000, 3 (1593 a turn), three turns reach 4779, then 512, 1 and 77 reach 5369, and
            // the 1000 becomes 631.
            const int n = std::min (*it, (int) x.size() - start);
            float* channel[] = { x.data() + start };
            f.process (n, channel);
            start += n;
        }

        return x;
    }

    // Filters the signal once in blocks through FilterDesign and once sample by sample through a
    // separately designed cascade, so that any state lost or repeated at a block boundary shows as
    // a difference.
    template <typename Design>
    void expectPlainDesignMatches (const ParameterSet& p, const char* what)
    {
        FilterDesign<Design, 1, DirectFormII> filter;
        filter.setParameters (p);
        const auto x = testSignal (6000);
        const auto y = runInBlocks (filter, x, { 512, 1, 77, 1000, 3 });

        Design reference;
        reference.design (p);
        ReferenceCascade state;

        for (size_t i = 0; i < x.size(); ++i)
        {
            const float expected = (float) state.process (reference.cascade, (double) x[i]);
            // The tolerance is absolute up to a magnitude of 1 and relative above it. A failed
            // ASSERT leaves only this helper, so the calling test goes on to its next case.
            ASSERT_NEAR (y[i], expected, 1.0e-6f * std::max (1.0f, std::abs (expected))) << what << " at sample " << i;
        }
    }

    // Changes the parameters at sample 700 and compares the glide with a cascade redesigned for
    // every sample. Both sets must have zeros after their fourth value, since the reference moves
    // only the first four.
    template <typename Design>
    void expectSmoothedDesignMatches (const ParameterSet& first, const ParameterSet& second, const char* what)
    {
        constexpr int glide = 1024, changeAt = 700;
        SmoothedFilterDesign<Design, 1, DirectFormII> filter (glide);
        // The first set applies at once, without a glide, so the reference can start directly from
        // it.
        filter.setParameters (first);
        auto x = testSignal (4000);
        auto y = x;

        float* head[] = { y.data() };
        filter.process (changeAt, head);
        filter.setParameters (second);
        float* rest[] = { y.data() + changeAt };
        // The glide covers samples 700 to 1723. This call takes its first 300 samples and the next
        // call the other 724, so it also has to continue across a block boundary and end inside a
        // block.
        filter.process (300, rest);
        float* more[] = { y.data() + changeAt + 300 };
        filter.process ((int) x.size() - changeAt - 300, more);

        Design reference;
        ReferenceCascade state;
        ParameterSet transition = first;
        double step[8] {};

        for (size_t k = 0; k < 8; ++k)
            step[k] = (second[k] - first[k]) / glide;

        for (int i = 0; i < (int) x.size(); ++i)
        {
            // The step is added before the design, so the first sample after the change has
            // already moved. From 18000 to 400 Hz the step is -17.1875 Hz: sample 700 is filtered
            // at 17982.8125 Hz and sample 1723 reaches 400 Hz.
            if (i >= changeAt && i < changeAt + glide)
                for (size_t k = 0; k < 4; ++k)
                    transition[k] += step[k];

            // After the glide the target set itself is used, so rounding gathered over 1024
            // additions does not stay in the settled filter.
            reference.design (i < changeAt + glide ? transition : second);
            const float expected = (float) state.process (reference.cascade, (double) x[(size_t) i]);
            ASSERT_NEAR (y[(size_t) i], expected, 1.0e-6f * std::max (1.0f, std::abs (expected))) << what << " at sample " << i;
        }
    }
}


TEST (FilterDesignBlockTest, BlocksOfAnyLengthFilterAsTheCascadeDoesSampleBySample)
{
    using namespace Butterworth::Design;

    // The kind is 0 for low-pass, 1 for high-pass and 2 for band-pass; the width matters only to
    // the last.
    struct Case { int kind; double order, frequency, width; };
    const Case cases[] = { { 0, 2, 20000, 0 }, { 0, 4, 300, 0 }, { 0, 1, 5000, 0 }, { 0, 3, 40, 0 },
                           { 1, 2, 20, 0 }, { 1, 4, 8000, 0 }, { 1, 1, 150, 0 },
                           { 2, 2, 1000, 300 }, { 2, 10, 4000, 2500 }, { 2, 5, 200, 50 } };

    for (auto& c : cases)
    {
        const ParameterSet p { filter_design_blocks::fs, c.order, c.frequency, c.width, 0, 0, 0, 0 };
        // Kept in a named string because the helpers receive only its c_str(), which must stay
        // valid during the call.
        const auto what = "kind " + std::to_string (c.kind) + " order " + std::to_string (c.order)
                            + " at " + std::to_string (c.frequency);

        // The design is a template argument, so the kind has to be turned into a type here. The
        // orders in the table stay within each design's limit of 4 or 10.
        if (c.kind == 0)       filter_design_blocks::expectPlainDesignMatches<LowPass<4>> (p, what.c_str());
        else if (c.kind == 1)  filter_design_blocks::expectPlainDesignMatches<HighPass<4>> (p, what.c_str());
        else                   filter_design_blocks::expectPlainDesignMatches<BandPass<10>> (p, what.c_str());
    }
}

TEST (FilterDesignBlockTest, AGlideStartedInsideABlockFollowsTheCascadeRedesignedEverySample)
{
    using namespace Butterworth::Design;

    filter_design_blocks::expectSmoothedDesignMatches<LowPass<4>> ({ filter_design_blocks::fs, 2, 18000, 0, 0, 0, 0, 0 }, { filter_design_blocks::fs, 2, 400, 0, 0, 0, 0, 0 }, "low-pass falling");
    // The order glides too, by 2/1024 a sample. It reaches 2.5 at sample 955, where rounding makes
    // it 3 and a second stage joins; in the reference that stage starts from zero delays.
    filter_design_blocks::expectSmoothedDesignMatches<HighPass<4>> ({ filter_design_blocks::fs, 2, 20, 0, 0, 0, 0, 0 }, { filter_design_blocks::fs, 4, 3000, 0, 0, 0, 0, 0 }, "high-pass rising with its order");
    filter_design_blocks::expectSmoothedDesignMatches<HighPass<4>> ({ filter_design_blocks::fs, 2, 30, 0, 0, 0, 0, 0 }, { filter_design_blocks::fs, 2, 9000, 0, 0, 0, 0, 0 }, "second-order high-pass rising");
    filter_design_blocks::expectSmoothedDesignMatches<LowPass<4>> ({ filter_design_blocks::fs, 2, 500, 0, 0, 0, 0, 0 }, { filter_design_blocks::fs, 2, 23990, 0, 0, 0, 0, 0 }, "low-pass rising to the Nyquist frequency");
    filter_design_blocks::expectSmoothedDesignMatches<BandPass<10>> ({ filter_design_blocks::fs, 4, 500, 200, 0, 0, 0, 0 }, { filter_design_blocks::fs, 4, 6000, 3000, 0, 0, 0, 0 }, "band-pass");
}

TEST (FilterDesignBlockTest, TwoDesignsInOnePassFilterAsOneAfterTheOtherWithOrWithoutAGlide)
{
    using namespace Butterworth::Design;
    using filter_design_blocks::fs;

    // The corners are named by their place in the band: highCorner is the low-pass's and lowCorner
    // the high-pass's.
    struct Case { double lowOrder, highCorner, highOrder, lowCorner; bool glide; };
    const Case cases[] = { { 2, 20000, 2, 20, false }, { 2, 3000, 2, 500, false }, { 4, 6000, 1, 100, false },
                           { 2, 9000, 2, 40, true } };

    for (auto& c : cases)
    {
        constexpr int glide = 1024, changeAt = 1500;
        SmoothedFilterDesign<LowPass<4>, 1, DirectFormII> low (glide);
        SmoothedFilterDesign<HighPass<4>, 1, DirectFormII> high (glide);
        const ParameterSet lowSet { fs, c.lowOrder, c.highCorner, 0, 0, 0, 0, 0 }, highSet { fs, c.highOrder, c.lowCorner, 0, 0, 0, 0, 0 };
        const ParameterSet movedLowSet { fs, c.lowOrder, c.highCorner * 0.5, 0, 0, 0, 0, 0 };
        low.setParameters (lowSet);
        high.setParameters (highSet);

        const auto x = filter_design_blocks::testSignal (5000);
        auto y = x;
        const int lengths[] = { 512, 3, 300 };

        for (int start = 0, b = 0; start < (int) y.size(); ++b)
        {
            const int n = std::min (lengths[b % 3], (int) y.size() - start);

            // True for exactly one block. With lengths 512, 3 and 300 it is the one from 1330 to
            // 1630, split into 170 samples before the change and 130 after it.
            if (c.glide && start <= changeAt && changeAt < start + n)
            {
                float* head[] = { y.data() + start };
                low.processThen (high, changeAt - start, head);
                // Only the low-pass is moved, and between the two calls, so one pass has to
                // combine a gliding filter with a settled one.
                low.setParameters (movedLowSet);
                float* tail[] = { y.data() + changeAt };
                low.processThen (high, start + n - changeAt, tail);
            }
            else
            {
                float* channel[] = { y.data() + start };
                low.processThen (high, n, channel);
            }

            start += n;
        }

        LowPass<4> lowReference;
        HighPass<4> highReference;
        // The high-pass keeps its parameters throughout, so one design is enough, while the
        // low-pass is redesigned in the loop.
        highReference.design (highSet);
        filter_design_blocks::ReferenceCascade lowState, highState;
        ParameterSet transition = lowSet;

        for (int i = 0; i < (int) x.size(); ++i)
        {
            // Only the corner, at index 2, differs between the two sets. In the gliding case it
            // falls from 9000 to 4500 Hz over samples 1500 to 2523; without a glide the transition
            // stays at lowSet.
            if (c.glide && i >= changeAt && i < changeAt + glide)
                transition[2] += (movedLowSet[2] - lowSet[2]) / glide;

            lowReference.design (c.glide && i >= changeAt + glide ? movedLowSet : transition);
            // The value between the filters is narrowed to float, as it would be if the first
            // filter wrote its output to the float buffer and the second read it from there.
            const auto between = (float) lowState.process (lowReference.cascade, (double) x[(size_t) i]);
            const auto expected = (float) highState.process (highReference.cascade, (double) between);
            ASSERT_NEAR (y[(size_t) i], expected, 1.0e-6f * std::max (1.0f, std::abs (expected)))
                << "orders " << c.lowOrder << "/" << c.highOrder << " at sample " << i;
        }
    }
}

TEST (FilterDesignBlockTest, TwoPairsOfDesignsSideBySideFilterAsEachPairOnItsOwn)
{
    using namespace Butterworth::Design;
    using filter_design_blocks::fs;
    using Low = SmoothedFilterDesign<LowPass<4>, 1, DirectFormII>;
    using High = SmoothedFilterDesign<HighPass<4>, 1, DirectFormII>;

    // Corners of the left pair and the right pair; one case moves the right low-pass
    // part-way, others move all four together (twice, the second time in the middle of
    // the first glide), one moves both low-passes and then, a block later, both high-passes
    // (which glide beside each other but not in one pass with the low-passes), and one pair
    // of a higher order takes the way of two calls.
    enum Glides { none, rightLowPass, allFour, lowPassesThenHighPasses };
    // As above, High is the corner of a pair's low-pass and Low that of its high-pass. The order
    // applies to the right low-pass alone; the other three filters are of second order.
    struct Case { double leftHigh, leftLow, rightHigh, rightLow, rightOrder; Glides glide; };
    const Case cases[] = { { 20000, 20, 20000, 20, 2, none }, { 3000, 100, 12000, 800, 2, none },
                           { 5000, 40, 7000, 60, 4, none }, { 9000, 30, 2500, 200, 2, rightLowPass },
                           { 9000, 30, 2500, 200, 2, allFour }, { 12000, 20, 300, 5000, 2, allFour },
                           { 5000, 40, 7000, 60, 4, allFour }, { 9000, 30, 2500, 200, 2, lowPassesThenHighPasses } };

    for (auto& c : cases)
    {
        // Each of the four filters has a twin with the name ending in Alone. The twins must get
        // the same parameters at the same blocks, or the exact comparison at the end means
        // nothing.
        Low low (1024), otherLow (1024), lowAlone (1024), otherLowAlone (1024);
        High high (1024), otherHigh (1024), highAlone (1024), otherHighAlone (1024);
        const ParameterSet l { fs, 2, c.leftHigh, 0, 0, 0, 0, 0 }, h { fs, 2, c.leftLow, 0, 0, 0, 0, 0 };
        const ParameterSet rl { fs, c.rightOrder, c.rightHigh, 0, 0, 0, 0, 0 }, rh { fs, 2, c.rightLow, 0, 0, 0, 0, 0 };

        for (auto* f : { &low, &lowAlone })            f->setParameters (l);
        for (auto* f : { &high, &highAlone })          f->setParameters (h);
        for (auto* f : { &otherLow, &otherLowAlone })  f->setParameters (rl);
        for (auto* f : { &otherHigh, &otherHighAlone }) f->setParameters (rh);

        auto left = filter_design_blocks::testSignal (4096), right = left;
        // The right signal is the left one reversed, so the sides differ and samples or states
        // swapped between them would be noticed.
        std::reverse (right.begin(), right.end());
        auto leftAlone = left, rightAlone = right;

        for (int start = 0, block = 0; start < 4096; start += 512, ++block)
        {
            if (c.glide == rightLowPass && block == 2)
                for (auto* f : { &otherLow, &otherLowAlone })
                    f->setParameters ({ fs, 2, c.rightHigh * 0.3, 0, 0, 0, 0, 0 });

            // The second change comes 512 samples into a glide of 1024. Both factors apply to the
            // original corner: 9000 Hz heads for 2700, then from halfway for 15300. That glide
            // fills blocks 3 and 4, leaving blocks 5 to 7 settled.
            if (c.glide == allFour && (block == 2 || block == 3))
            {
                const double by = block == 2 ? 0.3 : 1.7;

                for (auto* f : { &low, &lowAlone })                 f->setParameters ({ fs, 2, c.leftHigh * by, 0, 0, 0, 0, 0 });
                for (auto* f : { &high, &highAlone })               f->setParameters ({ fs, 2, c.leftLow * by, 0, 0, 0, 0, 0 });
                for (auto* f : { &otherLow, &otherLowAlone })       f->setParameters ({ fs, c.rightOrder, c.rightHigh * by, 0, 0, 0, 0, 0 });
                for (auto* f : { &otherHigh, &otherHighAlone })     f->setParameters ({ fs, 2, c.rightLow * by, 0, 0, 0, 0, 0 });
            }

            if (c.glide == lowPassesThenHighPasses && block == 2)
            {
                for (auto* f : { &low, &lowAlone })                 f->setParameters ({ fs, 2, c.leftHigh * 0.3, 0, 0, 0, 0, 0 });
                for (auto* f : { &otherLow, &otherLowAlone })       f->setParameters ({ fs, 2, c.rightHigh * 0.3, 0, 0, 0, 0, 0 });
            }

            // In block 3 the low-passes are in the second half of their glide while the
            // high-passes begin theirs; in block 4 only the high-passes still move.
            if (c.glide == lowPassesThenHighPasses && block == 3)
            {
                for (auto* f : { &high, &highAlone })               f->setParameters ({ fs, 2, c.leftLow * 1.7, 0, 0, 0, 0, 0 });
                for (auto* f : { &otherHigh, &otherHighAlone })     f->setParameters ({ fs, 2, c.rightLow * 1.7, 0, 0, 0, 0, 0 });
            }

            float* a[] = { left.data() + start };
            float* b[] = { right.data() + start };
            // Both sides are filtered in place, the left through low and high, the right through
            // otherLow and otherHigh.
            low.processThenBeside (high, otherLow, otherHigh, 512, a, b);

            float* a1[] = { leftAlone.data() + start };
            float* b1[] = { rightAlone.data() + start };
            lowAlone.processThen (highAlone, 512, a1);
            otherLowAlone.processThen (otherHighAlone, 512, b1);
        }

        for (size_t i = 0; i < left.size(); ++i)
        {
            // Equality is exact here, unlike in the tests against the reference: running the pairs
            // side by side may not change even the last bit of a sample.
            ASSERT_EQ (left[i], leftAlone[i]) << "left, case " << c.rightHigh << ", sample " << i;
            ASSERT_EQ (right[i], rightAlone[i]) << "right, case " << c.rightHigh << ", sample " << i;
        }
    }
}
