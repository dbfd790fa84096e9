// Writes the WAV files of renders: float channels converted straight into the file's samples.
#include "quorvelle_WaveFileWriter.h"
#include <quorvelle_engine/utilities/quorvelle_AudioUtilities.h>

#include <cstring>
#include <limits>
#include <typeinfo>

#if JUCE_USE_SSE_INTRINSICS && (defined (__GNUC__) || defined (__clang__))
 #include <immintrin.h>
 #define QUORVELLE_WAVE_WRITER_CONVERTS_WITH_AVX 1
#else
 #define QUORVELLE_WAVE_WRITER_CONVERTS_WITH_AVX 0
#endif

namespace quorvelle_engine
{

namespace
{
    /** One sample as juce::AudioFormatWriter's own conversion makes it. */
    inline int floatToWriterInteger (float sample) noexcept
    {
        const double x = sample;

        if (x <= -1.0)  return std::numeric_limits<int>::min();
        if (x >= 1.0)   return std::numeric_limits<int>::max();

        return juce::roundToInt (std::numeric_limits<int>::max() * x);
    }

    /** The file's bytes of one writer integer: its top bytesPerSample bytes, little-endian,
        as juce::AudioData stores an Int32 in its smaller integer types (the 8-bit type is
        unsigned, offset by 128).
    */
    inline void storeSample (char* dest, int value, int bytesPerSample) noexcept
    {
        switch (bytesPerSample)
        {
            case 1:  *reinterpret_cast<juce::uint8*> (dest) = (juce::uint8) (128 + (value >> 24)); break;
            case 2:  { const auto v = juce::ByteOrder::swapIfBigEndian ((juce::uint16) (value >> 16)); std::memcpy (dest, &v, 2); break; }
            default: juce::ByteOrder::littleEndian24BitToChars (value >> 8, dest); break;
        }
    }

    /** Frames [start, end) of the channels, interleaved as the file's integers. */
    void convertFramesOneByOne (char* dest, const float* const* channels, int numChannels, int start, int end,
                                int bytesPerSample) noexcept
    {
        for (int i = start; i < end; ++i)
            for (int c = 0; c < numChannels; ++c, dest += bytesPerSample)
                storeSample (dest, floatToWriterInteger (channels[c][i]), bytesPerSample);
    }

   #if QUORVELLE_WAVE_WRITER_CONVERTS_WITH_AVX
    /** Four samples as writer integers, the four products and roundings at once in double
        (the same operations as one at a time); a group with a sample that is not a number
        goes the writer's way, one at a time. The limits are compared in float, which is
        exact: a float is at most -1 exactly when its double is.
    */
    __attribute__ ((target ("avx")))
    inline __m128i fourWriterIntegers (const float* p) noexcept
    {
        const __m128 f = _mm_loadu_ps (p);

        if (_mm_movemask_ps (_mm_cmpunord_ps (f, f)) != 0)
            return _mm_setr_epi32 (floatToWriterInteger (p[0]), floatToWriterInteger (p[1]),
                                   floatToWriterInteger (p[2]), floatToWriterInteger (p[3]));

        const __m128i rounded = _mm256_cvtpd_epi32 (_mm256_mul_pd (_mm256_cvtps_pd (f),
                                                                    _mm256_set1_pd ((double) std::numeric_limits<int>::max())));
        const __m128i low = _mm_castps_si128 (_mm_cmple_ps (f, _mm_set1_ps (-1.0f)));
        const __m128i high = _mm_castps_si128 (_mm_cmpge_ps (f, _mm_set1_ps (1.0f)));
        const __m128i v = _mm_blendv_epi8 (rounded, _mm_set1_epi32 (std::numeric_limits<int>::min()), low);
        return _mm_blendv_epi8 (v, _mm_set1_epi32 (std::numeric_limits<int>::max()), high);
    }

    /** floatsToWriterIntegers four samples a step; returns the samples done. */
    __attribute__ ((target ("avx")))
    int floatsToWriterIntegersFourAtATime (int* dest, const float* source, int num) noexcept
    {
        int i = 0;

        for (; i + 4 <= num; i += 4)
            _mm_storeu_si128 ((__m128i*) (dest + i), fourWriterIntegers (source + i));

        return i;
    }

