// The dynamics core on its own: envelope times, hold, coefficients, glides, lookahead,
// the crossfading delay line, the curve drawn for the graph and the ratio texts.

#include <quorvelle_effects/dynamics/quorvelle_DynamicsProcessor.h>
#include <quorvelle_effects/dsp/quorvelle_WideKernels.h>
#include <gtest/gtest.h>
#include <optional>

using namespace quorvelle;

namespace
{
    void prepare (DynamicsProcessor& d, float rate)
    {
        d.sampleRate = rate;
        d.setSampleRate();
    }

    /** Runs a detector of constant level through the core, one sample per block, and gives
        the envelope after each sample.
    */
    std::vector<float> envelopeOfSteps (DynamicsProcessor& d, const std::vector<std::pair<int, float>>& steps)
    {
        std::vector<float> out;
        juce::AudioBuffer<float> audio (1, 1), detector (1, 1);

        for (auto& [count, level] : steps)
            for (int i = 0; i < count; ++i)
            {
                audio.setSample (0, 0, 0.0f);
                detector.setSample (0, 0, level);
                d.processWithDetector (audio, detector);
                out.push_back (d.envelope);
            }

        return out;
    }

    int firstIndex (const std::vector<float>& v, int from, std::function<bool (float)> test)
    {
        for (int i = from; i < (int) v.size(); ++i)
            if (test (v[(size_t) i]))
                return i - from + 1;

        return -1;
    }

    constexpr float steadyRate = 48000.0f;
    constexpr int steadyLength = 48000;

    struct SteadySignal { const char* name; std::function<float (int)> sample; };

    /** Signals for the steady path: a step up, bursts, a sweep, silence, full scale, a
        swell of noise, and loud stretches past full scale between near silence.
    */
    const std::vector<SteadySignal>& steadySignals()
    {
        constexpr float rate = steadyRate;
        constexpr int length = steadyLength;
        constexpr double pi = juce::MathConstants<double>::pi;
        static const std::vector<SteadySignal> signals {
            { "step", [] (int i) { return i < 12000 ? 0.001f : ((i % 2) == 0 ? 0.5f : -0.5f); } },
            { "bursts", [] (int i) { return (i % 2400) < 480 ? 0.8f * (float) std::sin (2.0 * pi * 1000.0 * i / rate) : 0.0f; } },
            { "sweep", [] (int i) { const double t = i / rate; return 0.3f * (float) std::sin (2.0 * pi * (20.0 * t + 0.5 * 20000.0 * t * t)); } },
            { "silence", [] (int) { return 0.0f; } },
            { "full scale", [] (int i) { return (float) std::sin (2.0 * pi * 60.0 * i / rate); } },
            { "noise swell", [] (int i) { return (float) ((juce::Random (i).nextFloat() - 0.5f) * 2.0f * (float) i / length); } },
            { "past full scale", [] (int i) { return (i / 6000) % 2 == 0 ? 4.0f * (float) std::sin (2.0 * pi * 200.0 * i / rate) : 1.0e-9f; } },
        };

        return signals;
    }

    struct SteadySetting
    {
        int mode;
        bool peak;
        float attackMs, releaseMs, kneeDb;
        bool limit;
        float holdMs;

        DynamicsProcessor::Parameters parameters() const
        {
            DynamicsProcessor::Parameters p;
            p.thresholdDb = -24.0f;
            p.ratio = 6.0f;
            p.kneeDb = kneeDb;
            p.peak = peak;
            p.attackMs = attackMs;
            p.releaseMs = releaseMs;
            p.holdMs = holdMs;
            p.limit = limit;
            return p;
        }

        void prepare (DynamicsProcessor& d) const
        {
            d.sampleRate = steadyRate;
            d.setSampleRate();
            d.setMode (mode);
            d.setParameters (parameters());
        }
    };

    const std::vector<SteadySetting>& steadySettings()
    {
        static const std::vector<SteadySetting> settings {
            { 0, false, 50.0f, 500.0f, 0.0f, false, 0.0f },    // the factory program
            { 0, true, 0.1f, 1.0f, 0.0f, false, 0.0f },
            { 0, true, 10.0f, 100.0f, 12.0f, false, 20.0f },
            { 0, true, 1.0f, 50.0f, 0.0f, true, 0.0f },
            { 1, true, 5.0f, 200.0f, 6.0f, false, 0.0f },
            { 1, false, 20.0f, 300.0f, 0.0f, false, 0.0f },
            { 0, false, 0.1f, 1000.0f, 0.0f, false, 500.0f },
        };

        return settings;
    }
}

TEST (DynamicsProcessorTest, AttackAndReleaseReachSixtyThreePercentInHalfTheirTime)
{
    // The envelope's one-pole coefficients are exp(-2 / (time in samples)): a step is 63 %
    // of the way (1 - 1/e) after half the set time.
    struct Case { float rate, attackMs, releaseMs; };
    const Case cases[] = { { 44100.0f, 1.0f, 5.0f }, { 44100.0f, 10.0f, 100.0f }, { 48000.0f, 50.0f, 500.0f },
                           { 96000.0f, 100.0f, 1000.0f }, { 48000.0f, 0.5f, 2.0f } };

    for (auto& c : cases)
    {
        DynamicsProcessor d;
        prepare (d, c.rate);
        DynamicsProcessor::Parameters p;
        p.attackMs = c.attackMs;
        p.releaseMs = c.releaseMs;
        p.peak = true;
        d.setParameters (p);

        const int attackSamples = (int) (c.attackMs * 0.001f * c.rate * 20.0f);
        const int releaseSamples = (int) (c.releaseMs * 0.001f * c.rate * 20.0f);
        const auto env = envelopeOfSteps (d, { { attackSamples, 0.5f }, { releaseSamples, 0.0f } });

        const double expectedAttack = c.attackMs * 0.001 * c.rate / 2.0;
        const double expectedRelease = c.releaseMs * 0.001 * c.rate / 2.0;
        const float rise = 0.5f * (1.0f - std::exp (-1.0f));
        const float fall = 0.5f * std::exp (-1.0f);
        const int attack = firstIndex (env, 0, [&] (float e) { return e >= rise; });
        const int release = firstIndex (env, attackSamples, [&] (float e) { return e <= fall; });

        EXPECT_NEAR (attack, expectedAttack, juce::jmax (1.0, expectedAttack * 0.05)) << c.attackMs;
        EXPECT_NEAR (release, expectedRelease, juce::jmax (1.0, expectedRelease * 0.05)) << c.releaseMs;
        EXPECT_NEAR (env[(size_t) attackSamples - 1], 0.5f, 1.0e-4f);
    }
}

