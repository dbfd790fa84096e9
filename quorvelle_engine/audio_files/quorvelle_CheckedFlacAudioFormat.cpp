// The engine's FLAC reader: libFLAC's stream decoder, with every frame checked against the header.

#include "quorvelle_CheckedFlacAudioFormat.h"
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <FLAC/stream_decoder.h>
#include <climits>

namespace quorvelle_engine
{

namespace
{
    const char* const flacFormatName = "FLAC file";

    // The class keeps its decoder as a void pointer, so libFLAC's types stay out of the header;
    // this cast brings the type back for each library call.
    FLAC__StreamDecoder* asDecoder (void* d) noexcept     { return static_cast<FLAC__StreamDecoder*> (d); }
}

//==============================================================================
juce::AudioFormatReader* CheckedFlacAudioFormat::createReaderFor (juce::InputStream* in, bool deleteStreamIfOpeningFails)
{
    CRASH_TRACER;

    if (in == nullptr)
        return nullptr;

    auto r = std::make_unique<CheckedFlacReader> (in);

    if (r->sampleRate > 0)
        return r.release();

    // The base class destructor deletes whatever input still points to. Clearing it here leaves
    // the stream with the caller when r goes out of scope; without this the caller would be left
    // holding a deleted stream.
    if (! deleteStreamIfOpeningFails)
        r->input = nullptr;

    return nullptr;
}

//==============================================================================
struct CheckedFlacReader::Callbacks
{
    // The client pointer is the reader itself, handed over as the last argument of the init call
    // in the constructor.
    static CheckedFlacReader& reader (void* client) noexcept    { return *static_cast<CheckedFlacReader*> (client); }

    static FLAC__StreamDecoderReadStatus read (const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* client)
    {
        auto* in = reader (client).input;

        if (in == nullptr || *bytes == 0)
            return FLAC__STREAM_DECODER_READ_STATUS_ABORT;

        // JUCE takes the byte count as an int, so a larger request is cut to INT_MAX. A short read
        // is fine, because the count really delivered goes back through bytes.
        const int got = in->read (buffer, (int) std::min (*bytes, (size_t) INT_MAX));

        // Zero means no more data and a negative value means the read failed. Both are reported as
        // the end of the stream, so decoding ends there with what has been decoded so far.
        if (got <= 0)
        {
            *bytes = 0;
            return FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
        }

        *bytes = (size_t) got;
        return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
    }

    static FLAC__StreamDecoderSeekStatus seek (const FLAC__StreamDecoder*, FLAC__uint64 offset, void* client)
    {
        auto* in = reader (client).input;

        if (in == nullptr || offset > (FLAC__uint64) std::numeric_limits<juce::int64>::max())
            return FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;

        return in->setPosition ((juce::int64) offset) ? FLAC__STREAM_DECODER_SEEK_STATUS_OK
                                                      : FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
    }

    static FLAC__StreamDecoderTellStatus tell (const FLAC__StreamDecoder*, FLAC__uint64* offset, void* client)
    {
        auto* in = reader (client).input;
        // A missing stream takes the same error path as a stream that cannot tell its position.
        const auto pos = in != nullptr ? in->getPosition() : -1;

        if (pos < 0)
            return FLAC__STREAM_DECODER_TELL_STATUS_ERROR;

        *offset = (FLAC__uint64) pos;
        return FLAC__STREAM_DECODER_TELL_STATUS_OK;
    }

    static FLAC__StreamDecoderLengthStatus length (const FLAC__StreamDecoder*, FLAC__uint64* length, void* client)
    {
        auto* in = reader (client).input;
        const auto total = in != nullptr ? in->getTotalLength() : -1;

        if (total < 0)
            return FLAC__STREAM_DECODER_LENGTH_STATUS_UNSUPPORTED;

        *length = (FLAC__uint64) total;
        return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
    }

    static FLAC__bool eof (const FLAC__StreamDecoder*, void* client)
    {
        auto* in = reader (client).input;
        return in == nullptr || in->isExhausted();
    }

    static FLAC__StreamDecoderWriteStatus write (const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                 const FLAC__int32* const buffer[], void* client)
    {
        auto& r = reader (client);
        const auto& h = frame->header;

        // Blocks of a fixed size are numbered by frame, the others by their first sample.
        const auto start = h.number_type == FLAC__FRAME_NUMBER_TYPE_SAMPLE_NUMBER
                               ? (juce::int64) h.number.sample_number
                               : (juce::int64) h.number.frame_number * (juce::int64) h.blocksize;

        // Runs inside the process and seek calls made by the constructor and fillFrom, so by the
        // time one of those returns, the frame is already in the reservoir.
        r.takeFrame (start, (int) h.blocksize, (int) h.channels, (int) h.bits_per_sample, buffer);
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }

