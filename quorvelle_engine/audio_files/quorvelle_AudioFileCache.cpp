#include "quorvelle_AudioFileCache.h"
#include "quorvelle_AudioFileChecks.h"
#include "quorvelle_AudioFormatManager.h"
#include <quorvelle_engine/utilities/quorvelle_AudioUtilities.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <thread>

#if JUCE_INTEL
 #include <immintrin.h>
#endif

namespace quorvelle_engine
{

namespace
{
    /** A reader-writer lock whose read side can be tried without ever blocking, waiting
        on the operating system or allocating: the audio thread only ever tries it. The
        writer (which only swaps a map in or out) spins politely until the readers have
        left; while a writer waits, new read attempts fail, so writers are not starved.
    */
    class TryReadWriteLock
    {
    public:
        bool tryEnterRead() const noexcept
        {
            if (writersWaiting.load (std::memory_order_acquire) > 0)
                return false;

            auto s = state.load (std::memory_order_relaxed);

            while (s >= 0)
                if (state.compare_exchange_weak (s, s + 1, std::memory_order_acquire, std::memory_order_relaxed))
                    return true;

            return false;
        }

        void enterRead() const noexcept
        {
            while (! tryEnterRead())
                std::this_thread::yield();
        }

        void exitRead() const noexcept      { state.fetch_sub (1, std::memory_order_release); }

        void enterWrite() const noexcept
        {
            ++writersWaiting;

            for (int spins = 0;; ++spins)
            {
                int expected = 0;

                if (state.compare_exchange_weak (expected, -1, std::memory_order_acquire, std::memory_order_relaxed))
                    break;

                if (spins < 64)
                    std::this_thread::yield();
                else
                    juce::Thread::sleep (1);
            }

            --writersWaiting;
        }

        void exitWrite() const noexcept     { state.store (0, std::memory_order_release); }

    private:
        mutable std::atomic<int> state { 0 };            // > 0 readers, -1 a writer
        mutable std::atomic<int> writersWaiting { 0 };
    };

    inline juce::uint32 msNow() noexcept    { return juce::Time::getMillisecondCounter(); }

    /** The approximate millisecond counter, for the read path: reading it writes nothing.
        (getMillisecondCounter stores every value it returns in one process-wide word, so
        readers calling it on every block from several mixer threads would all keep
        writing the same cache line.) It only dates an entry's last read for the purge,
        seconds later, so a counter some way behind does; while a transport plays, the
        mapper reads the exact counter every millisecond, which keeps this one current.
    */
    inline juce::uint32 approximateMsNow() noexcept     { return juce::Time::getApproximateMillisecondCounter(); }

    /** Reads protected parts of the framework's mapped readers that the fast decoding
        below needs. Taking the members' addresses through a derived class is the one way
        the language allows.
    */
    struct MappedReaderAccess : juce::MemoryMappedAudioFormatReader
    {
        static const void* pointerToFrame (const juce::MemoryMappedAudioFormatReader& r, juce::int64 frame) noexcept
        {
            return (r.*(&MappedReaderAccess::sampleToPointer)) (frame);
        }

        static int bytesPerFrameOf (const juce::MemoryMappedAudioFormatReader& r) noexcept
        {
            return r.*(&MappedReaderAccess::bytesPerFrame);
        }
    };

    /** The most bytes of the next read that a read asks the processor for: 16 KB, a read
        of about 2,700 stereo 24-bit frames.
    */
    constexpr size_t longestReadToPrefetchBytes = 16384;

    /** How far ahead of the frames being decoded the decoding asks for the file's bytes. The
        processor's own prefetching stops at the end of each 4 KB page, and the pages of a
        mapped file lie anywhere in memory: without being asked, the decoding of a long read
        from a file that is not in the caches waits for memory at every page. A page and a
        half ahead is as far as the memory's latency needs while the decoding runs at full
        speed: a long read decodes from memory about a third quicker than with half a page
        (2 KB), which leaves the decoding waiting for each line; further ahead gains nothing.
    */
    constexpr int decodePrefetchDistanceBytes = 6144;

    /** Asks the processor to bring the bytes into its caches, without waiting for them. */
    inline void prefetch (const juce::uint8* start, size_t numBytes) noexcept
    {
       #if defined (__GNUC__) || defined (__clang__)
        // Four lines a step: counting them one by one costs more than asking for them.
        size_t i = 0;

        for (; i + 256 <= numBytes; i += 256)
        {
            __builtin_prefetch (start + i);
            __builtin_prefetch (start + i + 64);
            __builtin_prefetch (start + i + 128);
            __builtin_prefetch (start + i + 192);
        }

        for (; i < numBytes; i += 64)
            __builtin_prefetch (start + i);
       #else
        juce::ignoreUnused (start, numBytes);
       #endif
    }

   #if JUCE_INTEL && (defined (__GNUC__) || defined (__clang__))
    #define QUORVELLE_DECODES_WITH_SSE 1
   #else
    #define QUORVELLE_DECODES_WITH_SSE 0
   #endif

    /** How the frames of a mapped file become floats: through the framework's reader (to
        32-bit integers, then scaled), or straight from the bytes of little-endian 16- or
        24-bit integer samples in one pass.
    */
    enum class SampleDecoding { framework, int16, int24 };

    /** Integer samples are placed at the top of a 32-bit integer, converted exactly and
        scaled by this power of two: the values the framework's decoding to 32-bit integers
        followed by its scaling to floats gives.
    */
    constexpr float integerSampleScale = (float) (1.0 / 2147483648.0);

   #if QUORVELLE_DECODES_WITH_SSE
    inline void prefetchForDecoding (const juce::uint8* decodingAt) noexcept
    {
        // Only a hint: a request past the end of the map never faults.
        _mm_prefetch (reinterpret_cast<const char*> (decodingAt + decodePrefetchDistanceBytes), _MM_HINT_T0);
    }

    /** Four 32-bit integers holding samples at their tops, as floats stored at d. The
        conversion is exact, so the scaling by 2^-31 only lowers the exponent by 31: done on
        the bits by a subtraction from their upper halves that stops at 0, a zero stays +0,
        and every other sample (2^8 or more in size) keeps a normal exponent. No
        floating-point multiplication is needed, and the values are those of the product.
    */
    inline void storeIntegerSamples (float* d, __m128i samples) noexcept
    {
        const auto bits = _mm_castps_si128 (_mm_cvtepi32_ps (samples));
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (d), _mm_subs_epu16 (bits, _mm_set1_epi32 (31 << 23)));
    }

