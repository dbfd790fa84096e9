// Whole-file operations: silence scanning, section copies, reversing and BWAV stamping.

#include "quorvelle_AudioFileUtils.h"
#include "quorvelle_AudioFile.h"
#include "quorvelle_AudioFileManager.h"
#include "quorvelle_AudioFormatManager.h"
#include "quorvelle_WaveFileWriter.h"
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <algorithm>
#include <cmath>
#include <limits>

namespace quorvelle_engine
{

namespace
{
    // Null when the registry cannot be had (while it is being made, or after shutdown) as well as
    // when no format reads the file. In both cases formatUsed is left unwritten, so callers start
    // it at null.
    std::unique_ptr<juce::AudioFormatReader> makeReader (const juce::File& f, juce::AudioFormat** formatUsed = nullptr)
    {
        if (auto* formats = AudioFileFormatManager::getInstance())
            return formats->createReaderFor (f, formatUsed);

        return {};
    }

    /** An output stream on an empty file at the path: the old contents are cut off,
        since the stream would otherwise write after them.
    */
    /** A format's writer over a stream that keeps every failed write, the header that
        the writer puts out when it goes included.
    */
    struct CheckedWriter
    {
        std::unique_ptr<juce::AudioFormatWriter> writer;
        // Shared because the writer deletes the stream it owns: the record of failed writes has to
        // outlive both.
        std::shared_ptr<const CheckedFileOutputStream::Status> status;

        explicit operator bool() const noexcept     { return writer != nullptr; }

        /** Lets the writer finish the file; true only when all of it reached the disk. */
        bool finish (const juce::File& f)
        {
            // The writer goes first, since its destructor still writes to the file; a status read
            // earlier would miss a failure there. Afterwards this object tests as false and cannot
            // write again.
            writer.reset();
            return status != nullptr && status->checkComplete (f).wasOk();
        }
    };

    CheckedWriter makeWriter (juce::AudioFormat& format, const juce::File& f, double rate, int channels, int bits,
                              const juce::StringPairArray& metadata)
    {
        auto out = std::make_unique<CheckedFileOutputStream> (f, 32768);

        if (! out->openedOk())
            return {};

        CheckedWriter w;
        w.status = out->getStatus();
        // A negative channel count is raised to 0 before the cast, which would otherwise turn it
        // into a huge unsigned number.
        w.writer.reset (format.createWriterFor (out.get(), rate, (unsigned int) juce::jmax (0, channels), bits, metadata, 0));

        if (w.writer != nullptr)
        {
            out.release();   // owned by the writer now
            return w;
        }

        // A format that cannot write this leaves no empty file behind.
        out.reset();
        // The stream was closed just above, so the file is no longer held open when it is deleted.
        f.deleteFile();
        return {};
    }

    /** The bit depth a reversed copy is written with: for WAV the source's, at least 16;
        for another format the source's when the format offers it, else the smallest it
        offers above it, else its largest.
    */
    int chooseReversedBitDepth (juce::AudioFormat& format, bool isWav, int sourceBits)
    {
        if (isWav)
            return juce::jmax (16, sourceBits);

        auto depths = format.getPossibleBitDepths();
        std::sort (depths.begin(), depths.end());

        // A format that lists no depths gets the source's depth unchecked, which also keeps
        // getLast below off an empty array.
        if (depths.isEmpty() || depths.contains (sourceBits))
            return sourceBits;

        // The depths are sorted, so the first larger one is the nearest above. With 16 and 24 on
        // offer, an 8-bit source gives 16, a 20-bit one gives 24, and a 32-bit one falls through
        // to 24.
        for (auto d : depths)
            if (d > sourceBits)
                return d;

        return depths.getLast();
    }

