// The Butterworth prototype, the bilinear transforms and the building of biquad cascades.
#include "quorvelle_FilterDesign.h"
#include "quorvelle_WideKernels.h"
#include <cmath>
#include <sstream>

#if defined (__x86_64__) || defined (__i386__)
 #include <immintrin.h>
 // Compiles the AVX2 form in; whether it runs is still asked of useWideKernels() at run time, so a
 // build for the baseline processor can carry it.
 #define QUORVELLE_WIDE_SECTIONS 1
#endif

namespace quorvelle::Dsp
{

namespace
{
    constexpr double pi = juce::MathConstants<double>::pi;

    // Marks a prototype's zeros at infinity, which the transforms must place by hand: inf / inf in
    // the bilinear formula would give NaN.
    bool isInfinite (Complex c)    { return std::isinf (c.real()) || std::isinf (c.imag()); }
}

//==============================================================================
double ParameterDescriptor::toNormalised (double value) const
{
    // Inverse of the power law in fromNormalised, so it needs minimum above 0. For 10 to 22040 Hz,
    // 2000 Hz gives ln 200 / ln 2204, about 0.69.
    if (mapping == logarithmic)
        return (std::log (value) - std::log (minimum)) / (std::log (maximum) - std::log (minimum));

    return (value - minimum) / (maximum - minimum);
}

double ParameterDescriptor::fromNormalised (double position) const
{
    switch (mapping)
    {
        // The added 0.5 makes floor round to nearest: for 1 to 4, position 0.5 gives floor (3.0) =
        // 3 and position 1 gives floor (4.5) = 4.
        case integer:     return std::floor (minimum + 0.5 + (maximum - minimum) * position);
        case logarithmic: return minimum * std::pow (maximum / minimum, position);
        default:          return minimum + position * (maximum - minimum);
    }
}

std::string ParameterDescriptor::toText (double value) const
{
    if (frequencyText)
        return std::to_string ((long long) value) + " Hz";

    return std::to_string ((int) value);
}

//==============================================================================
void PoleZeroLayout::addPair (Complex pole, Complex zero)
{
    // Storage belongs to the owner and must already fit the order, since jassert checks in debug
    // builds only.
    jassert (numEntries < capacity);
    entries[numEntries++] = { { pole, std::conj (pole) }, { zero, std::conj (zero) } };
    numPoles += 2;
}

void PoleZeroLayout::addSection (Complex pole1, Complex pole2, Complex zero1, Complex zero2)
{
    jassert (numEntries < capacity);
    entries[numEntries++] = { { pole1, pole2 }, { zero1, zero2 } };
    numPoles += 2;
}

void PoleZeroLayout::addSingle (Complex pole, Complex zero)
{
    jassert (numEntries < capacity);
    // The second members stay 0, which is how isSingle recognises the entry later.
    entries[numEntries++] = { { pole, {} }, { zero, {} } };
    numPoles += 1;
}

//==============================================================================
void Butterworth::AnalogPrototype::design (int n)
{
    // A glide of the frequency alone keeps the order, so its redesign at each sample skips the
    // trigonometry here.
    if (n == order)
        return;

    order = n;
    layout.clear();
    layout.normalW = 0;
    layout.normalGain = 1;

    // Only poles of the upper half plane are computed, as addPair adds the conjugates. For n = 2
    // the angle is 3 pi / 4, the pole -0.707 + 0.707i; n = 3 gives -0.5 + 0.866i and the real pole
    // -1 below.
    for (int k = 0; k < n / 2; ++k)
        layout.addPair (std::polar (1.0, (2 * k + 1) * pi / (2 * n) + pi / 2), infinity());

    if (n & 1)
        layout.addSingle ({ -1.0, 0.0 }, infinity());
}

//==============================================================================
namespace
{
    template <typename Map>
    void transformEach (PoleZeroLayout& digital, const PoleZeroLayout& prototype, Map map)
    {
        for (int i = 0; i < prototype.numEntries; ++i)
        {
            // Mapping one member of a pair is enough: the maps have real coefficients, so the
            // conjugate maps to the conjugate of the result.
            const auto& e = prototype.entries[i];

            if (e.isSingle())
                digital.addSingle (map (e.poles[0]), map (e.zeros[0]));
            else
                digital.addPair (map (e.poles[0]), map (e.zeros[0]));
        }
    }
}

void lowPassTransform (double fc, PoleZeroLayout& digital, const PoleZeroLayout& prototype)
{
    digital.clear();
    // The tangent prewarps the cutoff so that it lands exactly at fc after the bilinear transform.
    // With fc = 0.25, f is 1 and the second-order poles go to about +-0.414i.
    const double f = std::tan (pi * fc);

    transformEach (digital, prototype, [f] (Complex c) -> Complex
    {
        if (isInfinite (c))
            return { -1.0, 0.0 };

        return (1.0 + f * c) / (1.0 - f * c);
    });

    digital.normalW = prototype.normalW;
    digital.normalGain = prototype.normalGain;
}

void highPassTransform (double fc, PoleZeroLayout& digital, const PoleZeroLayout& prototype)
{
    digital.clear();
    // 1 / tan (pi fc) equals tan (pi (0.5 - fc)): a low-pass at the mirrored frequency, whose
    // poles the minus sign below reflects back.
    const double f = 1.0 / std::tan (pi * fc);

    transformEach (digital, prototype, [f] (Complex c) -> Complex
    {
        if (isInfinite (c))
            return { 1.0, 0.0 };

        return -(1.0 + f * c) / (1.0 - f * c);
    });

    // The reference moves from 0 Hz to the Nyquist frequency, as the zeros at +1 leave no response
    // at 0 Hz to scale by.
    digital.normalW = pi - prototype.normalW;
    digital.normalGain = prototype.normalGain;
}

void bandPassTransform (double fc, double bw, PoleZeroLayout& digital, const PoleZeroLayout& prototype)
{
    digital.clear();

    const double ww = 2 * pi * bw;
    double wl = 2 * pi * fc - ww / 2;
    // Taken before wl is clamped, so the upper edge stays put when the lower one falls below 0.
    // The clamps keep the tangents below finite and the reference frequency off the zeros at -1
    // and +1, where scaling would divide by 0.
    double wu = wl + ww;
    wl = std::max (wl, 1.0e-8);
    wu = std::min (wu, pi - 1.0e-8);

    const double a = std::cos ((wu + wl) / 2) / std::cos ((wu - wl) / 2);
    const double b = 1.0 / std::tan ((wu - wl) / 2);
    const double a2 = a * a, b2 = b * b, ab2 = 2 * a * b;

    auto transform = [&] (Complex c) -> std::pair<Complex, Complex>
    {
        if (isInfinite (c))
            return { { -1.0, 0.0 }, { 1.0, 0.0 } };

        c = (1.0 + c) / (1.0 - c);
        // Each prototype pole, first mapped to the z plane, becomes the two roots of a quadratic;
        // v is the root of its discriminant, taken with both signs. The band edges enter through a
        // and b alone.
        const Complex v = std::sqrt (4 * (b2 * (a2 - 1) + 1) * c * c + 8 * (b2 * (a2 - 1) - 1) * c + 4 * (b2 * (a2 - 1) + 1));
        const Complex u = -v + ab2 * c + ab2;
        const Complex v2 = v + ab2 * c + ab2;
        const Complex d = 2 * (b - 1) * c + 2 * (1 + b);
        return { u / d, v2 / d };
    };

    for (int i = 0; i < prototype.numEntries; ++i)
    {
        const auto& e = prototype.entries[i];
        const auto p = transform (e.poles[0]);
        const auto z = transform (e.zeros[0]);

        if (e.isSingle())
        {
            // The real pole of an odd order maps to two poles (real, or a conjugate pair)
            // and its zero at infinity to -1 and +1: together one second-order section.
            digital.addSection (p.first, p.second, z.first, z.second);
        }
        else
        {
            // The two images are not conjugates of each other, so each gets a section with its own
            // conjugate: one with both zeros at -1, the other with both at +1.
            digital.addPair (p.first, z.first);
            digital.addPair (p.second, z.second);
        }
    }

    const double w0 = prototype.normalW;
    // The centre is the geometric mean of the warped edges, not fc: 1140 and 2860 Hz at a rate of
    // 44100 give about 1810 Hz, not 2000.
    digital.normalW = 2 * std::atan (std::sqrt (std::tan ((wu + w0) / 2) * std::tan ((wl + w0) / 2)));
    digital.normalGain = prototype.normalGain;
}

//==============================================================================
void BiquadCascade::buildFromLayout (const PoleZeroLayout& layout)
{
    // Rounding up counts a single pole as a section of its own: 3 poles give 2 stages, one per
    // entry.
    numStages = (layout.numPoles + 1) / 2;
    jassert (numStages <= capacity);

    for (int i = 0; i < numStages; ++i)
    {
        const auto& e = layout.entries[i];
        auto& s = stages[i];
        s.a0 = 1;

        if (e.isSingle())
        {
            s.a1 = -e.poles[0].real();
            s.a2 = 0;
            s.b0 = -e.zeros[0].real();
            s.b1 = 1;
            s.b2 = 0;
            continue;
        }

        auto coefficients = [] (Complex c1, Complex c2, double& x1, double& x2)
        {
            // A complex root stands for a conjugate pair, so the second member is not read;
            // std::norm is the squared magnitude. Real roots may differ and need both.
            if (c1.imag() != 0)
            {
                x1 = -2 * c1.real();
                x2 = std::norm (c1);
            }
            else
            {
                x1 = -(c1 + c2).real();
                x2 = (c1 * c2).real();
            }
        };

        coefficients (e.poles[0], e.poles[1], s.a1, s.a2);
        s.b0 = 1;
        coefficients (e.zeros[0], e.zeros[1], s.b1, s.b2);
    }

    if (numStages > 0)
    {
        // Runs after every stage is built, as it measures the whole cascade, and scales one
        // numerator only so the gain is applied once. For fc = 0.25 and order 2 the gain at 0 Hz
        // is about 3.414, the scale 0.293.
        const double scale = layout.normalGain / std::abs (responseAt (layout.normalW / (2 * pi)));
        stages[0].b0 *= scale;
        stages[0].b1 *= scale;
        stages[0].b2 *= scale;
    }
}

Complex BiquadCascade::responseAt (double f) const
{
    const double w = 2 * pi * f;
    const Complex czn1 = std::polar (1.0, -w);
    const Complex czn2 = std::polar (1.0, -2 * w);
    Complex ch (1), cbot (1);

    for (int i = 0; i < numStages; ++i)
    {
        const auto& s = stages[i];
        ch *= (s.b0 + s.b1 * czn1 + s.b2 * czn2) / s.a0;
        cbot *= (1.0 + (s.a1 * czn1 + s.a2 * czn2) / s.a0);
    }

    return ch / cbot;
}

//==============================================================================
#if QUORVELLE_WIDE_SECTIONS
namespace
{
    // AVX2 without FMA: each product is rounded before its sum, as on the baseline path.
    struct SectionLanes
    {
        __m256d a1, a2, b0, b1, b2, s1, s2, o;
    };

