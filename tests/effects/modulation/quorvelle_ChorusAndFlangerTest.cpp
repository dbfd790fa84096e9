// The chorus and the flanger: the delay each gives, measured on a ramp signal (linear
// interpolation of a ramp is exact, so input minus output is the delay), swept at the
// LFO's rate over the depth; mixes, feedback bounds, mono buffers and bad input.

#include "../quorvelle_EffectTestHelpers.h"
#include "../quorvelle_SignalTestHelpers.h"
#include <quorvelle_effects/modulation/quorvelle_ChorusAudioProcessor.h>
#include <quorvelle_effects/modulation/quorvelle_FlangerAudioProcessor.h>

using namespace quorvelle;
using namespace quorvelle_test;

namespace
{
    // The tests convert between milliseconds and samples with this rate less one, so 1000 / 44099,
    // about 0.0227 ms, counts as one sample.
    constexpr double chorusFlangerRate = 44100.0;
    // The longest ramp here is the 1 Hz chorus case: 3.5 s is 154350 samples, which ends near
    // 0.77. A ramp that passed 1 would meet the flanger's limit and no longer show its delay.
    constexpr float slope = 5.0e-6f;       // the ramp's rise per sample, small enough to stay below 1

    // Takes the value in the parameter's own units. It has to be mapped first, because
    // setValueNotifyingHost expects a normalised value from 0 to 1.
    void set (QuorvelleAudioProcessor& p, int index, float value)
    {
        auto* r = p.getRangedParameter (index);
        r->setValueNotifyingHost (r->convertTo0to1 (value));
    }

    juce::AudioBuffer<float> rampBuffer (int channels, int n)
    {
        juce::AudioBuffer<float> b (channels, n);

        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < n; ++i)
                b.setSample (ch, i, slope * (float) i);

        return b;
    }

    /** The delay in milliseconds at each sample, from a ramp run through with mix 100 %. */
    std::vector<double> delaysMs (juce::AudioProcessor& p, int n, int channel = 0)
    {
        const auto out = runBlocks (p, rampBuffer (2, n), 2);
        std::vector<double> d ((size_t) n);

        // The ramp rises by slope per sample, so the shortfall of the output divided by slope is
        // the delay in samples. A delay of 10 ms is 440.99 samples, seen as a shortfall of about
        // 0.0022. This holds only when the output is purely the delayed signal, with no dry part
        // or feedback.
        for (int i = 0; i < n; ++i)
            d[(size_t) i] = (slope * i - out.getSample (channel, i)) / slope / (chorusFlangerRate - 1.0) * 1000.0;

        return d;
    }

    struct Sweep { double lowest, highest, periodSeconds; };

    /** The extremes of the delay after the first 50 ms, and the mean time between its
        upward crossings of the middle of its range.
    */
    Sweep measureSweep (const std::vector<double>& d)
    {
        // Until the delay line has filled, the output is silence and the computed delay merely
        // climbs with i. The skipped 2205 samples outlast the longest delay swept here, 30 ms.
        const int start = (int) (0.05 * chorusFlangerRate);
        Sweep s { 1.0e9, -1.0e9, 0 };

        for (int i = start; i < (int) d.size(); ++i)
        {
            s.lowest = std::min (s.lowest, d[(size_t) i]);
            s.highest = std::max (s.highest, d[(size_t) i]);
        }

        const double middle = (s.lowest + s.highest) / 2;
        std::vector<double> crossings;

        for (int i = start + 1; i < (int) d.size(); ++i)
        {
            const double a = d[(size_t) i - 1] - middle, b = d[(size_t) i] - middle;

            // Rounding noise near the middle can change sign several times in one pass, so a
            // crossing within 200 samples of the last one is ignored. The shortest period tested,
            // at 11 Hz, is about 4009 samples, so no real crossing is lost. The condition also
            // makes a - b negative, so the division below cannot be by zero.
            if (a < 0 && b >= 0 && (crossings.empty() || i - crossings.back() > 200))
                crossings.push_back (i - 1 + a / (a - b));
        }

        // N crossings enclose N - 1 periods. With fewer than two the period stays 0, which fails
        // the callers' comparison with 1 / hz.
        if (crossings.size() >= 2)
            s.periodSeconds = (crossings.back() - crossings.front()) / chorusFlangerRate / (double) (crossings.size() - 1);

        return s;
    }

    class ModulationTest  : public ::testing::Test
    {
    protected:
        // The fixture builds both scopes before a test body runs and destroys them after it, so
        // processors local to the body live entirely within them.
        ScopedPresetsFolder chorusPresets { "#QChorus" }, flangerPresets { "#QFlanger" };
    };
}

