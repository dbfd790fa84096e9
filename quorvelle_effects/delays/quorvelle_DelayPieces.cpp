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

int DelayCutFilters::OutputRecursion::laneColumn (int j, int i) noexcept
{
    // The step takes the four outputs before it (y0 oldest, y3 newest, so yk is 4 - k
    // samples before) in the lanes (y0, y0, y2, y2), (y1, y1, y3, y3), (y2, y2, y0, y0) and
    // (y3, y3, y1, y1): the output j + 1 samples before is y(3 - j).
    constexpr int lower[4] = { 3, 2, 1, 0 }, upper[4] = { 1, 0, 3, 2 };
    return i < 2 ? lower[j] : upper[j];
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

    // The recursion is linear: each column is what a 1 at one value of d or at one output
    // before the step gives alone. The sections' outputs likewise for a 1 in one part of
    // their memory.
    for (int j = 0; j < 4; ++j)
    {
        double d[8] {}, before[4] {}, fromSum[8], fromOutput[8];
        const double noOutputs[4] {}, noSums[8] {};
        d[j] = before[j] = 1.0;
        runRecursion (denominator, gain, noOutputs, d, fromSum, 8);
        runRecursion (denominator, gain, before, noSums, fromOutput, 8);

        for (int i = 0; i < 4; ++i)
        {
            lowFromSums[j][i] = fromSum[i];
            highFromSums[j][i] = fromSum[4 + i];
            lowFromOutputs[laneColumn (j, i)][i] = fromOutput[i];
            highFromOutputs[laneColumn (j, i)][i] = fromOutput[4 + i];
        }

        double memory[4] {};
        memory[j] = 1.0;

        for (int i = 0; i < 4; ++i)
            outputsFromMemory[i][j] = step (s, t, memory, 0.0, 0.0, 0.0);
    }

    for (int j = 0; j < 8; ++j)
    {
        double d[8] {};
        const double noOutputs[4] {};
        d[j] = 1.0;
        runRecursion (denominator, gain, noOutputs, d, eightFromSums[j], 8);
    }

    for (int k = 0; k < 4; ++k)
    {
        double before[4] {};
        const double noSums[8] {};
        before[k] = 1.0;
        runRecursion (denominator, gain, before, noSums, eightFromOutputs[k], 8);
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
    constexpr int recursionPieceLength = 64;

    /** Whether a lane holds a value that is not a number. */
    __attribute__ ((target ("avx2")))
    inline bool anyNonFinite (__m256 lanes) noexcept
    {
        return _mm256_movemask_ps (_mm256_cmp_ps (lanes, lanes, _CMP_UNORD_Q)) != 0;
    }

    /** One side's recursion: the four outputs before the next step (oldest first), the
        offsets' part of the first four and of the last four outputs of a step when nothing
        else comes in, the four inputs before the next piece (oldest first), and the piece's
        values of d.
    */
    struct RecursionLanes
    {
        const DelayCutFilters::OutputRecursion* f;
        alignas (32) double before[4], lowSteady[4], highSteady[4];
        alignas (32) double x[4];
        alignas (32) double d[recursionPieceLength];
    };

    /** The values of d for the m samples (a multiple of eight) of from, after the four in
        c.x, which become the last four; false where an input is not finite. The floats are
        exact in double, and so are their sums but where their sizes lie far apart. The
        inputs two samples back are the newer half of the four before and the older half of
        the four now.
    */
    __attribute__ ((target ("avx2,fma")))
    inline bool makeSums (RecursionLanes& c, const float* from, int m) noexcept
    {
        const __m256d two = _mm256_set1_pd (2.0);
        __m256d before = _mm256_load_pd (c.x);
        __m256 bad = _mm256_setzero_ps();

        for (int i = 0; i < m; i += 8)
        {
            const __m256 eight = _mm256_loadu_ps (from + i);
            bad = _mm256_or_ps (bad, _mm256_sub_ps (eight, eight));

            for (int half = 0; half < 2; ++half)
            {
                const __m256d now = _mm256_cvtps_pd (_mm_loadu_ps (from + i + 4 * half));
                const __m256d twoBack = _mm256_permute2f128_pd (before, now, 0x21);
                _mm256_store_pd (c.d + i + 4 * half, _mm256_fnmadd_pd (two, twoBack, _mm256_add_pd (now, before)));
                before = now;
            }
        }

        _mm256_store_pd (c.x, before);
        return ! anyNonFinite (bad);
    }

    /** The values of d for the m samples of the piece (a multiple of eight) from start,
        one that is not finite taken as 0 (which lowers firstBad to its place); x keeps the
        last four inputs.
    */
    __attribute__ ((target ("avx2,fma")))
    inline void takePiece (RecursionLanes& c, const float* in, int m, int start, int& firstBad) noexcept
    {
        // A piece with an input that is not finite is made again from its inputs cleaned.
        const __m256d xBefore = _mm256_load_pd (c.x);

        if (makeSums (c, in, m))
            return;

        alignas (16) float cleaned[recursionPieceLength];

        for (int i = 0; i < m; ++i)
        {
            const bool finite = std::isfinite (in[i]);
            cleaned[i] = finite ? in[i] : 0.0f;

            if (! finite)
                firstBad = juce::jmin (firstBad, start + i);
        }

        _mm256_store_pd (c.x, xBefore);
        makeSums (c, cleaned, m);
    }

    /** One side's part of a step: the sums of the first four and the last four outputs,
        each in two halves, its four outputs before, and the lanes that tell of an output
        that is not finite.
    */
    struct StepLanes
    {
        __m256d lowA, lowB, highA, highB, before;
        __m256 nonFinite;
    };

    /** Adds to both sides' two halves of four outputs the parts of the four outputs before
        the step (newest first): the columns of the left side and of the right.
    */
    template <bool sameColumns>
    __attribute__ ((target ("avx2,fma")))
    inline void addOutputsBefore (const double (&left)[4][4], const double (&right)[4][4], __m256d a1, __m256d a2,
                                  __m256d a3, __m256d a4, __m256d b1, __m256d b2, __m256d b3, __m256d b4,
                                  __m256d& aA, __m256d& aB, __m256d& bA, __m256d& bB) noexcept
    {
        for (int j = 0; j < 2; ++j)
        {
            const __m256d c = _mm256_load_pd (left[2 * j]), e = _mm256_load_pd (left[2 * j + 1]);
            const __m256d cr = sameColumns ? c : _mm256_load_pd (right[2 * j]);
            const __m256d er = sameColumns ? e : _mm256_load_pd (right[2 * j + 1]);
            aA = _mm256_fmadd_pd (j == 0 ? a1 : a3, c, aA);
            aB = _mm256_fmadd_pd (j == 0 ? a2 : a4, e, aB);
            bA = _mm256_fmadd_pd (j == 0 ? b1 : b3, cr, bA);
            bB = _mm256_fmadd_pd (j == 0 ? b2 : b4, er, bB);
        }
    }

    /** One step of eight samples of both sides from the values of d at dl and dr, written
        to l and r as floats. Where the two sides have the same columns (as they do while
        their corners are the same) each column is loaded once for both.
    */
    template <bool sameColumns>
    __attribute__ ((target ("avx2,fma")))
    inline void stepEight (const DelayCutFilters::OutputRecursion& fl, const DelayCutFilters::OutputRecursion& fr,
                           const RecursionLanes& sl, const RecursionLanes& sr, const double* dl, const double* dr,
                           StepLanes& a, StepLanes& b, float* l, float* r) noexcept
    {
        const auto& g = sameColumns ? fl : fr;

        // The inputs' parts first: they do not wait on the outputs before. For a 1 at d of
        // sample j + 4 the last four outputs are what the first four are for sample j.
        {
            const __m256d low0 = _mm256_load_pd (fl.lowFromSums[0]), low1 = _mm256_load_pd (fl.lowFromSums[1]);
            const __m256d lowR0 = sameColumns ? low0 : _mm256_load_pd (g.lowFromSums[0]);
            const __m256d lowR1 = sameColumns ? low1 : _mm256_load_pd (g.lowFromSums[1]);
            const __m256d l0 = _mm256_broadcast_sd (dl), l1 = _mm256_broadcast_sd (dl + 1);
            const __m256d r0 = _mm256_broadcast_sd (dr), r1 = _mm256_broadcast_sd (dr + 1);
            a.lowA = _mm256_fmadd_pd (l0, low0, _mm256_load_pd (sl.lowSteady));
            a.lowB = _mm256_mul_pd (l1, low1);
            b.lowA = _mm256_fmadd_pd (r0, lowR0, _mm256_load_pd (sr.lowSteady));
            b.lowB = _mm256_mul_pd (r1, lowR1);
            a.highA = _mm256_fmadd_pd (_mm256_broadcast_sd (dl + 4), low0,
                                       _mm256_fmadd_pd (l0, _mm256_load_pd (fl.highFromSums[0]), _mm256_load_pd (sl.highSteady)));
            a.highB = _mm256_fmadd_pd (_mm256_broadcast_sd (dl + 5), low1, _mm256_mul_pd (l1, _mm256_load_pd (fl.highFromSums[1])));
            const __m256d high0 = sameColumns ? _mm256_load_pd (fl.highFromSums[0]) : _mm256_load_pd (g.highFromSums[0]);
            const __m256d high1 = sameColumns ? _mm256_load_pd (fl.highFromSums[1]) : _mm256_load_pd (g.highFromSums[1]);
            b.highA = _mm256_fmadd_pd (_mm256_broadcast_sd (dr + 4), lowR0, _mm256_fmadd_pd (r0, high0, _mm256_load_pd (sr.highSteady)));
            b.highB = _mm256_fmadd_pd (_mm256_broadcast_sd (dr + 5), lowR1, _mm256_mul_pd (r1, high1));
        }

        {
            const __m256d low2 = _mm256_load_pd (fl.lowFromSums[2]), low3 = _mm256_load_pd (fl.lowFromSums[3]);
            const __m256d lowR2 = sameColumns ? low2 : _mm256_load_pd (g.lowFromSums[2]);
            const __m256d lowR3 = sameColumns ? low3 : _mm256_load_pd (g.lowFromSums[3]);
            const __m256d l2 = _mm256_broadcast_sd (dl + 2), l3 = _mm256_broadcast_sd (dl + 3);
            const __m256d r2 = _mm256_broadcast_sd (dr + 2), r3 = _mm256_broadcast_sd (dr + 3);
            a.lowA = _mm256_fmadd_pd (l2, low2, a.lowA);
            a.lowB = _mm256_fmadd_pd (l3, low3, a.lowB);
            b.lowA = _mm256_fmadd_pd (r2, lowR2, b.lowA);
            b.lowB = _mm256_fmadd_pd (r3, lowR3, b.lowB);
            a.highA = _mm256_fmadd_pd (_mm256_broadcast_sd (dl + 6), low2, a.highA);
            a.highB = _mm256_fmadd_pd (_mm256_broadcast_sd (dl + 7), low3, a.highB);
            b.highA = _mm256_fmadd_pd (_mm256_broadcast_sd (dr + 6), lowR2, b.highA);
            b.highB = _mm256_fmadd_pd (_mm256_broadcast_sd (dr + 7), lowR3, b.highB);
            const __m256d high2 = _mm256_load_pd (fl.highFromSums[2]), high3 = _mm256_load_pd (fl.highFromSums[3]);
            const __m256d highR2 = sameColumns ? high2 : _mm256_load_pd (g.highFromSums[2]);
            const __m256d highR3 = sameColumns ? high3 : _mm256_load_pd (g.highFromSums[3]);
            a.highA = _mm256_fmadd_pd (l2, high2, a.highA);
            a.highB = _mm256_fmadd_pd (l3, high3, a.highB);
            b.highA = _mm256_fmadd_pd (r2, highR2, b.highA);
            b.highB = _mm256_fmadd_pd (r3, highR3, b.highB);
        }

        // The outputs before in pairs within each half of a register, which take one step
        // from them, and in the same pairs from the halves swapped, which take two: the last
        // four's part goes first, as the next step waits on them.
        const __m256d aSwapped = _mm256_permute2f128_pd (a.before, a.before, 1);
        const __m256d bSwapped = _mm256_permute2f128_pd (b.before, b.before, 1);
        const __m256d a1 = _mm256_permute_pd (a.before, 0x0), a2 = _mm256_permute_pd (a.before, 0xf),
                      a3 = _mm256_permute_pd (aSwapped, 0x0), a4 = _mm256_permute_pd (aSwapped, 0xf);
        const __m256d b1 = _mm256_permute_pd (b.before, 0x0), b2 = _mm256_permute_pd (b.before, 0xf),
                      b3 = _mm256_permute_pd (bSwapped, 0x0), b4 = _mm256_permute_pd (bSwapped, 0xf);

        addOutputsBefore<sameColumns> (fl.highFromOutputs, g.highFromOutputs, a1, a2, a3, a4, b1, b2, b3, b4,
                                       a.highA, a.highB, b.highA, b.highB);
        a.before = _mm256_add_pd (a.highA, a.highB);
        b.before = _mm256_add_pd (b.highA, b.highB);
        addOutputsBefore<sameColumns> (fl.lowFromOutputs, g.lowFromOutputs, a1, a2, a3, a4, b1, b2, b3, b4,
                                       a.lowA, a.lowB, b.lowA, b.lowB);

        for (auto [side, out] : { std::pair<StepLanes*, float*> { &a, l }, { &b, r } })
        {
            const __m256 y = _mm256_set_m128 (_mm256_cvtpd_ps (side->before), _mm256_cvtpd_ps (_mm256_add_pd (side->lowA, side->lowB)));
            side->nonFinite = _mm256_or_ps (side->nonFinite, _mm256_sub_ps (y, y));
            _mm256_storeu_ps (out, y);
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

    /** With a mix, mixes the piece of m echoes from start (of l and r) into the dry signal,
        while every piece before it was mixed and nothing in it or before it was not finite
        (nonFinite holds the not-a-number lanes of the echoes so far): an echo that is not
        finite, or one after an input that is not, may yet be silenced, so the mix stops
        before its piece.
    */
    __attribute__ ((target ("avx2")))
    inline void mixPieceWhileFinite (HeldMix* mix, const float* l, const float* r, int start, int m, const int (&firstBad)[2],
                                     __m256 nonFinite) noexcept
    {
        if (mix != nullptr && mix->mixedUpTo == start && juce::jmin (firstBad[0], firstBad[1]) >= start + m
              && ! anyNonFinite (nonFinite))
        {
            (mix->cleanDry ? mixHeldLevels<true> : mixHeldLevels<false>) (mix->left + start, mix->right + start, l + start, r + start,
                                                                          m, mix->dry, mix->wet);
            mix->mixedUpTo = start + m;
        }
    }

    /** Both sides' n samples (a multiple of eight). Bit 0 (left) and bit 1 (right) of the
        result tell of an output that is not finite; firstBad takes each side's first input
        that is not. With a mix, each piece whose echoes are all finite, from the start on,
        is mixed into the dry signal while it is still in the first cache.
    */
    template <bool sameColumns>
    __attribute__ ((target ("avx2,fma")))
    unsigned runOutputRecursions (RecursionLanes& a, RecursionLanes& b, float* l, float* r, int n, int (&firstBad)[2],
                                  HeldMix* mix) noexcept
    {
        StepLanes left, right;
        left.before = _mm256_load_pd (a.before);
        right.before = _mm256_load_pd (b.before);
        left.nonFinite = right.nonFinite = _mm256_setzero_ps();

        for (int start = 0; start < n; start += recursionPieceLength)
        {
            const int m = juce::jmin (recursionPieceLength, n - start);
            takePiece (a, l + start, m, start, firstBad[0]);
            takePiece (b, r + start, m, start, firstBad[1]);

            // The two sides' steps are independent and overlap.
            for (int i = 0; i < m; i += 8)
                stepEight<sameColumns> (*a.f, *b.f, a, b, a.d + i, b.d + i, left, right, l + start + i, r + start + i);

            mixPieceWhileFinite (mix, l, r, start, m, firstBad, _mm256_or_ps (left.nonFinite, right.nonFinite));
        }

        _mm256_store_pd (a.before, left.before);
        _mm256_store_pd (b.before, right.before);
        return (anyNonFinite (left.nonFinite) ? 1u : 0u) | (anyNonFinite (right.nonFinite) ? 2u : 0u);
    }

    /** The columns of one side's step of eight outputs held whole in a register of eight
        doubles (OutputRecursion's eightFromSums and eightFromOutputs).
    */
    struct WholeColumns
    {
        __m512d sums[8], outputs[4];
    };

    __attribute__ ((target ("avx512f")))
    inline void loadWholeColumns (WholeColumns& w, const DelayCutFilters::OutputRecursion& f) noexcept
    {
        for (int j = 0; j < 8; ++j)
            w.sums[j] = _mm512_loadu_pd (f.eightFromSums[j]);

        for (int k = 0; k < 4; ++k)
            w.outputs[k] = _mm512_loadu_pd (f.eightFromOutputs[k]);
    }

    /** The offsets' part of a step's eight outputs (RecursionLanes' lowSteady, highSteady). */
    __attribute__ ((target ("avx512f")))
    inline __m512d steadyOutputs (const RecursionLanes& lanes) noexcept
    {
        return _mm512_insertf64x4 (_mm512_castpd256_pd512 (_mm256_loadu_pd (lanes.lowSteady)), _mm256_loadu_pd (lanes.highSteady), 1);
    }

    /** One side's step of eight outputs from the eight before (y, of which the last four
        count) and the step's eight values of d: the inputs' part first, which does not
        wait on the outputs before, then the parts of the four outputs before, each moved
        from its lane of y to every lane in one step, in two sums of two products side by
        side.
    */
    __attribute__ ((target ("avx512f")))
    inline __m512d stepEightWhole (const WholeColumns& w, __m512d steady, const double* d, __m512d y) noexcept
    {
        __m512d even = _mm512_fmadd_pd (_mm512_set1_pd (d[0]), w.sums[0], steady);
        __m512d odd = _mm512_mul_pd (_mm512_set1_pd (d[1]), w.sums[1]);

        for (int j = 2; j < 8; j += 2)
        {
            even = _mm512_fmadd_pd (_mm512_set1_pd (d[j]), w.sums[j], even);
            odd = _mm512_fmadd_pd (_mm512_set1_pd (d[j + 1]), w.sums[j + 1], odd);
        }

        // Each of the four outputs before in every lane.
        auto before = [y] (int lane) noexcept __attribute__ ((target ("avx512f")))
        {
            return _mm512_permutexvar_pd (_mm512_set1_epi64 (lane), y);
        };

        even = _mm512_fmadd_pd (before (7), w.outputs[0], _mm512_fmadd_pd (before (6), w.outputs[1], even));
        odd = _mm512_fmadd_pd (before (5), w.outputs[2], _mm512_fmadd_pd (before (4), w.outputs[3], odd));
        return _mm512_add_pd (even, odd);
    }

    /** runOutputRecursions with each side's eight outputs a step in one 512-bit register:
        the same recursion in double with its sums in another order, so that an output may
        differ from the 256-bit steps' in its float's last bit.
    */
    template <bool sameColumns>
    __attribute__ ((target ("avx512f,avx2,fma")))
    unsigned runOutputRecursionsWhole (RecursionLanes& a, RecursionLanes& b, float* l, float* r, int n, int (&firstBad)[2],
                                       HeldMix* mix) noexcept
    {
        // Where the two sides have the same columns, they are loaded once for both.
        WholeColumns left, ofRight;
        loadWholeColumns (left, *a.f);

        if constexpr (! sameColumns)
            loadWholeColumns (ofRight, *b.f);

        const WholeColumns& right = sameColumns ? left : ofRight;
        const __m512d steadyL = steadyOutputs (a), steadyR = steadyOutputs (b);
        __m512d yl = _mm512_insertf64x4 (_mm512_setzero_pd(), _mm256_loadu_pd (a.before), 1);
        __m512d yr = _mm512_insertf64x4 (_mm512_setzero_pd(), _mm256_loadu_pd (b.before), 1);
        __m256 badL = _mm256_setzero_ps(), badR = _mm256_setzero_ps();

        for (int start = 0; start < n; start += recursionPieceLength)
        {
            const int m = juce::jmin (recursionPieceLength, n - start);
            takePiece (a, l + start, m, start, firstBad[0]);
            takePiece (b, r + start, m, start, firstBad[1]);

            // The two sides' steps are independent and overlap.
            for (int i = 0; i < m; i += 8)
            {
                yl = stepEightWhole (left, steadyL, a.d + i, yl);
                yr = stepEightWhole (right, steadyR, b.d + i, yr);
                const __m256 outL = _mm512_cvtpd_ps (yl), outR = _mm512_cvtpd_ps (yr);
                badL = _mm256_or_ps (badL, _mm256_sub_ps (outL, outL));
                badR = _mm256_or_ps (badR, _mm256_sub_ps (outR, outR));
                _mm256_storeu_ps (l + start + i, outL);
                _mm256_storeu_ps (r + start + i, outR);
            }

            mixPieceWhileFinite (mix, l, r, start, m, firstBad, _mm256_or_ps (badL, badR));
        }

        _mm256_storeu_pd (a.before, _mm512_extractf64x4_pd (yl, 1));
        _mm256_storeu_pd (b.before, _mm512_extractf64x4_pd (yr, 1));
        return (anyNonFinite (badL) ? 1u : 0u) | (anyNonFinite (badR) ? 2u : 0u);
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
        RecursionLanes lanes[2];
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
            const double share = c * ((1.0 - a[0]) + (a[1] - a[2]) + a[3]) / f.gain;
            const double alternating[8] = { share, -share, share, -share, share, -share, share, -share };
            const double none[4] {};
            double y[8];
            runRecursion (a, f.gain, none, alternating, y, 8);
            std::copy (y, y + 4, lanes[k].lowSteady);
            std::copy (y + 4, y + 8, lanes[k].highSteady);

            lanes[k].f = &f;
            std::fill (lanes[k].x, lanes[k].x + 4, 0.0);
        }

        const int done = n & ~7;
        int firstBad[2] = { n, n };
        const bool sameColumns = std::equal (left.recursion.made, left.recursion.made + 10, right.recursion.made);
        const auto run = use512BitKernels() ? (sameColumns ? runOutputRecursionsWhole<true> : runOutputRecursionsWhole<false>)
                                            : (sameColumns ? runOutputRecursions<true> : runOutputRecursions<false>);
        const unsigned nonFinite = run (lanes[0], lanes[1], l, r, done, firstBad, mix);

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

        Where testing, nothing is cleaned: the samples written are summed instead (a feed
        that is not finite makes its line's sample so, and the sum too), and the result's
        bit 30 tells of one that may not be finite, where the run must be made again with
        cleaning (as it is, to the same samples, where finite samples summed past the
        float range). The samples read then must lie before those written (m at most the
        taps' lengths).
    */
    template <bool cleanFeeds, bool straight, bool testing>
    __attribute__ ((target ("avx2")))
    int runEight (const float* readL, const float* readR, float* writeL, float* writeR, const float* feedL,
                  const float* feedR, float* wetL, float* wetR, int m, const HeldLevels& h) noexcept
    {
        __m256 written = _mm256_setzero_ps();

        // A sample for a line: cleaned, or as it is with its test kept for the run's end.
        auto kept = [&] (__m256 x) noexcept __attribute__ ((target ("avx2")))
        {
            if constexpr (testing)
                return x;
            else
                return finiteLanes (x);
        };

        auto tested = [&] (__m256 toL, __m256 toR) noexcept __attribute__ ((target ("avx2")))
        {
            if constexpr (testing)
            {
                written = _mm256_add_ps (_mm256_add_ps (written, toL), toR);
            }
        };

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
                inL = kept (inL);
                inR = kept (inR);
            }

            if constexpr (straight)
            {
                const __m256 toL = _mm256_add_ps (_mm256_mul_ps (fbLeft, dL), inL);
                const __m256 toR = _mm256_add_ps (_mm256_mul_ps (fbRight, dR), inR);
                tested (toL, toR);
                _mm256_storeu_ps (writeL + j, kept (toL));
                _mm256_storeu_ps (writeR + j, kept (toR));
                _mm256_storeu_ps (wetL + j, dL);
                _mm256_storeu_ps (wetR + j, dR);
            }
            else
            {
                const __m256 toL = _mm256_add_ps (_mm256_add_ps (_mm256_mul_ps (fbLeft, dL), inL), _mm256_mul_ps (xfLeft, dR));
                const __m256 toR = _mm256_add_ps (_mm256_add_ps (_mm256_mul_ps (fbRight, dR), _mm256_mul_ps (xfRight, dL)), inR);
                tested (toL, toR);
                _mm256_storeu_ps (writeL + j, kept (toL));
                _mm256_storeu_ps (writeR + j, kept (toR));
                _mm256_storeu_ps (wetL + j, _mm256_add_ps (_mm256_mul_ps (ll, dL), _mm256_mul_ps (lr, dR)));
                _mm256_storeu_ps (wetR + j, _mm256_add_ps (_mm256_mul_ps (rl, dL), _mm256_mul_ps (rr, dR)));
            }
        }

        if constexpr (testing)
            if (const __m256 t = _mm256_sub_ps (written, written); _mm256_movemask_ps (_mm256_cmp_ps (t, t, _CMP_UNORD_Q)) != 0)
                return j | (1 << 30);

        return j;
    }
   #endif

   #endif
}

bool runHeldLines (InterpolatingDelayLine& left, InterpolatingDelayLine& right, InterpolatingDelayLine::Tap tapL,
                   InterpolatingDelayLine::Tap tapR, const HeldLineLevels& h, const float* feedL, const float* feedR,
                   float* wetL, float* wetR, int n, bool cleanFeeds) noexcept
{
    bool feedsFinite = true;

    auto feed = [&] (float x)
    {
        if (std::isfinite (x))
            return x;

        feedsFinite = false;
        return cleanFeeds ? 0.0f : x;
    };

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
                const auto test = cleanFeeds ? (straight ? runEight<true, true, true> : runEight<true, false, true>)
                                             : (straight ? runEight<false, true, true> : runEight<false, false, true>);
                const auto clean = cleanFeeds ? (straight ? runEight<true, true, false> : runEight<true, false, false>)
                                              : (straight ? runEight<false, true, false> : runEight<false, false, false>);
                const HeldLevels levels { h, tapL.f, tapR.f };

                // Pieces no longer than the taps, so that a piece whose samples for the
                // lines are not all finite reads nothing it wrote and can be made again,
                // cleaning them; echoes written over their own feeds are cleaned as they go.
                const bool feedsKept = feedL != wetL && feedL != wetR && feedR != wetL && feedR != wetR;
                const int longest = juce::jmin (tapL.k, tapR.k) & ~7;

                if (! feedsKept)
                {
                    j = clean (readL, readR, writeL, writeR, feedL + i, feedR + i, wetL + i, wetR + i, run, levels);
                    feedsFinite = false;
                }

                while (j + 8 <= run)
                {
                    const int m = juce::jmin (run - j, longest) & ~7;
                    const int done = test (readL + j, readR + j, writeL + j, writeR + j, feedL + i + j, feedR + i + j,
                                           wetL + i + j, wetR + i + j, m, levels);

                    if ((done & (1 << 30)) != 0)
                    {
                        clean (readL + j, readR + j, writeL + j, writeR + j, feedL + i + j, feedR + i + j,
                               wetL + i + j, wetR + i + j, m, levels);
                        feedsFinite = false;
                    }

                    j += m;
                }
            }
           #endif

            // The feeds as they are, or with 0 for each sample that is not finite.
            const __m128 magnitudeBits = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
            const __m128 largest = _mm_set1_ps (std::numeric_limits<float>::max()), passAll = _mm_castsi128_ps (_mm_set1_epi32 (cleanFeeds ? 0 : -1));
            auto kept = [&] (__m128 x) { return _mm_and_ps (x, _mm_or_ps (_mm_cmple_ps (_mm_and_ps (x, magnitudeBits), largest), passAll)); };

            // Samples taken four at a time are not tested: their feeds may not have been finite.
            if (j < run)
                feedsFinite = false;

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

    return feedsFinite;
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