TEST (DynamicsProcessorTest, CoefficientsAndHoldFollowTheRate)
{
    DynamicsProcessor d;
    prepare (d, 44100.0f);
    DynamicsProcessor::Parameters p;
    p.attackMs = 50.0f;
    p.releaseMs = 500.0f;
    d.setParameters (p);

    EXPECT_NEAR (d.attackCoefficient, 0.999093f, 1.0e-6f);
    EXPECT_NEAR (d.releaseCoefficient, 0.999909f, 1.0e-6f);
    EXPECT_NEAR (d.rmsCoefficient, 0.014147f, 1.0e-6f);

    // 10 ms of hold at 48 kHz: the envelope stays for 480 samples after the last rise.
    DynamicsProcessor h;
    prepare (h, 48000.0f);
    p.holdMs = 10.0f;
    p.peak = true;
    p.attackMs = 0.1f;
    h.setParameters (p);

    const auto env = envelopeOfSteps (h, { { 4800, 0.5f }, { 600, 0.0f } });
    const float top = env[4799];

    for (int i = 4800; i < 4800 + 480; ++i)
        ASSERT_EQ (env[(size_t) i], top) << i;

    EXPECT_LT (env[4800 + 480], top);
}

TEST (DynamicsProcessorTest, GlidesRunFourHundredFortyOneSamplesAndTheFirstBlockFadesIn)
{
    DynamicsProcessor d;
    d.rampSeconds = 0.01;
    prepare (d, 44100.0f);
    DynamicsProcessor::Parameters p;
    p.thresholdDb = 0.0f;   // nothing compressed: the output is the output gain's glide
    d.setParameters (p);

    juce::AudioBuffer<float> b (1, 600);

    for (int i = 0; i < 600; ++i)
        b.setSample (0, i, 0.5f);

    d.process (b);

    // From silence to full level in 441 steps: the input and the output gain both glide.
    EXPECT_NEAR (b.getSample (0, 0), 0.5f / (441.0f * 441.0f), 1.0e-7f);
    EXPECT_NEAR (b.getSample (0, 219), 0.5f * (220.0f / 441.0f) * (220.0f / 441.0f), 1.0e-4f);
    EXPECT_NEAR (b.getSample (0, 440), 0.5f, 1.0e-5f);
    EXPECT_NEAR (b.getSample (0, 599), 0.5f, 1.0e-6f);
    EXPECT_FALSE (d.smoothingActive);
}

TEST (DynamicsProcessorTest, LookaheadDelaysTheAudioAndCrossfadesAChangeOverOneBlock)
{
    DynamicsProcessor d;
    d.rampSeconds = 0.0;
    prepare (d, 1000.0f);   // a millisecond per sample
    DynamicsProcessor::Parameters p;
    p.thresholdDb = 0.0f;
    p.lookaheadMs = 3.0f;
    d.setParameters (p);

    auto ramp = [] (int start, int n)
    {
        juce::AudioBuffer<float> b (1, n);

        for (int i = 0; i < n; ++i)
            b.setSample (0, i, 0.001f * (float) (start + i + 1));

        return b;
    };

    auto first = ramp (0, 8);
    d.process (first);

    // The first block crossfades from no delay to 3 samples; the next reads 3 samples late.
    auto second = ramp (8, 8);
    d.process (second);

    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR (second.getSample (0, i), 0.001f * (float) (8 + i + 1 - 3), 1.0e-6f) << i;

    // 3 to 5 samples: one block goes linearly from the old reading to the new one.
    p.lookaheadMs = 5.0f;
    d.setParameters (p);
    auto third = ramp (16, 4);
    d.process (third);

    for (int i = 0; i < 4; ++i)
    {
        const float w = (float) i / 4.0f;
        const float expected = (1.0f - w) * 0.001f * (float) (16 + i + 1 - 3) + w * 0.001f * (float) (16 + i + 1 - 5);
        EXPECT_NEAR (third.getSample (0, i), expected, 1.0e-6f) << i;
    }
}

TEST (DynamicsProcessorTest, LookaheadLinesSizedForTheLargestLookaheadDelayItExactlyAtEveryRate)
{
    // The lines hold the owner's largest lookahead and little more: at that lookahead,
    // after the first block's crossfade, every sample of both channels comes out exactly
    // its whole samples late through blocks shorter and longer than the delay and the
    // line, over many wraps. Levels stay under the 0 dB threshold, so the gain is 1.
    struct Case { float rate, largestMs; };
    const Case cases[] = { { 44100.0f, 10.0f }, { 48000.0f, 10.0f }, { 96000.0f, 10.0f }, { 192000.0f, 10.0f },
                           { 22050.0f, 10.0f }, { 11025.0f, 7.3f }, { 44100.0f, 2.5f }, { 88200.0f, 0.01f },
                           { 44100.0f, 0.0f } };

    for (auto& c : cases)
    {
        DynamicsProcessor d;
        d.rampSeconds = 0.0;
        d.maxLookaheadMs = c.largestMs;
        prepare (d, c.rate);

        DynamicsProcessor::Parameters p;
        p.thresholdDb = 0.0f;
        p.lookaheadMs = c.largestMs;
        d.setParameters (p);

        const int delay = (int) (float) ((double) c.largestMs * 0.001 * (double) c.rate);
        const auto message = "rate " + std::to_string (c.rate) + ", largest " + std::to_string (c.largestMs) + " ms";
        EXPECT_LE (d.lookahead[0].getSize(), delay + 2) << message;

        auto input = [] (int k) { return 1.0e-4f * (float) (k % 997 + 1); };
        const int lengths[] = { 64, 1, 7, juce::jmax (1, delay - 1), juce::jmax (1, delay), delay + 1, 512, 4096, 3, 2 * delay + 5 };
        int done = 0;

        for (int round = 0; round < 4; ++round)
            for (int length : lengths)
            {
                juce::AudioBuffer<float> b (2, length);

                for (int i = 0; i < length; ++i)
                {
                    b.setSample (0, i, input (done + i));
                    b.setSample (1, i, -input (done + i));
                }

                d.process (b);

                if (done > 0)
                    for (int i = 0; i < length; ++i)
                    {
                        const int k = done + i - delay;
                        const float expected = k >= 0 ? input (k) : 0.0f;
                        ASSERT_EQ (b.getSample (0, i), expected) << message << ", sample " << done + i;
                        ASSERT_EQ (b.getSample (1, i), -expected) << message << ", sample " << done + i;
                    }

                done += length;
            }
    }
}

