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
        // Clearing the sign bit gives the absolute value without a branch.
        const __m128 magnitude = _mm_and_ps (x, _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff)));
        // A comparison with NaN is false and infinity exceeds the largest float, so both give an
        // all-zero lane; finite lanes become all ones and can serve as a bit mask.
        finite = _mm_cmple_ps (magnitude, _mm_set1_ps (std::numeric_limits<float>::max()));
        return _mm_and_ps (magnitude, finite);
    }
#endif
}

float peakToDecibels (float peak) noexcept
{
    // A peak of 0.5 gives about -6.02 dB, while 0.000001 would give -120 and is raised to -100.
    // The test for a positive peak keeps 0 away from the logarithm.
    return peak > 0.0f ? juce::jmax (-100.0f, 20.0f * std::log10 (peak)) : -100.0f;
}

float finitePeakDecibels (const juce::AudioBuffer<float>& buffer, int channel, int n) noexcept
{
    // These tests come before the read pointer is taken, since a channel past the end has none to
    // give.
    if (buffer.hasBeenCleared() || channel >= buffer.getNumChannels() || n <= 0)
        return -100.0f;

    const auto* s = buffer.getReadPointer (channel);
    float peak = 0.0f;
    int i = 0;

#if defined (__SSE2__)
    // The lanes hold finite magnitudes only, so the maximum sees no NaN. Four maxima side
    // by side, so that they do not wait on each other.
    __m128 peaks = _mm_setzero_ps(), finite;
    __m128 more[3] = { _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps() };

    // The three loops share i and never read past n: with n = 23 this one takes samples 0 to 15,
    // the next 16 to 19 and the scalar loop 20 to 22.
    for (; i + 16 <= n; i += 16)
    {
        // Unaligned loads, because the channel data need not start on a 16-byte boundary. Only the
        // magnitudes matter here; the mask is overwritten unread.
        peaks = _mm_max_ps (peaks, finiteMagnitudes (_mm_loadu_ps (s + i), finite));
        more[0] = _mm_max_ps (more[0], finiteMagnitudes (_mm_loadu_ps (s + i + 4), finite));
        more[1] = _mm_max_ps (more[1], finiteMagnitudes (_mm_loadu_ps (s + i + 8), finite));
        more[2] = _mm_max_ps (more[2], finiteMagnitudes (_mm_loadu_ps (s + i + 12), finite));
    }

    peaks = _mm_max_ps (_mm_max_ps (peaks, more[0]), _mm_max_ps (more[1], more[2]));

    for (; i + 4 <= n; i += 4)
        peaks = _mm_max_ps (peaks, finiteMagnitudes (_mm_loadu_ps (s + i), finite));

    // _mm_store_ps requires a 16-byte aligned address, hence the alignas.
    alignas (16) float lanes[4];
    _mm_store_ps (lanes, peaks);
    peak = juce::jmax (lanes[0], lanes[1], lanes[2], lanes[3]);
#endif

    // Takes the remainder after the vector loops, or the whole block when SSE2 is not available.
    for (; i < n; ++i)
    {
        const float a = std::abs (s[i]);

        // NaN fails the first comparison and infinity the second, so neither can become the peak.
        if (a > peak && a <= std::numeric_limits<float>::max())
            peak = a;
    }

    return peakToDecibels (peak);
}

bool flushNonFinite (float* samples, int n) noexcept
{
    bool found = false;
    int i = 0;

#if defined (__SSE2__)
    // Sixteen samples a step with one test: only a step with a sample that is not finite
    // stores anything.
    for (; i + 16 <= n; i += 16)
    {
        __m128 f0, f1, f2, f3;
        const __m128 x0 = _mm_loadu_ps (samples + i), x1 = _mm_loadu_ps (samples + i + 4),
                     x2 = _mm_loadu_ps (samples + i + 8), x3 = _mm_loadu_ps (samples + i + 12);
        // Called for the masks alone; the returned magnitudes are dropped.
        finiteMagnitudes (x0, f0);
        finiteMagnitudes (x1, f1);
        finiteMagnitudes (x2, f2);
        finiteMagnitudes (x3, f3);

        // The combined mask has all four bits set only if all sixteen samples are finite. A NaN at
        // i + 5 clears lane 1 of f1, which makes the result 0xd and triggers the stores.
        if (_mm_movemask_ps (_mm_and_ps (_mm_and_ps (f0, f1), _mm_and_ps (f2, f3))) != 0xf)
        {
            // The mask is applied to the original samples, not to their magnitudes, so finite
            // neighbours keep their sign and exact value.
            _mm_storeu_ps (samples + i, _mm_and_ps (x0, f0));
            _mm_storeu_ps (samples + i + 4, _mm_and_ps (x1, f1));
            _mm_storeu_ps (samples + i + 8, _mm_and_ps (x2, f2));
            _mm_storeu_ps (samples + i + 12, _mm_and_ps (x3, f3));
            found = true;
        }
    }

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
    __m128 more[3] = { _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps() };

    // Sixteen samples a step, four maxima side by side; only a step with a sample that is
    // not finite stores anything.
    for (; i + 16 <= n; i += 16)
    {
        __m128 f0, f1, f2, f3;
        const __m128 x0 = _mm_loadu_ps (samples + i), x1 = _mm_loadu_ps (samples + i + 4),
                     x2 = _mm_loadu_ps (samples + i + 8), x3 = _mm_loadu_ps (samples + i + 12);
        // Non-finite lanes already count as 0 here, so the peak does not depend on the stores
        // below having happened.
        peaks = _mm_max_ps (peaks, finiteMagnitudes (x0, f0));
        more[0] = _mm_max_ps (more[0], finiteMagnitudes (x1, f1));
        more[1] = _mm_max_ps (more[1], finiteMagnitudes (x2, f2));
        more[2] = _mm_max_ps (more[2], finiteMagnitudes (x3, f3));

        if (_mm_movemask_ps (_mm_and_ps (_mm_and_ps (f0, f1), _mm_and_ps (f2, f3))) != 0xf)
        {
            _mm_storeu_ps (samples + i, _mm_and_ps (x0, f0));
            _mm_storeu_ps (samples + i + 4, _mm_and_ps (x1, f1));
            _mm_storeu_ps (samples + i + 8, _mm_and_ps (x2, f2));
            _mm_storeu_ps (samples + i + 12, _mm_and_ps (x3, f3));
        }
    }

    peaks = _mm_max_ps (_mm_max_ps (peaks, more[0]), _mm_max_ps (more[1], more[2]));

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
        // The sample is replaced before it is measured; otherwise an infinity would become the
        // peak.
        if (! std::isfinite (samples[i]))
            samples[i] = 0.0f;

        peak = juce::jmax (peak, std::abs (samples[i]));
    }

    // A block with no finite sample other than 0 ends with a peak of 0 and so reports -100.
    return peakToDecibels (peak);
}

} // namespace quorvelle
