// A second-order section on two channels in double precision, with a coefficient glide,
// and the series of them that the equaliser's bands and solo filters run in.
#pragma once

#include "../filters/quorvelle_BiquadFilter.h"

namespace quorvelle
{

//==============================================================================
/** One biquad for a left and a right channel, y = b0 x + s1, s1 = b1 x + s2 - a1 y,
    s2 = b2 x - a2 y (transposed direct form II), with the state and the arithmetic in
    double. The coefficients come from BiquadFilter::calculateCoefficients; a new set
    glides from the current one over the glide length in the float steps BiquadFilter
    takes, so that a glide sounds as it did through BiquadFilter. No lock: it belongs to
    the audio thread of its owner.
*/
class StereoBiquad
{
public:
    /** The most sections processSeries takes. */
    static constexpr int maxSections = 5;

    /** Sets the glide length and makes the next coefficients apply at once, as an owner
        does when it prepares for a sample rate.
    */
    void prepareGlide (int lengthSamples) noexcept;

    /** Sets the target; the first set (or the first after prepareGlide) becomes current at
        once, a later one that differs from the current coefficients starts a glide of the
        glide length (0: at once).
    */
    void setCoefficients (const BiquadFilter::Coefficients&) noexcept;

    /** Runs the left channel, and the right one unless it is null, through the sections in
        series, as each section on the whole block in turn would. An input sample that is
        not finite is taken as 0. The samples pass from section to section in double. A
        section still gliding steps its coefficients at every sample. Otherwise two
        channels, where the processor has AVX2 and FMA, go through the sections two to a
        register, each section behind the one before so that their recursions overlap:
        on a long block sixteen samples behind, each taking what the one before gave from
        memory that was written well before, and on a short one (or with five sections)
        three samples behind, taking it from registers, which costs less at a block's ends.
        Elsewhere the two channels go side by side through one section after another. A
        section whose state became non-finite starts again from 0, and an output sample
        that is not finite as a float becomes 0. Without a right channel the
        right states are left as they were. When given, peaks receives the largest
        magnitude of the left and the right output, and inputPeaks the largest finite
        magnitude of the left and the right input (0 without a right channel); without a
        section the input is the output, with its non-finite samples made 0.
    */
    static void processSeries (StereoBiquad* const* sections, int numSections, float* left, float* right, int count,
                               float* peaks = nullptr, float* inputPeaks = nullptr) noexcept;

private:
    // The glide moves current to target; the recursion's own constants of the target
    // (b0, b1 - a1 b0, b2 - a2 b0, -a1, -a2) are worked out when it is set.
    BiquadFilter::Coefficients current, target;
    double recursion[5] {};
    int glideRemaining = -1, glideLength = 0;
    double s1[2] {}, s2[2] {};

    void processGliding (double* stereo, int count) noexcept;

    friend struct StereoBiquadKernels;
};

} // namespace quorvelle
