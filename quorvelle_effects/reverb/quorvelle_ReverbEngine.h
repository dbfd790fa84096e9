// The reverb's signal engine: band-limited input, early reflections, predelay, input
// diffusion and a cross-coupled tank, all in fixed buffers.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle
{

//==============================================================================
/** The capacity of every delay buffer of the engine, in samples. */
inline constexpr int reverbBufferLength = 96000;

/** A circular buffer read at its position and at up to six taps that move with it. */
template <int NumTaps>
struct ReverbLine
{
    std::array<float, (size_t) reverbBufferLength> samples {};
    int position = 0;
    std::array<int, (size_t) (NumTaps > 0 ? NumTaps : 1)> taps {};
    int length = 0;

    /** Empties the buffer and places the position at 0 and each tap offsets[i] ahead. */
    void clear (int newLength, const int* offsets = nullptr) noexcept
    {
        std::fill (samples.begin(), samples.end(), 0.0f);
        position = 0;
        length = juce::jlimit (0, reverbBufferLength, newLength);

        for (int i = 0; i < NumTaps; ++i)
            taps[(size_t) i] = offsets != nullptr ? offsets[i] : 0;
    }

    /** Moves the position and the taps on by one, wrapping at the length (a length of 0
        acts as one sample).
    */
    void advance() noexcept
    {
        if (++position >= length)
            position = 0;

        for (int i = 0; i < NumTaps; ++i)
        {
            auto& t = taps[(size_t) i];

            if (++t >= length)
                t = 0;
        }
    }

    float tap (int i) const noexcept
    {
        const int t = taps[(size_t) i];
        return juce::isPositiveAndBelow (t, reverbBufferLength) ? samples[(size_t) t] : 0.0f;
    }
};

/** A Schroeder all-pass: out = s - c x; stored x + c out. */
template <int NumTaps>
struct ReverbAllPass  : public ReverbLine<NumTaps>
{
    float coefficient = 0.0f;

    float process (float x) noexcept
    {
        const float s = this->samples[(size_t) this->position];
        const float out = s - coefficient * x;
        this->samples[(size_t) this->position] = x + coefficient * out;
        this->advance();
        return out;
    }
};

/** A plain delay of its length. */
template <int NumTaps>
struct ReverbDelayLine  : public ReverbLine<NumTaps>
{
    float process (float x) noexcept
    {
        const float out = this->samples[(size_t) this->position];
        this->samples[(size_t) this->position] = x;
        this->advance();
        return out;
    }
};

/** A Chamberlin state-variable low-pass run four times per sample. */
struct ReverbLowPass
{
    float filterRate = 176400.0f, cutoff = 1000.0f, q = 2.0f, f = 0.0f;
    float low = 0, high = 0, band = 0, notch = 0;

    ReverbLowPass()                                { updateCoefficient(); }

    /** f = 2 sin (pi cutoff / rate), held at 0.8 at most so that the filter stays stable. */
    void updateCoefficient() noexcept
    {
        f = juce::jmin (0.8f, 2.0f * std::sin (juce::MathConstants<float>::pi * cutoff / filterRate));
    }

    float process (float x) noexcept
    {
        for (int i = 0; i < 4; ++i)
        {
            low = (float) ((double) (f * band) + 1.0e-25) + low;
            high = x - low - q * band;
            band = band + f * high;
        }

        notch = high + low;
        return low;
    }
};

/** A value moved by a fixed step per sample toward its target over a block. */
struct ReverbRamp
{
    float current = 0, target = 0, step = 0;

    void start (float newTarget, float inverseLength) noexcept
    {
        target = newTarget;
        step = (target - current) * inverseLength;
    }

    float next() noexcept           { current += step; return current; }
};

//==============================================================================
/** The engine, about 5.8 MB of fixed buffers: never allocates. Settings are written by
    the owner before process; process works in place or from inputs to outputs.
*/
class ReverbEngine
{
public:
    ReverbEngine();

    /** Clears lines and filter states and recomputes every length and tap. */
    void reset() noexcept;

    /** Clears the two cross-feedback values as well (after a state that was not finite). */
    void clearFeedback() noexcept     { crossIntoLeft = crossIntoRight = 0.0f; }

    /** Takes the size value (0 to 1); an unchanged size does nothing, a new one clears
        and re-sizes the tank only.
    */
    void setSize (float sizeValue) noexcept;

    void process (const float* inL, const float* inR, float* outL, float* outR, int n) noexcept;

    // Settings, written by the owner.
    float sampleRate = 44100.0f;
    float oneMinusDamping = 1.0f, density = 0.5f, secondAllPassCoefficient = 0.25f, bandwidth = 1.0f,
          predelay = 0.0f, decay = 0.5f, gain = 1.0f, mix = 0.0f, earlyLate = 0.0f, sizeFactor = 1.0f;
    int refreshInterval = 44;

    /** Whether a value that is not finite got into the tank or the filters (the owner
        then resets the engine).
    */
    bool hasNonFiniteState() const noexcept
    {
        bool finite = std::isfinite (crossIntoLeft) && std::isfinite (crossIntoRight);

        for (auto& lp : lowPasses)
            finite = finite && std::isfinite (lp.low) && std::isfinite (lp.band);

        return ! finite;
    }

    /** The feedback gain the last sample used. */
    float getFeedbackGain() const noexcept            { return feedback.current; }
    float getDensityCoefficient() const noexcept      { return densityCoefficient.current; }
    const ReverbLowPass& getDampingLowPass() const    { return lowPasses[2]; }
    const ReverbLowPass& getBandwidthLowPass() const  { return lowPasses[0]; }

private:
    void setTankLengths() noexcept;

    ReverbAllPass<0> inputAllPasses[4];
    ReverbAllPass<3> tankAllPasses[4];          // left 1, left 2, right 1, right 2
    ReverbLowPass lowPasses[4];                 // bandwidth left, right, damping left, right
    ReverbDelayLine<0> predelayLine;
    ReverbDelayLine<3> tankDelays[4];           // left 1, left 2, right 1, right 2
    ReverbDelayLine<6> earlyTaps[2];

    ReverbRamp mixRamp, earlyLateRamp, bandwidthCutoff, dampingCutoff;
    ReverbRamp predelaySamples, densityCoefficient, feedback;
    float crossIntoRight = 0, crossIntoLeft = 0;
    int refreshCounter = 0;
};

} // namespace quorvelle
