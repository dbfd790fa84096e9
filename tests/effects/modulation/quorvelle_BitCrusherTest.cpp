// The bit crusher: amplitude steps per resolution, held means per downsampling factor
// (across blocks), the three clip curves, drive, programs and bad input.

#include "../quorvelle_EffectTestHelpers.h"
#include "../quorvelle_SignalTestHelpers.h"
#include <quorvelle_effects/modulation/quorvelle_BitCrusherAudioProcessor.h>

using namespace quorvelle;
using namespace quorvelle_test;

namespace
{
    constexpr double rate = 44100.0;

    class BitCrusherTest  : public ::testing::Test
    {
    protected:
        static void set (BitCrusherAudioProcessor& p, int index, float value)
        {
            auto* r = p.getRangedParameter (index);
            r->setValueNotifyingHost (r->convertTo0to1 (value));
        }

        /** A crusher with no drive, the given resolution and factor, clip 0 dB. */
        static std::unique_ptr<BitCrusherAudioProcessor> make (float bits, float factor, int clipMode = 0, float clipDb = 0)
        {
            auto p = std::make_unique<BitCrusherAudioProcessor>();
            set (*p, BitCrusherAudioProcessor::driveIndex, 0.0f);
            set (*p, BitCrusherAudioProcessor::resolutionIndex, bits);
            set (*p, BitCrusherAudioProcessor::downsampleIndex, factor);
            set (*p, BitCrusherAudioProcessor::clipIndex, clipDb);
            set (*p, BitCrusherAudioProcessor::clipModeIndex, (float) clipMode);
            p->prepareToPlay (rate, 512);
            return p;
        }

        ScopedPresetsFolder presets { "#QCrusher" };
    };
}

TEST_F (BitCrusherTest, ResolutionRoundsToStepsOfTwoToTheOneMinusBits)
{
    for (float bits : { 1.0f, 3.0f, 8.0f, 16.0f, 24.0f })
    {
        auto p = make (bits, 1.0f);
        const double step = std::pow (2.0, 1.0 - bits);
        const auto input = sineBuffer (2, 2048, 441, rate, 0.9f);
        const auto out = runBlocks (*p, input, 2);

        for (int i = 0; i < 2048; ++i)
        {
            const double x = input.getSample (0, i), y = out.getSample (0, i);
            const double steps = y / step;
            ASSERT_NEAR (steps, std::round (steps), 1.0e-6) << bits << " " << i;
            ASSERT_LE (std::abs (y - x), step / 2 + 1.0e-7) << bits << " " << i;
        }
    }

    // One bit: whole numbers, so magnitudes below a half become 0.
    auto one = make (1.0f, 1.0f);
    const auto out = runBlocks (*one, sineBuffer (2, 512, 441, rate, 0.45f), 2);
    EXPECT_EQ (out.getMagnitude (0, 512), 0.0f);
}

TEST_F (BitCrusherTest, DownsamplingHoldsTheMeanOfEachPeriodAcrossBlocks)
{
    struct Case { float factor; int period; };

    for (auto c : { Case { 1, 1 }, Case { 3, 3 }, Case { 7, 7 } })
    {
        auto p = make (24.0f, c.factor);
        juce::AudioBuffer<float> ramp (2, 600);

        for (int i = 0; i < 600; ++i)
            for (int ch = 0; ch < 2; ++ch)
                ramp.setSample (ch, i, 0.001f * (float) i);

        // Blocks of 100: periods run across their edges.
        const auto out = runBlocks (*p, ramp, 2, 100);

        for (int i = 0; i < 600 - c.period; ++i)
        {
            // The period beginning at start holds the mean of the samples of the previous
            // period's remainder and its own first sample: for a ramp, the inputs from
            // start - period + 1 up to start.
            const int start = (i / c.period) * c.period;
            double mean = 0;

            for (int k = start - c.period + 1; k <= start; ++k)
                mean += k >= 0 ? 0.001 * k : 0.0;

            mean /= c.period;
            ASSERT_NEAR (out.getSample (0, i), mean, 2.0e-6) << c.factor << " " << i;
        }
    }

    // A factor between whole numbers rounds half to even: 2.5 holds for 2, 3.5 for 4.
    BitCrusherState state;
    juce::AudioBuffer<float> b (1, 16);
    juce::MidiBuffer midi;

    for (auto [factor, expected] : { std::pair { 2.5f, 2 }, std::pair { 3.5f, 4 } })
    {
        state = {};
        state.drive.setTargetValue (1.0f);
        state.resolution.setTargetValue (24.0f);
        state.downsample.setTargetValue (factor);
        state.clipLevel.setTargetValue (1.0f);
        state.clipMode = 0;

        for (int i = 0; i < 16; ++i)
            b.setSample (0, i, (float) (i + 1) * 0.01f);

        EffectProcessContext c { b, midi, 1, 1, 1, 16 };
        state.process (c);
        int run = 1;

        while (run < 16 && b.getSample (0, run) == b.getSample (0, 0))
            ++run;

        EXPECT_EQ (run, expected) << factor;
    }
}

