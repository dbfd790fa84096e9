#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

/** Makes the target's folder when needed and replaces the target's content through the
    engine's FileReplacement: every byte is checked before the new file takes the old
    one's place. On any failure the previous file stays as it was and false is returned.
*/
bool replaceFileContentSafely (const juce::File& target, const void* data, size_t numBytes);

inline bool replaceFileContentSafely (const juce::File& target, const juce::MemoryBlock& block)
{
    return replaceFileContentSafely (target, block.getData(), block.getSize());
}
