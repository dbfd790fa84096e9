#include <quorvelle_engine/utilities/quorvelle_AudioUtilities.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

#include <cstdint>
#include <cstring>

#if defined (__SSE2__)
 #include <emmintrin.h>
#endif

namespace quorvelle_engine
{

bool allSamplesFinite (const juce::AudioBuffer<float>& b, int start, int num) noexcept
{
    // A sample times zero is zero (of either sign) when it is finite and not a number
    // otherwise, whose exponent bits are all set: the products of a run are or-ed
    // together, sixteen samples a step, and tested once at its end (no early exit inside
    // it); the first bad run ends the test.
    constexpr int run = 256;
    constexpr std::uint32_t exponent = 0x7f800000u;

    for (int c = 0; c < b.getNumChannels(); ++c)
    {
        const auto* d = b.getReadPointer (c, start);

        for (int i = 0; i < num; i += run)
        {
            const int m = std::min (run, num - i);
            const float* p = d + i;
            int j = 0;
            std::uint32_t bad = 0;

           #if defined (__SSE2__)
            const __m128 zero = _mm_setzero_ps();
            __m128 a = zero, e = zero;

            for (; j + 16 <= m; j += 16)
            {
                a = _mm_or_ps (a, _mm_or_ps (_mm_mul_ps (_mm_loadu_ps (p + j), zero), _mm_mul_ps (_mm_loadu_ps (p + j + 4), zero)));
                e = _mm_or_ps (e, _mm_or_ps (_mm_mul_ps (_mm_loadu_ps (p + j + 8), zero), _mm_mul_ps (_mm_loadu_ps (p + j + 12), zero)));
            }

            for (; j + 4 <= m; j += 4)
                a = _mm_or_ps (a, _mm_mul_ps (_mm_loadu_ps (p + j), zero));

            const __m128i mask = _mm_set1_epi32 ((int) exponent);
            const __m128i bits = _mm_and_si128 (_mm_castps_si128 (_mm_or_ps (a, e)), mask);
            bad = (std::uint32_t) _mm_movemask_epi8 (_mm_cmpeq_epi32 (bits, mask));
           #endif

            for (; j < m; ++j)
            {
                std::uint32_t sampleBits;
                std::memcpy (&sampleBits, p + j, sizeof (sampleBits));
                bad |= (std::uint32_t) ((sampleBits & exponent) == exponent);
            }

            if (bad != 0)
                return false;
        }
    }

    return true;
}

void addDenormalGuard (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    jassert (startSample >= 0 && startSample + numSamples <= buffer.getNumSamples());

    const bool wasClear = buffer.hasBeenCleared();

    for (int ch = buffer.getNumChannels(); --ch >= 0;)
    {
        auto* d = buffer.getWritePointer (ch, startSample);   // also drops the clear flag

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

    const juce::String s (pan, 3);

    if (pan > 0.0f)
        return "+" + s + " " + TRANS ("Right");

    return s + " " + TRANS ("Left");
}

juce::String getGainDbText (float levelDb, int numDecimalPlaces, float silenceThresholdDb)
{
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

    if (std::abs (semitones - (double) whole) >= 0.01)
        s << juce::String (semitones, 2);
    else
        s << juce::String (whole);

    if (std::abs (semitones) == 1.0)
        return TRANS ("1 semitone").replace ("1", s);

    return TRANS ("33 semitones").replace ("33", s);
}

juce::StringArray getPanLawDescription (bool includeDefault)
{
    juce::StringArray names;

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
    GlobalFunctions::saveSettings();
}

} // namespace quorvelle_engine
