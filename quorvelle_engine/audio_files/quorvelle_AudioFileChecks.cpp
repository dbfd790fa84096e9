// What every audio file and reader is checked for before the engine reads from it.

#include "quorvelle_AudioFileChecks.h"
#include "quorvelle_CheckedFlacAudioFormat.h"
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>
#include <cmath>

namespace quorvelle_engine
{

namespace
{
    // The names JUCE's WAV, AIFF and Ogg-Vorbis readers give themselves (untranslated).
    const char* const wavReaderName = "WAV file";
    const char* const aiffReaderName = "AIFF file";

    /** Reads the frame layout that a mapped reader keeps to itself. */
    struct MappedLayout  : public juce::MemoryMappedAudioFormatReader
    {
        static int frameSize (const juce::MemoryMappedAudioFormatReader& r) noexcept     { return r.*(&MappedLayout::bytesPerFrame); }
        static juce::int64 dataStart (const juce::MemoryMappedAudioFormatReader& r) noexcept { return r.*(&MappedLayout::dataChunkStart); }
        static juce::int64 dataBytes (const juce::MemoryMappedAudioFormatReader& r) noexcept { return r.*(&MappedLayout::dataLength); }
    };

    int littleEndianName (const char* name) noexcept    { return (int) juce::ByteOrder::littleEndianInt (name); }
    int bigEndianName (const char* name) noexcept       { return (int) juce::ByteOrder::bigEndianInt (name); }

    juce::String nameOf (int id, bool bigEndian)
    {
        char c[5] = {};
        const auto v = bigEndian ? juce::ByteOrder::swapIfLittleEndian ((juce::uint32) id)
                                 : juce::ByteOrder::swapIfBigEndian ((juce::uint32) id);
        std::memcpy (c, &v, 4);

        for (auto& ch : c)
            if (ch != 0 && (ch < 32 || ch > 126))
                ch = '?';

        return juce::String (c, 4);
    }

    juce::String overrun (int id, bool bigEndian, juce::uint32 length)
    {
        return "its \"" + nameOf (id, bigEndian) + "\" chunk claims " + juce::String ((juce::int64) length)
                 + " bytes, more than the file holds";
    }

    //==========================================================================
    // Chunks whose whole contents JUCE's WAV reader allocates or copies.
    bool isCopiedWavChunk (int id) noexcept
    {
        for (auto* name : { "bext", "smpl", "inst", "INST", "cue ", "axml", "iXML", "LIST", "acid", "Trkn" })
            if (id == littleEndianName (name))
                return true;

        return false;
    }

    bool isVorbisFormatTag (int tag) noexcept
    {
        // The WAVE_FORMAT_OGG_VORBIS modes, whose files JUCE's WAV format hands to its Ogg reader.
        return tag == 0x674f || tag == 0x6750 || tag == 0x6751 || tag == 0x676f || tag == 0x6770 || tag == 0x6771;
    }

    /** What the walk of a file's chunks found besides its problems. */
    struct Layout
    {
        bool littleEndianSamples = true;

        /** Where the framework's reader takes the first frame to start (its last "data"
            or "SSND" chunk), or -1 when the file has none.
        */
        juce::int64 soundStart = -1;
    };

    juce::String findWavProblem (juce::InputStream& in, juce::int64 total, bool& holdsVorbis, Layout& layout)
    {
        juce::BufferedInputStream s (&in, 4096, false);
        const auto base = s.getPosition();
        const int riff = s.readInt();

        if (riff != littleEndianName ("RIFF") && riff != littleEndianName ("RF64"))
            return {};

        const auto riffLength = (juce::uint32) s.readInt();

        if (s.readInt() != littleEndianName ("WAVE"))
            return {};

        // The framework's reader walks a RIFF file up to the end its length gives.
        const auto limit = riff == littleEndianName ("RIFF") ? std::min (total, base + 8 + (juce::int64) riffLength) : total;

        for (auto pos = base + 12; pos + 8 <= total && pos < limit;)
        {
            s.setPosition (pos);
            const int id = s.readInt();
            const auto length = (juce::uint32) s.readInt();
            const auto end = pos + 8 + (juce::int64) length;

            if (isCopiedWavChunk (id) && end > total)
                return overrun (id, false, length);

            if (id == littleEndianName ("fmt ") && length >= 2 && isVorbisFormatTag ((juce::uint16) s.readShort()))
                holdsVorbis = true;

            if (id == littleEndianName ("data"))
                layout.soundStart = pos + 8;

            pos = end + (length & 1);
        }

        return {};
    }