TEST (DynamicsProcessorTest, CrossfadeDelayOfOneSampleBlocksSwitchesAtTheNextBlock)
{
    CrossfadeDelay line;
    line.setSize (16);
    float s = 0.0f;

    for (int i = 1; i <= 6; ++i)
    {
        s = (float) i;
        line.process (&s, 1);
        EXPECT_EQ (s, (float) i);   // no delay yet
    }

    line.setDelay (2.0f);
    s = 7.0f;
    line.process (&s, 1);
    EXPECT_EQ (s, 7.0f);            // the one sample still comes from the old delay
    s = 8.0f;
    line.process (&s, 1);
    EXPECT_EQ (s, 6.0f);            // then two samples late

    CrossfadeDelay empty;           // no buffer: nothing changes
    s = 3.0f;
    empty.process (&s, 1);
    EXPECT_EQ (s, 3.0f);
}

TEST (DynamicsProcessorTest, TheCurveForTheGraphIsTheGainCurveOnASixtyDecibelAxis)
{
    DynamicsProcessor d;
    DynamicsProcessor::Parameters p;
    p.thresholdDb = -20.0f;
    p.ratio = 4.0f;
    d.setParameters (p);

    EXPECT_NEAR (d.getCurvePosition (0.0f), 0.0f, 1.0e-5f);
    EXPECT_NEAR (d.getCurvePosition (1.0f), 0.75f, 1.0e-4f);          // -15 dB
    EXPECT_NEAR (d.getCurvePosition (0.5f), 0.5f, 1.0e-4f);           // -30 dB, below the threshold

    // 6 dB of knee with ratio 2: at the threshold a quarter of the 3 dB reduction at +6 dB.
    p.ratio = 2.0f;
    p.kneeDb = 6.0f;
    d.setParameters (p);
    const float atThreshold = 40.0f / 60.0f;
    EXPECT_NEAR ((d.getCurvePosition (atThreshold) - atThreshold) * 60.0f, -0.75f, 0.01f);

    // An expander with limit on: gain e/T below the threshold, so -40 dB comes out at -60 dB.
    d.setMode (1);
    p.kneeDb = 0.0f;
    p.limit = true;
    d.setParameters (p);
    EXPECT_NEAR (d.getCurvePosition (20.0f / 60.0f), 0.0f, 1.0e-4f);
}

TEST (DynamicsProcessorTest, RatioTextsHaveTwoDecimalsAndReadBack)
{
    const auto toText = getRatioToTextFunction();
    const auto fromText = getTextToRatioFunction();

    EXPECT_EQ (toText (1.0f), "1.00:1");
    EXPECT_EQ (toText (2.345f), "2.35:1");
    EXPECT_EQ (toText (100.0f), "100.00:1");

    struct Case { const char* text; float value; };
    const Case cases[] = { { "10:1", 10.0f }, { "4", 4.0f }, { "-3", 3.0f }, { ":1", 0.0f }, { "2.5:1", 2.5f } };

    for (auto& c : cases)
        EXPECT_FLOAT_EQ (fromText (c.text), c.value) << c.text;
}

TEST (DynamicsProcessorTest, CrossfadeDelayAgreesWithItsWholeHistoryOverManyWrapsAndChanges)
{
    // Each step: the delay set before a block and the block's length. The line is short,
    // so blocks wrap it many times; delays of 0 keep the history a later delay reads.
    struct Step { float delay; int length; };
    const Step steps[] = { { 0, 5 }, { 0, 13 }, { 0, 1 }, { 3, 9 }, { 3, 17 }, { 0, 4 }, { 0, 30 },
                           { 10.7f, 6 }, { 10.7f, 11 }, { 11, 3 }, { 0, 2 }, { 1, 19 }, { 0, 23 }, { 0, 7 } };

    // 40: a line with room for a block beside its delay.
    for (int size : { 1, 2, 11, 12, 40 })
    {
        CrossfadeDelay line;
        line.setSize (size);
        std::vector<float> history;
        float previous = 0.0f;

        // The sample written `whole` steps before the newest, 0 before the first; a line of
        // size samples holds no older sample than size - 1 steps back, and a delay of its
        // whole size comes round to the newest.
        auto at = [&] (float d, int newest)
        {
            const int whole = (int) juce::jlimit (0.0f, (float) size, d) % size;
            const int index = newest - whole;
            return index >= 0 && index < (int) history.size() ? history[(size_t) index] : 0.0f;
        };

        for (auto& step : steps)
        {
            line.setDelay (step.delay);
            const float current = juce::jlimit (0.0f, (float) size, step.delay);
            std::vector<float> block ((size_t) step.length);

            for (int i = 0; i < step.length; ++i)
                block[(size_t) i] = (float) (history.size() + (size_t) i + 1);

            auto out = block;
            line.process (out.data(), step.length);
            const float stepWeight = 1.0f / (float) step.length;
            float oldWeight = 1.0f, newWeight = 0.0f;

            for (int i = 0; i < step.length; ++i)
            {
                history.push_back (block[(size_t) i]);
                const int newest = (int) history.size() - 1;
                const float expected = current == previous ? at (current, newest)
                                                           : at (previous, newest) * oldWeight + at (current, newest) * newWeight;
                oldWeight -= stepWeight;
                newWeight += stepWeight;
                ASSERT_NEAR (out[(size_t) i], expected, 1.0e-4f) << "size " << size << ", delay " << step.delay
                                                                 << ", sample " << newest;
            }

            previous = current;
        }
    }
}

namespace
{
    /** The gain curve in double with std::log and std::exp, from the curve's constants. */
    double exactGain (double e, const DynamicsProcessor::Curve& c, int mode)
    {
        const double logE = e > 0.0 ? std::log (e) : -std::numeric_limits<double>::infinity();
        const double d = logE - c.kneeCentre;

        if (mode == 0)
        {
            if (e >= c.kneeTop)     return std::exp ((logE - c.logThreshold) * c.slope);
            if (e >= c.kneeBottom)  return std::exp (d * d * c.kneeFactor);
            return 1.0;
        }

        if (e >= c.kneeTop)                 return 1.0;
        if (e >= c.kneeBottom && e > 0.0)   return std::exp (d * d * c.kneeFactor);
        if (e <= 0.0)                       return c.slope < 0.0f ? 0.0 : 1.0;
        return std::exp ((c.logThreshold - logE) * c.slope);
    }

    /** Envelope levels from 0 and the denormals through the whole range to far above 1. */
    std::vector<float> envelopeLevels()
    {
        std::vector<float> v { 0.0f, std::numeric_limits<float>::denorm_min(), 1.0e-40f, std::numeric_limits<float>::min(),
                               1.0e-30f, 1.0e-12f, 1.0f, 2.0f, 1.0e10f, 1.0e30f, std::numeric_limits<float>::max() };

        for (int k = 0; k <= 3000; ++k)
            v.push_back (std::pow (10.0f, -8.0f + 8.5f * (float) k / 3000.0f));

        return v;
    }
}

