// The effect meters' peak-hold levels: hold, fall, replacement, and the bipolar form.

#include <quorvelle_effects/framework/quorvelle_LevelMeasurer.h>
#include <gtest/gtest.h>

using namespace quorvelle;

namespace
{
    juce::uint32 fakeNow = 0;
    juce::uint32 fakeClock()    { return fakeNow; }

    // 48 dB per second after a hold of 50 ms, computed here on its own.
    float expectedFall (float held, juce::uint32 sinceSet)
    {
        return held - 0.048f * (float) std::max (0, (int) sinceSet - 50);
    }
}

TEST (EffectLevelMeasurerTest, AFedLevelHoldsThenFallsUntilALouderOneArrives)
{
    struct Step { juce::uint32 at; float feed; juce::uint32 readAt; float expected; };

    // Each row runs on a fresh measurer made at time 1000.
    const std::vector<std::vector<Step>> cases = {
        { { 1000, NAN, 1040, -100.0f }, { 0, NAN, 1550, -124.0f } },                 // fresh
        { { 1000, -6.0f, 1050, -6.0f }, { 0, NAN, 1550, -30.0f } },                  // hold and fall
        { { 1000, -6.0f, 0, NAN }, { 1100, -20.0f, 1100, -8.4f } },                  // quieter: kept
        { { 1000, -6.0f, 0, NAN }, { 1040, -7.0f, 1080, -7.0f }, { 0, NAN, 1140, expectedFall (-7.0f, 100) } },  // replaces, holds again
    };

    for (size_t k = 0; k < cases.size(); ++k)
    {
        fakeNow = 1000;
        LevelMeasurer m (&fakeClock);

        for (auto& s : cases[k])
        {
            if (! std::isnan (s.feed))
            {
                fakeNow = s.at;
                m.addLevel (s.feed);
            }

            if (! std::isnan (s.expected))
            {
                fakeNow = s.readAt;
                EXPECT_NEAR (m.getLevel(), s.expected, 1.0e-3f) << "case " << k;
            }
        }
    }
}

TEST (EffectLevelMeasurerTest, TheBipolarMeasurerHoldsTheLargestDeviationAndStopsAtRest)
{
    fakeNow = 0;
    BipolarLevelMeasurer fresh (&fakeClock);

    // Starts at -100 and rises toward 0, which it reaches 50 ms + 100 / 0.048 ms later.
    fakeNow = 1050;
    EXPECT_NEAR (fresh.getLevel(), -100.0f + 0.048f * 1000.0f, 1.0e-2f);
    fakeNow = 2200;
    EXPECT_EQ (fresh.getLevel(), 0.0f);

    // -10 does not replace -100 before -100 + elapsed x 0.048 has risen past it (1875 ms).
    fakeNow = 0;
    BipolarLevelMeasurer early (&fakeClock);
    fakeNow = 1800;
    early.addLevel (-10.0f);
    fakeNow = 1800;
    EXPECT_LT (early.getLevel(), -10.0f);
    fakeNow = 1900;
    early.addLevel (-10.0f);
    EXPECT_EQ (early.getLevel(), -10.0f);

    struct Case { float first; float second; bool secondReplaces; };
    const Case cases[] = { { -10.0f, -4.0f, false }, { -10.0f, -12.0f, true }, { 3.0f, 2.0f, false }, { 3.0f, 5.0f, true } };

    for (auto& c : cases)
    {
        fakeNow = 0;
        BipolarLevelMeasurer m (&fakeClock);
        fakeNow = 5000;      // the fresh level is back at rest
        m.addLevel (c.first);
        fakeNow = 5010;
        m.addLevel (c.second);
        fakeNow = 5010;
        EXPECT_EQ (m.getLevel(), c.secondReplaces ? c.second : c.first) << c.first << " then " << c.second;
    }

    fakeNow = 0;
    BipolarLevelMeasurer m (&fakeClock);
    fakeNow = 5000;
    m.addLevel (-10.0f);
    fakeNow = 5150;
    EXPECT_NEAR (m.getLevel(), -5.2f, 1.0e-3f);
    fakeNow = 5350;
    EXPECT_EQ (m.getLevel(), 0.0f);
    fakeNow = 9000;
    EXPECT_EQ (m.getLevel(), 0.0f);

    m.addLevel (3.0f);
    fakeNow = 9060;
    EXPECT_NEAR (m.getLevel(), 2.52f, 1.0e-3f);
    fakeNow = 9500;
    EXPECT_EQ (m.getLevel(), 0.0f);
}
