// The biquad cascade against one filter after the other, sample by sample, in single
// precision: its staggered sections give the output of the plain filters to the bit.
// (Its response against the designs is measured through the equaliser and the low/high-pass.)
#include <gtest/gtest.h>
#include <quorvelle_engine/plugins/internal/effects/quorvelle_StereoBiquadCascade.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

using namespace quorvelle_engine;

namespace
{
    using Cascade = StereoBiquadCascade;

    /** One section in floats from the cascade's coefficients, each step's operations in
        the cascade's order, fused (one rounding for a multiply and add) where the
        cascade's steps fuse; a state below its silent magnitude after a block is 0.
    */
    struct PlainSection
    {
        std::array<float, Cascade::numCoefficients> c {};
        std::array<float, 2> silent {};
        bool fused = false;
        float s1 = 0, s2 = 0;

        float mulAdd (float a, float b, float sum) const     { return fused ? std::fma (a, b, sum) : a * b + sum; }
        float k (int index) const                             { return c[(size_t) index]; }

        float process (float x)
        {
            const float y = mulAdd (k (Cascade::direct), x, s1 + s2);
            const float d1 = mulAdd (k (Cascade::feedback11), s1, mulAdd (k (Cascade::feedback12), s2, k (Cascade::input1) * x));
            const float d2 = mulAdd (k (Cascade::feedback22), s2, mulAdd (k (Cascade::feedback21), s1, k (Cascade::input2) * x));
            s1 += d1;
            s2 += d2;
            return y;
        }

        /** Two samples from the state before both; the second output and each state
            change the sum of its states' part and its inputs' part.
        */
        void processPair (float& x, float& next)
        {
            const auto part = [this] (int a, float va, int b, float vb) { return mulAdd (k (b), vb, k (a) * va); };
            const float first = mulAdd (k (Cascade::direct), x, s1 + s2);
            const float second = part (Cascade::pairStateMix1, s1, Cascade::pairStateMix2, s2) + part (Cascade::direct, next, Cascade::pairFirstMix, x);
            const float d1 = part (Cascade::pairFeedback11, s1, Cascade::pairFeedback12, s2) + part (Cascade::input1, next, Cascade::pairInput1, x);
            const float d2 = part (Cascade::pairFeedback22, s2, Cascade::pairFeedback21, s1) + part (Cascade::input2, next, Cascade::pairInput2, x);
            s1 += d1;
            s2 += d2;
            x = first;
            next = second;
        }

        /** A block through the section as the cascade steps it: section `section` of
            `sections` works on sample j at step j + stagger × section; from step
            stagger × (sections - 1) the steps go in pairs for as many whole groups of four
            steps as the block has there, single steps before and after them.
        */
        void processBlock (std::vector<float>& d, int section, int sections)
        {
            const int n = (int) d.size(), delay = Cascade::stagger * (sections - 1);
            const int pairsEnd = n > delay ? delay + 4 * ((n - delay) / 4) : delay;

            for (int j = 0; j < n;)
            {
                const int t = j + Cascade::stagger * section;

                if (t >= delay && t + 2 <= pairsEnd)
                {
                    processPair (d[(size_t) j], d[(size_t) j + 1]);
                    j += 2;
                }
                else
                {
                    d[(size_t) j] = process (d[(size_t) j]);
                    ++j;
                }
            }

            if (std::abs (s1) < silent[0]) s1 = 0.0f;
            if (std::abs (s2) < silent[1]) s2 = 0.0f;
        }
    };

    /** The state-variable filter written out in double precision, its integrators' states
        kept from design to design.
    */
    struct Reference
    {
        Cascade::Design d;
        double s1 = 0.0, s2 = 0.0;

        double process (double x)
        {
            const double G = d.g / (1.0 + d.g * (d.g + d.k));
            const double v = G * (x - (d.g + d.k) * s1 - s2), band = s1 + v, low = s2 + d.g * band;
            s1 += 2.0 * v;
            s2 += 2.0 * d.g * band;
            return d.m0 * x + d.m1 * band + d.m2 * low;
        }
    };

    const std::vector<Cascade::Design> testDesigns { Cascade::Design::lowShelf (48000.0, 120.0, 0.7, 1.58),
                                                     Cascade::Design::peak (48000.0, 900.0, 2.0, 0.4),
                                                     Cascade::Design::peak (48000.0, 3000.0, 1.0, 1.58),
                                                     Cascade::Design::highShelf (48000.0, 9000.0, 0.5, 1.58) };
}

