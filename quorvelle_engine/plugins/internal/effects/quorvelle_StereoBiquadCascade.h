// Up to four second-order filter sections in series on one or two channels, run on every
// section and both channels at once: the filtering core of the equaliser and the low/high-pass.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>
#include <quorvelle_engine/utilities/quorvelle_VectorKernels.h>

#include <array>

namespace quorvelle_engine
{

//==============================================================================
/** A chain of second-order sections on the left and right channel of a block, in single
    precision, each a state-variable filter integrated by the trapezoidal rule.

    A section keeps two integrator states (on the signal's scale); its output is
    m0 x + m1 band-pass + m2 low-pass. Its design (prewarped cut-off g = tan (pi f / rate),
    damping k, the three mix gains) is worked out in double precision into a step in which
    each state takes a change summed from small terms: a state's own feedback enters as a
    small coefficient (about g k) rather than as one lying within a few float steps of 2 or
    1, as a direct form's does at low corners, where its rounding lands on the response
    (by decibels at 20 Hz of 96 kHz). Every cookbook shelf and peak and the Butterworth
    low- and high-pass have exactly this form. The steps keep each state scaled by its
    weight in the output, so that the output takes their sum without multiplies; a new
    design carries the integrators' states over into its own scale.

    The eight filters (four sections, two channels) are lanes of two SSE registers. Each
    section works `stagger` samples behind the one before it, so that no section waits for
    the output of the section before it. Where every section has samples, the steps go two
    samples at a time, from the state before both (a form of its own with its own
    roundings): from a block's step stagger × (sections - 1) for as many whole groups of
    four steps as the block has there; single steps run before and after them.

    A bypassed section passes its input through unchanged and keeps its state, so that it
    goes on from there when it is taken into use again; it costs nothing, the sections in
    use running as a cascade of their own (staggered among themselves, "sections" above
    being their number). A block with one channel leaves the state of the right-channel
    filters as it was.

    Where the processor has AVX and FMA the steps run in their three-operand forms with
    fused multiply-adds (other roundings: usesFusedSteps says which form runs), and the
    pairs of steps of three or four sections run on both registers at once as one AVX
    register (the same operations on every lane); the x86-64 baseline form runs
    everywhere else.

    Real-time safe; not thread safe: the owner keeps design and processing apart.
*/
class StereoBiquadCascade
{
public:
    static constexpr int maxSections = 4;

    /** How many samples each section works behind the one before it. */
    static constexpr int stagger = 4;

    /** Which form of the steps runs: the processor's best, or one of the forms for a kind
        of processor (the cascade has no form for AVX alone: avx runs the baseline steps).
    */
    using Kernels = VectorKernels;

    /** A section's design: cut-off g (tan (pi f / rate)), damping k (1 / Q), and the
        gains of the input, the band-pass and the low-pass in the output.
    */
    struct Design
    {
        double g = 0.0, k = 2.0, m0 = 1.0, m1 = 0.0, m2 = 0.0;

        /** The Audio EQ Cookbook's shelves and peak: gainFactor is the linear gain of the
            shelf or at the peak's centre, q its Q.
        */
        static Design lowShelf (double rate, double frequency, double q, double gainFactor) noexcept;
        static Design highShelf (double rate, double frequency, double q, double gainFactor) noexcept;
        static Design peak (double rate, double frequency, double q, double gainFactor) noexcept;

        /** Second-order Butterworth low- and high-pass. */
        static Design lowPass (double rate, double frequency) noexcept;
        static Design highPass (double rate, double frequency) noexcept;
    };

    /** numSections: 1 to 4; every section starts as a bypassed pass-through, zero state. */
    explicit StereoBiquadCascade (int numSections, Kernels = Kernels::best);

    /** Sets a section's design and takes it out of bypass; its state stays. */
    void setDesign (int section, const Design&) noexcept;

    /** Bypasses a section (or takes it back): it passes its input through and its state
        stays as it is.
    */
    void setBypassed (int section, bool shouldBeBypassed) noexcept;

    bool isBypassed (int section) const noexcept            { return bypassed[section]; }