TEST (DynamicsProcessorTest, TheGainCurveIsWithinAHundredthOfADecibelOfTheExactCurveAtEveryLevel)
{
    struct Case { int mode; float thresholdDb, ratio, kneeDb; bool limit; };
    const Case cases[] = { { 0, -30.0f, 2.0f, 0.0f, false }, { 0, -60.0f, 100.0f, 0.0f, false }, { 0, -12.0f, 4.0f, 6.0f, false },
                           { 0, 0.0f, 1.0f, 0.0f, false }, { 0, -40.0f, 3.0f, 60.0f, false }, { 0, -20.0f, 2.0f, 12.0f, true },
                           { 1, -30.0f, 2.0f, 0.0f, false }, { 1, -50.0f, 10.0f, 10.0f, false }, { 1, -20.0f, 1.0f, 0.0f, false },
                           { 1, -10.0f, 2.0f, 0.0f, true }, { 1, -60.0f, 100.0f, 40.0f, false } };
    const auto levels = envelopeLevels();

    for (auto& c : cases)
    {
        const juce::ScopedNoDenormals noDenormals;   // as the processor runs
        DynamicsProcessor d;
        d.setMode (c.mode);
        const auto curve = d.computeCurve (dynamicsDecibelsToGain (c.thresholdDb), c.ratio, c.kneeDb, c.limit);

        std::vector<float> gains (levels.size());
        d.getGains (levels.data(), gains.data(), (int) levels.size(), curve);

        for (size_t i = 0; i < levels.size(); ++i)
        {
            const double exact = exactGain (levels[i], curve, c.mode);
            const float single = d.getGain (levels[i], curve);
            ASSERT_EQ (single, gains[i]) << "the one-sample and four-sample forms agree, level " << levels[i];

            if (exact >= std::numeric_limits<float>::min())
                ASSERT_NEAR (20.0 * std::log10 (gains[i] / exact), 0.0, 0.01)
                    << "mode " << c.mode << ", threshold " << c.thresholdDb << ", ratio " << c.ratio << ", knee "
                    << c.kneeDb << ", level " << levels[i];
            else
                ASSERT_LE (gains[i], std::numeric_limits<float>::min()) << "silence stays silence, level " << levels[i];
        }
    }
}

TEST (DynamicsProcessorTest, BlocksGiveTheCurvesGainAtTheEnvelopeForInputsFromDenormalsToHuge)
{
    // A steady input settles the envelope; every following sample then leaves with the
    // exact curve's gain of that envelope, whether the level is silence, denormal, ordinary
    // or far above full scale. Non-finite samples beside it leave the rest alone.
    const float inputs[] = { 0.0f, 1.0e-42f, 1.0e-9f, 1.0e-3f, 0.03f, 0.5f, 1.0f, 40.0f, 1.0e30f };

    for (const int mode : { 0, 1 })
        for (const float level : inputs)
        {
            DynamicsProcessor d;
            d.sampleRate = 48000.0f;
            d.setSampleRate();
            d.setMode (mode);
            DynamicsProcessor::Parameters p;
            p.thresholdDb = -20.0f;
            p.ratio = 4.0f;
            p.kneeDb = 6.0f;
            p.peak = true;
            p.attackMs = 0.1f;
            p.releaseMs = 1.0f;
            d.setParameters (p);

            juce::AudioBuffer<float> audio (2, 512);

            for (int block = 0; block < 8; ++block)
            {
                for (int i = 0; i < 512; ++i)
                    for (int ch = 0; ch < 2; ++ch)
                        audio.setSample (ch, i, (i % 2 == 0 ? level : -level));

                if (block == 7)
                    audio.setSample (1, 100, std::numeric_limits<float>::quiet_NaN());

                const juce::AudioBuffer<float> detector (audio);
                d.processWithDetector (audio, detector);
            }

            const double exact = exactGain (d.envelope, d.audioCurve, mode);

            for (int i = 400; i < 512; ++i)
            {
                const float out = std::abs (audio.getSample (0, i));
                ASSERT_TRUE (std::isfinite (out));
                ASSERT_TRUE (std::isfinite (audio.getSample (1, i)));

                const double in = (double) (i % 2 == 0 ? level : -level);

                if (std::abs (in * exact) >= 1.0e-30)
                    ASSERT_NEAR (20.0 * std::log10 (out / std::abs (in * exact)), 0.0, 0.01) << "mode " << mode << ", level " << level;
                else
                    ASSERT_LE (out, 1.0e-30f) << "mode " << mode << ", level " << level;
            }

            EXPECT_EQ (audio.getSample (1, 100), 0.0f);
        }
}

TEST (DynamicsProcessorTest, CrossfadeDelayOfManySamplesGivesEachSampleFromItsDelayAgoOverLongBlocks)
{
    // Delays longer than the pieces the line copies at once, in blocks longer than the
    // delay and than the line, over several wraps; blocks without delay that are longer
    // than the line keep the history that the longest delay, and a short crossfade to it,
    // read next.
    struct Step { float delay; int length; };
    const Step steps[] = { { 300, 10 }, { 300, 1000 }, { 300, 513 }, { 700, 5 }, { 700, 2000 }, { 700, 37 },
                           { 999, 7 }, { 999, 1500 }, { 257, 3 }, { 257, 4096 }, { 257, 1 },
                           { 0, 2500 }, { 0, 1001 }, { 0, 999 }, { 999, 3 }, { 999, 998 }, { 999, 999 }, { 999, 4096 },
                           { 0, 4096 }, { 0, 3 }, { 999, 2 }, { 999, 4097 } };
    CrossfadeDelay line;
    line.setSize (1000);
    std::vector<float> history;
    float previous = 0.0f;

    for (auto& step : steps)
    {
        line.setDelay (step.delay);
        std::vector<float> block ((size_t) step.length);

        for (int i = 0; i < step.length; ++i)
            block[(size_t) i] = (float) (history.size() + (size_t) i + 1);

        auto out = block;
        line.process (out.data(), step.length);

        for (int i = 0; i < step.length; ++i)
        {
            history.push_back (block[(size_t) i]);

            // A changed delay crossfades over the block; the steady ones read exactly.
            if (step.delay != previous)
                continue;

            const int index = (int) history.size() - 1 - (int) step.delay;
            ASSERT_EQ (out[(size_t) i], index >= 0 ? history[(size_t) index] : 0.0f) << "delay " << step.delay << ", sample " << i;
        }

        previous = step.delay;
    }
}