    /** Four stereo frames of little-endian 16-bit samples (16 bytes) into left[0..3] and
        right[0..3]: each 32-bit lane holds a frame, its left sample in the lower half.
    */
    inline void decodeFourStereoInt16Frames (const juce::uint8* f, float* left, float* right) noexcept
    {
        const auto x = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (f));
        storeIntegerSamples (left, _mm_slli_epi32 (x, 16));
        storeIntegerSamples (right, _mm_and_si128 (x, _mm_set1_epi32 ((int) 0xffff0000u)));
    }

    /** Eight mono little-endian 16-bit samples (16 bytes) into d[0..7], each moved to the
        top of a 32-bit lane by interleaving it with zeros.
    */
    inline void decodeEightMonoInt16Samples (const juce::uint8* f, float* d) noexcept
    {
        const auto x = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (f));
        const auto zero = _mm_setzero_si128();
        storeIntegerSamples (d, _mm_unpacklo_epi16 (zero, x));
        storeIntegerSamples (d + 4, _mm_unpackhi_epi16 (zero, x));
    }

    /** Decodes groups of four frames of a stereo 16-bit file, the last of them ending with
        the last frame where there are four frames or more; returns how many frames from the
        first on it decoded (the last group may decode again frames decoded before).
    */
    int decodeStereoInt16Groups (const juce::uint8* frames, float* left, float* right, int num) noexcept
    {
        int i = 0;
        const auto* f = frames;

        for (; i + 8 <= num; i += 8, f += 32)
        {
            prefetchForDecoding (f);
            decodeFourStereoInt16Frames (f, left + i, right + i);
            decodeFourStereoInt16Frames (f + 16, left + i + 4, right + i + 4);
        }

        for (; i + 4 <= num; i += 4, f += 16)
            decodeFourStereoInt16Frames (f, left + i, right + i);

        if (i < num && num >= 4)
        {
            decodeFourStereoInt16Frames (frames + (size_t) (num - 4) * 4, left + num - 4, right + num - 4);
            i = num;
        }

        return i;
    }

    /** Decodes groups of eight samples of a mono 16-bit file, as decodeStereoInt16Groups
        decodes frames.
    */
    int decodeMonoInt16Groups (const juce::uint8* samples, float* d, int num) noexcept
    {
        int i = 0;
        const auto* f = samples;

        for (; i + 32 <= num; i += 32, f += 64)
        {
            prefetchForDecoding (f);
            decodeEightMonoInt16Samples (f, d + i);
            decodeEightMonoInt16Samples (f + 16, d + i + 8);
            decodeEightMonoInt16Samples (f + 32, d + i + 16);
            decodeEightMonoInt16Samples (f + 48, d + i + 24);
        }

        for (; i + 8 <= num; i += 8, f += 16)
            decodeEightMonoInt16Samples (f, d + i);

        if (i < num && num >= 8)
        {
            decodeEightMonoInt16Samples (samples + (size_t) (num - 8) * 2, d + num - 8);
            i = num;
        }

        return i;
    }

    /** Places four 3-byte samples, lying at the byte offsets of the mask, at the tops of
        four 32-bit integers (the mask's zeroing entries fill the low bytes).
    */
    __attribute__ ((target ("ssse3")))
    inline __m128i int24SamplesAtTops (const juce::uint8* f, __m128i mask) noexcept
    {
        return _mm_shuffle_epi8 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (f)), mask);
    }

    /** Four stereo frames of little-endian 24-bit samples, and the four bytes after them,
        into left[0..3] and right[0..3]. Each load's two frames are ordered left, left,
        right, right as they are widened, so that the sides are parted by moving halves.
    */
    __attribute__ ((target ("ssse3")))
    inline void decodeFourStereoInt24Frames (const juce::uint8* f, float* left, float* right) noexcept
    {
        const __m128i sidesApart = _mm_setr_epi8 (-1, 0, 1, 2, -1, 6, 7, 8, -1, 3, 4, 5, -1, 9, 10, 11);
        const auto first = int24SamplesAtTops (f, sidesApart);        // L0 L1 R0 R1
        const auto second = int24SamplesAtTops (f + 12, sidesApart);  // L2 L3 R2 R3
        storeIntegerSamples (left, _mm_unpacklo_epi64 (first, second));
        storeIntegerSamples (right, _mm_unpackhi_epi64 (first, second));
    }

    /** Four stereo frames of little-endian 24-bit samples, and the four bytes before them,
        into left[0..3] and right[0..3], as decodeFourStereoInt24Frames decodes them: for the
        last frames of a read, after which the map may end.
    */
    __attribute__ ((target ("ssse3")))
    inline void decodeFourStereoInt24FramesLoadingBefore (const juce::uint8* f, float* left, float* right) noexcept
    {
        const __m128i sidesApart = _mm_setr_epi8 (-1, 4, 5, 6, -1, 10, 11, 12, -1, 7, 8, 9, -1, 13, 14, 15);
        const auto first = int24SamplesAtTops (f - 4, sidesApart);        // L0 L1 R0 R1
        const auto second = int24SamplesAtTops (f + 8, sidesApart);       // L2 L3 R2 R3
        storeIntegerSamples (left, _mm_unpacklo_epi64 (first, second));
        storeIntegerSamples (right, _mm_unpackhi_epi64 (first, second));
    }

    /** Four mono little-endian 24-bit samples, and the four bytes after them, into d[0..3]. */
    __attribute__ ((target ("ssse3")))
    inline void decodeFourMonoInt24Samples (const juce::uint8* f, float* d) noexcept
    {
        const __m128i inOrder = _mm_setr_epi8 (-1, 0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11);
        storeIntegerSamples (d, int24SamplesAtTops (f, inOrder));
    }

    /** Decodes groups of four frames of a stereo 24-bit file for as long as the next frame
        after the four lies among the num frames too (each group's second load reads into
        it), then the last four frames, loading from the frame before them, where there are
        five frames or more; returns how many frames from the first on it decoded (the last
        group may decode again frames decoded before).
    */
    __attribute__ ((target ("ssse3")))
    int decodeStereoInt24Groups (const juce::uint8* frames, float* left, float* right, int num) noexcept
    {
        int i = 0;
        const auto* f = frames;

        // Eight frames (48 bytes, under a cache line) for each request ahead.
        for (; i + 8 < num; i += 8, f += 48)
        {
            prefetchForDecoding (f);
            decodeFourStereoInt24Frames (f, left + i, right + i);
            decodeFourStereoInt24Frames (f + 24, left + i + 4, right + i + 4);
        }

        for (; i + 4 < num; i += 4, f += 24)
            decodeFourStereoInt24Frames (f, left + i, right + i);

        if (i < num && num >= 5)
        {
            decodeFourStereoInt24FramesLoadingBefore (frames + (size_t) (num - 4) * 6, left + num - 4, right + num - 4);
            i = num;
        }

        return i;
    }

    /** Eight 32-bit integers holding samples at their tops, as floats stored at d, as
        storeIntegerSamples stores four.
    */
    __attribute__ ((target ("avx2")))
    inline void storeEightIntegerSamples (float* d, __m256i samples) noexcept
    {
        const auto bits = _mm256_castps_si256 (_mm256_cvtepi32_ps (samples));
        _mm256_storeu_si256 (reinterpret_cast<__m256i*> (d), _mm256_subs_epu16 (bits, _mm256_set1_epi32 (31 << 23)));
    }

    /** Sixteen bytes from each of two places, as the lower and the upper half of a vector. */
    __attribute__ ((target ("avx2")))
    inline __m256i loadTwoHalves (const juce::uint8* lower, const juce::uint8* upper) noexcept
    {
        return _mm256_inserti128_si256 (_mm256_castsi128_si256 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (lower))),
                                        _mm_loadu_si128 (reinterpret_cast<const __m128i*> (upper)), 1);
    }

    /** Eight stereo frames of little-endian 16-bit samples (32 bytes) into left[0..7] and
        right[0..7], as decodeFourStereoInt16Frames decodes four.
    */
    __attribute__ ((target ("avx2")))
    inline void decodeEightStereoInt16Frames (const juce::uint8* f, float* left, float* right) noexcept
    {
        const auto x = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (f));
        storeEightIntegerSamples (left, _mm256_slli_epi32 (x, 16));
        storeEightIntegerSamples (right, _mm256_and_si256 (x, _mm256_set1_epi32 ((int) 0xffff0000u)));
    }

    /** Eight stereo frames of little-endian 24-bit samples (48 bytes), and the four bytes
        after them, into left[0..7] and right[0..7]: the halves of each vector take the
        frames that decodeFourStereoInt24Frames takes from one load.
    */
    __attribute__ ((target ("avx2")))
    inline void decodeEightStereoInt24Frames (const juce::uint8* f, float* left, float* right) noexcept
    {
        const __m256i sidesApart = _mm256_setr_epi8 (-1, 0, 1, 2, -1, 6, 7, 8, -1, 3, 4, 5, -1, 9, 10, 11,
                                                     -1, 0, 1, 2, -1, 6, 7, 8, -1, 3, 4, 5, -1, 9, 10, 11);
        const auto first = _mm256_shuffle_epi8 (loadTwoHalves (f, f + 24), sidesApart);         // L0 L1 R0 R1 | L4 L5 R4 R5
        const auto second = _mm256_shuffle_epi8 (loadTwoHalves (f + 12, f + 36), sidesApart);   // L2 L3 R2 R3 | L6 L7 R6 R7
        storeEightIntegerSamples (left, _mm256_unpacklo_epi64 (first, second));
        storeEightIntegerSamples (right, _mm256_unpackhi_epi64 (first, second));
    }

    /** decodeStereoInt16Groups, sixteen frames at a time while it can, leaving the fewer
        frames after them to it.
    */
    __attribute__ ((target ("avx2")))
    int decodeStereoInt16GroupsWithAvx2 (const juce::uint8* frames, float* left, float* right, int num) noexcept
    {
        int i = 0;
        const auto* f = frames;

        for (; i + 16 <= num; i += 16, f += 64)
        {
            prefetchForDecoding (f);
            decodeEightStereoInt16Frames (f, left + i, right + i);
            decodeEightStereoInt16Frames (f + 32, left + i + 8, right + i + 8);
        }

        return i + decodeStereoInt16Groups (f, left + i, right + i, num - i);
    }

    /** decodeStereoInt24Groups, sixteen frames at a time while it can, leaving the fewer
        frames after them to it.
    */
    __attribute__ ((target ("avx2")))
    int decodeStereoInt24GroupsWithAvx2 (const juce::uint8* frames, float* left, float* right, int num) noexcept
    {
        int i = 0;
        const auto* f = frames;

        // Sixteen frames are 96 bytes: a request ahead for each 48.
        for (; i + 16 < num; i += 16, f += 96)
        {
            prefetchForDecoding (f);
            prefetchForDecoding (f + 48);
            decodeEightStereoInt24Frames (f, left + i, right + i);
            decodeEightStereoInt24Frames (f + 48, left + i + 8, right + i + 8);
        }

        return i + decodeStereoInt24Groups (f, left + i, right + i, num - i);
    }

    /** Decodes groups of four samples of a mono 24-bit file for as long as the 16 bytes each
        group loads lie among the num samples; returns how many samples.
    */
    __attribute__ ((target ("ssse3")))
    int decodeMonoInt24Groups (const juce::uint8* samples, float* d, int num) noexcept
    {
        int i = 0;
        const auto* f = samples;

        for (; i + 26 <= num; i += 20, f += 60)
        {
            prefetchForDecoding (f);

            for (int k = 0; k < 5; ++k)
                decodeFourMonoInt24Samples (f + 12 * k, d + i + 4 * k);
        }

        for (; i + 6 <= num; i += 4, f += 12)
            decodeFourMonoInt24Samples (f, d + i);

        return i;
    }
   #endif

    /** A little-endian integer sample of 2 or 3 bytes at the top of a 32-bit integer, as a float. */
    template <int bytesPerSample>
    inline float integerSampleAt (const juce::uint8* b) noexcept
    {
        if constexpr (bytesPerSample == 2)
            return (float) (juce::int32) (((juce::uint32) b[0] << 16) | ((juce::uint32) b[1] << 24));
        else
            return (float) (juce::int32) (((juce::uint32) b[0] << 8) | ((juce::uint32) b[1] << 16) | ((juce::uint32) b[2] << 24));
    }

    /** Decodes what the vector decodings take of frames [0, num) into left and right (right
        is null for a mono file): returns how many frames from the first on; the rest are
        left to be decoded one by one.
    */
    int decodeGroups (SampleDecoding decoding, const juce::uint8* frames, int bytesPerFrame, int numFileChannels,
                      float* left, float* right, int num) noexcept
    {
       #if QUORVELLE_DECODES_WITH_SSE
        if (decoding == SampleDecoding::int16)
        {
            if (numFileChannels == 2 && bytesPerFrame == 4 && left != nullptr && right != nullptr)
                return processorHasAvx2() ? decodeStereoInt16GroupsWithAvx2 (frames, left, right, num)
                                          : decodeStereoInt16Groups (frames, left, right, num);

            if (numFileChannels == 1 && bytesPerFrame == 2 && left != nullptr && right == nullptr)
                return decodeMonoInt16Groups (frames, left, num);
        }
        else if (decoding == SampleDecoding::int24 && processorHasSsse3())
        {
            if (numFileChannels == 2 && bytesPerFrame == 6 && left != nullptr && right != nullptr)
                return processorHasAvx2() ? decodeStereoInt24GroupsWithAvx2 (frames, left, right, num)
                                          : decodeStereoInt24Groups (frames, left, right, num);

            if (numFileChannels == 1 && bytesPerFrame == 3 && left != nullptr && right == nullptr)
                return decodeMonoInt24Groups (frames, left, num);
        }
       #else
        juce::ignoreUnused (decoding, frames, bytesPerFrame, numFileChannels, left, right, num);
       #endif

        return 0;
    }

    /** Decodes frames of little-endian 16- or 24-bit integer samples straight to floats:
        channel c of the file into dest[c] (c < 2), silence into a destination the file has
        no channel for. Gives the very values the framework's decoding to 32-bit integers
        followed by the scaling to floats gives, in one pass over the data.
    */
    template <int bytesPerSample>
    void decodeIntegerFrames (const juce::uint8* frames, int bytesPerFrame, int numFileChannels,
                              float* const* dest, int offset, int num) noexcept
    {
        constexpr auto decoding = bytesPerSample == 2 ? SampleDecoding::int16 : SampleDecoding::int24;
        float* left = dest[0] != nullptr ? dest[0] + offset : nullptr;
        float* right = dest[1] != nullptr ? dest[1] + offset : nullptr;

        if (num <= 0)
            return;

        // Groups of frames the processor decodes together first, then the rest one by one.
        const int grouped = decodeGroups (decoding, frames, bytesPerFrame, numFileChannels,
                                          left, numFileChannels >= 2 ? right : nullptr, num);

        for (int c = 0; c < 2; ++c)
        {
            auto* d = c == 0 ? left : right;

            if (d == nullptr)
                continue;

            if (c >= numFileChannels)
            {
                juce::FloatVectorOperations::clear (d, num);
                continue;
            }

            const auto* src = frames + (size_t) grouped * (size_t) bytesPerFrame + (size_t) (bytesPerSample * c);

            for (int i = grouped; i < num; ++i, src += bytesPerFrame)
                d[i] = integerSampleAt<bytesPerSample> (src) * integerSampleScale;
        }
    }

    void clearFrames (float* const* dest, int offset, int num) noexcept
    {
        if (num <= 0)
            return;

        for (int i = 0; i < 2; ++i)
            if (dest[i] != nullptr)
                juce::FloatVectorOperations::clear (dest[i] + offset, num);
    }

    juce::Random& mapRetryRandom()
    {
        thread_local juce::Random random;
        return random;
    }

    void startWithPriority (juce::Thread& t, juce::Thread::Priority p)
    {
        if (! t.startThread (p))
            t.startThread();
    }
}

