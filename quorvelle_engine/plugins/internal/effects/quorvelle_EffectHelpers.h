// Small helpers shared by the engine's built-in processing plug-ins: channel limits, safe
// reading of parameters and settings, input clean-up and the texts their parameters use.
#pragma once

#include <quorvelle_engine/plugins/quorvelle_AudioFilter.h>

#if JUCE_USE_SSE_INTRINSICS
 #include <emmintrin.h>
#endif

namespace quorvelle_engine
{
namespace EffectHelpers
{
    /** The largest sample magnitude the effects take in: anything beyond (and infinite
        samples) is limited to it, NaN becomes 0. A real signal is never near it; it only
        keeps broken input from overflowing filter states.
    */
    constexpr float maxInputMagnitude = 1.0e5f;

    /** A sample as the effects take it: a NaN as 0, and within ±maxInputMagnitude. */
    inline float sanitised (float v) noexcept
    {
        // A NaN fails both comparisons and so becomes 0.
        return v >= -maxInputMagnitude ? (v <= maxInputMagnitude ? v : maxInputMagnitude)
                                       : (v < -maxInputMagnitude ? -maxInputMagnitude : 0.0f);
    }

   #if JUCE_USE_SSE_INTRINSICS
    /** Four samples sanitised as sanitised (float) does: NaN lanes are masked to 0 first,
        then everything is limited.
    */
    inline __m128 sanitised (__m128 v) noexcept
    {
        const __m128 numbers = _mm_and_ps (_mm_cmpord_ps (v, v), v);
        return _mm_max_ps (_mm_min_ps (numbers, _mm_set1_ps (maxInputMagnitude)), _mm_set1_ps (-maxInputMagnitude));
    }
   #endif

    /** Makes the buffer hold at most maxChannels channels, keeping its length and its
        content; never grows it. Shrinking reuses the buffer's memory.
    */
    void limitChannels (juce::AudioBuffer<float>&, int maxChannels);

    /** Replaces NaN samples of the range by 0 and limits the others to
        ±maxInputMagnitude, on every channel. Real-time safe.
    */
    void sanitiseInput (juce::AudioBuffer<float>&, int startSample, int numSamples) noexcept;

    /** Like sanitiseInput for one channel's range. */
    void sanitiseSamples (float* samples, int numSamples) noexcept;

    /** sanitiseInput followed by addDenormalGuard in one pass over the samples (the same
        values). Real-time safe.
    */
    void sanitiseInputAndAddDenormalGuard (juce::AudioBuffer<float>&, int startSample, int numSamples) noexcept;

    /** True when every sample of every channel given in the range lies within ±limit. */
    bool isSilent (const juce::AudioBuffer<float>&, int numChannelsToTest, int startSample, int numSamples,
                   float limit) noexcept;

    /** The parameter's current value limited to its range; a value that is not a
        number (say from a damaged stored edit) reads as the fallback, itself limited.
    */
    float readParameter (const AutomatableParameter&, float fallback) noexcept;

    /** A cached setting limited to a range; not-a-number reads as the fallback. */
    float readLimited (const juce::CachedValue<float>&, float minimum, float maximum, float fallback) noexcept;

    /** Takes a property from a tree into a cached value when the tree has it and the
        value differs (an undoable write to the plug-in's own state).
    */
    template <typename Type>
    void copyPropertyIfPresent (juce::CachedValue<Type>& value, const juce::ValueTree& source)
    {
        const auto& id = value.getPropertyID();

        if (! source.hasProperty (id))
            return;

        const Type newValue = juce::VariantConverter<Type>::fromVar (source.getProperty (id));

        if (! (newValue == value.get()))
            value = newValue;
    }

    /** The number left after every character outside "0123456789.-" is removed. */
    float readNumberKeeping (const juce::String& text, const char* allowedCharacters = "0123456789.-");

    /** A gain text: "INF" gives the value for silence, otherwise readNumberKeeping. */
    float readGainDb (const juce::String& text, float valueForInf);

    /** The value rounded to the nearest integer, halves to the even one. */
    int roundToEven (double value) noexcept;
}
} // namespace quorvelle_engine
