// The effect filter band interface, the band shapes and a band's design inputs.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>
#include <complex>

namespace quorvelle
{

//==============================================================================
/** One filter band: filters one channel of float samples in place and reports its
    response at a frequency given as a fraction of the sample rate.
*/
class FilterBase
{
public:
    virtual ~FilterBase() = default;

    /** Filters count samples in place. */
    virtual void process (float* samples, int count) = 0;

    /** The same, applying any coefficient glide in progress; the processors call this. */
    virtual void processWithRamp (float* samples, int count) = 0;

    /** The response at frequency / sample rate; callers take its modulus. */
    virtual std::complex<double> getResponse (double normalisedFrequency) = 0;

    /** Sets the glide length and makes the next coefficients apply at once, as an owner
        does when it prepares for a sample rate.
    */
    void prepareRamp (int lengthSamples) noexcept
    {
        rampLengthSamples = lengthSamples;
        rampSamplesRemaining = -1;
    }

    /** Samples left in the running coefficient glide; -1 when no coefficients were set. */
    int rampSamplesRemaining = -1;

    /** The glide length in samples, set by the owner; 0 applies new coefficients at once. */
    int rampLengthSamples = 0;
};

//==============================================================================
/** The band shapes as stored in parameters and settings. */
enum FilterShape
{
    lowPass = 0,
    lowShelf = 1,
    peakNotch = 2,
    bandPass = 3,
    bandStop = 4,
    highShelf = 5,
    highPass = 6
};

/** The display names of the shapes, in shape order. */
inline juce::StringArray getFilterShapeNames()
{
    return { "Low Pass", "Low Shelf", "Peak Notch", "Band Pass", "Band Stop", "High Shelf", "High Pass" };
}

//==============================================================================
/** One band's design inputs; compared field by field to find changes. */
struct FilterSettings
{
    double sampleRate = 44100.0;
    double frequency = 0.0;     ///< Hz
    double q = 1.0;
    float gain = 1.0f;          ///< dB
    int shape = 0;              ///< a FilterShape
    int slope = 1;
    int state = 0;              ///< 1 puts the band in the signal path

    bool operator== (const FilterSettings& o) const noexcept
    {
        return sampleRate == o.sampleRate && frequency == o.frequency && q == o.q && gain == o.gain
            && shape == o.shape && slope == o.slope && state == o.state;
    }

    bool operator!= (const FilterSettings& o) const noexcept    { return ! operator== (o); }
};

} // namespace quorvelle