//==============================================================================
class AudioFileCache::FileEntry
{
public:
    FileEntry (AudioFileCache& o, const AudioFile& f, const AudioFileInfo& i)
        : owner (o), file (f), info (i)
    {
        setReaderFields (info, info.lengthInSamples);
        lastAccessTime = msNow();
    }

    ~FileEntry()
    {
        releaseMappings();
    }

    void setReaderFields (const AudioFileInfo& i, juce::int64 length)
    {
        sampleRate = i.sampleRate;
        numChannels = i.numChannels;
        isFloatingPoint = i.isFloatingPoint;
        lengthInSamples = length;
    }

    /** Copies frames from the map; true when all of them could be delivered. */
    bool readFromMap (juce::int64 pos, float* const* dest, int offset, int count, int timeoutMs) noexcept
    {
        bool ok = true;

        while (count > 0)
        {
            if (pos < 0)
            {
                const int n = (int) juce::jmin ((juce::int64) count, -pos);
                clearFrames (dest, offset, n);
                pos += n; offset += n; count -= n;
                continue;
            }

            // Until a map exists nothing is known for sure about the file (its header may
            // not even be readable): wait for one as the timeout allows, and only then
            // treat positions past the end as silence.
            if (! lockMapContaining (pos, timeoutMs))
            {
                clearFrames (dest, offset, count);
                ok = false;
                break;
            }

            if (pos >= lengthInSamples.load() || ! mappedReader->getMappedSection().contains (pos))
            {
                mappedReadersLock.exitRead();
                clearFrames (dest, offset, count);
                break;
            }

            const auto sectionEnd = juce::jmin (mappedReader->getMappedSection().getEnd(), lengthInSamples.load());
            const int n = (int) juce::jmin ((juce::int64) count, sectionEnd - pos);
            bool readOk = true;

            if (decoding != SampleDecoding::framework)
            {
                const auto* frames = static_cast<const juce::uint8*> (MappedReaderAccess::pointerToFrame (*mappedReader, pos));
                const int bytesPerFrame = MappedReaderAccess::bytesPerFrameOf (*mappedReader);
                const int fileChannels = (int) mappedReader->numChannels;
                const auto readBytes = (size_t) n * (size_t) bytesPerFrame;

                // The decoding asks for the bytes some way ahead of where it is; a read longer
                // than the previous read asked for (an offline render's) asks for that first
                // part itself.
                if (readBytes > longestReadToPrefetchBytes)
                    prefetch (frames, (size_t) decodePrefetchDistanceBytes);

                if (decoding == SampleDecoding::int16)
                    decodeIntegerFrames<2> (frames, bytesPerFrame, fileChannels, dest, offset, n);
                else
                    decodeIntegerFrames<3> (frames, bytesPerFrame, fileChannels, dest, offset, n);

                // Playback reads on from here: asks the processor for the frames of the next
                // read now, so that it does not wait for memory then. Only for a short read:
                // every other clip's read of the same length comes before this reader's next
                // one, so the lines of a long read ahead (an offline render's blocks are tens
                // of kilobytes a track) leave the caches before they are used, and asking for
                // them only makes the read wait for the memory twice.
                const int ahead = (int) juce::jmin ((juce::int64) n, sectionEnd - (pos + n));
                const auto aheadBytes = (size_t) ahead * (size_t) bytesPerFrame;

                if (aheadBytes <= longestReadToPrefetchBytes)
                    prefetch (frames + (size_t) n * (size_t) bytesPerFrame, aheadBytes);
            }
            else
            {
                int* d[2] = { reinterpret_cast<int*> (dest[0]), reinterpret_cast<int*> (dest[1]) };
                readOk = mappedReader->readSamples (d, 2, offset, pos, n);

                // Integer sources were copied as raw 32-bit values: scale them to floats.
                if (readOk && ! isFloatingPoint.load())
                {
                    constexpr float scale = (float) (1.0 / 2147483648.0);

                    for (int c = 0; c < 2; ++c)
                        if (auto* d = dest[c])
                            juce::FloatVectorOperations::convertFixedToFloat (d + offset, reinterpret_cast<const int*> (d + offset), scale, n);
                }
            }

            mappedReadersLock.exitRead();

            if (! readOk)
            {
                clearFrames (dest, offset, count);
                ok = false;
                break;
            }

            pos += n; offset += n; count -= n;
        }

        // Written only when it changed, so that the entry's line stays shared between
        // the blocks of one millisecond.
        const auto now = approximateMsNow();

        if (lastAccessTime.load (std::memory_order_relaxed) != now)
            lastAccessTime.store (now, std::memory_order_relaxed);

        return ok;
    }