    /** Reverses the direct way: the source must be a format the reader delivers as
        integers or floats without decoding first.
    */
    bool reverseDirectly (juce::AudioFormatReader& reader, const juce::File& destination, std::atomic<float>& progress,
                          juce::ThreadPoolJob* job, juce::AudioFormat* destinationFormat, int qualityIndex,
                          int bitsPerSample)
    {
        auto* formats = AudioFileFormatManager::getInstance();

        if (formats == nullptr)
            return false;

        auto* format = destinationFormat != nullptr ? destinationFormat : formats->formatWav.get();
        const bool isWav = dynamic_cast<juce::WavAudioFormat*> (format) != nullptr;
        auto metadata = reader.metadataValues;

        // An AIFF file's own keys mean nothing to a WAV writer.
        if (isWav && metadata.getValue ("MetaDataSource", "None") == "AIFF")
            metadata.clear();

        const int numChannels = (int) reader.numChannels;
        // A depth named by the caller is passed on without being compared with what the format
        // offers.
        const int bits = bitsPerSample > 0 ? bitsPerSample
                                           : chooseReversedBitDepth (*format, isWav, (int) reader.bitsPerSample);
        AudioFileWriter::Ptr writer (new AudioFileWriter (AudioFile (destination), format, numChannels,
                                                          reader.sampleRate, bits, metadata, qualityIndex));
        if (! writer->isOpen())
            return false;

        // The WAV writer takes 32-bit data as floats and anything narrower as integers;
        // the other formats' writers take integers. The samples are converted where the
        // reader delivers the other kind.
        const bool writerTakesFloats = isWav && bits == 32;
        const bool convertToFloat = writerTakesFloats && ! reader.usesFloatingPointData;
        const bool convertToInt = ! writerTakesFloats && reader.usesFloatingPointData;

        constexpr int blockSize = 65536;
        juce::HeapBlock<int> data ((size_t) numChannels * blockSize);
        // One entry more than there are channels, for the null that ends the list. The blocks are
        // ints but hold float bit patterns when the reader delivers floats.
        juce::HeapBlock<int*> channels ((size_t) numChannels + 1);

        for (int c = 0; c < numChannels; ++c)
            channels[c] = data + (size_t) c * blockSize;

        channels[numChannels] = nullptr;

        const auto length = reader.lengthInSamples;
        juce::int64 done = 0;

        while (done < length)
        {
            if (job != nullptr && job->shouldExit())
                return false;

            const int num = (int) juce::jmin ((juce::int64) blockSize, length - done);
            // Blocks are taken from the end of the source towards its start. With 150000 samples
            // they start at 84464, 18928 and 0, the last one holding only 18928 samples; each is
            // then reversed in itself, so the output is one continuous backwards run.
            const auto start = length - done - num;

            if (! reader.read (channels, numChannels, start, num, true))
                return false;

            for (int c = 0; c < numChannels; ++c)
            {
                // Reversing moves whole 32-bit words, so it works the same for integers and float
                // bit patterns and can come before the conversion.
                std::reverse (channels[c], channels[c] + num);

                if (convertToFloat)
                {
                    for (int i = 0; i < num; ++i)
                    {
                        // Integer samples use the full 32-bit range whatever the file's depth, so
                        // one divisor fits all: 1073741824 becomes 0.5 and the lowest integer
                        // becomes exactly -1. The result goes back into the same slot through
                        // memcpy, which avoids reading an int as a float through a cast pointer.
                        const float v = (float) ((double) channels[c][i] / 2147483648.0);
                        std::memcpy (channels[c] + i, &v, sizeof (v));
                    }
                }
                else if (convertToInt)
                {
                    for (int i = 0; i < num; ++i)
                    {
                        float v;
                        std::memcpy (&v, channels[c] + i, sizeof (v));
                        // The limit is needed at the top: 1.0 scales to 2147483648, one more than
                        // an int holds, and becomes 2147483647. The product is made in double,
                        // because a float cannot hold that upper limit exactly.
                        channels[c][i] = (int) juce::jlimit (-2147483648.0, 2147483647.0, std::nearbyint ((double) v * 2147483648.0));
                    }
                }
            }

            if (! writer->appendRawSamples (const_cast<const int**> (channels.get()), num))
                return false;

            done += num;
            // The length is above zero here, since an empty source never enters the loop; for such
            // a source progress is left as it was.
            progress = juce::jlimit (0.0f, 1.0f, (float) ((double) done / (double) length));
        }

        // Appending without an error is not enough for success: the result of closing decides.
        return writer->close().wasOk();
    }
}

juce::Range<juce::int64> AudioFileUtils::getNonSilentRange (const juce::File& file, float thresholdDb)
{
    CRASH_TRACER;
    auto reader = makeReader (file);

    if (reader == nullptr || reader->numChannels == 0 || reader->lengthInSamples <= 0)
        return {};

    // Decibels to linear gain, then doubled for the comparison: -60 dB gives a gain of 0.001, a
    // float limit of 0.002 and an integer limit of 4294968. The integer limit is 64-bit because
    // from about -6 dB upwards the doubled gain passes the int range.
    const double gain = std::pow (10.0, thresholdDb * 0.05);
    const float floatLimit = (float) (2.0 * gain);
    const auto intLimit = (juce::int64) (2.0 * gain * 2147483647.0) + 1;

    constexpr int blockSize = 32768;
    const int numChannels = (int) reader->numChannels;
    juce::HeapBlock<int> data ((size_t) numChannels * blockSize);
    juce::HeapBlock<int*> channels ((size_t) numChannels + 1);

    for (int c = 0; c < numChannels; ++c)
        channels[c] = data + (size_t) c * blockSize;

    channels[numChannels] = nullptr;

    juce::int64 first = -1, last = -1;

    for (juce::int64 pos = 0; pos < reader->lengthInSamples; pos += blockSize)
    {
        // The last block usually runs past the end of the file; the reader fills that part with
        // zeros, which never count as loud. A failed read ends the scan, and the range found up to
        // there is still returned.
        if (! reader->read (channels, numChannels, pos, blockSize, true))
            break;

        for (int c = 0; c < numChannels; ++c)
        {
            const int* d = channels[c];

            for (int i = 0; i < blockSize; ++i)
            {
                bool loud;

                if (reader->usesFloatingPointData)
                {
                    float v;
                    std::memcpy (&v, d + i, sizeof (v));
                    loud = std::abs (v) > floatLimit;
                }
                else
                {
                    // Widened before abs, because the lowest 32-bit integer has no positive
                    // counterpart in an int.
                    loud = std::abs ((juce::int64) d[i]) > intLimit;
                }

                if (loud)
                {
                    const auto p = pos + i;

                    // Channels are scanned one after another within a block, so a later channel
                    // can find an earlier position: if channel 0 is first loud at 500 and channel
                    // 1 at 120, first drops to 120.
                    if (first < 0 || p < first)  first = p;
                    if (p > last)                last = p;
                }
            }
        }
    }

    if (first < 0)
        return {};

    return { first, juce::jmax (first, last) };
}

juce::int64 AudioFileUtils::copySectionToNewFile (const juce::File& source, const juce::File& destination,
                                                  juce::Range<double> timeRange)
{
    CRASH_TRACER;

    if (timeRange.getStart() == timeRange.getEnd())
        return -1;

    auto reader = makeReader (source);

    if (reader == nullptr)
        return -1;

    // Seconds become sample positions, with fractions cut off: 0.5 to 2.0 s at 44100 Hz gives
    // 22050 to 88200, a length of 66150.
    const auto start = (juce::int64) (timeRange.getStart() * reader->sampleRate);
    const auto end = juce::jmax (start, (juce::int64) (timeRange.getEnd() * reader->sampleRate));
    const auto length = end - start;

    // The extensions must match exactly, letter case included; otherwise even a whole file is read
    // and written again through the destination's format.
    if (start <= 0 && end >= reader->lengthInSamples
         && source.getFileExtension() == destination.getFileExtension())
    {
        // Closes the source before it is copied as a plain file; the length was worked out
        // beforehand because it needs the reader's rate.
        reader.reset();
        return source.copyFileTo (destination) ? length : -1;
    }

    auto* formats = AudioFileFormatManager::getInstance();
    // The lookup also covers formats that only read; for those makeWriter comes back empty and the
    // result is -1.
    auto* format = formats != nullptr ? formats->findFormatForFile (destination) : nullptr;

    if (format == nullptr)
        return -1;

    auto writer = makeWriter (*format, destination, reader->sampleRate, (int) reader->numChannels,
                              (int) reader->bitsPerSample, reader->metadataValues);
    if (! writer)
        return -1;

    const bool written = writer.writer->writeFromAudioReader (*reader, start, length);

    // finish stands first so that it runs even after a failed write: the file has to be closed
    // before it is deleted below.
    if (writer.finish (destination) && written)
        return length;

    destination.deleteFile();
    return -1;
}

bool AudioFileUtils::reverse (const juce::File& source, const juce::File& destination, std::atomic<float>& progress,
                              juce::ThreadPoolJob* job, bool canDecodeCompressed, juce::AudioFormat* destinationFormat,
                              int qualityIndex, int bitsPerSample)
{
    CRASH_TRACER;
    juce::AudioFormat* format = nullptr;
    auto reader = makeReader (source, &format);

    if (reader == nullptr)
        return false;

    // A compressed source also goes the direct way when decoding is not allowed, which is how the
    // second pass below is kept from decoding again.
    if (format == nullptr || ! format->isCompressed() || ! canDecodeCompressed)
        return reverseDirectly (*reader, destination, progress, job, destinationFormat, qualityIndex, bitsPerSample);

    // A compressed source is decoded into an uncompressed copy first, so that the
    // backwards walk reads a file that seeks cheaply.
    juce::TemporaryFile decoded (".wav");
    bool decodedOk = false;

    {
        juce::WavAudioFormat wav;

        if (auto writer = makeWriter (wav, decoded.getFile(), reader->sampleRate, (int) reader->numChannels,
                                      (int) reader->bitsPerSample, {}))
        {
            // Neither the job nor progress is passed to this pass: a stop request is first seen,
            // and progress first moves, when the decoded copy is being reversed.
            const bool written = writer.writer->writeFromAudioReader (*reader, 0, reader->lengthInSamples);
            decodedOk = writer.finish (decoded.getFile()) && written;
        }
    }

    // The source has been fully read by now, so it is not kept open during the second pass.
    reader.reset();

    // The decoded copy is now the source, so an unnamed bit depth is chosen from the WAV file's
    // depth. After a failed decode the destination is never opened.
    const bool ok = decodedOk && reverse (decoded.getFile(), destination, progress, job, false, destinationFormat,
                                          qualityIndex, bitsPerSample);
    decoded.getFile().deleteFile();
    return ok;
}

void AudioFileUtils::createBWAVMetadata (juce::StringPairArray& metadata, juce::int64 timeReference)
{
    // Read once, so that date and time belong to the same moment even around midnight.
    const auto now = juce::Time::getCurrentTime();

    // Each key is set even where there is nothing to say, replacing whatever an earlier file's
    // metadata left under it; keys not named here stay.
    metadata.set ("bwav description", {});
    metadata.set ("bwav originator", "quorvelle");
    metadata.set ("bwav originator ref", {});
    metadata.set ("bwav origination date", now.formatted ("%Y-%m-%d"));
    metadata.set ("bwav origination time", now.formatted ("%H:%M:%S"));
    metadata.set ("bwav time reference", juce::String (timeReference));
    metadata.set ("bwav coding history", {});
}

void AudioFileUtils::setBWAVTimeReference (const juce::File& file, juce::int64 timeReference)
{
    CRASH_TRACER;

    {
        juce::WavAudioFormat wav;

        if (! wav.canHandleFile (file))
            return;

        // The wave reader reads from its stream at once: a file that cannot be opened
        // never reaches it.
        auto in = file.createInputStream();

        if (in == nullptr)
            return;

        // The reader is made only to prove that the file parses as WAV. It takes over the stream,
        // and the true flag has the stream deleted if opening fails; the enclosing scope closes
        // both before the file is written.
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (in.release(), true));

        if (reader == nullptr)
            return;
    }

