/*
 * Reads and writes an uncompressed audio format: a short little-endian header, then interleaved
 * 32-bit float frames starting at an offset the header gives. The stream reader parses and checks
 * the header; the memory-mapped reader is built from such a parsed reader and takes its layout
 * from it, so the header is interpreted in one place. Both trim a request to the file's length
 * first and then share one routine that splits frames into channels. Sample values travel through
 * int buffers as raw float bits. The writer puts down a header before the first frame and rewrites
 * it on destruction, when the frame count is known.
 */
#include "quorvelle_FloatAudioFormat.h"
#include "quorvelle_AudioFileChecks.h"
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <cmath>

namespace quorvelle_engine
{

namespace
{
    const char* const floatFormatName = "Quorvelle audio file";

    // Bytes of the header fields that a reader interprets (magic to byte order).
    constexpr int headerFieldsSize = 20;

    // The stream reader's stack buffer: 5760 bytes, a multiple of every frame size 4..64.
    constexpr int chunkBufferSize = 5760;

    // Returns the bits of one sample, not a number. The copy works at an unaligned address. On a
    // little-endian machine the big-endian bytes 3F 80 00 00 load as 0x0000803F and swap to
    // 0x3F800000, which is 1.0f.
    inline juce::uint32 loadFrameValue (const char* src, bool bigEndian) noexcept
    {
        juce::uint32 v;
        std::memcpy (&v, src, sizeof (v));
        return bigEndian ? juce::ByteOrder::swap (v) : v;
    }

    /** Copies `count` interleaved frames from src into the destination channels. */
    void deinterleave (const char* src, int numFileChannels, bool bigEndian,
                       int* const* dest, int numDestChannels, int destOffset, int count) noexcept
    {
        const int frameSize = numFileChannels * 4;

        for (int ch = 0; ch < numDestChannels; ++ch)
        {
            auto* d = dest[ch];

            if (d == nullptr)
                continue;

            d += destOffset;

            if (ch >= numFileChannels)
            {
                std::memset (d, 0, sizeof (int) * (size_t) count);
                continue;
            }

            // Each channel walks the data with a stride of one frame: in a stereo file channel 1
            // reads the bytes at 4, 12, 20 and so on.
            const char* s = src + ch * 4;

            if (bigEndian)
            {
                for (int i = 0; i < count; ++i, s += frameSize)
                    d[i] = (int) loadFrameValue (s, true);
            }
            else
            {
                for (int i = 0; i < count; ++i, s += frameSize)
                    std::memcpy (d + i, s, 4);
            }
        }
    }