    /** Takes mappedReadersLock for reading once the file is mapped (the caller then
        releases it), trying as the timeout allows.
    */
    bool lockMapContaining (juce::int64, int timeoutMs) noexcept
    {
        bool triedMapping = false;
        juce::uint32 firstFailure = 0;
        bool failedOnce = false;

        for (;;)
        {
            if (mappedReadersLock.tryEnterRead())
            {
                if (mappedReader != nullptr)
                    return true;

                mappedReadersLock.exitRead();
            }

            if (timeoutMs == 0)
                return false;

            if (timeoutMs < 0)
            {
                if (triedMapping)
                    return false;

                triedMapping = true;
                updateMapping();
                continue;
            }

            const auto now = msNow();

            if (! failedOnce)
            {
                failedOnce = true;
                firstFailure = now;
            }

            const auto elapsed = now - firstFailure;

            if (elapsed > (juce::uint32) timeoutMs || ScopedWaitsEndWithJob::jobShouldStop())
                return false;

            if (elapsed >= 1)
                std::this_thread::yield();
        }
    }

    /** Maps the whole file when it is not mapped yet; a failed file is retried after 4 to
        7 seconds. The map is made outside mappedReadersLock and only swapped in under it,
        so readers are never kept waiting while a file is opened.
    */
    bool updateMapping()
    {
        if (isMapped)
            return false;

        const juce::ScopedLock sl (mappingLock);

        if (isMapped)
            return false;

        if (mapFailed && msNow() - mapFailTime < (juce::uint32) (4000 + mapRetryRandom().nextInt (3000)))
            return false;

        // A file still to come (a render or proxy not written yet, or one a render is
        // writing where it lies) is not tried: nothing fails, nothing is reported, and it
        // is mapped as soon as it is complete. A file that was there and has gone is
        // tried, and reported.
        if (owner.isFileBeingWritten (file) || (! wasMapped && ! file.file.existsAsFile()))
            return false;

        if (auto r = createMappedReader())
        {
            const auto newDecoding = decodingFor (*r);
            mappedReadersLock.enterWrite();
            decoding = newDecoding;
            mappedReader = std::move (r);
            ++mapNumber;
            isMapped = true;
            wasMapped = true;
            mappedReadersLock.exitWrite();
        }
        else
        {
            if (! mapFailureLogged)
            {
                mapFailureLogged = true;
                AudioFileChecks::logProblem (file.file, mapProblem.isNotEmpty() ? mapProblem
                                                                                 : "it is missing, truncated or not in a readable format");
            }

            mapFailed = true;
            mapFailTime = msNow();
        }

        return false;
    }

