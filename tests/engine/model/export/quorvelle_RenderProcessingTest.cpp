// Tests of the renderer's processing options: normalising, trimming silence, dither, real time.
#include "quorvelle_AudioClipTestHelpers.h"
#include <quorvelle_engine/model/export/quorvelle_Renderer.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_LeafAudioNode.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFormatManager.h>

using namespace quorvelle_engine;

namespace
{
    constexpr double rate = 44100.0;

    /** Silence, then from gateStart to gateEnd a pattern that repeats every four
        samples (+a, -a, +a/2, -a/2 on the left; the same halved on the right), then
        silence again. Its peak is a, its RMS over the gate sqrt(5/16) a on the left.
    */
    class GatedPatternNode  : public LeafAudioNode
    {
    public:
        GatedPatternNode (float amplitude, juce::int64 start, juce::int64 end)
            : a (amplitude), gateStart (start), gateEnd (end) {}

        static float valueAt (float a, juce::int64 gateStart, juce::int64 gateEnd, int channel, juce::int64 n)
        {
            if (n < gateStart || n >= gateEnd)
                return 0.0f;

            static constexpr float pattern[] = { 1.0f, -1.0f, 0.5f, -0.5f };
            return a * pattern[(n - gateStart) % 4] * (channel == 0 ? 1.0f : 0.5f);
        }

        void getAudioNodeProperties (AudioNodeProperties& p) override  { p.hasAudio = true; p.numberOfChannels = 2; }
        void prepareAudioNodeToPlay (const AudioNodePrepareInfo&) override {}
        bool pruneInputs (bool keepAudio, bool) override                { return keepAudio; }
        void prepareForNextBlock (const AudioRenderContext&) override {}

        void renderAdding (const AudioRenderContext& rc) override
        {
            const auto first = (juce::int64) std::llround (rc.streamTime.getStart() * rate);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < rc.numSamples; ++i)
                    rc.audioBuffer->addSample (c, rc.startSample + i, valueAt (a, gateStart, gateEnd, c, first + i));
        }

        float a;
        juce::int64 gateStart, gateEnd;
    };

    class RenderProcessingTest  : public quorvelle_test::EditTest
    {
    protected:
        Renderer::Parameters makeParams (int bits, double seconds)
        {
            Renderer::Parameters p (*edit);
            p.audioFormat = AudioFileFormatManager::getInstance()->formatWav.get();
            p.destFile = temp.folder.getChildFile ("out.wav");
            p.sampleRate = rate;
            p.bitDepth = bits;
            p.blockSize = 512;
            p.time = { 0.0, seconds };
            return p;
        }

        /** Renders the pattern node; false when the render did not complete. */
        bool render (const Renderer::Parameters& p, float amplitude, juce::int64 gateStart, juce::int64 gateEnd)
        {
            Renderer::RenderTask task ("Render", p, std::make_unique<GatedPatternNode> (amplitude, gateStart, gateEnd));

            while (task.runJob() == juce::ThreadPoolJob::jobNeedsRunningAgain) {}

            EXPECT_TRUE (task.getErrorMessage().isEmpty()) << task.getErrorMessage();
            return task.hasCompleted();
        }

        juce::AudioBuffer<float> readResult (const Renderer::Parameters& p)
        {
            return quorvelle_test::readWholeFile (p.destFile);
        }

        quorvelle_test::ScopedTempFolder temp;
    };

    double peakDb (const juce::AudioBuffer<float>& b)
    {
        return juce::Decibels::gainToDecibels ((double) std::max (b.getMagnitude (0, 0, b.getNumSamples()),
                                                                  b.getMagnitude (1, 0, b.getNumSamples())), -200.0);
    }

    double rmsDb (const juce::AudioBuffer<float>& b)
    {
        double sum = 0.0;

        for (int c = 0; c < b.getNumChannels(); ++c)
            for (int i = 0; i < b.getNumSamples(); ++i)
                sum += (double) b.getSample (c, i) * b.getSample (c, i);

        return juce::Decibels::gainToDecibels (std::sqrt (sum / (b.getNumSamples() * b.getNumChannels())), -200.0);
    }
}

//==============================================================================
TEST_F (RenderProcessingTest, NormalisingPutsThePeakOrTheRmsAtTheTarget)
{
    // Over whole pattern periods the mean square of both channels is
    // (1 + 1 + 1/4 + 1/4) / 4 * (1 + 1/4) / 2 = 25/64 of a², so the RMS is 5/8 of the peak.
    const double rmsBelowPeakDb = juce::Decibels::gainToDecibels (5.0 / 8.0);

    struct Case { float amplitude; bool byRms; double peakTarget, rmsTarget, expectedPeak; int bits; };
    const Case cases[] =
    {
        { 0.1f,  false, -1.0, -12.0, -1.0, 32 },
        { 0.9f,  false, -6.0, -12.0, -6.0, 24 },   // quieter than it was
        { 0.01f, false,  0.0, -12.0,  0.0, 16 },
        { 0.1f,  true,  -1.0, -20.0, -20.0 - rmsBelowPeakDb, 32 },   // the RMS target decides
        { 0.1f,  true,  -6.0,  -3.0, -6.0, 32 },                     // the peak target limits it
    };

    for (auto& c : cases)
    {
        auto p = makeParams (c.bits, 0.5);
        p.normalise = true;
        p.adjustBasedOnRMS = c.byRms;
        p.peakLevelDb = c.peakTarget;
        p.rmsLevelDb = c.rmsTarget;

        ASSERT_TRUE (render (p, c.amplitude, 0, (juce::int64) (0.5 * rate)));
        auto b = readResult (p);
        ASSERT_EQ (b.getNumSamples(), (int) (0.5 * rate));
        EXPECT_NEAR (peakDb (b), c.expectedPeak, 0.01) << c.amplitude << " " << c.peakTarget;

        if (c.byRms && c.expectedPeak < c.peakTarget)
        {
            EXPECT_NEAR (rmsDb (b), c.rmsTarget, 0.01);
        }
    }
}