    //==========================================================================
    /** Reads the COMM chunk whose body starts at the stream's position as JUCE's AIFF
        reader does; the problem when that reader could not take it whole.
    */
    juce::String readAiffDescription (juce::BufferedInputStream& s, juce::uint32 length, juce::int64 end,
                                      juce::int64 total, bool& littleEndianSamples)
    {
        if (length < 18 || end > total)
            return "its \"COMM\" chunk is cut short";

        s.skipNextBytes (8);   // channels, frames, bits
        juce::uint8 rate[10] = {};
        s.read (rate, 10);

        // An 80-bit extended float: the reader turns its mantissa into whole hertz by a
        // right shift of 16414 minus its exponent, and takes only exponents that give
        // 2 Hz up to 2^29 Hz.
        const int exponent = (int) juce::ByteOrder::bigEndianShort (rate);

        if (exponent < 0x4000 || exponent > 0x401c)
            return "its sample rate cannot be read";

        littleEndianSamples = false;

        if (length > 18)
        {
            const int compression = s.readInt();

            if (compression == littleEndianName ("sowt"))
                littleEndianSamples = true;
            else if (compression != littleEndianName ("NONE") && compression != littleEndianName ("twos")
                      && compression != littleEndianName ("fl32") && compression != littleEndianName ("FL32"))
                return "its samples are compressed as \"" + nameOf (compression, false) + "\", which cannot be read";
        }

        return {};
    }

    /** Walks the chunks of an AIFF file as JUCE's AIFF reader does (it stops at a version
        it does not know, or at an unknown chunk once it has its version, description and
        sound data), and finds what that reader would misread: a chunk it copies or
        parses that is cut short, a description it would take in part (leaving the byte
        order of the samples unset), sound data before the description (whose frame size
        it would use unset) or a description of frames without sound data (whose position
        it would use unset). Sets the byte order of the samples of a file without problems.
    */
    juce::String findAiffProblem (juce::InputStream& in, juce::int64 total, Layout& layout)
    {
        auto& littleEndianSamples = layout.littleEndianSamples;
        juce::BufferedInputStream s (&in, 4096, false);
        const auto base = s.getPosition();

        if (s.readIntBigEndian() != bigEndianName ("FORM"))
            return {};

        const auto formLength = (juce::uint32) s.readIntBigEndian();
        const int type = s.readIntBigEndian();

        if (type != bigEndianName ("AIFF") && type != bigEndianName ("AIFC"))
            return {};

        const auto limit = std::min (total, base + 8 + (juce::int64) formLength);
        bool hasVersion = false, hasDescription = false, hasData = false;
        juce::int64 describedFrames = 0;
        auto pos = base + 12;

        for (; pos + 8 <= total && pos < limit;)
        {
            s.setPosition (pos);
            const int id = s.readIntBigEndian();
            const auto length = (juce::uint32) s.readIntBigEndian();
            const auto body = pos + 8;
            const auto end = body + (juce::int64) length;
            const bool isMarkers = id == bigEndianName ("MARK"), isComments = id == bigEndianName ("COMT");
            const bool isCopied = isMarkers || isComments || id == bigEndianName ("INST") || id == bigEndianName ("cate")
                                   || id == bigEndianName ("basc");

            if (isCopied && end > total)
                return overrun (id, true, length);

            if (id == bigEndianName ("COMM"))
            {
                if (auto problem = readAiffDescription (s, length, end, total, littleEndianSamples); problem.isNotEmpty())
                    return problem;

                s.setPosition (body + 2);
                describedFrames = s.readIntBigEndian();
                hasDescription = true;
            }
            else if (id == bigEndianName ("SSND"))
            {
                if (! hasDescription)
                    return "its sound data comes before the description of its samples";

                if (length < 8 || body + 8 > total)
                    return "its \"SSND\" chunk is cut short";

                const int offset = s.readIntBigEndian();

                if (offset < 0)
                    return "its sound data would start before its \"SSND\" chunk";

                layout.soundStart = body + 8 + offset;
                hasData = true;
            }
            else if (id == bigEndianName ("FVER"))
            {
                hasVersion = true;
                const auto version = (juce::uint32) s.readIntBigEndian();

                if (version != 0 && version != 0xa2805140)
                    break;
            }
            else if (isMarkers || isComments)
            {
                // The framework's reader reads as many entries as the count says, through
                // the chunk's end and beyond: each must lie inside the chunk.
                if (length < 2)
                    return "its \"" + nameOf (id, true) + "\" chunk is too short for its entry count";

                const auto count = (juce::uint16) s.readShortBigEndian();
                auto entry = body + 2;

                for (int i = 0; i < (int) count; ++i)
                {
                    // A marker: id (2), position (4), a text of 1 + n bytes padded to an even
                    // size. A comment: time (4), marker id (2), n (2), n bytes padded to even.
                    const int fixed = isMarkers ? 7 : 8;

                    if (entry + fixed > end)
                        return "its \"" + nameOf (id, true) + "\" chunk holds fewer than the "
                                 + juce::String ((int) count) + " entries it claims";

                    s.setPosition (entry + 6);
                    const int textLength = isMarkers ? (int) (juce::uint8) s.readByte()
                                                     : (int) (juce::uint16) s.readShortBigEndian();
                    entry += fixed + textLength + (isMarkers ? ((textLength & 1) == 0 ? 1 : 0) : (textLength & 1));

                    if (entry > end)
                        return "its \"" + nameOf (id, true) + "\" chunk holds fewer than the "
                                 + juce::String ((int) count) + " entries it claims";
                }
            }
            else if (! isCopied && hasVersion && hasDescription && hasData)
            {
                break;
            }

            pos = end + (end & 1);
        }

        // A chunk name at the very end, without its length, is read as a chunk of no bytes.
        if (pos < limit && pos + 4 <= total && pos + 8 > total)
        {
            s.setPosition (pos);
            const int id = s.readIntBigEndian();

            if (id == bigEndianName ("COMM") || id == bigEndianName ("SSND"))
                return "its \"" + nameOf (id, true) + "\" chunk is cut short";
        }

        if (hasDescription && describedFrames > 0 && ! hasData)
            return "it describes " + juce::String (describedFrames) + " frames but holds no sound data";

        return {};
    }