TEST (DynamicsProcessorTest, ABlockWhileSettingsGlideGivesWhatOneSampleBlocksGive)
{
    // The threshold, ratio, knee and gains glide while the level lies within the wide knee:
    // each sample has its own curve. A block of 1000 samples takes them in pieces, four
    // curves at a time; blocks of one sample take each on its own. Both must agree, with
    // and without the soft clip (its clip level gliding too).
    for (const int mode : { 0, 1, 2, 3 })
    {
        DynamicsProcessor whole, single;
        DynamicsProcessor::Parameters p;
        p.thresholdDb = -10.0f;
        p.ratio = 2.0f;
        p.kneeDb = 24.0f;
        p.peak = true;
        p.softClip = mode >= 2;
        p.clipThresholdDb = -6.0f;

        for (auto* d : { &whole, &single })
        {
            d->sampleRate = 48000.0f;
            d->setSampleRate();
            d->setMode (mode % 2);
            d->setParameters (p);
        }

        juce::AudioBuffer<float> a (2, 1000), b (2, 1000);
        juce::Random random (3);

        for (int i = 0; i < 1000; ++i)
            for (int ch = 0; ch < 2; ++ch)
                a.setSample (ch, i, (random.nextFloat() - 0.5f) * (i < 500 ? 1.6f : 0.2f));

        b.makeCopyOf (a);
        p.thresholdDb = -25.0f;
        p.ratio = 8.0f;
        p.kneeDb = 30.0f;
        p.inputGainDb = 3.0f;
        p.outputGainDb = -2.0f;
        p.clipThresholdDb = -18.0f;

        for (auto* d : { &whole, &single })
            d->setParameters (p);

        ASSERT_TRUE (whole.smoothingActive);
        const juce::AudioBuffer<float> wholeDetector (a);
        whole.processWithDetector (a, wholeDetector);

        for (int i = 0; i < 1000; ++i)
        {
            float* pointers[] = { b.getWritePointer (0, i), b.getWritePointer (1, i) };
            juce::AudioBuffer<float> one (pointers, 2, 1);
            const juce::AudioBuffer<float> detector (one);
            single.processWithDetector (one, detector);
        }

        // While the glides run (10 ms, 480 samples) both give the same samples; after them
        // the long block takes most gains from straight lines, within 0.05 dB of each own.
        constexpr int glide = 480;

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 1000; ++i)
            {
                if (i < glide)
                {
                    ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i)) << "mode " << mode << ", channel " << ch << ", sample " << i;
                }
                else
                {
                    ASSERT_NEAR (a.getSample (ch, i), b.getSample (ch, i), std::abs (b.getSample (ch, i)) * 0.0058f + 1.0e-9f)
                        << "mode " << mode << ", channel " << ch << ", sample " << i;
                }
            }

        EXPECT_FALSE (whole.smoothingActive);
    }
}

TEST (DynamicsProcessorTest, TheLatencyLinesTakenPieceByPieceGiveWhatTheyGiveAfterTheWholeBlock)
{
    // Each step: a block's length and the lookahead and threshold set before it. A new
    // lookahead changes the lines' delay (the block then goes through them after the core),
    // the whole latency as lookahead leaves them nothing to do, a new threshold glides, and
    // blocks longer than the detector's copy go in pieces of it. A mono block moves the
    // first line only, so that the two lines reach their ends at different samples after.
    struct Step { int length; float lookaheadMs, thresholdDb; int channels = 2; };
    const Step steps[] = { { 512, 0, -30 }, { 512, 0, -30 }, { 16384, 0, -30 }, { 37, 0, -24 }, { 333, 0, -24, 1 },
                           { 700, 0, -24 }, { 700, 2.5f, -24 }, { 5000, 2.5f, -24 }, { 300, 10, -24 }, { 300, 10, -30 },
                           { 1000, 0, -30 }, { 1, 0, -30 }, { 4096, 0, -30 } };
    constexpr double rate = 48000.0;
    constexpr float most = 10.0f;

    struct Effect { DynamicsProcessor core; LatencyCompensation latency; };
    Effect whole, pieces;

    for (auto* e : { &whole, &pieces })
    {
        e->core.maxLookaheadMs = most;
        e->core.sampleRate = (float) rate;
        e->core.setSampleRate();
        e->latency.prepare (rate, most);
    }

    juce::Random random (5);
    int t = 0, blocksInPieces = 0;

    for (size_t k = 0; k < std::size (steps); ++k)
    {
        const auto& step = steps[k];
        DynamicsProcessor::Parameters p;
        p.thresholdDb = step.thresholdDb;
        p.ratio = 4.0f;
        p.attackMs = 2.0f;
        p.releaseMs = 80.0f;
        p.lookaheadMs = step.lookaheadMs;

        // Loud and quiet stretches of a tone with a little noise.
        juce::AudioBuffer<float> a (step.channels, step.length);

        for (int i = 0; i < step.length; ++i, ++t)
            for (int ch = 0; ch < step.channels; ++ch)
                a.setSample (ch, i, (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * t / rate + ch)
                                      * ((t / 3000) % 2 == 0 ? 0.7f : 0.03f) + (random.nextFloat() - 0.5f) * 0.01f);

        juce::AudioBuffer<float> b;
        b.makeCopyOf (a);

        // The second block meters its output: the lines delay by as much as the first left.
        const bool metering = k == 1;

        for (auto* e : { &whole, &pieces })
        {
            e->core.meteringEnabled = metering;
            e->core.setParameters (p);
        }

        whole.core.process (a);
        whole.latency.process (a, step.channels, step.length, rate, most, whole.core.lookahead[0]);

        auto* lines = pieces.latency.linesForPieces (rate, most, pieces.core.lookahead[0]);
        pieces.core.process (b, lines);

        if (lines == nullptr)
            pieces.latency.process (b, step.channels, step.length, rate, most, pieces.core.lookahead[0]);
        else
            ++blocksInPieces;

        for (int ch = 0; ch < step.channels; ++ch)
            for (int i = 0; i < step.length; ++i)
                ASSERT_EQ (b.getSample (ch, i), a.getSample (ch, i)) << "block " << k << ", channel " << ch << ", sample " << i;

        if (metering)
        {
            // The output meter takes the audio before the lines, as after the whole block.
            EXPECT_GT (whole.core.outputMeter.getLevel(), -40.0f);
            EXPECT_EQ (pieces.core.outputMeter.getLevel(), whole.core.outputMeter.getLevel());
        }
    }

    // The blocks after the first, after a change of lookahead and with a lookahead short
    // of the latency.
    EXPECT_EQ (blocksInPieces, 8);
}

