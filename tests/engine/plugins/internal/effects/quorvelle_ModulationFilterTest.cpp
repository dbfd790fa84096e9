// The chorus and the phaser: the chorus's delay range and stereo width, its dry path and
// resets; the phaser's doubled constant and its sweep.
#include "quorvelle_EffectTestHelpers.h"
#include <quorvelle_engine/plugins/internal/effects/quorvelle_ChorusFilter.h>
#include <quorvelle_engine/plugins/internal/effects/quorvelle_PhaserFilter.h>

using namespace quorvelle_engine;
using namespace quorvelle_test;

namespace
{
    class ModulationFilterTest  : public EffectTest {};

    /** Where an impulse written at sample `at` comes out of a wet-only chorus: the centre
        of mass of the output after it.
    */
    double echoPosition (const juce::AudioBuffer<float>& b, int channel, int from, int to)
    {
        double sum = 0.0, weighted = 0.0;

        for (int i = from; i < to; ++i)
        {
            sum += std::abs (b.getSample (channel, i));
            weighted += i * (double) std::abs (b.getSample (channel, i));
        }

        return sum > 0.0 ? weighted / sum : -1.0;
    }
}

TEST_F (ModulationFilterTest, ChorusDelayStaysBetweenTwentyMillisecondsAndTheDepth)
{
    auto& c = make<ChorusFilter> ("chorus");
    c.mixProportion = 1.0f;
    c.width = 0.0f;
    c.speedHz = 3.0f;
    prepare (44100.0, 512);

    EXPECT_EQ (ChorusFilter::getLineLength (3.0f, 44100.0), 1058);

    // Impulses 2000 samples apart: each comes back within 882 … 1014.3 samples.
    juce::AudioBuffer<float> b (1, 44100);
    b.clear();

    for (int i = 0; i < 40000; i += 2000)
        b.setSample (0, i, 1.0f);

    processInBlocks (b);
    double lowest = 1.0e9, highest = 0.0;

    for (int i = 0; i < 40000; i += 2000)
    {
        const double delay = echoPosition (b, 0, i + 1, i + 1900) - i;
        lowest = std::min (lowest, delay);
        highest = std::max (highest, delay);
    }

    EXPECT_GE (lowest, 881.5);
    EXPECT_LE (highest, 1015.0);
    EXPECT_GT (highest - lowest, 60.0);   // the delay really moves over that range
}

TEST_F (ModulationFilterTest, ChorusWidthOneMovesTheChannelsOppositeWays)
{
    auto& c = make<ChorusFilter> ("chorus");
    c.mixProportion = 1.0f;
    c.width = 1.0f;
    c.depthMs = 10.0f;
    c.speedHz = 0.1f;   // slow, so that the two echoes of one impulse meet the same phase
    prepare (44100.0, 512);

    juce::AudioBuffer<float> b (2, 30000);
    b.clear();

    for (int i = 0; i < 28000; i += 2000)
        for (int ch = 0; ch < 2; ++ch)
            b.setSample (ch, i, 1.0f);

    processInBlocks (b);
    const double centre = 0.02 * 44100.0 + (30.0 * 0.001 * 44100.0 - 0.02 * 44100.0) * 0.5;
    double furthest = 0.0;

    for (int i = 0; i < 28000; i += 2000)
    {
        const double d0 = echoPosition (b, 0, i + 1, i + 1950) - i - centre;
        const double d1 = echoPosition (b, 1, i + 1, i + 1950) - i - centre;
        EXPECT_NEAR (d0, -d1, 2.5) << i;
        furthest = std::max (furthest, std::abs (d0));
    }

    EXPECT_GT (furthest, 30.0);
}

TEST_F (ModulationFilterTest, ChorusDryOnlyAndBlocksWithoutChannels)
{
    auto& c = make<ChorusFilter> ("chorus");
    c.mixProportion = 0.0f;
    prepare();

    auto b = makeSine (2, 2048, 500.0, 44100.0);
    const auto in = b;
    processBlock (b, 0, 2048);

    for (int i = 0; i < 2048; i += 101)
        EXPECT_EQ (b.getSample (1, i), in.getSample (1, i));

    EXPECT_NE (c.getPhase(), 0.0f);
    EXPECT_NE (c.getWritePosition(), 0);

    juce::AudioBuffer<float> none (0, 64);
    processBlock (none, 0, 64);
    EXPECT_EQ (c.getPhase(), 0.0f);
    EXPECT_EQ (c.getWritePosition(), 0);

    juce::AudioBuffer<float> four (4, 64);
    four.clear();
    processBlock (four, 0, 64);
    EXPECT_EQ (four.getNumChannels(), 2);
}

TEST_F (ModulationFilterTest, PhaserWithoutFeedbackDoublesAConstant)
{
    auto& p = make<PhaserFilter> ("phaser");
    p.feedback = 0.0f;
    prepare();

    juce::AudioBuffer<float> b (2, 44100);
    juce::FloatVectorOperations::fill (b.getWritePointer (0), 0.25f, 44100);
    juce::FloatVectorOperations::fill (b.getWritePointer (1), -0.5f, 44100);
    processInBlocks (b);
    EXPECT_NEAR (b.getSample (0, 44099), 0.5f, 1.0e-4f);
    EXPECT_NEAR (b.getSample (1, 44099), -1.0f, 1.0e-4f);
}

TEST_F (ModulationFilterTest, PhaserSweepRisesByTheFirstFactorThenTurns)
{
    auto& p = make<PhaserFilter> ("phaser");
    p.depth = 1.0f;     // 100 Hz … 200 Hz
    p.rate = 2.0f;
    prepare (44100.0, 512);

    const double minWp = 314.1592653589793 / 44100.0;
    EXPECT_DOUBLE_EQ (p.getSweepValue(), minWp);
    EXPECT_DOUBLE_EQ (p.getSweepFactor(), (double) 1.001f);

    juce::AudioBuffer<float> b (2, 128);
    b.clear();
    processBlock (b, 0, 128);
    EXPECT_NEAR (p.getSweepValue(), minWp * std::pow ((double) 1.001f, 128), 1.0e-12);

    // The first rise passes twice the lowest value after ln 2 / ln 1.001 samples; then
    // the sweep turns down at the speed the rate gives.
    juce::AudioBuffer<float> more (2, 700);
    more.clear();
    processBlock (more, 0, 700);
    const double down = 1.0 / std::pow (2.0, 2.0 / (0.5 * 44100.0) * 1.0);
    EXPECT_NEAR (p.getSweepFactor(), down, 1.0e-12);
    EXPECT_LE (p.getSweepValue(), 2.0 * minWp * 1.001 + 1.0e-12);

    // A block without channels keeps wp, and the factor takes the new speed.
    const double wpBefore = p.getSweepValue();
    p.rate = 4.0f;
    juce::AudioBuffer<float> none (0, 64);
    processBlock (none, 0, 64);
    EXPECT_EQ (p.getSweepValue(), wpBefore);
    EXPECT_NEAR (p.getSweepFactor(), 1.0 / std::pow (2.0, 4.0 / (0.5 * 44100.0)), 1.0e-12);
}
