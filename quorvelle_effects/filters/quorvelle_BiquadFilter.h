// A second-order filter section with a linear coefficient glide, and its shape designer.
#pragma once

#include "quorvelle_FilterBase.h"
#include "quorvelle_BiquadBlockForm.h"

namespace quorvelle
{

//==============================================================================
/** One biquad in transposed direct form II. Every operation takes the filter's own
    recursive lock, so the audio thread may process while the message thread sets
    coefficients or asks for the response. Silent until coefficients are first set.
*/
class BiquadFilter  : public FilterBase
{
public:
    /** b0, b1, b2, a1, a2, already divided by a0:
        y = b0 x + b1 x-1 + b2 x-2 - a1 y-1 - a2 y-2.
    */
    struct Coefficients
    {
        float b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;

        bool operator== (const Coefficients& o) const noexcept
        {
            return b0 == o.b0 && b1 == o.b1 && b2 == o.b2 && a1 == o.a1 && a2 == o.a2;
        }
    };

    /** The coefficients of a band of the shape (a FilterShape) at the frequency (held
        between 10 Hz and half the sample rate), Q and gain in dB (which only the peak and
        the shelves use). A shape outside 0..6 gives all zeros.
    */
    static Coefficients calculateCoefficients (double sampleRate, double frequency, double q,
                                               float gainDb, int shape) noexcept;

    /** Sets the target; the very first set (or the first after rampSamplesRemaining was
        made -1) also becomes current at once. Starts a glide of rampLengthSamples.
    */
    void setCoefficients (const Coefficients&) noexcept;

    /** Filters with the target coefficients. */
    void process (float* samples, int count) override;

    /** Glides the current coefficients to the target over the remaining glide samples,
        then filters the rest of the block like process.
    */
    void processWithRamp (float* samples, int count) override;

    /** (|H|, 0) of the target coefficients at the normalised frequency. */
    std::complex<double> getResponse (double normalisedFrequency) override;

    Coefficients getTarget() const      { const juce::ScopedLock sl (lock); return target; }
    Coefficients getCurrent() const     { const juce::ScopedLock sl (lock); return current; }

    /** Runs one channel (or two, when right is given) through filters in series, as
        processWithRamp on each filter in turn would, with each filter's counterpart for
        the right channel in rightFilters. Without a glide left in any of them, the
        filters take each sample in turn, so that their recursions overlap, and a filter
        whose state a sample out of range made non-finite starts again from 0 (as after
        resetStateIfNotFinite). Where the processor has AVX2 and FMA, two channels go
        through the filters' block forms four samples at a time (within a few units in the
        last place of the recursion).
    */
    static void processSeries (BiquadFilter* const* leftFilters, BiquadFilter* const* rightFilters,
                               int numFilters, float* left, float* right, int count);

    /** Clears z1 and z2 when a sample that was not finite got into them. */
    void resetStateIfNotFinite() noexcept;

private:
    juce::CriticalSection lock;
    float z1 = 0, z2 = 0;
    Coefficients target, current;

    // The block form of the target, worked out again when the target changes.
    BiquadBlockForm blockForm;
    Coefficients blockFormTarget;
    bool blockFormReady = false;

    const BiquadBlockForm& getBlockForm() noexcept;
};

} // namespace quorvelle
