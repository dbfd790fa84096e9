// Natural logarithm and exponential of four floats at a time (eight on processors with AVX2
// and FMA), for the gain curves of the dynamics effects: within a few units in the last
// place of std::log and std::exp over the whole float range, at a fraction of their cost.
#pragma once

#include <cmath>
#include <limits>

#if defined (__SSE2__)
 #include <emmintrin.h>
#endif

#if defined (__x86_64__) || defined (__i386__)
 #include <immintrin.h>
#endif

namespace quorvelle
{

#if defined (__SSE2__)

namespace fast_log_exp_detail
{
    /** A constant in all four lanes, kept in memory so that the operations read it there
        instead of building it in a register each time.
    */
    struct alignas (16) Lanes
    {
        float v[4];
    };

    constexpr Lanes lanes (float x) noexcept      { return { { x, x, x, x } }; }
    inline __m128 load (const Lanes& l) noexcept  { return _mm_load_ps (l.v); }
}

// The constant x in four lanes, read from memory.
#define QUORVELLE_FAST_LANES(x) \
    ([] () noexcept { static constexpr fast_log_exp_detail::Lanes l = fast_log_exp_detail::lanes (x); \
                      return fast_log_exp_detail::load (l); } ())

namespace fast_log_exp_detail
{
    inline __m128 select (__m128 mask, __m128 ifTrue, __m128 ifFalse) noexcept
    {
        return _mm_or_ps (_mm_and_ps (mask, ifTrue), _mm_andnot_ps (mask, ifFalse));
    }

