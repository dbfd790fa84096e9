// The delay effects' shared texts, common parameters, program values and meter levels.
#include "quorvelle_DelayPieces.h"
#include "../framework/quorvelle_ParameterControls.h"

#include "../dsp/quorvelle_WideKernels.h"

#if defined (__SSE2__)
 #include <emmintrin.h>
#endif

#if defined (__x86_64__) || defined (__i386__)
 #include <immintrin.h>
 #define QUORVELLE_WIDE_CUTS 1
 #define QUORVELLE_WIDE_LINES 1
#endif

namespace quorvelle
{

namespace
{
    /** The text of a parameter whose whole values 0, 1, 2... name the entries of a list: the
        entry's text translated when it is asked for, and an empty text for any other value.
    */
    std::function<juce::String (float)> getListedTextFunction (std::initializer_list<const char*> entries)
    {
        return [texts = juce::StringArray (entries.begin(), (int) entries.size())] (float v) -> juce::String
        {
            for (int i = 0; i < texts.size(); ++i)
                if (v == (float) i)
                    return TRANS (texts[i]);

            return {};
        };
    }
}

std::function<juce::String (float)> getSourceToTextFunction()
{
    return getListedTextFunction ({ NEEDS_TRANS ("Off"), NEEDS_TRANS ("Left"), NEEDS_TRANS ("Right"),
                                    NEEDS_TRANS ("L + R"), NEEDS_TRANS ("L - R") });
}

void DelayCutFilters::set (double rate, double lowCut, double highCut)
{
    // At the lower rates the corners' range (up to 20 kHz) reaches the Nyquist frequency
    // and past it, where the bilinear design's prewarped corner turns over and the
    // section it gives rings or grows: a corner is kept just below it.
    const double highestCorner = 0.49 * rate;
    lowCut = juce::jmin (lowCut, highestCorner);
    highCut = juce::jmin (highCut, highestCorner);

    const Dsp::ParameterSet low { rate, 2.0, highCut, 0, 0, 0, 0, 0 }, high { rate, 2.0, lowCut, 0, 0, 0, 0, 0 };

    if (low != lowPass.getParameters())
        lowPass.setParameters (low);

    if (high != highPass.getParameters())
        highPass.setParameters (high);
}

void DelayCutFilters::process (float* samples, int n) noexcept
{
    float* channel[] = { samples };
    lowPass.processThen (highPass, n, channel);

    if (flushNonFinite (samples, n))
    {
        lowPass.clearState();
        highPass.clearState();
    }
}

double DelayCutFilters::OutputRecursion::step (const Dsp::BiquadStage& s, const Dsp::BiquadStage& t, double (&state)[4],
                                                double x, double lowPassOffset, double highPassOffset) noexcept
{
    const double w = (x - s.a2 * state[1]) - s.a1 * state[0];
    const double between = (s.b0 * w + s.b1 * state[0] + s.b2 * state[1]) - lowPassOffset;
    state[1] = state[0];
    state[0] = w;

    const double v = (between - t.a2 * state[3]) - t.a1 * state[2];
    const double y = (t.b0 * v + t.b1 * state[2] + t.b2 * state[3]) - highPassOffset;
    state[3] = state[2];
    state[2] = v;
    return y;
}

namespace
{
    /** Runs the recursion with the denominator a and the gain g for count outputs, from the
        four outputs before them (newest first) and the values of d.
    */
    void runRecursion (const double (&a)[4], double g, const double (&before)[4], const double* d, double* y, int count) noexcept
    {
        double p[4] = { before[0], before[1], before[2], before[3] };

        for (int i = 0; i < count; ++i)
        {
            y[i] = g * d[i] - ((a[0] * p[0] + a[1] * p[1]) + (a[2] * p[2] + a[3] * p[3]));
            p[3] = p[2];
            p[2] = p[1];
            p[1] = p[0];
            p[0] = y[i];
        }
    }

    /** The inverse of m by elimination with the largest pivot; false where m is singular. */
    bool invertFour (const double (&m)[4][4], double (&inverse)[4][4]) noexcept
    {
        double w[4][8];

        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 8; ++j)
                w[i][j] = j < 4 ? m[i][j] : (j - 4 == i ? 1.0 : 0.0);

        for (int col = 0; col < 4; ++col)
        {
            int pivot = col;

            for (int row = col + 1; row < 4; ++row)
                if (std::abs (w[row][col]) > std::abs (w[pivot][col]))
                    pivot = row;

            if (! (std::abs (w[pivot][col]) > 0.0))
                return false;

            std::swap (w[col], w[pivot]);

            for (int row = 0; row < 4; ++row)
                if (row != col)
                {
                    const double f = w[row][col] / w[col][col];

                    for (int k = col; k < 8; ++k)
                        w[row][k] -= f * w[col][k];
                }
        }

        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                inverse[i][j] = w[i][4 + j] / w[i][i];

        return true;
    }
}

bool DelayCutFilters::OutputRecursion::update (const Dsp::BiquadStage& s, const Dsp::BiquadStage& t) noexcept
{
    const double now[10] = { s.a1, s.a2, s.b0, s.b1, s.b2, t.a1, t.a2, t.b0, t.b1, t.b2 };

    if (isMade && std::equal (now, now + 10, made))
        return isRecursion;

    std::copy (now, now + 10, made);
    isMade = true;
    isRecursion = false;

    // The designs give b1 = 2 b0 (low-pass) or -2 b0 (high-pass) and b2 = b0, so that the
    // product of the numerators is g (1 - 2 z^-2 + z^-4); the recursion stands in for no
    // other sections.
    const bool evenProduct = s.b1 == 2.0 * s.b0 && s.b2 == s.b0 && t.b1 == -2.0 * t.b0 && t.b2 == t.b0;
    const double bottom[5] = { 1.0, s.a1 + t.a1, (s.a2 + t.a2) + s.a1 * t.a1, s.a1 * t.a2 + s.a2 * t.a1, s.a2 * t.a2 };

    // The recursion's rounding grows as 1 / A(1), the inverse of the denominators' product
    // at 0 Hz, to about 3e-15 / A(1) of the level: small at a low cut of 20 Hz with any high
    // cut at rates up to 192 kHz, but heard where both corners lie low. The sections take
    // those blocks.
    const double atZeroHertz = ((bottom[0] + bottom[1]) + (bottom[2] + bottom[3])) + bottom[4];

    if (! (evenProduct && bottom[4] != 0.0 && std::abs (atZeroHertz) >= 5.0e-8
             && std::all_of (now, now + 10, [] (double v) { return std::isfinite (v); })))
        return false;

    gain = s.b0 * t.b0;
    std::copy (bottom + 1, bottom + 5, denominator);

    // The recursion's response to a 1 alone, latest sample first, and zeros past its
    // start; and the sections' outputs from their memory alone, for a 1 in each part of it.
    {
        double one[chainLength] {}, response[chainLength];
        const double noOutputs[4] {};
        one[0] = 1.0;
        runRecursion (denominator, 1.0, noOutputs, one, response, chainLength);

        for (int j = 0; j < chainLength + 4; ++j)
            impulse[j] = j < chainLength ? response[chainLength - 1 - j] : 0.0;
    }

    for (int j = 0; j < 4; ++j)
    {
        double memory[4] {};
        memory[j] = 1.0;

        for (int i = 0; i < 4; ++i)
            outputsFromMemory[i][j] = step (s, t, memory, 0.0, 0.0, 0.0);
    }

    isRecursion = invertFour (outputsFromMemory, memoryFromOutputs);
    return isRecursion;
}