TEST_F (ModulationTest, TheChorusSweepsBetweenHalfAndFullDepthAtItsRate)
{
    struct Case { float delay, depth, hz; int shape; };

    for (auto c : { Case { 10, 20, 2.0f, 0 }, Case { 5, 8, 4.5f, 1 }, Case { 20, 4, 1.0f, 0 } })
    {
        ChorusAudioProcessor chorus;
        set (chorus, ChorusAudioProcessor::delayIndex, c.delay);
        set (chorus, ChorusAudioProcessor::depthIndex, c.depth);
        set (chorus, ChorusAudioProcessor::rateIndex, c.hz);
        set (chorus, ChorusAudioProcessor::mixIndex, 100.0f);
        set (chorus, ChorusAudioProcessor::shapeIndex, (float) c.shape);
        chorus.prepareToPlay (chorusFlangerRate, 512);

        // At least 3.5 periods are run, and never less than 2 s, so several upward crossings
        // remain after the skipped start.
        const auto d = delaysMs (chorus, (int) (chorusFlangerRate * std::max (2.0, 3.5 / c.hz)));
        const auto s = measureSweep (d);
        // The sweep covers the upper half of the depth only: delay 10 with depth 20 moves between
        // 20 and 30 ms.
        EXPECT_NEAR (s.lowest, c.delay + c.depth / 2, 0.01) << c.hz;
        EXPECT_NEAR (s.highest, c.delay + c.depth, 0.01) << c.hz;
        EXPECT_NEAR (s.periodSeconds, 1.0 / c.hz, 0.002) << c.hz;
    }
}

TEST_F (ModulationTest, TheFlangerSweepsAroundItsBaseDelayByItsDepth)
{
    struct Case { float delay, depth, hz; };

    for (auto c : { Case { 5, 100, 3.0f }, Case { 8, 50, 0.7f }, Case { 2, 25, 11.0f } })
    {
        FlangerAudioProcessor flanger;
        set (flanger, FlangerAudioProcessor::delayIndex, c.delay);
        set (flanger, FlangerAudioProcessor::depthIndex, c.depth);
        set (flanger, FlangerAudioProcessor::rateIndex, c.hz);
        set (flanger, FlangerAudioProcessor::mixIndex, 100.0f);
        // Feedback would add earlier output to the signal, and input minus output would no longer
        // be the delay.
        set (flanger, FlangerAudioProcessor::feedbackIndex, 0.0f);
        flanger.prepareToPlay (chorusFlangerRate, 512);

        // Three seconds hold just over two periods of the slowest case, 0.7 Hz, enough for the two
        // crossings a period needs.
        const auto s = measureSweep (delaysMs (flanger, (int) chorusFlangerRate * 3));
        const double oneSample = 1000.0 / (chorusFlangerRate - 1.0);
        // Delay 5 at depth 100 would reach 0 ms, but the shortest delay is one sample. That floor
        // of 0.0227 ms exceeds the tolerance, so the case does test it.
        EXPECT_NEAR (s.lowest, std::max (oneSample, c.delay * (1.0 - c.depth / 100.0)), 0.01) << c.hz;
        EXPECT_NEAR (s.highest, c.delay * (1.0 + c.depth / 100.0), 0.01) << c.hz;
        EXPECT_NEAR (s.periodSeconds, 1.0 / c.hz, 0.002) << c.hz;
    }
}

