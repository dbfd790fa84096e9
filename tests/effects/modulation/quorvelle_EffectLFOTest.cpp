// The effect LFO: its waveforms, its rate, silence at rate 0, the fade when the rate goes
// to 0 and back, and the phase it takes from the host's time.

#include <quorvelle_effects/modulation/quorvelle_EffectLFO.h>
#include <gtest/gtest.h>

using namespace quorvelle;

namespace
{
    constexpr float lfoTestRate = 48000.0f;

    EffectLFO::Parameters params (float hz, int shape = EffectLFO::sine, int mode = EffectLFO::syncToTime, float offset = 0)
    {
        EffectLFO::Parameters p;
        p.rate = hz;
        p.shape = shape;
        p.mode = mode;
        p.offset = offset;
        return p;
    }

    std::vector<float> run (EffectLFO& lfo, int n, const juce::AudioPlayHead::CurrentPositionInfo* pos = nullptr)
    {
        std::vector<float> v ((size_t) n);
        lfo.process (pos, v.data(), n);
        return v;
    }
}

TEST (EffectLFO, WaveformsOverOneCycle)
{
    struct Case { int shape; float w, value; };
    const Case cases[] = {
        { EffectLFO::sine, 0.25f, 1.0f }, { EffectLFO::sine, 0.75f, -1.0f },
        { EffectLFO::triangle, 0.0f, -1.0f }, { EffectLFO::triangle, 0.5f, 1.0f }, { EffectLFO::triangle, 0.75f, 0.0f },
        { EffectLFO::sawUp, 0.0f, -1.0f }, { EffectLFO::sawUp, 0.75f, 0.5f },
        { EffectLFO::square, 0.25f, -1.0f }, { EffectLFO::square, 0.5f, 1.0f },
        { 4, 0.3f, 0.0f }, { -1, 0.3f, 0.0f },
    };

    for (auto& c : cases)
        EXPECT_NEAR (EffectLFO::wave (c.shape, c.w), c.value, 1.0e-6f) << c.shape << " " << c.w;
}

TEST (EffectLFO, RunsAtItsRateFromPhaseZero)
{
    for (float hz : { 0.4f, 3.0f, 17.0f })
    {
        EffectLFO lfo;
        lfo.setSampleRate (lfoTestRate);
        lfo.setParameters (params (hz));
        const auto v = run (lfo, 48000);

        // Without a host the first block counts as a jump: the phase starts at 0 and
        // advances before each value.
        for (int i : { 0, 100, 12345, 47999 })
            ASSERT_NEAR (v[(size_t) i], std::sin (2.0 * juce::MathConstants<double>::pi * hz * (i + 1) / lfoTestRate), 2.0e-3) << hz << " " << i;
    }
}

TEST (EffectLFO, RateZeroIsSilentAndTheRateFadesOutAndIn)
{
    EffectLFO lfo;
    lfo.setSampleRate (lfoTestRate);
    lfo.setParameters (params (0.0f, EffectLFO::square, EffectLFO::syncToTime, 0.5f));
    for (float x : run (lfo, 256))
        ASSERT_EQ (x, 0.0f);    // without the offset too

    // A steady square at 5 Hz, then the rate turned to 0: the output fades over 50 ms.
    EffectLFO fading;
    fading.setSampleRate (lfoTestRate);
    fading.setParameters (params (5.0f, EffectLFO::square));
    run (fading, 512);
    run (fading, 512);                               // steady: the level ramp becomes 50 ms long
    fading.setParameters (params (0.0f, EffectLFO::square));
    const auto v = run (fading, 4800);

    // The rate ramps down over 10 ms (480 samples); from there the level fades over 50 ms
    // (2400 samples) while the phase stands still.
    EXPECT_NEAR (std::abs (v[100]), 1.0f, 1.0e-6f);
    EXPECT_NEAR (std::abs (v[1676]), 0.5f, 0.01f);
    EXPECT_EQ (v[2900], 0.0f);
    for (float x : run (fading, 256))
        ASSERT_EQ (x, 0.0f);
}

TEST (EffectLFO, FollowsTheHostsTimeAfterAJump)
{
    EffectLFO lfo;
    lfo.setSampleRate (lfoTestRate);
    lfo.setParameters (params (2.0f, EffectLFO::sawUp));

    juce::AudioPlayHead::CurrentPositionInfo pos;
    pos.resetToDefault();
    pos.isPlaying = true;
    pos.timeInSeconds = 10.1;     // 2 Hz: a phase of 0.2 there
    auto v = run (lfo, 480, &pos);
    EXPECT_NEAR (v[0], 2.0f * (0.2f + 2.0f / lfoTestRate) - 1.0f, 1.0e-3f);

    // Playing on without a jump continues smoothly; a seek jumps to the new time's phase.
    pos.timeInSeconds += 480.0 / lfoTestRate;
    v = run (lfo, 480, &pos);
    EXPECT_NEAR (v[0], 2.0f * (0.2f + 481.0f * 2.0f / lfoTestRate) - 1.0f, 1.0e-3f);

    pos.timeInSeconds = 3.375;    // phase 0.75
    v = run (lfo, 480, &pos);
    EXPECT_NEAR (v[0], 2.0f * (0.75f + 2.0f / lfoTestRate) - 1.0f, 1.0e-3f);

    // A stopped host: the LFO runs freely on.
    pos.isPlaying = false;
    const auto before = lfo.getPhase();
    run (lfo, 480, &pos);
    EXPECT_NEAR (lfo.getPhase(), before + 480.0 * 2.0 / lfoTestRate, 1.0e-6);
}
