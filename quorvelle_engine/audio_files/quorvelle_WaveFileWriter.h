// Writes the WAV files of renders: float channels converted straight into the file's samples.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle_engine
{

/** Writes a WAV file of one or two channels of 8-, 16- or 24-bit integers or 32-bit floats,
    without metadata: byte for byte the file that juce::WavAudioFormat's writer makes of the
    same float samples through juce::AudioFormatWriter::writeFromFloatArrays (its header,
    its rounding of floats to integers, its pad byte after an odd number of bytes), for a
    file of less than 4 GiB of samples, which that writer would turn into an RF64 file.

    Its writer converts floats to 32-bit integers and then those into the file's samples,
    and the stream copies them once more into its buffer. This one converts the float
    channels into the file's interleaved samples in one pass, several samples at a time,
    and hands the stream writes of up to framesPerWrite frames, which a buffered stream
    passes straight to the file.
*/
class WaveFileWriter
{
public:
    /** True when this writer writes what the format's own writer would for these
        parameters: the format is juce::WavAudioFormat itself, with one or two channels,
        8, 16, 24 or 32 bits, no metadata, and at most maxFrames frames (their samples
        under 4 GiB).
    */
    static bool canWrite (const juce::AudioFormat&, int numChannels, int bitsPerSample,
                          const juce::StringPairArray& metadata, juce::int64 maxFrames);

    /** Takes the stream and writes the header at its position. The parameters must be
        ones that canWrite accepts.
    */
    WaveFileWriter (std::unique_ptr<juce::OutputStream>, double sampleRate, int numChannels, int bitsPerSample);

    /** Writes the pad byte after an odd number of bytes and the header with the final
        length, then deletes the stream, which writes what it buffered.
    */
    ~WaveFileWriter();

    /** Appends the first numFrames samples of each of the writer's channels. False when the
        stream took them not; then the header is written once more, as the format's writer
        does to leave a readable file, and every later call fails.
    */
    bool write (const float* const* channels, int numFrames);

    /** The 32-bit integers that juce::AudioFormatWriter::writeFromFloatArrays hands an
        integer format's writer: -1 and below as the lowest integer, 1 and above as the
        highest, the rest x × (2^31 - 1) in double, rounded to the nearest (ties to even).
    */
    static void floatsToWriterIntegers (int* dest, const float* source, int num) noexcept;

    /** The most frames that one write to the stream holds. */
    static constexpr int framesPerWrite = 16384;

private:
    std::unique_ptr<juce::OutputStream> output;
    const double sampleRate;
    const int numChannels, bitsPerSample, bytesPerFrame;
    juce::int64 headerPosition = 0;
    juce::uint64 bytesWritten = 0;
    juce::HeapBlock<char> converted;   // up to framesPerWrite frames, with room for a 16-byte store past them
    bool writeFailed = false;

    void writeHeader();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveFileWriter)
};

} // namespace quorvelle_engine