void DelayCutFilters::OutputRecursion::outputsBefore (const double (&memory)[4], double (&before)[4]) const noexcept
{
    // The sections' next four outputs from their memory alone, r(0) to r(3), and the four
    // before them that the recursion without input would have followed with.
    double r[8];

    for (int i = 0; i < 4; ++i)
        r[4 + i] = (outputsFromMemory[i][0] * memory[0] + outputsFromMemory[i][1] * memory[1])
                     + (outputsFromMemory[i][2] * memory[2] + outputsFromMemory[i][3] * memory[3]);

    const auto& a = denominator;

    for (int i = 3; i >= 0; --i)
        r[i] = -(r[i + 4] + a[0] * r[i + 3] + a[1] * r[i + 2] + a[2] * r[i + 1]) / a[3];

    std::copy (r, r + 4, before);
}

void DelayCutFilters::OutputRecursion::memoryAfter (const double (&outputs)[4], const double (&inputs)[4],
                                                    double (&memory)[4]) const noexcept
{
    // The recursion's next four outputs with no input after the block: its d still holds
    // the last inputs for four samples.
    const double d[4] = { inputs[0] - 2.0 * inputs[2], inputs[1] - 2.0 * inputs[3], inputs[2], inputs[3] };
    const double before[4] = { outputs[3], outputs[2], outputs[1], outputs[0] };
    double y[4];
    runRecursion (denominator, gain, before, d, y, 4);

    for (int i = 0; i < 4; ++i)
        memory[i] = (memoryFromOutputs[i][0] * y[0] + memoryFromOutputs[i][1] * y[1])
                      + (memoryFromOutputs[i][2] * y[2] + memoryFromOutputs[i][3] * y[3]);
}

/** The dry signal of a block whose dry and wet levels hold, which becomes the output:
    dry x it + wet x echo, as far as mixedUpTo.
*/
struct DelayCutFilters::HeldMix
{
    float* left;
    float* right;
    float dry, wet;

    /** Whether a dry sample that is not finite counts as 0 (as flushNonFinite makes it). */
    bool cleanDry;
    int mixedUpTo;
};

namespace
{
    using HeldMix = DelayCutFilters::HeldMix;


   #if QUORVELLE_WIDE_CUTS
    /** The samples of each of the two pieces whose recursions run side by side. */
    constexpr int chainLength = DelayCutFilters::OutputRecursion::chainLength;

    /** Whether a lane holds a value that is not a number. */
    __attribute__ ((target ("avx2")))
    inline bool anyNonFinite (__m256 lanes) noexcept
    {
        return _mm256_movemask_ps (_mm256_cmp_ps (lanes, lanes, _CMP_UNORD_Q)) != 0;
    }

    __attribute__ ((target ("avx2")))
    inline bool anyNonFinite (__m128 lanes) noexcept
    {
        return _mm_movemask_ps (_mm_cmpunord_ps (lanes, lanes)) != 0;
    }

    /** One side's recursion between pairs of pieces: the four outputs before the next pair
        (oldest first), the offsets' alternating share of d, and the four inputs before the
        next pair (oldest first).
    */
    struct RecursionSide
    {
        const DelayCutFilters::OutputRecursion* f;
        double before[4], share, x[4];
    };

    /** The values of d of a pair of pieces, each entry a sample of the four in turn: the
        first piece's left and right, then the second's: d(t) = x(t) - 2 x(t - 2) + x(t - 4),
        plus each side's share at an even t and less it at an odd one. from holds the four
        inputs, mA of the first piece and mB of the second (multiples of eight, mB at most
        mA; past mB the second's lanes take zeros); inputs holds each side's four inputs
        before the pair (oldest first) and becomes the pair's last four. An input that is not
        finite makes its values of d not finite. The floats are exact in double, and so are
        their sums but where their sizes lie far apart (the inputs two samples back are
        doubled exactly).
    */
    __attribute__ ((target ("avx2,fma")))
    inline void makePairSums (const float* const (&from)[4], int mA, int mB, double (&inputs)[2][4], __m256d share,
                              double (*d)[4]) noexcept
    {
        // back[k] is x(t - 1 - k): for the second piece, the first piece's last inputs.
        __m256d back[4];

        for (int k = 0; k < 4; ++k)
            back[k] = _mm256_setr_pd (inputs[0][3 - k], inputs[1][3 - k], (double) from[0][mA - 1 - k], (double) from[1][mA - 1 - k]);

        const __m256d lessShare = _mm256_sub_pd (_mm256_setzero_pd(), share), two = _mm256_set1_pd (2.0);

        for (int t = 0; t < mA; t += 4)
        {
            __m128 rows[4];

           #pragma GCC unroll 4
            for (int s = 0; s < 4; ++s)
                rows[s] = s < 2 || t < mB ? _mm_loadu_ps (from[s] + t) : _mm_setzero_ps();

            _MM_TRANSPOSE4_PS (rows[0], rows[1], rows[2], rows[3]);

           #pragma GCC unroll 4
            for (int j = 0; j < 4; ++j)
            {
                const __m256d now = _mm256_cvtps_pd (rows[j]);
                const __m256d sum = _mm256_fnmadd_pd (two, back[1], _mm256_add_pd (now, back[3]));
                _mm256_store_pd (d[t + j], _mm256_add_pd (sum, (j & 1) == 0 ? share : lessShare));
                back[3] = back[2];
                back[2] = back[1];
                back[1] = back[0];
                back[0] = now;
            }
        }

        const int last = mB > 0 ? 2 : 0, end = mB > 0 ? mB : mA;

        for (int i = 0; i < 4; ++i)
        {
            inputs[0][i] = (double) from[last][end - 4 + i];
            inputs[1][i] = (double) from[last + 1][end - 4 + i];
        }
    }

