// The stereo biquad's glide, its series kernel for AVX2 and FMA and the baseline one.
#include "quorvelle_StereoBiquad.h"
#include "../dsp/quorvelle_WideKernels.h"

#if defined (__x86_64__) || defined (__i386__)
 #include <immintrin.h>
 #define QUORVELLE_STEREO_BIQUAD_WIDE 1
#endif

#if defined (__SSE2__)
 #include <emmintrin.h>
#endif

namespace quorvelle
{

// Every kernel runs the transposed direct form II with y substituted into the state update:
//     y(t)    = b0 x(t) + s1(t)
//     s1(t+1) = (b1 - a1 b0) x(t) + s2(t) - a1 s1(t)
//     s2(t+1) = (b2 - a2 b0) x(t) - a2 s1(t)
// which is s1 = b1 x + s2 - a1 y and s2 = b2 x - a2 y with y worked out, so that a sample
// waits on the one before it for one product and one sum only. The ring's wide kernel
// keeps s1 and s2. The near wide kernel and the baseline one keep s1 of the sample before
// and its input in place of s2, so that the older terms enter before the newer state: at
// the start of a block s2 of the state before it stands in for the terms of t-1 (the
// "carry"); at its end s2 is worked out again from them.
struct StereoBiquadKernels
{
    static constexpr int chunk = 512;

   #if defined (__SSE2__)
    /** Four samples with 0 for those that are not finite; the finite magnitudes join peak.
        A magnitude's bit pattern is below that of infinity exactly when it is finite.
    */
    __attribute__ ((always_inline))
    static inline __m128 guardFour (__m128 v, __m128& peak) noexcept
    {
        const __m128i magnitude = _mm_and_si128 (_mm_castps_si128 (v), _mm_set1_epi32 (0x7fffffff));
        const __m128 finite = _mm_castsi128_ps (_mm_cmpgt_epi32 (_mm_set1_epi32 (0x7f800000), magnitude));
        peak = _mm_max_ps (peak, _mm_and_ps (_mm_castsi128_ps (magnitude), finite));
        return _mm_and_ps (v, finite);
    }

    static float largestLane (__m128 v) noexcept
    {
        alignas (16) float lanes[4];
        _mm_store_ps (lanes, v);
        return juce::jmax (lanes[0], lanes[1], lanes[2], lanes[3]);
    }
   #endif

    /** A sample, or 0 when it is not finite; its finite magnitude joins peak. */
    static inline float guardOne (float v, float& peak) noexcept
    {
        const float a = std::abs (v);

        if (! (a <= std::numeric_limits<float>::max()))
            return 0.0f;

        peak = juce::jmax (peak, a);
        return v;
    }

    /** data = l0 r0 l1 r1 ... of n samples, with 0 for a missing right channel and for an
        input sample that is not finite; the largest finite magnitude of each channel's
        input joins inputPeaks.
    */
    static void toStereo (const float* l, const float* r, double* data, int n, float* inputPeaks) noexcept
    {
        int i = r != nullptr ? toStereoInFours (l, r, data, n, inputPeaks) : 0;

        for (; i < n; ++i)
        {
            data[2 * i] = (double) guardOne (l[i], inputPeaks[0]);
            data[2 * i + 1] = r != nullptr ? (double) guardOne (r[i], inputPeaks[1]) : 0.0;
        }
    }

    /** The samples back into the channels, rounded to float, with 0 for a sample that is
        not finite there; the largest magnitude of each channel joins peaks.
    */
    static void fromStereo (const double* data, float* l, float* r, int n, float* peaks) noexcept
    {
        int i = r != nullptr ? fromStereoInFours (data, l, r, n, peaks) : 0;

        for (; i < n; ++i)
            for (int ch = 0; ch < (r != nullptr ? 2 : 1); ++ch)
            {
                float v = (float) data[2 * i + ch];

                if (! std::isfinite (v))
                    v = 0.0f;

                (ch == 0 ? l : r)[i] = v;
                peaks[ch] = juce::jmax (peaks[ch], std::abs (v));
            }
    }

    /** Starts the sections whose state became non-finite again from 0, and hands the
        peaks found on.
    */
    static void finishSeries (StereoBiquad* const* sections, int numSections, const float* found, float* peaks) noexcept
    {
        for (int j = 0; j < numSections; ++j)
        {
            auto& s = *sections[j];

            for (int ch = 0; ch < 2; ++ch)
                if (! std::isfinite (s.s1[ch]) || ! std::isfinite (s.s2[ch]))
                    s.s1[ch] = s.s2[ch] = 0.0;
        }

        if (peaks != nullptr)
        {
            peaks[0] = found[0];
            peaks[1] = found[1];
        }
    }

    /** Puts 0 for the samples that are not finite and gives the largest magnitude. */
    static float guardAndFindPeak (float* x, int n) noexcept
    {
        float peak = 0.0f;

        for (int i = 0; i < n; ++i)
            x[i] = guardOne (x[i], peak);

        return peak;
    }

    /** toStereo and fromStereo of two channels four samples at a time, as far as whole
        fours go; both give the number of samples done.
    */
    static int toStereoInFours (const float* l, const float* r, double* data, int n, float* inputPeaks) noexcept
    {
       #if QUORVELLE_STEREO_BIQUAD_WIDE
        if (useWideKernels())
            return toStereoWide (l, r, data, n, inputPeaks);
       #endif

        int i = 0;

       #if defined (__SSE2__)
        __m128 peakLeft = _mm_setzero_ps(), peakRight = _mm_setzero_ps();

        for (; i + 4 <= n; i += 4)
        {
            const __m128 a = guardFour (_mm_loadu_ps (l + i), peakLeft), b = guardFour (_mm_loadu_ps (r + i), peakRight);
            const __m128 lo = _mm_unpacklo_ps (a, b), hi = _mm_unpackhi_ps (a, b);
            _mm_store_pd (data + 2 * i, _mm_cvtps_pd (lo));
            _mm_store_pd (data + 2 * i + 2, _mm_cvtps_pd (_mm_movehl_ps (lo, lo)));
            _mm_store_pd (data + 2 * i + 4, _mm_cvtps_pd (hi));
            _mm_store_pd (data + 2 * i + 6, _mm_cvtps_pd (_mm_movehl_ps (hi, hi)));
        }

        inputPeaks[0] = juce::jmax (inputPeaks[0], largestLane (peakLeft));
        inputPeaks[1] = juce::jmax (inputPeaks[1], largestLane (peakRight));
       #else
        juce::ignoreUnused (l, r, data, n, inputPeaks);
       #endif

        return i;
    }

