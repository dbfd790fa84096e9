// The engine's built-in compressor and limiter plug-in.
#include <quorvelle_engine/plugins/internal/effects/quorvelle_CompressorFilter.h>
#include <quorvelle_engine/plugins/internal/effects/quorvelle_EffectHelpers.h>
#include <quorvelle_engine/plugins/quorvelle_FilterManager.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_AudioUtilities.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

#include <cmath>

#if JUCE_USE_SSE_INTRINSICS
 #include <emmintrin.h>
#endif

namespace quorvelle_engine
{

QV_REGISTER_BUILT_IN_FILTER_TYPE (CompressorFilter, "compressor")

const char* CompressorFilter::xmlTypeName = "compressor";

namespace
{
    const juce::Identifier sidechainTriggerID ("sidechainTrigger");

    juce::String thresholdToText (float v)
    {
        return getGainDbText (v > 0.0f ? 20.0f * std::log10 (v) : -100.0f, 2, -96.0f);
    }

    float textToThreshold (const juce::String& t)
    {
        if (t.contains ("INF"))
            return 0.0f;

        return std::pow (10.0f, 0.05f * EffectHelpers::readNumberKeeping (t));
    }

    juce::String ratioToText (float v)
    {
        if (v <= 0.001f)
            return "INF : 1";

        return juce::String (1.0 / v, 2) + " : 1";
    }

    float textToRatio (const juce::String& t)
    {
        if (t.contains ("INF"))
            return 0.0f;

        const float x = t.getFloatValue();
        return x != 0.0f ? 1.0f / x : 0.0f;
    }

    /** What the detector hears. */
    enum class Detector { mono, stereoSum, sidechain };

    /** A block's settings, worked out once. */
    struct BlockSettings
    {
        double attackCoef, releaseCoef, thr, slope;
        float outGain, scGain;
    };

    /** Samples are compressed in runs of this many: first the detector and envelope, one
        sample after the other, then the gains of the run, several at a time.
    */
    constexpr int runLength = 64;

    /** The detector and envelope over a run: the envelope after each sample. */
    template <Detector detector>
    void followRun (const float* left, const float* right, const float* side, int n,
                    const BlockSettings& s, double& envelope, float& level, double* envelopes) noexcept
    {
        constexpr float fullWeight = 1.0f - 0.9f;          // 0.100000024 in single precision
        constexpr float halfWeight = fullWeight * 0.5f;

        // env = level + (env - level) × coef, as env × coef + level × (1 - coef): the
        // envelope waits on one multiply and one add per sample instead of three steps.
        const double coefs[2] = { s.releaseCoef, s.attackCoef };
        const double rests[2] = { 1.0 - s.releaseCoef, 1.0 - s.attackCoef };
        double env = envelope;
        float lvl = level;

        for (int i = 0; i < n; ++i)
        {
            if constexpr (detector == Detector::mono)
                lvl = std::abs (left[i]) * fullWeight + lvl * 0.9f;
            else if constexpr (detector == Detector::sidechain)
                lvl = std::abs (side[i] * s.scGain) * fullWeight + lvl * 0.9f;
            else
                lvl = std::abs (left[i] + right[i]) * halfWeight + lvl * 0.9f;

            const int attacking = lvl > s.thr ? 1 : 0;
            env = env * coefs[attacking] + (double) lvl * rests[attacking];
            envelopes[i] = env;
        }

        envelope = env;
        level = lvl;
    }

    /** The gain for an envelope: the output gain at or below the threshold, above it the
        gain computer's, in single precision, times the output gain.
    */
    inline float gainFor (double env, const BlockSettings& s) noexcept
    {
        const double g = env > s.thr ? ((env - s.thr) * s.slope + s.thr) / env : 1.0;
        return (float) g * s.outGain;
    }

    /** Applies the gains of a run's envelopes to one or two channels. */
    template <bool stereo>
    void applyGains (float* left, float* right, const double* envelopes, int n, const BlockSettings& s) noexcept
    {
        int i = 0;

       #if JUCE_USE_SSE_INTRINSICS
        const __m128d thr = _mm_set1_pd (s.thr), slope = _mm_set1_pd (s.slope), one = _mm_set1_pd (1.0);
        const __m128 outGain = _mm_set1_ps (s.outGain);

        auto gainsOf = [&] (const double* e) noexcept
        {
            const __m128d env = _mm_loadu_pd (e);
            const __m128d above = _mm_cmpgt_pd (env, thr);
            const __m128d g = _mm_div_pd (_mm_add_pd (_mm_mul_pd (_mm_sub_pd (env, thr), slope), thr), env);
            return _mm_cvtpd_ps (_mm_or_pd (_mm_and_pd (above, g), _mm_andnot_pd (above, one)));
        };

        for (; i + 4 <= n; i += 4)
        {
            const __m128 gains = _mm_mul_ps (_mm_movelh_ps (gainsOf (envelopes + i), gainsOf (envelopes + i + 2)), outGain);
            _mm_storeu_ps (left + i, _mm_mul_ps (_mm_loadu_ps (left + i), gains));

            if constexpr (stereo)
                _mm_storeu_ps (right + i, _mm_mul_ps (_mm_loadu_ps (right + i), gains));
        }
       #endif

        for (; i < n; ++i)
        {
            const float gain = gainFor (envelopes[i], s);
            left[i] *= gain;

            if constexpr (stereo)
                right[i] *= gain;
        }
    }

