// Up to four second-order filter sections in series on one or two channels, run on every
// section and both channels at once.
#include <quorvelle_engine/plugins/internal/effects/quorvelle_StereoBiquadCascade.h>
#include <quorvelle_engine/plugins/internal/effects/quorvelle_EffectHelpers.h>
#include <quorvelle_engine/utilities/quorvelle_AudioUtilities.h>

#include <cmath>

#if JUCE_USE_SSE_INTRINSICS
 #include <immintrin.h>
#endif

namespace quorvelle_engine
{

//==============================================================================
namespace
{
    /** The prewarped cut-off of a frequency: the bilinear transform maps it to itself. */
    double prewarped (double rate, double frequency) noexcept
    {
        return std::tan (juce::MathConstants<double>::pi * frequency / rate);
    }

    /** The cookbook's A: the square root of the linear gain (kept above 0). */
    double cookbookA (double gainFactor) noexcept
    {
        return std::sqrt (std::max (gainFactor, 1.0e-10));
    }
}

// In the analogue prototypes (s normalised to the corner) with D = s² + k s + 1 the
// filter's band-pass is s / D and its low-pass 1 / D, and the input is (s² + k s + 1) / D.
StereoBiquadCascade::Design StereoBiquadCascade::Design::lowShelf (double rate, double frequency, double q, double gainFactor) noexcept
{
    // A (s² + (√A / Q) s + A) / (A s² + (√A / Q) s + 1): a corner lowered by √A, then
    // 1 + k (A - 1) band-pass + (A² - 1) low-pass.
    const double A = cookbookA (gainFactor), k = 1.0 / q;
    return { prewarped (rate, frequency) / std::sqrt (A), k, 1.0, k * (A - 1.0), A * A - 1.0 };
}

StereoBiquadCascade::Design StereoBiquadCascade::Design::highShelf (double rate, double frequency, double q, double gainFactor) noexcept
{
    // A (A s² + (√A / Q) s + 1) / (s² + (√A / Q) s + A): a corner raised by √A, then
    // A² (input - k band-pass - low-pass) + A k band-pass + low-pass.
    const double A = cookbookA (gainFactor), k = 1.0 / q;
    return { prewarped (rate, frequency) * std::sqrt (A), k, A * A, k * A * (1.0 - A), 1.0 - A * A };
}

StereoBiquadCascade::Design StereoBiquadCascade::Design::peak (double rate, double frequency, double q, double gainFactor) noexcept
{
    // (s² + (A / Q) s + 1) / (s² + s / (A Q) + 1): damping 1 / (A Q), input plus
    // k (A² - 1) band-pass.
    const double A = cookbookA (gainFactor), k = 1.0 / (q * A);
    return { prewarped (rate, frequency), k, 1.0, k * (A * A - 1.0), 0.0 };
}

StereoBiquadCascade::Design StereoBiquadCascade::Design::lowPass (double rate, double frequency) noexcept
{
    return { prewarped (rate, frequency), std::sqrt (2.0), 0.0, 0.0, 1.0 };
}

StereoBiquadCascade::Design StereoBiquadCascade::Design::highPass (double rate, double frequency) noexcept
{
    // s² / D: the input less k band-pass and the low-pass.
    const double k = std::sqrt (2.0);
    return { prewarped (rate, frequency), k, 1.0, -k, -1.0 };
}

//==============================================================================
StereoBiquadCascade::StereoBiquadCascade (int sections, Kernels kernels)
    : numSections (juce::jlimit (1, maxSections, sections)),
      withFma (kernelsToRun (kernels) == Kernels::fused)
{
    for (int s = 0; s < maxSections; ++s)
    {
        for (auto& c : designed[s])
            c = 0.0f;

        designed[s][direct] = 1.0f;

        for (auto& t : toSteps[s])
            t = 0.0;

        for (int c = 0; c < 2; ++c)
            silent1[2 * s + c] = silent2[2 * s + c] = 0.0f;

        bypassed[s] = true;
        updateLaneCoefficients (s);
    }

    reset();
}

void StereoBiquadCascade::updateLaneCoefficients (int section) noexcept
{
    // A bypassed section runs as y = x from states of zero that take no change (process
    // clears them for the block and puts them back after it).
    const bool through = bypassed[section];

    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < numCoefficients; ++k)
            coefficient (k, 2 * section + c) = through ? (k == direct ? 1.0f : 0.0f) : designed[section][k];
}

