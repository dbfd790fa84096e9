// The steps of the biquad cascade over its SSE registers of lanes. Included by the
// cascade's source once for each form of the steps: QUORVELLE_CASCADE_FUSED says whether
// the multiplies and adds fuse (compiled for AVX and FMA) or not (the x86-64 baseline).
// Deliberately without an include guard.

#define QUORVELLE_MULTIPLY_ADDS_FUSED QUORVELLE_CASCADE_FUSED
#include "quorvelle_EffectMultiplyAdds.h"
#undef QUORVELLE_MULTIPLY_ADDS_FUSED

/** One register of lanes: the state of two sections on two channels, and where their
    coefficients are (read from memory at each step: the state and output registers of two
    such sets and the step's temporaries fill the sixteen SSE registers).
*/
struct Lanes
{
    const float* c;     // the coefficients of the four lanes, one coefficient after the other
    __m128 s1, s2;      // the integrators' states

    forcedinline __m128 coefficient (int k) const noexcept     { return _mm_load_ps (c + 4 * k); }

    /** One step of the four filters: their outputs; the new state in n1, n2. Each state
        takes its change, summed from the small terms, in one addition; the states are
        the output's own parts, so that the output takes them without a multiply.
    */
    forcedinline __m128 filter (__m128 in, __m128& n1, __m128& n2) const noexcept
    {
        using C = StereoBiquadCascade;
        const __m128 y = mulAdd (coefficient (C::direct), in, _mm_add_ps (s1, s2));
        const __m128 d1 = mulAdd (coefficient (C::feedback11), s1, mulAdd (coefficient (C::feedback12), s2, _mm_mul_ps (coefficient (C::input1), in)));
        const __m128 d2 = mulAdd (coefficient (C::feedback22), s2, mulAdd (coefficient (C::feedback21), s1, _mm_mul_ps (coefficient (C::input2), in)));
        n1 = _mm_add_ps (s1, d1);
        n2 = _mm_add_ps (s2, d2);
        return y;
    }

    forcedinline __m128 step (__m128 in) noexcept
    {
        __m128 n1, n2;
        const __m128 y = filter (in, n1, n2);
        s1 = n1; s2 = n2;
        return y;
    }

    /** A step in which only the lanes of the mask take the sample. */
    forcedinline __m128 stepMasked (__m128 in, __m128 mask) noexcept
    {
        __m128 n1, n2;
        const __m128 y = filter (in, n1, n2);
        auto select = [mask] (__m128 a, __m128 b) { return _mm_or_ps (_mm_and_ps (mask, a), _mm_andnot_ps (mask, b)); };
        s1 = select (n1, s1); s2 = select (n2, s2);
        return y;
    }

    /** Two steps at once from the state before them: both outputs and the state after
        the second. Neither output waits for the other, and the state's chain of
        operations is as long for two samples as for one. The second output and each
        state's change is the sum of its states' part and its inputs' part, worked out
        side by side: the inputs (the outputs of the sections before, in the same
        registers) and the states reach them in two operations and an addition; the
        first output is the states' sum plus the direct part.
    */
    forcedinline void stepPair (__m128 first, __m128 second, __m128& yFirst, __m128& ySecond) noexcept
    {
        using C = StereoBiquadCascade;
        const auto part = [this] (int a, __m128 va, int b, __m128 vb)
        {
            return mulAdd (coefficient (b), vb, _mm_mul_ps (coefficient (a), va));
        };

        yFirst = mulAdd (coefficient (C::direct), first, _mm_add_ps (s1, s2));
        ySecond = _mm_add_ps (part (C::pairStateMix1, s1, C::pairStateMix2, s2), part (C::direct, second, C::pairFirstMix, first));
        const __m128 d1 = _mm_add_ps (part (C::pairFeedback11, s1, C::pairFeedback12, s2), part (C::input1, second, C::pairInput1, first));
        const __m128 d2 = _mm_add_ps (part (C::pairFeedback22, s2, C::pairFeedback21, s1), part (C::input2, second, C::pairInput2, first));
        s1 = _mm_add_ps (s1, d1);
        s2 = _mm_add_ps (s2, d2);
    }
};

