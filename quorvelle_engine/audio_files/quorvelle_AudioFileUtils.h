#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle_engine
{

/** Whole-file operations on audio files. Readers are made through the engine's reading
    formats. Callers release a destination from the caches before writing it.
*/
namespace AudioFileUtils
{
    /** Copies a time range (seconds of the source) into a new file of the kind its name
        says; the number of samples written, or -1 when the range is empty, the source
        cannot be read or the copy fails. The whole of a file copied to the same
        extension is copied byte for byte.
    */
    juce::int64 copySectionToNewFile (const juce::File& source, const juce::File& destination,
                                      juce::Range<double> timeRange);

    /** Patches the time reference of the "bext" chunk of an existing WAV file in place;
        a file without such a chunk in its first 2048 bytes is left as it is.
    */
    void setBWAVTimeReference (const juce::File&, juce::int64 timeReference);
}

} // namespace quorvelle_engine
