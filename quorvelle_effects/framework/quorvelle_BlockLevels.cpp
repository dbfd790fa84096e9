// Block peaks for the meters and the clean-up of non-finite samples.
#include "quorvelle_BlockLevels.h"

#if defined (__SSE2__)
 #include <emmintrin.h>
#endif

namespace quorvelle
{

namespace
{
#if defined (__SSE2__)
    /** Four magnitudes, with every lane that is not finite made 0. */
    inline __m128 finiteMagnitudes (__m128 x, __m128& finite) noexcept
    {
        const __m128 magnitude = _mm_and_ps (x, _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff)));
        finite = _mm_cmple_ps (magnitude, _mm_set1_ps (std::numeric_limits<float>::max()));
        return _mm_and_ps (magnitude, finite);
    }
#endif
}

float finitePeakDecibels (const juce::AudioBuffer<float>& buffer, int channel, int n) noexcept
{
    if (buffer.hasBeenCleared() || channel >= buffer.getNumChannels() || n <= 0)
        return -100.0f;

    const auto* s = buffer.getReadPointer (channel);
    float peak = 0.0f;
    int i = 0;

#if defined (__SSE2__)
    // The lanes hold finite magnitudes only, so the maximum sees no NaN.
    __m128 peaks = _mm_setzero_ps(), finite;

    for (; i + 4 <= n; i += 4)
        peaks = _mm_max_ps (peaks, finiteMagnitudes (_mm_loadu_ps (s + i), finite));

    alignas (16) float lanes[4];
    _mm_store_ps (lanes, peaks);
    peak = juce::jmax (lanes[0], lanes[1], lanes[2], lanes[3]);
#endif

    for (; i < n; ++i)
    {
        const float a = std::abs (s[i]);

        if (a > peak && a <= std::numeric_limits<float>::max())
            peak = a;
    }

    return peak > 0.0f ? juce::jmax (-100.0f, 20.0f * std::log10 (peak)) : -100.0f;
}

bool flushNonFinite (float* samples, int n) noexcept
{
    bool found = false;
    int i = 0;

#if defined (__SSE2__)
    for (; i + 4 <= n; i += 4)
    {
        __m128 finite;
        const __m128 x = _mm_loadu_ps (samples + i);
        finiteMagnitudes (x, finite);

        if (_mm_movemask_ps (finite) != 0xf)
        {
            _mm_storeu_ps (samples + i, _mm_and_ps (x, finite));
            found = true;
        }
    }
#endif

    for (; i < n; ++i)
        if (! std::isfinite (samples[i]))
        {
            samples[i] = 0.0f;
            found = true;
        }

    return found;
}

float flushNonFiniteAndGetPeakDecibels (float* samples, int n) noexcept
{
    float peak = 0.0f;
    int i = 0;

#if defined (__SSE2__)
    __m128 peaks = _mm_setzero_ps();

    for (; i + 4 <= n; i += 4)
    {
        __m128 finite;
        const __m128 x = _mm_loadu_ps (samples + i);
        peaks = _mm_max_ps (peaks, finiteMagnitudes (x, finite));

        if (_mm_movemask_ps (finite) != 0xf)
            _mm_storeu_ps (samples + i, _mm_and_ps (x, finite));
    }

    alignas (16) float lanes[4];
    _mm_store_ps (lanes, peaks);
    peak = juce::jmax (lanes[0], lanes[1], lanes[2], lanes[3]);
#endif

    for (; i < n; ++i)
    {
        if (! std::isfinite (samples[i]))
            samples[i] = 0.0f;

        peak = juce::jmax (peak, std::abs (samples[i]));
    }

    return peak > 0.0f ? juce::jmax (-100.0f, 20.0f * std::log10 (peak)) : -100.0f;
}

} // namespace quorvelle