/** Register 0's input: the fresh left and right sample below section 0's output two
    steps ago.
*/
forcedinline __m128 firstInput (__m128 sample, __m128 fed) noexcept      { return _mm_movelh_ps (sample, fed); }

/** Register 0's input from the upper half of a pair of steps' samples (left and right of
    the second step), below section 0's output two steps ago.
*/
forcedinline __m128 secondInput (__m128 pairs, __m128 fed) noexcept      { return _mm_shuffle_ps (pairs, fed, _MM_SHUFFLE (1, 0, 3, 2)); }

/** A later register's input: the upper section of the register before, then its own
    lower section, as they came out two steps ago.
*/
forcedinline __m128 laterInput (__m128 before, __m128 own) noexcept      { return _mm_shuffle_ps (before, own, _MM_SHUFFLE (1, 0, 3, 2)); }

/** Filters a block through the lanes of `sections` sections: coefficients holds the
    registers' coefficients one register after the other, s1 and s2 the lanes' states.
*/
template <int sections, bool withOffset>
forcedinline void runLanes (const float* coefficients, float* s1, float* s2,
                            float* left, float* right, int n, float offset) noexcept
{
    // Registers hold sections in pairs: lanes (section 2r left, right, section 2r + 1
    // left, right). Section s works on sample t - 4s at step t (the outputs a section
    // takes in were made two pairs of steps before), so the last one writes the output
    // `delay` steps after the input was read.
    static_assert (sections >= 1 && sections <= 4);
    constexpr bool twoRegisters = sections > 2;
    constexpr int last = sections - 1;
    constexpr bool outputInUpperHalf = (last & 1) != 0;
    constexpr int delay = StereoBiquadCascade::stagger * last;
    const int numSteps = n + delay;

    // A mono block runs its right lanes over the left input; their results are dropped
    // (the left output is written after the right one) and their state put back.
    float* const rightIn = right != nullptr ? right : left;

    auto load = [coefficients, s1, s2] (int r)
    {
        return Lanes { coefficients + r * 4 * StereoBiquadCascade::numCoefficients,
                       _mm_load_ps (s1 + 4 * r), _mm_load_ps (s2 + 4 * r) };
    };

    Lanes r0 = load (0), r1 = twoRegisters ? load (1) : r0;

    // Samples as they are taken in: as they are, or plus the offset.
    const __m128 offsets = _mm_set1_ps (offset);

    const auto taken = [offsets] (__m128 v) noexcept
    {
        return withOffset ? _mm_add_ps (v, offsets) : v;
    };

    const auto readInput = [left, rightIn, taken] (int t) noexcept
    {
        return taken (_mm_unpacklo_ps (_mm_load_ss (left + t), _mm_load_ss (rightIn + t)));
    };

    const auto writeOutput = [left, rightIn] (int i, __m128 y) noexcept
    {
        const __m128 pair = outputInUpperHalf ? _mm_movehl_ps (y, y) : y;
        _mm_store_ss (rightIn + i, _mm_shuffle_ps (pair, pair, _MM_SHUFFLE (1, 1, 1, 1)));
        _mm_store_ss (left + i, pair);
    };

    // Two steps' samples at once: (left t, right t, left t + 1, right t + 1), from one
    // load of each channel's two.
    const auto readInputPair = [left, rightIn, taken] (int t) noexcept
    {
        const auto two = [t] (const float* d) { return _mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (d + t))); };
        return taken (_mm_unpacklo_ps (two (left), two (rightIn)));
    };

    // Two steps' outputs at once: each channel's two with one store, the left ones after
    // the right ones as writeOutput writes them.
    const auto writeOutputPair = [left, rightIn] (int i, __m128 first, __m128 second) noexcept
    {
        const __m128 byChannel = outputInUpperHalf ? _mm_unpackhi_ps (first, second) : _mm_unpacklo_ps (first, second);
        _mm_storeh_pi (reinterpret_cast<__m64*> (rightIn + i), byChannel);
        _mm_storel_pi (reinterpret_cast<__m64*> (left + i), byChannel);
    };

    // Each register's outputs of the last four steps, the newest first: they feed the
    // next sections. At the ends of the block some sections have no sample to work on:
    // their state stays, and their raw outputs go on to sections that have none either.
    __m128 a1 = _mm_setzero_ps(), a2 = a1, a3 = a1, a4 = a1, b1 = a1, b2 = a1, b3 = a1, b4 = a1;

    const auto rampStep = [&] (int t) noexcept
    {
        const auto mask = [t, n] (int sectionA, int sectionB)
        {
            constexpr int stagger = StereoBiquadCascade::stagger;
            const int onA = (t >= stagger * sectionA && t < n + stagger * sectionA) ? -1 : 0;
            const int onB = (t >= stagger * sectionB && t < n + stagger * sectionB) ? -1 : 0;
            return _mm_castsi128_ps (_mm_set_epi32 (onB, onB, onA, onA));
        };

        const __m128 sample = t < n ? readInput (t) : _mm_setzero_ps();
        const __m128 in0 = firstInput (sample, a4);
        const __m128 in1 = laterInput (a4, b4);
        const __m128 y0 = r0.stepMasked (in0, mask (0, 1));
        const __m128 y1 = twoRegisters ? r1.stepMasked (in1, mask (2, 3)) : y0;
        a4 = a3; a3 = a2; a2 = a1; a1 = y0;
        b4 = b3; b3 = b2; b2 = b1; b1 = y1;

        if (t - delay >= 0 && t - delay < n)
            writeOutput (t - delay, twoRegisters ? y1 : y0);
    };

    int t = 0;

    for (; t < std::min (delay, numSteps); ++t)
        rampStep (t);

    if (t + 4 <= n)
    {
        // Every section has samples: four steps at a time, in two pairs. The loop runs on
        // copies whose address is never taken, so that they stay in registers. The first
        // pair takes the outputs four and three steps back and writes its own over them,
        // the second those two and one step back: after both every output is where the
        // next four steps look for it. Samples are read before their outputs, which lie
        // `delay` samples behind them, are written.
        Lanes l0 = r0, l1 = r1;
        __m128 pa = a4, qa = a3, ra = a2, sa = a1, pb = b4, qb = b3, rb = b2, sb = b1;

        for (; t + 4 <= n; t += 4)
        {
            const __m128 samples = readInputPair (t);

            if constexpr (twoRegisters)
            {
                const __m128 first1 = laterInput (pa, pb), second1 = laterInput (qa, qb);
                l0.stepPair (firstInput (samples, pa), secondInput (samples, qa), pa, qa);
                l1.stepPair (first1, second1, pb, qb);
                writeOutputPair (t - delay, pb, qb);
            }
            else
            {
                l0.stepPair (firstInput (samples, pa), secondInput (samples, qa), pa, qa);
                writeOutputPair (t - delay, pa, qa);
            }

            const __m128 later = readInputPair (t + 2);

            if constexpr (twoRegisters)
            {
                const __m128 first1 = laterInput (ra, rb), second1 = laterInput (sa, sb);
                l0.stepPair (firstInput (later, ra), secondInput (later, sa), ra, sa);
                l1.stepPair (first1, second1, rb, sb);
                writeOutputPair (t + 2 - delay, rb, sb);
            }
            else
            {
                l0.stepPair (firstInput (later, ra), secondInput (later, sa), ra, sa);
                writeOutputPair (t + 2 - delay, ra, sa);
            }
        }

        r0 = l0;
        r1 = l1;
        a4 = pa; a3 = qa; a2 = ra; a1 = sa;
        b4 = pb; b3 = qb; b2 = rb; b1 = sb;
    }

    for (; t < numSteps; ++t)
        rampStep (t);

    _mm_store_ps (s1, r0.s1);
    _mm_store_ps (s2, r0.s2);

    if (twoRegisters)
    {
        _mm_store_ps (s1 + 4, r1.s1);
        _mm_store_ps (s2 + 4, r1.s2);
    }
}
