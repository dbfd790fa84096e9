// The reverb: its silence shortcut, mono and stereo processing, freeze and texts.
#include "quorvelle_EffectTestHelpers.h"
#include <quorvelle_engine/plugins/internal/effects/quorvelle_ReverbFilter.h>

using namespace quorvelle_engine;
using namespace quorvelle_test;

namespace
{
    class ReverbFilterTest  : public EffectTest
    {
    protected:
        ReverbFilter& reverb()  { return static_cast<ReverbFilter&> (*filter); }
    };
}

TEST_F (ReverbFilterTest, TailRingsOutThenSilentBlocksAreLeftAlone)
{
    auto& r = make<ReverbFilter> ("reverb");
    prepare (44100.0, 512);

    // A burst shorter than the network's delays: its output goes silent before the tail
    // arrives, which must not stop the tail.
    auto loud = makeSine (2, 256, 300.0, 44100.0);
    processBlock (loud, 0, 256);
    EXPECT_FALSE (r.isSilent());

    // Silent input: the tail comes out block after block until it has decayed.
    int blocksWithTail = 0;

    for (int block = 0; block < 2000 && ! r.isSilent(); ++block)
    {
        juce::AudioBuffer<float> silence (2, 512);
        silence.clear();
        processBlock (silence, 0, 512);

        if (silence.getMagnitude (0, 512) > 0.0f)
            ++blocksWithTail;
    }

    EXPECT_TRUE (r.isSilent());
    EXPECT_GT (blocksWithTail, 5);

    // From now on a quiet block passes unchanged, even one just inside the limit.
    juce::AudioBuffer<float> quiet (2, 512);
    juce::FloatVectorOperations::fill (quiet.getWritePointer (0), 0.000125f, 512);
    juce::FloatVectorOperations::fill (quiet.getWritePointer (1), -0.0001f, 512);
    processBlock (quiet, 0, 512);
    EXPECT_EQ (quiet.getSample (0, 300), 0.000125f);
    EXPECT_EQ (quiet.getSample (1, 300), -0.0001f);

    // One sample above it wakes the reverb.
    juce::AudioBuffer<float> click (2, 512);
    click.clear();
    click.setSample (1, 200, 0.0002f);
    processBlock (click, 0, 512);
    EXPECT_NE (click.getSample (1, 200), 0.0002f);
}

TEST_F (ReverbFilterTest, MonoAndManyChannels)
{
    make<ReverbFilter> ("reverb");
    prepare();

    // A mono block is processed (wet signal added to the dry one) and stays mono.
    auto mono = makeSine (1, 4096, 300.0, 44100.0);
    const auto dryMono = mono;
    processBlock (mono, 0, 4096);
    EXPECT_EQ (mono.getNumChannels(), 1);
    EXPECT_GT (std::abs (mono.getSample (0, 4000) - dryMono.getSample (0, 4000)), 1.0e-4f);

    auto three = makeSine (3, 512, 300.0, 44100.0);
    processBlock (three, 0, 512);
    EXPECT_EQ (three.getNumChannels(), 2);
}

TEST_F (ReverbFilterTest, FreezeKeepsTheTailGoing)
{
    auto& r = make<ReverbFilter> ("reverb");
    r.dryParameter->setParameter (0.0f, false);
    prepare();

    // Frozen, the reverb takes no more input and keeps what it holds.
    auto loud = makeSine (2, 8192, 300.0, 44100.0);
    processBlock (loud, 0, 8192);
    r.modeParameter->setParameter (0.5f, false);

    for (int block = 0; block < 400; ++block)   // about 4.6 s
    {
        juce::AudioBuffer<float> silence (2, 512);
        silence.clear();
        processBlock (silence, 0, 512);

        if (block == 399)
        {
            EXPECT_GT (silence.getMagnitude (0, 512), 0.01f);
        }
    }

    EXPECT_EQ (r.modeParameter->getCurrentValueAsString(), "Freeze");
}

TEST_F (ReverbFilterTest, Texts)
{
    auto& r = make<ReverbFilter> ("reverb");
    EXPECT_EQ (r.roomSizeParameter->valueToString (0.0f), "1");
    EXPECT_EQ (r.roomSizeParameter->valueToString (1.0f), "11");
    EXPECT_EQ (r.dampingParameter->valueToString (0.255f), "25%");
    EXPECT_EQ (r.wetParameter->valueToString (0.0f), "-INF dB");
    EXPECT_EQ (r.wetParameter->valueToString (1.0f / 3.0f), "+0.00 dB");
    EXPECT_EQ (r.dryParameter->valueToString (0.5f), "+0.00 dB");
    EXPECT_EQ (r.modeParameter->valueToString (0.2f), "Normal");

    r.dampingParameter->setParameter (r.dampingParameter->stringToValue ("50"), false);
    EXPECT_EQ (r.dampingParameter->getCurrentValue(), 1.0f);
}
