// The block columns of a biquad and the AVX2 kernel that runs a series of them.
#include "quorvelle_BiquadBlockForm.h"
#include <algorithm>

#if defined (__x86_64__) || defined (__i386__)
 #include <immintrin.h>
 #define QUORVELLE_WIDE_KERNELS 1
#endif

namespace quorvelle
{

void BiquadBlockForm::design (float fb0, float fb1, float fb2, float fa1, float fa2) noexcept
{
    const double B0 = fb0, B1 = fb1, B2 = fb2, A1 = fa1, A2 = fa2;

    // The outputs of a block from a lone first input and a state.
    auto run = [&] (double x0, double s1, double s2, double* out) noexcept
    {
        for (int i = 0; i < length; ++i)
        {
            const double x = i == 0 ? x0 : 0.0;
            const double y = B0 * x + s1;
            s1 = B1 * x + s2 - A1 * y;
            s2 = B2 * x - A2 * y;
            out[i] = y;
        }
    };

    double impulse[length], c1[length], c2[length];
    run (1.0, 0.0, 0.0, impulse);
    run (0.0, 1.0, 0.0, c1);
    run (0.0, 0.0, 1.0, c2);

    for (int j = 0; j < length; ++j)
        for (int i = 0; i < length; ++i)
            fromInput[j][i] = i >= j ? (float) impulse[i - j] : 0.0f;

    for (int i = 0; i < length; ++i)
    {
        fromS1[i] = (float) c1[i];
        fromS2[i] = (float) c2[i];
    }

    b1 = fb1;
    b2 = fb2;
    a1 = fa1;
    a2 = fa2;
}

#if QUORVELLE_WIDE_KERNELS
namespace
{
    constexpr int L = BiquadBlockForm::length;
    constexpr int maxStages = 4;
    constexpr int chunk = 256;    // stereo samples interleaved at a time

    /** A stage's columns with both channels side by side: lane 2i + c is sample i of
        channel c.
    */
    struct alignas (32) PairColumns
    {
        float input[L][2 * L], s1[2 * L], s2[2 * L];
        float b1[2 * L], b2[2 * L], minusA1[2 * L], minusA2[2 * L];
    };

    void pairUp (float* lanes, const float* left, const float* right) noexcept
    {
        for (int i = 0; i < L; ++i)
        {
            lanes[2 * i] = left[i];
            lanes[2 * i + 1] = right[i];
        }
    }

    /** Both channels' samples (i, c) of a pair of stereo samples in all four pairs of lanes. */
    __attribute__ ((target ("avx2,fma"))) inline __m256 broadcastPair (const float* p) noexcept
    {
        return _mm256_castpd_ps (_mm256_broadcast_sd (reinterpret_cast<const double*> (p)));
    }

    __attribute__ ((target ("avx2,fma"))) inline __m256 col (const float* p) noexcept
    {
        return _mm256_load_ps (p);
    }

    /** data = l0 r0 l1 r1 ... for n samples (a multiple of four). */
    __attribute__ ((target ("avx2,fma"))) void interleave (const float* l, const float* r, float* data, int n) noexcept
    {
        for (int i = 0; i < n; i += 4)
        {
            const __m128 a = _mm_loadu_ps (l + i), b = _mm_loadu_ps (r + i);
            _mm_store_ps (data + 2 * i, _mm_unpacklo_ps (a, b));
            _mm_store_ps (data + 2 * i + 4, _mm_unpackhi_ps (a, b));
        }
    }

    __attribute__ ((target ("avx2,fma"))) void deinterleave (const float* data, float* l, float* r, int n) noexcept
    {
        for (int i = 0; i < n; i += 4)
        {
            const __m128 a = _mm_load_ps (data + 2 * i), b = _mm_load_ps (data + 2 * i + 4);
            _mm_storeu_ps (l + i, _mm_shuffle_ps (a, b, _MM_SHUFFLE (2, 0, 2, 0)));
            _mm_storeu_ps (r + i, _mm_shuffle_ps (a, b, _MM_SHUFFLE (3, 1, 3, 1)));
        }
    }

