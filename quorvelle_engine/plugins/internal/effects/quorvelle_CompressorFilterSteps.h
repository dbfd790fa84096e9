// The compressor's passes over a run of samples: its detector, its envelope and its gains.
// Included by the compressor's source once for each form of the passes:
// QUORVELLE_COMPRESSOR_FUSED says whether their multiplies and adds fuse (compiled for AVX
// and FMA) or not (the x86-64 baseline, also compiled for AVX alone). Deliberately without
// an include guard.

#if JUCE_USE_SSE_INTRINSICS
#define QUORVELLE_MULTIPLY_ADDS_FUSED QUORVELLE_COMPRESSOR_FUSED
#include "quorvelle_EffectMultiplyAdds.h"
#undef QUORVELLE_MULTIPLY_ADDS_FUSED

/** (a, b, c, d) → (0, a, b, c) and (0, 0, a, b). */
forcedinline __m128 shiftedOnce (__m128 v) noexcept    { return _mm_castsi128_ps (_mm_slli_si128 (_mm_castps_si128 (v), 4)); }
forcedinline __m128 shiftedTwice (__m128 v) noexcept   { return _mm_castsi128_ps (_mm_slli_si128 (_mm_castps_si128 (v), 8)); }
#endif

/** The detector's levels over a run, over the detector's weight (level / levelWeight):
    scaled level = |heard| + scaled level × keep, so that the weight costs no multiply a
    sample; the envelope takes it into its rests. Four at a time, each level is the
    recursion's sum written out over the four (the inputs, the one before times keep, the
    one before that times keep², then the level before the four times the power of keep),
    which rounds differently from one step after the other at the last bit of a float; the
    recursion then waits on one step for four samples instead of four. The channels it
    hears are left sanitised (detectorSanitises), so that the gains are applied without
    sanitising them again.

    With trusting, the samples are taken as they are and only checked: false when the
    magnitudes that a lane of four samples adds up over the run (both channels' in a
    stereo run) are not within maxInputMagnitude, or are not a number, and the run must
    then be heard again without trusting from the level before it. Every sample that
    needs sanitising (a NaN, an infinity, one beyond maxInputMagnitude) fails the test,
    since no magnitude exceeds its lane's sum; a run of samples that need none but whose
    sum goes beyond it is only heard again, to the same levels. A real signal never
    needs it, so that the clean-up's work and its writes are saved.
*/
template <Detector detector, bool trusting>
forcedinline bool detectRun (float* left, float* right, const float* side, int n, float scGain,
                             float& level, float* levels) noexcept
{
    float lvl = level;
    int i = 0;
    bool clean = true;

   #if JUCE_USE_SSE_INTRINSICS
    const __m128 absMask = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    const __m128 keep1 = _mm_set1_ps (keep), keep2 = _mm_set1_ps (keep * keep);
    const __m128 keepPowers = _mm_setr_ps (keep, keep * keep, keep * keep * keep, keep * keep * keep * keep);
    __m128 previous = _mm_set1_ps (lvl), magnitudes = _mm_setzero_ps();

    for (; i + 4 <= n; i += 4)
    {
        __m128 heard;

        if constexpr (detector == Detector::mono)
        {
            if constexpr (trusting)
            {
                heard = _mm_loadu_ps (left + i);
                magnitudes = _mm_add_ps (magnitudes, _mm_and_ps (heard, absMask));
            }
            else
            {
                heard = sanitised (_mm_loadu_ps (left + i));
                _mm_storeu_ps (left + i, heard);
            }
        }
        else if constexpr (detector == Detector::sidechain)
        {
            heard = _mm_mul_ps (_mm_loadu_ps (side + i), _mm_set1_ps (scGain));
        }
        else
        {
            if constexpr (trusting)
            {
                const __m128 l = _mm_loadu_ps (left + i), r = _mm_loadu_ps (right + i);
                magnitudes = _mm_add_ps (magnitudes, _mm_add_ps (_mm_and_ps (l, absMask), _mm_and_ps (r, absMask)));
                heard = _mm_add_ps (l, r);
            }
            else
            {
                const __m128 l = sanitised (_mm_loadu_ps (left + i)), r = sanitised (_mm_loadu_ps (right + i));
                _mm_storeu_ps (left + i, l);
                _mm_storeu_ps (right + i, r);
                heard = _mm_add_ps (l, r);
            }
        }

        // (a, b, c, d) → (a, b + a k, c + b k, d + c k) → ... + (0, 0, a, b + a k) k².
        const __m128 in = _mm_and_ps (heard, absMask);
        const __m128 once = mulAdd (shiftedOnce (in), keep1, in);
        const __m128 twice = mulAdd (shiftedTwice (once), keep2, once);
        const __m128 levels4 = mulAdd (previous, keepPowers, twice);
        _mm_storeu_ps (levels + i, levels4);
        previous = _mm_shuffle_ps (levels4, levels4, _MM_SHUFFLE (3, 3, 3, 3));
    }

    lvl = _mm_cvtss_f32 (previous);

    // Less than or equal: a NaN fails.
    if constexpr (trusting)
        clean = _mm_movemask_ps (_mm_cmple_ps (magnitudes, _mm_set1_ps (EffectHelpers::maxInputMagnitude))) == 15;
   #endif

    // The last few samples are sanitised in place whether trusted or not.
    for (; i < n; ++i)
    {
        lvl = detectorMagnitude<detector> (left, right, side, i, scGain) + lvl * keep;
        levels[i] = lvl;

        if constexpr (detectorSanitises<detector>)
        {
            left[i] = sanitised (left[i]);

            if constexpr (detector == Detector::stereoSum)
                right[i] = sanitised (right[i]);
        }
    }

    if (clean)
        level = lvl;

    return clean;
}