    /** 2^n for whole n in [-126, 127], as floats. */
    inline __m128 powerOfTwo (__m128i n) noexcept
    {
        return _mm_castsi128_ps (_mm_slli_epi32 (_mm_add_epi32 (n, _mm_set1_epi32 (127)), 23));
    }
}

/** ln x of each lane. A lane below the smallest normal float (0 and the denormals) gives
    -infinity, a negative lane or one that is not a number gives NaN, +infinity gives
    +infinity. The error is within 2e-7 of |ln x| plus 1e-7.
*/
__attribute__ ((always_inline)) inline __m128 fastLog (__m128 x) noexcept
{
    using namespace fast_log_exp_detail;
    const __m128 one = QUORVELLE_FAST_LANES (1.0f);
    const __m128i bits = _mm_castps_si128 (x);

    // x = m 2^e with m in [1, 2), then m in [sqrt(1/2), sqrt(2)).
    __m128i e = _mm_sub_epi32 (_mm_srli_epi32 (bits, 23), _mm_set1_epi32 (127));
    __m128 m = _mm_or_ps (_mm_and_ps (x, _mm_castsi128_ps (_mm_set1_epi32 (0x007fffff))), one);
    const __m128 large = _mm_cmpgt_ps (m, QUORVELLE_FAST_LANES (1.41421356f));
    m = select (large, _mm_mul_ps (m, QUORVELLE_FAST_LANES (0.5f)), m);
    e = _mm_sub_epi32 (e, _mm_castps_si128 (large));   // the mask is -1 where m was halved
    const __m128 ef = _mm_cvtepi32_ps (e);

    const __m128 f = _mm_sub_ps (m, one);
    const __m128 z = _mm_mul_ps (f, f);

    // The polynomial in Estrin's form, which waits on four products in a row where Horner's
    // waits on eight.
    auto pair = [f] (__m128 low, __m128 high) noexcept  { return _mm_add_ps (low, _mm_mul_ps (high, f)); };

    const __m128 z2 = _mm_mul_ps (z, z);
    const __m128 low = _mm_add_ps (pair (QUORVELLE_FAST_LANES (3.3333331174e-1f), QUORVELLE_FAST_LANES (-2.4999993993e-1f)),
                                   _mm_mul_ps (pair (QUORVELLE_FAST_LANES (2.0000714765e-1f), QUORVELLE_FAST_LANES (-1.6668057665e-1f)), z));
    const __m128 high = _mm_add_ps (pair (QUORVELLE_FAST_LANES (1.4249322787e-1f), QUORVELLE_FAST_LANES (-1.2420140846e-1f)),
                                    _mm_mul_ps (pair (QUORVELLE_FAST_LANES (1.1676998740e-1f), QUORVELLE_FAST_LANES (-1.1514610310e-1f)), z));
    const __m128 p = _mm_add_ps (_mm_add_ps (low, _mm_mul_ps (high, z2)),
                                 _mm_mul_ps (QUORVELLE_FAST_LANES (7.0376836292e-2f), _mm_mul_ps (z2, z2)));

    __m128 y = _mm_mul_ps (_mm_mul_ps (p, f), z);
    y = _mm_add_ps (y, _mm_mul_ps (ef, QUORVELLE_FAST_LANES (-2.12194440e-4f)));
    y = _mm_sub_ps (y, _mm_mul_ps (z, QUORVELLE_FAST_LANES (0.5f)));
    __m128 r = _mm_add_ps (_mm_add_ps (f, y), _mm_mul_ps (ef, QUORVELLE_FAST_LANES (0.693359375f)));

    const __m128 infinity = _mm_set1_ps (std::numeric_limits<float>::infinity());
    r = select (_mm_cmplt_ps (x, _mm_set1_ps (std::numeric_limits<float>::min())), _mm_sub_ps (_mm_setzero_ps(), infinity), r);
    r = select (_mm_cmpeq_ps (x, infinity), infinity, r);
    return _mm_or_ps (r, _mm_or_ps (_mm_cmpunord_ps (x, x), _mm_cmplt_ps (x, _mm_setzero_ps())));
}

/** e^x of each lane. Results below the float range come out as denormals or 0 (as
    std::exp's do, and 0 under flush-to-zero), results above it as +infinity, NaN as NaN.
    The relative error is within 3e-7.
*/
__attribute__ ((always_inline)) inline __m128 fastExp (__m128 x) noexcept
{
    using namespace fast_log_exp_detail;
    const __m128 one = QUORVELLE_FAST_LANES (1.0f);
    const __m128 clamped = _mm_min_ps (_mm_max_ps (x, QUORVELLE_FAST_LANES (-104.0f)), QUORVELLE_FAST_LANES (89.0f));

    // x = n ln 2 + r with |r| <= ln 2 / 2: n = floor (x log2 e + 1/2).
    const __m128 t = _mm_add_ps (_mm_mul_ps (clamped, QUORVELLE_FAST_LANES (1.44269504088896341f)), QUORVELLE_FAST_LANES (0.5f));
    __m128i n = _mm_cvttps_epi32 (t);
    __m128 nf = _mm_cvtepi32_ps (n);
    const __m128 over = _mm_cmpgt_ps (nf, t);   // truncated up (t < 0): one less
    n = _mm_add_epi32 (n, _mm_castps_si128 (over));
    nf = _mm_sub_ps (nf, _mm_and_ps (over, one));

    __m128 r = _mm_sub_ps (clamped, _mm_mul_ps (nf, QUORVELLE_FAST_LANES (0.693359375f)));
    r = _mm_sub_ps (r, _mm_mul_ps (nf, QUORVELLE_FAST_LANES (-2.12194440e-4f)));
    const __m128 z = _mm_mul_ps (r, r);

    auto pair = [r] (__m128 low, __m128 high) noexcept  { return _mm_add_ps (low, _mm_mul_ps (high, r)); };

    const __m128 p = _mm_add_ps (_mm_add_ps (pair (QUORVELLE_FAST_LANES (5.0000001201e-1f), QUORVELLE_FAST_LANES (1.6666665459e-1f)),
                                             _mm_mul_ps (pair (QUORVELLE_FAST_LANES (4.1665795894e-2f), QUORVELLE_FAST_LANES (8.3334519073e-3f)), z)),
                                 _mm_mul_ps (pair (QUORVELLE_FAST_LANES (1.3981999507e-3f), QUORVELLE_FAST_LANES (1.9875691500e-4f)), _mm_mul_ps (z, z)));
    __m128 y = _mm_add_ps (_mm_add_ps (_mm_mul_ps (p, z), r), one);

    // 2^n in two factors, so that n from -150 to 129 stays within the exponents of floats.
    const __m128i half = _mm_srai_epi32 (n, 1);
    y = _mm_mul_ps (_mm_mul_ps (y, powerOfTwo (half)), powerOfTwo (_mm_sub_epi32 (n, half)));
    y = _mm_andnot_ps (_mm_cmplt_ps (x, QUORVELLE_FAST_LANES (-104.0f)), y);
    return _mm_or_ps (y, _mm_cmpunord_ps (x, x));
}

/** fastLog of one float (lane 0 of the vector form, so both give the same value). */
inline float fastLog (float x) noexcept     { return _mm_cvtss_f32 (fastLog (_mm_set_ss (x))); }

/** fastExp of one float. */
inline float fastExp (float x) noexcept     { return _mm_cvtss_f32 (fastExp (_mm_set_ss (x))); }

#undef QUORVELLE_FAST_LANES

#if defined (__x86_64__) || defined (__i386__)

namespace fast_log_exp_detail
{
    /** low + high x in every lane. */
    __attribute__ ((target ("avx2,fma"), always_inline)) inline __m256 pairEight (float low, float high, __m256 x) noexcept
    {
        return _mm256_fmadd_ps (_mm256_set1_ps (high), x, _mm256_set1_ps (low));
    }

