// Design, glide and response of the biquad band filter.
#include "quorvelle_BiquadFilter.h"
#include "../dsp/quorvelle_WideKernels.h"

#if defined (__SSE2__)
 #include <emmintrin.h>
#endif

namespace quorvelle
{

namespace
{
    /** One sample of the transposed direct form II. */
    inline float filterSample (float x, float b0, float b1, float b2, float a1, float a2, float& s1, float& s2) noexcept
    {
        // The three statements can't be reordered: y needs the old s1, and the new s1 needs the
        // old s2. For a single 1 fed into a cleared filter, y is b0, s1 becomes b1 - a1 b0 and s2
        // becomes b2 - a2 b0.
        const float y = b0 * x + s1;
        s1 = b1 * x + s2 - a1 * y;
        s2 = b2 * x - a2 * y;
        return y;
    }

    /** The coefficients and state of a filter of each of up to two channels. */
    struct SeriesSection
    {
        float b0[2], b1[2], b2[2], a1[2], a2[2];
        float s1[2], s2[2];
    };

    /** N sections in series over one or two channels, sample by sample, with every
        state in a local.
    */
    template <int N, int Channels>
    void runSeries (SeriesSection* sections, float* const* channels, int count) noexcept
    {
        float b0[Channels][N], b1[Channels][N], b2[Channels][N], a1[Channels][N], a2[Channels][N];
        float s1[Channels][N], s2[Channels][N];

        for (int k = 0; k < N; ++k)
            for (int ch = 0; ch < Channels; ++ch)
            {
                b0[ch][k] = sections[k].b0[ch]; b1[ch][k] = sections[k].b1[ch]; b2[ch][k] = sections[k].b2[ch];
                a1[ch][k] = sections[k].a1[ch]; a2[ch][k] = sections[k].a2[ch];
                s1[ch][k] = sections[k].s1[ch];
                s2[ch][k] = sections[k].s2[ch];
            }

        // Unrolled in full, so that every state stays in a register.
        for (int i = 0; i < count; ++i)
        {
           #pragma GCC unroll 2
            for (int ch = 0; ch < Channels; ++ch)
            {
                float x = channels[ch][i];

               #pragma GCC unroll 5
                for (int k = 0; k < N; ++k)
                    x = filterSample (x, b0[ch][k], b1[ch][k], b2[ch][k], a1[ch][k], a2[ch][k], s1[ch][k], s2[ch][k]);

                channels[ch][i] = x;
            }
        }

        for (int k = 0; k < N; ++k)
            for (int ch = 0; ch < Channels; ++ch)
            {
                sections[k].s1[ch] = s1[ch][k];
                sections[k].s2[ch] = s2[ch][k];
            }
    }

