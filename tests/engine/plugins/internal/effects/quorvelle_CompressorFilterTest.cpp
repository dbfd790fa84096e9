// The compressor: its static curve, attack and release times, the detector's inputs
// (stereo sum, mono, side-chain channel), channels and the parameter texts; the output
// against a double-precision reference on each form of the passes.
#include "quorvelle_EffectTestHelpers.h"
#include <quorvelle_engine/plugins/internal/effects/quorvelle_CompressorFilter.h>
#include <quorvelle_engine/utilities/quorvelle_AudioUtilities.h>

using namespace quorvelle_engine;
using namespace quorvelle_test;

namespace
{
    class CompressorFilterTest  : public EffectTest
    {
    protected:
        CompressorFilter& comp()    { return static_cast<CompressorFilter&> (*filter); }

        void set (float thresholdGain, float ratio, float attackMs, float releaseMs, float outDb)
        {
            comp().thresholdParameter->setParameter (thresholdGain, false);
            comp().ratioParameter->setParameter (ratio, false);
            comp().attackParameter->setParameter (attackMs, false);
            comp().releaseParameter->setParameter (releaseMs, false);
            comp().outputGainParameter->setParameter (outDb, false);
        }

        static juce::AudioBuffer<float> constant (int channels, int n, float value)
        {
            juce::AudioBuffer<float> b (channels, n);

            for (int c = 0; c < channels; ++c)
                juce::FloatVectorOperations::fill (b.getWritePointer (c), value, n);

            return b;
        }
    };

    const char* nameOf (VectorKernels k)
    {
        return k == VectorKernels::fused ? "fused" : k == VectorKernels::avx ? "avx" : "baseline";
    }

    /** The tests that hold the compressor to its double-precision reference, run on each
        form of its passes (fused multiply-adds, the baseline compiled for AVX, the x86-64
        baseline) where the processor runs it.
    */
    class CompressorFilterFormTest  : public CompressorFilterTest,
                                      public ::testing::WithParamInterface<VectorKernels>
    {
    protected:
        void SetUp() override
        {
            CompressorFilterTest::SetUp();

            if (! processorRuns (GetParam()))
                GTEST_SKIP() << "the processor lacks the instructions of the "
                             << nameOf (GetParam()) << " passes (AVX" << (GetParam() == VectorKernels::fused ? ", FMA)" : ")");
        }

        /** A compressor running the form under test. */
        CompressorFilter& makeOnForm()
        {
            auto& cp = make<CompressorFilter> ("compressor");
            cp.setKernels (GetParam());
            EXPECT_EQ (cp.getKernels(), GetParam()) << nameOf (GetParam());
            return cp;
        }
    };
}

namespace quorvelle_engine
{
    static void PrintTo (VectorKernels k, std::ostream* os)     { *os << nameOf (k); }
}

TEST_F (CompressorFilterTest, SteadyGainFollowsTheStaticCurve)
{
    // Above the threshold the level comes out at thr + (level - thr) * slope, times the
    // output gain; at or below it only the output gain applies.
    struct Case { int channels; float level, thr, slope, outDb; };
    const Case cases[] =
    {
        { 1, 1.0f,  0.5011872f, 0.5f,  0.0f },    // the defaults: about -2.5 dB
        { 1, 0.8f,  0.25f,      0.25f, 6.0f },
        { 2, 0.6f,  0.1f,       0.0f,  0.0f },    // a limiter holds the threshold
        { 2, 0.3f,  0.5f,       0.5f,  -3.0f },   // below the threshold
        { 1, 0.9f,  0.01f,      0.95f, 24.0f },
    };

    for (const auto& c : cases)
    {
        make<CompressorFilter> ("compressor");
        set (c.thr, c.slope, 5.0f, 50.0f, c.outDb);
        prepare();

        auto b = constant (c.channels, 44100, c.level);
        processInBlocks (b);

        const double out = std::pow (10.0, c.outDb / 20.0);
        const double expectedLevel = c.level > c.thr ? (c.thr + (c.level - c.thr) * c.slope) * out : c.level * out;

        for (int ch = 0; ch < c.channels; ++ch)
            EXPECT_NEAR (b.getSample (ch, 44099), expectedLevel, expectedLevel * 1.0e-4) << c.level << " " << c.thr;

        filter->baseClassDeinitialise();
    }
}