void StereoBiquadCascade::setDesign (int section, const Design& d) noexcept
{
    jassert (section >= 0 && section < numSections);

    // In double precision. The trapezoidal steps of the prototype: with
    // v = G (x - (g + k) s1 - s2), G = g / (1 + g (g + k)), the band-pass is s1 + v, the
    // low-pass s2 + g band-pass, and the states become s1 + 2 v and s2 + 2 g band-pass.
    const double g = d.g, damped = g + d.k, G = g / (1.0 + g * damped), kept = 1.0 - G * damped;
    const double mix = d.m1 + g * d.m2;   // the band-pass's weight with the low-pass's share of it

    // One step over the integrators' states s: y = D x + E s, s += C s + B x.
    const double D = d.m0 + G * mix, E1 = kept * mix, E2 = d.m2 - G * mix;
    const double C[2][2] = { { -2.0 * G * damped, -2.0 * G }, { 2.0 * g * kept, -2.0 * g * G } };
    const double B[2] = { 2.0 * G, 2.0 * g * G };

    // The steps run on u = T s with E T⁻¹ = (1, 1), so that y = D x + u1 + u2: T scales
    // each state by its weight in the output, or, where one state weighs nothing, mixes
    // it with the other (both then scaled by the other's weight) so that the two still
    // sum to the output's part. Scaling keeps every coefficient's relative precision.
    // Then u += (T C T⁻¹) u + (T B) x.
    constexpr double none = 1.0e-24;
    const bool first = std::abs (E1) > none, second = std::abs (E2) > none;
    double T[4] = { 0.0, 0.0, 0.0, 0.0 }, inverse[4] = { 0.0, 0.0, 0.0, 0.0 };

    if (first && second)
    {
        T[0] = E1; T[3] = E2;
    }
    else if (first)
    {
        T[0] = E1; T[1] = -E1; T[3] = E1;   // u1 = E1 (s1 - s2), u2 = E1 s2
    }
    else if (second)
    {
        T[0] = E2; T[2] = -E2; T[3] = E2;   // u1 = E2 s1, u2 = E2 (s2 - s1)
    }

    const double determinant = T[0] * T[3] - T[1] * T[2];

    if (determinant != 0.0)
    {
        inverse[0] = T[3] / determinant;  inverse[1] = -T[1] / determinant;
        inverse[2] = -T[2] / determinant; inverse[3] = T[0] / determinant;
    }

    // (Where neither state reaches the output, T and so the steps' C and B are zero: the
    // output is D x, the states stay at zero.)
    double TC[2][2], c[2][2], b[2];

    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            TC[i][j] = T[2 * i] * C[0][j] + T[2 * i + 1] * C[1][j];

    for (int i = 0; i < 2; ++i)
    {
        for (int j = 0; j < 2; ++j)
            c[i][j] = TC[i][0] * inverse[j] + TC[i][1] * inverse[2 + j];

        b[i] = T[2 * i] * B[0] + T[2 * i + 1] * B[1];
    }

    // Two: the second output (1, 1) (I + c) u + (1, 1) b x + D x', the state's change
    // (2 c + c²) u + (I + c) b x + b x'.
    const double values[numCoefficients] =
    {
        D, c[0][0], c[0][1], c[1][0], c[1][1], b[0], b[1],
        b[0] + b[1],
        1.0 + c[0][0] + c[1][0], 1.0 + c[0][1] + c[1][1],
        2.0 * c[0][0] + c[0][0] * c[0][0] + c[0][1] * c[1][0], 2.0 * c[0][1] + c[0][0] * c[0][1] + c[0][1] * c[1][1],
        2.0 * c[1][0] + c[1][0] * c[0][0] + c[1][1] * c[1][0], 2.0 * c[1][1] + c[1][0] * c[0][1] + c[1][1] * c[1][1],
        b[0] + c[0][0] * b[0] + c[0][1] * b[1], b[1] + c[1][0] * b[0] + c[1][1] * b[1]
    };

    for (int k = 0; k < numCoefficients; ++k)
        designed[section][k] = (float) values[k];

    // The integrators' states go on under the new design: u' = T' T⁻¹ u (from zero where
    // the old design's states did not reach the output).
    const double* const old = toSteps[section];
    const double oldDeterminant = old[0] * old[3] - old[1] * old[2];

    for (int channel = 0; channel < 2; ++channel)
    {
        const int l = 2 * section + channel;
        double s[2] = { 0.0, 0.0 };

        if (oldDeterminant != 0.0)
        {
            s[0] = (old[3] * s1[l] - old[1] * s2[l]) / oldDeterminant;
            s[1] = (old[0] * s2[l] - old[2] * s1[l]) / oldDeterminant;
        }

        s1[l] = (float) (T[0] * s[0] + T[1] * s[1]);
        s2[l] = (float) (T[2] * s[0] + T[3] * s[1]);
    }

    for (int k = 0; k < 4; ++k)
        toSteps[section][k] = T[k];

    // An integrator's state of 1e-8 in the steps' terms (each state's row of T).
    for (int channel = 0; channel < 2; ++channel)
    {
        silent1[2 * section + channel] = (float) (1.0e-8 * std::max (std::abs (T[0]), std::abs (T[1])));
        silent2[2 * section + channel] = (float) (1.0e-8 * std::max (std::abs (T[2]), std::abs (T[3])));
    }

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
        s1[l] = s2[l] = 0.0f;
}

