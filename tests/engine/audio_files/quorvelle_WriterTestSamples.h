// Float samples that test a writer's conversion to integers: rounding, clipping, numbers that are not.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>
#include <cstring>
#include <limits>
#include <vector>

namespace quorvelle_test
{

/** Every kind of sample value that rounds, clips or is not a number: zeros of both signs,
    the limits and just past them, the floats nearest 1, the smallest ones, infinities,
    NaNs (one with a payload of its own) and values whose scaled product lies at or near
    a half, where ties go to even.
*/
inline std::vector<float> specialWriterSamples()
{
    std::vector<float> special { 0.0f, -0.0f, 1.0f, -1.0f, 1.0000001f, -1.0000001f, 2.0f, -2.0f, 0.5f, -0.5f,
                                 0.99999994f, -0.99999994f, 1.0e-30f, -1.0e-38f, 1.4e-45f,
                                 std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                                 std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN() };
    float payload;
    const juce::uint32 payloadBits = 0x7fc12345u;
    std::memcpy (&payload, &payloadBits, sizeof (payload));
    special.push_back (payload);

    for (int k = -40; k <= 40; ++k)
        special.push_back ((float) (((double) k * 65536.0 + 0.5) / (double) std::numeric_limits<int>::max()));

    return special;
}

/** A block of the special values spread among random ones of -1.2 to 1.2, each channel
    with the values in other places.
*/
inline void fillWithWriterSamples (juce::AudioBuffer<float>& block, juce::Random& random)
{
    const auto special = specialWriterSamples();

    for (int ch = 0; ch < block.getNumChannels(); ++ch)
        for (int i = 0; i < block.getNumSamples(); ++i)
            block.setSample (ch, i, (i + ch) % 3 == 0 ? special[(size_t) ((i * 7 + ch) % (int) special.size())]
                                                      : random.nextFloat() * 2.4f - 1.2f);
}

} // namespace quorvelle_test
