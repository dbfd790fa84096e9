// Keeps samples that are not numbers, and infinities, out of an effect's signal path.
#pragma once

#include "quorvelle_BlockLevels.h"

namespace quorvelle
{

/** Replaces every NaN or infinite sample among the first n samples of channels 0 to
    numChannels - 1 by 0. Denormals are left to juce::ScopedNoDenormals, which the effects
    hold while they process. Audio thread; no allocation.
*/
inline void replaceNonFiniteSamples (juce::AudioBuffer<float>& buffer, int numChannels, int n) noexcept
{
    if (buffer.hasBeenCleared())
        return;

    for (int ch = 0; ch < juce::jmin (numChannels, buffer.getNumChannels()); ++ch)
        flushNonFinite (buffer.getWritePointer (ch), n);
}

} // namespace quorvelle