    /** The recursion's four outputs before a step in the lanes of four registers (newest
        first), the four lanes the two pieces' left and right.
    */
    struct Chain
    {
        __m256d y1, y2, y3, y4;
    };

    /** The recursion of the four lanes from step from to step to, each output a float:
        y = g d - a1 y1 - a2 y2 - a3 y3 - a4 y4, where each step waits on the one before for
        one product and its sum.
    */
    __attribute__ ((target ("avx2,fma")))
    inline void runChain (Chain& c, const __m256d (&k)[5], const double (*d)[4], float (*y)[4], int from, int to) noexcept
    {
        __m256d y1 = c.y1, y2 = c.y2, y3 = c.y3, y4 = c.y4;

       #pragma GCC unroll 4
        for (int t = from; t < to; ++t)
        {
            __m256d v = _mm256_mul_pd (k[0], _mm256_load_pd (d[t]));
            v = _mm256_fnmadd_pd (k[4], y4, v);
            v = _mm256_fnmadd_pd (k[3], y3, v);
            v = _mm256_fnmadd_pd (k[2], y2, v);
            const __m256d next = _mm256_fnmadd_pd (k[1], y1, v);
            _mm_store_ps (y[t], _mm256_cvtpd_ps (next));
            y4 = y3;
            y3 = y2;
            y2 = y1;
            y1 = next;
        }

        c = { y1, y2, y3, y4 };
    }

    /** Each side's four outputs that end the first piece of mA steps (newest first) from the
        four before it and the piece's values of d: the response h of the recursion to a 1
        alone, summed over the piece's values of d times g and over the four outputs' part
        of its first four steps. Nothing in it waits on the chain but that last part.
    */
    __attribute__ ((target ("avx2,fma")))
    inline void firstPieceEnds (const RecursionSide (&sides)[2], const double (*d)[4], int mA, __m256d (&ends)[2]) noexcept
    {
        const int offset = chainLength - mA;
        const double* h[2] = { sides[0].f->impulse + offset, sides[1].f->impulse + offset };
        // Two sums a side, for the even and the odd steps, so that each sum's steps do not
        // wait on each other back to back.
        __m256d evenL = _mm256_setzero_pd(), oddL = evenL, evenR = evenL, oddR = evenL;

        for (int t = 0; t < mA; t += 2)
        {
            evenL = _mm256_fmadd_pd (_mm256_broadcast_sd (&d[t][0]), _mm256_loadu_pd (h[0] + t), evenL);
            evenR = _mm256_fmadd_pd (_mm256_broadcast_sd (&d[t][1]), _mm256_loadu_pd (h[1] + t), evenR);
            oddL = _mm256_fmadd_pd (_mm256_broadcast_sd (&d[t + 1][0]), _mm256_loadu_pd (h[0] + t + 1), oddL);
            oddR = _mm256_fmadd_pd (_mm256_broadcast_sd (&d[t + 1][1]), _mm256_loadu_pd (h[1] + t + 1), oddR);
        }

        const __m256d sums[2] = { _mm256_add_pd (evenL, oddL), _mm256_add_pd (evenR, oddR) };

        for (int s = 0; s < 2; ++s)
        {
            const auto& f = *sides[s].f;
            const auto& a = f.denominator;
            const double* p = sides[s].before;

            // The outputs before the piece as inputs of its first four steps.
            const double inFirst[4] = { -(((a[0] * p[3] + a[1] * p[2]) + a[2] * p[1]) + a[3] * p[0]),
                                        -((a[1] * p[3] + a[2] * p[2]) + a[3] * p[1]),
                                        -(a[2] * p[3] + a[3] * p[2]),
                                        -(a[3] * p[3]) };
            __m256d e = _mm256_mul_pd (_mm256_set1_pd (f.gain), sums[s]);

            for (int k = 0; k < 4; ++k)
                e = _mm256_fmadd_pd (_mm256_set1_pd (inFirst[k]), _mm256_loadu_pd (h[s] + k), e);

            ends[s] = e;
        }
    }

    /** The four floats of each of four steps of y to their pieces' places: the first
        piece's left and right at l and r, the second's mA samples on where it has them; the
        lanes that tell of an output that is not finite take them.
    */
    __attribute__ ((target ("avx2")))
    inline void placeOutputs (const float (*y)[4], float* l, float* r, int mA, int mB, __m128 (&nonFinite)[2]) noexcept
    {
        for (int t = 0; t < mA; t += 4)
        {
            __m128 rows[4] = { _mm_load_ps (y[t]), _mm_load_ps (y[t + 1]), _mm_load_ps (y[t + 2]), _mm_load_ps (y[t + 3]) };
            _MM_TRANSPOSE4_PS (rows[0], rows[1], rows[2], rows[3]);
            const int pieces = t < mB ? 2 : 1;

            for (int piece = 0; piece < pieces; ++piece)
               #pragma GCC unroll 2
                for (int s = 0; s < 2; ++s)
                {
                    const __m128 v = rows[2 * piece + s];
                    _mm_storeu_ps ((s == 0 ? l : r) + piece * mA + t, v);
                    nonFinite[s] = _mm_or_ps (nonFinite[s], _mm_sub_ps (v, v));
                }
        }
    }

    /** out = dry x out + wet x echo for m samples (a multiple of eight) of both channels, with
        the products rounded before their sum as mixDryAndWet rounds them (AVX without FMA);
        where clean, an out that is not finite counts as 0.
    */
    template <bool clean>
    __attribute__ ((target ("avx2"), noinline))
    void mixHeldLevels (float* outL, float* outR, const float* echoL, const float* echoR, int m, float dry, float wet) noexcept
    {
        const __m256 dryLevel = _mm256_set1_ps (dry), wetLevel = _mm256_set1_ps (wet);

        for (auto [out, echo] : { std::pair<float*, const float*> { outL, echoL }, { outR, echoR } })
            for (int i = 0; i < m; i += 8)
            {
                __m256 kept = _mm256_loadu_ps (out + i);

                if constexpr (clean)
                    kept = finiteLanes (kept);

                _mm256_storeu_ps (out + i, _mm256_add_ps (_mm256_mul_ps (dryLevel, kept), _mm256_mul_ps (wetLevel, _mm256_loadu_ps (echo + i))));
            }
    }