    static int fromStereoInFours (const double* data, float* l, float* r, int n, float* peaks) noexcept
    {
       #if QUORVELLE_STEREO_BIQUAD_WIDE
        if (useWideKernels())
            return fromStereoWide (data, l, r, n, peaks);
       #endif

        int i = 0;

       #if defined (__SSE2__)
        __m128 peak = _mm_setzero_ps();

        for (; i + 4 <= n; i += 4)
        {
            // Four samples l r l r each; the non-finite ones become 0.
            const __m128 a = guardFour (_mm_movelh_ps (_mm_cvtpd_ps (_mm_load_pd (data + 2 * i)), _mm_cvtpd_ps (_mm_load_pd (data + 2 * i + 2))), peak);
            const __m128 b = guardFour (_mm_movelh_ps (_mm_cvtpd_ps (_mm_load_pd (data + 2 * i + 4)), _mm_cvtpd_ps (_mm_load_pd (data + 2 * i + 6))), peak);
            _mm_storeu_ps (l + i, _mm_shuffle_ps (a, b, _MM_SHUFFLE (2, 0, 2, 0)));
            _mm_storeu_ps (r + i, _mm_shuffle_ps (a, b, _MM_SHUFFLE (3, 1, 3, 1)));
        }

        alignas (16) float lanes[4];
        _mm_store_ps (lanes, peak);
        peaks[0] = juce::jmax (peaks[0], lanes[0], lanes[2]);
        peaks[1] = juce::jmax (peaks[1], lanes[1], lanes[3]);
       #else
        juce::ignoreUnused (data, l, r, n, peaks);
       #endif

        return i;
    }

   #if QUORVELLE_STEREO_BIQUAD_WIDE
    /** The largest of the bit patterns of four float magnitudes in lanes 0 and 2 (left)
        and 1 and 3 (right), as the peaks of the two channels. The bit patterns order as
        the magnitudes do, with the infinities and NaNs above every finite one.
    */
    static void peaksFromBits (__m128i bits, float* found) noexcept
    {
        alignas (16) float lanes[4];
        _mm_store_si128 (reinterpret_cast<__m128i*> (lanes), bits);
        found[0] = juce::jmax (lanes[0], lanes[2]);
        found[1] = juce::jmax (lanes[1], lanes[3]);
    }

    /** toStereoInFours and fromStereoInFours in whole registers. */
    __attribute__ ((target ("avx2,fma")))
    static int toStereoWide (const float* l, const float* r, double* data, int n, float* inputPeaks) noexcept
    {
        __m128 peakLeft = _mm_setzero_ps(), peakRight = _mm_setzero_ps();
        int i = 0;

        for (; i + 4 <= n; i += 4)
        {
            const __m128 a = guardFour (_mm_loadu_ps (l + i), peakLeft), b = guardFour (_mm_loadu_ps (r + i), peakRight);
            _mm256_store_pd (data + 2 * i, _mm256_cvtps_pd (_mm_unpacklo_ps (a, b)));
            _mm256_store_pd (data + 2 * i + 4, _mm256_cvtps_pd (_mm_unpackhi_ps (a, b)));
        }

        inputPeaks[0] = juce::jmax (inputPeaks[0], largestLane (peakLeft));
        inputPeaks[1] = juce::jmax (inputPeaks[1], largestLane (peakRight));
        return i;
    }

    __attribute__ ((target ("avx2,fma")))
    static int fromStereoWide (const double* data, float* l, float* r, int n, float* peaks) noexcept
    {
        // The maximum of the magnitudes' bit patterns gives the peaks, or tells that a
        // sample was not finite (rare, so the samples are gone over once more then).
        const __m128i magnitude = _mm_set1_epi32 (0x7fffffff);
        __m128i peak = _mm_setzero_si128(), morePeak = _mm_setzero_si128();
        int i = 0;

        for (; i + 4 <= n; i += 4)
        {
            const __m128 a = _mm256_cvtpd_ps (_mm256_load_pd (data + 2 * i));
            const __m128 b = _mm256_cvtpd_ps (_mm256_load_pd (data + 2 * i + 4));
            peak = _mm_max_epi32 (peak, _mm_and_si128 (_mm_castps_si128 (a), magnitude));
            morePeak = _mm_max_epi32 (morePeak, _mm_and_si128 (_mm_castps_si128 (b), magnitude));
            _mm_storeu_ps (l + i, _mm_shuffle_ps (a, b, _MM_SHUFFLE (2, 0, 2, 0)));
            _mm_storeu_ps (r + i, _mm_shuffle_ps (a, b, _MM_SHUFFLE (3, 1, 3, 1)));
        }

        float chunkPeaks[2];
        peaksFromBits (_mm_max_epi32 (peak, morePeak), chunkPeaks);

        if (! (std::isfinite (chunkPeaks[0]) && std::isfinite (chunkPeaks[1])))
        {
            chunkPeaks[0] = guardAndFindPeak (l, i);
            chunkPeaks[1] = guardAndFindPeak (r, i);
        }

        peaks[0] = juce::jmax (peaks[0], chunkPeaks[0]);
        peaks[1] = juce::jmax (peaks[1], chunkPeaks[1]);
        return i;
    }

    /** The values of a register's lanes for sections lower and upper of a series of
        numSections: b0, b1 - a1 b0, b2 - a2 b0, -a1, -a2, s1 and s2, lower's left and right
        channels in lanes 0 and 1 and upper's in lanes 2 and 3; a section past the series
        passes its input on.
    */
    static void laneValues (StereoBiquad* const* sections, int numSections, int lower, int upper, double (&lanes)[7][4]) noexcept
    {
        for (int h = 0; h < 2; ++h)
        {
            const int j = h == 0 ? lower : upper;

            for (int ch = 0; ch < 2; ++ch)
            {
                const int lane = 2 * h + ch;

                for (int c = 0; c < 7; ++c)
                    lanes[c][lane] = 0.0;

                if (j < numSections)
                {
                    const auto& s = *sections[j];

                    for (int c = 0; c < 5; ++c)
                        lanes[c][lane] = s.recursion[c];

                    lanes[5][lane] = s.s1[ch];
                    lanes[6][lane] = s.s2[ch];
                }
                else
                {
                    lanes[0][lane] = 1.0;
                }
            }
        }
    }