TEST_F (ModulationTest, FixedDelaysMixesAndMonoBuffers)
{
    // Chorus with depth 0: the delay parameter alone; delay 0 too: one sample.
    for (float delay : { 0.0f, 7.5f })
    {
        ChorusAudioProcessor chorus;
        set (chorus, ChorusAudioProcessor::delayIndex, delay);
        set (chorus, ChorusAudioProcessor::depthIndex, 0.0f);
        set (chorus, ChorusAudioProcessor::mixIndex, 100.0f);
        chorus.prepareToPlay (chorusFlangerRate, 512);
        const auto d = delaysMs (chorus, 8192);
        // Sample 8000 lies far beyond the 331 samples of a 7.5 ms delay, so the line has filled.
        EXPECT_NEAR (d[8000], std::max ((double) delay, 1000.0 / (chorusFlangerRate - 1.0)), 1.0e-3) << delay;
    }

    // Mix 0 passes the input unchanged (the flanger limits it to [-1, 1]).
    ChorusAudioProcessor dryChorus;
    FlangerAudioProcessor dryFlanger;
    set (dryChorus, ChorusAudioProcessor::mixIndex, 0.0f);
    set (dryFlanger, FlangerAudioProcessor::mixIndex, 0.0f);

    for (auto* p : { (juce::AudioProcessor*) &dryChorus, (juce::AudioProcessor*) &dryFlanger })
    {
        p->prepareToPlay (chorusFlangerRate, 512);
        // The amplitude of 1.5 passes full scale, so the flanger's limit shows while the chorus
        // must return the peaks intact.
        const auto input = sineBuffer (2, 4096, 300, chorusFlangerRate, 1.5f);
        const auto out = runBlocks (*p, input, 2);
        const bool limits = p == &dryFlanger;

        for (int i = 0; i < 4096; ++i)
            ASSERT_EQ (out.getSample (0, i), limits ? juce::jlimit (-1.0f, 1.0f, input.getSample (0, i)) : input.getSample (0, i)) << i;
    }

    // A chorus with one input channel leaves the second channel as it was.
    ChorusAudioProcessor mono;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::mono());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    mono.setBusesLayout (layout);
    set (mono, ChorusAudioProcessor::mixIndex, 100.0f);
    mono.prepareToPlay (chorusFlangerRate, 512);
    juce::AudioBuffer<float> b (2, 512);
    juce::MidiBuffer midi;
    // Different constants per channel reveal any leak of the first channel into the second.
    for (int i = 0; i < 512; ++i) { b.setSample (0, i, 0.5f); b.setSample (1, i, 0.0f); }
    mono.processBlock (b, midi);
    EXPECT_EQ (b.getMagnitude (1, 0, 512), 0.0f);
    EXPECT_LT (b.getSample (0, 10), 0.5f);     // still inside the delay: the delayed part is silence
}

TEST_F (ModulationTest, FullFlangerFeedbackStaysBounded)
{
    FlangerAudioProcessor flanger;
    set (flanger, FlangerAudioProcessor::feedbackIndex, 100.0f);
    // Full feedback together with raised gain and a full-scale sine lets the level build up on
    // every pass, so the bound is tested under sustained growth.
    set (flanger, FlangerAudioProcessor::gainIndex, 20.0f);
    set (flanger, FlangerAudioProcessor::mixIndex, 100.0f);
    flanger.prepareToPlay (chorusFlangerRate, 512);
    const auto out = runBlocks (flanger, sineBuffer (2, 44100, 200, chorusFlangerRate, 1.0f), 2);

    for (int ch = 0; ch < 2; ++ch)
        EXPECT_LE (out.getMagnitude (ch, 0, 44100), 1.0f);
}

TEST_F (ModulationTest, InputThatIsNotANumberLeavesNoTrace)
{
    // A chorus of one sample's delay at mix 50 % and a dry flanger: a clean sine comes
    // through whole once the bad block has passed.
    ChorusAudioProcessor chorus;
    FlangerAudioProcessor flanger;
    set (chorus, ChorusAudioProcessor::delayIndex, 0.0f);
    set (chorus, ChorusAudioProcessor::depthIndex, 0.0f);
    set (chorus, ChorusAudioProcessor::mixIndex, 50.0f);
    set (flanger, FlangerAudioProcessor::mixIndex, 0.0f);
    chorus.prepareToPlay (chorusFlangerRate, 512);
    flanger.prepareToPlay (chorusFlangerRate, 512);

    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 1.0e-40f };
    auto input = sineBuffer (2, 44100, 20, chorusFlangerRate);

    for (int i = 0; i < 512; ++i)
        for (int ch = 0; ch < 2; ++ch)
            input.setSample (ch, i, bad[(size_t) (i + ch) % 3]);

    for (auto* p : { (juce::AudioProcessor*) &chorus, (juce::AudioProcessor*) &flanger })
    {
        const auto out = runBlocks (*p, input, 2);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 44100; ++i)
                ASSERT_TRUE (std::isfinite (out.getSample (ch, i))) << ch << ", " << i;

        // The second half second holds ten whole cycles of 20 Hz. At so low a frequency, averaging
        // the sine with a copy one sample late changes its level by far less than 0.01 dB, so the
        // chorus can be held to the same figure as the dry flanger.
        EXPECT_NEAR (toDb (componentLevel (out.getReadPointer (0), 22050, 44100, 20, chorusFlangerRate) / 0.5), 0.0, 0.01);
    }
}
