// Up to four second-order filter sections in series on one or two channels, run on every
// section and both channels at once: the filtering core of the equaliser and the low/high-pass.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle_engine
{

//==============================================================================
/** A chain of biquads (normalised, a0 = 1) in direct form I on the left and right channel
    of a block, in single precision.

    One filter step is a handful of vector operations: the eight filters (four sections,
    two channels) are lanes of two SSE registers. Each section works two samples behind
    the one before it, so that no section waits for the output of the section before it
    in the same step, and a step costs the latency of one multiply and one subtract.

    A bypassed section passes its input through unchanged and keeps its state, so that it
    goes on from there when it is taken into use again. A block with one channel leaves
    the state of the right-channel filters as it was.

    Where the processor has AVX the steps run in its three-operand form of the same SSE
    operations (far fewer register copies, the same bits); the x86-64 baseline form runs
    everywhere else.

    Real-time safe; not thread safe: the owner keeps design and processing apart.
*/
class StereoBiquadCascade
{
public:
    static constexpr int maxSections = 4;

    /** Which form of the steps runs: the processor's best, or the baseline one. */
    enum class Kernels { best, baseline };

    /** numSections: 1 to 4; every section starts as a bypassed pass-through, zero state. */
    explicit StereoBiquadCascade (int numSections, Kernels = Kernels::best);

    /** Sets a section's coefficients (b0, b1, b2, a1, a2 of the juce coefficient set) and
        takes it out of bypass.
    */
    void setCoefficients (int section, const juce::IIRCoefficients&) noexcept;

    /** Bypasses a section (or takes it back): it passes its input through and its state
        stays as it is.
    */
    void setBypassed (int section, bool shouldBeBypassed) noexcept;

    bool isBypassed (int section) const noexcept            { return bypassed[section]; }

    /** Clears every filter's state; the coefficients stay. */
    void reset() noexcept;

    /** Filters a block in place: left always, right when not null. */
    void process (float* left, float* right, int numSamples) noexcept;

    /** Like process over the samples plus the offset (say the denormal guard), added as
        they are read: the same output as adding it to them beforehand.
    */
    void processAddingOffset (float* left, float* right, int numSamples, float offset) noexcept;

    /** A filter's state (x[n-1], x[n-2], y[n-1], y[n-2]), for tests. */
    std::array<float, 4> getState (int section, int channel) const noexcept;

private:
    // Lane l = 2 × section + channel; lanes of a section past numSections are pass-throughs.
    static constexpr int numLanes = 2 * maxSections;

    // Per register of four lanes, b0, b1, b2, a1, a2 of each lane: one base address.
    enum { b0, b1, b2, a1, a2 };
    alignas (16) float coefficients[numLanes / 4][5][4];

    float& coefficient (int k, int lane) noexcept          { return coefficients[lane / 4][k][lane % 4]; }
    alignas (16) float x1[numLanes], x2[numLanes], y1[numLanes], y2[numLanes];
    alignas (16) float designed[maxSections][5];
    bool bypassed[maxSections];
    const int numSections;
    const bool withAvx;

    void updateLaneCoefficients (int section) noexcept;

    template <bool withOffset>
    void processBlock (float* left, float* right, int numSamples, float offset) noexcept;

    template <int sections, bool withOffset>
    void processLanes (float* left, float* right, int numSamples, float offset) noexcept;

    template <int sections, bool withOffset>
    void processLanesWithAvx (float* left, float* right, int numSamples, float offset) noexcept;

    template <int sections, bool withOffset>
    void processSections (float* left, float* right, int numSamples, float offset) noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StereoBiquadCascade)
};

} // namespace quorvelle_engine