    /** 2^n for whole n in [-126, 127], as floats. */
    __attribute__ ((target ("avx2,fma"), always_inline)) inline __m256 powerOfTwoEight (__m256i n) noexcept
    {
        return _mm256_castsi256_ps (_mm256_slli_epi32 (_mm256_add_epi32 (n, _mm256_set1_epi32 (127)), 23));
    }
}

/** fastLog of N vectors of eight lanes each, in place, for processors with AVX2 and FMA
    (the caller asks): the same steps as fastLog with fused multiply-adds, so the lanes can
    differ from fastLog's in their last bits, within the same bounds. Each step goes over
    all N vectors before the next: their chains, each many steps long, run side by side
    instead of one waiting behind the other for room among the operations in flight.
*/
template <int N>
__attribute__ ((target ("avx2,fma"), always_inline)) inline void fastLogEights (__m256 (&x)[N]) noexcept
{
    const __m256 one = _mm256_set1_ps (1.0f);
    __m256 ef[N], f[N], z[N], z2[N], p[N];

   #pragma GCC unroll 16
    for (int k = 0; k < N; ++k)
    {
        const __m256i bits = _mm256_castps_si256 (x[k]);
        __m256i e = _mm256_sub_epi32 (_mm256_srli_epi32 (bits, 23), _mm256_set1_epi32 (127));
        __m256 m = _mm256_or_ps (_mm256_and_ps (x[k], _mm256_castsi256_ps (_mm256_set1_epi32 (0x007fffff))), one);
        const __m256 large = _mm256_cmp_ps (m, _mm256_set1_ps (1.41421356f), _CMP_GT_OQ);
        m = _mm256_blendv_ps (m, _mm256_mul_ps (m, _mm256_set1_ps (0.5f)), large);
        e = _mm256_sub_epi32 (e, _mm256_castps_si256 (large));
        ef[k] = _mm256_cvtepi32_ps (e);
        f[k] = _mm256_sub_ps (m, one);
        z[k] = _mm256_mul_ps (f[k], f[k]);
    }

    using fast_log_exp_detail::pairEight;

   #pragma GCC unroll 16
    for (int k = 0; k < N; ++k)
    {
        z2[k] = _mm256_mul_ps (z[k], z[k]);
        const __m256 low = _mm256_fmadd_ps (pairEight (2.0000714765e-1f, -1.6668057665e-1f, f[k]), z[k],
                                            pairEight (3.3333331174e-1f, -2.4999993993e-1f, f[k]));
        const __m256 high = _mm256_fmadd_ps (pairEight (1.1676998740e-1f, -1.1514610310e-1f, f[k]), z[k],
                                             pairEight (1.4249322787e-1f, -1.2420140846e-1f, f[k]));
        p[k] = _mm256_fmadd_ps (_mm256_set1_ps (7.0376836292e-2f), _mm256_mul_ps (z2[k], z2[k]), _mm256_fmadd_ps (high, z2[k], low));
    }

    const __m256 infinity = _mm256_set1_ps (std::numeric_limits<float>::infinity());

   #pragma GCC unroll 16
    for (int k = 0; k < N; ++k)
    {
        __m256 y = _mm256_mul_ps (_mm256_mul_ps (p[k], f[k]), z[k]);
        y = _mm256_fmadd_ps (ef[k], _mm256_set1_ps (-2.12194440e-4f), y);
        y = _mm256_fnmadd_ps (z[k], _mm256_set1_ps (0.5f), y);
        __m256 r = _mm256_fmadd_ps (ef[k], _mm256_set1_ps (0.693359375f), _mm256_add_ps (f[k], y));

        r = _mm256_blendv_ps (r, _mm256_sub_ps (_mm256_setzero_ps(), infinity),
                              _mm256_cmp_ps (x[k], _mm256_set1_ps (std::numeric_limits<float>::min()), _CMP_LT_OQ));
        r = _mm256_blendv_ps (r, infinity, _mm256_cmp_ps (x[k], infinity, _CMP_EQ_OQ));
        x[k] = _mm256_or_ps (r, _mm256_or_ps (_mm256_cmp_ps (x[k], x[k], _CMP_UNORD_Q), _mm256_cmp_ps (x[k], _mm256_setzero_ps(), _CMP_LT_OQ)));
    }
}

/** fastExp of N vectors of eight lanes each, in place, for processors with AVX2 and FMA:
    the same steps with fused multiply-adds, within the same bounds, each step over all N
    vectors before the next (as fastLogEights).
*/
template <int N>
__attribute__ ((target ("avx2,fma"), always_inline)) inline void fastExpEights (__m256 (&x)[N]) noexcept
{
    const __m256 one = _mm256_set1_ps (1.0f), least = _mm256_set1_ps (-104.0f);
    __m256 r[N], z[N], p[N];
    __m256i n[N];

   #pragma GCC unroll 16
    for (int k = 0; k < N; ++k)
    {
        const __m256 clamped = _mm256_min_ps (_mm256_max_ps (x[k], least), _mm256_set1_ps (89.0f));

        // x = n ln 2 + r with |r| <= ln 2 / 2: n = floor (x log2 e + 1/2).
        const __m256 nf = _mm256_floor_ps (_mm256_fmadd_ps (clamped, _mm256_set1_ps (1.44269504088896341f), _mm256_set1_ps (0.5f)));
        n[k] = _mm256_cvtps_epi32 (nf);
        r[k] = _mm256_fnmadd_ps (nf, _mm256_set1_ps (0.693359375f), clamped);
        r[k] = _mm256_fnmadd_ps (nf, _mm256_set1_ps (-2.12194440e-4f), r[k]);
        z[k] = _mm256_mul_ps (r[k], r[k]);
    }

    using fast_log_exp_detail::pairEight;

   #pragma GCC unroll 16
    for (int k = 0; k < N; ++k)
        p[k] = _mm256_fmadd_ps (pairEight (1.3981999507e-3f, 1.9875691500e-4f, r[k]), _mm256_mul_ps (z[k], z[k]),
                                _mm256_fmadd_ps (pairEight (4.1665795894e-2f, 8.3334519073e-3f, r[k]), z[k],
                                                 pairEight (5.0000001201e-1f, 1.6666665459e-1f, r[k])));

    // 2^n in two factors, so that n from -150 to 129 stays within the exponents of floats.
    using fast_log_exp_detail::powerOfTwoEight;

   #pragma GCC unroll 16
    for (int k = 0; k < N; ++k)
    {
        __m256 y = _mm256_add_ps (_mm256_fmadd_ps (p[k], z[k], r[k]), one);
        const __m256i half = _mm256_srai_epi32 (n[k], 1);
        y = _mm256_mul_ps (_mm256_mul_ps (y, powerOfTwoEight (half)), powerOfTwoEight (_mm256_sub_epi32 (n[k], half)));
        y = _mm256_andnot_ps (_mm256_cmp_ps (x[k], least, _CMP_LT_OQ), y);
        x[k] = _mm256_or_ps (y, _mm256_cmp_ps (x[k], x[k], _CMP_UNORD_Q));
    }
}

/** fastLog of eight lanes (fastLogEights of one vector). */
__attribute__ ((target ("avx2,fma"), always_inline)) inline __m256 fastLogEight (__m256 x) noexcept
{
    __m256 v[1] = { x };
    fastLogEights (v);
    return v[0];
}

/** fastExp of eight lanes (fastExpEights of one vector). */
__attribute__ ((target ("avx2,fma"), always_inline)) inline __m256 fastExpEight (__m256 x) noexcept
{
    __m256 v[1] = { x };
    fastExpEights (v);
    return v[0];
}
#endif

#else

inline float fastLog (float x) noexcept     { return std::log (x); }
inline float fastExp (float x) noexcept     { return std::exp (x); }

#endif

} // namespace quorvelle