TEST (StereoBiquadCascade, EverySectionCountMatchesThePlainFiltersToTheBit)
{
    // For one to four sections: blocks longer and shorter than the sections' stagger (four
    // samples a section), mono blocks (whose right filters must stay as they were), and a
    // section bypassed for some blocks (passing its input and keeping its state). A slip
    // of a lane, a stagger step or a ramp at the block's ends changes the bits. The
    // sections in use run as a cascade of their own: a bypassed one costs nothing.
    const auto& designs = testDesigns;

    struct Block { int length; bool stereo; int bypassedSection; };
    const Block blocks[] = { { 16384, true, -1 }, { 1, true, -1 }, { 3, true, -1 }, { 7, false, -1 }, { 513, true, -1 },
                             { 2, true, 1 }, { 900, true, 1 }, { 1000, false, 2 }, { 6, true, -1 }, { 4099, true, -1 },
                             { 14, true, -1 }, { 19, true, 3 }, { 17, false, -1 } };

    // Both forms of the steps: the processor's best (with AVX and FMA here) and the
    // baseline one.
    for (auto kernels : { StereoBiquadCascade::Kernels::best, StereoBiquadCascade::Kernels::baseline })
    for (int numSections = 1; numSections <= StereoBiquadCascade::maxSections; ++numSections)
    {
        const char* form = kernels == StereoBiquadCascade::Kernels::best ? "best kernels, " : "baseline kernels, ";
        StereoBiquadCascade cascade (numSections, kernels);
        PlainSection plain[StereoBiquadCascade::maxSections][2];

        for (int s = 0; s < numSections; ++s)
        {
            cascade.setDesign (s, designs[(size_t) s]);

            for (auto& p : plain[s])
            {
                p.c = cascade.getCoefficients (s);
                p.silent = cascade.getSilentStates (s);
                p.fused = cascade.usesFusedSteps();
            }
        }

        juce::Random random (numSections);
        int blockIndex = 0;

        for (const auto& block : blocks)
        {
            const bool bypass = block.bypassedSection >= 0 && block.bypassedSection < numSections;

            if (bypass)
                cascade.setBypassed (block.bypassedSection, true);

            std::array<std::vector<float>, 2> channels;

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < block.length; ++i)
                    channels[c].push_back (0.4f * std::sin (0.01f * (float) (i * (c + 1))) + 0.3f * (random.nextFloat() - 0.5f));

            auto expected = channels;

            // The sections in use run staggered among themselves, a bypassed one left out.
            const int numRunning = bypass ? numSections - 1 : numSections;

            for (int c = 0; c < (block.stereo ? 2 : 1); ++c)
                for (int s = 0, position = 0; s < numSections; ++s)
                    if (! (bypass && s == block.bypassedSection))
                        plain[s][c].processBlock (expected[c], position++, numRunning);

            cascade.process (channels[0].data(), block.stereo ? channels[1].data() : nullptr, block.length);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < block.length; ++i)
                    ASSERT_EQ (channels[c][(size_t) i], expected[c][(size_t) i])
                        << form << numSections << " sections, block " << blockIndex << ", channel " << c << ", sample " << i;

            for (int s = 0; s < numSections; ++s)
                for (int c = 0; c < 2; ++c)
                {
                    const auto state = cascade.getState (s, c);
                    const auto& p = plain[s][c];
                    ASSERT_EQ (state, (std::array<float, 2> { p.s1, p.s2 }))
                        << form << numSections << " sections, block " << blockIndex << ", section " << s << ", channel " << c;
                }

            if (bypass)
                cascade.setBypassed (block.bypassedSection, false);

            ++blockIndex;
        }
    }
}