    juce::MemoryBlock head;

    {
        juce::FileInputStream in (file);

        if (in.failedToOpen())
            return;

        // The three extra bytes let a tag that starts at the last searched offset, 2047, be
        // compared in full. The block then shrinks to what was really read, so a short file is
        // never searched past its end.
        head.setSize (2048 + 3, true);
        head.setSize ((size_t) in.read (head.getData(), (int) head.getSize()));
    }

    const auto* bytes = static_cast<const juce::uint8*> (head.getData());
    juce::int64 chunkData = -1;

    for (int offset = 0; offset < 2048 && offset + 4 <= (int) head.getSize(); ++offset)
    {
        bool matches = true;

        for (int i = 0; i < 4 && matches; ++i)
        {
            // The top bit is dropped and case ignored, so "BEXT" matches as well.
            const auto c = (char) (bytes[offset + i] & 0x7f);
            matches = c != 0 && juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) c) == (juce::juce_wchar) "bext"[i];
        }

        if (matches)
            chunkData = offset + 8;
    }

    if (chunkData < 0)
        return;

    // Readers that map the file must let go before its bytes change. Without a manager nothing is
    // cached, so none is created for this.
    if (auto* manager = AudioFileManager::getInstanceWithoutCreating())
        manager->releaseFile (AudioFile (file));

    juce::FileOutputStream out (file, 16384);

    // The stream opens at the end of the existing file without cutting it, so it is moved back. In
    // a bext chunk the time reference follows 256 + 32 + 32 + 10 + 8 = 338 bytes of text fields: a
    // tag at offset 12 puts the contents at 20 and the time reference at 358.
    if (out.failedToOpen() || ! out.setPosition (chunkData + 338))
        return;

    // The 64-bit value is stored as two little-endian halves, the low one first: 5000000000 is
    // written as 705032704, then 1.
    out.writeInt ((int) (juce::uint32) ((juce::uint64) timeReference & 0xffffffffu));
    out.writeInt ((int) (juce::uint32) ((juce::uint64) timeReference >> 32));
}