TEST (DynamicsProcessorTest, SteadyBlocksGiveEachSampleWithinATenthOfADecibelOfItsOwnGain)
{
    // Long steady blocks take most gains from straight lines between whole groups; blocks
    // of one sample work out every gain. On a table of signals and settings the two must
    // agree within 0.1 dB at every sample, and the envelope (which sets the attack and
    // release times) must be the same, so both follow it sample by sample.
    ScopedBaselineKernels baseline;
    constexpr int length = steadyLength;

    for (auto& signal : steadySignals())
        for (auto& s : steadySettings())
        {
            DynamicsProcessor whole, single;

            for (auto* d : { &whole, &single })
                s.prepare (*d);

            juce::AudioBuffer<float> input (2, length);

            for (int i = 0; i < length; ++i)
            {
                input.setSample (0, i, signal.sample (i));
                input.setSample (1, i, 0.5f * signal.sample (i));
            }

            juce::AudioBuffer<float> a (input), b (input);

            for (int start = 0; start < length; start += 512)
            {
                juce::AudioBuffer<float> block (a.getArrayOfWritePointers(), 2, start, juce::jmin (512, length - start));
                const juce::AudioBuffer<float> detector (block);
                whole.processWithDetector (block, detector);
            }

            for (int i = 0; i < length; ++i)
            {
                float* pointers[] = { b.getWritePointer (0, i), b.getWritePointer (1, i) };
                juce::AudioBuffer<float> one (pointers, 2, 1);
                const juce::AudioBuffer<float> detector (one);
                single.processWithDetector (one, detector);
            }

            EXPECT_EQ (whole.envelope, single.envelope) << signal.name;
            double worst = 0.0;

            for (int i = 0; i < length; ++i)
            {
                const double x = std::abs ((double) input.getSample (0, i));

                if (x < 1.0e-6)
                    continue;

                const double ga = std::abs ((double) a.getSample (0, i)) / x, gb = std::abs ((double) b.getSample (0, i)) / x;
                ASSERT_GT (gb, 0.0) << signal.name;
                worst = std::max (worst, std::abs (20.0 * std::log10 (ga / gb)));
            }

            EXPECT_LT (worst, 0.1) << signal.name << ", mode " << s.mode << ", peak " << s.peak << ", attack " << s.attackMs;
        }
}

TEST (DynamicsProcessorTest, TheEnvelopeEightSamplesAtATimeIsWithinAThousandthOfADecibelOfTheEnvelopeSampleBySample)
{
    // Where the processor has the wide kernels, groups of eight levels go through the mean
    // square and the envelope as running sums; where the branch changes after a long run,
    // the next group starts at the change (a tone's ripple in the mean square crosses the
    // envelope every dozen samples or so), and otherwise single steps finish the group.
    // Both round: the single steps of a 500 ms release stall up to about
    // 1e-5 short of a steady level, the sums a little apart from them. On every signal and
    // setting, in blocks of several lengths (whole groups, groups and a rest, shorter than
    // a group), the envelope and the mean square after each block must be within 1e-4 of
    // their single steps (below 0.001 dB), or both below 1e-7; the output within 0.001 dB.
    // Not numbers and infinities in the input are dropped on both paths alike.
    if (! processorHasWideKernels())
        GTEST_SKIP() << "this processor has no AVX2 and FMA";

    constexpr int length = steadyLength;
    const int blockLengths[] = { 8, 13, 512, 5, 64, 29 };
    auto signals = steadySignals();
    signals.push_back ({ "not numbers", [] (int i)
        {
            if (i % 5000 == 17)
                return std::numeric_limits<float>::quiet_NaN();

            if (i % 7000 == 3)
                return -std::numeric_limits<float>::infinity();

            return 0.5f * (float) std::sin (0.01 * i);
        } });
    signals.push_back ({ "two tones", [] (int i)
        {
            const double t = i / (double) steadyRate;
            return (float) (0.2 * std::sin (juce::MathConstants<double>::twoPi * 517.0 * t)
                              + 0.1 * std::sin (juce::MathConstants<double>::twoPi * 1034.0 * t));
        } });

    auto close = [] (float a, float b)
    {
        return (std::abs (a) < 1.0e-7f && std::abs (b) < 1.0e-7f) || std::abs (a - b) <= 1.0e-4f * std::max (std::abs (a), std::abs (b));
    };

    int eightAtATime = 0;

    for (auto& signal : signals)
        for (auto& s : steadySettings())
        {
            DynamicsProcessor wide, exact;
            s.prepare (wide);
            {
                ScopedBaselineKernels baseline;
                s.prepare (exact);
            }

            juce::AudioBuffer<float> a (2, length);

            for (int i = 0; i < length; ++i)
            {
                a.setSample (0, i, signal.sample (i));
                a.setSample (1, i, -0.7f * signal.sample (i));
            }

            juce::AudioBuffer<float> b (a);
            int worstBlock = -1;
            double worstDb = 0.0;

            for (int start = 0, k = 0; start < length; ++k)
            {
                const int m = juce::jmin (blockLengths[k % 6], length - start);
                juce::AudioBuffer<float> blockA (a.getArrayOfWritePointers(), 2, start, m), blockB (b.getArrayOfWritePointers(), 2, start, m);
                wide.process (blockA);
                {
                    ScopedBaselineKernels baseline;
                    exact.process (blockB);
                }

                if (worstBlock < 0 && ! (close (wide.envelope, exact.envelope) && close (wide.rmsState, exact.rmsState)))
                    worstBlock = start;

                for (int ch = 0; ch < 2; ++ch)
                    for (int i = start; i < start + m; ++i)
                    {
                        const float x = a.getSample (ch, i), y = b.getSample (ch, i);
                        ASSERT_TRUE (std::isfinite (x)) << signal.name;

                        if (std::abs (y) > 1.0e-6f)
                            worstDb = std::max (worstDb, std::abs (20.0 * std::log10 ((double) x / (double) y)));
                        else
                            ASSERT_LT (std::abs (x), 2.0e-6f) << signal.name;
                    }

                if (m >= 8 && wide.envelope != exact.envelope)
                    ++eightAtATime;

                start += m;
            }

            EXPECT_EQ (worstBlock, -1) << signal.name << ", mode " << s.mode << ", peak " << s.peak << ", attack " << s.attackMs;
            EXPECT_LT (worstDb, 0.001) << signal.name << ", mode " << s.mode << ", peak " << s.peak << ", attack " << s.attackMs;
        }

    // The running sums were taken (they round apart from the single steps somewhere).
    EXPECT_GT (eightAtATime, 0);
}

