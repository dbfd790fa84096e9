/*
 * Gathers stateless helpers for audio code and its display: sample checks and mixing, the choice
 * of vector kernels for the processor at hand, and text for pan, gain, pitch and pan laws. The
 * processor queries cache their answers in function-local statics, and both kernelsToRun and the
 * finite check build on them. The finite check runs a wide AVX pass where it can and leaves the
 * remaining samples to a narrower one. The sample routines allocate nothing themselves and leave
 * valid ranges to the caller.
 */
#include <quorvelle_engine/utilities/quorvelle_AudioUtilities.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

#include <cstdint>
#include <cstring>

#if defined (__SSE2__)
 #include <emmintrin.h>
#endif

#if JUCE_USE_SSE_INTRINSICS && (defined (__GNUC__) || defined (__clang__))
 #include <immintrin.h>
#endif

namespace quorvelle_engine
{

namespace
{
    constexpr std::uint32_t exponentBits = 0x7f800000u;

    /** A sample times zero is zero (of either sign) when it is finite and not a number
        otherwise, whose exponent bits are all set: the products of a run are or-ed
        together and tested once at its end (no early exit inside it); the first bad run
        ends the test.
    */
    bool channelFinite (const float* d, int num) noexcept
    {
        constexpr int run = 256;

        for (int i = 0; i < num; i += run)
        {
            const int m = std::min (run, num - i);
            const float* p = d + i;
            int j = 0;
            std::uint32_t bad = 0;

           #if defined (__SSE2__)
            const __m128 zero = _mm_setzero_ps();
            // Two accumulators keep the or-operations from forming one long dependency chain.
            __m128 a = zero, e = zero;

            for (; j + 16 <= m; j += 16)
            {
                a = _mm_or_ps (a, _mm_or_ps (_mm_mul_ps (_mm_loadu_ps (p + j), zero), _mm_mul_ps (_mm_loadu_ps (p + j + 4), zero)));
                e = _mm_or_ps (e, _mm_or_ps (_mm_mul_ps (_mm_loadu_ps (p + j + 8), zero), _mm_mul_ps (_mm_loadu_ps (p + j + 12), zero)));
            }

            // Takes the groups of four left over: a run of 23 samples is split into 16, 4 and 3.
            for (; j + 4 <= m; j += 4)
                a = _mm_or_ps (a, _mm_mul_ps (_mm_loadu_ps (p + j), zero));

            const __m128i mask = _mm_set1_epi32 ((int) exponentBits);
            const __m128i bits = _mm_and_si128 (_mm_castps_si128 (_mm_or_ps (a, e)), mask);
            // A lane compares equal only if its exponent bits are all set, so one bad product
            // makes the mask non-zero. Finite samples contribute zeros of either sign, which
            // cannot build that pattern between them.
            bad = (std::uint32_t) _mm_movemask_epi8 (_mm_cmpeq_epi32 (bits, mask));
           #endif

            // Tests the samples themselves, since infinity and not-a-number already have every
            // exponent bit set. Without SSE2 this loop covers the whole run.
            for (; j < m; ++j)
            {
                std::uint32_t sampleBits;
                // Copying the bytes reads the bit pattern without breaking the aliasing rules.
                std::memcpy (&sampleBits, p + j, sizeof (sampleBits));
                bad |= (std::uint32_t) ((sampleBits & exponentBits) == exponentBits);
            }

            if (bad != 0)
                return false;
        }

        return true;
    }

   #if JUCE_USE_SSE_INTRINSICS && (defined (__GNUC__) || defined (__clang__))
    #define QUORVELLE_FINITE_CHECK_WITH_AVX 1

