// The decibel conversions shared by the effects' gains and meters.
#pragma once

#include "quorvelle_LevelMeasurer.h"

namespace quorvelle
{

/** A decibel level as a linear factor; 0 at -100 dB and below. */
inline float decibelsToGain (float dB) noexcept
{
    return dB <= -100.0f ? 0.0f : std::pow (10.0f, dB * 0.05f);
}

/** The peak of a block in decibels, never below -100. */
inline float peakDecibels (const juce::AudioBuffer<float>& b, int channel, int numSamples) noexcept
{
    const auto peak = b.hasBeenCleared() ? 0.0f : b.getMagnitude (channel, 0, numSamples);
    return juce::jmax (-100.0f, juce::Decibels::gainToDecibels (peak, -100.0f));
}

/** Gives each of the first numChannels channels' block peak to its measurer, channel c to
    measurers[c].
*/
inline void addPeakLevels (LevelMeasurer* measurers, const juce::AudioBuffer<float>& b, int numChannels, int numSamples) noexcept
{
    for (int ch = 0; ch < numChannels; ++ch)
        measurers[ch].addLevel (peakDecibels (b, ch, numSamples));
}

} // namespace quorvelle
