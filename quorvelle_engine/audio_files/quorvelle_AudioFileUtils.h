#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle_engine
{

/** Operations on whole audio files: the non-silent part of a file, copies of a time
    range, reversed copies, Broadcast WAV metadata and new writers. Each one reports
    failure only through its result and shows no message.
*/
namespace AudioFileUtils
{
    /** The first and the last sample position (inclusive) at which any channel is louder
        than the threshold; (0, 0) when nothing is, or when the file cannot be read.
        The level compared is twice the threshold's gain.
    */
    juce::Range<juce::int64> getNonSilentRange (const juce::File&, float thresholdDb);

    /** Copies the time range (in seconds) of the source into a new file; the number of
        samples written, or -1. A whole file copied to the same extension is copied byte
        for byte; anything else goes through the destination's format with the source's
        rate, channels, bit depth and metadata. An existing destination is replaced.
    */
    juce::int64 copySectionToNewFile (const juce::File& source, const juce::File& destination,
                                      juce::Range<double> timeRange);

    /** Writes the source backwards into a file of the destination format: a WAV file
        (at least 16 bits) when no format is given; in another format at the source's bit
        depth when the format offers it (else the nearest it offers), with the quality
        option of that index for a compressed format; a caller that needs another bit depth
        names it (one the destination format offers). A compressed source is first decoded
        into a temporary WAV file when allowed. Progress goes from 0 to 1 as blocks are
        written; a stop request of the job (when given) ends the work with failure,
        leaving whatever was written: callers write to a temporary file and use it only
        on success.
    */
    bool reverse (const juce::File& source, const juce::File& destination, std::atomic<float>& progress,
                  juce::ThreadPoolJob* jobToCheck, bool canDecodeCompressed,
                  juce::AudioFormat* destinationFormat = nullptr, int qualityIndex = 0, int bitsPerSample = 0);

    /** Fills in the Broadcast WAV keys that the WAV writer turns into a "bext" chunk,
        with this program as originator, the current date and time and the time reference.
    */
    void createBWAVMetadata (juce::StringPairArray& metadata, juce::int64 timeReference);

    /** Rewrites the time reference of an existing WAV file's "bext" chunk (found in its
        first 2048 bytes) in place; a file without one is left as it is.
    */
    void setBWAVTimeReference (const juce::File&, juce::int64 timeReference);

    /** A writer from the first writing format that handles the file, or null. An existing
        file is replaced. It neither creates the folder nor releases the file in the caches.
    */
    std::unique_ptr<juce::AudioFormatWriter> createWriterFor (const juce::File&, int numChannels, int bitsPerSample,
                                                              const juce::StringPairArray& metadata, double sampleRate);

    /** Writes float channels through the writer: the same file as
        juce::AudioFormatWriter::writeFromFloatArrays writes (the same rounding to
        integers, -1 and below as the lowest integer, 1 and above as the highest), with
        the conversion done several samples at a time into scratch, which grows once to
        what it needs instead of being allocated at every call.
    */
    bool writeFloatArrays (juce::AudioFormatWriter&, const float* const* channels, int numChannels, int numSamples,
                           std::vector<int>& scratch);
}

} // namespace quorvelle_engine