    /** The outputs before the next pair, those of the lanes from lane on (the second
        piece's or, where there is none, the first's), to the sides' outputs before.
    */
    __attribute__ ((target ("avx2")))
    inline void keepEnd (const Chain& chain, int lane, RecursionSide (&sides)[2]) noexcept
    {
        alignas (32) double y1[4], y2[4], y3[4], y4[4];
        _mm256_store_pd (y1, chain.y1);
        _mm256_store_pd (y2, chain.y2);
        _mm256_store_pd (y3, chain.y3);
        _mm256_store_pd (y4, chain.y4);

        for (int s = 0; s < 2; ++s)
        {
            double* b = sides[s].before;
            b[0] = y4[lane + s];
            b[1] = y3[lane + s];
            b[2] = y2[lane + s];
            b[3] = y1[lane + s];
        }
    }

    /** Whether a lane of the chain is not finite. */
    __attribute__ ((target ("avx2")))
    inline bool anyNonFinite (const Chain& c) noexcept
    {
        const __m256d gaps = _mm256_add_pd (_mm256_add_pd (_mm256_sub_pd (c.y1, c.y1), _mm256_sub_pd (c.y2, c.y2)),
                                            _mm256_add_pd (_mm256_sub_pd (c.y3, c.y3), _mm256_sub_pd (c.y4, c.y4)));
        return _mm256_movemask_pd (_mm256_cmp_pd (gaps, gaps, _CMP_UNORD_Q)) != 0;
    }

    /** The left and right values in the lanes of both pieces. */
    __attribute__ ((target ("avx2")))
    inline __m256d lanes (double left, double right) noexcept
    {
        return _mm256_setr_pd (left, right, left, right);
    }

    /** Both sides' n samples (a multiple of eight), a pair of pieces at a time: the second
        piece's recursion starts from the outputs that end the first, worked out ahead from
        the first's inputs, so that both pieces' recursions run side by side, each waiting
        on its step before for one product and one sum. Bit 0 (left) and bit 1 (right) of
        the result tell of an output that is not finite; firstBad takes each side's first
        input that is not. With a mix, each pair whose echoes are all finite, from the start
        on, is mixed into the dry signal while it is still in the first cache.
    */
    __attribute__ ((target ("avx2,fma")))
    unsigned runOutputRecursions (RecursionSide (&sides)[2], float* l, float* r, int n, int (&firstBad)[2], HeldMix* mix) noexcept
    {
        const auto& fl = *sides[0].f;
        const auto& fr = *sides[1].f;
        const __m256d k[5] = { lanes (fl.gain, fr.gain), lanes (fl.denominator[0], fr.denominator[0]),
                               lanes (fl.denominator[1], fr.denominator[1]), lanes (fl.denominator[2], fr.denominator[2]),
                               lanes (fl.denominator[3], fr.denominator[3]) };
        const __m256d share = lanes (sides[0].share, sides[1].share);

        double inputs[2][4];
        std::copy (sides[0].x, sides[0].x + 4, inputs[0]);
        std::copy (sides[1].x, sides[1].x + 4, inputs[1]);

        alignas (32) double d[chainLength][4];
        alignas (16) float y[chainLength][4];
        __m128 nonFinite[2] = { _mm_setzero_ps(), _mm_setzero_ps() };

        for (int start = 0; start < n; start += 2 * chainLength)
        {
            const int mA = juce::jmin (chainLength, n - start), mB = juce::jmin (chainLength, n - start - mA);
            float* const pl = l + start;
            float* const pr = r + start;
            const float* from[4] = { pl, pr, pl + mA, pr + mA };
            // A pair with an input that is not finite (which leaves its lanes not finite
            // from there on) goes again from its inputs cleaned, each such input taken as 0.
            double inputsBefore[2][4], outputsBefore[2][4];
            std::copy (&inputs[0][0], &inputs[0][0] + 8, &inputsBefore[0][0]);
            std::copy (sides[0].before, sides[0].before + 4, outputsBefore[0]);
            std::copy (sides[1].before, sides[1].before + 4, outputsBefore[1]);
            alignas (16) float cleaned[4][chainLength];

            for (bool clean = false;; clean = true)
            {
                makePairSums (from, mA, mB, inputs, share, d);

                // The first piece's lanes start from the outputs before the pair, the
                // second's from those that end the first.
                __m256d ends[2];
                firstPieceEnds (sides, d, mA, ends);
                alignas (32) double endL[4], endR[4];
                _mm256_store_pd (endL, ends[0]);
                _mm256_store_pd (endR, ends[1]);
                const double* bl = sides[0].before;
                const double* br = sides[1].before;
                Chain chain { _mm256_setr_pd (bl[3], br[3], endL[0], endR[0]), _mm256_setr_pd (bl[2], br[2], endL[1], endR[1]),
                              _mm256_setr_pd (bl[1], br[1], endL[2], endR[2]), _mm256_setr_pd (bl[0], br[0], endL[3], endR[3]) };

                runChain (chain, k, d, y, 0, mB);

                if (mB > 0)
                    keepEnd (chain, 2, sides);

                runChain (chain, k, d, y, mB, mA);

                if (mB == 0)
                    keepEnd (chain, 0, sides);

                if (clean || ! anyNonFinite (chain))
                    break;

                for (int s = 0; s < 4; ++s)
                    for (int i = 0; i < (s < 2 ? mA : mB); ++i)
                    {
                        const bool finite = std::isfinite (from[s][i]);
                        cleaned[s][i] = finite ? from[s][i] : 0.0f;

                        if (! finite)
                            firstBad[s & 1] = juce::jmin (firstBad[s & 1], start + (s < 2 ? 0 : mA) + i);
                    }

                for (int s = 0; s < 4; ++s)
                    from[s] = cleaned[s];

                std::copy (&inputsBefore[0][0], &inputsBefore[0][0] + 8, &inputs[0][0]);
                std::copy (outputsBefore[0], outputsBefore[0] + 4, sides[0].before);
                std::copy (outputsBefore[1], outputsBefore[1] + 4, sides[1].before);
            }

            placeOutputs (y, pl, pr, mA, mB, nonFinite);

            // An echo that is not finite, or one after an input that is not, may yet be
            // silenced: the mix stops before its pair.
            const int m = mA + mB;

            if (mix != nullptr && mix->mixedUpTo == start && juce::jmin (firstBad[0], firstBad[1]) >= start + m
                  && ! anyNonFinite (_mm_or_ps (nonFinite[0], nonFinite[1])))
            {
                (mix->cleanDry ? mixHeldLevels<true> : mixHeldLevels<false>) (mix->left + start, mix->right + start, pl, pr, m,
                                                                              mix->dry, mix->wet);
                mix->mixedUpTo = start + m;
            }
        }

        std::copy (inputs[0], inputs[0] + 4, sides[0].x);
        std::copy (inputs[1], inputs[1] + 4, sides[1].x);
        return (anyNonFinite (nonFinite[0]) ? 1u : 0u) | (anyNonFinite (nonFinite[1]) ? 2u : 0u);
    }
   #endif
}

