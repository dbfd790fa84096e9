// What the suite's effects promise the host, checked for every registered type and factory program.

#include "../quorvelle_EffectTestHelpers.h"
#include <quorvelle_effects/quorvelle_EffectSuite.h>
#include <quorvelle_engine/plugins/quorvelle_ProcessingPromises.h>
#include <cmath>
#include <limits>

using namespace quorvelle;

namespace
{
    constexpr double probeRate = 44100.0;
    constexpr int probeBlockSize = 512;
    constexpr int numProbeBlocks = 24;

    /** Noise in the main channels, with, from the fourth block on, samples that are not
        numbers, infinities and samples at the float's limits among them; silence (+0.0)
        in the channels beyond the outputs.
    */
    void fillProbeBlock (juce::AudioBuffer<float>& b, int numOutputs, int blockIndex, juce::Random& random)
    {
        const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::max(),
                              -std::numeric_limits<float>::max(), 1.0e30f };

        for (int c = 0; c < b.getNumChannels(); ++c)
            for (int i = 0; i < b.getNumSamples(); ++i)
                b.setSample (c, i, c < numOutputs ? random.nextFloat() * 2.0f - 1.0f : 0.0f);

        if (blockIndex >= 3)
            for (int c = 0; c < numOutputs; ++c)
                for (int k = 0; k < 6; ++k)
                    b.setSample (c, random.nextInt (b.getNumSamples()), bad[(k + blockIndex + c) % 6]);
    }

    /** Calls probe (type, a new instance, program) for every registered type and each of
        its factory programs (at least one), the instance set to the program.
    */
    template <typename Probe>
    void forEveryTypeAndProgram (Probe&& probe)
    {
        registerEffectTypes();

        for (auto* type : PluginTypeBase::getAllTypes())
        {
            const int numPrograms = std::max (1, type->createInstance()->getNumPrograms());

            for (int program = 0; program < numPrograms; ++program)
            {
                auto fx = type->createInstance();
                fx->setCurrentProgram (program);
                probe (*type, *fx, program);
            }
        }
    }

    /** Noise in every channel, and in the blocks from the third to the second last but
        two, samples that are not finite, at the float's limits and denormal at the
        block's start, middle and end and at random places, or a whole block at the
        float's limits; the last blocks are noise only.
    */
    void fillNonFiniteProbeBlock (juce::AudioBuffer<float>& b, int blockIndex, juce::Random& random)
    {
        constexpr float big = std::numeric_limits<float>::max();
        const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(), big, -big,
                              std::numeric_limits<float>::denorm_min(), -1.0e-40f };
        constexpr int numBad = (int) std::size (bad);
        const int n = b.getNumSamples();

        for (int c = 0; c < b.getNumChannels(); ++c)
        {
            auto* d = b.getWritePointer (c);

            for (int i = 0; i < n; ++i)
                d[i] = random.nextFloat() * 2.0f - 1.0f;

            if (blockIndex < 2 || blockIndex >= numProbeBlocks - 4)
                continue;

            if (blockIndex == 6)
                std::fill (d, d + n, big);
            else if (blockIndex == 7)
                for (int i = 0; i < n; ++i)
                    d[i] = (i & 1) != 0 ? big : -big;
            else
            {
                d[0] = d[n / 2] = d[n - 1] = bad[(blockIndex + c) % numBad];

                for (int k = 0; k < numBad; ++k)
                    d[random.nextInt (n)] = bad[(k + blockIndex + c) % numBad];
            }
        }
    }
}