    //==========================================================================
    struct OggSource
    {
        static size_t read (void* dest, size_t size, size_t count, void* source)
        {
            if (size == 0)
                return 0;

            const auto wanted = std::min (size * count, (size_t) std::numeric_limits<int>::max());
            const int got = static_cast<juce::InputStream*> (source)->read (dest, (int) wanted);
            return got > 0 ? (size_t) got / size : 0;
        }

        static int seek (void* source, ogg_int64_t offset, int whence)
        {
            auto* in = static_cast<juce::InputStream*> (source);

            if (whence == SEEK_CUR)
                offset += in->getPosition();
            else if (whence == SEEK_END)
                offset += in->getTotalLength();

            return in->setPosition (offset) ? 0 : -1;
        }

        static long tell (void* source)
        {
            return (long) static_cast<juce::InputStream*> (source)->getPosition();
        }
    };

    juce::String findOggProblem (juce::InputStream& in)
    {
        ov_callbacks callbacks { OggSource::read, OggSource::seek, nullptr, OggSource::tell };
        OggVorbis_File file;

        if (ov_open_callbacks (&in, &file, nullptr, 0, callbacks) != 0)
            return {};   // not a Vorbis stream: the format's reader refuses it as well

        juce::String problem;
        const long links = ov_streams (&file);
        const auto* first = ov_info (&file, 0);

        if (first == nullptr)
            problem = "its first Vorbis stream has no header";

        for (long i = 1; i < links && problem.isEmpty(); ++i)
        {
            const auto* info = ov_info (&file, (int) i);

            // The reader describes the whole file by its first stream and copies as many
            // channels out of every later one.
            if (info == nullptr || info->channels != first->channels || info->rate != first->rate)
                problem = "its Vorbis stream " + juce::String (i + 1) + " of " + juce::String (links)
                            + " has another channel count or sample rate than the first";
        }

        if (problem.isEmpty() && ov_seekable (&file) && ov_pcm_total (&file, -1) < 0)
            problem = "the length of its Vorbis streams cannot be read";

        ov_clear (&file);
        return problem;
    }

    bool isRawSampleReader (const juce::AudioFormatReader& r)
    {
        return r.getFormatName() == wavReaderName || r.getFormatName() == aiffReaderName;
    }

