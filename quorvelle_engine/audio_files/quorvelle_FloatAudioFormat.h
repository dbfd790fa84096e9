#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle_engine
{

/** The engine's own raw audio format, used for track freeze files (".freeze") and for
    renders written with the extension ".qvlaudio".

    Layout, all numbers little-endian:
      0  "QVLF" magic          4  data offset (512)      8  sample rate (Hz)
      12 length in frames     16  channels (16 bits)    18  byte order (0 = little-endian)
      20..511 zero bytes, then interleaved 32-bit float frames from the data offset.

    The fixed frame size makes the position of any frame a multiplication, so files can be
    read anywhere without decoding and memory-mapped for playback.
*/
class FloatAudioFormat  : public juce::AudioFormat
{
public:
    FloatAudioFormat();
    ~FloatAudioFormat() override;

    static constexpr int headerSize = 512;
    /** The magic, as the little-endian integer made of the bytes "QVLF". */
    static constexpr juce::int32 magic = (juce::int32) (('Q') | ('V' << 8) | ('L' << 16) | ((juce::uint32) 'F' << 24));
    static constexpr int minSampleRate = 32000, maxSampleRate = 192000, maxChannels = 16;

    bool canHandleFile (const juce::File&) override;
    juce::Array<int> getPossibleSampleRates() override;
    juce::Array<int> getPossibleBitDepths() override;
    bool canDoStereo() override;
    bool canDoMono() override;

    juce::AudioFormatReader* createReaderFor (juce::InputStream*, bool deleteStreamIfOpeningFails) override;
    juce::MemoryMappedAudioFormatReader* createMemoryMappedReader (const juce::File&) override;
    juce::MemoryMappedAudioFormatReader* createMemoryMappedReader (juce::FileInputStream*) override;

    /** Always makes a writer with 32-bit float frames, whatever depth, metadata or
        quality was asked for; the header (length 0) is written at once.
    */
    juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double sampleRate,
                                              unsigned int numChannels, int bitsPerSample,
                                              const juce::StringPairArray& metadata,
                                              int qualityOptionIndex) override;
    using juce::AudioFormat::createWriterFor;
};

//==============================================================================
/** Reads a float-format file through an input stream, which it owns.

    The header is read by the constructor. A reader whose sample rate is 0 is invalid:
    wrong magic, a truncated header, a rate outside 32000..192000, a channel count
    outside 1..16, or a data offset that lies inside the header fields or beyond the end
    of the stream. The length is limited to the frames that the stream really holds, so
    a header claiming more than the file has never makes anyone read past its end.
*/
class FloatAudioFormatReader  : public juce::AudioFormatReader
{
public:
    explicit FloatAudioFormatReader (juce::InputStream*);

    bool isValid() const noexcept       { return sampleRate > 0; }

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

    juce::int32 dataOffset = 0;
    bool bigEndian = false;
    /** The length field as the header gave it (0 when negative), before any clamping. */
    juce::int64 headerLength = 0;
};

//==============================================================================
/** Reads a float-format file from a memory map of it; the reader the audio file cache uses.
    Nothing is mapped until its user maps a section (mapEntireFile / mapSectionOfFile).
*/
class MemoryMappedFloatReader  : public juce::MemoryMappedAudioFormatReader
{
public:
    MemoryMappedFloatReader (const juce::File&, const FloatAudioFormatReader& details);

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

    void getSample (juce::int64 sampleIndex, float* result) const noexcept override;

    void readMaxLevels (juce::int64 startSampleInFile, juce::int64 numSamples,
                        juce::Range<float>* results, int numChannelsToRead) override;
    using juce::MemoryMappedAudioFormatReader::readMaxLevels;

    const bool bigEndian;
};

//==============================================================================
/** Writes a float-format file; destroying the writer completes the header's length. */
class FloatAudioFormatWriter  : public juce::AudioFormatWriter
{
public:
    FloatAudioFormatWriter (juce::OutputStream*, double sampleRate, unsigned int numChannels);
    ~FloatAudioFormatWriter() override;

    /** Appends the frames. A channel list that ends early is padded with silence so that
        every frame keeps its channel count; once the length field could no longer hold
        the frame count, further frames are refused (false).
    */
    bool write (const int** samplesToWrite, int numSamples) override;

    juce::int32 framesWritten = 0;

private:
    void writeHeader();
};

} // namespace quorvelle_engine