void DelayCutFilters::process (DelayCutFilters& left, float* l, DelayCutFilters& right, float* r, int n) noexcept
{
    processMixing (left, l, right, r, n, nullptr);
}

void DelayCutFilters::processThenMix (DelayCutFilters& left, float* l, DelayCutFilters& right, float* r, int n,
                                      float* dryLeft, float* dryRight, LinearRampedValue& dry, LinearRampedValue& wet,
                                      bool dryIsFinite) noexcept
{
    int mixed = 0;

   #if QUORVELLE_WIDE_CUTS
    if (! dry.isRamping() && ! wet.isRamping())
    {
        HeldMix mix { dryLeft, dryRight, dry.getTargetValue(), wet.getTargetValue(), ! dryIsFinite, 0 };
        processMixing (left, l, right, r, n, &mix);
        mixed = mix.mixedUpTo;
    }
    else
   #endif
    {
        process (left, l, right, r, n);
    }

    if (! dryIsFinite)
    {
        flushNonFinite (dryLeft + mixed, n - mixed);
        flushNonFinite (dryRight + mixed, n - mixed);
    }

    mixDryAndWet (dryLeft + mixed, dryRight + mixed, l + mixed, r + mixed, n - mixed, dry, wet);
}

void DelayCutFilters::processMixing (DelayCutFilters& left, float* l, DelayCutFilters& right, float* r, int n,
                                     HeldMix* mix) noexcept
{
   #if QUORVELLE_WIDE_CUTS
    const bool steady = left.lowPass.getRemainingSamples() == 0 && left.highPass.getRemainingSamples() == 0
                          && right.lowPass.getRemainingSamples() == 0 && right.highPass.getRemainingSamples() == 0;
    const bool single = left.lowPass.getCascade().numStages == 1 && left.highPass.getCascade().numStages == 1
                          && right.lowPass.getCascade().numStages == 1 && right.highPass.getCascade().numStages == 1;
    auto recursionFor = [] (DelayCutFilters& side)
    {
        return side.recursion.update (side.lowPass.getCascade().stages[0], side.highPass.getCascade().stages[0]);
    };

    if (steady && single && n >= 8 && useWideKernels() && recursionFor (left) && recursionFor (right))
    {
        DelayCutFilters* sides[] = { &left, &right };
        RecursionSide lanes[2];
        double offsetMemory[2], offsetOutput[2];

        for (int k = 0; k < 2; ++k)
        {
            auto& side = *sides[k];
            const auto& t = side.highPass.getCascade().stages[0];
            const auto& lowState = side.lowPass.getChannelState (0);
            const auto& highState = side.highPass.getChannelState (0);

            // The offsets, having alternated for ever with nothing else coming in, leave the
            // high-pass's memory at s1 = m, s2 = -m (the low-pass's at 0) and give the output
            // c, -c, c... from the next sample on.
            const double o = lowState.offset, p = highState.offset;
            const double highBottomAtNyquist = 1.0 - t.a1 + t.a2;
            const double m = o / highBottomAtNyquist;
            const double c = -(o * (t.b0 - t.b1 + t.b2) / highBottomAtNyquist + p);
            offsetMemory[k] = m;
            offsetOutput[k] = c;

            // The rest of the memory goes into the recursion; the offsets' outputs go along
            // in it, kept up by their own alternating share of each step.
            const double memory[4] = { (double) lowState.stages[0].s1, (double) lowState.stages[0].s2,
                                       (double) highState.stages[0].s1 - m, (double) highState.stages[0].s2 + m };
            const auto& f = side.recursion;
            f.outputsBefore (memory, lanes[k].before);

            for (int i = 0; i < 4; ++i)
                lanes[k].before[i] += (i & 1) == 0 ? c : -c;

            const auto& a = f.denominator;
            lanes[k].share = c * ((1.0 - a[0]) + (a[1] - a[2]) + a[3]) / f.gain;
            lanes[k].f = &f;
            std::fill (lanes[k].x, lanes[k].x + 4, 0.0);
        }

        const int done = n & ~7;
        int firstBad[2] = { n, n };
        const unsigned nonFinite = runOutputRecursions (lanes, l, r, done, firstBad, mix);

        // An even number of samples leaves the offsets' signs, and so their part of the
        // memory, as they were.
        for (int k = 0; k < 2; ++k)
        {
            double outputs[4], inputs[4], memory[4];
            std::copy (lanes[k].x, lanes[k].x + 4, inputs);

            for (int i = 0; i < 4; ++i)
                outputs[i] = lanes[k].before[i] - ((i & 1) == 0 ? offsetOutput[k] : -offsetOutput[k]);

            sides[k]->recursion.memoryAfter (outputs, inputs, memory);

            auto& lowState = sides[k]->lowPass.getChannelState (0);
            auto& highState = sides[k]->highPass.getChannelState (0);
            lowState.stages[0].s1 = memory[0];
            lowState.stages[0].s2 = memory[1];
            highState.stages[0].s1 = memory[2] + offsetMemory[k];
            highState.stages[0].s2 = memory[3] - offsetMemory[k];
        }

        if (done < n)
        {
            float* leftRest[] = { l + done };
            float* rightRest[] = { r + done };
            left.lowPass.processThen (left.highPass, n - done, leftRest);
            right.lowPass.processThen (right.highPass, n - done, rightRest);
        }

        // As the sections one sample after another would: from the first input or output
        // that is not finite on, every output would be, and the side's block ends in
        // silence from there. The steps of eight told where to look.
        float* samples[] = { l, r };

        for (int k = 0; k < 2; ++k)
        {
            int first = firstBad[k];

            for (int i = (nonFinite & (1u << k)) != 0 ? 0 : done; i < first; ++i)
                if (! std::isfinite (samples[k][i]))
                    first = i;

            if (first < n)
            {
                std::fill (samples[k] + first, samples[k] + n, 0.0f);
                sides[k]->lowPass.clearState();
                sides[k]->highPass.clearState();
            }
        }

        return;
    }
   #endif

    processSideBySide (left, l, right, r, n);
}

