// Block peaks and the clean-up of samples that are not finite, against a sample-by-sample
// reading of the same blocks: bad samples and the loudest one at every position of blocks
// of lengths that are and are not multiples of four.

#include <quorvelle_effects/framework/quorvelle_BlockLevels.h>
#include <gtest/gtest.h>

using namespace quorvelle;

namespace block_levels
{
    const float infinite = std::numeric_limits<float>::infinity();
    const float notANumber = std::numeric_limits<float>::quiet_NaN();
    // Seven times the smallest subnormal is still finite, so flushing has to keep it unchanged,
    // yet it lies so far below -100 dB that it cannot lift a peak above the floor.
    const float tiny = std::numeric_limits<float>::denorm_min() * 7.0f;

    /** A quiet block with the value at the position. */
    juce::AudioBuffer<float> blockWith (int n, int at, float value, float loudest, int loudestAt)
    {
        juce::AudioBuffer<float> b (1, n);

        // The samples cycle through -0.02, -0.01, 0, 0.01 and 0.02, so a -0.5 or 0.9 put in
        // afterwards decides the peak.
        for (int i = 0; i < n; ++i)
            b.setSample (0, i, 0.01f * (float) ((i % 5) - 2));

        if (loudestAt < n)
            b.setSample (0, loudestAt, loudest);

        // Written last, so the tested value replaces the loudest sample where the two positions
        // coincide. With n = 1 they always do, and an infinite value then leaves no finite sample
        // at all.
        b.setSample (0, at, value);
        return b;
    }
}

TEST (BlockLevelsTest, PeaksCountFiniteSamplesOnlyAndFlushingZeroesJustTheBadOnes)
{
    using namespace block_levels;
    const float bad[] = { infinite, -infinite, notANumber, -notANumber, tiny, -0.0f, 0.9f };

    for (int n : { 1, 3, 4, 7, 16, 37 })
        for (int at = 0; at < n; ++at)
            for (float value : bad)
            {
                // Moves the loudest sample about relative to the tested one: for n = 4, positions
                // 0, 1, 2, 3 give 3, 2, 1, 0.
                const int loudestAt = (at * 7 + 3) % n;
                auto b = blockWith (n, at, value, -0.5f, loudestAt);

                float expectedPeak = 0.0f;
                bool expectedFound = false;
                std::vector<float> expectedSamples;

                for (int i = 0; i < n; ++i)
                {
                    const float x = b.getSample (0, i);
                    const bool finite = std::isfinite (x);
                    expectedFound = expectedFound || ! finite;
                    expectedSamples.push_back (finite ? x : 0.0f);

                    if (finite)
                        expectedPeak = std::max (expectedPeak, std::abs (x));
                }

                // A peak of 0.5 gives about -6.02 dB. A peak of zero makes the logarithm minus
                // infinity, which jmax raises to -100.
                const float expectedDb = juce::jmax (-100.0f, 20.0f * std::log10 (expectedPeak));
                ASSERT_FLOAT_EQ (finitePeakDecibels (b, 0, n), expectedDb) << n << " samples, " << value << " at " << at;

                // Flushing and reading the peak in one pass gives both results.
                auto together = b;
                ASSERT_FLOAT_EQ (flushNonFiniteAndGetPeakDecibels (together.getWritePointer (0), n), expectedDb)
                    << n << " samples, " << value << " at " << at;

                // A NaN left behind fails here, as it equals nothing. Since -0.0f equals 0.0f, the
                // sign of a zero is not tested.
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ (together.getSample (0, i), expectedSamples[(size_t) i]) << n << " samples, " << value << " at " << at << ", sample " << i;

                // Comes last because it overwrites b, whose bad value the peak reading and the
                // copy above still need. Only infinities and NaNs make the result true.
                ASSERT_EQ (flushNonFinite (b.getWritePointer (0), n), expectedFound) << n << " samples, " << value << " at " << at;

                for (int i = 0; i < n; ++i)
                    ASSERT_EQ (b.getSample (0, i), expectedSamples[(size_t) i]) << n << " samples, " << value << " at " << at << ", sample " << i;
            }
}

TEST (BlockLevelsTest, SilenceAClearedBufferAndAMissingChannelReadAsTheFloor)
{
    juce::AudioBuffer<float> b (1, 64);
    b.clear();
    EXPECT_EQ (finitePeakDecibels (b, 0, 64), -100.0f);
    EXPECT_EQ (finitePeakDecibels (b, 1, 64), -100.0f);

    // The one sample that is not zero is infinite and sits at the very end, so the finite peak
    // remains zero.
    b.setSample (0, 63, std::numeric_limits<float>::infinity());
    EXPECT_EQ (finitePeakDecibels (b, 0, 64), -100.0f);
    EXPECT_EQ (finitePeakDecibels (b, 0, 0), -100.0f);
}
