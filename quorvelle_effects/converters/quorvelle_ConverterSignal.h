// What the two converters do to every block: inputs that are not finite taken as 0 while
// they are metered, and a gain that never carries a sample beyond the float's range.
#pragma once

#include "../framework/quorvelle_BlockLevels.h"
#include "../framework/quorvelle_LevelMeasurer.h"
#include "../framework/quorvelle_LinearRampedValue.h"

namespace quorvelle
{

/** Replaces the samples that are not finite in the first n samples of channels 0 to
    numChannels - 1 by 0 and gives channel c's peak to measurers[c]; a buffer marked clear
    is left alone and metered as silence. Audio thread.
*/
inline void flushAndMeterInputs (LevelMeasurer* measurers, juce::AudioBuffer<float>& buffer, int numChannels, int n) noexcept
{
    for (int ch = 0; ch < numChannels; ++ch)
        measurers[ch].addLevel (buffer.hasBeenCleared() ? -100.0f
                                                        : flushNonFiniteAndGetPeakDecibels (buffer.getWritePointer (ch), n));
}

/** The gain's applyGain, after which a block of finite samples is still finite: what a
    gain above 1 carries beyond the float's range is held at the range's end. Audio thread.
*/
inline void applyGainWithinFloatRange (LinearRampedValue& gain, juce::AudioBuffer<float>& buffer, int n) noexcept
{
    const bool mayGrow = juce::jmax (gain.getCurrentValue(), gain.getTargetValue()) > 1.0f;
    gain.applyGain (buffer, n);

    if (! mayGrow || buffer.hasBeenCleared())
        return;

    constexpr float limit = std::numeric_limits<float>::max();

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        auto* samples = buffer.getWritePointer (ch);
        juce::FloatVectorOperations::clip (samples, samples, -limit, limit, n);
    }
}

} // namespace quorvelle
