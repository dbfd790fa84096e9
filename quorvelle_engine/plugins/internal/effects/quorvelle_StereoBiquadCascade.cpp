// Up to four second-order filter sections in series on one or two channels, run on every
// section and both channels at once.
#include <quorvelle_engine/plugins/internal/effects/quorvelle_StereoBiquadCascade.h>
#include <quorvelle_engine/utilities/quorvelle_AudioUtilities.h>

#if JUCE_USE_SSE_INTRINSICS
 #include <emmintrin.h>
#endif

namespace quorvelle_engine
{

StereoBiquadCascade::StereoBiquadCascade (int sections, Kernels kernels)
    : numSections (juce::jlimit (1, maxSections, sections)),
      withAvx (kernels == Kernels::best && processorHasAvx())
{
    for (int s = 0; s < maxSections; ++s)
    {
        designed[s][0] = 1.0f;

        for (int k = 1; k < 5; ++k)
            designed[s][k] = 0.0f;

        bypassed[s] = true;
        updateLaneCoefficients (s);
    }

    reset();
}

void StereoBiquadCascade::updateLaneCoefficients (int section) noexcept
{
    // A bypassed section runs as y = x: b0 = 1 and every other coefficient 0, over a zero
    // state (process puts its real state aside and back).
    const bool through = bypassed[section];

    for (int c = 0; c < 2; ++c)
    {
        const int lane = 2 * section + c;
        coefficient (b0, lane) = through ? 1.0f : designed[section][0];

        for (int k = 1; k < 5; ++k)
            coefficient (k, lane) = through ? 0.0f : designed[section][k];
    }
}

void StereoBiquadCascade::setCoefficients (int section, const juce::IIRCoefficients& c) noexcept
{
    jassert (section >= 0 && section < numSections);

    for (int k = 0; k < 5; ++k)
        designed[section][k] = c.coefficients[k];

    bypassed[section] = false;
    updateLaneCoefficients (section);
}

void StereoBiquadCascade::setBypassed (int section, bool shouldBeBypassed) noexcept
{
    jassert (section >= 0 && section < numSections);

    if (bypassed[section] != shouldBeBypassed)
    {
        bypassed[section] = shouldBeBypassed;
        updateLaneCoefficients (section);
    }
}

void StereoBiquadCascade::reset() noexcept
{
    for (int l = 0; l < numLanes; ++l)
        x1[l] = x2[l] = y1[l] = y2[l] = 0.0f;
}

std::array<float, 4> StereoBiquadCascade::getState (int section, int channel) const noexcept
{
    const int lane = 2 * section + channel;
    return { x1[lane], x2[lane], y1[lane], y2[lane] };
}

void StereoBiquadCascade::process (float* left, float* right, int numSamples) noexcept
{
    processBlock<false> (left, right, numSamples, 0.0f);
}

void StereoBiquadCascade::processAddingOffset (float* left, float* right, int numSamples, float offset) noexcept
{
    processBlock<true> (left, right, numSamples, offset);
}

template <bool withOffset>
void StereoBiquadCascade::processBlock (float* left, float* right, int numSamples, float offset) noexcept
{
    if (numSamples <= 0 || left == nullptr)
        return;

    // The lanes that must come out of the block as they went in: those of bypassed
    // sections, and the right channel's of a mono block.
    float kept[4][numLanes];
    bool keep[numLanes];
    bool anyKept = false;

    for (int l = 0; l < numLanes; ++l)
    {
        keep[l] = bypassed[l / 2] || (right == nullptr && (l & 1) != 0);
        anyKept = anyKept || keep[l];
    }

    if (anyKept)
    {
        for (int l = 0; l < numLanes; ++l)
        {
            kept[0][l] = x1[l]; kept[1][l] = x2[l]; kept[2][l] = y1[l]; kept[3][l] = y2[l];

            if (bypassed[l / 2])
                x1[l] = x2[l] = y1[l] = y2[l] = 0.0f;
        }
    }

    switch (numSections)
    {
        case 1:   processSections<1, withOffset> (left, right, numSamples, offset); break;
        case 2:   processSections<2, withOffset> (left, right, numSamples, offset); break;
        case 3:   processSections<3, withOffset> (left, right, numSamples, offset); break;
        default:  processSections<4, withOffset> (left, right, numSamples, offset); break;
    }

    // As filter tails die away their state is set to exactly zero.
    for (auto* state : { x1, x2, y1, y2 })
    {
        int l = 0;

       #if JUCE_USE_SSE_INTRINSICS
        const __m128 absMask = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff)), tiny = _mm_set1_ps (1.0e-8f);

        for (; l + 4 <= numLanes; l += 4)
        {
            const __m128 v = _mm_load_ps (state + l);
            _mm_store_ps (state + l, _mm_andnot_ps (_mm_cmplt_ps (_mm_and_ps (v, absMask), tiny), v));
        }
       #endif

        for (; l < numLanes; ++l)
            if (std::abs (state[l]) < 1.0e-8f)
                state[l] = 0.0f;
    }

    if (anyKept)
        for (int l = 0; l < numLanes; ++l)
            if (keep[l])
            {
                x1[l] = kept[0][l]; x2[l] = kept[1][l]; y1[l] = kept[2][l]; y2[l] = kept[3][l];
            }
}