TEST_F (CompressorFilterTest, AttackAndReleaseCoverNinetyNinePercentInTheirTimes)
{
    struct Case { float attackMs, releaseMs; double rate; };
    const Case cases[] = { { 10.0f, 100.0f, 44100.0 }, { 50.0f, 300.0f, 48000.0 }, { 200.0f, 10.0f, 96000.0 } };

    for (const auto& c : cases)
    {
        auto& cp = make<CompressorFilter> ("compressor");
        set (0.01f, 0.5f, c.attackMs, c.releaseMs, 0.0f);
        prepare (c.rate, 64);

        // A step from silence to 1: the envelope rises 99 % of the way within the attack
        // time and 90 % within half of it (one exponential; the detector's own ten-sample
        // lag shifts it a little).
        const int attackSamples = (int) std::lround (c.attackMs * 0.001 * c.rate);
        auto half = constant (1, attackSamples / 2, 1.0f);
        processBlock (half, 0, half.getNumSamples());
        EXPECT_NEAR (cp.getEnvelope(), 0.9, 0.015) << c.attackMs;

        auto rest = constant (1, attackSamples - attackSamples / 2, 1.0f);
        processBlock (rest, 0, rest.getNumSamples());
        EXPECT_NEAR (cp.getEnvelope(), 0.99, 0.005) << c.attackMs;

        auto hold = constant (1, (int) c.rate, 1.0f);
        processBlock (hold, 0, hold.getNumSamples());
        EXPECT_NEAR (cp.getEnvelope(), 1.0, 1.0e-4);

        // Silence: it falls to 1 % within the release time. The threshold goes up first,
        // so that the falling detector level is below it from the first silent sample
        // on (above it the attack coefficient would still be used).
        cp.thresholdParameter->setParameter (0.999f, false);
        const int releaseSamples = (int) std::lround (c.releaseMs * 0.001 * c.rate);
        auto silence = constant (1, releaseSamples, 0.0f);
        processBlock (silence, 0, releaseSamples);
        EXPECT_NEAR (cp.getEnvelope(), 0.01, 0.002) << c.releaseMs;

        filter->baseClassDeinitialise();
    }
}

TEST_F (CompressorFilterTest, BelowTheThresholdAfterReleaseTheGainIsTheOutputGainExactly)
{
    auto& cp = make<CompressorFilter> ("compressor");
    set (0.5f, 0.5f, 1.0f, 10.0f, 6.0f);
    prepare();

    auto loud = constant (1, 4410, 1.0f);
    processBlock (loud, 0, 4410);

    auto quiet = constant (1, 44100, 0.01f);
    processBlock (quiet, 0, 44100);
    EXPECT_LE (cp.getEnvelope(), 0.5);
    EXPECT_EQ (quiet.getSample (0, 44099), 0.01f * std::pow (10.0f, 0.05f * 6.0f));
}

TEST_F (CompressorFilterTest, SidechainChannelDrivesTheGainWhenAskedAndPassesThrough)
{
    struct Case { int channels; bool trigger; bool reduced; };
    // Quiet main signal (0.05, below the threshold), loud side-chain (1.0).
    const Case cases[] = { { 3, true, true }, { 3, false, false }, { 2, true, false }, { 5, true, true } };

    for (const auto& c : cases)
    {
        auto& cp = make<CompressorFilter> ("compressor");
        cp.sidechainTrigger = c.trigger;
        set (0.1f, 0.0f, 1.0f, 50.0f, 0.0f);
        prepare();

        juce::AudioBuffer<float> b (c.channels, 22050);

        for (int ch = 0; ch < c.channels; ++ch)
            juce::FloatVectorOperations::fill (b.getWritePointer (ch), ch < 2 ? 0.05f : 1.0f, 22050);

        processBlock (b, 0, 22050);
        EXPECT_EQ (b.getNumChannels(), std::min (c.channels, 3));

        // Limited to 0.1 by the side-chain at 1.0: the gain is 0.1 / 1.0.
        const float expectedMain = c.reduced ? 0.05f * 0.1f : 0.05f;
        EXPECT_NEAR (b.getSample (0, 22049), expectedMain, 1.0e-5f) << c.channels << c.trigger;
        EXPECT_NEAR (b.getSample (1, 22049), expectedMain, 1.0e-5f);

        if (c.channels >= 3)
        {
            EXPECT_EQ (b.getSample (2, 22049), 1.0f);
        }

        filter->baseClassDeinitialise();
    }
}