void DelayCutFilters::processSideBySide (DelayCutFilters& left, float* l, DelayCutFilters& right, float* r, int n) noexcept
{
    float* leftChannel[] = { l };
    float* rightChannel[] = { r };
    left.lowPass.processThenBeside (left.highPass, right.lowPass, right.highPass, n, leftChannel, rightChannel);

    for (auto* side : { &left, &right })
        if (flushNonFinite (side == &left ? l : r, n))
        {
            side->lowPass.clearState();
            side->highPass.clearState();
        }
}

namespace
{
   #if defined (__SSE2__)
    using Tap = InterpolatingDelayLine::Tap;

    /** How many of the next samples (at most n, a multiple of four) the line can read and
        write four at a time: the tap reaches back at least five samples (past the four
        written) and not round to them, and neither the samples written nor those read
        cross the end of the line.
    */
    int fourSampleRun (const InterpolatingDelayLine& line, Tap tap, int n) noexcept
    {
        if (tap.k < 5 || tap.k > line.length - 5)
            return 0;

        int r = line.writePosition - tap.k;

        if (r < 0)
            r += line.length;

        if (r < 1)
            return 0;

        return juce::jmin (n, line.length - line.writePosition, line.length - r) & ~3;
    }

    /** InterpolatingDelayLine::read of the four samples from p (the oldest read is p - 1). */
    __m128 readFour (const float* p, Tap tap) noexcept
    {
        return _mm_add_ps (_mm_mul_ps (_mm_set1_ps (1.0f - tap.f), _mm_loadu_ps (p)),
                           _mm_mul_ps (_mm_set1_ps (tap.f), _mm_loadu_ps (p - 1)));
    }

    /** InterpolatingDelayLine::write of four samples to p, non-finite ones as 0. */
    void writeFour (float* p, __m128 x) noexcept
    {
        const __m128 magnitude = _mm_and_ps (x, _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff)));
        const __m128 finite = _mm_cmple_ps (magnitude, _mm_set1_ps (std::numeric_limits<float>::max()));
        _mm_storeu_ps (p, _mm_and_ps (x, finite));
    }

    /** The start of the samples a tap reads next (the newer of each pair). */
    const float* readPointer (const InterpolatingDelayLine& line, Tap tap) noexcept
    {
        const int r = line.writePosition - tap.k;
        return line.samples.data() + (r < 0 ? r + line.length : r);
    }

   #if QUORVELLE_WIDE_LINES
    /** The levels of a block whose settings hold: feedback and cross-feed of each line, the
        four pan gains and the taps' fractions.
    */
    struct HeldLevels
    {
        HeldLineLevels gains;
        float fL, fR;
    };

    /** The four-sample steps eight samples at a time, as many as m allows (returned), with
        the same operations in the same order (AVX without FMA: each product is rounded
        before its sum). Both taps reach back at least nine samples and not round to them.
        Where cleanFeeds, a feed sample that is not finite goes in as 0. Where straight (no
        cross-feed, and each line's echo panned wholly to its own side, the defaults), the
        products with a gain of 0 and 1 are left out: they add a zero and take an echo as it
        is, so the sums are the same but for the sign of a zero (and but for an echo beyond
        the float range, which the cross-feed of 0 would have made not a number).
    */
    template <bool cleanFeeds, bool straight>
    __attribute__ ((target ("avx2")))
    int runEight (const float* readL, const float* readR, float* writeL, float* writeR, const float* feedL,
                  const float* feedR, float* wetL, float* wetR, int m, const HeldLevels& h) noexcept
    {
        const auto& g = h.gains;
        const __m256 fbLeft = _mm256_set1_ps (g.fbL), xfLeft = _mm256_set1_ps (g.xfL), fbRight = _mm256_set1_ps (g.fbR),
                     xfRight = _mm256_set1_ps (g.xfR), ll = _mm256_set1_ps (g.ll), lr = _mm256_set1_ps (g.lr),
                     rl = _mm256_set1_ps (g.rl), rr = _mm256_set1_ps (g.rr);
        const __m256 newerL = _mm256_set1_ps (1.0f - h.fL), olderL = _mm256_set1_ps (h.fL),
                     newerR = _mm256_set1_ps (1.0f - h.fR), olderR = _mm256_set1_ps (h.fR);
        int j = 0;

        for (; j + 8 <= m; j += 8)
        {
            const __m256 dL = _mm256_add_ps (_mm256_mul_ps (newerL, _mm256_loadu_ps (readL + j)), _mm256_mul_ps (olderL, _mm256_loadu_ps (readL + j - 1)));
            const __m256 dR = _mm256_add_ps (_mm256_mul_ps (newerR, _mm256_loadu_ps (readR + j)), _mm256_mul_ps (olderR, _mm256_loadu_ps (readR + j - 1)));
            __m256 inL = _mm256_loadu_ps (feedL + j), inR = _mm256_loadu_ps (feedR + j);

            if constexpr (cleanFeeds)
            {
                inL = finiteLanes (inL);
                inR = finiteLanes (inR);
            }

            if constexpr (straight)
            {
                _mm256_storeu_ps (writeL + j, finiteLanes (_mm256_add_ps (_mm256_mul_ps (fbLeft, dL), inL)));
                _mm256_storeu_ps (writeR + j, finiteLanes (_mm256_add_ps (_mm256_mul_ps (fbRight, dR), inR)));
                _mm256_storeu_ps (wetL + j, dL);
                _mm256_storeu_ps (wetR + j, dR);
            }
            else
            {
                const __m256 toL = _mm256_add_ps (_mm256_add_ps (_mm256_mul_ps (fbLeft, dL), inL), _mm256_mul_ps (xfLeft, dR));
                const __m256 toR = _mm256_add_ps (_mm256_add_ps (_mm256_mul_ps (fbRight, dR), _mm256_mul_ps (xfRight, dL)), inR);

                _mm256_storeu_ps (writeL + j, finiteLanes (toL));
                _mm256_storeu_ps (writeR + j, finiteLanes (toR));
                _mm256_storeu_ps (wetL + j, _mm256_add_ps (_mm256_mul_ps (ll, dL), _mm256_mul_ps (lr, dR)));
                _mm256_storeu_ps (wetR + j, _mm256_add_ps (_mm256_mul_ps (rl, dL), _mm256_mul_ps (rr, dR)));
            }
        }

        return j;
    }
   #endif

   #endif
}