TEST_F (BitCrusherTest, ClipCurvesClampFoldAndWrap)
{
    struct Case { int mode; float a, in, out; };
    const Case cases[] = {
        { 0, 1.0f, 1.5f, 1.0f }, { 0, 0.5f, -0.8f, -0.5f }, { 0, 0.5f, 0.3f, 0.3f },
        { 1, 1.0f, 1.3f, 0.7f }, { 1, 1.0f, 2.5f, 0.5f }, { 1, 1.0f, -1.3f, -0.7f }, { 1, 0.5f, 1.6f, 0.4f },
        { 1, 1.0f, 1.0f, 1.0f },
        { 2, 1.0f, 1.3f, 0.3f }, { 2, 1.0f, 2.0f, 1.0f }, { 2, 1.0f, -1.3f, -0.3f }, { 2, 0.5f, 1.7f, 0.2f },
        { 3, 1.0f, 1.7f, 1.7f },    // no such mode: untouched
    };

    for (auto& c : cases)
    {
        LinearRampedValue level;
        level.setTargetValue (c.a);
        float left = c.in, right = -c.in;
        applyClipping (c.mode, level, &left, &right, 1);
        EXPECT_NEAR (left, c.out, 1.0e-6f) << c.mode << " " << c.in;
        EXPECT_NEAR (right, -c.out, 1.0e-6f) << c.mode << " " << c.in;
    }

    // Values that would loop for ever, and ones that are not numbers.
    for (int mode : { 0, 1, 2 })
    {
        for (float x : { 1.0e30f, -3.0e38f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN() })
        {
            LinearRampedValue level;
            level.setTargetValue (0.5f);
            float s = x;
            applyClipping (mode, level, &s, nullptr, 1);
            ASSERT_TRUE (std::isfinite (s)) << mode << " " << x;
            ASSERT_LE (std::abs (s), 0.5f) << mode << " " << x;
        }
    }
}

TEST_F (BitCrusherTest, DriveRaisesTheLevelBeforeTheClip)
{
    auto p = make (24.0f, 1.0f, 0, 0.0f);
    set (*p, BitCrusherAudioProcessor::driveIndex, 6.0f);
    p->prepareToPlay (rate, 512);
    const auto out = runBlocks (*p, sineBuffer (2, 4096, 441, rate, 0.25f), 2);
    EXPECT_NEAR (toDb (componentLevel (out.getReadPointer (1), 0, 4096, 441, rate) / 0.25), 6.0, 0.01);

    // Driven into the 0 dB clip, the output stays within [-1, 1].
    set (*p, BitCrusherAudioProcessor::driveIndex, 40.0f);
    p->prepareToPlay (rate, 512);
    const auto loud = runBlocks (*p, sineBuffer (2, 4096, 441, rate, 0.25f), 2);
    EXPECT_LE (loud.getMagnitude (0, 4096), 1.0f);
}

TEST_F (BitCrusherTest, ProgramsAreBroughtOntoTheRanges)
{
    BitCrusherAudioProcessor p;
    ASSERT_EQ (p.getNumPrograms(), 5);
    EXPECT_EQ (p.getProgramName (4), "Bit Crusher Prog 5");
    EXPECT_FLOAT_EQ (p.getParameterValueInUnits (0), 3.0f);
    p.setCurrentProgram (2);
    EXPECT_FLOAT_EQ (p.getParameterValueInUnits (0), 0.0f);     // -3 dB limited to the range
    EXPECT_NEAR (p.getParameterValueInUnits (3), -7.8f, 1.0e-5f);
}

TEST_F (BitCrusherTest, InputThatIsNotANumberLeavesNoTrace)
{
    auto p = make (24.0f, 4.0f, 1, 0.0f);
    expectBadInputLeavesNoTrace (*p, 2, 0, 100, 1.0);
}
