#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

/** Writes the data to a temporary file beside the target, checks that every byte
    reached it, and only then moves it over the target. On any failure the previous
    file stays as it was and false is returned.
*/
bool replaceFileContentSafely (const juce::File& target, const void* data, size_t numBytes);

inline bool replaceFileContentSafely (const juce::File& target, const juce::MemoryBlock& block)
{
    return replaceFileContentSafely (target, block.getData(), block.getSize());
}
