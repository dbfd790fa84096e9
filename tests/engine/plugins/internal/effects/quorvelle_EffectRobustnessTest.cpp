// Every built-in effect under bad input: NaN, infinite, denormal and huge samples, stored
// settings far outside their ranges, and sample rates from 8 kHz to 192 kHz. The output
// must stay finite and must die away once the input is silent.
#include "quorvelle_EffectTestHelpers.h"

using namespace quorvelle_engine;
using namespace quorvelle_test;

namespace
{
    // Pairs a type name with the properties the stored-settings test overwrites. The bad-sample
    // test reads only the name.
    struct EffectType
    {
        const char* type;
        juce::StringArray numericProperties;
    };

    const EffectType& getEffectType (int i)
    {
        // Built once, on the first call, and kept for the whole run, so the returned reference
        // stays valid. The index is not checked: it must lie from 0 to numEffectTypes - 1.
        static const EffectType types[] =
        {
            { "4bandEq",      { "loFreq", "loGain", "loQ", "midFreq1", "midGain1", "midQ1", "midFreq2", "midGain2", "midQ2",
                                "hiFreq", "hiGain", "hiQ" } },
            { "lowpass",      { "frequency" } },
            { "compressor",   { "threshold", "ratio", "attack", "release", "outputDb", "inputDb" } },
            { "delay",        { "feedback", "mix", "length" } },
            { "reverb",       { "roomSize", "damp", "wet", "dry", "width", "mode" } },
            { "chorus",       { "depthMs", "width", "mixProportion", "speedHz" } },
            { "phaser",       { "depth", "rate", "feedback" } },
            { "pitchShifter", { "semitonesUp", "mode" } },
            { "sampler",      {} },
        };

        return types[i];
    }

    // Must equal the number of rows in the table above, which the compiler does not check: a
    // larger number reads past the array and a smaller one leaves the last rows untested.
    constexpr int numEffectTypes = 9;

    class EffectRobustnessTest  : public EffectTest
    {
    protected:
        juce::ValueTree stateOf (const juce::String& type)
        {
            juce::ValueTree s (ModelIds::FILTER);
            s.setProperty (ModelIds::type, type, nullptr);
            return s;
        }

        /** Plays blocks of one value (or noise when value is 0) for a time; false as soon
            as a block comes out with a sample that is not finite.
        */
        bool play (double seconds, float value, bool noise, float* lastMagnitude = nullptr)
        {
            juce::Random random (7);
            // Rounds up to whole blocks, so a short time still plays at least one: 0.02 s at 8000
            // Hz is 160 samples, which becomes one full block of 256.
            const int numBlocks = (int) std::ceil (seconds * preparedRate / preparedBlockSize);

            for (int block = 0; block < numBlocks; ++block)
            {
                // A new buffer for each block, as the effect works in place and may alter the
                // channel count.
                juce::AudioBuffer<float> b (2, preparedBlockSize);

                // The noise flag alone picks the source: noise lies within ±0.5 and ignores value,
                // while value 0 without the flag is true silence, which the decay check needs.
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < preparedBlockSize; ++i)
                        b.setSample (c, i, noise ? random.nextFloat() - 0.5f : value);

                processBlock (b, 0, preparedBlockSize);

                if (! allFinite (b))
                    return false;

                // Overwritten after each block, so the caller ends up with the peak of the last
                // block only.
                if (lastMagnitude != nullptr)
                    *lastMagnitude = b.getNumChannels() > 0 ? b.getMagnitude (0, preparedBlockSize) : 0.0f;
            }

            return true;
        }
    };
}

TEST_F (EffectRobustnessTest, BadSamplesGiveFiniteOutputThatDiesAway)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // 1.0e-40f is below the smallest normal float (about 1.2e-38), and 3.0e38f is so near the
    // largest (about 3.4e38) that doubling it overflows.
    const float badValues[] = { nan, inf, -inf, 1.0e-40f, 3.0e38f, -1.0e30f };

    for (int t = 0; t < numEffectTypes; ++t)
    {
        const auto& type = getEffectType (t);

        for (double rate : { 8000.0, 44100.0, 192000.0 })
        {
            // One instance takes all the bad values in turn, so any state a value leaves behind is
            // carried into the next round.
            make<AudioFilter> (type.type, stateOf (type.type));
            prepare (rate, 256);

            for (float bad : badValues)
            {
                ASSERT_TRUE (play (0.05, 0.0f, true)) << type.type << " " << rate;
                ASSERT_TRUE (play (0.02, bad, false)) << type.type << " " << rate << " after " << bad;

                // Starts above the limit, so the check below cannot pass unless play has written a
                // magnitude.
                float last = 1.0f;
                ASSERT_TRUE (play (6.0, 0.0f, false, &last)) << type.type << " " << rate << " " << bad;
                EXPECT_LT (last, 1.0e-3f) << type.type << " at " << rate << " Hz still rings after " << bad;
            }

            // The next make replaces the plug-in, and TearDown only deinitialises the one held at
            // the end.
            filter->baseClassDeinitialise();
        }
    }
}

TEST_F (EffectRobustnessTest, StoredSettingsFarOutsideTheirRangesAreSafe)
{
    for (int t = 0; t < numEffectTypes; ++t)
    {
        const auto& type = getEffectType (t);

        for (const char* stored : { "1e30", "-1e30", "nan", "inf", "-inf", "0" })
        {
            auto s = stateOf (type.type);

            // The sampler lists no properties, so it runs with its plain state each time.
            for (const auto& p : type.numericProperties)
                s.setProperty (juce::Identifier (p), stored, nullptr);

            for (double rate : { 8000.0, 192000.0 })
            {
                // A ValueTree is a handle to shared data. The copy keeps anything the plug-in
                // writes at 8 kHz out of the run at 192 kHz.
                make<AudioFilter> (type.type, s.createCopy());
                prepare (rate, 512);
                EXPECT_TRUE (play (0.5, 0.0f, true)) << type.type << " " << stored << " " << rate;
                EXPECT_TRUE (play (0.5, 0.0f, false)) << type.type << " " << stored << " " << rate;
                filter->baseClassDeinitialise();
            }
        }
    }
}
