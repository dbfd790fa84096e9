// A per-sample linear ramp toward a target, for the gains and mixes of the effects.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle
{

/** Moves linearly to a new target over a fixed number of samples. Real-time safe. */
class LinearRampedValue
{
public:
    /** The ramp length becomes floor(rate x seconds); the value jumps to its target. */
    void reset (double sampleRate, double seconds) noexcept
    {
        stepsToTarget = (int) std::floor ((float) sampleRate * seconds);
        current = target;
        countdown = 0;
    }

    /** Starts a ramp to v when v differs from the target. */
    void setTargetValue (float v) noexcept
    {
        if (v == target)
            return;

        target = v;
        countdown = stepsToTarget;

        if (countdown <= 0)
            current = target;
        else
            step = (target - current) / (float) countdown;
    }

    float getNextValue() noexcept
    {
        if (countdown <= 0)
            return target;

        --countdown;
        current += step;
        return current;
    }

    float getTargetValue() const noexcept     { return target; }
    bool isRamping() const noexcept           { return countdown > 0; }

    /** The value reached: the target once the ramp is over. */
    float getCurrentValue() const noexcept    { return countdown > 0 ? current : target; }

    /** The value the next getNextValue returns, without advancing. */
    float peekNextValue() const noexcept      { return countdown > 0 ? current + step : target; }

    /** Steps left in the running ramp, and the change per step. */
    int getRemainingSteps() const noexcept    { return countdown; }
    float getStep() const noexcept            { return step; }

    /** Advances by up to n steps at once. */
    void skip (int n) noexcept
    {
        const int k = juce::jmin (juce::jmax (0, n), countdown);
        countdown -= k;
        current += (float) k * step;
    }

    /** Scales the first n samples of every channel: the ramp while it runs, then the
        constant value (1 leaves the samples alone, 0 clears them). A buffer marked clear
        is left alone.
    */
    void applyGain (juce::AudioBuffer<float>& buffer, int n) noexcept
    {
        if (buffer.hasBeenCleared())
            return;

        int k = 0;

        if (countdown > 0)
        {
            k = juce::jmin (n, countdown);

            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                buffer.applyGainRamp (ch, 0, k, current, current + (float) k * step);

            countdown -= k;
            current += (float) k * step;
        }

        if (k >= n)
            return;

        const float g = countdown == 0 ? target : current;

        if (g == 1.0f)
            return;

        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        {
            if (g == 0.0f)
                juce::FloatVectorOperations::clear (buffer.getWritePointer (ch, k), n - k);
            else
                juce::FloatVectorOperations::multiply (buffer.getWritePointer (ch, k), g, n - k);
        }
    }

private:
    float current = 0, target = 0, step = 0;
    int countdown = 0, stepsToTarget = 0;
};

} // namespace quorvelle