#if JUCE_USE_SSE_INTRINSICS

namespace
{
    /** One register of lanes: the state of two sections on two channels, and where their
        coefficients are (read from memory at each step: the eight state registers of two
        such sets and the step's temporaries fill the sixteen SSE registers).
    */
    struct Lanes
    {
        const float* c;     // b0, b1, b2, a1, a2 of the four lanes, one after the other
        __m128 x1, x2, y1, y2;

        /** One direct-form-I step of the four filters over a state; returns their outputs. */
        forcedinline __m128 filter (__m128 in, __m128 px1, __m128 px2, __m128 py1, __m128 py2) const noexcept
        {
            const __m128 past = _mm_sub_ps (_mm_add_ps (_mm_mul_ps (_mm_load_ps (c + 4), px1), _mm_mul_ps (_mm_load_ps (c + 8), px2)),
                                            _mm_mul_ps (_mm_load_ps (c + 16), py2));
            return _mm_sub_ps (_mm_add_ps (past, _mm_mul_ps (_mm_load_ps (c), in)), _mm_mul_ps (_mm_load_ps (c + 12), py1));
        }

        forcedinline __m128 filter (__m128 in) const noexcept      { return filter (in, x1, x2, y1, y2); }

        /** Two steps, the first one's state written over the oldest of the state, so that
            no register is copied: after both the state is in its usual places.
        */
        forcedinline __m128 stepFirstOfTwo (__m128 in) noexcept
        {
            const __m128 y = filter (in, x1, x2, y1, y2);
            x2 = in; y2 = y;
            return y;
        }

        forcedinline __m128 stepSecondOfTwo (__m128 in) noexcept
        {
            const __m128 y = filter (in, x2, x1, y2, y1);
            x1 = in; y1 = y;
            return y;
        }

        forcedinline __m128 step (__m128 in) noexcept
        {
            const __m128 y = filter (in);
            x2 = x1; x1 = in; y2 = y1; y1 = y;
            return y;
        }

        /** A step in which only the lanes of the mask take the sample. */
        forcedinline __m128 stepMasked (__m128 in, __m128 mask) noexcept
        {
            const __m128 y = filter (in);
            auto select = [mask] (__m128 a, __m128 b) { return _mm_or_ps (_mm_and_ps (mask, a), _mm_andnot_ps (mask, b)); };
            x2 = select (x1, x2); x1 = select (in, x1); y2 = select (y1, y2); y1 = select (y, y1);
            return y;
        }
    };

    /** Register 0's input: the fresh left and right sample below section 0's output two
        steps ago.
    */
    forcedinline __m128 firstInput (__m128 sample, __m128 fed) noexcept      { return _mm_movelh_ps (sample, fed); }

    /** Register 0's input from the upper half of a pair of steps' samples (left and
        right of the second step), below section 0's output two steps ago.
    */
    forcedinline __m128 secondInput (__m128 pairs, __m128 fed) noexcept      { return _mm_shuffle_ps (pairs, fed, _MM_SHUFFLE (1, 0, 3, 2)); }

    /** A later register's input: the upper section of the register before, then its own
        lower section, as they came out two steps ago.
    */
    forcedinline __m128 laterInput (__m128 before, __m128 own) noexcept      { return _mm_shuffle_ps (before, own, _MM_SHUFFLE (1, 0, 3, 2)); }
}

