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
}

TEST (ProcessingPromisesTest, EveryEffectWithASideChainLeavesItSilentWhenItIsSilent)
{
    // The host clears the silent side chain it adds for an effect only once, on this
    // promise: an effect that made it sound would hear that in its next block.
    registerEffectTypes();
    juce::Random random (20261230);
    juce::StringArray madeItSound;
    int numWithInputOnlyChannels = 0;

    for (auto* type : PluginTypeBase::getAllTypes())
    {
        const int numPrograms = std::max (1, type->createInstance()->getNumPrograms());

        for (int program = 0; program < numPrograms; ++program)
        {
            auto fx = type->createInstance();
            auto* promises = dynamic_cast<quorvelle_engine::ProcessingPromises*> (fx.get());
            ASSERT_NE (promises, nullptr) << type->getIdentifier();

            if (! promises->leavesSilentInputOnlyChannelsSilent())
                continue;

            fx->setCurrentProgram (program);
            fx->prepareToPlay (probeRate, probeBlockSize);
            const int outs = fx->getTotalNumOutputChannels();

            // The buffer of the effect's own bus layout, and the one of the channels its
            // description names, which the host gives it.
            const int widths[] = { fx->getTotalNumInputChannels(), type->getPluginDescription().numInputChannels };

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
                    fx->processBlock (b, midi);

                    for (int c = outs; c < width; ++c)
                        for (int i = 0; i < probeBlockSize; ++i)
                            if (const float s = b.getSample (c, i); s != 0.0f || std::signbit (s))
                                madeItSound.addIfNotAlreadyThere (type->getIdentifier() + " program " + juce::String (program)
                                                                    + ", " + juce::String (width) + " channels");
                }
            }
        }
    }

    // The stereo-to-mono converter, the compressor and the ducker were seen.
    EXPECT_GE (numWithInputOnlyChannels, 3);
    EXPECT_TRUE (madeItSound.isEmpty()) << madeItSound.joinIntoString ("\n");
}