    /** Hands on the peaks a wide kernel found over n samples: those of the input, of the
        samples read four at a time by channel and of the others, and those of the output
        from the largest bit patterns of its magnitudes (as peaksFromBits), which go over
        the samples once more when one was not finite (rare).
    */
    static void handOnPeaks (__m128i outputPeak, const __m128 (&inputPeak)[2], const float (&edgeInputPeak)[2],
                             float* l, float* r, int n, float* peaks, float* inputPeaks) noexcept
    {
        for (int ch = 0; ch < 2; ++ch)
            inputPeaks[ch] = juce::jmax (inputPeaks[ch], edgeInputPeak[ch], largestLane (inputPeak[ch]));

        float found[2];
        peaksFromBits (outputPeak, found);

        if (! (std::isfinite (found[0]) && std::isfinite (found[1])))
        {
            found[0] = guardAndFindPeak (l, n);
            found[1] = guardAndFindPeak (r, n);
        }

        peaks[0] = juce::jmax (peaks[0], found[0]);
        peaks[1] = juce::jmax (peaks[1], found[1]);
    }

    /** The layout of N sections (1 to 4) in the ring's wide kernel: section j in register
        j / 2, lanes 0 and 1 (left, right) for an even j and lanes 2 and 3 for an odd one;
        the lanes past section N - 1 run a section that passes its input on. Section j takes
        sample t - spacing j in step t. What a section gives goes to the next one through
        a ring of spacing rows: row t % spacing holds, pair by pair, the input of every
        section for step t (the block's sample first, then each section's output of
        spacing steps before), so that a register reads its two inputs as one load and
        writes its two outputs for step t + spacing as one store beside them. Nothing a
        step reads was written by the few steps before it, so the steps wait neither on
        each other's stores nor on each other's registers, and the coefficients and the
        state of four sections stay in registers through the block. As the inputs of
        step t + 1 are there in step t, the state is s1 and v = s2 + (b1 - a1 b0) x of the
        step's own sample: s1 then waits on s1 of the step before for one product and one
        sum, and on s1 of two steps before for two.
    */
    template <int N>
    struct Staggered
    {
        static constexpr int groups = (N + 1) / 2;
        static constexpr int spacing = 16;
        static constexpr int lag = spacing * (N - 1);
        static constexpr int rowLength = 4 * groups;

        /** The coefficients and the state; a run of steps keeps a copy of its own, which
            nothing else can reach, so that they stay in registers.
        */
        struct Registers
        {
            __m256d b0[groups], c1[groups], c2[groups], minusA1[groups], minusA2[groups];
            __m256d s1[groups], v[groups];
        };

        Registers registers;

        // The state the block started from, and each section's registers as they were
        // after its last sample.
        __m256d startS1[groups], startS2[groups];
        __m256d endS1[N], endS2[N];

        // The largest bit pattern of the outputs' magnitudes, in lanes 0 and 2 (left) and 1
        // and 3 (right); the largest finite magnitudes of the input by channel, of the
        // samples read four at a time and of the others.
        __m128i outputPeak;
        __m128 inputPeak[2];
        float edgeInputPeak[2];

        alignas (64) double ring[spacing][rowLength];

        double* row (int t) noexcept    { return ring[t & (spacing - 1)]; }
    };

    /** Step t: every register reads its inputs from the step's row and those of step t + 1
        from the next row, then runs y = b0 x + s1, s1 = v - a1 s1 and
        v = c1 x(t + 1) + c2 x - a2 s1 on both lanes' sections and writes the outputs that
        a later section takes back into the step's row. Gives the register that holds the
        last section's output.
    */
    template <int N>
    __attribute__ ((target ("avx2,fma"), always_inline))
    static inline __m256d staggeredStep (typename Staggered<N>::Registers& k, double* row, const double* nextRow) noexcept
    {
        constexpr int groups = Staggered<N>::groups;
        __m256d x[groups], next[groups], out[groups];

       #pragma GCC unroll 3
        for (int g = 0; g < groups; ++g)
        {
            x[g] = _mm256_load_pd (row + 4 * g);
            next[g] = _mm256_load_pd (nextRow + 4 * g);
        }

       #pragma GCC unroll 3
        for (int g = 0; g < groups; ++g)
        {
            out[g] = _mm256_fmadd_pd (k.b0[g], x[g], k.s1[g]);
            const __m256d inputs = _mm256_fmadd_pd (k.c1[g], next[g], _mm256_mul_pd (k.c2[g], x[g]));
            const __m256d s1 = _mm256_fmadd_pd (k.minusA1[g], k.s1[g], k.v[g]);
            k.v[g] = _mm256_fmadd_pd (k.minusA2[g], k.s1[g], inputs);
            k.s1[g] = s1;
        }

       #pragma GCC unroll 3
        for (int g = 0; g + 1 < groups; ++g)
            _mm256_storeu_pd (row + 4 * g + 2, out[g]);

        // With N even the last register's low lanes feed its high ones.
        if constexpr (N % 2 == 0)
            _mm_store_pd (row + 4 * (groups - 1) + 2, _mm256_castpd256_pd128 (out[groups - 1]));

        return out[groups - 1];
    }