    /** Stores eight writer integers, a then b, as the file's samples (their top bytes). A
        24-bit group stores 16 bytes at 12 bytes a step: the 4 past the 24 are scratch.
    */
    __attribute__ ((target ("avx")))
    inline void storeEight (char* dest, __m128i a, __m128i b, int bytesPerSample) noexcept
    {
        if (bytesPerSample == 2)
        {
            _mm_storeu_si128 ((__m128i*) dest, _mm_packs_epi32 (_mm_srai_epi32 (a, 16), _mm_srai_epi32 (b, 16)));
        }
        else if (bytesPerSample == 3)
        {
            const __m128i top3 = _mm_setr_epi8 (1, 2, 3, 5, 6, 7, 9, 10, 11, 13, 14, 15, -1, -1, -1, -1);
            _mm_storeu_si128 ((__m128i*) dest, _mm_shuffle_epi8 (a, top3));
            _mm_storeu_si128 ((__m128i*) (dest + 12), _mm_shuffle_epi8 (b, top3));
        }
        else
        {
            const __m128i words = _mm_packs_epi32 (_mm_srai_epi32 (a, 24), _mm_srai_epi32 (b, 24));
            const __m128i bytes = _mm_xor_si128 (_mm_packs_epi16 (words, words), _mm_set1_epi8 ((char) 0x80));
            _mm_storel_epi64 ((__m128i*) dest, bytes);
        }
    }

    /** The frames of the channels as the file's interleaved integers, eight samples a step;
        returns the frames done (the rest are fewer than one step).
    */
    __attribute__ ((target ("avx")))
    int convertFramesEightSamplesAtATime (char* dest, const float* const* channels, int numChannels, int numFrames,
                                          int bytesPerSample) noexcept
    {
        const int step = numChannels == 2 ? 4 : 8;
        const int bytesPerStep = 8 * bytesPerSample;
        int i = 0;

        for (; i + step <= numFrames; i += step, dest += bytesPerStep)
        {
            if (numChannels == 2)
            {
                const __m128i l = fourWriterIntegers (channels[0] + i);
                const __m128i r = fourWriterIntegers (channels[1] + i);
                storeEight (dest, _mm_unpacklo_epi32 (l, r), _mm_unpackhi_epi32 (l, r), bytesPerSample);
            }
            else
            {
                storeEight (dest, fourWriterIntegers (channels[0] + i), fourWriterIntegers (channels[0] + i + 4),
                            bytesPerSample);
            }
        }

        return i;
    }
   #endif

    /** numFrames frames of the channels as the file's interleaved samples: integers as the
        format's writer rounds them, or the floats themselves at 32 bits.
    */
    void convertFrames (char* dest, const float* const* channels, int numChannels, int numFrames, int bitsPerSample) noexcept
    {
        if (bitsPerSample == 32)
        {
            if (numChannels == 1)
            {
                std::memcpy (dest, channels[0], (size_t) numFrames * sizeof (float));
                return;
            }

            auto* d = reinterpret_cast<float*> (dest);

            for (int i = 0; i < numFrames; ++i)
            {
                d[2 * i] = channels[0][i];
                d[2 * i + 1] = channels[1][i];
            }

            return;
        }

        const int bytesPerSample = bitsPerSample / 8;
        int done = 0;

       #if QUORVELLE_WAVE_WRITER_CONVERTS_WITH_AVX
        if (processorHasAvx())
            done = convertFramesEightSamplesAtATime (dest, channels, numChannels, numFrames, bytesPerSample);
       #endif

        convertFramesOneByOne (dest + (size_t) done * (size_t) (numChannels * bytesPerSample), channels, numChannels,
                               done, numFrames, bytesPerSample);
    }

