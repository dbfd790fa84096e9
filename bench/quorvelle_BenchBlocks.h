// The blocks of samples the plug-in benchmarks feed their plug-ins.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle_bench
{
    /** A stereo block of uniform noise between -0.5 and 0.5, the same on every call. */
    inline juce::AudioBuffer<float> makeNoiseBlock (int numSamples)
    {
        juce::AudioBuffer<float> block (2, numSamples);
        juce::Random random (1);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < numSamples; ++i)
                block.setSample (ch, i, random.nextFloat() - 0.5f);

        return block;
    }
}