    /** Steps from t to end (all with or all without a new sample to read, and all with or
        all without an output to write): the sample spacing steps ahead goes into the row
        of the step once the step has read it, and the last section's output of sample
        t - lag into the channels; four steps at a time as far as they go.
    */
    template <int N, bool Reads, bool Writes>
    __attribute__ ((target ("avx2,fma")))
    static void runStaggered (Staggered<N>& k, float* l, float* r, int t, int end) noexcept
    {
        constexpr int spacing = Staggered<N>::spacing, lag = Staggered<N>::lag;
        constexpr int outputHalves = N % 2 == 0 ? 0x31 : 0x20;
        const __m128i magnitude = _mm_set1_epi32 (0x7fffffff);
        constexpr int rowLength = Staggered<N>::rowLength;
        auto reg = k.registers;
        __m128i outputPeak = k.outputPeak;
        __m128 inputPeak[2] = { k.inputPeak[0], k.inputPeak[1] };

        // Four steps at a time from a step that is a multiple of four, whose rows follow
        // one another in the ring.
        for (; (t & 3) != 0 && t < end; ++t)
            singleStep<N, Reads, Writes> (reg, k, l, r, t, outputPeak);

        for (; t + 4 <= end; t += 4)
        {
            double* const rows = k.row (t);
            const __m256d y0 = staggeredStep<N> (reg, rows, rows + rowLength);
            const __m256d y1 = staggeredStep<N> (reg, rows + rowLength, rows + 2 * rowLength);
            const __m256d y2 = staggeredStep<N> (reg, rows + 2 * rowLength, rows + 3 * rowLength);
            const __m256d y3 = staggeredStep<N> (reg, rows + 3 * rowLength, k.row (t + 4));

            if constexpr (Reads)
            {
                const __m128 a = guardFour (_mm_loadu_ps (l + t + spacing), inputPeak[0]);
                const __m128 b = guardFour (_mm_loadu_ps (r + t + spacing), inputPeak[1]);
                const __m128 lo = _mm_unpacklo_ps (a, b), hi = _mm_unpackhi_ps (a, b);
                _mm_store_pd (rows, _mm_cvtps_pd (lo));
                _mm_store_pd (rows + rowLength, _mm_cvtps_pd (_mm_movehl_ps (lo, lo)));
                _mm_store_pd (rows + 2 * rowLength, _mm_cvtps_pd (hi));
                _mm_store_pd (rows + 3 * rowLength, _mm_cvtps_pd (_mm_movehl_ps (hi, hi)));
            }

            if constexpr (Writes)
            {
                const __m128 out01 = _mm256_cvtpd_ps (_mm256_permute2f128_pd (y0, y1, outputHalves));
                const __m128 out23 = _mm256_cvtpd_ps (_mm256_permute2f128_pd (y2, y3, outputHalves));
                outputPeak = _mm_max_epi32 (outputPeak, _mm_max_epi32 (_mm_and_si128 (_mm_castps_si128 (out01), magnitude),
                                                                           _mm_and_si128 (_mm_castps_si128 (out23), magnitude)));
                _mm_storeu_ps (l + t - lag, _mm_shuffle_ps (out01, out23, _MM_SHUFFLE (2, 0, 2, 0)));
                _mm_storeu_ps (r + t - lag, _mm_shuffle_ps (out01, out23, _MM_SHUFFLE (3, 1, 3, 1)));
            }
        }

        for (; t < end; ++t)
            singleStep<N, Reads, Writes> (reg, k, l, r, t, outputPeak);

        k.registers = reg;
        k.outputPeak = outputPeak;
        k.inputPeak[0] = inputPeak[0];
        k.inputPeak[1] = inputPeak[1];
    }

    /** One step, with its sample spacing steps ahead and its output of sample t - lag. */
    template <int N, bool Reads, bool Writes>
    __attribute__ ((target ("avx2,fma"), always_inline))
    static inline void singleStep (typename Staggered<N>::Registers& reg, Staggered<N>& k, float* l, float* r, int t, __m128i& outputPeak) noexcept
    {
        const __m256d y = staggeredStep<N> (reg, k.row (t), k.row (t + 1));

        if constexpr (Reads)
            putInput (k, l, r, t + Staggered<N>::spacing);

        if constexpr (Writes)
        {
            constexpr int lag = Staggered<N>::lag;
            const __m128 out = _mm256_cvtpd_ps (y);
            const __m128 last = N % 2 == 0 ? _mm_movehl_ps (out, out) : out;
            outputPeak = _mm_max_epi32 (outputPeak, _mm_and_si128 (_mm_castps_si128 (last), _mm_set1_epi32 (0x7fffffff)));
            _mm_store_ss (l + t - lag, last);
            _mm_store_ss (r + t - lag, _mm_movehdup_ps (last));
        }
    }

    /** Sample i, guarded as the input, into the first pair of the row of step i. */
    template <int N>
    __attribute__ ((target ("avx2,fma"), always_inline))
    static inline void putInput (Staggered<N>& k, const float* l, const float* r, int i) noexcept
    {
        k.row (i)[0] = (double) guardOne (l[i], k.edgeInputPeak[0]);
        k.row (i)[1] = (double) guardOne (r[i], k.edgeInputPeak[1]);
    }