    juce::uint32 chunkName (const char* name) noexcept
    {
        return juce::ByteOrder::littleEndianInt (name);
    }
}

//==============================================================================
bool WaveFileWriter::canWrite (const juce::AudioFormat& format, int numChannels, int bitsPerSample,
                               const juce::StringPairArray& metadata, juce::int64 maxFrames)
{
    // The format's writer makes an RF64 file from 2^32 bytes of samples on.
    constexpr juce::int64 mostBytes = 0xffffffffLL;

    return typeid (format) == typeid (juce::WavAudioFormat)
            && (numChannels == 1 || numChannels == 2)
            && (bitsPerSample == 8 || bitsPerSample == 16 || bitsPerSample == 24 || bitsPerSample == 32)
            && metadata.size() == 0
            && maxFrames >= 0 && maxFrames <= mostBytes / (numChannels * bitsPerSample / 8);
}

WaveFileWriter::WaveFileWriter (std::unique_ptr<juce::OutputStream> out, double rate, int channels, int bits)
    : output (std::move (out)), sampleRate (rate), numChannels (channels), bitsPerSample (bits),
      bytesPerFrame (channels * bits / 8), converted ((size_t) (framesPerWrite * bytesPerFrame + 16))
{
    jassert (output != nullptr && (numChannels == 1 || numChannels == 2));
    headerPosition = output->getPosition();
    writeHeader();
}

WaveFileWriter::~WaveFileWriter()
{
    writeHeader();
    output.reset();
}

bool WaveFileWriter::write (const float* const* channels, int numFrames)
{
    if (writeFailed)
        return false;

    for (int start = 0; start < numFrames; start += framesPerWrite)
    {
        const int n = std::min (framesPerWrite, numFrames - start);
        const float* part[2] = { channels[0] + start, channels[numChannels - 1] + start };
        convertFrames (converted, part, numChannels, n, bitsPerSample);

        const auto bytes = (size_t) n * (size_t) bytesPerFrame;

        if (! output->write (converted, bytes))
        {
            // As the format's writer does: the header, for a file that a full disk cut
            // short to stay readable as far as it goes.
            writeHeader();
            writeFailed = true;
            return false;
        }

        bytesWritten += bytes;
    }

    return true;
}

void WaveFileWriter::floatsToWriterIntegers (int* dest, const float* source, int num) noexcept
{
    int i = 0;

   #if QUORVELLE_WAVE_WRITER_CONVERTS_WITH_AVX
    if (processorHasAvx())
        i = floatsToWriterIntegersFourAtATime (dest, source, num);
   #endif

    for (; i < num; ++i)
        dest[i] = floatToWriterInteger (source[i]);
}

void WaveFileWriter::writeHeader()
{
    // The layout of juce::WavAudioFormat's writer for a RIFF file of one or two channels
    // and no metadata: a "JUNK" chunk keeps the room an RF64 header would need, so that
    // the header has the same size whatever the length.
    if ((bytesWritten & 1) != 0)
        output->writeByte (0);

    if (headerPosition != output->getPosition() && ! output->setPosition (headerPosition))
        return;

    const auto dataSize = bytesWritten;
    auto riffChunkSize = (juce::int64) (4 + 8 + 40 + 8 + dataSize + (dataSize & 1) + 8 + 28);
    riffChunkSize += (riffChunkSize & 1);

    output->writeInt ((int) chunkName ("RIFF"));
    output->writeInt ((int) riffChunkSize);
    output->writeInt ((int) chunkName ("WAVE"));

    output->writeInt ((int) chunkName ("JUNK"));
    output->writeInt (28 + 24);
    output->writeRepeatedByte (0, 28 + 24);

    output->writeInt ((int) chunkName ("fmt "));
    output->writeInt (16);
    output->writeShort (bitsPerSample < 32 ? (short) 1 /* PCM */ : (short) 3 /* IEEE float */);
    output->writeShort ((short) numChannels);
    output->writeInt ((int) sampleRate);
    output->writeInt ((int) ((double) bytesPerFrame * sampleRate));
    output->writeShort ((short) bytesPerFrame);
    output->writeShort ((short) bitsPerSample);

    output->writeInt ((int) chunkName ("data"));
    output->writeInt ((int) dataSize);
}

} // namespace quorvelle_engine
