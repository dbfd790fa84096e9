// The engine's built-in low-pass or high-pass filter plug-in.
#include <quorvelle_engine/plugins/internal/effects/quorvelle_LowPassFilter.h>
#include <quorvelle_engine/plugins/internal/effects/quorvelle_EffectHelpers.h>
#include <quorvelle_engine/plugins/quorvelle_FilterManager.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

#include <cmath>

#if JUCE_USE_SSE_INTRINSICS
 #include <emmintrin.h>
#endif

namespace quorvelle_engine
{

// Runs one biquad section per channel over each block in place, then flushes tiny samples to 0 and
// limits the rest. updateFilters is the one place that designs the section, and it redesigns only
// when the cut-off or the kind has changed. It takes no lock itself, so both of its callers,
// initialiseFilter and applyToBuffer, hold filterLock around it.
QV_REGISTER_BUILT_IN_FILTER_TYPE (LowPassFilter, "lowpass")

namespace
{
    /** After filtering: a sample closer to 0 than 2^-18 becomes 0, the rest is limited to
        ±3.
    */
    void cleanUpFiltered (float* d, int numSamples) noexcept
    {
        constexpr float tiny = 3.814697265625e-6f;   // 2^-18
        int i = 0;

       #if JUCE_USE_SSE_INTRINSICS
        const __m128 tinyV = _mm_set1_ps (tiny), high = _mm_set1_ps (3.0f), low = _mm_set1_ps (-3.0f);
        const __m128 signBit = _mm_set1_ps (-0.0f);

        for (; i + 4 <= numSamples; i += 4)
        {
            const __m128 x = _mm_loadu_ps (d + i);
            // Clearing the sign bit gives the magnitude, so one compare covers both signs. The
            // mask then zeroes the small lanes, while a magnitude of exactly 2^-18 is kept, as in
            // the scalar loop.
            const __m128 small = _mm_cmplt_ps (_mm_andnot_ps (signBit, x), tinyV);
            _mm_storeu_ps (d + i, _mm_andnot_ps (small, _mm_max_ps (_mm_min_ps (x, high), low)));
        }
       #endif

        // Handles what the groups of four leave over, or the whole block without SSE: of 10
        // samples, 8 go through the vector loop and 2 through this one.
        for (; i < numSamples; ++i)
        {
            const float x = d[i];
            d[i] = (x > -tiny && x < tiny) ? 0.0f : juce::jlimit (-3.0f, 3.0f, x);
        }
    }
}

const char* LowPassFilter::xmlTypeName = "lowpass";

LowPassFilter::LowPassFilter (const AudioFilterCreationInfo& info)
    : AudioFilter (info)
{
    CRASH_TRACER;
    auto* um = &edit.getUndoManager();
    frequency.referTo (state, "frequency", um, 4000.0f);
    mode.referTo (state, "mode", um, "lowpass");

    frequencyParameter = addParam ("frequency", TRANS("Frequency"),
                                   [] (float v) { return juce::String (EffectHelpers::roundToEven (v)) + " Hz"; },
                                   [] (const juce::String& t) { return t.getFloatValue(); },
                                   10.0f, 22000.0f);
    frequencyParameter->attachToCurrentValue (frequency);
}

LowPassFilter::~LowPassFilter()
{
    notifyListenersOfDeletion();
}

void LowPassFilter::updateFilters()
{
    const float f = EffectHelpers::readParameter (*frequencyParameter, 4000.0f);
    const bool highPass = mode.get() == "highpass";

    if (f == lastFrequency && highPass == lastHighPass)
        return;

    // The setting is remembered as read, before the limit below, so a cut-off above the limit
    // doesn't cause a redesign in every block.
    lastFrequency = f;
    lastHighPass = highPass;

    const double sr = sampleRate > 0.0 ? sampleRate : 44100.0;
    // At 44100 Hz the limit is 21609 Hz, so a setting of 22000 Hz is designed at 21609. At 48000
    // Hz the limit is 23520 Hz and the whole parameter range passes unchanged.
    const double designed = juce::jmin ((double) f, sr * maxFrequencyRatio);
    filters.setDesign (0, highPass ? StereoBiquadCascade::Design::highPass (sr, designed)
                                   : StereoBiquadCascade::Design::lowPass (sr, designed));
}

void LowPassFilter::initialiseFilter (const AudioNodePrepareInfo& info)
{
    CRASH_TRACER;

    if (info.sampleRate > 0.0)
        sampleRate = info.sampleRate;

    const juce::SpinLock::ScopedLockType sl (filterLock);
    filters.reset();
    // 0 lies below the parameter's range of 10 to 22000 Hz, so the comparison in updateFilters
    // fails and the section is designed anew. Without this, a change of sample rate alone would
    // keep coefficients made for the old rate.
    lastFrequency = 0.0f;
    updateFilters();
}

void LowPassFilter::applyToBuffer (const AudioRenderContext& rc)
{
    CRASH_TRACER;

    if (rc.audioBuffer == nullptr)
        return;

    const juce::ScopedNoDenormals noDenormals;
    auto& buffer = *rc.audioBuffer;
    EffectHelpers::limitChannels (buffer, 2);
    const juce::SpinLock::ScopedLockType sl (filterLock);
    updateFilters();

    if (rc.numSamples > 0 && buffer.getNumChannels() > 0)
    {
        // A buffer flagged clear holds zeros: the filters run over it too, so that their
        // tails go on.
        EffectHelpers::sanitiseInput (buffer, rc.startSample, rc.numSamples);

        filters.process (buffer.getWritePointer (0, rc.startSample),
                         buffer.getNumChannels() > 1 ? buffer.getWritePointer (1, rc.startSample) : nullptr,
                         rc.numSamples);

        for (int c = 0; c < buffer.getNumChannels(); ++c)
            cleanUpFiltered (buffer.getWritePointer (c, rc.startSample), rc.numSamples);
    }

    buffer.setNotClear();
}

} // namespace quorvelle_engine