    /** N sections (1 to 4) over n samples of both channels in place, each sample read
        before the step that writes it. The input samples that are not finite are taken
        as 0, and the largest finite magnitudes of the input join inputPeaks. As
        fromStereo, the output samples past the float range become 0 and the peaks of the
        channels join peaks. Before section j's first sample (step spacing j) its lanes
        run on what the ring held, and they start again from the block's state there;
        after its last one (step n + spacing j) its lanes run on, and the state it had
        then is what it keeps.
    */
    template <int N>
    __attribute__ ((target ("avx2,fma")))
    static void runSideBySide (StereoBiquad* const* sections, float* l, float* r, int n, float* peaks, float* inputPeaks) noexcept
    {
        using Layout = Staggered<N>;
        constexpr int groups = Layout::groups, spacing = Layout::spacing, lag = Layout::lag;
        Layout k;

        for (int g = 0; g < groups; ++g)
        {
            alignas (32) double lanes[7][4];
            laneValues (sections, N, 2 * g, 2 * g + 1, lanes);
            auto& reg = k.registers;
            reg.b0[g] = _mm256_load_pd (lanes[0]);
            reg.c1[g] = _mm256_load_pd (lanes[1]);
            reg.c2[g] = _mm256_load_pd (lanes[2]);
            reg.minusA1[g] = _mm256_load_pd (lanes[3]);
            reg.minusA2[g] = _mm256_load_pd (lanes[4]);
            reg.s1[g] = k.startS1[g] = _mm256_load_pd (lanes[5]);
            k.startS2[g] = _mm256_load_pd (lanes[6]);
        }

        std::fill (&k.ring[0][0], &k.ring[0][0] + spacing * Layout::rowLength, 0.0);
        k.outputPeak = _mm_setzero_si128();
        k.inputPeak[0] = k.inputPeak[1] = _mm_setzero_ps();
        k.edgeInputPeak[0] = k.edgeInputPeak[1] = 0.0f;

        for (int i = 0; i < juce::jmin (n, spacing); ++i)
            putInput (k, l, r, i);

        auto& reg = k.registers;

        for (int g = 0; g < groups; ++g)
            reg.v[g] = _mm256_fmadd_pd (reg.c1[g], _mm256_load_pd (k.row (0) + 4 * g), k.startS2[g]);

        // The steps run from one of these to the next: a section's first and last step,
        // the first step without a sample to read and the first with an output to write.
        // At its first step a section takes the block's state with its first sample, and
        // from its last step it keeps the state after it, worked out as that step does.
        const int steps = n + lag;
        int t = 0;

        while (t < steps)
        {
            int next = steps;

            for (int j = 0; j < N; ++j)
            {
                const int first = spacing * j, last = n - 1 + spacing * j, g = j / 2;

                if (t == first && j > 0)
                {
                    const __m256d start = _mm256_fmadd_pd (reg.c1[g], _mm256_load_pd (k.row (t) + 4 * g), k.startS2[g]);
                    reg.s1[g] = j % 2 == 0 ? _mm256_blend_pd (reg.s1[g], k.startS1[g], 0x3) : _mm256_blend_pd (reg.s1[g], k.startS1[g], 0xc);
                    reg.v[g] = j % 2 == 0 ? _mm256_blend_pd (reg.v[g], start, 0x3) : _mm256_blend_pd (reg.v[g], start, 0xc);
                }

                if (t == last)
                {
                    const __m256d x = _mm256_load_pd (k.row (t) + 4 * g);
                    k.endS1[j] = _mm256_fmadd_pd (reg.minusA1[g], reg.s1[g], reg.v[g]);
                    k.endS2[j] = _mm256_fmadd_pd (reg.minusA2[g], reg.s1[g], _mm256_mul_pd (reg.c2[g], x));
                }

                for (const int e : { first, last })
                    if (e > t)
                        next = juce::jmin (next, e);
            }

            const bool reads = t + spacing < n, writes = t >= lag;

            for (const int e : { n - spacing, lag })
                if (e > t)
                    next = juce::jmin (next, e);

            if (reads)
                writes ? runStaggered<N, true, true> (k, l, r, t, next) : runStaggered<N, true, false> (k, l, r, t, next);
            else
                writes ? runStaggered<N, false, true> (k, l, r, t, next) : runStaggered<N, false, false> (k, l, r, t, next);

            t = next;
        }

        for (int j = 0; j < N; ++j)
        {
            alignas (32) double lanes[2][4];
            _mm256_store_pd (lanes[0], k.endS1[j]);
            _mm256_store_pd (lanes[1], k.endS2[j]);
            auto& s = *sections[j];

            for (int ch = 0; ch < 2; ++ch)
            {
                s.s1[ch] = lanes[0][2 * (j % 2) + ch];
                s.s2[ch] = lanes[1][2 * (j % 2) + ch];
            }
        }

        handOnPeaks (k.outputPeak, k.inputPeak, k.edgeInputPeak, l, r, n, peaks, inputPeaks);
    }

    /** The layout of N sections (1 to 5) in the near wide kernel's registers: section j in
        register j % groups, lanes 0 and 1 (left, right) for j < groups and lanes 2 and 3
        for the others. Section j takes sample t - spacing j in step t, from what section
        j - 1 gave spacing steps before; so register g takes the whole of register g - 1's
        outputs, and only register 0 takes a lane of another (the last one's) besides the
        new sample. A register waits on its own recursion from step to step, and on
        another register only spacing steps later: the wait around all of them spans
        spacing (groups + 1) steps, longer than the arithmetic of as many steps takes, so
        the step is bound by its arithmetic. The lanes past section N - 1 run a section
        that passes its input on.
    */
    template <int N>
    struct NearStaggered
    {
        static constexpr int groups = N <= 2 ? N : (N + 1) / 2;
        static constexpr int spacing = 3;
        static constexpr int lag = spacing * (N - 1);
        static constexpr bool lastInHighLanes = N - 1 >= groups;

        __m256d b0[groups], c1[groups], c2[groups], minusA1[groups], minusA2[groups];
        __m256d s1[groups], s1Before[groups], xBefore[groups], carry[groups];

        // y[d][g]: register g's outputs of d + 1 steps before.
        __m256d y[spacing][groups];

        // The largest bit pattern of the outputs' magnitudes, in lanes 0 and 2 (left) and 1
        // and 3 (right); the largest finite magnitudes of the input by channel, of the
        // steps four at a time and of the others.
        __m128i outputPeak;
        __m128 inputPeak[2];
        float edgeInputPeak[2];
    };

    /** Register 0's input in a step: the new sample in lanes 0 and 1, taken from lanes 0
        and 1 of pair (High false) or 2 and 3 (High true), and the outputs of the last
        register spacing steps before in lanes 2 and 3.
    */
    template <int N, bool High>
    __attribute__ ((target ("avx2,fma"), always_inline))
    static inline __m256d nearFirstInput (const NearStaggered<N>& k, __m256d pair) noexcept
    {
        constexpr int groups = NearStaggered<N>::groups;

        if constexpr (N > groups)
            return _mm256_permute2f128_pd (pair, k.y[NearStaggered<N>::spacing - 1][groups - 1], High ? 0x21 : 0x20);
        else
            return High ? _mm256_permute2f128_pd (pair, pair, 0x01) : pair;
    }

