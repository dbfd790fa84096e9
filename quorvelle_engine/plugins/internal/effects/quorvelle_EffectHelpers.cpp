// Small helpers shared by the engine's built-in processing plug-ins.
#include <quorvelle_engine/plugins/internal/effects/quorvelle_EffectHelpers.h>
#include <quorvelle_engine/utilities/quorvelle_AudioUtilities.h>

#include <cmath>

#if JUCE_USE_SSE_INTRINSICS
 #include <emmintrin.h>
#endif

namespace quorvelle_engine
{
namespace EffectHelpers
{

// Cleans samples before they reach effect state and turns doubtful numbers and texts into usable
// values. The sanitising functions share one template that can add an offset in the same pass, and
// the versions for whole buffers take a shortcut when the buffer is flagged as cleared. The
// reading helpers replace NaN before limiting, and the text helpers strip a string down to its
// number.
void limitChannels (juce::AudioBuffer<float>& buffer, int maxChannels)
{
    if (buffer.getNumChannels() > maxChannels)
        buffer.setSize (maxChannels, buffer.getNumSamples(), true, false, true);
}

namespace
{
    /** Sanitises the samples, then adds the offset to each when withOffset. */
    template <bool withOffset>
    forcedinline void sanitiseSamplesAdding (float* d, int numSamples, float offset) noexcept
    {
        int i = 0;

       #if JUCE_USE_SSE_INTRINSICS
        // Whole groups of four go through here, unaligned, and i carries on into the scalar loop:
        // of 10 samples, 8 are done here and 2 there.
        for (; i + 4 <= numSamples; i += 4)
        {
            const __m128 clean = sanitised (_mm_loadu_ps (d + i));
            _mm_storeu_ps (d + i, withOffset ? _mm_add_ps (clean, _mm_set1_ps (offset)) : clean);
        }
       #endif

        for (; i < numSamples; ++i)
            d[i] = withOffset ? sanitised (d[i]) + offset : sanitised (d[i]);
    }
}

void sanitiseSamples (float* d, int numSamples) noexcept
{
    sanitiseSamplesAdding<false> (d, numSamples, 0.0f);
}

void sanitiseInputAndAddDenormalGuard (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
{
    // A cleared buffer has nothing to sanitise and is filled with the guard.
    if (numSamples <= 0 || buffer.hasBeenCleared())
    {
        addDenormalGuard (buffer, startSample, numSamples);
        return;
    }

    jassert (startSample >= 0 && startSample + numSamples <= buffer.getNumSamples());

    for (int c = 0; c < buffer.getNumChannels(); ++c)
        sanitiseSamplesAdding<true> (buffer.getWritePointer (c, startSample), numSamples, denormalGuardValue);
}

void sanitiseInput (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
{
    // A cleared buffer holds zeros, and going on would drop its cleared flag, because
    // getWritePointer resets it.
    if (numSamples <= 0 || buffer.hasBeenCleared())
        return;

    for (int c = 0; c < buffer.getNumChannels(); ++c)
        sanitiseSamples (buffer.getWritePointer (c, startSample), numSamples);
}

bool isSilent (const juce::AudioBuffer<float>& buffer, int numChannelsToTest, int startSample, int numSamples,
               float limit) noexcept
{
    // Also protects the read of d[0] below, as an empty range has no first sample.
    if (buffer.hasBeenCleared() || numSamples <= 0)
        return true;

    for (int c = 0; c < std::min (numChannelsToTest, buffer.getNumChannels()); ++c)
    {
        const float* d = buffer.getReadPointer (c, startSample);

        // The first and the middle sample answer most loud blocks without a scan.
        if (std::abs (d[0]) > limit || std::abs (d[numSamples / 2]) > limit)
            return false;

        const auto range = juce::FloatVectorOperations::findMinAndMax (d, numSamples);

        if (range.getStart() < -limit || range.getEnd() > limit)
            return false;
    }

    return true;
}

float readParameter (const AutomatableParameter& p, float fallback) noexcept
{
    const auto range = p.getValueRange();
    const float v = p.getCurrentValue();
    // The NaN test has to come before the limiting: comparisons with NaN are false, so clipping
    // would let it through.
    return range.clipValue (std::isnan (v) ? fallback : v);
}

float readLimited (const juce::CachedValue<float>& value, float minimum, float maximum, float fallback) noexcept
{
    const float v = value.get();
    return juce::jlimit (minimum, maximum, std::isnan (v) ? fallback : v);
}

float readNumberKeeping (const juce::String& text, const char* allowedCharacters)
{
    return text.retainCharacters (allowedCharacters).getFloatValue();
}

float readGainDb (const juce::String& text, float valueForInf)
{
    // Without this test "-INF dB" would be stripped to "-" and read as 0 dB, full level instead of
    // silence. The match is case-sensitive.
    if (text.contains ("INF"))
        return valueForInf;

    return readNumberKeeping (text);
}

int roundToEven (double value) noexcept
{
    if (! std::isfinite (value))
        return 0;

    // Halves go to even in the default rounding mode: 2.5 gives 2 and 3.5 gives 4. The limit keeps
    // the cast within int's range.
    return (int) std::nearbyint (juce::jlimit (-2.0e9, 2.0e9, value));
}

}
} // namespace quorvelle_engine