    /** WAV files of 16- or 24-bit integers are decoded from their bytes; what their frames
        hold beyond the first two channels' samples is never read.
    */
    SampleDecoding decodingFor (const juce::MemoryMappedAudioFormatReader& r) const
    {
        if (dynamic_cast<juce::WavAudioFormat*> (mapFormat) == nullptr || r.usesFloatingPointData
             || (r.bitsPerSample != 16 && r.bitsPerSample != 24))
            return SampleDecoding::framework;

        const int bytesPerSample = (int) r.bitsPerSample / 8;

        if (MappedReaderAccess::bytesPerFrameOf (r) < bytesPerSample * (int) std::min (2u, r.numChannels))
            return SampleDecoding::framework;

        return bytesPerSample == 2 ? SampleDecoding::int16 : SampleDecoding::int24;
    }

    std::unique_ptr<juce::MemoryMappedAudioFormatReader> createMappedReader()
    {
        CRASH_TRACER;
        auto* fm = AudioFileFormatManager::getInstance();

        if (fm == nullptr)
            return {};

        for (int i = 0; i < fm->readableFormats.getNumKnownFormats(); ++i)
        {
            auto* format = fm->readableFormats.getKnownFormat (i);

            if (! format->canHandleFile (file.file))
                continue;

            // A header that the checks refuse would map with a frame size of 0 or read
            // outside the map: such a file is not mapped at all.
            auto r = AudioFileChecks::createMappedReader (*format, file.file, &mapProblem);

            if (r == nullptr)
                continue;

            if (! r->mapSectionOfFile ({ 0, juce::jmax ((juce::int64) 0, r->lengthInSamples) })
                 || r->getMappedSection().isEmpty())
                return {};

            mapFailed = false;
            mapFormat = format;

            // A header may claim more frames than the file holds: what lies past the end
            // of the map is read as silence instead of failing every read there.
            const auto playable = juce::jmin (r->lengthInSamples, r->getMappedSection().getEnd());

            {
                auto newInfo = AudioFileInfo::fromReader (file, *r, format);
                const juce::ScopedLock il (infoLock);
                info = newInfo;
                setReaderFields (info, playable);
            }

            return r;
        }

        return {};
    }

    /** Whether a reader other than the entry's own list still holds the entry. */
    bool hasLiveReader()
    {
        const juce::ScopedReadLock rl (readersLock);

        for (auto* r : readers)
            if (r->getReferenceCount() >= 2)
                return true;

        return false;
    }

    void releaseMappings()
    {
        mappedReadersLock.enterWrite();
        auto old = std::move (mappedReader);
        isMapped = false;
        mappedReadersLock.exitWrite();
        old.reset();
    }

    /** Touches the first byte of every 64th frame of the window that lies in the map. */
    void touch (juce::int64 start, juce::int64 end) const noexcept
    {
        if (mappedReader == nullptr)
            return;

        auto window = juce::Range<juce::int64> (start, end).getIntersectionWith (mappedReader->getMappedSection());

        for (auto f = window.getStart(); f < window.getEnd(); f += 64)
            mappedReader->touchSample (f);
    }

    AudioFileCache& owner;
    const AudioFile file;

    juce::CriticalSection infoLock;
    AudioFileInfo info;

    // What readers need of info, readable on any thread.
    std::atomic<double> sampleRate { 0 };
    std::atomic<int> numChannels { 0 };
    std::atomic<bool> isFloatingPoint { false };
    std::atomic<juce::int64> lengthInSamples { 0 };

    std::atomic<juce::uint32> lastAccessTime { 0 };