TEST (StereoBiquadCascade, SanitisingAndAddingAnOffsetAsItReadsGivesTheOutputOfTheCleanedInput)
{
    // The samples sanitised and the offset (the equaliser's denormal guard) added as they
    // are read, against the same cascade over samples that were cleaned and had it added
    // beforehand, to the bit: every section count and both forms of the steps, blocks
    // shorter and longer than the stagger, mono blocks, a bypassed section (every section,
    // for one section). Blocks with samples that need sanitising (NaN, infinities, beyond
    // the limit) at their first, middle and last sample of either channel: the first
    // sample is read by the steps of the block's start, the middle one by its groups of
    // four steps, the last by its end steps or (in the blocks of 1024 + 4 × (sections - 1))
    // by the last group. A sample at the limit itself passes as it is.
    const auto& designs = testDesigns;
    constexpr float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    constexpr float limit = 1.0e5f;

    /** A sample put into the block: at `at` (from the end where negative) of a channel. */
    struct Bad { int at; int channel; float value; };
    struct Block { int length; bool stereo; int bypassedSection; std::vector<Bad> bad; };

    std::vector<Block> blocks { { 1, true, -1, {} }, { 3, true, -1, {} }, { 7, false, -1, {} }, { 513, true, 1, {} },
                                { 4099, true, -1, {} }, { 6, false, 2, {} },
                                { 1, true, -1, { { 0, 1, nan } } }, { 7, false, -1, { { 3, 0, -inf } } },
                                { 6, true, 0, { { 0, 0, 2.0e5f }, { -1, 1, nan } } },
                                { 513, true, 1, { { 100, 0, limit }, { 101, 1, -limit }, { 300, 1, inf } } },
                                { 4099, true, -1, { { 10, 0, nan }, { 2000, 1, -3.0e38f }, { -1, 0, inf } } } };

    for (int length : { 513, 1024 })
        for (int at : { 0, length / 2, -1 })
            for (int channel = 0; channel < 2; ++channel)
                for (float value : { nan, inf, -inf, 1.5e5f, -4.0e20f })
                    blocks.push_back ({ length, true, -1, { { at, channel, value } } });

    constexpr float offset = 4.5e-8f;

    // The sanitising the cascade must do, written out: NaN as 0, the rest limited.
    const auto cleaned = [limit] (float v) { return std::isnan (v) ? 0.0f : std::max (-limit, std::min (limit, v)); };

    for (auto kernels : { StereoBiquadCascade::Kernels::best, StereoBiquadCascade::Kernels::baseline })
    for (int numSections = 1; numSections <= StereoBiquadCascade::maxSections; ++numSections)
    {
        StereoBiquadCascade cleaning (numSections, kernels), plain (numSections, kernels);

        for (int s = 0; s < numSections; ++s)
        {
            cleaning.setDesign (s, designs[(size_t) s]);
            plain.setDesign (s, designs[(size_t) s]);
        }

        juce::Random random (numSections);
        int blockIndex = 0;

        for (const auto& block : blocks)
        {
            // The last group of four steps ends at the last sample in these blocks.
            const int length = block.length == 1024 ? 1024 + StereoBiquadCascade::stagger * (numSections - 1) : block.length;
            const bool bypass = block.bypassedSection >= 0 && block.bypassedSection < numSections;

            if (bypass)
            {
                cleaning.setBypassed (block.bypassedSection, true);
                plain.setBypassed (block.bypassedSection, true);
            }

            std::array<std::vector<float>, 2> read, offsetBefore;

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < length; ++i)
                    read[c].push_back (0.3f * (random.nextFloat() - 0.5f));

            for (const auto& bad : block.bad)
                read[(size_t) bad.channel][(size_t) (bad.at >= 0 ? bad.at : length + bad.at)] = bad.value;

            for (int c = 0; c < 2; ++c)
                for (float v : read[c])
                    offsetBefore[c].push_back (c == 0 || block.stereo ? cleaned (v) + offset : v);

            cleaning.processSanitisingAddingOffset (read[0].data(), block.stereo ? read[1].data() : nullptr, length, offset);
            plain.process (offsetBefore[0].data(), block.stereo ? offsetBefore[1].data() : nullptr, length);

            for (int c = 0; c < 2; ++c)
                ASSERT_EQ (read[c], offsetBefore[c]) << numSections << " sections, block " << blockIndex << ", channel " << c;

            for (int s = 0; s < numSections; ++s)
                for (int c = 0; c < 2; ++c)
                    ASSERT_EQ (cleaning.getState (s, c), plain.getState (s, c)) << numSections << " sections, block " << blockIndex;

            if (bypass)
            {
                cleaning.setBypassed (block.bypassedSection, false);
                plain.setBypassed (block.bypassedSection, false);
            }

            ++blockIndex;
        }
    }
}