    /** Clears every filter's state; the designs stay. */
    void reset() noexcept;

    /** Filters a block in place: left always, right when not null. */
    void process (float* left, float* right, int numSamples) noexcept;

    /** Like process over the samples as the effects take them (EffectHelpers::sanitised:
        a NaN as 0, the rest within ±maxInputMagnitude) plus the offset (say the denormal
        guard): the same output as sanitising the samples and adding the offset to them
        beforehand, without a pass of its own over them. The steps check each sample as
        they read it; from the first that needs sanitising on, the block's samples not yet
        read are sanitised in place before they are (those read before it are left as they
        are by sanitising). A real signal's block is only read.
    */
    void processSanitisingAddingOffset (float* left, float* right, int numSamples, float offset) noexcept;

    /** True when the steps run with fused multiply-adds. */
    bool usesFusedSteps() const noexcept                    { return withFma; }

    /** A section's coefficients as the steps use them. The steps' states are the
        integrators' states in the output's terms: each scaled by its weight in the
        output (or, where one weighs nothing, mixed with the other so that they sum to
        it), so that one step over the state (s1, s2) and the input x gives
        y = direct x + (s1 + s2), and each state i takes feedbacki1 s1 + feedbacki2 s2
        + inputi x. A pair of steps over x then x' from the same state: the first output
        as a single step's, the second direct x' + pairFirstMix x + pairStateMix1 s1
        + pairStateMix2 s2, and each state i takes pairFeedbacki1 s1 + pairFeedbacki2 s2
        + pairInputi x + inputi x'.
    */
    enum Coefficient { direct, feedback11, feedback12, feedback21, feedback22, input1, input2,
                       pairFirstMix, pairStateMix1, pairStateMix2, pairFeedback11, pairFeedback12, pairFeedback21,
                       pairFeedback22, pairInput1, pairInput2, numCoefficients };

    std::array<float, numCoefficients> getCoefficients (int section) const noexcept;

    /** A filter's state as the steps keep it (in the output's terms), for tests. */
    std::array<float, 2> getState (int section, int channel) const noexcept;

    /** The magnitudes below which a section's two states are set to zero after a block:
        the steps' measure of an integrator's state of 1e-8, as its tail dies away.
    */
    std::array<float, 2> getSilentStates (int section) const noexcept;

private:
    // Lane l = 2 × section + channel; lanes of a section past numSections are pass-throughs.
    // The steps run on arrays of this layout: the members, or where sections are bypassed,
    // copies holding the others' lanes from lane 0 on.
    static constexpr int numLanes = 2 * maxSections;

    // Per register of four lanes, each coefficient of each lane: one base address.
    alignas (16) float coefficients[numLanes / 4][numCoefficients][4];

    float& coefficient (int k, int lane) noexcept          { return coefficients[lane / 4][k][lane % 4]; }
    alignas (16) float s1[numLanes], s2[numLanes];
    float designed[maxSections][numCoefficients];

    // Each section's map from the integrators' states to the steps' ones (row-major 2 × 2;
    // all zero while the integrators do not reach the output).
    double toSteps[maxSections][4];
    alignas (16) float silent1[numLanes], silent2[numLanes];
    bool bypassed[maxSections];
    const int numSections;
    const bool withFma;

    void updateLaneCoefficients (int section) noexcept;

    // cleaning: the samples are taken sanitised, plus the offset.
    template <bool cleaning>
    void processBlock (float* left, float* right, int numSamples, float offset) noexcept;

    template <int sections, bool cleaning>
    void processLanes (const float* laneCoefficients, float* laneStates1, float* laneStates2,
                          float* left, float* right, int numSamples, float offset) noexcept;

    template <int sections, bool cleaning>
    void processLanesWithFma (const float* laneCoefficients, float* laneStates1, float* laneStates2,
                                 float* left, float* right, int numSamples, float offset) noexcept;

    template <int sections, bool cleaning>
    void processSections (const float* laneCoefficients, float* laneStates1, float* laneStates2,
                             float* left, float* right, int numSamples, float offset) noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StereoBiquadCascade)
};

} // namespace quorvelle_engine