    std::unique_ptr<juce::MemoryMappedAudioFormatReader> mappedReader;
    juce::AudioFormat* mapFormat = nullptr;   // the format that made mappedReader
    SampleDecoding decoding = SampleDecoding::framework;   // how mappedReader's frames are decoded
    std::atomic<juce::uint32> mapNumber { 0 };  // counts the maps made, so that the refresher knows a new one
    std::atomic<bool> isMapped { false };
    bool wasMapped = false;   // the file has been mapped once (set and read under mappingLock)
    juce::ReferenceCountedArray<Reader> readers;

    juce::CriticalSection mappingLock;
    bool mapFailed = false;
    bool mapFailureLogged = false;
    juce::String mapProblem;   // why the checks refused the file, when they did
    juce::uint32 mapFailTime = 0;

    juce::ReadWriteLock readersLock;
    TryReadWriteLock mappedReadersLock;

    JUCE_DECLARE_NON_COPYABLE (FileEntry)
};

//==============================================================================
class AudioFileCache::MapperThread  : public juce::Thread
{
public:
    explicit MapperThread (AudioFileCache& c)  : juce::Thread ("CacheMapper"), cache (c) {}

    ~MapperThread() override
    {
        signalThreadShouldExit();
        cache.mapWanted.signal();
        stopThread (15000);
    }

    /** Looks every millisecond while a file that is read waits for its map, and while a
        transport plays (its readers and meters read the approximate millisecond counter
        that each look keeps current); otherwise it sleeps until a file may want a map or
        the next purge is due. Waking every millisecond for nothing would cost a render
        that has every file mapped a switch of threads each time: on one processor, the
        render's own time.
    */
    void run() override
    {
        juce::uint32 nextPurge = 0;

        while (! threadShouldExit())
        {
            const bool mapsAreWanted = cache.runMapperCycle();

            const auto now = msNow();

            if ((juce::int32) (now - nextPurge) > 0)
            {
                cache.purgeOldFiles();
                nextPurge = now + purgeAfterMs;
            }
            else if (mapsAreWanted || playingTransportCount.load() > 0)
            {
                cache.mapWanted.wait (1);
            }
            else
            {
                cache.mapWanted.wait ((int) (nextPurge - now));
            }
        }
    }

    AudioFileCache& cache;
};

class AudioFileCache::RefresherThread  : public juce::Thread
{
public:
    explicit RefresherThread (AudioFileCache& c)  : juce::Thread ("CacheRefresher"), cache (c) {}
    ~RefresherThread() override     { stopThread (15000); }

    void run() override
    {
        while (! threadShouldExit())
        {
            const auto start = juce::Time::getHighResolutionTicks();
            cache.runRefresherPass();
            const auto pass = juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - start);

            const double avg = cache.averageRefreshSeconds;
            cache.averageRefreshSeconds = avg + (pass - avg) * 0.2;

            wait (playingTransportCount.load() > 0 ? 1 : 50);
        }
    }

    AudioFileCache& cache;
};

//==============================================================================
AudioFileCache::AudioFileCache()
{
    CRASH_TRACER;
    const auto stored = GlobalFunctions::getProperty ("cacheSizeSamples", (juce::int64) defaultCacheSizeSamples);
    setCacheSizeSamples (stored.toString().getLargeIntValue());
}

AudioFileCache::~AudioFileCache()
{
    CRASH_TRACER;
    stopThreads();

    {
        const juce::ScopedWriteLock sl (filesLock);
        dropUnusedReadersAndFiles();

        // Readers still held by someone no longer have a file to read from: they deliver
        // silence instead of touching a deleted entry.
        for (auto* e : files)
            for (auto* r : e->readers)
                r->entry = nullptr;

        files.clear();
    }

    previewBufferThread.stopThread (15000);
}

void AudioFileCache::setCacheSizeSamples (juce::int64 n)
{
    CRASH_TRACER;
    n = juce::jlimit (minCacheSizeSamples, maxCacheSizeSamples, n);

    if (n == cacheSizeSamples)
        return;

    stopThreads();
    cacheSizeSamples = n;
    GlobalFunctions::setProperty ("cacheSizeSamples", n);

    {
        const juce::ScopedWriteLock sl (filesLock);
        dropUnusedReadersAndFiles();
        releaseAllFilesWithoutLock();
    }

    mapperThread = std::make_unique<MapperThread> (*this);
    startWithPriority (*mapperThread, juce::Thread::Priority::normal);
    refresherThread = std::make_unique<RefresherThread> (*this);
    startWithPriority (*refresherThread, juce::Thread::Priority::high);
}

void AudioFileCache::stopThreads()
{
    CRASH_TRACER;

    if (mapperThread != nullptr)        mapperThread->signalThreadShouldExit();
    if (refresherThread != nullptr)     refresherThread->signalThreadShouldExit();

    mapperThread.reset();
    refresherThread.reset();
}

AudioFileCache::FileEntry* AudioFileCache::findEntry (juce::int64 hash) const
{
    for (auto* e : files)
        if (e->file.hash == hash)
            return e;

    return nullptr;
}

AudioFileCache::ReaderPtr AudioFileCache::createReader (const AudioFile& f)
{
    CRASH_TRACER;

    if (f.isNull())
        return {};

    auto* fm = AudioFileFormatManager::getInstance();

    if (fm == nullptr)
        return {};

    // The file's information is fetched before filesLock is taken: the manager holds its
    // own lock while it releases files from this cache, so the two are never nested the
    // other way round.
    const bool mappable = fm->isMappableFile (f.file);
    const auto info = mappable ? f.getInfo() : AudioFileInfo();

    const juce::ScopedWriteLock sl (filesLock);
    auto* e = findEntry (f.hash);

    if (e == nullptr && mappable)
        e = files.add (new FileEntry (*this, f, info));

    if (e != nullptr)
    {
        ReaderPtr r (new Reader (*this, e, {}));

        {
            const juce::ScopedWriteLock rl (e->readersLock);
            e->readers.add (r.get());
        }

        if (! e->isMapped)
            mapWanted.signal();

        return r;
    }

    if (auto source = fm->createReaderFor (f.file))
    {
        {
            const juce::ScopedLock pl (previewThreadLock);

            if (! previewBufferThread.isThreadRunning())
                startWithPriority (previewBufferThread, juce::Thread::Priority::low);
        }

        auto buffered = std::make_unique<juce::BufferingAudioReader> (source.release(), previewBufferThread, 8 * 32768);
        return ReaderPtr (new Reader (*this, nullptr, std::move (buffered)));
    }

    return {};
}

void AudioFileCache::releaseAllFilesWithoutLock()
{
    for (auto* e : files)
        e->releaseMappings();
}

void AudioFileCache::releaseAllFiles()
{
    CRASH_TRACER;
    const juce::ScopedReadLock sl (filesLock);
    releaseAllFilesWithoutLock();
    mapWanted.signal();
}