    /** channelFinite with the processor's 256-bit registers: 32 samples a step in four
        independent chains, runs of 1024 samples; returns the samples it tested, fewer than
        num only when it found a bad one (then -1) or for the last samples of no whole step.
        Compiled for AVX alone and called only where the processor has it.
    */
    __attribute__ ((target ("avx")))
    int channelFiniteThirtyTwoAtATime (const float* p, int num) noexcept
    {
        constexpr int run = 1024;
        // Rounds down to a multiple of 32: 100 samples give 96, and the caller has to test the
        // other 4.
        const int whole = num & ~31;
        const __m256 zero = _mm256_setzero_ps();

        for (int i = 0; i < whole; i += run)
        {
            const int end = std::min (whole, i + run);
            __m256 a = zero, b = zero, c = zero, e = zero;

            for (int j = i; j < end; j += 32)
            {
                a = _mm256_or_ps (a, _mm256_mul_ps (_mm256_loadu_ps (p + j), zero));
                b = _mm256_or_ps (b, _mm256_mul_ps (_mm256_loadu_ps (p + j + 8), zero));
                c = _mm256_or_ps (c, _mm256_mul_ps (_mm256_loadu_ps (p + j + 16), zero));
                e = _mm256_or_ps (e, _mm256_mul_ps (_mm256_loadu_ps (p + j + 24), zero));
            }

            // Or-ing keeps a product that is not a number one, whatever it meets.
            const __m256 all = _mm256_or_ps (_mm256_or_ps (a, b), _mm256_or_ps (c, e));

            // A value compares unordered with itself only when it is not a number, so any set bit
            // means a bad sample in this run.
            if (_mm256_movemask_ps (_mm256_cmp_ps (all, all, _CMP_UNORD_Q)) != 0)
                return -1;
        }

        return whole;
    }
   #else
    #define QUORVELLE_FINITE_CHECK_WITH_AVX 0
   #endif
}

bool processorHasAvx() noexcept
{
   #if JUCE_USE_SSE_INTRINSICS && (defined (__GNUC__) || defined (__clang__))
    // Asked once; the initialisation of a local static is thread-safe, and later calls only read
    // the result.
    static const bool has = __builtin_cpu_supports ("avx");
    return has;
   #else
    return false;
   #endif
}

bool processorHasAvxAndFma() noexcept
{
   #if JUCE_USE_SSE_INTRINSICS && (defined (__GNUC__) || defined (__clang__))
    static const bool has = processorHasAvx() && __builtin_cpu_supports ("fma");
    return has;
   #else
    return false;
   #endif
}

// Tells whether a kernel choice can be executed here. best and baseline hold on any processor,
// because best is resolved to something runnable by kernelsToRun.
bool processorRuns (VectorKernels kernels) noexcept
{
    switch (kernels)
    {
        case VectorKernels::fused:      return processorHasAvxAndFma();
        case VectorKernels::avx:        return processorHasAvx();
        case VectorKernels::best:
        case VectorKernels::baseline:   break;
    }

    return true;
}

// Keeps an explicit request the processor can run, even if a faster kernel exists: avx stays avx
// on a processor with FMA. Anything else becomes the highest level available, so fused on a
// processor with AVX but no FMA gives avx. The result is never best, which callers can rely on
// when they switch on it.
VectorKernels kernelsToRun (VectorKernels kernels) noexcept
{
    if (kernels != VectorKernels::best && processorRuns (kernels))
        return kernels;

    return processorHasAvxAndFma() ? VectorKernels::fused
         : processorHasAvx() ? VectorKernels::avx
                             : VectorKernels::baseline;
}

bool processorHasSsse3() noexcept
{
   #if JUCE_USE_SSE_INTRINSICS && (defined (__GNUC__) || defined (__clang__))
    static const bool has = __builtin_cpu_supports ("ssse3");
    return has;
   #else
    return false;
   #endif
}

// A query of its own, since a processor may have AVX without AVX2.
bool processorHasAvx2() noexcept
{
   #if JUCE_USE_SSE_INTRINSICS && (defined (__GNUC__) || defined (__clang__))
    static const bool has = __builtin_cpu_supports ("avx2");
    return has;
   #else
    return false;
   #endif
}

// Checks the channels one after another and stops at the first bad one. A count of zero, or a
// buffer without channels, gives true.
bool allSamplesFinite (const juce::AudioBuffer<float>& b, int start, int num) noexcept
{
    for (int c = 0; c < b.getNumChannels(); ++c)
    {
        const auto* d = b.getReadPointer (c, start);
        int done = 0;

       #if QUORVELLE_FINITE_CHECK_WITH_AVX
        // done carries the number of samples already tested, so the narrower check below resumes
        // there; it stays 0 without AVX, and a negative value reports a bad sample.
        if (processorHasAvx() && (done = channelFiniteThirtyTwoAtATime (d, num)) < 0)
            return false;
       #endif

        if (! channelFinite (d + done, num - done))
            return false;
    }

    return true;
}

void addDenormalGuard (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    jassert (startSample >= 0 && startSample + numSamples <= buffer.getNumSamples());

    // Has to be read before the loop: the first write pointer drops the flag for the whole buffer,
    // and the later channels would then take the other branch.
    const bool wasClear = buffer.hasBeenCleared();

    for (int ch = buffer.getNumChannels(); --ch >= 0;)
    {
        auto* d = buffer.getWritePointer (ch, startSample);   // also drops the clear flag

        // A clear buffer counts as zeros, so filling gives the same result as adding without
        // reading the samples.
        if (wasClear)
            juce::FloatVectorOperations::fill (d, denormalGuardValue, numSamples);
        else
            juce::FloatVectorOperations::add (d, denormalGuardValue, numSamples);
    }
}

void addFromWithGainRamp (juce::AudioBuffer<float>& dest, const juce::AudioBuffer<float>& source,
                          int destChannel, int destStartSample,
                          int sourceChannel, int sourceStartSample,
                          float startGain, float endGain, int numSamples) noexcept
{
    // A silent source adds nothing, so the destination is not touched and keeps its clear flag if
    // it has one.
    if (source.hasBeenCleared() || numSamples <= 0)
        return;

    if (startGain == endGain)
    {
        dest.addFrom (destChannel, destStartSample, source, sourceChannel, sourceStartSample, numSamples, startGain);
        return;
    }

    auto* d = dest.getWritePointer (destChannel, destStartSample);
    auto* s = source.getReadPointer (sourceChannel, sourceStartSample);

    double gain = startGain;
    // The ramp stops one step short of endGain, so that the next block can begin there: 0 to 1
    // over 4 samples uses 0, 0.25, 0.5, 0.75. Accumulating in double keeps rounding drift small
    // over long ramps.
    const double step = (endGain - (double) startGain) / numSamples;

    for (int k = 0; k < numSamples; ++k)
    {
        d[k] += (float) gain * s[k];
        gain += step;
    }
}

juce::String getPanString (float pan)
{
    if (std::abs (pan) < 0.001f)
        return TRANS ("Centre");

    // The number brings its own minus sign, so only the right side needs a sign added: 0.5 reads
    // "+0.500 Right" and -0.25 reads "-0.250 Left".
    const juce::String s (pan, 3);

    if (pan > 0.0f)
        return "+" + s + " " + TRANS ("Right");

    return s + " " + TRANS ("Left");
}

juce::String getGainDbText (float levelDb, int numDecimalPlaces, float silenceThresholdDb)
{
    // Written as a negated comparison so that a level that is not a number also reads as "-INF
    // dB", as does one exactly at the threshold.
    if (! (levelDb > silenceThresholdDb))
        return "-INF dB";

    juce::String s;

    if (levelDb >= 0.0f)
        s << "+";

    return s << juce::String ((double) levelDb, numDecimalPlaces) << " dB";
}

juce::String getSemitonesAsString (double semitones)
{
    juce::String s;

    if (semitones > 0.0)
        s = "+";

    const auto whole = (juce::int64) semitones;   // truncated towards zero

    // Whole values lose their decimals, within a tolerance of 0.01: 2.004 gives "+2", 1.5 gives
    // "+1.50" and -0.5 gives "-0.50".
    if (std::abs (semitones - (double) whole) >= 0.01)
        s << juce::String (semitones, 2);
    else
        s << juce::String (whole);

    // Only exactly 1 or -1 takes the singular. The number is put in after translation, so a single
    // phrase serves every value and a translator may place the number anywhere in it.
    if (std::abs (semitones) == 1.0)
        return TRANS ("1 semitone").replace ("1", s);

    return TRANS ("33 semitones").replace ("33", s);
}

juce::StringArray getPanLawDescription (bool includeDefault)
{
    juce::StringArray names;

    // The extra entry comes first and shifts the others: "Linear" is at index 1 with it and at
    // index 0 without, which matters to code that maps an index back to a law.
    if (includeDefault)
        names.add ("(" + TRANS ("Use Default") + ")");

    for (auto* name : { "Linear", "-2.5 dB Center", "-3.0 dB Center", "-4.5 dB Center", "-6.0 dB Center" })
        names.add (juce::translate (name));

    return names;
}

void clearDeadMansPedal()
{
    CRASH_TRACER;
    GlobalFunctions::setProperty ("deadMansPedal", juce::String());
    // Saving comes after the property is set, so that the new value is part of what is saved.
    GlobalFunctions::saveSettings();
}

} // namespace quorvelle_engine