    /** Step 1 of both readers: clears the asked-for frames when fewer remain than were
        asked for, and returns how many frames are left to read.
    */
    int clearBeyondEnd (int* const* dest, int numDestChannels, int destOffset,
                        juce::int64 lengthInSamples, juce::int64 startSample, int numSamples) noexcept
    {
        // With 1000 frames in the file, a request for 200 from frame 900 leaves 100: all 200 are
        // cleared, 100 is returned, and the caller overwrites the first 100. A start at 1200 gives
        // -200, returned as 0.
        const auto remaining = lengthInSamples - startSample;

        if (remaining < numSamples)
        {
            // The lower limit of 0 matters because a negative count cast to size_t would become an
            // enormous size.
            for (int ch = 0; ch < numDestChannels; ++ch)
                if (dest[ch] != nullptr)
                    std::memset (dest[ch] + destOffset, 0, sizeof (int) * (size_t) juce::jmax (0, numSamples));

            return (int) juce::jmax ((juce::int64) 0, remaining);
        }

        // A zero or negative request can come back unchanged, so both callers test for that before
        // reading.
        return numSamples;
    }
}

//==============================================================================
FloatAudioFormat::FloatAudioFormat()  : juce::AudioFormat (floatFormatName, juce::StringArray (".qvlaudio")) {}
FloatAudioFormat::~FloatAudioFormat() = default;

bool FloatAudioFormat::canHandleFile (const juce::File& f)
{
    return f.hasFileExtension (".qvlaudio;.freeze");
}

juce::Array<int> FloatAudioFormat::getPossibleSampleRates()
{
    // The reader is not bound to this list: it accepts any whole rate from minSampleRate to
    // maxSampleRate.
    return { 22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000 };
}

juce::Array<int> FloatAudioFormat::getPossibleBitDepths()  { return { 32 }; }
bool FloatAudioFormat::canDoStereo()                       { return true; }
bool FloatAudioFormat::canDoMono()                         { return true; }

juce::AudioFormatReader* FloatAudioFormat::createReaderFor (juce::InputStream* in, bool deleteStreamIfOpeningFails)
{
    CRASH_TRACER;

    if (in == nullptr)
        return nullptr;

    auto r = std::make_unique<FloatAudioFormatReader> (in);

    if (r->isValid() && AudioFileChecks::findReaderProblem (*r).isEmpty())
        return r.release();

    // As the reader's destructor deletes its input, the pointer is cleared to leave the stream
    // with the caller.
    if (! deleteStreamIfOpeningFails)
        r->input = nullptr;

    return nullptr;
}

juce::MemoryMappedAudioFormatReader* FloatAudioFormat::createMemoryMappedReader (const juce::File& file)
{
    CRASH_TRACER;
    return createMemoryMappedReader (file.createInputStream().release());
}

// Owns the stream from the moment it is called: a stream that failed to open is deleted here, any
// other by the header reader when it goes out of scope.
juce::MemoryMappedAudioFormatReader* FloatAudioFormat::createMemoryMappedReader (juce::FileInputStream* fin)
{
    CRASH_TRACER;

    if (fin == nullptr)
        return nullptr;

    if (fin->failedToOpen())
    {
        delete fin;
        return nullptr;
    }

    const auto file = fin->getFile();
    FloatAudioFormatReader header (fin);   // owns and deletes the stream

    // Only valid headers with frames get a mapped reader: one whose rate or channel count
    // is unusable would have nothing sensible to deliver.
    if (! header.isValid() || header.lengthInSamples <= 0 || AudioFileChecks::findReaderProblem (header).isNotEmpty())
        return nullptr;

    // The new reader copies what it needs from header, which ends with this function. Nothing is
    // mapped yet: the caller has to map a section before samples can be read.
    return new MemoryMappedFloatReader (file, header);
}

// The unnamed arguments (bit depth, metadata and quality) are ignored; samples are written as
// 32-bit values whatever is asked for.
juce::AudioFormatWriter* FloatAudioFormat::createWriterFor (juce::OutputStream* out, double rate,
                                                            unsigned int numChannels, int,
                                                            const juce::StringPairArray&, int)
{
    CRASH_TRACER;

    if (out == nullptr)
        return nullptr;

    return new FloatAudioFormatWriter (out, rate, numChannels);
}

//==============================================================================
FloatAudioFormatReader::FloatAudioFormatReader (juce::InputStream* in)
    : juce::AudioFormatReader (in, juce::translate (floatFormatName))
{
    // Tells JUCE that the int buffers filled by this reader hold float bits and need no scaling.
    usesFloatingPointData = true;
    // Stays 0 through each early return below and is set only once the checks have passed.
    sampleRate = 0;
    bitsPerSample = 32;

    if (input == nullptr)
        return;

    const auto headerStart = input->getPosition();
    char header[headerFieldsSize] = {};

    if (input->read (header, headerFieldsSize) != headerFieldsSize)
        return;   // truncated header: invalid

    if ((juce::int32) juce::ByteOrder::littleEndianInt (header) != FloatAudioFormat::magic)
        return;

    // The header fields are little-endian even when the samples are not; the value at byte 18
    // concerns the sample data alone.
    dataOffset = (juce::int32) juce::ByteOrder::littleEndianInt (header + 4);
    const auto rate = (juce::int32) juce::ByteOrder::littleEndianInt (header + 8);
    const auto length = (juce::int32) juce::ByteOrder::littleEndianInt (header + 12);
    const auto channels = (juce::int16) juce::ByteOrder::littleEndianShort (header + 16);
    bigEndian = (juce::int16) juce::ByteOrder::littleEndianShort (header + 18) != 0;

    // A negative length counts as 0. headerLength keeps what the header claims, while
    // lengthInSamples may be cut further down to what the stream holds.
    headerLength = juce::jmax ((juce::int64) 0, (juce::int64) length);

    if (rate < FloatAudioFormat::minSampleRate || rate > FloatAudioFormat::maxSampleRate
         || channels < 1 || channels > FloatAudioFormat::maxChannels
         || dataOffset < headerFieldsSize)
        return;

    numChannels = (unsigned int) channels;
    lengthInSamples = headerLength;

    // The data may not start beyond the end of the stream, and the header may not claim
    // more frames than the stream holds after the data offset.
    const auto total = input->getTotalLength();

    // A negative total means the stream does not know its size, and then the header's length is
    // taken as it stands.
    if (total >= 0)
    {
        const auto dataStart = headerStart + dataOffset;

        if (dataStart > total)
        {
            lengthInSamples = 0;
            return;
        }

        // Whole frames only: 1004 bytes of stereo data make 1004 / 8 = 125 frames, and the 4 bytes
        // left over are ignored.
        lengthInSamples = juce::jmin (lengthInSamples, (total - dataStart) / (juce::int64) (channels * 4));
    }

    sampleRate = (double) rate;
}

bool FloatAudioFormatReader::readSamples (int* const* dest, int numDestChannels, int destOffset,
                                          juce::int64 startSample, int numSamples)
{
    numSamples = clearBeyondEnd (dest, numDestChannels, destOffset, lengthInSamples, startSample, numSamples);

    if (numSamples <= 0 || numChannels == 0)
        return true;

    const int frameSize = (int) numChannels * 4;
    input->setPosition (dataOffset + startSample * frameSize);

    char buffer[chunkBufferSize];
    // Comes out as a whole number of frames, so no frame is split between two chunks. Stereo
    // frames of 8 bytes give 720 per chunk, and a read of 1500 frames goes as 720, 720 and 60.
    const int framesPerChunk = chunkBufferSize / frameSize;

    while (numSamples > 0)
    {
        const int chunk = juce::jmin (framesPerChunk, numSamples);
        const int wanted = chunk * frameSize;
        // A failed read can return a negative count; raising it to 0 keeps the offset and size of
        // the fill below within the buffer.
        const int got = juce::jmax (0, input->read (buffer, wanted));

        // Bytes the stream did not deliver become zero, which is 0.0f in either byte order.
        if (got < wanted)
            std::memset (buffer + got, 0, (size_t) (wanted - got));

        deinterleave (buffer, (int) numChannels, bigEndian, dest, numDestChannels, destOffset, chunk);

        destOffset += chunk;
        numSamples -= chunk;
    }

    return true;
}

//==============================================================================
MemoryMappedFloatReader::MemoryMappedFloatReader (const juce::File& f, const FloatAudioFormatReader& details)
    : juce::MemoryMappedAudioFormatReader (f, details, details.dataOffset,
                                           details.lengthInSamples * (juce::int64) details.numChannels * 4,
                                           (int) details.numChannels * 4),
      bigEndian (details.bigEndian)
{
}

bool MemoryMappedFloatReader::readSamples (int* const* dest, int numDestChannels, int destOffset,
                                           juce::int64 startSample, int numSamples)
{
    // Trimming has to come before the mapping test: with all 1000 frames mapped, a request running
    // from 900 to 1100 would otherwise be refused instead of ending in silence.
    numSamples = clearBeyondEnd (dest, numDestChannels, destOffset, lengthInSamples, startSample, numSamples);

    if (numSamples <= 0)
        return true;

    const juce::Range<juce::int64> wanted (startSample, startSample + numSamples);

    // Unlike the stream reader, this one reports failure when the frames are not mapped.
    // Destination samples are then left as they were, apart from any clearing done above.
    if (map == nullptr || ! mappedSection.contains (wanted))
        return false;

    deinterleave (static_cast<const char*> (sampleToPointer (startSample)), (int) numChannels, bigEndian,
                  dest, numDestChannels, destOffset, numSamples);
    return true;
}

// Writes one float for each channel of the file, so result must have room for numChannels values.
// An index outside the mapped section gives silence.
void MemoryMappedFloatReader::getSample (juce::int64 index, float* result) const noexcept
{
    if (map == nullptr || ! mappedSection.contains (index))
    {
        std::fill (result, result + numChannels, 0.0f);
        return;
    }

    auto* src = static_cast<const char*> (sampleToPointer (index));

    for (unsigned int ch = 0; ch < numChannels; ++ch)
    {
        const auto bits = loadFrameValue (src + ch * 4, bigEndian);
        std::memcpy (result + ch, &bits, 4);
    }
}

void MemoryMappedFloatReader::readMaxLevels (juce::int64 start, juce::int64 num,
                                             juce::Range<float>* results, int numChannelsToRead)
{
    // All or nothing: a range only partly inside the mapped section gives empty results for every
    // channel.
    const bool usable = num > 0 && map != nullptr
                         && mappedSection.contains (juce::Range<juce::int64> (start, start + num));

    for (int ch = 0; ch < numChannelsToRead; ++ch)
    {
        if (! usable || ch >= (int) numChannels)
        {
            results[ch] = {};
            continue;
        }

        auto* src = static_cast<const char*> (sampleToPointer (start)) + ch * 4;
        const int frameSize = (int) numChannels * 4;
        float lo = 0, hi = 0;

        for (juce::int64 i = 0; i < num; ++i, src += frameSize)
        {
            const auto bits = loadFrameValue (src, bigEndian);
            float v;
            std::memcpy (&v, &bits, 4);

            // Starting from the first sample rather than from 0 keeps the range tight: 0.25 and
            // 0.5 give 0.25 to 0.5, not 0 to 0.5.
            if (i == 0)         { lo = hi = v; }
            else if (v < lo)    lo = v;
            else if (v > hi)    hi = v;
        }

        results[ch] = { lo, juce::jmax (lo, hi) };
    }
}

//==============================================================================
FloatAudioFormatWriter::FloatAudioFormatWriter (juce::OutputStream* out, double rate, unsigned int channels)
    : juce::AudioFormatWriter (out, juce::translate (floatFormatName), rate, channels, 32)
{
    usesFloatingPointData = true;
    // Takes up the header's space so that the frames land after it; the length is filled in by the
    // destructor.
    writeHeader();
}

FloatAudioFormatWriter::~FloatAudioFormatWriter()
{
    // This must happen here, as the base class destructor deletes the stream. If the stream cannot
    // go back to its start, the first header stays as it was written.
    if (output != nullptr && output->setPosition (0))
        writeHeader();
    // the base class deletes the stream
}

bool FloatAudioFormatWriter::write (const int** channels, int numSamples)
{
    if (numSamples <= 0)
        return true;

    // The header stores the length as a signed 32-bit value. The sum is made in 64 bits so that it
    // cannot overflow: 2147483000 + 1000 exceeds 2147483647, and the block is refused before
    // anything is written.
    if ((juce::int64) framesWritten + numSamples > (juce::int64) std::numeric_limits<juce::int32>::max())
        return false;

    framesWritten += numSamples;

    // Channels after the first null pointer are written as silence.
    int numGiven = 0;
    // Stops at the first null without looking at later entries, so the array may end there even
    // when the file has more channels.
    while (numGiven < (int) numChannels && channels[numGiven] != nullptr)
        ++numGiven;

    // Frame by frame, then channel by channel, gives the interleaved order the readers expect.
    // writeInt stores the float bits little-endian, in line with the zero byte order field in the
    // header.
    for (int i = 0; i < numSamples; ++i)
        for (int ch = 0; ch < (int) numChannels; ++ch)
            output->writeInt (ch < numGiven ? channels[ch][i] : 0);

    return true;
}

// The order and widths of these fields must match the byte offsets the stream reader uses: 0, 4,
// 8, 12, 16 and 18.
void FloatAudioFormatWriter::writeHeader()
{
    output->writeInt (FloatAudioFormat::magic);
    // Stored as the data offset, which is where a reader starts looking for frames.
    output->writeInt (FloatAudioFormat::headerSize);
    // The field holds whole numbers, so a rate of 44100.4 is stored as 44100.
    output->writeInt ((int) std::nearbyint (sampleRate));
    output->writeInt (framesWritten);
    output->writeShort ((short) numChannels);
    output->writeShort (0);

    // Pads with zeros up to the data offset given above, so the first frame begins exactly there.
    while (output->getPosition() < FloatAudioFormat::headerSize)
        output->writeByte (0);
}

} // namespace quorvelle_engine