void AudioFileCache::releaseFile (const AudioFile& f)
{
    CRASH_TRACER;
    const juce::ScopedReadLock sl (filesLock);

    for (auto* e : files)
        if (e->file.hash == f.hash)
            e->releaseMappings();

    mapWanted.signal();
}

void AudioFileCache::clearMapFailures (const AudioFile& f)
{
    CRASH_TRACER;
    const juce::ScopedReadLock sl (filesLock);

    for (auto* e : files)
    {
        if (e->file.hash == f.hash)
        {
            const juce::ScopedLock ml (e->mappingLock);
            e->mapFailed = false;
        }
    }
}

void AudioFileCache::beginWritingFile (const AudioFile& f)
{
    if (f.hash == 0)
        return;

    const juce::ScopedLock sl (writingLock);
    ++filesBeingWritten[f.hash];
}

void AudioFileCache::endWritingFile (const AudioFile& f)
{
    const juce::ScopedLock sl (writingLock);
    auto it = filesBeingWritten.find (f.hash);

    if (it != filesBeingWritten.end() && --it->second <= 0)
        filesBeingWritten.erase (it);
}

bool AudioFileCache::isFileBeingWritten (const AudioFile& f) const
{
    const juce::ScopedLock sl (writingLock);
    return filesBeingWritten.find (f.hash) != filesBeingWritten.end();
}

//==============================================================================
namespace
{
    // The job whose stop ends this thread's waits for a map; null on every thread that
    // set none (the audio thread among them), where the test costs one load.
    thread_local const juce::ThreadPoolJob* jobEndingWaits = nullptr;
}

AudioFileCache::ScopedWaitsEndWithJob::ScopedWaitsEndWithJob (const juce::ThreadPoolJob& job) noexcept
    : previous (jobEndingWaits)
{
    jobEndingWaits = &job;
}

AudioFileCache::ScopedWaitsEndWithJob::~ScopedWaitsEndWithJob() noexcept
{
    jobEndingWaits = previous;
}

bool AudioFileCache::ScopedWaitsEndWithJob::jobShouldStop() noexcept
{
    auto* job = jobEndingWaits;
    return job != nullptr && job->shouldExit();
}

void AudioFileCache::removeUnusedReaders()
{
    for (auto* e : files)
    {
        const juce::ScopedWriteLock rl (e->readersLock);

        for (int i = e->readers.size(); --i >= 0;)
            if (e->readers.getObjectPointerUnchecked (i)->getReferenceCount() < 2)
                e->readers.remove (i);
    }
}

void AudioFileCache::dropUnusedReadersAndFiles()
{
    removeUnusedReaders();

    for (int i = files.size(); --i >= 0;)
        if (files.getUnchecked (i)->readers.isEmpty())
            files.remove (i);
}

void AudioFileCache::purgeOldFiles()
{
    const juce::ScopedWriteLock sl (filesLock);
    removeUnusedReaders();

    const auto now = msNow();

    for (int i = files.size(); --i >= 0;)
    {
        auto* e = files.getUnchecked (i);

        if (e->readers.isEmpty() && now - e->lastAccessTime.load() > purgeAfterMs)
            files.remove (i);
    }
}

int AudioFileCache::getNumFileEntries() const
{
    const juce::ScopedReadLock sl (filesLock);
    return files.size();
}

bool AudioFileCache::isFileMapped (const AudioFile& f) const
{
    const juce::ScopedReadLock sl (filesLock);

    if (auto* e = findEntry (f.hash))
        return e->isMapped;

    return false;
}

bool AudioFileCache::runMapperCycle()
{
    const juce::ScopedReadLock sl (filesLock);
    const int num = files.size();
    bool mapsAreWanted = false;

    for (int i = 0; i < num; ++i)
    {
        nextFileToMap = (nextFileToMap + 1) % num;
        auto* e = files.getUnchecked (nextFileToMap);

        // An entry nothing reads any more only waits to be purged: mapping it again
        // (after its file was released, perhaps deleted on purpose) would report a file
        // that nobody asks for as unreadable.
        if (e->isMapped || ! e->hasLiveReader())
            continue;

        e->updateMapping();

        // A file still being written, or one that failed and waits for its retry.
        mapsAreWanted = mapsAreWanted || ! e->isMapped;
    }

    return mapsAreWanted;
}

void AudioFileCache::runRefresherPass()
{
    const juce::ScopedReadLock sl (filesLock);

    /** A position whose window is to be touched from `from` on (the window's start, or
        where the part touched before ends).
    */
    struct Position
    {
        juce::int64 position, from;
    };

    juce::Array<Position> positions;
    const auto now = msNow();

    // The part of the window ahead of p that was not touched recently, remembered as
    // touched from here on.
    juce::uint32 map = 0;

    auto untouchedFrom = [now, &map] (Reader::TouchedWindow& w, juce::int64 p) -> juce::int64
    {
        const auto end = p + refreshWindowFrames;
        const bool recent = now - w.wholeWindowTime < wholeWindowRefreshMs && w.mapNumber == map;

        if (recent && p >= w.start && p <= w.end)
        {
            const auto from = w.end;
            w.start = p;
            w.end = std::max (w.end, end);
            return from;
        }

        w = { p, end, now, map };
        return p;
    };

    auto addPosition = [&positions] (juce::int64 p, juce::int64 from)
    {
        for (auto& existing : positions)
        {
            if (existing.position == p)
            {
                existing.from = std::min (existing.from, from);
                return;
            }
        }

        positions.add ({ p, from });
    };

    for (auto* e : files)
    {
        // Nothing is touched without a map, and the windows touched in an earlier map
        // are touched again in a new one.
        if (! e->isMapped.load())
            continue;

        positions.clearQuick();
        map = e->mapNumber.load();

        {
            const juce::ScopedReadLock rl (e->readersLock);

            for (auto* r : e->readers)
            {
                if (r->getReferenceCount() < 2 || r->isReadingOffline())
                    continue;

                const auto pos = r->readPosition.load();

                if (pos < -47999)
                    continue;

                const auto ls = r->loopStart.load(), ll = r->loopLength.load();

                if (ll > 0 && ls + ll < pos + 48000)
                    addPosition (ls, untouchedFrom (r->touchedAtLoopStart, ls));

                const auto p = juce::jmax ((juce::int64) 0, pos);
                addPosition (p, untouchedFrom (r->touchedAhead, p));
            }
        }

        if (positions.isEmpty())
            continue;

        e->mappedReadersLock.enterRead();

        // Nearest frames first, for every position, then the rest of each window.
        auto touch = [e] (const Position& p, juce::int64 start, juce::int64 end)
        {
            e->touch (std::max (p.position + start, p.from), p.position + end);
        };

        for (auto& p : positions)    touch (p, 0, 128);
        for (auto& p : positions)    touch (p, 128, 4096);

        for (auto& p : positions)
            for (juce::int64 k = 4096; k < 48000; k += 8192)
                touch (p, k, k + 8192);

        e->mappedReadersLock.exitRead();
    }
}