    static void metadata (const FLAC__StreamDecoder*, const FLAC__StreamMetadata* m, void* client)
    {
        auto& r = reader (client);

        // Only the first STREAMINFO describes the stream; libFLAC hands over nothing else
        // unless asked, but the type is checked all the same.
        if (m->type != FLAC__METADATA_TYPE_STREAMINFO || r.hasStreamInfo)
            return;

        const auto& info = m->data.stream_info;
        // Also guards the second pass over the metadata that the constructor makes after counting
        // frames: the fields set here keep their first values.
        r.hasStreamInfo = true;
        r.sampleRate = (double) info.sample_rate;
        r.numChannels = info.channels;
        r.bitsPerSample = info.bits_per_sample;
        // The count is unsigned in the library and signed here; the limit keeps the cast from
        // turning a huge value negative.
        r.lengthInSamples = (juce::int64) std::min (info.total_samples, (FLAC__uint64) std::numeric_limits<juce::int64>::max());
    }

    static void error (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*)
    {
        // Lost sync and damaged frames are skipped by the decoder; what they held reads as silence.
    }
};

CheckedFlacReader::CheckedFlacReader (juce::InputStream* in)
    : juce::AudioFormatReader (in, flacFormatName)
{
    CRASH_TRACER;
    // A rate of 0 is how a failed opening is signalled: createReaderFor hands out the reader only
    // when the rate is above 0. The metadata callback is what raises it.
    sampleRate = 0;
    lengthInSamples = 0;

    if (input == nullptr)
        return;

    auto* d = FLAC__stream_decoder_new();
    decoder = d;

    if (d == nullptr
         || FLAC__stream_decoder_init_stream (d, Callbacks::read, Callbacks::seek, Callbacks::tell, Callbacks::length,
                                              Callbacks::eof, Callbacks::write, Callbacks::metadata, Callbacks::error,
                                              this) != FLAC__STREAM_DECODER_INIT_STATUS_OK)
    {
        sampleRate = 0;
        return;
    }

    // The metadata callback runs during this call and fills in rate, channels, bit depth and
    // length, which is why they can be tested straight afterwards.
    FLAC__stream_decoder_process_until_end_of_metadata (d);

    if (! hasStreamInfo || sampleRate <= 0 || numChannels == 0)
    {
        sampleRate = 0;
        return;
    }

    if (lengthInSamples == 0)
    {
        // The header gives no length: count the frames' samples once.
        scanningForLength = true;
        FLAC__stream_decoder_process_until_end_of_stream (d);
        scanningForLength = false;
        // While scanning, takeFrame only adds up block sizes, so nextFrameStart ends as the total:
        // frames of 4096, 4096 and 1000 samples give 9192.
        const auto counted = nextFrameStart;

        // The reset takes the stream back to its start and makes the decoder expect the metadata
        // again, so that has to be passed before any frame can be decoded. The frame state is
        // cleared as well, or the frames seen by the scan would be counted as mismatched a second
        // time.
        FLAC__stream_decoder_reset (d);
        FLAC__stream_decoder_process_until_end_of_metadata (d);
        lengthInSamples = counted;
        nextFrameStart = 0;
        firstFrameSeen = false;
        firstFrameMatches = true;
        numMismatchedFrames = 0;
    }

    // Decodes the first frame now, which settles firstFrameMatches and leaves that frame buffered
    // for a read that starts at 0.
    if (lengthInSamples > 0)
        FLAC__stream_decoder_process_single (d);
}

CheckedFlacReader::~CheckedFlacReader()
{
    // Runs before the base class destructor deletes the stream, so the decoder never outlives the
    // input its callbacks use.
    if (decoder != nullptr)
        FLAC__stream_decoder_delete (asDecoder (decoder));
}

void CheckedFlacReader::takeFrame (juce::int64 start, int blockSize, int frameChannels, int frameBits,
                                   const int* const* samples)
{
    // The range of 1 to 32 bits also keeps the shift further down between 0 and 31; shifting a
    // 32-bit value by 32 would be undefined.
    const bool matches = frameChannels == (int) numChannels && frameBits == (int) bitsPerSample
                          && frameBits > 0 && frameBits <= 32;

    if (! firstFrameSeen)
    {
        firstFrameSeen = true;
        firstFrameMatches = matches;
    }

    if (! matches)
        ++numMismatchedFrames;

    if (scanningForLength)
    {
        nextFrameStart += blockSize;
        return;
    }

    if (blockSize > reservoirCapacity)
    {
        // The capacity only grows, and it is also the distance between channels. With a capacity
        // of 4096, channel 1 starts at index 4096 even when the current frame holds just 1000
        // samples. Old contents may go, since the new frame replaces them.
        reservoirCapacity = blockSize;
        reservoir.assign ((size_t) reservoirCapacity * numChannels, 0);
    }

    // Only a frame with the header's channels has a sample pointer for each of them (the
    // decoder leaves the others unset after a seek into the frame).
    for (int ch = 0; ch < (int) numChannels; ++ch)
    {
        auto* dest = reservoir.data() + (size_t) ch * (size_t) reservoirCapacity;

        if (! matches)
        {
            // The frame is stored as silence rather than dropped, so its range still counts as
            // buffered and a read can move past it.
            std::fill (dest, dest + blockSize, 0);
            continue;
        }

        // Moves the sample to the top of the 32 bits, the full-scale integer form JUCE readers
        // deliver. A 16-bit frame shifts by 16, so 1 becomes 65536 and -1 becomes -65536. Going
        // through an unsigned type keeps the left shift of negative values well defined.
        const auto shift = (unsigned int) (32 - frameBits);
        const auto* src = samples[ch];

        for (int i = 0; i < blockSize; ++i)
            dest[i] = (int) ((juce::uint32) src[i] << shift);
    }

    buffered = { start, start + blockSize };
    nextFrameStart = start + blockSize;
}

// Gets the frame holding position into the reservoir, and returns false when the decoder does not
// deliver it. readSamples calls it only for a position outside the buffered range.
bool CheckedFlacReader::fillFrom (juce::int64 position)
{
    auto* d = asDecoder (decoder);

    if (d == nullptr || position < 0 || position >= lengthInSamples)
        return false;

    const auto before = buffered;

    // Reading on from the end of the last frame needs just the next frame, which spares a seek. An
    // empty range says nothing about where the decoder stands, so that case seeks.
    if (position == buffered.getEnd() && ! buffered.isEmpty())
    {
        if (! FLAC__stream_decoder_process_single (d))
            FLAC__stream_decoder_flush (d);
    }
    else if (! FLAC__stream_decoder_seek_absolute (d, (FLAC__uint64) position))
    {
        // A failed seek leaves the decoder needing a flush before it decodes again.
        if (FLAC__stream_decoder_get_state (d) == FLAC__STREAM_DECODER_SEEK_ERROR)
            FLAC__stream_decoder_flush (d);
    }

    // The library calls can succeed without delivering a frame, for example at the end of the
    // stream. Only a changed range that holds the position counts, which also keeps the loop in
    // readSamples from spinning.
    return buffered != before && buffered.contains (position);
}

bool CheckedFlacReader::readSamples (int* const* dest, int numDestChannels, int destOffset,
                                     juce::int64 startSample, int numSamples)
{
    // Takes numSamples by reference and lowers it to what the file still holds; it can drop below
    // zero for a start past the end, hence the test that follows.
    clearSamplesBeyondAvailableLength (dest, numDestChannels, destOffset, startSample, numSamples, lengthInSamples);

    if (numSamples <= 0)
        return true;

    juce::Range<juce::int64> wanted (startSample, startSample + numSamples);

    while (! wanted.isEmpty())
    {
        if (buffered.contains (wanted.getStart()))
        {
            // One pass copies what the buffered frame can give. With frames of 4096 samples, a
            // read of 200 from 4000 copies 96 samples first, then fetches the frame at 4096 and
            // writes the other 104 at destOffset + 96.
            const auto part = wanted.getIntersectionWith (buffered);
            const auto from = (size_t) (part.getStart() - buffered.getStart());
            const int writeAt = destOffset + (int) (part.getStart() - startSample);
            const int count = (int) part.getLength();

            for (int ch = 0; ch < numDestChannels; ++ch)
            {
                if (dest[ch] == nullptr)
                    continue;

                // Destination channels the file does not have are cleared, so the caller never
                // sees stale data in them.
                if (ch < (int) numChannels)
                    std::memcpy (dest[ch] + writeAt, reservoir.data() + (size_t) ch * (size_t) reservoirCapacity + from,
                                 sizeof (int) * (size_t) count);
                else
                    std::memset (dest[ch] + writeAt, 0, sizeof (int) * (size_t) count);
            }

            wanted.setStart (part.getEnd());
            continue;
        }

        if (! fillFrom (wanted.getStart()))
            break;
    }

    // What the decoder could not deliver (a gap or the end of a damaged stream) is silence.
    if (! wanted.isEmpty())
        for (int ch = 0; ch < numDestChannels; ++ch)
            if (dest[ch] != nullptr)
                std::memset (dest[ch] + destOffset + (wanted.getStart() - startSample), 0,
                             sizeof (int) * (size_t) wanted.getLength());

    return true;
}

} // namespace quorvelle_engine