    //==========================================================================
    /** A mapped reader of interleaved integer or 32-bit float samples that copies each run
        of frames out of the map into an aligned buffer before converting it: the map holds
        samples at whatever offset their file gives (an AIFF sound chunk's offset field, a
        WAV format chunk of 18 bytes before 32-bit data), where the framework's converters,
        which load whole words, may not read them.
    */
    class AlignedMappedReader  : public juce::MemoryMappedAudioFormatReader
    {
    public:
        /** The layout and description of the given reader, whose samples are of the given
            byte order; 8-bit samples are unsigned (WAV) or signed (AIFF).
        */
        AlignedMappedReader (const juce::MemoryMappedAudioFormatReader& layout, bool littleEndianSamples, bool unsignedBytes)
            : MemoryMappedAudioFormatReader (layout.getFile(), layout, MappedLayout::dataStart (layout),
                                             heldBytes (layout), MappedLayout::frameSize (layout)),
              littleEndian (littleEndianSamples), unsigned8 (unsignedBytes)
        {
            // A header may claim more frames than the file holds: the rest is not there.
            lengthInSamples = std::min (lengthInSamples, dataLength / bytesPerFrame);
        }

        bool readSamples (int* const* destSamples, int numDestChannels, int startOffsetInDestBuffer,
                          juce::int64 startSampleInFile, int numSamples) override
        {
            clearSamplesBeyondAvailableLength (destSamples, numDestChannels, startOffsetInDestBuffer,
                                               startSampleInFile, numSamples, lengthInSamples);

            if (numSamples <= 0)
                return true;

            if (map == nullptr || ! mappedSection.contains (juce::Range<juce::int64> (startSampleInFile, startSampleInFile + numSamples)))
                return false;

            alignas (16) char copy[copySize];
            const int framesPerCopy = copySize / bytesPerFrame;

            while (numSamples > 0)
            {
                const int n = juce::jmin (framesPerCopy, numSamples);
                std::memcpy (copy, sampleToPointer (startSampleInFile), (size_t) (n * bytesPerFrame));

                if (usesFloatingPointData)
                    convert<juce::AudioData::Float32> (destSamples, startOffsetInDestBuffer, numDestChannels, copy, (int) numChannels, n);
                else
                    convert<juce::AudioData::Int32> (destSamples, startOffsetInDestBuffer, numDestChannels, copy, (int) numChannels, n);

                startSampleInFile += n;
                startOffsetInDestBuffer += n;
                numSamples -= n;
            }

            return true;
        }

        void getSample (juce::int64 sample, float* result) const noexcept override
        {
            if (map == nullptr || ! mappedSection.contains (sample))
            {
                juce::zeromem (result, sizeof (float) * numChannels);
                return;
            }

            // One frame's channels, converted as consecutive samples of one channel.
            alignas (16) char copy[copySize];
            std::memcpy (copy, sampleToPointer (sample), (size_t) bytesPerFrame);
            float* dest[] = { result };
            convert<juce::AudioData::Float32> (dest, 0, 1, copy, 1, (int) numChannels);
        }

    private:
        /** The bytes of sound data that the layout claims and the file holds. */
        static juce::int64 heldBytes (const juce::MemoryMappedAudioFormatReader& layout)
        {
            const auto start = MappedLayout::dataStart (layout);
            return std::min (MappedLayout::dataBytes (layout), std::max ((juce::int64) 0, layout.getFile().getSize() - start));
        }

        // Checked readers have at most 64 channels of 4 bytes: a copy holds 16 frames or more.
        static constexpr int copySize = 4096;
        const bool littleEndian, unsigned8;

        template <typename DestFormat, typename Target>
        void convert (Target* const* dest, int destOffset, int numDest, const void* source, int numSource, int numSamples) const noexcept
        {
            if (littleEndian)
                convertFrom<DestFormat, juce::AudioData::LittleEndian> (dest, destOffset, numDest, source, numSource, numSamples);
            else
                convertFrom<DestFormat, juce::AudioData::BigEndian> (dest, destOffset, numDest, source, numSource, numSamples);
        }