void runHeldLines (InterpolatingDelayLine& left, InterpolatingDelayLine& right, InterpolatingDelayLine::Tap tapL,
                   InterpolatingDelayLine::Tap tapR, const HeldLineLevels& h, const float* feedL, const float* feedR,
                   float* wetL, float* wetR, int n, bool cleanFeeds) noexcept
{
    auto feed = [cleanFeeds] (float x) { return cleanFeeds && ! std::isfinite (x) ? 0.0f : x; };

    for (int i = 0; i < n;)
    {
       #if defined (__SSE2__)
        // Four samples at once for as long as both taps reach back past the four samples
        // written and neither line wraps among them: the same operations in the same order.
        if (const int run = juce::jmin (fourSampleRun (left, tapL, n - i), fourSampleRun (right, tapR, n - i)); run > 0)
        {
            const float* readL = readPointer (left, tapL);
            const float* readR = readPointer (right, tapR);
            float* writeL = left.samples.data() + left.writePosition;
            float* writeR = right.samples.data() + right.writePosition;
            const __m128 fbLeft = _mm_set1_ps (h.fbL), xfLeft = _mm_set1_ps (h.xfL), fbRight = _mm_set1_ps (h.fbR), xfRight = _mm_set1_ps (h.xfR);
            const __m128 ll = _mm_set1_ps (h.ll), lr = _mm_set1_ps (h.lr), rl = _mm_set1_ps (h.rl), rr = _mm_set1_ps (h.rr);

            int j = 0;

           #if QUORVELLE_WIDE_LINES
            if (juce::jmin (tapL.k, tapR.k) >= 9 && tapL.k <= left.length - 9 && tapR.k <= right.length - 9
                  && useWideKernels())
            {
                const bool straight = h.xfL == 0.0f && h.xfR == 0.0f && h.ll == 1.0f && h.lr == 0.0f && h.rl == 0.0f && h.rr == 1.0f;
                const auto eight = cleanFeeds ? (straight ? runEight<true, true> : runEight<true, false>)
                                              : (straight ? runEight<false, true> : runEight<false, false>);
                j = eight (readL, readR, writeL, writeR, feedL + i, feedR + i, wetL + i, wetR + i, run, { h, tapL.f, tapR.f });
            }
           #endif

            // The feeds as they are, or with 0 for each sample that is not finite.
            const __m128 magnitudeBits = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
            const __m128 largest = _mm_set1_ps (std::numeric_limits<float>::max()), passAll = _mm_castsi128_ps (_mm_set1_epi32 (cleanFeeds ? 0 : -1));
            auto kept = [&] (__m128 x) { return _mm_and_ps (x, _mm_or_ps (_mm_cmple_ps (_mm_and_ps (x, magnitudeBits), largest), passAll)); };

            for (; j < run; j += 4)
            {
                const __m128 dL = readFour (readL + j, tapL), dR = readFour (readR + j, tapR);
                const __m128 inL = kept (_mm_loadu_ps (feedL + i + j)), inR = kept (_mm_loadu_ps (feedR + i + j));

                writeFour (writeL + j, _mm_add_ps (_mm_add_ps (_mm_mul_ps (fbLeft, dL), inL), _mm_mul_ps (xfLeft, dR)));
                writeFour (writeR + j, _mm_add_ps (_mm_add_ps (_mm_mul_ps (fbRight, dR), _mm_mul_ps (xfRight, dL)), inR));

                _mm_storeu_ps (wetL + i + j, _mm_add_ps (_mm_mul_ps (ll, dL), _mm_mul_ps (lr, dR)));
                _mm_storeu_ps (wetR + i + j, _mm_add_ps (_mm_mul_ps (rl, dL), _mm_mul_ps (rr, dR)));
            }

            left.advance (run);
            right.advance (run);
            i += run;
            continue;
        }
       #endif

        const float dL = left.read (tapL), dR = right.read (tapR);

        left.write (h.fbL * dL + feed (feedL[i]) + h.xfL * dR);
        right.write (h.fbR * dR + h.xfR * dL + feed (feedR[i]));

        wetL[i] = h.ll * dL + h.lr * dR;
        wetR[i] = h.rl * dL + h.rr * dR;
        ++i;
    }
}

void readTempo (juce::AudioPlayHead* head, int& numerator, double& bpm)
{
    const auto position = readPosition (head);
    numerator = position.timeSigNumerator;
    bpm = position.bpm;
}

juce::AudioPlayHead::CurrentPositionInfo readPosition (juce::AudioPlayHead* head)
{
    juce::AudioPlayHead::CurrentPositionInfo info;

    if (head != nullptr)
        if (auto position = head->getPosition())
        {
            if (auto b = position->getBpm())
                info.bpm = *b;

            if (auto t = position->getTimeSignature())
            {
                info.timeSigNumerator = t->numerator;
                info.timeSigDenominator = t->denominator;
            }

            if (auto samples = position->getTimeInSamples())
                info.timeInSamples = *samples;

            if (auto seconds = position->getTimeInSeconds())
                info.timeInSeconds = *seconds;

            if (auto ppq = position->getPpqPosition())
                info.ppqPosition = *ppq;

            if (auto bar = position->getPpqPositionOfLastBarStart())
                info.ppqPositionOfLastBarStart = *bar;

            info.isPlaying = position->getIsPlaying();
            info.isRecording = position->getIsRecording();
            info.isLooping = position->getIsLooping();
        }

    if (! (info.bpm > 0.0) || ! std::isfinite (info.bpm))
        info.bpm = 120.0;

    if (info.timeSigNumerator <= 0)
        info.timeSigNumerator = 4;

    if (info.timeSigDenominator <= 0)
        info.timeSigDenominator = 4;

    return info;
}

//==============================================================================
DelayEditorFeeds::DelayEditorFeeds()
{
    lastPositionInfo.bpm = 120.0;
    lastPositionInfo.timeSigNumerator = 4;
    lastPositionInfo.timeSigDenominator = 4;
}

bool DelayEditorFeeds::startBlock (EffectProcessContext& c, LevelMeasurer (&meters)[4], bool cleanInputs) noexcept
{
    const bool metering = isFeedingAnEditor();

    if (metering)
        for (int ch = 0; ch < juce::jmin (2, c.numInputChannels); ++ch)
            meters[ch].addLevel (finitePeakDecibels (c.buffer, ch, c.numSamples));

    // A buffer marked clear holds zeros, and keeps its mark for the effect's own shortcuts.
    if (cleanInputs && ! c.buffer.hasBeenCleared())
        for (int ch = 0; ch < 2; ++ch)
            flushNonFinite (c.buffer.getWritePointer (ch), c.numSamples);

    return metering;
}

void DelayEditorFeeds::endBlock (EffectProcessContext& c, bool metering, LevelMeasurer (&meters)[4],
                                 const juce::AudioPlayHead::CurrentPositionInfo& position) noexcept
{
    if (metering)
        for (int ch = 0; ch < 2; ++ch)
            meters[2 + ch].addLevel (finitePeakDecibels (c.buffer, ch, c.numSamples));

    storePosition (position);
    serveLiveAudio (c.buffer);
}

