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

namespace
{
    /** The inverse of the 2 x 2 matrix m; false where it is singular. */
    bool invertTwo (const double (&m)[2][2], double (&inverse)[2][2]) noexcept
    {
        const double determinant = m[0][0] * m[1][1] - m[0][1] * m[1][0];

        if (! (std::abs (determinant) > 0.0) || ! std::isfinite (determinant))
            return false;

        inverse[0][0] = m[1][1] / determinant;
        inverse[0][1] = -m[0][1] / determinant;
        inverse[1][0] = -m[1][0] / determinant;
        inverse[1][1] = m[0][0] / determinant;
        return true;
    }
}

bool DelayCutFilters::FloatSection::update (const Dsp::BiquadStage& s, bool lowPass) noexcept
{
    const double now[5] = { s.a1, s.a2, s.b0, s.b1, s.b2 };

    if (isMade && std::equal (now, now + 5, made))
        return isUsable;

    std::copy (now, now + 5, made);
    isMade = true;
    isUsable = false;

    // A bilinear second-order section with its corner prewarped to g = tan (pi f / rate)
    // and damping k has 1 + a1 + a2 = 4 g^2 / q, 1 - a1 + a2 = 4 / q and 1 - a2 = 2 k g / q,
    // q = 1 + k g + g^2; the state-variable form of the same section is made from g (t
    // here) and k.
    const double top = (1.0 + s.a1) + s.a2, bottom = (1.0 - s.a1) + s.a2, damping = 1.0 - s.a2;

    if (! (std::all_of (now, now + 5, [] (double v) { return std::isfinite (v); }) && top > 0.0 && bottom > 0.0 && damping > 0.0))
        return false;

    const double gg = top / bottom, t = std::sqrt (gg), kg = 2.0 * damping / bottom, k = kg / t;
    const double a1 = 1.0 / (1.0 + gg + kg), a2 = t * a1, a3 = t * a2;

    // The states move by (A - I) p + b x a sample: the matrix E = A - I is worked out
    // from g and k directly, as its entries next to 1 in A would be lost in float.
    const double e[2][2] = { { -2.0 * (gg + kg) * a1, -2.0 * a2 }, { 2.0 * a2, -2.0 * a3 } };
    const double b[2] = { 2.0 * a2, 2.0 * a3 };
    const double cOut[2] = { lowPass ? a2 : -k * a1 - a2, lowPass ? 1.0 - a3 : k * a2 - (1.0 - a3) };
    const double dOut = lowPass ? a3 : a1;

    // The form must give the section's own response: its first 256 samples of impulse
    // response within 1e-8 of their largest, far below a float's step.
    {
        double p[2] {}, w1 = 0.0, w2 = 0.0, largest = 0.0, worst = 0.0;

        for (int i = 0; i < 256; ++i)
        {
            const double x = i == 0 ? 1.0 : 0.0;
            const double w = (x - s.a2 * w2) - s.a1 * w1;
            const double section = s.b0 * w + s.b1 * w1 + s.b2 * w2;
            w2 = w1;
            w1 = w;

            const double form = cOut[0] * p[0] + cOut[1] * p[1] + dOut * x;
            const double p0 = p[0] + (e[0][0] * p[0] + e[0][1] * p[1] + b[0] * x);
            p[1] = p[1] + (e[1][0] * p[0] + e[1][1] * p[1] + b[1] * x);
            p[0] = p0;

            largest = std::max (largest, std::abs (section));
            worst = std::max (worst, std::abs (section - form));
        }

        if (! (worst <= 1.0e-8 * largest))
            return false;
    }

    // Two samples a step: A^2 - I = E^2 + 2 E, A b = b + E b, C A = C + C E.
    for (int i = 0; i < 2; ++i)
    {
        for (int j = 0; j < 2; ++j)
            m[i][j] = (float) ((e[i][0] * e[0][j] + e[i][1] * e[1][j]) + 2.0 * e[i][j]);

        g[i] = (float) (b[i] + (e[i][0] * b[0] + e[i][1] * b[1]));
        h[i] = (float) b[i];
        c[i] = (float) cOut[i];
        ca[i] = (float) (cOut[i] + (cOut[0] * e[0][i] + cOut[1] * e[1][i]));
    }

    d = (float) dOut;
    cb = (float) (cOut[0] * b[0] + cOut[1] * b[1]);
    roundingWeight = 1.0 / std::sqrt (t);

    // Both forms' first two outputs with no input, from a 1 in each part of their memory:
    // the same outputs from the same memory make the same section from there on.
    double ofSection[2][2], ofForm[2][2], inverse[2][2];

    for (int j = 0; j < 2; ++j)
    {
        const double w1 = j == 0 ? 1.0 : 0.0, w2 = j == 1 ? 1.0 : 0.0;
        const double w = -s.a2 * w2 - s.a1 * w1, next = -s.a2 * w1 - s.a1 * w;
        ofSection[0][j] = s.b0 * w + s.b1 * w1 + s.b2 * w2;
        ofSection[1][j] = s.b0 * next + s.b1 * w + s.b2 * w1;
        ofForm[0][j] = cOut[j];
        ofForm[1][j] = cOut[j] + (cOut[0] * e[0][j] + cOut[1] * e[1][j]);
    }

    if (! invertTwo (ofForm, inverse))
        return false;

    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            fromMemory[i][j] = inverse[i][0] * ofSection[0][j] + inverse[i][1] * ofSection[1][j];

    isUsable = invertTwo (fromMemory, toMemory);
    return isUsable;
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
    /** The coefficients of four FloatSections in the lanes of registers: the left and
        right low-passes in lanes 0 and 1, the left and right high-passes in 2 and 3.
    */
    struct FourSections
    {
        alignas (16) float c0[4], c1[4], ca0[4], ca1[4], m00[4], m01[4], m10[4], m11[4], g0[4], g1[4], h0[4], h1[4], d[4], cb[4];

        void setLane (int lane, const DelayCutFilters::FloatSection& f) noexcept
        {
            c0[lane] = f.c[0];          c1[lane] = f.c[1];
            ca0[lane] = f.ca[0];        ca1[lane] = f.ca[1];
            m00[lane] = f.m[0][0];      m01[lane] = f.m[0][1];
            m10[lane] = f.m[1][0];      m11[lane] = f.m[1][1];
            g0[lane] = f.g[0];          g1[lane] = f.g[1];
            h0[lane] = f.h[0];          h1[lane] = f.h[1];
            d[lane] = f.d;              cb[lane] = f.cb;
        }
    };

    /** The four sections over n samples of both sides in place (n a multiple of four, at
        least four), from the states p0 and p1 (lanes as in FourSections), which they
        carry on. Each step takes two samples of the low-passes and of the high-passes the
        two samples four before them, whose inputs are the low-passes' outputs of the step
        before last: the outputs of a step's low-passes are then not waited for until the
        step after next, so that the recursion of one step (the low-passes' outputs into
        the high-passes' states) overlaps the next one's. The first two steps leave the
        high-passes as they are, and two last ones the low-passes. Bit 0 (left) and bit 1
        (right) of the result tell of an output that may not be finite.
    */
    __attribute__ ((target ("avx2,fma")))
    unsigned runFourSections (const FourSections& k, float (&p0)[4], float (&p1)[4], float* l, float* r, int n) noexcept
    {
        const __m128 c0 = _mm_load_ps (k.c0), c1 = _mm_load_ps (k.c1), ca0 = _mm_load_ps (k.ca0), ca1 = _mm_load_ps (k.ca1),
                     m00 = _mm_load_ps (k.m00), m01 = _mm_load_ps (k.m01), m10 = _mm_load_ps (k.m10), m11 = _mm_load_ps (k.m11),
                     g0 = _mm_load_ps (k.g0), g1 = _mm_load_ps (k.g1), h0 = _mm_load_ps (k.h0), h1 = _mm_load_ps (k.h1),
                     d = _mm_load_ps (k.d), cb = _mm_load_ps (k.cb);
        __m128 s0 = _mm_load_ps (p0), s1 = _mm_load_ps (p1);

        // The outputs of the step before (y) and of the one before that (z), and the sum of
        // the outputs stored.
        __m128 y0 = _mm_setzero_ps(), y1 = _mm_setzero_ps(), z0 = _mm_setzero_ps(), z1 = _mm_setzero_ps();
        __m128 bad = _mm_setzero_ps();

        // Two samples x (left and right of the first, then of the second) of the
        // low-passes; the high-passes take the low-passes' outputs of the step before last.
        // Gives the high-passes' two outputs, interleaved.
        auto twoSamples = [&] (__m128 x) noexcept __attribute__ ((target ("avx2,fma")))
        {
            const __m128 v0 = _mm_movelh_ps (x, z0), v1 = _mm_shuffle_ps (x, z1, _MM_SHUFFLE (1, 0, 3, 2));
            z0 = y0;
            z1 = y1;
            y0 = _mm_fmadd_ps (c0, s0, _mm_fmadd_ps (c1, s1, _mm_mul_ps (d, v0)));
            y1 = _mm_fmadd_ps (ca0, s0, _mm_fmadd_ps (ca1, s1, _mm_fmadd_ps (cb, v0, _mm_mul_ps (d, v1))));
            const __m128 e0 = _mm_fmadd_ps (m00, s0, _mm_fmadd_ps (m01, s1, _mm_fmadd_ps (g0, v0, _mm_mul_ps (h0, v1))));
            const __m128 e1 = _mm_fmadd_ps (m10, s0, _mm_fmadd_ps (m11, s1, _mm_fmadd_ps (g1, v0, _mm_mul_ps (h1, v1))));
            s0 = _mm_add_ps (s0, e0);
            s1 = _mm_add_ps (s1, e1);
            return _mm_movehl_ps (y1, y0);
        };

        // A step whose lanes in kept (0xc the high-passes, 0x3 the low-passes) keep their states.
        auto keeping = [&] (__m128 x, int kept) noexcept __attribute__ ((target ("avx2,fma")))
        {
            const __m128 before0 = s0, before1 = s1;
            const __m128 out = twoSamples (x);
            s0 = _mm_blend_ps (s0, before0, kept);
            s1 = _mm_blend_ps (s1, before1, kept);
            return out;
        };

        // Four outputs of each side, from the high-passes' outputs of two steps.
        auto store = [&] (float* toL, float* toR, __m128 first, __m128 second) noexcept __attribute__ ((target ("avx2,fma")))
        {
            bad = _mm_add_ps (bad, _mm_add_ps (first, second));
            _mm_storeu_ps (toL, _mm_shuffle_ps (first, second, _MM_SHUFFLE (2, 0, 2, 0)));
            _mm_storeu_ps (toR, _mm_shuffle_ps (first, second, _MM_SHUFFLE (3, 1, 3, 1)));
        };

        // The first four samples of the low-passes, the high-passes keeping their states.
        {
            const __m128 left = _mm_loadu_ps (l), right = _mm_loadu_ps (r);
            keeping (_mm_unpacklo_ps (left, right), 0xc);
            keeping (_mm_unpackhi_ps (left, right), 0xc);
        }

        for (int i = 4; i < n; i += 4)
        {
            const __m128 left = _mm_loadu_ps (l + i), right = _mm_loadu_ps (r + i);
            const __m128 first = twoSamples (_mm_unpacklo_ps (left, right));
            const __m128 second = twoSamples (_mm_unpackhi_ps (left, right));
            store (l + i - 4, r + i - 4, first, second);
        }

        // The last four samples of the high-passes, the low-passes keeping their states.
        {
            const __m128 first = keeping (_mm_setzero_ps(), 0x3);
            const __m128 second = keeping (_mm_setzero_ps(), 0x3);
            store (l + n - 4, r + n - 4, first, second);
        }

        _mm_store_ps (p0, s0);
        _mm_store_ps (p1, s1);

        // A not-a-number in the states (from an input that was not finite) shows in the
        // outputs after it. The outputs' sums, a side a lane (left, right, left, right),
        // are not finite where an output was not (and, harmlessly, where finite outputs
        // summed past the float range: the caller then finds none that is not finite).
        const __m128 sums = _mm_sub_ps (bad, bad);
        const int lanes = _mm_movemask_ps (_mm_cmpunord_ps (sums, sums));
        return ((lanes & 0x5) != 0 ? 1u : 0u) | ((lanes & 0xa) != 0 ? 2u : 0u);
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
    // The float forms' rounding, measured against the sections in double, grows with the
    // sum of their rounding weights and with the part of the echoes the states hold (a
    // constant part most): up to some 3e-8 of the echoes' peak times the sum. Where it is
    // at most 32 (a low cut of 20 Hz at 44.1 and 48 kHz with a high cut above 1 kHz, the
    // defaults among them) that stays below 1e-6 (-120 dB); lower corners against the
    // rate take the sections in double.
    constexpr double mostRoundingWeight = 32.0;
    auto floatFormsFor = [] (DelayCutFilters& side)
    {
        return side.lowSection.update (side.lowPass.getCascade().stages[0], true)
                 && side.highSection.update (side.highPass.getCascade().stages[0], false)
                 && side.lowSection.roundingWeight + side.highSection.roundingWeight <= mostRoundingWeight;
    };

    if (steady && single && n >= 4 && useWideKernels() && floatFormsFor (left) && floatFormsFor (right))
    {
        DelayCutFilters* sides[] = { &left, &right };
        FourSections four;
        alignas (16) float p0[4], p1[4];
        double offsetMemory[2];

        for (int k = 0; k < 2; ++k)
        {
            auto& side = *sides[k];
            const auto& lowState = side.lowPass.getChannelState (0).stages[0];
            const auto& highState = side.highPass.getChannelState (0).stages[0];

            // The sections' alternating offsets, having gone on for ever with nothing else
            // coming in, leave the high-pass's memory at s1 = m, s2 = -m: that part stays
            // aside (its output, some 1e-10, is left out) and is put back afterwards.
            const auto& t = side.highPass.getCascade().stages[0];
            const double m = side.lowPass.getChannelState (0).offset / ((1.0 - t.a1) + t.a2);
            offsetMemory[k] = m;

            const double memories[2][2] = { { (double) lowState.s1, (double) lowState.s2 },
                                            { (double) highState.s1 - m, (double) highState.s2 + m } };
            const FloatSection* forms[2] = { &side.lowSection, &side.highSection };

            for (int j = 0; j < 2; ++j)
            {
                const auto& f = *forms[j];
                const int lane = 2 * j + k;
                four.setLane (lane, f);

                // A memory far below any float step rests at 0 (and denormals stay out).
                auto state = [&] (int i)
                {
                    const double v = f.fromMemory[i][0] * memories[j][0] + f.fromMemory[i][1] * memories[j][1];
                    return std::abs (v) < 1.0e-30 ? 0.0f : (float) v;
                };

                p0[lane] = state (0);
                p1[lane] = state (1);
            }
        }

        const int done = n & ~3;
        const unsigned nonFinite = runFourSections (four, p0, p1, l, r, done);

        for (int k = 0; k < 2; ++k)
        {
            auto& lowState = sides[k]->lowPass.getChannelState (0).stages[0];
            auto& highState = sides[k]->highPass.getChannelState (0).stages[0];
            const FloatSection* forms[2] = { &sides[k]->lowSection, &sides[k]->highSection };
            double memories[2][2];

            for (int j = 0; j < 2; ++j)
            {
                const int lane = 2 * j + k;

                for (int i = 0; i < 2; ++i)
                    memories[j][i] = forms[j]->toMemory[i][0] * (double) p0[lane] + forms[j]->toMemory[i][1] * (double) p1[lane];
            }

            lowState.s1 = memories[0][0];
            lowState.s2 = memories[0][1];
            highState.s1 = memories[1][0] + offsetMemory[k];
            highState.s2 = memories[1][1] - offsetMemory[k];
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
        // silence from there. The float steps told where to look.
        float* samples[] = { l, r };
        bool silenced = false;

        for (int k = 0; k < 2; ++k)
        {
            int first = n;

            for (int i = (nonFinite & (1u << k)) != 0 ? 0 : done; i < first; ++i)
                if (! std::isfinite (samples[k][i]))
                    first = i;

            if (first < n)
            {
                std::fill (samples[k] + first, samples[k] + n, 0.0f);
                sides[k]->lowPass.clearState();
                sides[k]->highPass.clearState();
                silenced = true;
            }
        }

        // Echoes all finite: the held mix takes them while they are still in the first
        // cache.
        if (mix != nullptr && ! silenced && nonFinite == 0)
        {
            const int mixed = n & ~7;
            (mix->cleanDry ? mixHeldLevels<true> : mixHeldLevels<false>) (mix->left, mix->right, l, r, mixed, mix->dry, mix->wet);
            mix->mixedUpTo = mixed;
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