   #if defined (__SSE2__)
    /** Two channels side by side in the lanes of one register, each lane running the
        same operations in the same order as filterSample.
    */
    template <int N>
    void runSeriesSideBySide (SeriesSection* sections, float* const* channels, int count) noexcept
    {
        __m128 b0[N], b1[N], b2[N], a1[N], a2[N], s1[N], s2[N];

        for (int k = 0; k < N; ++k)
        {
            const auto& s = sections[k];
            b0[k] = _mm_setr_ps (s.b0[0], s.b0[1], 0.0f, 0.0f);
            b1[k] = _mm_setr_ps (s.b1[0], s.b1[1], 0.0f, 0.0f);
            b2[k] = _mm_setr_ps (s.b2[0], s.b2[1], 0.0f, 0.0f);
            a1[k] = _mm_setr_ps (s.a1[0], s.a1[1], 0.0f, 0.0f);
            a2[k] = _mm_setr_ps (s.a2[0], s.a2[1], 0.0f, 0.0f);
            s1[k] = _mm_setr_ps (s.s1[0], s.s1[1], 0.0f, 0.0f);
            s2[k] = _mm_setr_ps (s.s2[0], s.s2[1], 0.0f, 0.0f);
        }

        float* left = channels[0];
        float* right = channels[1];

        for (int i = 0; i < count; ++i)
        {
            // The lanes become left, right, 0, 0. The two upper lanes run on zero coefficients,
            // and their results are dropped.
            __m128 x = _mm_unpacklo_ps (_mm_load_ss (left + i), _mm_load_ss (right + i));

           #pragma GCC unroll 5
            for (int k = 0; k < N; ++k)
            {
                const __m128 y = _mm_add_ps (_mm_mul_ps (b0[k], x), s1[k]);
                s1[k] = _mm_sub_ps (_mm_add_ps (_mm_mul_ps (b1[k], x), s2[k]), _mm_mul_ps (a1[k], y));
                s2[k] = _mm_sub_ps (_mm_mul_ps (b2[k], x), _mm_mul_ps (a2[k], y));
                x = y;
            }

            _mm_store_ss (left + i, x);
            _mm_store_ss (right + i, _mm_shuffle_ps (x, x, _MM_SHUFFLE (1, 1, 1, 1)));
        }

        for (int k = 0; k < N; ++k)
        {
            alignas (16) float a[4], b[4];
            _mm_store_ps (a, s1[k]);
            _mm_store_ps (b, s2[k]);
            sections[k].s1[0] = a[0]; sections[k].s1[1] = a[1];
            sections[k].s2[0] = b[0]; sections[k].s2[1] = b[1];
        }
    }

