// Block peaks for the meters and the clean-up of non-finite samples.
#include "quorvelle_BlockLevels.h"

namespace quorvelle
{

float finitePeakDecibels (const juce::AudioBuffer<float>& buffer, int channel, int n) noexcept
{
    if (buffer.hasBeenCleared() || channel >= buffer.getNumChannels() || n <= 0)
        return -100.0f;

    const auto* s = buffer.getReadPointer (channel);
    float peak = 0.0f;

    for (int i = 0; i < n; ++i)
    {
        const float a = std::abs (s[i]);

        if (a > peak && a <= std::numeric_limits<float>::max())
            peak = a;
    }

    return peak > 0.0f ? juce::jmax (-100.0f, 20.0f * std::log10 (peak)) : -100.0f;
}

bool flushNonFinite (float* samples, int n) noexcept
{
    bool found = false;

    for (int i = 0; i < n; ++i)
        if (! std::isfinite (samples[i]))
        {
            samples[i] = 0.0f;
            found = true;
        }

    return found;
}

} // namespace quorvelle