    /** Step t of the staggered series, given register 0's input; gives the register that
        holds the last section's output. Masked, the sections without a sample in this
        step keep their state and a section's first sample takes its carry; unmasked,
        every section has a sample past its first. The older state and the input enter the
        recursion before the newer state, so that the recursion waits one product and one
        sum from step to step, and the input two.
    */
    template <int N, bool Masked>
    __attribute__ ((target ("avx2,fma"), always_inline))
    static inline __m256d nearStep (NearStaggered<N>& k, __m256d first, int t, int n) noexcept
    {
        constexpr int groups = NearStaggered<N>::groups;
        constexpr int spacing = NearStaggered<N>::spacing;
        __m256d x[groups];
        x[0] = first;

       #pragma GCC unroll 3
        for (int g = 1; g < groups; ++g)
            x[g] = k.y[spacing - 1][g - 1];

       #pragma GCC unroll 3
        for (int d = spacing - 1; d > 0; --d)
           #pragma GCC unroll 3
            for (int g = 0; g < groups; ++g)
                k.y[d][g] = k.y[d - 1][g];

       #pragma GCC unroll 3
        for (int g = 0; g < groups; ++g)
        {
            __m256d before = _mm256_mul_pd (k.c2[g], k.xBefore[g]);

            if constexpr (Masked)
                before = _mm256_add_pd (before, k.carry[g]);

            before = _mm256_fmadd_pd (k.c1[g], x[g], before);
            before = _mm256_fmadd_pd (k.minusA2[g], k.s1Before[g], before);
            const __m256d next = _mm256_fmadd_pd (k.minusA1[g], k.s1[g], before);
            const __m256d out = _mm256_fmadd_pd (k.b0[g], x[g], k.s1[g]);

            if constexpr (Masked)
            {
                auto has = [t, n] (int section) { return t - spacing * section >= 0 && t - spacing * section < n ? -1LL : 0LL; };
                const long long lo = has (g), hi = has (g + groups);
                const __m256d on = _mm256_castsi256_pd (_mm256_setr_epi64x (lo, lo, hi, hi));
                k.s1Before[g] = _mm256_blendv_pd (k.s1Before[g], k.s1[g], on);
                k.s1[g] = _mm256_blendv_pd (k.s1[g], next, on);
                k.xBefore[g] = _mm256_blendv_pd (k.xBefore[g], x[g], on);
                k.carry[g] = _mm256_andnot_pd (on, k.carry[g]);
            }
            else
            {
                k.s1Before[g] = k.s1[g];
                k.s1[g] = next;
                k.xBefore[g] = x[g];
            }

            k.y[0][g] = out;
        }

        return k.y[0][(N - 1) % groups];
    }

    /** A step of the start or the end of a block, one sample in and out: the new sample
        (when t < n) guarded as the input, and the last section's output (when it has one)
        written back.
    */
    template <int N>
    __attribute__ ((target ("avx2,fma"), always_inline))
    static inline void nearEdgeStep (NearStaggered<N>& k, float* l, float* r, int t, int n) noexcept
    {
        constexpr int lag = NearStaggered<N>::lag;
        __m256d pair = _mm256_setzero_pd();

        if (t < n)
        {
            const float a = guardOne (l[t], k.edgeInputPeak[0]), b = guardOne (r[t], k.edgeInputPeak[1]);
            pair = _mm256_castpd128_pd256 (_mm_cvtps_pd (_mm_unpacklo_ps (_mm_set_ss (a), _mm_set_ss (b))));
        }

        const __m256d y = nearStep<N, true> (k, nearFirstInput<N, false> (k, pair), t, n);

        if (t >= lag && t - lag < n)
        {
            const __m128 out = _mm_cvtpd_ps (NearStaggered<N>::lastInHighLanes ? _mm256_extractf128_pd (y, 1) : _mm256_castpd256_pd128 (y));
            k.outputPeak = _mm_max_epi32 (k.outputPeak, _mm_and_si128 (_mm_castps_si128 (out), _mm_set1_epi32 (0x7fffffff)));
            _mm_store_ss (l + t - lag, out);
            _mm_store_ss (r + t - lag, _mm_movehdup_ps (out));
        }
    }

    /** N sections (1 to 5) over n samples of both channels in place, each sample read
        before the step that writes it. The input samples that are not finite are taken
        as 0, and the largest finite magnitudes of the input join inputPeaks. As
        fromStereo, the output samples past the float range become 0 and the peaks of the
        channels join peaks. Between the start and the end, where every section has a
        sample, four steps take four samples in and give four out.
    */
    template <int N>
    __attribute__ ((target ("avx2,fma")))
    static void runNearSideBySide (StereoBiquad* const* sections, float* l, float* r, int n, float* peaks, float* inputPeaks) noexcept
    {
        using Layout = NearStaggered<N>;
        constexpr int groups = Layout::groups;
        constexpr int lag = Layout::lag;
        Layout k;

        for (int g = 0; g < groups; ++g)
        {
            alignas (32) double lanes[7][4];
            laneValues (sections, N, g, g + groups, lanes);

            k.b0[g] = _mm256_load_pd (lanes[0]);
            k.c1[g] = _mm256_load_pd (lanes[1]);
            k.c2[g] = _mm256_load_pd (lanes[2]);
            k.minusA1[g] = _mm256_load_pd (lanes[3]);
            k.minusA2[g] = _mm256_load_pd (lanes[4]);
            k.s1[g] = _mm256_load_pd (lanes[5]);
            k.carry[g] = _mm256_load_pd (lanes[6]);
            k.s1Before[g] = k.xBefore[g] = _mm256_setzero_pd();

            for (auto& before : k.y)
                before[g] = _mm256_setzero_pd();
        }

        k.outputPeak = _mm_setzero_si128();
        k.inputPeak[0] = k.inputPeak[1] = _mm_setzero_ps();
        k.edgeInputPeak[0] = k.edgeInputPeak[1] = 0.0f;

        const int steps = n + lag;
        int t = 0;

        // Up to the last section's first sample, which takes its carry.
        for (; t < steps && t <= lag; ++t)
            nearEdgeStep<N> (k, l, r, t, n);

        constexpr int outputHalves = Layout::lastInHighLanes ? 0x31 : 0x20;
        const __m128i magnitude = _mm_set1_epi32 (0x7fffffff);

        for (; t + 4 <= n; t += 4)
        {
            const __m128 a = guardFour (_mm_loadu_ps (l + t), k.inputPeak[0]);
            const __m128 b = guardFour (_mm_loadu_ps (r + t), k.inputPeak[1]);
            const __m256d pair0 = _mm256_cvtps_pd (_mm_unpacklo_ps (a, b)), pair1 = _mm256_cvtps_pd (_mm_unpackhi_ps (a, b));

            const __m256d y0 = nearStep<N, false> (k, nearFirstInput<N, false> (k, pair0), t, n);
            const __m256d y1 = nearStep<N, false> (k, nearFirstInput<N, true> (k, pair0), t + 1, n);
            const __m128 out01 = _mm256_cvtpd_ps (_mm256_permute2f128_pd (y0, y1, outputHalves));
            const __m256d y2 = nearStep<N, false> (k, nearFirstInput<N, false> (k, pair1), t + 2, n);
            const __m256d y3 = nearStep<N, false> (k, nearFirstInput<N, true> (k, pair1), t + 3, n);
            const __m128 out23 = _mm256_cvtpd_ps (_mm256_permute2f128_pd (y2, y3, outputHalves));

            k.outputPeak = _mm_max_epi32 (k.outputPeak, _mm_max_epi32 (_mm_and_si128 (_mm_castps_si128 (out01), magnitude),
                                                                       _mm_and_si128 (_mm_castps_si128 (out23), magnitude)));
            _mm_storeu_ps (l + t - lag, _mm_shuffle_ps (out01, out23, _MM_SHUFFLE (2, 0, 2, 0)));
            _mm_storeu_ps (r + t - lag, _mm_shuffle_ps (out01, out23, _MM_SHUFFLE (3, 1, 3, 1)));
        }

        for (; t < steps; ++t)
            nearEdgeStep<N> (k, l, r, t, n);

        for (int g = 0; g < groups; ++g)
        {
            alignas (32) double lanes[4][4];
            _mm256_store_pd (lanes[0], k.s1[g]);
            _mm256_store_pd (lanes[1], k.s1Before[g]);
            _mm256_store_pd (lanes[2], k.xBefore[g]);
            _mm256_store_pd (lanes[3], k.carry[g]);

            for (int h = 0; h < 2 && g + h * groups < N; ++h)
            {
                auto& s = *sections[g + h * groups];

                for (int ch = 0; ch < 2; ++ch)
                {
                    const int lane = 2 * h + ch;
                    s.s1[ch] = lanes[0][lane];
                    s.s2[ch] = lanes[3][lane] + s.recursion[2] * lanes[2][lane] + s.recursion[4] * lanes[1][lane];
                }
            }
        }

        handOnPeaks (k.outputPeak, k.inputPeak, k.edgeInputPeak, l, r, n, peaks, inputPeaks);
    }