TEST_F (CompressorFilterTest, SidechainGainScalesTheDetectorInput)
{
    auto& cp = make<CompressorFilter> ("compressor");
    cp.sidechainTrigger = true;
    set (0.1f, 0.0f, 1.0f, 50.0f, 0.0f);
    cp.sidechainGainParameter->setParameter (-20.0f, false);   // 1.0 is heard as 0.1
    prepare();

    juce::AudioBuffer<float> b (3, 22050);
    juce::FloatVectorOperations::fill (b.getWritePointer (0), 0.05f, 22050);
    juce::FloatVectorOperations::fill (b.getWritePointer (1), 0.05f, 22050);
    juce::FloatVectorOperations::fill (b.getWritePointer (2), 0.5f, 22050);
    processBlock (b, 0, 22050);
    EXPECT_NEAR (b.getSample (0, 22049), 0.05f, 1.0e-6f);
}

TEST_F (CompressorFilterTest, ChannelNamesAndTexts)
{
    auto& cp = make<CompressorFilter> ("compressor");
    juce::StringArray ins, outs;
    cp.getChannelNames (&ins, &outs);
    EXPECT_EQ (ins, juce::StringArray ({ "Left", "Right", "Sidechain Trigger" }));
    EXPECT_EQ (outs, juce::StringArray ({ "Left", "Right" }));

    auto& ratio = *cp.ratioParameter;
    auto& thr = *cp.thresholdParameter;
    EXPECT_EQ (ratio.valueToString (0.5f), "2.00 : 1");
    EXPECT_EQ (ratio.valueToString (0.001f), "INF : 1");
    EXPECT_EQ (ratio.stringToValue ("INF : 1"), 0.0f);
    EXPECT_EQ (ratio.stringToValue ("4 : 1"), 0.25f);
    EXPECT_EQ (thr.valueToString (0.01f), "-40.00 dB");
    EXPECT_EQ (thr.valueToString (0.5011872f), "-6.00 dB");
    EXPECT_NEAR (thr.stringToValue ("-12 dB"), 0.2511886f, 1.0e-6f);
    EXPECT_EQ (cp.attackParameter->valueToString (0.3f), "0.3 ms");
    EXPECT_EQ (cp.releaseParameter->valueToString (100.0f), "100.0 ms");
    EXPECT_EQ (cp.outputGainParameter->valueToString (0.0f), "+0.00 dB");

    cp.attackParameter->setParameter (cp.attackParameter->stringToValue ("250"), false);
    EXPECT_EQ (cp.attackParameter->getCurrentValue(), 200.0f);

    EXPECT_EQ (cp.sidechainGainParameter->getParamID(), "input gain");
    EXPECT_EQ (cp.sidechainGainParameter->getParameterName(), "Sidechain gain");
    EXPECT_EQ (cp.getShortName(), "Comp");
}