    /** Sections 0 to N-1 (N of 2 to 4) in the lanes of one register per channel, each
        section one sample behind the one before it: in step t, section k takes sample
        t - k, the output of section k - 1 from the step before. The sections of a step do
        not wait on each other, so a step waits only on each section's own recursion. Each
        lane runs the operations of filterSample in the same order, which gives the same
        samples bit for bit as the sections one after another. Lanes from N on compute
        nothing that is read.
    */
    template <int N, int Channels>
    void runSeriesStaggered (SeriesSection* sections, float* const* channels, int count) noexcept
    {
        static_assert (N >= 2 && N <= 4, "one register holds up to four sections");
        __m128 b0[Channels], b1[Channels], b2[Channels], a1[Channels], a2[Channels], s1[Channels], s2[Channels];
        __m128 y[Channels];

        for (int ch = 0; ch < Channels; ++ch)
        {
            // The rows are b0, b1, b2, a1, a2, s1, s2 and the columns are sections. The zero fill
            // covers the lanes from N on, which the loads below read too.
            alignas (16) float c[7][4] = {};

            for (int k = 0; k < N; ++k)
            {
                const auto& s = sections[k];
                c[0][k] = s.b0[ch]; c[1][k] = s.b1[ch]; c[2][k] = s.b2[ch]; c[3][k] = s.a1[ch]; c[4][k] = s.a2[ch];
                c[5][k] = s.s1[ch]; c[6][k] = s.s2[ch];
            }

            b0[ch] = _mm_load_ps (c[0]); b1[ch] = _mm_load_ps (c[1]); b2[ch] = _mm_load_ps (c[2]);
            a1[ch] = _mm_load_ps (c[3]); a2[ch] = _mm_load_ps (c[4]);
            s1[ch] = _mm_load_ps (c[5]); s2[ch] = _mm_load_ps (c[6]);
            y[ch] = _mm_setzero_ps();
        }

        // The inputs of a step: the outputs of the step before, one lane up, with the new
        // sample (or 0 past the end) in lane 0.
        auto inputOf = [] (__m128 previous, const float* source) noexcept
        {
            // A shift of 4 bytes is one float, so the output of section k lands in lane k + 1.
            // With N = 3, outputs p, q, r become the inputs new, p, q, and lane 3 is ignored.
            const __m128 up = _mm_castsi128_ps (_mm_slli_si128 (_mm_castps_si128 (previous), 4));
            return _mm_move_ss (up, source != nullptr ? _mm_load_ss (source) : _mm_setzero_ps());
        };

        auto storeLast = [] (__m128 v, float* destination) noexcept
        {
            _mm_store_ss (destination, _mm_shuffle_ps (v, v, _MM_SHUFFLE (N - 1, N - 1, N - 1, N - 1)));
        };

        // Steps in which some sections have no sample (the first N - 1 and the last N - 1,
        // or all of them in a block shorter than that) keep those sections' state.
        auto partialStep = [&] (int t) noexcept
        {
            const __m128 lane = _mm_setr_ps (0.0f, 1.0f, 2.0f, 3.0f);
            // Lane k gets t - k, the sample its section is working on, valid from 0 to count - 1.
            // With N = 3 and count = 10, step 1 gives 1, 0, -1, so section 2 still waits; step 10
            // gives 10, 9, 8, so section 0 has finished.
            const __m128 index = _mm_sub_ps (_mm_set1_ps ((float) t), lane);
            const __m128 valid = _mm_and_ps (_mm_cmpge_ps (index, _mm_setzero_ps()),
                                             _mm_cmplt_ps (index, _mm_set1_ps ((float) count)));

            for (int ch = 0; ch < Channels; ++ch)
            {
                const __m128 x = inputOf (y[ch], t < count ? channels[ch] + t : nullptr);
                const __m128 out = _mm_add_ps (_mm_mul_ps (b0[ch], x), s1[ch]);
                const __m128 n1 = _mm_sub_ps (_mm_add_ps (_mm_mul_ps (b1[ch], x), s2[ch]), _mm_mul_ps (a1[ch], out));
                const __m128 n2 = _mm_sub_ps (_mm_mul_ps (b2[ch], x), _mm_mul_ps (a2[ch], out));
                // Valid lanes take the new state and the others keep the old. Otherwise the zeros
                // fed in past the end would run the early sections on, and the next block would
                // start from wrong states.
                s1[ch] = _mm_or_ps (_mm_and_ps (valid, n1), _mm_andnot_ps (valid, s1[ch]));
                s2[ch] = _mm_or_ps (_mm_and_ps (valid, n2), _mm_andnot_ps (valid, s2[ch]));
                // The outputs need no mask: an invalid one moves up a lane in the next step, where
                // t - k is the same number, so it meets an invalid lane again.
                y[ch] = out;

                // The last section lags by N - 1 samples, so each write lands behind the next read
                // and the block can be filtered in place.
                if (t >= N - 1)
                    storeLast (out, channels[ch] + t - (N - 1));
            }
        };

        // The last input needs N - 1 more steps to leave the last section. For count = 5 and N = 3
        // there are 7 steps: 0 and 1 partial, 2 to 4 full, 5 and 6 partial. With count = 1 and N =
        // 4 all 4 are partial.
        const int steps = count + N - 1;
        const int fullEnd = count;
        int t = 0;

        for (; t < juce::jmin (N - 1, steps); ++t)
            partialStep (t);

        for (; t < fullEnd; ++t)
        {
           #pragma GCC unroll 2
            for (int ch = 0; ch < Channels; ++ch)
            {
                const __m128 x = inputOf (y[ch], channels[ch] + t);
                const __m128 out = _mm_add_ps (_mm_mul_ps (b0[ch], x), s1[ch]);
                s1[ch] = _mm_sub_ps (_mm_add_ps (_mm_mul_ps (b1[ch], x), s2[ch]), _mm_mul_ps (a1[ch], out));
                s2[ch] = _mm_sub_ps (_mm_mul_ps (b2[ch], x), _mm_mul_ps (a2[ch], out));
                y[ch] = out;
                storeLast (out, channels[ch] + t - (N - 1));
            }
        }

        for (; t < steps; ++t)
            partialStep (t);

        for (int ch = 0; ch < Channels; ++ch)
        {
            alignas (16) float a[4], b[4];
            _mm_store_ps (a, s1[ch]);
            _mm_store_ps (b, s2[ch]);

            for (int k = 0; k < N; ++k)
            {
                sections[k].s1[ch] = a[k];
                sections[k].s2[ch] = b[k];
            }
        }
    }
   #endif

