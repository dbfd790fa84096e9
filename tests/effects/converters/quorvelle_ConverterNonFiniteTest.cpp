// The two converters given samples that are not finite, at the float's limits or denormal,
// at a block's start, middle and end: such an input is taken as 0, the gain never carries
// a sample beyond the float's range, and the next block is converted as if nothing happened.

#include "../quorvelle_EffectTestHelpers.h"
#include <quorvelle_effects/converters/quorvelle_MonoStereoAudioProcessor.h>
#include <quorvelle_effects/converters/quorvelle_StereoMonoAudioProcessor.h>
#include <quorvelle_effects/framework/quorvelle_EffectLevels.h>
#include <cmath>
#include <limits>

using namespace quorvelle;
using namespace quorvelle_test;

namespace
{
    constexpr int blockSize = 64;

    float input (int channel, int i)   { return channel == 0 ? 0.5f * (float) std::sin (0.05 * i) : 0.3f * (float) std::cos (0.11 * i); }

    /** A converter's settings: its factory program, or that with a mode and gain. */
    struct Setting { int program; int mode; float gainDb; };

    /** What the converter makes of its (already cleaned) inputs, in double and held within
        the float's range.
    */
    float expectedOutput (bool monoToStereo, int mode, double gain, double left, double right)
    {
        const double folded = monoToStereo || mode == 1 ? left : (mode == 2 ? right : 0.5 * left + 0.5 * right);
        constexpr double limit = std::numeric_limits<float>::max();
        return (float) juce::jlimit (-limit, limit, gain * folded);
    }

    void setInUnits (QuorvelleAudioProcessor& fx, int index, float value)
    {
        auto* p = fx.getRangedParameter (index);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }
}

TEST (ConverterNonFiniteTest, BadInputSamplesAreTakenAsZeroAndTheOutputStaysFinite)
{
    ScopedPresetsFolder monoStereoPresets { "#QMono Stereo" }, stereoMonoPresets { "#QStereo Mono" };
    constexpr float big = std::numeric_limits<float>::max();
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(), big, -big, 1.0e-40f };
    const int positions[] = { 0, blockSize / 2, blockSize - 1 };

    // A negative mode or gain keeps the program's own value.
    const Setting settings[] = { { 0, -1, -1000.0f }, { 0, 0, 6.0f }, { 0, 1, 6.0f }, { 0, 2, 6.0f }, { 0, 0, -6.0f } };

    for (const bool monoToStereo : { true, false })
    {
        std::unique_ptr<QuorvelleAudioProcessor> fx;

        if (monoToStereo)
            fx = std::make_unique<MonoStereoAudioProcessor>();
        else
            fx = std::make_unique<StereoMonoAudioProcessor>();

        const int ins = fx->getTotalNumInputChannels(), outs = fx->getTotalNumOutputChannels();
        const int gainIndex = monoToStereo ? 0 : 1;
        ASSERT_GE (fx->getNumPrograms(), 1);

        for (int program = 0; program < fx->getNumPrograms(); ++program)
        {
            for (const auto& setting : settings)
            {
                // The mono-to-stereo converter has no modes: one setting of each gain.
                if (monoToStereo && setting.mode > 0)
                    continue;

                fx->setCurrentProgram (program);

                if (! monoToStereo && setting.mode >= 0)
                    setInUnits (*fx, 0, (float) setting.mode);

                if (setting.gainDb > -1000.0f)
                    setInUnits (*fx, gainIndex, setting.gainDb);

                const int mode = monoToStereo ? 0 : juce::roundToInt (fx->getParameterValueInUnits (0));
                const double gain = decibelsToGain (fx->getParameterValueInUnits (gainIndex));
                fx->prepareToPlay (44100.0, blockSize);    // settles the gain

                for (const float value : bad)
                    for (const int position : positions)
                        for (int badChannel = 0; badChannel < ins; ++badChannel)
                        {
                            SCOPED_TRACE (fx->getName() + ", program " + juce::String (program) + ", mode " + juce::String (mode)
                                          + ", gain " + juce::String (gain) + ", " + juce::String (value)
                                          + " in channel " + juce::String (badChannel) + " at " + juce::String (position));

                            // The spoilt block, then a clean one.
                            for (const bool spoilt : { true, false })
                            {
                                juce::AudioBuffer<float> b (2, blockSize);
                                b.clear();

                                for (int c = 0; c < ins; ++c)
                                    for (int i = 0; i < blockSize; ++i)
                                        b.setSample (c, i, spoilt && c == badChannel && i == position ? value : input (c, i));

                                juce::MidiBuffer midi;
                                fx->processBlock (b, midi);

                                for (int i = 0; i < blockSize; ++i)
                                {
                                    double in[2] = { input (0, i), input (1, i) };

                                    if (spoilt && i == position)
                                        in[badChannel] = std::isfinite (value) && std::abs (value) > 1.0f ? (double) value : 0.0;

                                    const float expected = expectedOutput (monoToStereo, mode, gain, in[0], in[1]);

                                    for (int c = 0; c < outs; ++c)
                                    {
                                        const float out = b.getSample (c, i);
                                        ASSERT_TRUE (std::isfinite (out)) << "channel " << c << ", sample " << i;
                                        ASSERT_NEAR (out, expected, 1.0e-5f + 1.0e-6f * std::abs (expected)) << "channel " << c << ", sample " << i;
                                    }
                                }
                            }
                        }
            }
        }
    }
}