std::array<float, StereoBiquadCascade::numCoefficients> StereoBiquadCascade::getCoefficients (int section) const noexcept
{
    std::array<float, numCoefficients> c;

    for (int k = 0; k < numCoefficients; ++k)
        c[(size_t) k] = designed[section][k];

    return c;
}

std::array<float, 2> StereoBiquadCascade::getSilentStates (int section) const noexcept
{
    return { silent1[2 * section], silent2[2 * section] };
}

std::array<float, 2> StereoBiquadCascade::getState (int section, int channel) const noexcept
{
    const int lane = 2 * section + channel;
    return { s1[lane], s2[lane] };
}

void StereoBiquadCascade::process (float* left, float* right, int numSamples) noexcept
{
    processBlock<false> (left, right, numSamples, 0.0f);
}

void StereoBiquadCascade::processSanitisingAddingOffset (float* left, float* right, int numSamples, float offset) noexcept
{
    processBlock<true> (left, right, numSamples, offset);
}

template <bool cleaning>
void StereoBiquadCascade::processBlock (float* left, float* right, int numSamples, float offset) noexcept
{
    if (numSamples <= 0 || left == nullptr)
        return;

    // Only the sections in use run: where some are bypassed, the others' lanes are
    // packed from lane 0 on into copies for the block (a bypassed section passes its input
    // through and keeps its state, so that leaving it out is the same).
    int active[maxSections];
    int numActive = 0;

    for (int s = 0; s < numSections; ++s)
        if (! bypassed[s])
            active[numActive++] = s;

    if (numActive == 0)
    {
        if (cleaning)
            for (auto* d : { left, right })
                if (d != nullptr)
                {
                    EffectHelpers::sanitiseSamples (d, numSamples);
                    juce::FloatVectorOperations::add (d, offset, numSamples);
                }

        return;
    }

    alignas (16) float packedCoefficients[numLanes / 4][numCoefficients][4];
    alignas (16) float packed[4][numLanes];   // s1, s2, silent1, silent2
    float* c = &coefficients[0][0][0];
    float *z1 = s1, *z2 = s2;
    const float *silentOf1 = silent1, *silentOf2 = silent2;

    const bool packing = numActive < numSections;

    if (packing)
    {
        for (int l = 0; l < numLanes; ++l)
        {
            const int j = l / 2;
            const int from = j < numActive ? 2 * active[j] + (l & 1) : -1;

            for (int k = 0; k < numCoefficients; ++k)
                packedCoefficients[l / 4][k][l % 4] = from >= 0 ? coefficient (k, from) : (k == direct ? 1.0f : 0.0f);

            packed[0][l] = from >= 0 ? s1[from] : 0.0f;
            packed[1][l] = from >= 0 ? s2[from] : 0.0f;
            packed[2][l] = from >= 0 ? silent1[from] : 0.0f;
            packed[3][l] = from >= 0 ? silent2[from] : 0.0f;
        }

        c = &packedCoefficients[0][0][0];
        z1 = packed[0]; z2 = packed[1];
        silentOf1 = packed[2]; silentOf2 = packed[3];
    }

    // A mono block's right-channel lanes come out of the block as they went in.
    float keptRight[2][maxSections];

    if (right == nullptr)
        for (int j = 0; j < numActive; ++j)
        {
            keptRight[0][j] = z1[2 * j + 1];
            keptRight[1][j] = z2[2 * j + 1];
        }

    switch (numActive)
    {
        case 1:   processSections<1, cleaning> (c, z1, z2, left, right, numSamples, offset); break;
        case 2:   processSections<2, cleaning> (c, z1, z2, left, right, numSamples, offset); break;
        case 3:   processSections<3, cleaning> (c, z1, z2, left, right, numSamples, offset); break;
        default:  processSections<4, cleaning> (c, z1, z2, left, right, numSamples, offset); break;
    }

    // As filter tails die away their state is set to exactly zero.
    for (int k = 0; k < 2; ++k)
    {
        float* const state = k == 0 ? z1 : z2;
        const float* const silent = k == 0 ? silentOf1 : silentOf2;
        int l = 0;

       #if JUCE_USE_SSE_INTRINSICS
        const __m128 absMask = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));

        for (; l + 4 <= numLanes; l += 4)
        {
            const __m128 v = _mm_load_ps (state + l);
            _mm_store_ps (state + l, _mm_andnot_ps (_mm_cmplt_ps (_mm_and_ps (v, absMask), _mm_load_ps (silent + l)), v));
        }
       #endif

        for (; l < numLanes; ++l)
            if (std::abs (state[l]) < silent[l])
                state[l] = 0.0f;
    }

    if (right == nullptr)
        for (int j = 0; j < numActive; ++j)
        {
            z1[2 * j + 1] = keptRight[0][j];
            z2[2 * j + 1] = keptRight[1][j];
        }

    if (packing)
        for (int j = 0; j < numActive; ++j)
            for (int channel = 0; channel < 2; ++channel)
            {
                const int to = 2 * active[j] + channel;
                s1[to] = z1[2 * j + channel];
                s2[to] = z2[2 * j + channel];
            }
}