TEST_P (CompressorFilterFormTest, OutputFollowsTheDetectorEnvelopeAndGainComputerSampleBySample)
{
    // The detector, envelope and gain computer written out in double precision: the
    // compressor's output stays within 1e-4 of them over blocks of every length, with
    // stereo, mono and side-chain blocks in turn (the envelope carries over), and the
    // side-chain channel passes through unchanged.
    constexpr double rate = 44100.0;
    auto& cp = makeOnForm();
    const double thr = 0.2, slope = 0.25, attackMs = 5.0, releaseMs = 80.0, outDb = 3.0, sideDb = 6.0;
    set ((float) thr, (float) slope, (float) attackMs, (float) releaseMs, (float) outDb);
    cp.sidechainGainParameter->setParameter ((float) sideDb, false);
    cp.sidechainTrigger = true;
    prepare (rate, 1024);

    // The parameters hold floats: the reference starts from the values they hold.
    const double thrHeld = (float) thr, slopeHeld = (float) slope;
    const double attackCoef = std::pow (10.0, -2000.0 / ((float) attackMs * rate));
    const double releaseCoef = std::pow (10.0, -2000.0 / ((float) releaseMs * rate));
    const double outGain = std::pow (10.0, outDb / 20.0), sideGain = std::pow (10.0, sideDb / 20.0);
    double level = 0.0, envelope = 0.0;

    playUnevenBlocks ([this] (juce::AudioBuffer<float>& b, int n) { processBlock (b, 0, n); }, 3, rate,
                      [] (size_t k) { return k == 7 ? 1 : (k == 3 || k == 11 || k == 12) ? 3 : 2; },
                      [] (const UnevenBlock&) {},
                      [&] (const UnevenBlock& b, const juce::AudioBuffer<float>& played, const juce::AudioBuffer<float>& input)
                      {
                          for (int i = b.start; i < b.start + b.numSamples; ++i)
                          {
                              const double l = input.getSample (0, i), r = input.getSample (1, i), side = input.getSample (2, i);

                              if (b.numChannels == 1)
                                  level = std::abs (l) * 0.1 + level * 0.9;
                              else if (b.numChannels == 3)
                                  level = std::abs (side * sideGain) * 0.1 + level * 0.9;
                              else
                                  level = std::abs (l + r) * 0.05 + level * 0.9;

                              envelope = level + (envelope - level) * (level > thrHeld ? attackCoef : releaseCoef);
                              const double gain = envelope > thrHeld ? ((envelope - thrHeld) * slopeHeld + thrHeld) / envelope * outGain : outGain;

                              ASSERT_NEAR (played.getSample (0, i), l * gain, 1.0e-4) << "sample " << i << ", block " << b.index;

                              if (b.numChannels > 1)
                                  ASSERT_NEAR (played.getSample (1, i), r * gain, 1.0e-4) << "sample " << i << ", block " << b.index;
                              else
                                  ASSERT_EQ (played.getSample (1, i), input.getSample (1, i));

                              ASSERT_EQ (played.getSample (2, i), input.getSample (2, i));
                          }
                      });
}