std::unique_ptr<juce::AudioFormatWriter> AudioFileUtils::createWriterFor (const juce::File& file, int numChannels, int bitsPerSample,
                                                                          const juce::StringPairArray& metadata, double sampleRate)
{
    CRASH_TRACER;
    auto* formats = AudioFileFormatManager::getInstance();

    if (formats == nullptr)
        return {};

    // The first format that handles the file decides: if it cannot write these settings the result
    // is null, and later formats are not tried.
    for (auto* format : formats->outputFormats)
        if (format != nullptr && format->canHandleFile (file))
            return std::move (makeWriter (*format, file, sampleRate, numChannels, bitsPerSample, metadata).writer);

    return {};
}

bool AudioFileUtils::writeFloatArrays (juce::AudioFormatWriter& writer, const float* const* channels, int numChannels,
                                       int numSamples, std::vector<int>& scratch)
{
    constexpr int most = 32;

    if (numSamples <= 0)
        return true;

    // Float writers need no conversion, and more channels than the pointer table holds go the
    // framework's own way.
    if (writer.isFloatingPoint() || numChannels > most)
        return writer.writeFromFloatArrays (channels, numChannels, numSamples);

    constexpr int chunk = 2048;

    if (scratch.size() < (size_t) (numChannels * chunk))
        scratch.resize ((size_t) (numChannels * chunk));

    // Zero-filled and one entry longer than the channel limit, so the entry after the last channel
    // is the null that ends the list for the writer. It is filled after the resize, which may move
    // the scratch memory.
    int* pointers[most + 1] = {};

    for (int c = 0; c < numChannels; ++c)
        pointers[c] = scratch.data() + c * chunk;

    // 5000 samples go out as 2048, 2048 and 904. When a write fails, the chunks before it stay in
    // the file.
    for (int start = 0; start < numSamples; start += chunk)
    {
        const int m = std::min (chunk, numSamples - start);

        for (int c = 0; c < numChannels; ++c)
            WaveFileWriter::floatsToWriterIntegers (pointers[c], channels[c] + start, m);

        if (! writer.write (const_cast<const int**> (pointers), m))
            return false;
    }

    return true;
}

} // namespace quorvelle_engine