template <int sections, bool withOffset>
forcedinline void StereoBiquadCascade::processLanes (float* left, float* right, int n, float offset) noexcept
{
    // Registers hold sections in pairs: lanes (section 2r left, right, section 2r + 1
    // left, right). Section s works on sample t - 2s at step t, so the last one writes the
    // output `delay` steps after the input was read.
    static_assert (sections >= 1 && sections <= 4);
    constexpr bool twoRegisters = sections > 2;
    constexpr int last = sections - 1;
    constexpr bool outputInUpperHalf = (last & 1) != 0;
    constexpr int delay = 2 * last;
    const int numSteps = n + delay;

    // A mono block runs its right lanes over the left input; their results are dropped
    // (the left output is written after the right one) and their state put back.
    float* const rightIn = right != nullptr ? right : left;

    auto load = [this] (int r)
    {
        return Lanes { coefficients[r][0],
                       _mm_load_ps (x1 + 4 * r), _mm_load_ps (x2 + 4 * r),
                       _mm_load_ps (y1 + 4 * r), _mm_load_ps (y2 + 4 * r) };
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

    // At the ends of the block some sections have no sample to work on: their state
    // stays, and the raw outputs of the last two steps feed the next sections instead.
    __m128 out0 = _mm_setzero_ps(), out1 = out0, before0 = out0, before1 = out0;

    const auto rampStep = [&] (int t) noexcept
    {
        const auto mask = [t, n] (int sectionA, int sectionB)
        {
            const int onA = (t >= 2 * sectionA && t < n + 2 * sectionA) ? -1 : 0;
            const int onB = (t >= 2 * sectionB && t < n + 2 * sectionB) ? -1 : 0;
            return _mm_castsi128_ps (_mm_set_epi32 (onB, onB, onA, onA));
        };

        const __m128 sample = t < n ? readInput (t) : _mm_setzero_ps();
        const __m128 in0 = firstInput (sample, before0);
        const __m128 in1 = laterInput (before0, before1);
        const __m128 y0 = r0.stepMasked (in0, mask (0, 1));
        const __m128 y1 = twoRegisters ? r1.stepMasked (in1, mask (2, 3)) : y0;
        before0 = out0; out0 = y0;
        before1 = out1; out1 = y1;

        if (t - delay >= 0 && t - delay < n)
            writeOutput (t - delay, twoRegisters ? y1 : y0);
    };

    int t = 0;

    for (; t < std::min (delay, numSteps); ++t)
        rampStep (t);

    if (t < n)
    {
        // Every section has a sample: its output history is its state and feeds the
        // next section. The loop runs on copies whose address is never taken, so that
        // they stay in registers.
        Lanes l0 = r0, l1 = r1;

        // Two steps at a time, the second with the state's roles swapped: the output two
        // steps back is y2 for the first step and y1 (which the first did not touch) for
        // the second. Their samples are read before their outputs, which lie `delay`
        // samples behind them, are written.
        for (; t + 2 <= n; t += 2)
        {
            const __m128 samples = readInputPair (t);
            __m128 first, second;

            if constexpr (twoRegisters)
            {
                const __m128 in1 = laterInput (l0.y2, l1.y2);
                l0.stepFirstOfTwo (firstInput (samples, l0.y2));
                first = l1.stepFirstOfTwo (in1);

                const __m128 in1Second = laterInput (l0.y1, l1.y1);
                l0.stepSecondOfTwo (secondInput (samples, l0.y1));
                second = l1.stepSecondOfTwo (in1Second);
            }
            else
            {
                first = l0.stepFirstOfTwo (firstInput (samples, l0.y2));
                second = l0.stepSecondOfTwo (secondInput (samples, l0.y1));
            }

            writeOutputPair (t - delay, first, second);
        }

        for (; t < n; ++t)
        {
            const __m128 sample = readInput (t);

            if constexpr (twoRegisters)
            {
                const __m128 in1 = laterInput (l0.y2, l1.y2);
                l0.step (firstInput (sample, l0.y2));
                writeOutput (t - delay, l1.step (in1));
            }
            else
            {
                writeOutput (t - delay, l0.step (firstInput (sample, l0.y2)));
            }
        }

        r0 = l0;
        r1 = l1;
        out0 = r0.y1; before0 = r0.y2;
        out1 = r1.y1; before1 = r1.y2;
    }

    for (; t < numSteps; ++t)
        rampStep (t);

    auto store = [this] (int r, const Lanes& l)
    {
        _mm_store_ps (x1 + 4 * r, l.x1); _mm_store_ps (x2 + 4 * r, l.x2);
        _mm_store_ps (y1 + 4 * r, l.y1); _mm_store_ps (y2 + 4 * r, l.y2);
    };

    store (0, r0);

    if (twoRegisters)
        store (1, r1);
}

#if defined (__GNUC__) || defined (__clang__)
 #define QUORVELLE_CASCADE_WITH_AVX 1

// The same steps, inlined into a function compiled for AVX: the compiler gives them the
// three-operand forms, which need no copy of a register before each multiply.
template <int sections, bool withOffset>
__attribute__ ((target ("avx")))
void StereoBiquadCascade::processLanesWithAvx (float* left, float* right, int n, float offset) noexcept
{
    processLanes<sections, withOffset> (left, right, n, offset);
}
#endif

#else

template <int sections, bool withOffset>
void StereoBiquadCascade::processLanes (float* left, float* right, int n, float offset) noexcept
{
    for (int s = 0; s < sections; ++s)
    {
        for (int c = 0; c < 2; ++c)
        {
            float* d = c == 0 ? left : right;

            if (d == nullptr)
                continue;

            const int l = 2 * s + c;
            float px1 = x1[l], px2 = x2[l], py1 = y1[l], py2 = y2[l];

            for (int i = 0; i < n; ++i)
            {
                const float in = withOffset && s == 0 ? d[i] + offset : d[i];
                const float past = (coefficient (b1, l) * px1 + coefficient (b2, l) * px2) - coefficient (a2, l) * py2;
                const float out = (past + coefficient (b0, l) * in) - coefficient (a1, l) * py1;
                px2 = px1; px1 = in; py2 = py1; py1 = out;
                d[i] = out;
            }

            x1[l] = px1; x2[l] = px2; y1[l] = py1; y2[l] = py2;
        }
    }
}

#endif

template <int sections, bool withOffset>
void StereoBiquadCascade::processSections (float* left, float* right, int n, float offset) noexcept
{
   #if QUORVELLE_CASCADE_WITH_AVX
    if (withAvx)
    {
        processLanesWithAvx<sections, withOffset> (left, right, n, offset);
        return;
    }
   #endif

    processLanes<sections, withOffset> (left, right, n, offset);
}

} // namespace quorvelle_engine