TEST_P (CompressorFilterFormTest, LongBlocksOfARenderFollowTheDetectorWithinRounding)
{
    // A render's blocks (16384 samples and odd lengths about it) at 48 kHz, the signal
    // crossing the threshold every few dozen samples, against the detector, envelope and
    // gain computer in double precision: at the render settings (-30 dB, 4:1) and at the
    // ends of every range (the shortest attack and release, the longest ones, a limiter at
    // the lowest threshold with the most output gain, the gentlest slope at the highest
    // threshold with the least). The detector's level is a float whose every step rounds
    // at 6e-8 of it, carried on for about ten samples by its 0.9 recursion; the envelope
    // carries its sum on in double precision, its four-sample pieces rounding once each
    // in single precision; the gain follows the envelope, below 1, within a few roundings
    // of a float. So the output lies within a few 1e-7 of the double-precision one,
    // relative to the sample: 2e-6 of the sample (plus 1e-9 of full scale for the samples
    // near 0) holds that with room, and is far below the 3e-5 of a 16-bit step. Stereo
    // blocks and mono ones in turn; a NaN is taken as 0 and an infinity as the largest
    // input, 1e5, by the detector and the gain alike, in a stereo block and a mono one,
    // and so is a finite sample beyond it, where loud ones within it are taken as they are.
    constexpr double rate = 48000.0;
    struct Case { float thrDb, slope, attackMs, releaseMs, outDb; };
    const Case cases[] =
    {
        { -30.0f, 0.25f, 2.0f,   60.0f,  2.0f },
        { -30.0f, 0.25f, 0.3f,   10.0f,  0.0f },
        { -30.0f, 0.25f, 200.0f, 300.0f, 0.0f },
        { -40.0f, 0.0f,  5.0f,   100.0f, 24.0f },
        { 0.0f,   0.95f, 50.0f,  300.0f, -10.0f },
    };

    for (const auto& c : cases)
    {
        makeOnForm();
        const float thr = std::pow (10.0f, c.thrDb / 20.0f);
        set (thr, c.slope, c.attackMs, c.releaseMs, c.outDb);
        prepare (rate, 16384);

        const double attackCoef = std::pow (10.0, -2000.0 / (c.attackMs * rate)), releaseCoef = std::pow (10.0, -2000.0 / (c.releaseMs * rate));
        const double outGain = std::pow (10.0, c.outDb / 20.0);
        double level = 0.0, envelope = 0.0;

        // A tone whose detector level goes about the threshold, with noise.
        const float amplitude = 6.3f * thr;
        const int lengths[] = { 16384, 16383, 16385, 4096, 16384, 1023 };
        const int channelsOf[] = { 2, 2, 1, 2, 2, 2 };
        juce::Random random (3);

        for (size_t k = 0; k < std::size (lengths); ++k)
        {
            const int n = lengths[k], numChannels = channelsOf[k];
            juce::AudioBuffer<float> b (numChannels, n);

            for (int ch = 0; ch < numChannels; ++ch)
                for (int i = 0; i < n; ++i)
                {
                    const double phase = juce::MathConstants<double>::twoPi * (110.0 + 50.0 * ch) * i / rate;
                    b.setSample (ch, i, amplitude * (float) std::sin (phase) + 0.05f * amplitude * (random.nextFloat() * 2.0f - 1.0f));
                }

            if (k == 2)
                b.setSample (0, 5000, -std::numeric_limits<float>::infinity());

            if (k == 3)
            {
                b.setSample (0, 17, std::numeric_limits<float>::quiet_NaN());
                b.setSample (1, 2000, std::numeric_limits<float>::infinity());
            }

            // Loud samples within the largest input, whose magnitudes add up beyond it over
            // a run, are taken as they are; a finite one beyond it is limited.
            if (k == 4)
            {
                for (int i = 9000; i < 9600; ++i)
                    b.setSample (i % 2, i, (i % 3 == 0 ? -9.0e4f : 9.9e4f));

                b.setSample (1, 12001, -2.5e5f);
            }

            const auto input = b;
            processBlock (b, 0, n);

            for (int i = 0; i < n; ++i)
            {
                auto finite = [] (float x) { return std::isnan (x) ? 0.0 : std::clamp ((double) x, -1.0e5, 1.0e5); };
                const double l = finite (input.getSample (0, i)), r = numChannels > 1 ? finite (input.getSample (1, i)) : 0.0;

                // The detector's weights as the floats it holds.
                const double weight = 1.0f - 0.9f, keep = 0.9f;
                level = numChannels == 1 ? std::abs (l) * weight + level * keep : std::abs (l + r) * (weight * 0.5) + level * keep;
                envelope = level + (envelope - level) * (level > thr ? attackCoef : releaseCoef);
                const double gain = envelope > thr ? ((envelope - thr) * c.slope + thr) / envelope * outGain : outGain;

                for (int ch = 0; ch < numChannels; ++ch)
                {
                    const double x = ch == 0 ? l : r;
                    ASSERT_NEAR (b.getSample (ch, i), x * gain, 2.0e-6 * std::abs (x * gain) + 1.0e-9)
                        << "channel " << ch << ", sample " << i << ", block " << k << ", attack " << c.attackMs
                        << ", release " << c.releaseMs << ", threshold " << c.thrDb;
                }
            }
        }

        filter->baseClassDeinitialise();
    }
}

INSTANTIATE_TEST_SUITE_P (Forms, CompressorFilterFormTest,
                          ::testing::Values (VectorKernels::fused, VectorKernels::avx, VectorKernels::baseline),
                          [] (const ::testing::TestParamInfo<VectorKernels>& info)
                          { return std::string (nameOf (info.param)); });