TEST (StereoBiquadCascade, ANewDesignGoesOnFromTheIntegratorsStates)
{
    // The state-variable filter in double precision (the integrators' states kept from
    // design to design) against two sections whose designs change from
    // block to block, the second one in bypass for a block: the output follows it within
    // 1e-5 through every change. Each design keeps its states in terms of its own output,
    // so that a change that took the kept numbers as they were would jump by the ratio of
    // the designs' weights (tens of times at a 30 Hz corner). The table holds each kind
    // of design, low and high corners, and one whose band-pass state weighs nothing in the
    // output (its states then mixed, not scaled).
    const double rate = 48000.0, lowCorner = std::tan (juce::MathConstants<double>::pi * 200.0 / rate);
    const std::vector<Cascade::Design> designs[2] =
    {
        { Cascade::Design::lowPass (rate, 30.0), Cascade::Design::peak (rate, 40.0, 2.0, 3.0), Cascade::Design::highPass (rate, 60.0),
          Cascade::Design::lowShelf (rate, 50.0, 0.7, 0.2), { lowCorner, 1.4, 0.5, -lowCorner * 1.5, 1.5 }, Cascade::Design::lowPass (rate, 12000.0) },
        { Cascade::Design::highShelf (rate, 8000.0, 0.5, 2.0), Cascade::Design::peak (rate, 150.0, 4.0, 0.25), Cascade::Design::lowPass (rate, 300.0),
          Cascade::Design::peak (rate, 180.0, 1.0, 4.0), Cascade::Design::highShelf (rate, 100.0, 1.0, 0.3), Cascade::Design::lowShelf (rate, 9000.0, 0.5, 3.0) }
    };
    const int lengths[] = { 700, 333, 1024, 901, 64, 2000 };

    for (auto kernels : { StereoBiquadCascade::Kernels::best, StereoBiquadCascade::Kernels::baseline })
    {
        StereoBiquadCascade cascade (2, kernels);
        Reference reference[2][2];
        juce::Random random (7);
        int start = 0;

        for (size_t b = 0; b < std::size (lengths); ++b)
        {
            const bool bypassSecond = b == 3;

            for (int s = 0; s < 2; ++s)
            {
                cascade.setDesign (s, designs[s][b]);

                for (auto& r : reference[s])
                    r.d = designs[s][b];
            }

            if (bypassSecond)
                cascade.setBypassed (1, true);

            std::array<std::vector<float>, 2> channels;

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < lengths[b]; ++i)
                    channels[c].push_back (0.4f * std::sin (0.002f * (float) ((start + i) * (c + 1))) + 0.2f * (random.nextFloat() - 0.5f));

            auto input = channels;
            cascade.process (channels[0].data(), channels[1].data(), lengths[b]);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < lengths[b]; ++i)
                {
                    double x = reference[0][c].process (input[c][(size_t) i]);

                    if (! bypassSecond)
                        x = reference[1][c].process (x);

                    ASSERT_NEAR (channels[c][(size_t) i], x, 1.0e-5)
                        << (kernels == StereoBiquadCascade::Kernels::best ? "best" : "baseline") << " kernels, block " << b
                        << ", channel " << c << ", sample " << i;
                }

            if (bypassSecond)
                cascade.setBypassed (1, false);

            start += lengths[b];
        }
    }
}

TEST (StereoBiquadCascade, AQuietTailFollowsTheFilterUntilItsIntegratorsFallSilent)
{
    // A 20 Hz low-pass (whose band-pass state weighs about a thousandth in the output)
    // rings out over silence in blocks of 64 samples, each ending with the tails' check:
    // the output follows the filter in double precision within 2e-7 (a few steps of a
    // float at the tone's 0.5) all the way down.
    // A check that cleared the steps' states below 1e-8 as they are (not the integrators'
    // 1e-8) would drop the band-pass state while it still held some 1e-5, which the
    // low-pass state would have taken in over the next few hundred samples.
    const double rate = 48000.0;
    const auto design = Cascade::Design::lowPass (rate, 20.0);

    for (auto kernels : { StereoBiquadCascade::Kernels::best, StereoBiquadCascade::Kernels::baseline })
    {
        StereoBiquadCascade cascade (1, kernels);
        cascade.setDesign (0, design);
        Reference reference[2];

        for (auto& r : reference)
            r.d = design;

        for (int block = 0; block < 1200; ++block)
        {
            const int length = block == 0 ? 4096 : 64;
            std::array<std::vector<float>, 2> channels;

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < length; ++i)
                    channels[c].push_back (block == 0 ? (float) (0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 30.0 * (c + 1) * i / rate)) : 0.0f);

            auto input = channels;
            cascade.process (channels[0].data(), channels[1].data(), length);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < length; ++i)
                    ASSERT_NEAR (channels[c][(size_t) i], reference[c].process (input[c][(size_t) i]), 2.0e-7)
                        << (kernels == StereoBiquadCascade::Kernels::best ? "best" : "baseline") << " kernels, block " << block
                        << ", channel " << c << ", sample " << i;
        }
    }
}
