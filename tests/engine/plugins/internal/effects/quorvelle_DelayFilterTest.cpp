// The delay: echo positions and feedback, the equal-power mix, length changes and limits,
// channels and texts.
#include "quorvelle_EffectTestHelpers.h"
#include <quorvelle_engine/plugins/internal/effects/quorvelle_DelayFilter.h>

using namespace quorvelle_engine;
using namespace quorvelle_test;

namespace
{
    // Feeds a unit impulse into the delay and reads the echoes back as sample positions and
    // levels, so timing, feedback and mix can each be checked against plain arithmetic. The tests
    // share one path: make the filter, set its length and parameters, prepare it at a chosen rate,
    // then play blocks through it. The impulse helper returns the processed buffer, and the peak
    // helper turns that into a list of positions. Other tests change the length between two runs
    // or reset the filter, relying on the delay lines keeping their content from one call to the
    // next.
    class DelayFilterTest  : public EffectTest
    {
    protected:
        DelayFilter& delay()    { return static_cast<DelayFilter&> (*filter); }

        /** An impulse at sample 0 followed by silence, played in blocks. */
        juce::AudioBuffer<float> playImpulse (int channels, int length)
        {
            juce::AudioBuffer<float> b (channels, length);
            b.clear();

            for (int c = 0; c < channels; ++c)
                b.setSample (c, 0, 1.0f);

            processInBlocks (b);
            return b;
        }

        /** The positions of the samples above a level, in order. */
        static juce::Array<int> peaks (const juce::AudioBuffer<float>& b, int channel, float level = 1.0e-6f)
        {
            // The comparison is strict and uses the magnitude, so inverted echoes count too, while
            // a sample exactly at the level does not.
            juce::Array<int> p;

            for (int i = 0; i < b.getNumSamples(); ++i)
                if (std::abs (b.getSample (channel, i)) > level)
                    p.add (i);

            return p;
        }
    };
}

TEST_F (DelayFilterTest, EchoesComeEveryDelayLengthTimesTheFeedback)
{
    struct Case { int lengthMs; float feedbackDb, mix; double rate; int blockSize; };
    const Case cases[] =
    {
        { 150, -6.0f,  0.3f, 44100.0, 512 },   // the defaults: 6615 samples
        { 10,  -3.0f,  0.5f, 48000.0, 128 },
        { 333, -12.0f, 0.8f, 8000.0,  100 },
        { 1,   -1.0f,  0.5f, 192000.0, 64 },
    };

    for (const auto& c : cases)
    {
        auto& d = make<DelayFilter> ("delay");
        d.length = c.lengthMs;
        d.feedbackParameter->setParameter (c.feedbackDb, false);
        d.mixParameter->setParameter (c.mix, false);
        prepare (c.rate, c.blockSize);

        // The 10 extra samples keep the fourth echo, at 4 * L, inside the buffer.
        const int L = (int) (c.rate * 0.001 * c.lengthMs);
        auto out = playImpulse (2, 4 * L + 10);

        // Equal power: the squares of the two gains add up to 1, so a mix of 0.5 gives about 0.707
        // for both wet and dry.
        const double wet = std::sin (c.mix * juce::MathConstants<double>::halfPi);
        const double dry = std::sin ((1.0 - c.mix) * juce::MathConstants<double>::halfPi);
        const double fb = std::pow (10.0, c.feedbackDb / 20.0);

        for (int ch = 0; ch < 2; ++ch)
        {
            // The whole list must match, so a stray sample above 1e-6 fails as well as a missing
            // echo. The faintest echo expected, the fourth at -12 dB and a mix of 0.8, is still
            // about 0.95 * 0.25^3 = 0.015.
            EXPECT_EQ (peaks (out, ch), juce::Array<int> ({ 0, L, 2 * L, 3 * L, 4 * L })) << c.lengthMs << " ms";
            EXPECT_NEAR (out.getSample (ch, 0), dry, 1.0e-6);

            // The first echo has not been through the feedback yet, hence the power k - 1: at -6
            // dB the second is about half the first.
            for (int k = 1; k <= 4; ++k)
                EXPECT_NEAR (out.getSample (ch, k * L), wet * std::pow (fb, k - 1), 1.0e-5) << k;
        }

        filter->baseClassDeinitialise();
    }
}