    /** The lanes of active (1 the first sections, 2 the second, 3 both) from w, the rest
        from v.
    */
    __attribute__ ((target ("avx2"))) inline __m256d activeFrom (__m256d v, __m256d w, int active) noexcept
    {
        // Both sections active is left to the caller, since 3 would take the second mask here.
        return active == 1 ? _mm256_blend_pd (v, w, 0x3) : _mm256_blend_pd (v, w, 0xc);
    }

    /** Step t: the first sections on sample t, the second sections on what the first gave
        for sample t - lag, which they write back as sample t - lag.
    */
    __attribute__ ((target ("avx2"))) inline void stepSections (SectionLanes& c, float* between, float* l, float* r,
                                                                 int t, int active) noexcept
    {
        constexpr int lag = TwoSectionPairs::lag;
        const __m128 first = (active & 1) != 0 ? _mm_unpacklo_ps (_mm_load_ss (l + t), _mm_load_ss (r + t)) : _mm_setzero_ps();
        // A ring of 2 * lag slots of two floats, so the mask needs lag to be a power of two. At t
        // = 20 slot 12 is read and slot 4 written. The double load only moves the pair's bits.
        const __m128 second = (active & 2) != 0 ? _mm_castpd_ps (_mm_load_sd ((const double*) (between + 2 * ((t - lag) & (2 * lag - 1)))))
                                                : _mm_setzero_ps();
        const __m256d x = _mm256_cvtps_pd (_mm_movelh_ps (first, second));
        const __m256d w = _mm256_sub_pd (_mm256_sub_pd (x, _mm256_mul_pd (c.a2, c.s2)), _mm256_mul_pd (c.a1, c.s1));
        const __m256d y = _mm256_sub_pd (_mm256_add_pd (_mm256_add_pd (_mm256_mul_pd (c.b0, w), _mm256_mul_pd (c.b1, c.s1)),
                                                        _mm256_mul_pd (c.b2, c.s2)), c.o);
        const __m128 out = _mm256_cvtpd_ps (y);

        if ((active & 1) != 0)
            _mm_store_sd ((double*) (between + 2 * (t & (2 * lag - 1))), _mm_castps_pd (out));

        if ((active & 2) != 0)
        {
            // Writing in place is possible because the first sections read this sample lag steps
            // ago.
            _mm_store_ss (l + t - lag, _mm_movehl_ps (out, out));
            _mm_store_ss (r + t - lag, _mm_shuffle_ps (out, out, _MM_SHUFFLE (3, 3, 3, 3)));
        }

        const __m256d flipped = _mm256_xor_pd (c.o, _mm256_set1_pd (-0.0));

        if (active == 3)
        {
            c.s2 = c.s1;
            c.s1 = w;
            c.o = flipped;
        }
        else
        {
            // Idle lanes were fed zeros and must keep their state, or the start and end of a block
            // would advance them. s2 takes s1 before s1 is replaced.
            c.s2 = activeFrom (c.s2, c.s1, active);
            c.s1 = activeFrom (c.s1, w, active);
            c.o = activeFrom (c.o, flipped, active);
        }
    }