        template <typename DestFormat, typename Endianness, typename Target>
        void convertFrom (Target* const* dest, int destOffset, int numDest, const void* source, int numSource, int numSamples) const noexcept
        {
            using D = juce::AudioData;

            switch (bitsPerSample)
            {
                case 8:
                    if (unsigned8) ReadHelper<DestFormat, D::UInt8, Endianness>::read (dest, destOffset, numDest, source, numSource, numSamples);
                    else           ReadHelper<DestFormat, D::Int8, Endianness>::read (dest, destOffset, numDest, source, numSource, numSamples);
                    break;
                case 16: ReadHelper<DestFormat, D::Int16, Endianness>::read (dest, destOffset, numDest, source, numSource, numSamples); break;
                case 24: ReadHelper<DestFormat, D::Int24, Endianness>::read (dest, destOffset, numDest, source, numSource, numSamples); break;
                case 32:
                    if (usesFloatingPointData) ReadHelper<DestFormat, D::Float32, Endianness>::read (dest, destOffset, numDest, source, numSource, numSamples);
                    else                       ReadHelper<DestFormat, D::Int32, Endianness>::read (dest, destOffset, numDest, source, numSource, numSamples);
                    break;
                default:
                    break;
            }
        }
    };
}

//==============================================================================
juce::String AudioFileChecks::findReaderProblem (const juce::AudioFormatReader& r)
{
    const auto bits = r.bitsPerSample;

    if (bits == 0 || bits > (unsigned int) maxBitsPerSample)
        return "it has " + juce::String ((juce::int64) bits) + " bits per sample";

    if (isRawSampleReader (r) && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return "its samples have " + juce::String ((juce::int64) bits) + " bits, which cannot be read";

    if (r.numChannels == 0 || r.numChannels > (unsigned int) maxChannels)
        return "its header gives " + juce::String ((juce::int64) r.numChannels) + " channels";

    if (! std::isfinite (r.sampleRate) || r.sampleRate < 1.0)
        return "its sample rate is " + juce::String (r.sampleRate);

    if (r.lengthInSamples < 0)
        return "its length is negative";

    if (auto* flac = dynamic_cast<const CheckedFlacReader*> (&r); flac != nullptr && ! flac->firstFrameMatchesHeader())
        return "its frames do not have the " + juce::String ((juce::int64) r.numChannels) + " channels and "
                 + juce::String ((juce::int64) bits) + " bits per sample that its header gives";

    return {};
}

juce::String AudioFileChecks::findMappedReaderProblem (const juce::MemoryMappedAudioFormatReader& r)
{
    if (auto problem = findReaderProblem (r); problem.isNotEmpty())
        return problem;

    const int frame = MappedLayout::frameSize (r);
    const auto bytesPerSample = (int) (r.bitsPerSample + 7) / 8;

    // Raw samples lie side by side in their frames: a frame of another size (a WAV file
    // whose bits are worked out from its byte rate) would put samples at odd offsets.
    if (frame <= 0 || frame < (int) r.numChannels * bytesPerSample
         || (isRawSampleReader (r) && frame != (int) r.numChannels * bytesPerSample))
        return "its frames of " + juce::String (frame) + " bytes cannot hold " + juce::String ((int) r.numChannels)
                 + " channels of " + juce::String ((int) r.bitsPerSample) + " bits";

    const auto start = MappedLayout::dataStart (r);

    if (start < 0 || start > r.getFile().getSize() || MappedLayout::dataBytes (r) < 0)
        return "its sample data would lie outside the file";

    return {};
}

namespace
{
    juce::String findLayoutProblemOf (const juce::AudioFormat& format, juce::InputStream& in, Layout& layout)
    {
        CRASH_TRACER;
        const auto start = in.getPosition();
        const auto total = in.getTotalLength();
        juce::String problem;

        if (total >= 0)
        {
            if (dynamic_cast<const juce::WavAudioFormat*> (&format) != nullptr)
            {
                bool holdsVorbis = false;
                problem = findWavProblem (in, total, holdsVorbis, layout);

                // The Ogg reader then reads the file from its start.
                if (problem.isEmpty() && holdsVorbis)
                {
                    in.setPosition (start);
                    problem = findOggProblem (in);
                }
            }
            else if (dynamic_cast<const juce::AiffAudioFormat*> (&format) != nullptr)
                problem = findAiffProblem (in, total, layout);
            else if (dynamic_cast<const juce::OggVorbisAudioFormat*> (&format) != nullptr)
                problem = findOggProblem (in);
        }

        in.setPosition (start);
        return problem;
    }

    /** The most whole frames of the reader's samples that the file's bytes from the
        given position on can hold.
    */
    juce::int64 framesHeld (const juce::AudioFormatReader& r, juce::int64 fileBytes, juce::int64 soundStart) noexcept
    {
        const auto frameBytes = (juce::int64) r.numChannels * (juce::int64) ((r.bitsPerSample + 7) / 8);
        return frameBytes > 0 ? std::max ((juce::int64) 0, fileBytes - soundStart) / frameBytes : 0;
    }
}

juce::String AudioFileChecks::findLayoutProblem (const juce::AudioFormat& format, juce::InputStream& in)
{
    Layout layout;
    return findLayoutProblemOf (format, in, layout);
}

juce::String AudioFileChecks::findLayoutProblem (const juce::AudioFormat& format, juce::InputStream& in,
                                                 bool& littleEndianSamples)
{
    Layout layout;
    layout.littleEndianSamples = littleEndianSamples;
    auto problem = findLayoutProblemOf (format, in, layout);

    if (problem.isEmpty())
        littleEndianSamples = layout.littleEndianSamples;

    return problem;
}

std::unique_ptr<juce::AudioFormatReader> AudioFileChecks::createReader (juce::AudioFormat& format,
                                                                        std::unique_ptr<juce::InputStream> in,
                                                                        juce::String* problem, juce::int64* framesClaimed)
{
    CRASH_TRACER;

    if (in == nullptr)
        return {};

    Layout layout;
    const auto fileBytes = in->getTotalLength();
    auto reason = findLayoutProblemOf (format, *in, layout);
    std::unique_ptr<juce::AudioFormatReader> reader;

    if (reason.isEmpty())
    {
        reader.reset (format.createReaderFor (in.release(), true));

        if (reader == nullptr)
            return {};

        reason = findReaderProblem (*reader);
    }

    if (reason.isNotEmpty())
    {
        if (problem != nullptr)
            *problem = reason;

        return {};
    }

    if (framesClaimed != nullptr)
        *framesClaimed = reader->lengthInSamples;

    // A header may claim far more frames than follow it (a data chunk of 4 GB in a file
    // of 48 bytes): the reader would deliver them all as silence, and whoever reads the
    // whole file (an encoder, a render, a proxy) would work through every one.
    if (layout.soundStart >= 0 && isRawSampleReader (*reader))
        reader->lengthInSamples = std::min (reader->lengthInSamples, framesHeld (*reader, fileBytes, layout.soundStart));

    return reader;
}

std::unique_ptr<juce::AudioFormatReader> AudioFileChecks::createReader (juce::AudioFormat& format, const juce::File& file,
                                                                        juce::String* problem, juce::int64* framesClaimed)
{
    auto in = std::make_unique<juce::FileInputStream> (file);

    if (in->failedToOpen())
        return {};

    return createReader (format, std::move (in), problem, framesClaimed);
}

std::unique_ptr<juce::MemoryMappedAudioFormatReader> AudioFileChecks::createMappedReader (juce::AudioFormat& format,
                                                                                          const juce::File& file,
                                                                                          juce::String* problem)
{
    CRASH_TRACER;
    juce::String reason;
    Layout layout;

    {
        juce::FileInputStream in (file);

        if (in.failedToOpen())
            return {};

        reason = findLayoutProblemOf (format, in, layout);
    }

    std::unique_ptr<juce::MemoryMappedAudioFormatReader> reader;

    if (reason.isEmpty())
    {
        reader.reset (format.createMemoryMappedReader (file));

        if (reader == nullptr)
            return {};

        reason = findMappedReaderProblem (*reader);
    }

    // The framework's mapped WAV and AIFF readers convert samples where they lie in the
    // map, which may be at any byte offset: the engine reads the same layout through a
    // reader that converts aligned copies, and no further than the file's bytes go.
    const bool isWav = dynamic_cast<const juce::WavAudioFormat*> (&format) != nullptr;

    if (reason.isEmpty() && (isWav || dynamic_cast<const juce::AiffAudioFormat*> (&format) != nullptr))
        reader = std::make_unique<AlignedMappedReader> (*reader, isWav || layout.littleEndianSamples, isWav);

    if (reason.isNotEmpty())
    {
        if (problem != nullptr)
            *problem = reason;

        return {};
    }

    return reader;
}

void AudioFileChecks::logProblem (const juce::File& file, const juce::String& problem)
{
    juce::Logger::writeToLog ("*** ERROR: Unable to read the audio file " + file.getFullPathName() + ": " + problem);
}

} // namespace quorvelle_engine
