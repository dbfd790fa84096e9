// The effects' input clean-up: what it makes of broken samples, and the one-pass clean-up
// with the denormal guard against the clean-up followed by the guard.
#include <gtest/gtest.h>
#include <quorvelle_engine/plugins/internal/effects/quorvelle_EffectHelpers.h>
#include <quorvelle_engine/utilities/quorvelle_AudioUtilities.h>

#include <cstring>
#include <limits>

using namespace quorvelle_engine;

namespace
{
    /** Two channels of 23 samples (five groups of four and a tail of three), among them
        NaN, both infinities, values past the limit either way, zero of both signs and a
        denormal, at places in the vector groups and in the tail.
    */
    juce::AudioBuffer<float> brokenInput()
    {
        juce::AudioBuffer<float> b (2, 23);
        juce::Random random (5);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < b.getNumSamples(); ++i)
                b.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);

        const float specials[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                   -std::numeric_limits<float>::infinity(), 3.0e5f, -2.0e6f, 0.0f, -0.0f, 1.0e-40f };
        int at = 1;

        for (float v : specials)
        {
            b.setSample (at % 2, at, v);
            b.setSample ((at + 1) % 2, 22 - (at % 3), v);
            at += 3;
        }

        return b;
    }

    bool sameBits (float a, float b)
    {
        return std::memcmp (&a, &b, sizeof (float)) == 0;
    }
}

TEST (EffectHelpers, SanitisingMakesNaNZeroAndLimitsEverythingElse)
{
    // What the effects take from the clean-up is each sample's value: a NaN becomes a zero
    // and the rest is limited. A zero's sign is no part of it (-0 and +0 are the same
    // sample to every filter), so the samples are compared as numbers, not as bits. The
    // processor may take denormals as zero (a library loaded at start-up can switch that
    // on for the whole process, and the audio threads switch it on themselves): the
    // clean-up is checked with that mode on and off, the denormal then being a zero or
    // itself in the result and in the value it is compared with alike.
    const bool denormalsWereDisabled = juce::FloatVectorOperations::areDenormalsDisabled();

    for (const bool denormalsAsZero : { false, true })
    {
        juce::FloatVectorOperations::disableDenormalisedNumberSupport (denormalsAsZero);
        auto b = brokenInput();
        const auto input = b;
        EffectHelpers::sanitiseInput (b, 0, b.getNumSamples());
        constexpr float most = EffectHelpers::maxInputMagnitude;

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < b.getNumSamples(); ++i)
            {
                const float x = input.getSample (c, i);
                const float expected = std::isnan (x) ? 0.0f : (x > most ? most : (x < -most ? -most : x));
                EXPECT_EQ (b.getSample (c, i), expected) << "channel " << c << ", sample " << i << ": " << x
                                                          << (denormalsAsZero ? ", denormals as zero" : "");
            }
    }

    juce::FloatVectorOperations::disableDenormalisedNumberSupport (denormalsWereDisabled);
}

TEST (EffectHelpers, OnePassCleanUpWithTheGuardGivesTheValuesOfTheTwoPasses)
{
    // Ranges that start inside the buffer and end before its end, so that the samples
    // around them must stay as they are; a cleared buffer is filled with the guard.
    struct Range { int start, length; };

    for (const auto range : { Range { 0, 23 }, Range { 1, 21 }, Range { 3, 2 }, Range { 5, 0 } })
    {
        auto onePass = brokenInput();
        auto twoPasses = onePass;
        EffectHelpers::sanitiseInputAndAddDenormalGuard (onePass, range.start, range.length);
        EffectHelpers::sanitiseInput (twoPasses, range.start, range.length);
        addDenormalGuard (twoPasses, range.start, range.length);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < onePass.getNumSamples(); ++i)
                ASSERT_TRUE (sameBits (onePass.getSample (c, i), twoPasses.getSample (c, i)))
                    << "range " << range.start << "+" << range.length << ", channel " << c << ", sample " << i
                    << ": " << onePass.getSample (c, i) << " against " << twoPasses.getSample (c, i);
    }

    juce::AudioBuffer<float> cleared (2, 16);
    cleared.clear();
    EffectHelpers::sanitiseInputAndAddDenormalGuard (cleared, 4, 8);
    EXPECT_FALSE (cleared.hasBeenCleared());

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ (cleared.getSample (c, i), i >= 4 && i < 12 ? denormalGuardValue : 0.0f) << c << " " << i;
}

TEST (EffectHelpers, TheCleanUpChangesOnlyTheSamplesThatNeedIt)
{
    // One sample that is not a number, infinite or past the limit, on either channel, in
    // a vector group or in the tail: changed; the limit itself, zeros and the rest are
    // left as they are (a denormal may come out of it as 0 where the processor takes
    // denormals as zero, the same sample to every filter, so it is not checked), and so
    // is every other sample.
    struct Case { float value; bool needs, denormal = false; };
    const Case cases[] = { { std::numeric_limits<float>::quiet_NaN(), true }, { std::numeric_limits<float>::infinity(), true },
                           { -std::numeric_limits<float>::infinity(), true }, { 1.00001e5f, true }, { -3.0e5f, true },
                           { 1.0e5f, false }, { -1.0e5f, false }, { -0.0f, false }, { 1.0e-40f, false, true }, { 0.5f, false } };

    for (const auto& c : cases)
        for (int channel = 0; channel < 2; ++channel)
            for (int at : { 0, 5, 19, 20, 22 })
            {
                juce::AudioBuffer<float> b (2, 23);
                juce::Random random (at);

                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < b.getNumSamples(); ++i)
                        b.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);

                b.setSample (channel, at, c.value);

                auto cleaned = b;
                EffectHelpers::sanitiseInput (cleaned, 0, 23);

                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < 23; ++i)
                    {
                        if (ch == channel && i == at)
                        {
                            const bool changed = std::memcmp (cleaned.getReadPointer (ch, i), b.getReadPointer (ch, i), sizeof (float)) != 0;

                            if (! c.denormal)
                            {
                                EXPECT_EQ (changed, c.needs) << c.value << " at " << at << " on channel " << channel;
                            }
                        }
                        else
                        {
                            EXPECT_EQ (cleaned.getSample (ch, i), b.getSample (ch, i)) << c.value << " at " << at << ": sample " << i << " of channel " << ch;
                        }
                    }
            }
}