/** The envelope over a run's levels (over the detector's weight, as detectRun gives
    them): env = env × coef + level × (1 - coef), the coef of attack where the level is
    above the threshold, else of release; the weight goes into each rest, (1 - coef) ×
    levelWeight, and the threshold is taken over it.

    Four samples whose levels all take the same coef c are one step: their inputs
    level × rest summed over the four as the detector sums its levels (in single
    precision: each rounds once, at 6e-8 of it, and is never carried on), then the
    envelope before them times c, c², c³, c⁴ added, the envelope that goes on to the
    next step in double precision. Only the carried envelope rounds again at every
    step, and in double precision its rounding stays far below the single precision
    of the gains, even over the 200 ms and 300 ms recursions of the longest times.

    Where the four take both coefs, two steps of two samples each, the second sample
    from the envelope before the first (env × c1 c2 + (l1 r1 c2 + l2 r2)), in double
    precision.
*/
forcedinline void followRun (const float* levels, int n, const BlockSettings& s, double& envelope, float* envelopes) noexcept
{
    const double coefs[2] = { s.releaseCoef, s.attackCoef };
    const double rests[2] = { (1.0 - s.releaseCoef) * s.levelWeight, (1.0 - s.attackCoef) * s.levelWeight };
    const double thr = s.thr / s.levelWeight;
    double env = envelope;
    int i = 0;

   #if JUCE_USE_SSE_INTRINSICS
    const __m128d thr2 = _mm_set1_pd (thr), one = _mm_set1_pd (1.0), zero = _mm_setzero_pd();
    const __m128 thr4 = _mm_set1_ps ((float) thr);
    // The release's coef and rest, with the bits in which the attack's differ flipped
    // where the level is above the threshold.
    const __m128d releaseCoef = _mm_set1_pd (coefs[0]), attackFlips = _mm_xor_pd (_mm_set1_pd (coefs[1]), releaseCoef);
    const __m128d releaseRest = _mm_set1_pd (rests[0]), attackRestFlips = _mm_xor_pd (_mm_set1_pd (rests[1]), releaseRest);
    // The carried envelope, in the lower lane.
    __m128d previous = _mm_set_sd (env);

    // A pair's two envelopes from the one before them, in the lanes of one register.
    const auto followPair = [&] (__m128d lv) noexcept
    {
        const __m128d attacking = _mm_cmpgt_pd (lv, thr2);
        const __m128d c = _mm_xor_pd (releaseCoef, _mm_and_pd (attacking, attackFlips));
        const __m128d r = _mm_xor_pd (releaseRest, _mm_and_pd (attacking, attackRestFlips));
        const __m128d in = _mm_mul_pd (lv, r);                                       // (in0, in1)
        const __m128d both = _mm_mul_pd (c, _mm_unpacklo_pd (one, c));               // (c0, c1 c0)
        const __m128d carried = mulAdd (_mm_unpacklo_pd (zero, in), c, in);          // (in0, in0 c1 + in1)
        const __m128d out = mulAdd (_mm_unpacklo_pd (previous, previous), both, carried);
        previous = _mm_unpackhi_pd (out, out);
        return _mm_cvtpd_ps (out);
    };

    /** One coef's constants for four samples of it. */
    struct Uniform
    {
        __m128 rest, c, c2, powers;     // rest, c, c², (c, c², c³, c⁴)
        __m128d c4;
    };

    const auto uniform = [] (double c, double rest)
    {
        const double c2 = c * c, c4 = c2 * c2;
        return Uniform { _mm_set1_ps ((float) rest), _mm_set1_ps ((float) c), _mm_set1_ps ((float) c2),
                         _mm_setr_ps ((float) c, (float) c2, (float) (c2 * c), (float) c4), _mm_set_sd (c4) };
    };

    const Uniform forCoef[2] = { uniform (coefs[0], rests[0]), uniform (coefs[1], rests[1]) };

    const auto followFour = [&previous] (__m128 lv, const Uniform& u) noexcept
    {
        // (a, b, c, d) → (a, b + a k, c + b k, d + c k) → ... + (0, 0, a, b + a k) k².
        const __m128 in = _mm_mul_ps (lv, u.rest);
        const __m128 once = mulAdd (shiftedOnce (in), u.c, in);
        const __m128 sums = mulAdd (shiftedTwice (once), u.c2, once);
        const __m128 before = _mm_cvtpd_ps (previous);
        const __m128 out = mulAdd (_mm_shuffle_ps (before, before, _MM_SHUFFLE (0, 0, 0, 0)), u.powers, sums);
        // Converted into a register of its own: the carried envelope's chain waits on the
        // multiply-add alone.
        const __m128d last = _mm_cvtss_sd (_mm_setzero_pd(), _mm_shuffle_ps (sums, sums, _MM_SHUFFLE (3, 3, 3, 3)));
        previous = mulAddLower (previous, u.c4, last);
        return out;
    };

    // Four at a time: their levels read and their envelopes written at once.
    for (; i + 4 <= n; i += 4)
    {
        const __m128 lv = _mm_loadu_ps (levels + i);
        const int attacking = _mm_movemask_ps (_mm_cmpgt_ps (lv, thr4));

        if (attacking == 0 || attacking == 15)
        {
            _mm_storeu_ps (envelopes + i, followFour (lv, forCoef[attacking & 1]));
            continue;
        }

        const __m128 first = followPair (_mm_cvtps_pd (lv));
        _mm_storeu_ps (envelopes + i, _mm_movelh_ps (first, followPair (_mm_cvtps_pd (_mm_movehl_ps (lv, lv)))));
    }

    for (; i + 2 <= n; i += 2)
    {
        const __m128d lv = _mm_cvtps_pd (_mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (levels + i))));
        _mm_storel_pi (reinterpret_cast<__m64*> (envelopes + i), followPair (lv));
    }

    env = _mm_cvtsd_f64 (previous);
   #endif

    for (; i + 2 <= n; i += 2)
    {
        const int a0 = levels[i] > thr ? 1 : 0, a1 = levels[i + 1] > thr ? 1 : 0;
        const double in0 = (double) levels[i] * rests[a0], in1 = (double) levels[i + 1] * rests[a1];
        const double both = coefs[a0] * coefs[a1], carried = in0 * coefs[a1] + in1;
        envelopes[i] = (float) (env * coefs[a0] + in0);
        env = env * both + carried;
        envelopes[i + 1] = (float) env;
    }

    for (; i < n; ++i)
    {
        const int attacking = levels[i] > thr ? 1 : 0;
        env = env * coefs[attacking] + (double) levels[i] * rests[attacking];
        envelopes[i] = (float) env;
    }

    envelope = env;
}