    template <int Channels>
    void runSeries (SeriesSection* sections, int n, float* const* channels, int count) noexcept
    {
       #if defined (__SSE2__)
        switch (n)
        {
            case 2: runSeriesStaggered<2, Channels> (sections, channels, count); return;
            case 3: runSeriesStaggered<3, Channels> (sections, channels, count); return;
            case 4: runSeriesStaggered<4, Channels> (sections, channels, count); return;
            default: break;
        }

        // A single section has no neighbour to overlap with, so two channels share a register
        // instead. The return makes any other number of sections do nothing, as default does
        // below; one section on one channel goes on to the scalar version.
        if constexpr (Channels == 2)
        {
            if (n == 1)
                runSeriesSideBySide<1> (sections, channels, count);

            return;
        }
       #endif

        switch (n)
        {
            case 1: runSeries<1, Channels> (sections, channels, count); break;
            case 2: runSeries<2, Channels> (sections, channels, count); break;
            case 3: runSeries<3, Channels> (sections, channels, count); break;
            case 4: runSeries<4, Channels> (sections, channels, count); break;
            default: break;
        }
    }
}

BiquadFilter::Coefficients BiquadFilter::calculateCoefficients (double sampleRate, double frequency, double q,
                                                                float gainDb, int shape) noexcept
{
    // At -100 dB and below G is exactly 0 instead of a tiny factor. Otherwise it is the amplitude:
    // +6 dB gives about 1.995.
    const double G = gainDb <= -100.0f ? 0.0 : std::pow (10.0, 0.05 * (double) gainDb);

    // The cast turns a negative shape into a huge number, so one comparison rejects both ends.
    if ((unsigned int) shape > 6u)
        return {};

    const double f = frequency < 10.0 ? 10.0 : juce::jmin (frequency, sampleRate * 0.5);
    // The full gain of the peak and the shelves comes out as A squared, which is G: at +12 dB, G
    // is about 3.98 and A about 1.995.
    const double A = G > 0.0 ? std::sqrt (G) : 0.0;

    double c = 0, s = 0;

    if (shape == lowPass || shape == bandPass || shape == bandStop || shape == highPass)
    {
        // These four shapes round the angle to float and take cos and sin in single precision,
        // while the others work in double. Merging the branches would shift coefficients in their
        // last digits.
        const float w = (float) (6.2831854820251465 / sampleRate * f);
        c = (double) std::cos (w);
        s = (double) std::sin (w);
    }
    else
    {
        const double w = juce::jmax (f, 2.0) * 6.283185307179586 / sampleRate;
        c = std::cos (w);
        s = std::sin (w);
    }

    double a0 = 1, b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;

    switch (shape)
    {
        case lowPass:
        case highPass:
        {
            // At a quarter of the sample rate with Q 0.7071, c is about 0 and alpha 0.7071, so a
            // low pass ends with b0 and b2 at 0.2929, b1 at 0.5858, a1 near 0 and a2 at 0.1716.
            // The b values sum to 1.1716, as does 1 + a1 + a2, so a constant signal passes at gain
            // 1.
            const double alpha = s / (2.0 * (double) (float) q);
            a0 = 1 + alpha;
            b0 = shape == lowPass ? (1 - c) / 2 : (1 + c) / 2;
            b1 = shape == lowPass ? 1 - c : -(1 + c);
            b2 = b0;
            a1 = -2 * c;
            a2 = 1 - alpha;
            break;
        }

        case bandPass:
        case bandStop:
        {
            const double divisor = q < 1.0e-5 ? 2.0e-5 : 2.0 * juce::jmin (q, 1000.0);
            const double alpha = s / divisor;
            a0 = 1 + alpha;
            // The two numerators add up to the denominator, so band pass and band stop at the same
            // settings sum to the input. At the centre the band pass has gain 1 and the band stop
            // 0, whatever the Q.
            b0 = shape == bandPass ? alpha : 1.0;
            b1 = shape == bandPass ? 0.0 : -2 * c;
            b2 = shape == bandPass ? -alpha : 1.0;
            a1 = -2 * c;
            a2 = 1 - alpha;
            break;
        }

        case peakNotch:
        {
            const double alpha = s / (2.0 * q);
            // Gain at the centre is (alpha A) / (alpha / A), which is A squared. At 0 dB A is 1,
            // numerator and denominator are equal and the response is flat.
            a0 = 1 + alpha / A;
            b0 = 1 + alpha * A;
            b1 = -2 * c;
            b2 = 1 - alpha * A;
            a1 = -2 * c;
            a2 = 1 - alpha / A;
            break;
        }

        case lowShelf:
        {
            // For a constant signal the numerator sums to 4 A A (1 - c) and the denominator to 4
            // (1 - c), so the gain is G. At half the sample rate both come to 4 A (1 + c), which
            // is gain 1.
            const double beta = std::sqrt (A) * s / q;
            a0 = (A + 1) + (A - 1) * c + beta;
            b0 = A * ((A + 1) - (A - 1) * c + beta);
            b1 = 2 * A * ((A - 1) - (A + 1) * c);
            b2 = A * ((A + 1) - (A - 1) * c - beta);
            a1 = -2 * ((A - 1) + (A + 1) * c);
            a2 = (A + 1) + (A - 1) * c - beta;
            break;
        }

        case highShelf:
        default:
        {
            // This mirrors the low shelf by turning the sign of c: gain 1 for a constant signal
            // and G at half the sample rate.
            const double beta = std::sqrt (A) * s / q;
            a0 = (A + 1) - (A - 1) * c + beta;
            b0 = A * ((A + 1) + (A - 1) * c + beta);
            b1 = -2 * A * ((A - 1) + (A + 1) * c);
            b2 = A * ((A + 1) + (A - 1) * c - beta);
            a1 = 2 * ((A - 1) - (A + 1) * c);
            a2 = (A + 1) - (A - 1) * c - beta;
            break;
        }
    }

    // filterSample has no a0 term, so all five are divided by it, still in double, before they are
    // rounded to float.
    return { (float) (b0 / a0), (float) (b1 / a0), (float) (b2 / a0), (float) (a1 / a0), (float) (a2 / a0) };
}

void BiquadFilter::setCoefficients (const Coefficients& c) noexcept
{
    const juce::ScopedLock sl (lock);
    target = c;

    // -1 marks a filter with nothing to glide from. The test must come before the count is
    // overwritten below, or the first set would glide in from the old current.
    if (rampSamplesRemaining == -1)
        current = c;

    // current stays where a running glide has got to, so a change in mid-glide continues from
    // there over a fresh full length instead of jumping.
    rampSamplesRemaining = rampLengthSamples;
}

// Neither current nor the glide count is touched here, so a call in mid-glide uses the target at
// once and leaves the glide pending for the next processWithRamp.
void BiquadFilter::process (float* samples, int count)
{
    if (count <= 0)
        return;

    const juce::ScopedLock sl (lock);
    const float b0 = target.b0, b1 = target.b1, b2 = target.b2, a1 = target.a1, a2 = target.a2;
    float s1 = z1, s2 = z2;

    for (int i = 0; i < count; ++i)
        samples[i] = filterSample (samples[i], b0, b1, b2, a1, a2, s1, s2);

    z1 = s1;
    z2 = s2;
}

void BiquadFilter::processWithRamp (float* samples, int count)
{
    if (rampSamplesRemaining <= 0)
    {
        process (samples, count);
        return;
    }

    if (count <= 0)
        return;

    const juce::ScopedLock sl (lock);
    const int n = juce::jmin (count, rampSamplesRemaining);
    const float r = (float) rampSamplesRemaining;
    // The distance left is divided by the samples left, afresh in each block, so the slope holds
    // however the blocks fall. With b0 going from 0.2 to 1.0 in 400 samples the step is 0.002;
    // after a block of 100, b0 is 0.4, and 0.6 / 300 is 0.002 again.
    const float d0 = (target.b0 - current.b0) / r, d1 = (target.b1 - current.b1) / r,
                d2 = (target.b2 - current.b2) / r, e1 = (target.a1 - current.a1) / r,
                e2 = (target.a2 - current.a2) / r;
    float b0 = current.b0, b1 = current.b1, b2 = current.b2, a1 = current.a1, a2 = current.a2;
    float s1 = z1, s2 = z2;

    for (int i = 0; i < n; ++i)
    {
        samples[i] = filterSample (samples[i], b0, b1, b2, a1, a2, s1, s2);
        b0 += d0; b1 += d1; b2 += d2; a1 += e1; a2 += e2;
    }

    z1 = s1;
    z2 = s2;
    current = { b0, b1, b2, a1, a2 };
    rampSamplesRemaining -= n;

    // Repeated float additions gather rounding error, so the end of the glide is set exactly.
    if (rampSamplesRemaining <= 0)
        current = target;

    // process takes the lock again while it is held here, which works because the lock is
    // recursive.
    if (count > n)
        process (samples + n, count - n);
}

void BiquadFilter::processSeries (BiquadFilter* const* leftFilters, BiquadFilter* const* rightFilters,
                                  int numFilters, float* left, float* right, int count)
{
    constexpr int maxInOnePass = 4;

    if (count <= 0 || numFilters <= 0)
        return;

    const int channels = right != nullptr && rightFilters != nullptr ? 2 : 1;
    bool gliding = false;

    for (int k = 0; k < numFilters; ++k)
        for (int ch = 0; ch < channels; ++ch)
            gliding = gliding || (ch == 0 ? leftFilters : rightFilters)[k]->rampSamplesRemaining > 0;

    // One gliding filter sends the whole chain this way, each filter running the full block before
    // the next, because the passes below read target alone.
    if (gliding)
    {
        for (int k = 0; k < numFilters; ++k)
        {
            leftFilters[k]->processWithRamp (left, count);
            leftFilters[k]->resetStateIfNotFinite();

            if (channels == 2)
            {
                rightFilters[k]->processWithRamp (right, count);
                rightFilters[k]->resetStateIfNotFinite();
            }
        }

        return;
    }

    if (channels == 2 && count >= BiquadBlockForm::length && useWideKernels())
    {
        // Both channels side by side, four filters at a time, each a block of four behind
        // the one before.
        for (int first = 0; first < numFilters; first += maxInOnePass)
        {
            const int n = juce::jmin (maxInOnePass, numFilters - first);
            BiquadBlockStage stages[maxInOnePass];
            float b0s[2 * maxInOnePass];

            for (int k = 0; k < n; ++k)
                for (int ch = 0; ch < 2; ++ch)
                {
                    auto* f = (ch == 0 ? leftFilters : rightFilters)[first + k];
                    // stages keeps a pointer into the filter's own block form, so the lock stays
                    // held until z1 and z2 are written back. A setCoefficients on another thread
                    // waits until then.
                    f->lock.enter();
                    stages[k].form[ch] = &f->getBlockForm();
                    stages[k].s1[ch] = f->z1;
                    stages[k].s2[ch] = f->z2;
                    // Left and right alternate, so the second filter of the right channel is at
                    // index 3.
                    b0s[2 * k + ch] = f->target.b0;
                }

            runBiquadBlockSeries (stages, b0s, n, left, right, count);

            for (int k = n; --k >= 0;)
                for (int ch = 2; --ch >= 0;)
                {
                    auto* f = (ch == 0 ? leftFilters : rightFilters)[first + k];
                    f->z1 = stages[k].s1[ch];
                    f->z2 = stages[k].s2[ch];

                    // A NaN or infinity in the state would feed back into later samples, so both
                    // states restart from 0 together.
                    if (! std::isfinite (f->z1) || ! std::isfinite (f->z2))
                        f->z1 = f->z2 = 0.0f;

                    f->lock.exit();
                }
        }

        return;
    }

    // More filters than one pass holds go in several passes.
    for (int first = 0; first < numFilters; first += maxInOnePass)
    {
        // With 6 filters the first pass runs 4, and the second runs 2 on the output of the first,
        // in the same buffers.
        const int n = juce::jmin (maxInOnePass, numFilters - first);
        SeriesSection sections[maxInOnePass];

        for (int k = 0; k < n; ++k)
        {
            for (int ch = 0; ch < channels; ++ch)
            {
                auto* f = (ch == 0 ? leftFilters : rightFilters)[first + k];
                f->lock.enter();
                auto& s = sections[k];
                s.s1[ch] = f->z1;
                s.s2[ch] = f->z2;
                s.b0[ch] = f->target.b0; s.b1[ch] = f->target.b1; s.b2[ch] = f->target.b2;
                s.a1[ch] = f->target.a1; s.a2[ch] = f->target.a2;
            }
        }

        // right may be null with one channel; runSeries<1> reads only the first entry.
        float* data[] = { left, right };

        if (channels == 2)
            runSeries<2> (sections, n, data, count);
        else
            runSeries<1> (sections, n, data, count);

        for (int k = n; --k >= 0;)
            for (int ch = channels; --ch >= 0;)
            {
                auto* f = (ch == 0 ? leftFilters : rightFilters)[first + k];
                f->z1 = sections[k].s1[ch];
                f->z2 = sections[k].s2[ch];

                if (! std::isfinite (f->z1) || ! std::isfinite (f->z2))
                    f->z1 = f->z2 = 0.0f;

                f->lock.exit();
            }
    }
}

std::complex<double> BiquadFilter::getResponse (double f)
{
    Coefficients c;

    {
        const juce::ScopedLock sl (lock);
        // Copying keeps the lock short, so the complex arithmetic doesn't hold up a thread that is
        // processing.
        c = target;
    }

    // z is a delay of one sample at f cycles per sample, so f is the frequency over the sample
    // rate. At f = 0, z is 1 and the gain is |(b0 + b1 + b2) / (1 + a1 + a2)|; at 0.25, z is -i.
    const auto z = std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * f);
    const auto num = (double) c.b0 + (double) c.b1 * z + (double) c.b2 * z * z;
    const auto den = 1.0 + (double) c.a1 * z + (double) c.a2 * z * z;
    return { std::abs (num / den), 0.0 };
}

// The caller must hold the lock, as processSeries does, since this reads target and may rewrite
// the cached form behind the returned reference.
const BiquadBlockForm& BiquadFilter::getBlockForm() noexcept
{
    // The flag is needed besides the comparison: blockFormTarget starts as all zeros and would
    // match a target never set, before any design had run.
    if (! blockFormReady || ! (blockFormTarget == target))
    {
        blockForm.design (target.b0, target.b1, target.b2, target.a1, target.a2);
        blockFormTarget = target;
        blockFormReady = true;
    }

    return blockForm;
}

void BiquadFilter::resetStateIfNotFinite() noexcept
{
    const juce::ScopedLock sl (lock);

    if (! std::isfinite (z1) || ! std::isfinite (z2))
        z1 = z2 = 0.0f;
}

} // namespace quorvelle