#if JUCE_USE_SSE_INTRINSICS

namespace baselineSteps
{
    #define QUORVELLE_CASCADE_FUSED 0
    #include "quorvelle_StereoBiquadCascadeSteps.inc"
    #undef QUORVELLE_CASCADE_FUSED
}

#if defined (__GNUC__) || defined (__clang__)
 #define QUORVELLE_CASCADE_WITH_FMA 1

// The same steps with fused multiply-adds, compiled for AVX and FMA (whose three-operand
// forms also need no copy of a register before each operation). Only the steps' own
// fused multiply-adds fuse: the compiler is kept from fusing the others, so that each
// step rounds where the form says.
#pragma GCC push_options
#pragma GCC target ("avx,fma")
#pragma GCC optimize ("fp-contract=off")

namespace fusedSteps
{
    #define QUORVELLE_CASCADE_FUSED 1
    #include "quorvelle_StereoBiquadCascadeSteps.inc"
    #undef QUORVELLE_CASCADE_FUSED
}

template <int sections, bool cleaning>
void StereoBiquadCascade::processLanesWithFma (const float* c, float* z1, float* z2, float* left, float* right, int n, float offset) noexcept
{
    fusedSteps::runLanes<sections, cleaning> (c, z1, z2, left, right, n, offset);
}

#pragma GCC pop_options
#endif

template <int sections, bool cleaning>
void StereoBiquadCascade::processLanes (const float* c, float* z1, float* z2, float* left, float* right, int n, float offset) noexcept
{
    baselineSteps::runLanes<sections, cleaning> (c, z1, z2, left, right, n, offset);
}

#else

template <int sections, bool cleaning>
void StereoBiquadCascade::processLanes (const float* c, float* s1, float* s2, float* left, float* right, int n, float offset) noexcept
{
    for (int s = 0; s < sections; ++s)
    {
        for (int c = 0; c < 2; ++c)
        {
            float* d = c == 0 ? left : right;

            if (d == nullptr)
                continue;

            if (cleaning && s == 0)
                EffectHelpers::sanitiseSamples (d, n);

            const int l = 2 * s + c;
            float z1 = s1[l], z2 = s2[l];
            const auto k = [c, l] (int index) { return c[((l / 4) * numCoefficients + index) * 4 + l % 4]; };

            for (int i = 0; i < n; ++i)
            {
                const float in = cleaning && s == 0 ? d[i] + offset : d[i];
                const float d1 = k (feedback11) * z1 + (k (feedback12) * z2 + k (input1) * in);
                const float d2 = k (feedback22) * z2 + (k (feedback21) * z1 + k (input2) * in);
                d[i] = k (direct) * in + (z1 + z2);
                z1 += d1;
                z2 += d2;
            }

            s1[l] = z1; s2[l] = z2;
        }
    }
}

#endif

template <int sections, bool cleaning>
void StereoBiquadCascade::processSections (const float* c, float* z1, float* z2, float* left, float* right, int n, float offset) noexcept
{
   #if QUORVELLE_CASCADE_WITH_FMA
    if (withFma)
    {
        processLanesWithFma<sections, cleaning> (c, z1, z2, left, right, n, offset);
        return;
    }
   #endif

    processLanes<sections, cleaning> (c, z1, z2, left, right, n, offset);
}

} // namespace quorvelle_engine
