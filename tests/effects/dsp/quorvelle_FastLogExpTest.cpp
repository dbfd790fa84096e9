// The fast logarithm and exponential against std::log and std::exp over the whole float
// range (denormals, 0, the extremes, infinities, NaN), lane by lane.

#include <quorvelle_effects/dsp/quorvelle_FastLogExp.h>
#include <gtest/gtest.h>
#include <cstring>
#include <random>

using namespace quorvelle;

namespace fast_log_exp
{
    /** Floats spread over every exponent: each power of two from the smallest denormal to
        the largest float, and random mantissas under each.
    */
    std::vector<float> positiveFloats()
    {
        std::vector<float> v;
        std::mt19937 random (7);
        std::uniform_int_distribution<uint32_t> mantissa (0, 0x7fffff);

        for (uint32_t exponent = 0; exponent < 255; ++exponent)
            for (int k = 0; k < 40; ++k)
            {
                const uint32_t bits = (exponent << 23) | (k == 0 ? 0u : k == 1 ? 0x7fffffu : mantissa (random));
                float f;
                std::memcpy (&f, &bits, sizeof f);
                v.push_back (f);
            }

        for (float f : { std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::min(),
                         std::numeric_limits<float>::max(), 1.0f, 0.99999994f, 1.0000001f, 1.41421356f, 0.70710678f })
            v.push_back (f);

        return v;
    }
}

TEST (FastLogExpTest, TheLogarithmIsStdLogWithinAFewUnitsOverEveryNormalFloat)
{
    for (float x : fast_log_exp::positiveFloats())
    {
        const float fast = fastLog (x);

        if (x < std::numeric_limits<float>::min())
        {
            // Zero and the denormals read as zero, as under the effects' flush-to-zero.
            EXPECT_EQ (fast, -std::numeric_limits<float>::infinity()) << x;
            continue;
        }

        const double exact = std::log ((double) x);
        ASSERT_NEAR (fast, exact, 2.0e-7 * std::abs (exact) + 1.0e-7) << x;
    }
}

TEST (FastLogExpTest, TheExponentialIsStdExpWithinAFewUnitsDownToTheDenormalsAndUpToInfinity)
{
    std::vector<float> arguments;

    for (float x = -110.0f; x <= 90.0f; x += 0.0137f)
        arguments.push_back (x);

    for (float x : { 0.0f, -0.0f, 1.0e-30f, -1.0e-30f, 88.72f, 88.73f, -87.33f, -87.34f, -103.27f, -104.0f, -200.0f, 1000.0f })
        arguments.push_back (x);

    for (float x : arguments)
    {
        const float fast = fastExp (x);
        const double exact = std::exp ((double) x);

        if (exact > std::numeric_limits<float>::max())
            EXPECT_EQ (fast, std::numeric_limits<float>::infinity()) << x;
        else if (exact >= std::numeric_limits<float>::min())
            ASSERT_NEAR (fast / exact, 1.0, 3.0e-7) << x;
        else
        {
            // Below the normal floats: a denormal at most one step above the exact value, or
            // 0 (under flush-to-zero, as the effects run).
            ASSERT_GE (fast, 0.0f) << x;
            ASSERT_LE (fast, exact + std::numeric_limits<float>::denorm_min()) << x;
        }
    }

    EXPECT_EQ (fastExp (0.0f), 1.0f);
}

TEST (FastLogExpTest, InfinitiesAndNaNComeOutAsFromStd)
{
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();

    EXPECT_EQ (fastLog (inf), inf);
    EXPECT_EQ (fastLog (0.0f), -inf);
    EXPECT_TRUE (std::isnan (fastLog (-1.0f)));
    EXPECT_TRUE (std::isnan (fastLog (-inf)));
    EXPECT_TRUE (std::isnan (fastLog (nan)));

    EXPECT_EQ (fastExp (inf), inf);
    EXPECT_EQ (fastExp (-inf), 0.0f);
    EXPECT_TRUE (std::isnan (fastExp (nan)));

    // Each lane on its own: a NaN beside ordinary values leaves them alone.
   #if defined (__SSE2__)
    alignas (16) float out[4];
    _mm_store_ps (out, fastLog (_mm_setr_ps (nan, 1.0f, 0.0f, 2.0f)));
    EXPECT_TRUE (std::isnan (out[0]));
    EXPECT_EQ (out[1], 0.0f);
    EXPECT_EQ (out[2], -inf);
    EXPECT_NEAR (out[3], std::log (2.0f), 1.0e-7f);

    _mm_store_ps (out, fastExp (_mm_setr_ps (1.0f, nan, -inf, 0.0f)));
    EXPECT_NEAR (out[0], std::exp (1.0f), 1.0e-6f);
    EXPECT_TRUE (std::isnan (out[1]));
    EXPECT_EQ (out[2], 0.0f);
    EXPECT_EQ (out[3], 1.0f);
   #endif
}