    /** The least block that the ring's kernel runs, by count of sections (1 to 4). Its
        sections stand sixteen samples apart, a stagger that every block pays for in steps
        of all its registers, and it sets up its ring at every block; the near kernel's
        steps take longer, but its sections stand three samples apart. Five sections take
        three registers in both, and there the near kernel is the quicker at any length.
        The choice hangs on the block's length and the count of sections only, so that a
        series of blocks gives the same samples whatever the processor count.
    */
    static constexpr int ringFrom[5] = { 0, 256, 64, 512, 640 };

    /** runSideBySide or runNearSideBySide, whichever is the quicker on n samples. */
    template <int N>
    static void runWide (StereoBiquad* const* sections, float* l, float* r, int n, float* peaks, float* inputPeaks) noexcept
    {
        if constexpr (N < 5)
            if (n >= ringFrom[N])
                return runSideBySide<N> (sections, l, r, n, peaks, inputPeaks);

        runNearSideBySide<N> (sections, l, r, n, peaks, inputPeaks);
    }
   #endif

   #if defined (__SSE2__)
    /** N sections (1 to 5) one after the other on each sample, both channels side by side
        in the two lanes of a register.
    */
    template <int N>
    static void runInTurn (StereoBiquad* const* sections, double* data, int n) noexcept
    {
        __m128d b0[N], c1[N], c2[N], minusA1[N], minusA2[N], s1[N], s1Before[N], xBefore[N];

        for (int j = 0; j < N; ++j)
        {
            const auto& s = *sections[j];
            b0[j] = _mm_set1_pd (s.recursion[0]);
            c1[j] = _mm_set1_pd (s.recursion[1]);
            c2[j] = _mm_set1_pd (s.recursion[2]);
            minusA1[j] = _mm_set1_pd (s.recursion[3]);
            minusA2[j] = _mm_set1_pd (s.recursion[4]);
            s1[j] = _mm_setr_pd (s.s1[0], s.s1[1]);
            s1Before[j] = _mm_setzero_pd();
            xBefore[j] = _mm_setzero_pd();
        }

        // The first sample takes s2 in place of the terms of the sample before it.
        {
            __m128d x = _mm_load_pd (data);

           #pragma GCC unroll 5
            for (int j = 0; j < N; ++j)
            {
                const auto& s = *sections[j];
                const __m128d out = _mm_add_pd (_mm_mul_pd (b0[j], x), s1[j]);
                const __m128d inner = _mm_add_pd (_mm_mul_pd (c1[j], x), _mm_setr_pd (s.s2[0], s.s2[1]));
                s1Before[j] = s1[j];
                s1[j] = _mm_add_pd (inner, _mm_mul_pd (minusA1[j], s1[j]));
                xBefore[j] = x;
                x = out;
            }

            _mm_store_pd (data, x);
        }

        for (int i = 1; i < n; ++i)
        {
            __m128d x = _mm_load_pd (data + 2 * i);

           #pragma GCC unroll 5
            for (int j = 0; j < N; ++j)
            {
                const __m128d out = _mm_add_pd (_mm_mul_pd (b0[j], x), s1[j]);
                const __m128d inner = _mm_add_pd (_mm_mul_pd (c1[j], x), _mm_mul_pd (c2[j], xBefore[j]));
                const __m128d next = _mm_add_pd (_mm_add_pd (inner, _mm_mul_pd (minusA2[j], s1Before[j])),
                                                 _mm_mul_pd (minusA1[j], s1[j]));
                s1Before[j] = s1[j];
                s1[j] = next;
                xBefore[j] = x;
                x = out;
            }

            _mm_store_pd (data + 2 * i, x);
        }

        for (int j = 0; j < N; ++j)
        {
            auto& s = *sections[j];
            alignas (16) double a[2], b[2], c[2];
            _mm_store_pd (a, s1[j]);
            _mm_store_pd (b, s1Before[j]);
            _mm_store_pd (c, xBefore[j]);

            for (int ch = 0; ch < 2; ++ch)
            {
                s.s1[ch] = a[ch];
                s.s2[ch] = s.recursion[2] * c[ch] + s.recursion[4] * b[ch];
            }
        }
    }
   #endif