    template <int N>
    __attribute__ ((target ("avx2,fma"))) void runStaggered (const PairColumns* columns, float* s1, float* s2,
                                                             float* data, int blocks) noexcept
    {
        // Each stage's state (s1, s2 of both channels in every pair of lanes) and its latest
        // output block.
        __m256 state1[N], state2[N];
        alignas (32) float stage[N][2 * L];

        for (int k = 0; k < N; ++k)
        {
            state1[k] = broadcastPair (s1 + 2 * k);
            state2[k] = broadcastPair (s2 + 2 * k);
        }

        // In step t stage k takes block t - k: the output stage k - 1 gave in the step
        // before, which the stages read before it is replaced (last stage first).
        for (int t = 0; t < blocks + N - 1; ++t)
        {
           #pragma GCC unroll 4
            for (int k = N - 1; k >= 0; --k)
            {
                const int b = t - k;

                if (b < 0 || b >= blocks)
                    continue;

                const auto& c = columns[k];
                const float* in = k == 0 ? data + b * 2 * L : stage[k - 1];
                const __m256 x0 = broadcastPair (in), x1 = broadcastPair (in + 2),
                             x2 = broadcastPair (in + 4), x3 = broadcastPair (in + 6);
                __m256 even = _mm256_mul_ps (x0, col (c.input[0]));
                __m256 odd = _mm256_mul_ps (x1, col (c.input[1]));
                even = _mm256_fmadd_ps (x2, col (c.input[2]), even);
                odd = _mm256_fmadd_ps (x3, col (c.input[3]), odd);

                // Only these wait on the block before, through its state.
                __m256 y = _mm256_fmadd_ps (state2[k], col (c.s2), _mm256_add_ps (even, odd));
                y = _mm256_fmadd_ps (state1[k], col (c.s1), y);
                _mm256_store_ps (k == N - 1 ? data + (t - (N - 1)) * 2 * L : stage[k], y);

                // The state after the block's last sample, as the recursion works it out:
                // s2 = b2 x2 - a2 y2, then s1 = b1 x3 + s2 - a1 y3 and s2 = b2 x3 - a2 y3.
                const __m256d yd = _mm256_castps_pd (y);
                const __m256 y3 = _mm256_castpd_ps (_mm256_permute4x64_pd (yd, 0xff));
                const __m256 y2 = _mm256_castpd_ps (_mm256_permute4x64_pd (yd, 0xaa));
                const __m256 before = _mm256_fmadd_ps (col (c.minusA2), y2, _mm256_mul_ps (col (c.b2), x2));
                state1[k] = _mm256_fmadd_ps (col (c.minusA1), y3, _mm256_fmadd_ps (col (c.b1), x3, before));
                state2[k] = _mm256_fmadd_ps (col (c.minusA2), y3, _mm256_mul_ps (col (c.b2), x3));
            }
        }

        for (int k = 0; k < N; ++k)
        {
            alignas (32) float a[8], b[8];
            _mm256_store_ps (a, state1[k]);
            _mm256_store_ps (b, state2[k]);

            for (int ch = 0; ch < 2; ++ch)
            {
                s1[2 * k + ch] = a[ch];
                s2[2 * k + ch] = b[ch];
            }
        }
    }
}
#endif

void runBiquadBlockSeries (BiquadBlockStage* stages, const float* b0s, int numStages, float* left, float* right, int count) noexcept
{
   #if QUORVELLE_WIDE_KERNELS
    if (numStages <= 0 || numStages > maxStages || count <= 0)
        return;

    PairColumns columns[maxStages];

    for (int k = 0; k < numStages; ++k)
    {
        const auto& l = *stages[k].form[0];
        const auto& r = *stages[k].form[1];

        for (int j = 0; j < L; ++j)
            pairUp (columns[k].input[j], l.fromInput[j], r.fromInput[j]);

        pairUp (columns[k].s1, l.fromS1, r.fromS1);
        pairUp (columns[k].s2, l.fromS2, r.fromS2);

        for (int i = 0; i < 2 * L; i += 2)
        {
            columns[k].b1[i] = l.b1;          columns[k].b1[i + 1] = r.b1;
            columns[k].b2[i] = l.b2;          columns[k].b2[i + 1] = r.b2;
            columns[k].minusA1[i] = -l.a1;    columns[k].minusA1[i + 1] = -r.a1;
            columns[k].minusA2[i] = -l.a2;    columns[k].minusA2[i + 1] = -r.a2;
        }
    }

    alignas (32) float data[2 * chunk];

    for (int start = 0; start < count; start += chunk)
    {
        const int n = std::min (chunk, count - start);
        const int blocks = n / L;
        float* l = left + start;
        float* r = right + start;

        interleave (l, r, data, blocks * L);

        alignas (32) float s1[2 * maxStages], s2[2 * maxStages];

        for (int k = 0; k < numStages; ++k)
            for (int ch = 0; ch < 2; ++ch)
            {
                s1[2 * k + ch] = stages[k].s1[ch];
                s2[2 * k + ch] = stages[k].s2[ch];
            }

        if (blocks > 0)
        {
            switch (numStages)
            {
                case 1: runStaggered<1> (columns, s1, s2, data, blocks); break;
                case 2: runStaggered<2> (columns, s1, s2, data, blocks); break;
                case 3: runStaggered<3> (columns, s1, s2, data, blocks); break;
                default: runStaggered<4> (columns, s1, s2, data, blocks); break;
            }

            for (int k = 0; k < numStages; ++k)
                for (int ch = 0; ch < 2; ++ch)
                {
                    stages[k].s1[ch] = s1[2 * k + ch];
                    stages[k].s2[ch] = s2[2 * k + ch];
                }

            deinterleave (data, l, r, blocks * L);
        }

        // The samples after the last whole block, sample by sample through each stage.
        for (int ch = 0; ch < 2; ++ch)
        {
            float* p = ch == 0 ? l : r;

            for (int k = 0; k < numStages; ++k)
            {
                const auto& f = *stages[k].form[ch];
                const float b0 = b0s[2 * k + ch];
                float z1 = stages[k].s1[ch], z2 = stages[k].s2[ch];

                for (int i = blocks * L; i < n; ++i)
                {
                    const float x = p[i];
                    const float y = b0 * x + z1;
                    z1 = f.b1 * x + z2 - f.a1 * y;
                    z2 = f.b2 * x - f.a2 * y;
                    p[i] = y;
                }

                stages[k].s1[ch] = z1;
                stages[k].s2[ch] = z2;
            }
        }
    }
   #else
    (void) stages; (void) b0s; (void) numStages; (void) left; (void) right; (void) count;
   #endif
}

} // namespace quorvelle
