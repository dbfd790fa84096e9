// The compressor's sidechain filter: a second-order section whose coefficients glide, and
// the coefficients of its eight shapes.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle
{

/** A biquad in transposed direct form II with normalised coefficients (a0 = 1) that glide
    linearly to new ones over a set number of samples. Written and run on the audio thread.
*/
class SidechainFilter
{
public:
    struct Coefficients
    {
        float b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    };

    /** The shapes of the compressor's filterShape parameter. */
    enum Shape { lowPass = 0, lowShelf, peak, bandPass, bandStop, highShelf, highPass, none };

    /** The coefficients of a shape at a frequency (limited to 10 Hz .. half the rate), Q and
        gain in dB. Shape 7 (or any other number) gives all zeros.
    */
    static Coefficients calculate (int shape, double sampleRate, double frequency, double q, float gainDb) noexcept;

    /** Sets the glide length; the next coefficients then take effect at once. */
    void setGlideLength (int samples) noexcept     { glideLength = samples; remaining = -1; }

    /** New target coefficients: at once when no coefficients were set since the glide
        length, else gliding over the glide length.
    */
    void setCoefficients (const Coefficients&) noexcept;

    /** Filters the samples in place. A state that is no longer finite restarts at rest. */
    void process (float* samples, int n) noexcept;

    Coefficients getTarget() const noexcept        { return target; }

private:
    Coefficients target, current;
    int remaining = -1, glideLength = 0;
    float s1 = 0, s2 = 0;
};

} // namespace quorvelle