TEST_F (DelayFilterTest, MixAndFeedbackEnds)
{
    struct Case { float mix, feedbackDb; int expectedEchoes; bool dryKept; };
    // The third case pins the bottom of the feedback range as off: -30 dB taken as a plain gain of
    // 0.032 would leave a second echo near 0.022, far above the peak level, yet one echo is
    // expected.
    const Case cases[] = { { 0.0f, -6.0f, 0, true }, { 1.0f, -6.0f, 4, false }, { 0.5f, -30.0f, 1, true }, { 0.5f, 0.0f, 4, true } };

    for (const auto& c : cases)
    {
        auto& d = make<DelayFilter> ("delay");
        d.length = 10;
        d.mixParameter->setParameter (c.mix, false);
        d.feedbackParameter->setParameter (c.feedbackDb, false);
        prepare (44100.0, 256);

        const int L = 441;
        auto out = playImpulse (1, 4 * L + 10);
        auto p = peaks (out, 0);
        EXPECT_EQ (p.size(), c.expectedEchoes + (c.dryKept ? 1 : 0)) << c.mix << " " << c.feedbackDb;

        if (c.feedbackDb == 0.0f)
        {
            EXPECT_NEAR (out.getSample (0, 4 * L), out.getSample (0, L), 1.0e-6f);
        }

        filter->baseClassDeinitialise();
    }
}

TEST_F (DelayFilterTest, LengthChangeWhilePlayingReadsTheLinesModuloTheNewLength)
{
    auto& d = make<DelayFilter> ("delay");
    d.length = 100;
    d.mixParameter->setParameter (1.0f, false);
    // With feedback off the impulse returns once; otherwise a second echo would show at sample 30
    // of the 40 silent ones.
    d.feedbackParameter->setParameter (-30.0f, false);
    prepare (1000.0, 10);   // 1 sample per millisecond

    auto out = playImpulse (1, 30);
    EXPECT_EQ (peaks (out, 0).size(), 0);

    // The impulse sits at line index 0; the position is now 30. At 20 ms it wraps to 10,
    // and index 0 comes round after 10 more samples.
    d.length = 20;
    juce::AudioBuffer<float> silence (1, 40);
    silence.clear();
    processInBlocks (silence);
    EXPECT_EQ (peaks (silence, 0), juce::Array<int> ({ 10 }));
}

TEST_F (DelayFilterTest, StoredLengthsOutsideTheRangeAreLimited)
{
    struct Case { int stored; int expectedSamples; };
    // The lower limit is one sample rather than one millisecond, and the upper one is a second,
    // 44100 samples at this rate.
    const Case cases[] = { { 0, 1 }, { -50, 1 }, { 5000000, 44100 }, { 1000, 44100 } };

    for (const auto& c : cases)
    {
        juce::ValueTree s (ModelIds::FILTER);
        s.setProperty (ModelIds::type, "delay", nullptr);
        s.setProperty ("length", c.stored, nullptr);
        auto& d = make<DelayFilter> ("delay", s);
        EXPECT_EQ (d.getDelaySamples (44100.0), c.expectedSamples) << c.stored;

        d.mixParameter->setParameter (1.0f, false);
        prepare (44100.0, 512);
        auto out = playImpulse (1, c.expectedSamples + 5);
        // Fully wet, the first peak is the first echo. An empty list gives 0 here, which matches
        // none of the expected lengths.
        EXPECT_EQ (peaks (out, 0).getFirst(), c.expectedSamples) << c.stored;
        filter->baseClassDeinitialise();
    }
}

TEST_F (DelayFilterTest, ResetSilencesPendingEchoesAndChannelsAreLimited)
{
    auto& d = make<DelayFilter> ("delay");
    d.length = 10;
    prepare (44100.0, 128);

    juce::AudioBuffer<float> b (4, 128);
    b.clear();
    b.setSample (0, 0, 1.0f);
    // The block ends before the echo due at sample 441, so that echo is still waiting in the line
    // when the reset comes.
    processBlock (b, 0, 128);
    EXPECT_EQ (b.getNumChannels(), 2);

    d.resetFilter();
    juce::AudioBuffer<float> silence (2, 2000);
    silence.clear();
    processInBlocks (silence);
    EXPECT_EQ (silence.getMagnitude (0, 2000), 0.0f);
}

TEST_F (DelayFilterTest, Texts)
{
    auto& d = make<DelayFilter> ("delay");
    EXPECT_EQ (d.mixParameter->valueToString (0.3f), "30% wet");
    EXPECT_EQ (d.feedbackParameter->valueToString (-6.0f), "-6.00 dB");
    EXPECT_EQ (d.feedbackParameter->stringToValue ("-INF"), -100.0f);
    EXPECT_EQ (d.mixParameter->stringToValue ("45"), 0.45f);

    // The text converts to -100, and it is the parameter that limits it to -30 when set.
    d.feedbackParameter->setParameter (d.feedbackParameter->stringToValue ("-INF"), false);
    EXPECT_EQ (d.feedbackParameter->getCurrentValue(), -30.0f);
    EXPECT_EQ (d.getName(), "Delay");
    EXPECT_EQ (d.getPluginType(), "delay");
}