//==============================================================================
AudioFileCache::Reader::Reader (AudioFileCache& c, FileEntry* e, std::unique_ptr<juce::BufferingAudioReader> b)
    : cache (c), entry (e), bufferedReader (std::move (b))
{
}

AudioFileCache::Reader::~Reader() = default;

double AudioFileCache::Reader::getSampleRate() const noexcept
{
    if (auto* e = entry.load())     return e->sampleRate;
    if (bufferedReader != nullptr)  return bufferedReader->sampleRate;
    return 0;
}

int AudioFileCache::Reader::getNumChannels() const noexcept
{
    if (auto* e = entry.load())     return e->numChannels;
    if (bufferedReader != nullptr)  return (int) bufferedReader->numChannels;
    return 0;
}

bool AudioFileCache::Reader::mayReadNegativeZero() const noexcept
{
    if (auto* e = entry.load())     return e->isFloatingPoint.load();
    if (bufferedReader != nullptr)  return bufferedReader->usesFloatingPointData;
    return true;
}

juce::int64 AudioFileCache::Reader::getLengthInSamples() const noexcept
{
    if (auto* e = entry.load())     return e->lengthInSamples;
    if (bufferedReader != nullptr)  return bufferedReader->lengthInSamples;
    return 0;
}

void AudioFileCache::Reader::setLoopRange (juce::Range<juce::int64> range)
{
    const juce::SpinLock::ScopedLockType sl (loopLock);
    loopStart = range.getStart();
    loopLength = range.getLength();
    readPosition = range.isEmpty() ? 0 : range.getStart();
}

void AudioFileCache::Reader::setLoopRangeInSeconds (juce::Range<double> seconds)
{
    const double rate = getSampleRate();

    if (seconds.isEmpty() || rate <= 0.0)
        return;

    const auto start = (juce::int64) (seconds.getStart() * rate);
    const auto end = std::max ((juce::int64) (seconds.getEnd() * rate), start);
    setLoopRange ({ start, end });
}

juce::int64 AudioFileCache::Reader::positionInLoop (juce::int64 sourceSample) const noexcept
{
    const auto length = loopLength.load();

    if (length <= 0)
        return sourceSample;

    auto within = sourceSample % length;

    if (within < 0)
        within += length;

    return loopStart.load() + within;
}

bool AudioFileCache::Reader::readChunk (juce::int64 start, float* const* dest, int offset, int num, int timeoutMs)
{
    if (auto* e = entry.load())
        return e->readFromMap (start, dest, offset, num, timeoutMs);

    if (bufferedReader != nullptr)
    {
        if (start < 0)
        {
            const int n = (int) juce::jmin ((juce::int64) num, -start);
            clearFrames (dest, offset, n);
            start += n; offset += n; num -= n;

            if (num <= 0)
                return true;
        }

        bufferedReader->setReadTimeout (timeoutMs);
        int* d[2] = { reinterpret_cast<int*> (dest[0]), reinterpret_cast<int*> (dest[1]) };
        return bufferedReader->readSamples (d, 2, offset, start, num);
    }

    clearFrames (dest, offset, num);
    return false;
}

bool AudioFileCache::Reader::readSamples (int num, juce::AudioBuffer<float>& buffer, int startOffset,
                                          bool useLeft, bool useRight, int timeoutMs)
{
    num = juce::jmin (num, buffer.getNumSamples() - startOffset);

    if (num <= 0 || startOffset < 0 || buffer.getNumChannels() == 0)
        return num <= 0;

    // A read that may map on this thread maps first: a file that was not there when the
    // reader was made has its channels known only then.
    if (timeoutMs < 0)
        if (auto* e = entry.load(); e != nullptr && ! e->isMapped)
            e->updateMapping();

    const int fileChannels = getNumChannels();
    float* L = nullptr;
    float* R = nullptr;
    bool copyToOtherSide = false;

    if (buffer.getNumChannels() >= 2)
    {
        if (fileChannels <= 1)
        {
            // A mono file has only one channel to give: it goes to both sides, whichever
            // side was asked for.
            L = buffer.getWritePointer (0);
            copyToOtherSide = true;
        }
        else if (useLeft && useRight)
        {
            L = buffer.getWritePointer (0);
            R = buffer.getWritePointer (1);
        }
        else if (useLeft)
        {
            L = buffer.getWritePointer (0);
            copyToOtherSide = true;
        }
        else
        {
            R = buffer.getWritePointer (1);
            copyToOtherSide = true;
        }
    }
    else
    {
        if (useLeft || fileChannels <= 1)
            L = buffer.getWritePointer (0);
        else
            R = buffer.getWritePointer (0);
    }

    float* const dest[2] = { L, R };
    int offset = startOffset;
    int rest = num;
    bool ok = true;
    auto pos = readPosition.load();

    if (pos < 0)
    {
        const int n = (int) juce::jmin ((juce::int64) rest, -pos);
        clearFrames (dest, offset, n);
        pos += n; offset += n; rest -= n;
    }

    if (rest > 0)
    {
        juce::int64 ls, ll;

        {
            const juce::SpinLock::ScopedLockType sl (loopLock);
            ls = loopStart;
            ll = loopLength;
        }

        if (ll == 0)
        {
            ok = readChunk (pos, dest, offset, rest, timeoutMs);
            pos += rest;

            if (! ok)
                cache.readFailed = true;
        }
        else if (ll < 2)
        {
            clearFrames (dest, offset, rest);
        }
        else
        {
            const auto loopEnd = ls + ll;

            // A position at or past the loop's end is wrapped into the loop first, so
            // every chunk below has at least one frame and the loop always ends.
            if (pos >= loopEnd)
                pos = ls + (pos - ls) % ll;

            while (rest > 0)
            {
                const int chunk = (int) juce::jmin ((juce::int64) rest, loopEnd - pos);

                if (! readChunk (pos, dest, offset, chunk, timeoutMs))
                    ok = false;

                pos += chunk;

                if (pos >= loopEnd)
                    pos -= ll;

                offset += chunk;
                rest -= chunk;
            }
        }
    }

    readPosition = pos;

    if (copyToOtherSide)
    {
        if (L == nullptr)
            juce::FloatVectorOperations::copy (buffer.getWritePointer (0, startOffset), R + startOffset, num);
        else if (R == nullptr && buffer.getNumChannels() >= 2)
            juce::FloatVectorOperations::copy (buffer.getWritePointer (1, startOffset), L + startOffset, num);
    }

    return ok;
}

} // namespace quorvelle_engine