    /** The sections over one chunk of stereo samples in place, without a glide, one
        after another on each sample.
    */
    static void runSteady (StereoBiquad* const* sections, int numSections, double* data, int n) noexcept
    {
       #if defined (__SSE2__)
        switch (numSections)
        {
            case 1: runInTurn<1> (sections, data, n); return;
            case 2: runInTurn<2> (sections, data, n); return;
            case 3: runInTurn<3> (sections, data, n); return;
            case 4: runInTurn<4> (sections, data, n); return;
            default: runInTurn<5> (sections, data, n); return;
        }
       #else
        for (int j = 0; j < numSections; ++j)
            sections[j]->processGliding (data, n);
       #endif
    }
};

//==============================================================================
void StereoBiquad::prepareGlide (int lengthSamples) noexcept
{
    glideLength = juce::jmax (0, lengthSamples);
    glideRemaining = -1;
}

void StereoBiquad::setCoefficients (const BiquadFilter::Coefficients& c) noexcept
{
    target = c;
    recursion[0] = (double) c.b0;
    recursion[1] = (double) c.b1 - (double) c.a1 * (double) c.b0;
    recursion[2] = (double) c.b2 - (double) c.a2 * (double) c.b0;
    recursion[3] = -(double) c.a1;
    recursion[4] = -(double) c.a2;

    if (glideRemaining == -1 || glideLength == 0 || current == target)
    {
        current = target;
        glideRemaining = 0;
    }
    else
    {
        glideRemaining = glideLength;
    }
}

void StereoBiquad::processGliding (double* data, int n) noexcept
{
    const int g = juce::jmin (n, juce::jmax (0, glideRemaining));
    BiquadFilter::Coefficients c = current, step;

    if (g > 0)
    {
        const float r = (float) glideRemaining;
        step = { (target.b0 - current.b0) / r, (target.b1 - current.b1) / r, (target.b2 - current.b2) / r,
                 (target.a1 - current.a1) / r, (target.a2 - current.a2) / r };
    }

    double z1[2] = { s1[0], s1[1] }, z2[2] = { s2[0], s2[1] };

    // The gliding samples, the coefficients stepped in float after each.
    for (int i = 0; i < g; ++i)
    {
        const double b0 = c.b0, b1 = c.b1, b2 = c.b2, a1 = c.a1, a2 = c.a2;

        for (int ch = 0; ch < 2; ++ch)
        {
            const double x = data[2 * i + ch];
            const double y = b0 * x + z1[ch];
            z1[ch] = b1 * x + z2[ch] - a1 * y;
            z2[ch] = b2 * x - a2 * y;
            data[2 * i + ch] = y;
        }

        c.b0 += step.b0; c.b1 += step.b1; c.b2 += step.b2; c.a1 += step.a1; c.a2 += step.a2;
    }

    if (g > 0)
    {
        glideRemaining -= g;
        current = glideRemaining > 0 ? c : target;
    }

    // The rest of the block with the target.
    const double b0 = target.b0, b1 = target.b1, b2 = target.b2, a1 = target.a1, a2 = target.a2;

    for (int ch = 0; ch < 2; ++ch)
    {
        double* d = data + ch;
        double u1 = z1[ch], u2 = z2[ch];

        for (int i = g; i < n; ++i)
        {
            const double x = d[2 * i];
            const double y = b0 * x + u1;
            u1 = b1 * x + u2 - a1 * y;
            u2 = b2 * x - a2 * y;
            d[2 * i] = y;
        }

        s1[ch] = u1;
        s2[ch] = u2;
    }
}

void StereoBiquad::processSeries (StereoBiquad* const* sections, int numSections, float* left, float* right, int count,
                                  float* peaks, float* inputPeaks) noexcept
{
    using K = StereoBiquadKernels;

    if (count <= 0 || left == nullptr)
        return;

    float blockPeaks[2] = { 0.0f, 0.0f }, blockInputPeaks[2] = { 0.0f, 0.0f };

    if (numSections <= 0)
    {
        // Nothing to run: the input, guarded, is the output.
        blockInputPeaks[0] = K::guardAndFindPeak (left, count);
        blockInputPeaks[1] = right != nullptr ? K::guardAndFindPeak (right, count) : 0.0f;

        if (inputPeaks != nullptr)
        {
            inputPeaks[0] = blockInputPeaks[0];
            inputPeaks[1] = blockInputPeaks[1];
        }

        return;
    }

    jassert (numSections <= maxSections);
    numSections = juce::jmin (numSections, (int) maxSections);

    bool gliding = false;

    for (int j = 0; j < numSections; ++j)
        gliding = gliding || sections[j]->glideRemaining > 0;

   #if QUORVELLE_STEREO_BIQUAD_WIDE
    // Two channels without a glide go through the wide kernel straight from the floats.
    if (right != nullptr && ! gliding && useWideKernels())
    {
        switch (numSections)
        {
            case 1: K::runWide<1> (sections, left, right, count, blockPeaks, blockInputPeaks); break;
            case 2: K::runWide<2> (sections, left, right, count, blockPeaks, blockInputPeaks); break;
            case 3: K::runWide<3> (sections, left, right, count, blockPeaks, blockInputPeaks); break;
            case 4: K::runWide<4> (sections, left, right, count, blockPeaks, blockInputPeaks); break;
            default: K::runWide<5> (sections, left, right, count, blockPeaks, blockInputPeaks); break;
        }

        K::finishSeries (sections, numSections, blockPeaks, peaks);

        if (inputPeaks != nullptr)
        {
            inputPeaks[0] = blockInputPeaks[0];
            inputPeaks[1] = blockInputPeaks[1];
        }

        return;
    }
   #endif

    double rightState[maxSections][2];

    if (right == nullptr)
        for (int j = 0; j < numSections; ++j)
        {
            rightState[j][0] = sections[j]->s1[1];
            rightState[j][1] = sections[j]->s2[1];
        }

    alignas (32) double data[2 * K::chunk];

    for (int start = 0; start < count; start += K::chunk)
    {
        const int n = juce::jmin ((int) K::chunk, count - start);
        float* l = left + start;
        float* r = right != nullptr ? right + start : nullptr;
        K::toStereo (l, r, data, n, blockInputPeaks);

        if (gliding)
        {
            for (int j = 0; j < numSections; ++j)
                sections[j]->processGliding (data, n);
        }
        else
        {
            K::runSteady (sections, numSections, data, n);
        }

        K::fromStereo (data, l, r, n, blockPeaks);
    }

    if (right == nullptr)
        for (int j = 0; j < numSections; ++j)
        {
            sections[j]->s1[1] = rightState[j][0];
            sections[j]->s2[1] = rightState[j][1];
        }

    K::finishSeries (sections, numSections, blockPeaks, peaks);

    if (inputPeaks != nullptr)
    {
        inputPeaks[0] = blockInputPeaks[0];
        inputPeaks[1] = blockInputPeaks[1];
    }
}

} // namespace quorvelle