TEST (DynamicsProcessorTest, TheEnvelopeEightSamplesAtATimeFollowsAttackReleaseAndDetectionChangedBetweenBlocks)
{
    // One processor through all the settings in turn, a new one every 512 samples (the
    // attack, release, hold and detection change at once; the curve glides): the running
    // sums must take each block's own attack and release, as the single steps do. Sums
    // kept from the settings before would leave the envelope far from the single steps
    // (the attacks differ by up to 500 times).
    if (! processorHasWideKernels())
        GTEST_SKIP() << "this processor has no AVX2 and FMA";

    const auto& settings = steadySettings();
    const auto& signals = steadySignals();

    auto close = [] (float a, float b)
    {
        return (std::abs (a) < 1.0e-7f && std::abs (b) < 1.0e-7f) || std::abs (a - b) <= 1.0e-4f * std::max (std::abs (a), std::abs (b));
    };

    for (auto& signal : signals)
    {
        DynamicsProcessor wide, exact;
        settings[0].prepare (wide);
        {
            ScopedBaselineKernels baseline;
            settings[0].prepare (exact);
        }

        juce::AudioBuffer<float> a (2, steadyLength);

        for (int i = 0; i < steadyLength; ++i)
        {
            a.setSample (0, i, signal.sample (i));
            a.setSample (1, i, 0.3f * signal.sample (i));
        }

        juce::AudioBuffer<float> b (a);

        for (int start = 0, k = 0; start < steadyLength; start += 512, ++k)
        {
            const auto& setting = settings[(size_t) k % settings.size()];
            const int m = juce::jmin (512, steadyLength - start);
            juce::AudioBuffer<float> blockA (a.getArrayOfWritePointers(), 2, start, m), blockB (b.getArrayOfWritePointers(), 2, start, m);

            for (auto* d : { &wide, &exact })
            {
                if (d->mode != setting.mode)
                    d->setMode (setting.mode);

                d->setParameters (setting.parameters());
            }

            wide.process (blockA);
            {
                ScopedBaselineKernels baseline;
                exact.process (blockB);
            }

            ASSERT_TRUE (close (wide.envelope, exact.envelope) && close (wide.rmsState, exact.rmsState))
                << signal.name << ", block " << k << ": envelope " << wide.envelope << " against " << exact.envelope
                << ", mean square " << wide.rmsState << " against " << exact.rmsState;
        }
    }
}

TEST (DynamicsProcessorTest, SteadyGroupsOfEightLieOnTheLineFromTheGainBeforeToTheirLastGain)
{
    // With the glides over, a steady block goes in groups of eight from its start; in a
    // group whose envelope moves little, the first seven gains lie evenly on the line from
    // the gain before the group to the group's own last gain, in order. Audio of 1 shows
    // each gain as it is; a detector that falls slowly under the 0.1 ms attack and 50 ms
    // release makes every line slope, and a loud burst in the middle breaks the groups it
    // touches, whose gains are each worked out.
    DynamicsProcessor d;
    d.rampSeconds = 0.0;
    prepare (d, 48000.0f);
    DynamicsProcessor::Parameters p;
    p.thresholdDb = -40.0f;
    p.ratio = 4.0f;
    p.attackMs = 0.1f;
    p.releaseMs = 50.0f;
    p.peak = true;
    d.setParameters (p);

    constexpr int n = 512;
    juce::AudioBuffer<float> audio (2, n), detector (2, n);

    auto run = [&] (float from)
    {
        for (int i = 0; i < n; ++i)
            for (int ch = 0; ch < 2; ++ch)
            {
                audio.setSample (ch, i, 1.0f);
                detector.setSample (ch, i, (i >= 300 && i < 304) ? 0.9f : from * std::pow (0.9995f, (float) i));
            }

        d.processWithDetector (audio, detector);
    };

    run (0.5f);
    ASSERT_FALSE (d.smoothingActive);
    run (0.5f);

    int sloping = 0, broken = 0;

    for (int g = 1; g < n / 8; ++g)
    {
        const float before = audio.getSample (0, 8 * g - 1), last = audio.getSample (0, 8 * g + 7);
        const float step = (last - before) * (1.0f / 8.0f);
        bool onTheLine = true;

        for (int i = 0; i < 7; ++i)
            onTheLine = onTheLine && audio.getSample (0, 8 * g + i) == before + step * (float) (i + 1);

        if (8 * g + 7 < 300 || 8 * g > 320)
        {
            EXPECT_TRUE (onTheLine) << "group " << g;
            sloping += step != 0.0f ? 1 : 0;
        }
        else
        {
            broken += onTheLine ? 0 : 1;
        }

        for (int i = 0; i < 8; ++i)
            ASSERT_EQ (audio.getSample (1, 8 * g + i), audio.getSample (0, 8 * g + i)) << "group " << g << ", sample " << i;
    }

    EXPECT_GT (sloping, 50);
    EXPECT_GT (broken, 0);
}