    __attribute__ ((target ("avx2")))
    void runSections (const double (&k)[5][4], double (&state)[3][4], float* l, float* r, int n) noexcept
    {
        constexpr int lag = TwoSectionPairs::lag;
        SectionLanes c { _mm256_loadu_pd (k[0]), _mm256_loadu_pd (k[1]), _mm256_loadu_pd (k[2]), _mm256_loadu_pd (k[3]),
                         _mm256_loadu_pd (k[4]), _mm256_loadu_pd (state[0]), _mm256_loadu_pd (state[1]),
                         _mm256_loadu_pd (state[2]) };

        // What the first sections gave, rounded to floats, for the second sections lag
        // steps later: two floats a step.
        alignas (16) float between[4 * lag] = {};

        // Each lane takes exactly n steps. With n = 20, steps 0 to 7 run the first sections, 8 to
        // 19 both, and 20 to 27 the second on samples 12 to 19.
        for (int t = 0; t < lag; ++t)
            stepSections (c, between, l, r, t, 1);

        for (int t = lag; t < n; ++t)
            stepSections (c, between, l, r, t, 3);

        for (int t = n; t < n + lag; ++t)
            stepSections (c, between, l, r, t, 2);

        _mm256_storeu_pd (state[0], c.s1);
        _mm256_storeu_pd (state[1], c.s2);
        _mm256_storeu_pd (state[2], c.o);
    }
}

bool TwoSectionPairs::run (float* l, float* r, int n) noexcept
{
    // With fewer than lag samples the lead-in loop would read past the end. Refusing before
    // anything is touched lets the caller filter the same block its own way.
    if (n < lag || ! useWideKernels())
        return false;

    runSections (coefficients, state, l, r, n);
    return true;
}
#else
bool TwoSectionPairs::run (float*, float*, int) noexcept
{
    return false;
}
#endif

} // namespace quorvelle::Dsp
