// Block peaks for the effects' meters, and the clean-up of samples that are not finite.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle
{

/** The largest finite magnitude of the first n samples of a buffer's channel, in dB and not
    below -100; -100 for silence, a missing channel or a buffer marked clear (not scanned).
    Non-finite samples do not count, so a bad sample cannot hold a meter at infinity.
*/
float finitePeakDecibels (const juce::AudioBuffer<float>& buffer, int channel, int n) noexcept;

/** A peak magnitude in dB, not below -100 (and -100 for 0). */
float peakToDecibels (float peak) noexcept;

/** Replaces every non-finite sample by 0; true when there was one. */
bool flushNonFinite (float* samples, int n) noexcept;

/** flushNonFinite and then the peak of the samples in dB (not below -100), in one pass:
    what flushNonFinite followed by finitePeakDecibels of the samples gives.
*/
float flushNonFiniteAndGetPeakDecibels (float* samples, int n) noexcept;

} // namespace quorvelle