void DelayEditorFeeds::serveLiveAudio (const juce::AudioBuffer<float>& buffer) noexcept
{
    const juce::SpinLock::ScopedLockType sl (liveAudioLock);

    if (liveAudioCallback)
        liveAudioCallback (buffer);
}

void DelayEditorFeeds::storePosition (const juce::AudioPlayHead::CurrentPositionInfo& info) noexcept
{
    const juce::ScopedTryLock sl (positionLock);

    if (sl.isLocked())
        lastPositionInfo = info;
}

juce::AudioPlayHead::CurrentPositionInfo DelayEditorFeeds::getLastPosition() const
{
    const juce::ScopedLock sl (positionLock);
    return lastPositionInfo;
}

void DelayEditorFeeds::setLiveAudioCallback (std::function<void (const juce::AudioBuffer<float>&)> callback)
{
    {
        const juce::SpinLock::ScopedLockType sl (liveAudioLock);
        std::swap (liveAudioCallback, callback);
        feedingAnEditor.store (liveAudioCallback != nullptr, std::memory_order_relaxed);
    }

    // The replaced callback is destroyed outside the lock.
}

void mixDryAndWet (float* left, float* right, const float* echoLeft, const float* echoRight, int n,
                   LinearRampedValue& dry, LinearRampedValue& wet) noexcept
{
    int i = 0;

    for (; i < n && (dry.isRamping() || wet.isRamping()); ++i)
    {
        const float d = dry.getNextValue(), w = wet.getNextValue();
        left[i] = d * left[i] + w * echoLeft[i];
        right[i] = d * right[i] + w * echoRight[i];
    }

    // Once both levels hold, the same sums with fixed levels, four samples at a time (the
    // compiler leaves loops that might write what they read to one sample a step). Each
    // lane rounds the two products and their sum as one sample alone does.
    const float d = dry.getTargetValue(), w = wet.getTargetValue();

    for (auto [out, echo] : { std::pair<float*, const float*> { left, echoLeft }, { right, echoRight } })
    {
        int j = i;

       #if defined (__SSE2__)
        const __m128 dryLevel = _mm_set1_ps (d), wetLevel = _mm_set1_ps (w);

        for (; j + 8 <= n; j += 8)
        {
            const __m128 a = _mm_add_ps (_mm_mul_ps (dryLevel, _mm_loadu_ps (out + j)),
                                         _mm_mul_ps (wetLevel, _mm_loadu_ps (echo + j)));
            const __m128 b = _mm_add_ps (_mm_mul_ps (dryLevel, _mm_loadu_ps (out + j + 4)),
                                         _mm_mul_ps (wetLevel, _mm_loadu_ps (echo + j + 4)));
            _mm_storeu_ps (out + j, a);
            _mm_storeu_ps (out + j + 4, b);
        }
       #endif

        for (; j < n; ++j)
            out[j] = d * out[j] + w * echo[j];
    }
}

std::function<juce::String (float)> getNoteDelayToTextFunction()
{
    return getListedTextFunction ({ NEEDS_TRANS ("Half"), NEEDS_TRANS ("Quarter"), NEEDS_TRANS ("Eight"),
                                    NEEDS_TRANS ("Sixteenth") });
}

std::function<juce::String (float)> getOffsetToTextFunction()
{
    return [] (float v) { return juce::String::formatted ("%.2f%%", (double) ((v - 1.0f) * 100.0f)); };
}

std::function<float (const juce::String&)> getTextToOffsetFunction()
{
    return [] (const juce::String& text)
    {
        auto t = text.trimStart();
        const auto first = t[0];
        const bool number = juce::CharacterFunctions::isDigit (first)
                            || ((first == '-' || first == '+' || first == '.') && t.length() > 1);

        if (! number)
            return 1.0f;

        auto p = t.getCharPointer();
        return (float) juce::CharacterFunctions::readDoubleValue (p) * 0.01f + 1.0f;
    };
}

juce::Array<float> getParameterValues (QuorvelleAudioProcessor& processor)
{
    juce::Array<float> values;
    const auto& parameters = processor.getParameters();

    for (int i = 0; i < parameters.size(); ++i)
    {
        float v = parameters[i]->getValue();
        float start = 0.0f, end = 1.0f, skew = 1.0f;

        if (auto* p = processor.parameterState.getParameter (processor.getParameterIdentifier (i)))
        {
            const auto& range = p->getNormalisableRange();
            start = range.start;
            end = range.end;
            skew = range.skew;
        }

        if (v > 0.0f && skew != 1.0f)
            v = std::exp (std::log (v) / skew);

        values.add (start + (end - start) * v);
    }

    return values;
}

void addInputAndSyncParameters (QuorvelleAudioProcessor& p)
{
    p.addParameter (TRANS("Input"), "db", { -36.0f, 36.0f, 0.5f, 1.0f }, getDecibelsToTextFunction(), getTextToDecibelsFunction(), 0.0f);
    p.addParameter (TRANS("Sync"), {}, { 0.0f, 1.0f, 1.0f, 1.0f }, {}, {}, 1.0f);
}

void addCutParameters (QuorvelleAudioProcessor& p, const juce::String& namePrefix)
{
    p.addParameter (TRANS(namePrefix + "Low Cut"), "Hz", { 20.0f, 20000.0f, 0.5f, 1.0f }, {}, {}, 20.0f);
    p.addParameter (TRANS(namePrefix + "High Cut"), "Hz", { 20.0f, 20000.0f, 0.5f, 1.0f }, {}, {}, 20000.0f);
}

void addDryAndWetParameters (QuorvelleAudioProcessor& p)
{
    p.addParameter (TRANS("Dry"), "%", { 0.0f, 100.0f, 0.5f, 1.0f }, {}, {}, 70.0f);
    p.addParameter (TRANS("Wet"), "%", { 0.0f, 100.0f, 0.5f, 1.0f }, {}, {}, 30.0f);
}

void finishParameterDeclaration (QuorvelleAudioProcessor& p, std::atomic<float>** rawValues,
                                 int numParameters, const juce::String& programName)
{
    p.parameterState.state = p.createProgramTree();

    for (int i = 0; i < numParameters; ++i)
        rawValues[i] = p.parameterState.getRawParameterValue (p.getParameterIdentifier (i));

    p.addFactoryProgram (programName, getParameterValues (p));
    p.setCurrentProgram (0);
}

} // namespace quorvelle