TEST (DynamicsProcessorTest, TheEnvelopeWithItsGroupsAsLanesGivesWhatTheSingleStepsGive)
{
    // Without a hold, and with an attack of about 2 ms or longer, whole blocks of 64 levels
    // go through the mean square and the envelope with each group of eight in a lane of its
    // own, from guessed starts that are then put right. Against the single steps, on each signal and setting, in blocks from 1 sample
    // to 16384 (whole blocks of 64, blocks and a rest, shorter than a group): the envelope
    // and the mean square after each block within 1e-4 of theirs (or both below 1e-7), and
    // the gains of a steady audio within 0.001 dB of theirs at every sample.
    if (! processorHasWideKernels())
        GTEST_SKIP() << "this processor has no AVX2 and FMA";

    constexpr float rate = 44100.0f;
    constexpr int length = 3 * 16384 + 1000;
    constexpr double twoPi = juce::MathConstants<double>::twoPi;
    const int blockLengths[] = { 16384, 64, 1, 256, 200, 7, 1000, 333 };

    struct Signal { const char* name; std::function<float (int, int)> sample; };
    const Signal signals[] {
        { "tones and a little noise", [] (int ch, int i)
            {
                const double frequency = ch == 0 ? 147.0 : 2.0 * 147.0 * 1.06;
                return 0.2f * (float) std::sin (twoPi * frequency * i / rate) + 0.01f * (juce::Random (i * 2 + ch).nextFloat() - 0.5f);
            } },
        { "noise", [] (int ch, int i) { return juce::Random (i * 2 + ch).nextFloat() - 0.5f; } },
        { "steps", [] (int, int i)
            {
                const float levels[] = { 0.5f, 0.01f, 0.9f, 3.0e-5f, 0.0f, 0.3f };
                return levels[(i / 3001) % 6] * ((i % 2) == 0 ? 1.0f : -1.0f);
            } },
        { "silence, then a tone", [] (int, int i) { return i < 20000 ? 0.0f : 0.4f * (float) std::sin (twoPi * 440.0 * i / rate); } },
        { "not numbers", [] (int, int i)
            {
                if (i % 4999 == 17)
                    return std::numeric_limits<float>::quiet_NaN();

                if (i % 7001 == 3)
                    return std::numeric_limits<float>::infinity();

                return 0.5f * (float) std::sin (0.01 * i);
            } },
        { "past full scale", [] (int, int i) { return 3.0f * (float) std::sin (twoPi * 200.0 * i / rate); } },
    };

    // The attacks under about 2 ms take the groups of eight as before; the last setting, an
    // expander far below its threshold, shows the envelope's error where a 1 ms release
    // makes it fall many times over within a block, as its gain goes with the envelope cubed.
    struct Setting { int mode; bool peak; float attackMs, releaseMs, thresholdDb; };
    const Setting settings[] { { 0, false, 50.0f, 500.0f, -30.0f }, { 0, true, 0.1f, 1.0f, -30.0f }, { 0, false, 1.0f, 20.0f, -30.0f },
                               { 0, true, 5.0f, 100.0f, -30.0f }, { 1, false, 20.0f, 300.0f, -30.0f }, { 1, true, 20.0f, 1.0f, -80.0f } };

    auto close = [] (float a, float b)
    {
        return (std::abs (a) < 1.0e-7f && std::abs (b) < 1.0e-7f) || std::abs (a - b) <= 1.0e-4f * std::max (std::abs (a), std::abs (b));
    };

    for (const auto& signal : signals)
        for (const auto& s : settings)
        {
            DynamicsProcessor lanes, steps;
            DynamicsProcessor::Parameters p;
            p.thresholdDb = s.thresholdDb;
            p.ratio = 4.0f;
            p.peak = s.peak;
            p.attackMs = s.attackMs;
            p.releaseMs = s.releaseMs;

            for (auto* d : { &lanes, &steps })
            {
                d->rampSeconds = 0.0;
                prepare (*d, rate);
                d->setMode (s.mode);
                d->setParameters (p);
            }

            juce::AudioBuffer<float> detector (2, length), a (2, length), b (2, length);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < length; ++i)
                {
                    detector.setSample (ch, i, signal.sample (ch, i));
                    a.setSample (ch, i, 0.5f);
                    b.setSample (ch, i, 0.5f);
                }

            const std::string where = std::string (signal.name) + ", mode " + std::to_string (s.mode) + ", peak "
                                        + std::to_string (s.peak) + ", attack " + std::to_string (s.attackMs);

            for (int start = 0, k = 0; start < length; ++k)
            {
                const int m = juce::jmin (blockLengths[k % 8], length - start);
                juce::AudioBuffer<float> blockA (a.getArrayOfWritePointers(), 2, start, m), blockB (b.getArrayOfWritePointers(), 2, start, m);
                const juce::AudioBuffer<float> levels (detector.getArrayOfWritePointers(), 2, start, m);
                lanes.processWithDetector (blockA, levels);
                {
                    ScopedBaselineKernels baseline;
                    steps.processWithDetector (blockB, levels);
                }

                ASSERT_TRUE (close (lanes.envelope, steps.envelope) && close (lanes.rmsState, steps.rmsState))
                    << where << ", block at " << start << ": envelope " << lanes.envelope << " against " << steps.envelope
                    << ", mean square " << lanes.rmsState << " against " << steps.rmsState;

                for (int i = start; i < start + m; ++i)
                {
                    const float x = a.getSample (0, i), y = b.getSample (0, i);
                    ASSERT_EQ (x, a.getSample (1, i)) << where << ", sample " << i;

                    if (y > 1.0e-6f)
                        ASSERT_LT (std::abs (20.0 * std::log10 ((double) x / (double) y)), 0.001) << where << ", sample " << i;
                    else
                        ASSERT_LT (std::abs (x), 2.0e-6f) << where << ", sample " << i;
                }

                start += m;
            }
        }
}

TEST (DynamicsProcessorTest, SteadyBlocksApplyTheInputGainAndTheGainAsTwoProductsWithEachNonFiniteResultSilenced)
{
    // Under a silent detector the gain holds at the curve's gain for an envelope of 0. Each
    // sample then goes out as (x times the input gain, 0 where that is not finite) times the
    // gain, 0 where that is not finite, clamped to +-1 under the hard clip: to the bit, for
    // samples from denormals past the float range and those that are not finite, at input
    // gains of 1 and others, on the processor's kernels and on the baseline ones, in a block
    // whose length leaves a last group of fewer than eight. (A zero's sign is not compared:
    // the baseline kernels' last samples give a hard-clipped -0 as +0.)
    const float samples[] = { 0.5f, -0.25f, 1.0e-40f, -1.0e-40f, 0.0f, -0.0f, 3.0e37f, -3.0e38f,
                              std::numeric_limits<float>::max(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(), 1.7f, -0.9f, 2.0e-20f };
    struct Case { float inputDb, outputDb; bool hardClip; };
    const Case cases[] = { { 0.0f, 0.0f, false }, { 0.0f, 6.0f, false }, { 20.0f, 0.0f, false }, { -20.0f, 12.0f, false },
                           { 0.0f, 3.0f, true }, { 14.0f, -3.0f, true } };
    constexpr int length = 4099;

    for (bool baseline : { false, true })
        for (const auto& k : cases)
        {
            std::optional<ScopedBaselineKernels> heldOff;

            if (baseline)
                heldOff.emplace();

            DynamicsProcessor d;
            prepare (d, 48000.0f);
            DynamicsProcessor::Parameters p;
            p.thresholdDb = -30.0f;
            p.ratio = 2.0f;
            p.inputGainDb = k.inputDb;
            p.outputGainDb = k.outputDb;
            p.softClip = k.hardClip;
            p.clipThresholdDb = 0.0f;
            d.setParameters (p);

            // The glides run out first.
            juce::AudioBuffer<float> silence (2, 2048);
            silence.clear();
            d.processWithDetector (silence, silence);
            ASSERT_EQ (d.envelope, 0.0f);

            juce::AudioBuffer<float> audio (2, length), detector (2, length);
            detector.clear();

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < length; ++i)
                    audio.setSample (ch, i, samples[(size_t) (i + 7 * ch) % std::size (samples)]);

            const auto in = audio;
            d.processWithDetector (audio, detector);

            const float gIn = dynamicsDecibelsToGain (k.inputDb);
            float g = d.getGain (0.0f, d.audioCurve) * dynamicsDecibelsToGain (k.outputDb);

            if (! std::isfinite (g))
                g = 0.0f;

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < length; ++i)
                {
                    float x = in.getSample (ch, i) * gIn;

                    if (! std::isfinite (x))
                        x = 0.0f;

                    x *= g;

                    if (! std::isfinite (x))
                        x = 0.0f;

                    if (k.hardClip)
                        x = juce::jlimit (-1.0f, 1.0f, x);

                    ASSERT_EQ (audio.getSample (ch, i), x)
                        << (baseline ? "baseline" : "wide") << ", input " << k.inputDb << " dB, output " << k.outputDb
                        << " dB, clip " << k.hardClip << ", channel " << ch << ", sample " << i << ": " << in.getSample (ch, i);
                }
        }
}