    template <Detector detector>
    void compress (float* left, float* right, const float* side, int n, const BlockSettings& s,
                   double& envelope, float& level) noexcept
    {
        double envelopes[runLength];

        for (int start = 0; start < n; start += runLength)
        {
            const int num = std::min (runLength, n - start);
            followRun<detector> (left + start, right != nullptr ? right + start : nullptr,
                                 side != nullptr ? side + start : nullptr, num, s, envelope, level, envelopes);
            applyGains<detector != Detector::mono> (left + start, right != nullptr ? right + start : nullptr, envelopes, num, s);
        }
    }

    juce::String timeToText (float v)                   { return juce::String ((double) v, 1) + " ms"; }
    float textToNumber (const juce::String& t)          { return t.getFloatValue(); }
    juce::String gainToText (float v)                   { return getGainDbText (v, 2, -100.0f); }
    float textToGain (const juce::String& t)            { return EffectHelpers::readGainDb (t, -100.0f); }
}

CompressorFilter::CompressorFilter (const AudioFilterCreationInfo& info)
    : AudioFilter (info)
{
    CRASH_TRACER;
    auto* um = &edit.getUndoManager();

    threshold.referTo (state, "threshold", um, 0.5011872f);
    ratio.referTo (state, "ratio", um, 0.5f);
    attack.referTo (state, "attack", um, 100.0f);
    release.referTo (state, "release", um, 100.0f);
    outputDb.referTo (state, "outputDb", um, 0.0f);
    inputDb.referTo (state, "inputDb", um, 0.0f);
    sidechainTrigger.referTo (state, sidechainTriggerID, um, false);

    thresholdParameter = addParam ("threshold", TRANS("Threshold"), thresholdToText, textToThreshold, 0.01f, 1.0f);
    thresholdParameter->attachToCurrentValue (threshold);
    ratioParameter = addParam ("ratio", TRANS("Ratio"), ratioToText, textToRatio, 0.0f, 0.95f);
    ratioParameter->attachToCurrentValue (ratio);
    attackParameter = addParam ("attack", TRANS("Attack"), timeToText, textToNumber, 0.3f, 200.0f);
    attackParameter->attachToCurrentValue (attack);
    releaseParameter = addParam ("release", TRANS("Release"), timeToText, textToNumber, 10.0f, 300.0f);
    releaseParameter->attachToCurrentValue (release);
    outputGainParameter = addParam ("output gain", TRANS("Output gain"), gainToText, textToGain, -10.0f, 24.0f);
    outputGainParameter->attachToCurrentValue (outputDb);
    sidechainGainParameter = addParam ("input gain", TRANS("Sidechain gain"), gainToText, textToGain, -24.0f, 24.0f);
    sidechainGainParameter->attachToCurrentValue (inputDb);
}

CompressorFilter::~CompressorFilter()
{
    notifyListenersOfDeletion();
}

void CompressorFilter::getChannelNames (juce::StringArray* inputNames, juce::StringArray* outputNames)
{
    AudioFilter::getChannelNames (inputNames, outputNames);

    if (inputNames != nullptr)
        inputNames->add (TRANS("Sidechain Trigger"));
}

void CompressorFilter::restorePluginStateFromValueTree (const juce::ValueTree& v)
{
    using EffectHelpers::copyPropertyIfPresent;

    for (auto* value : { &threshold, &ratio, &attack, &release, &outputDb, &inputDb })
        copyPropertyIfPresent (*value, v);

    copyPropertyIfPresent (sidechainTrigger, v);
}

void CompressorFilter::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // An open properties panel shows or hides its side-chain settings.
    if (tree == state && property == sidechainTriggerID)
        SelectionManager::refreshSelectionsContaining (this);

    AudioFilter::valueTreePropertyChanged (tree, property);
}

void CompressorFilter::initialiseFilter (const AudioNodePrepareInfo&)
{
    envelope = 0.0;
    level = 0.0f;
}

void CompressorFilter::applyToBuffer (const AudioRenderContext& rc)
{
    CRASH_TRACER;

    if (rc.audioBuffer == nullptr)
        return;

    const juce::ScopedNoDenormals noDenormals;
    auto& buffer = *rc.audioBuffer;
    EffectHelpers::limitChannels (buffer, 3);

    const int n = rc.numSamples;
    const int numChannels = buffer.getNumChannels();

    if (n <= 0 || numChannels == 0)
        return;

    EffectHelpers::sanitiseInput (buffer, rc.startSample, n);

    using EffectHelpers::readParameter;
    const double sr = sampleRate > 0.0 ? sampleRate : 44100.0;
    BlockSettings s;
    s.attackCoef = std::pow (10.0, -2000.0 / (readParameter (*attackParameter, 100.0f) * sr));
    s.releaseCoef = std::pow (10.0, -2000.0 / (readParameter (*releaseParameter, 100.0f) * sr));
    s.outGain = std::pow (10.0f, 0.05f * readParameter (*outputGainParameter, 0.0f));
    s.scGain = std::pow (10.0f, 0.05f * readParameter (*sidechainGainParameter, 0.0f));
    s.thr = readParameter (*thresholdParameter, 0.5011872f);
    s.slope = readParameter (*ratioParameter, 0.5f);

    float* left = buffer.getWritePointer (0, rc.startSample);

    if (numChannels == 1)
        compress<Detector::mono> (left, nullptr, nullptr, n, s, envelope, level);
    else if (numChannels > 2 && sidechainTrigger.get())
        compress<Detector::sidechain> (left, buffer.getWritePointer (1, rc.startSample),
                                       buffer.getReadPointer (2, rc.startSample), n, s, envelope, level);
    else
        compress<Detector::stereoSum> (left, buffer.getWritePointer (1, rc.startSample), nullptr, n, s, envelope, level);
}

} // namespace quorvelle_engine