TEST (ProcessingPromisesTest, EveryEffectWithASideChainLeavesItSilentWhenItIsSilent)
{
    // The host clears the silent side chain it adds for an effect only once, on this
    // promise: an effect that made it sound would hear that in its next block.
    juce::Random random (20261230);
    juce::StringArray madeItSound;
    int numWithInputOnlyChannels = 0;

    forEveryTypeAndProgram ([&] (PluginTypeBase& type, juce::AudioPluginInstance& fx, int program)
    {
        auto* promises = dynamic_cast<quorvelle_engine::ProcessingPromises*> (&fx);
        ASSERT_NE (promises, nullptr) << type.getIdentifier();

        if (! promises->leavesSilentInputOnlyChannelsSilent())
            return;

        fx.prepareToPlay (probeRate, probeBlockSize);
        const int outs = fx.getTotalNumOutputChannels();

        // The buffer of the effect's own bus layout, and the one of the channels its
        // description names, which the host gives it.
        const int widths[] = { fx.getTotalNumInputChannels(), type.getPluginDescription().numInputChannels };

        for (const int width : widths)
        {
            if (width <= outs)
                continue;

            numWithInputOnlyChannels += program == 0 && width == widths[0] ? 1 : 0;
            juce::AudioBuffer<float> b (width, probeBlockSize);
            juce::MidiBuffer midi;

            for (int block = 0; block < numProbeBlocks; ++block)
            {
                fillProbeBlock (b, outs, block, random);
                fx.processBlock (b, midi);

                for (int c = outs; c < width; ++c)
                    for (int i = 0; i < probeBlockSize; ++i)
                        if (const float s = b.getSample (c, i); s != 0.0f || std::signbit (s))
                            madeItSound.addIfNotAlreadyThere (type.getIdentifier() + " program " + juce::String (program)
                                                                + ", " + juce::String (width) + " channels");
            }
        }
    });

    // The stereo-to-mono converter, the compressor and the ducker were seen.
    EXPECT_GE (numWithInputOnlyChannels, 3);
    EXPECT_TRUE (madeItSound.isEmpty()) << madeItSound.joinIntoString ("\n");
}

TEST (ProcessingPromisesTest, EveryEffectPromisingFiniteOutputKeepsItWhateverItsInputsHold)
{
    // The host does not scan the output of an effect that promises finite samples, so a
    // sample that is not a number would reach the mix. Every input channel, side chains
    // too, is given such samples; the effect must also come out of them working, not held
    // at silence by a state they spoilt.
    juce::Random random (20261231);
    juce::StringArray broken, stuck;
    int numPromising = 0;

    forEveryTypeAndProgram ([&] (PluginTypeBase& type, juce::AudioPluginInstance& fx, int program)
    {
        auto* promises = dynamic_cast<quorvelle_engine::ProcessingPromises*> (&fx);
        ASSERT_NE (promises, nullptr) << type.getIdentifier();

        if (! promises->writesOnlyFiniteSamples())
            return;

        numPromising += program == 0 ? 1 : 0;
        const int outs = fx.getTotalNumOutputChannels();
        const auto d = type.getPluginDescription();

        // The buffer of the effect's own bus layout, and the one of the channels its
        // description names, which the host gives it.
        const int widths[] = { std::max (fx.getTotalNumInputChannels(), outs), std::max (d.numInputChannels, d.numOutputChannels) };

        for (const int width : widths)
        {
            const auto what = type.getIdentifier() + " program " + juce::String (program) + ", " + juce::String (width) + " channels";
            fx.prepareToPlay (probeRate, probeBlockSize);
            juce::AudioBuffer<float> b (width, probeBlockSize);
            juce::MidiBuffer midi;
            float peakBefore = 0.0f, peakAfter = 0.0f;

            for (int block = 0; block < numProbeBlocks; ++block)
            {
                fillNonFiniteProbeBlock (b, block, random);
                fx.processBlock (b, midi);

                for (int c = 0; c < std::min (outs, width); ++c)
                {
                    const auto* samples = b.getReadPointer (c);

                    for (int i = 0; i < probeBlockSize; ++i)
                        if (! std::isfinite (samples[i]))
                            broken.addIfNotAlreadyThere (what + ", block " + juce::String (block));

                    // The first noise blocks, and the last, after the spoilt ones.
                    if (block < 2)
                        peakBefore = std::max (peakBefore, b.getMagnitude (c, 0, probeBlockSize));
                    else if (block == numProbeBlocks - 1)
                        peakAfter = std::max (peakAfter, b.getMagnitude (c, 0, probeBlockSize));
                }
            }

            if (peakBefore > 0.0f && ! (peakAfter > 0.0f))
                stuck.add (what + ": " + juce::String (peakBefore) + " before, " + juce::String (peakAfter) + " after");
        }
    });

    // Every registered type was probed: the suite has more than fifteen.
    EXPECT_GE (numPromising, 15);
    EXPECT_TRUE (broken.isEmpty()) << broken.joinIntoString ("\n");
    EXPECT_TRUE (stuck.isEmpty()) << stuck.joinIntoString ("\n");
}