/** Applies the gains of a run's envelopes to one or two channels, sanitising them
    first unless they are sanitised already.
*/
template <bool stereo, bool sanitise>
forcedinline void applyGains (float* left, float* right, const float* envelopes, int n, const BlockSettings& s) noexcept
{
    int i = 0;

   #if JUCE_USE_SSE_INTRINSICS
    const __m128 slopeGain = _mm_set1_ps (s.slopeGain), bendGain = _mm_set1_ps (s.bendGain);
    const __m128 outGain = _mm_set1_ps (s.outGain);

    for (; i + 4 <= n; i += 4)
    {
        // The same operations as gainFor, in the same order; the curve's gain is the
        // first operand, so that where it is not a number the output gain is taken, as
        // std::min takes it.
        const __m128 gains = _mm_min_ps (_mm_add_ps (slopeGain, _mm_div_ps (bendGain, _mm_loadu_ps (envelopes + i))), outGain);
        const auto input = [] (const float* d) noexcept
        {
            const __m128 v = _mm_loadu_ps (d);
            return sanitise ? sanitised (v) : v;
        };

        _mm_storeu_ps (left + i, _mm_mul_ps (input (left + i), gains));

        if constexpr (stereo)
            _mm_storeu_ps (right + i, _mm_mul_ps (input (right + i), gains));
    }
   #endif

    for (; i < n; ++i)
    {
        const float gain = s.gainFor (envelopes[i]);
        left[i] = (sanitise ? sanitised (left[i]) : left[i]) * gain;

        if constexpr (stereo)
            right[i] = (sanitise ? sanitised (right[i]) : right[i]) * gain;
    }
}

/** Compresses a block in runs: level is the detector's level over its weight. */
template <Detector detector>
forcedinline void compressRuns (float* left, float* right, const float* side, int n, const BlockSettings& s,
                                double& envelope, float& level) noexcept
{
    float levels[runLength], envelopes[runLength];

    for (int start = 0; start < n; start += runLength)
    {
        const int num = std::min (runLength, n - start);
        float* const l = left + start;
        float* const r = right != nullptr ? right + start : nullptr;
        const float* const sc = side != nullptr ? side + start : nullptr;

        // The run is heard trusting its samples, and heard again sanitising them only
        // where one needs it.
        if (! detectRun<detector, detectorSanitises<detector>> (l, r, sc, num, s.scGain, level, levels))
            detectRun<detector, false> (l, r, sc, num, s.scGain, level, levels);
        followRun (levels, num, s, envelope, envelopes);
        applyGains<detector != Detector::mono, ! detectorSanitises<detector>> (l, r, envelopes, num, s);
    }
}