TEST_F (RenderProcessingTest, TrimmingDropsLeadingAndTrailingSilenceOnly)
{
    const float quiet = juce::Decibels::decibelsToGain ((float) Renderer::RenderTask::silenceThresholdDb - 6.0f);

    struct Case { juce::int64 gateStart, gateEnd; float amplitude; int expectedLength; };
    const Case cases[] =
    {
        { 1000, 9000, 0.5f, 8000 },
        { 0, 22050, 0.5f, 22050 },          // nothing to trim
        { 3, 5, 0.5f, 2 },
        { 1000, 9000, quiet, 0 },           // below the threshold it is all silence
    };

    for (auto& c : cases)
    {
        auto p = makeParams (32, 0.5);
        p.trimSilence = true;
        ASSERT_TRUE (render (p, c.amplitude, c.gateStart, c.gateEnd));

        auto b = readResult (p);
        ASSERT_EQ (b.getNumSamples(), c.expectedLength) << c.gateStart;

        for (int ch = 0; ch < b.getNumChannels(); ++ch)
            for (int i = 0; i < b.getNumSamples(); ++i)
                ASSERT_EQ (b.getSample (ch, i),
                           GatedPatternNode::valueAt (c.amplitude, c.gateStart, c.gateEnd, ch, c.gateStart + i));
    }
}

TEST_F (RenderProcessingTest, TrimmingAndNormalisingTogetherScaleWhatIsKept)
{
    auto p = makeParams (32, 0.5);
    p.trimSilence = true;
    p.normalise = true;
    p.peakLevelDb = -3.0;
    ASSERT_TRUE (render (p, 0.2f, 4000, 6000));

    auto b = readResult (p);
    ASSERT_EQ (b.getNumSamples(), 2000);
    EXPECT_NEAR (peakDb (b), -3.0, 0.01);
    EXPECT_NEAR (b.getSample (0, 0), juce::Decibels::decibelsToGain (-3.0f), 1.0e-5f);
}

TEST_F (RenderProcessingTest, DitherOnlyChangesFilesBelowThirtyTwoBits)
{
    // Levels of a quarter of one 16-bit step: without dither each of the pattern's four
    // values is always quantised the same way, so the error depends on the value; dither
    // makes the error the same on average whatever the value.
    const float step16 = 1.0f / 32768.0f;
    const float a = 0.25f * step16;

    auto renderPattern = [&] (int bits, bool dither)
    {
        auto p = makeParams (bits, 0.5);
        p.dither = dither;
        EXPECT_TRUE (render (p, a, 0, (juce::int64) (0.5 * rate)));
        juce::MemoryBlock bytes;
        p.destFile.loadFileAsData (bytes);
        return std::make_pair (readResult (p), bytes);
    };

    /** The spread (largest minus smallest) of the mean errors of the four pattern values,
        in steps.
    */
    auto errorSpread = [&] (const juce::AudioBuffer<float>& b)
    {
        double sums[4] = {};
        int counts[4] = {};

        for (int i = 0; i < b.getNumSamples(); ++i)
        {
            sums[i % 4] += b.getSample (0, i) - GatedPatternNode::valueAt (a, 0, 1 << 30, 0, i);
            ++counts[i % 4];
        }

        double lo = 1.0, hi = -1.0;

        for (int k = 0; k < 4; ++k)
        {
            lo = std::min (lo, sums[k] / counts[k]);
            hi = std::max (hi, sums[k] / counts[k]);
        }

        return (hi - lo) / step16;
    };

    const auto plain = renderPattern (16, false).first;
    const auto dithered = renderPattern (16, true).first;

    EXPECT_GT (errorSpread (plain), 0.4);
    EXPECT_LT (errorSpread (dithered), 0.1);

    for (int i = 0; i < dithered.getNumSamples(); ++i)
        ASSERT_LE (std::abs (dithered.getSample (0, i)), 2.0f * step16) << "dither is one step either way";

    EXPECT_EQ (renderPattern (32, false).second, renderPattern (32, true).second) << "no dither at 32 bits";
}

TEST_F (RenderProcessingTest, ARealTimeRenderTakesAtLeastTheLengthOfItsRange)
{
    auto p = makeParams (24, 0.3);
    p.realTime = true;

    const auto start = juce::Time::getMillisecondCounterHiRes();
    ASSERT_TRUE (render (p, 0.5f, 0, (juce::int64) (0.3 * rate)));
    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;

    // Its last block may start just before 0.3 s.
    EXPECT_GE (elapsed, 300.0 - 1000.0 * Renderer::RenderTask::minimumBlockSize / rate);
    EXPECT_EQ (readResult (p).getNumSamples(), (int) (0.3 * rate));
}
