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

        /** The gain above the threshold, ((env - thr) × slope + thr) / env × the output
            gain, written as slopeGain + bendGain / env: slope × the output gain plus
            thr × (1 - slope) × the output gain over the envelope.
        */
        float slopeGain, bendGain;

        /** Works out slopeGain and bendGain from thr, slope and outGain. bendGain is taken
            up by the few steps of its last bit that make the gain at the threshold itself
            come out at no less than the output gain: the gain, the least of the two, is
            then exactly the output gain at and below the threshold (where the envelope may
            be 0, making bendGain / env infinite), and above it the curve within a few
            roundings of a float.
        */
        void setGainComputer() noexcept
        {
            const float t = (float) thr;
            slopeGain = (float) (slope * outGain);
            bendGain = (float) (thr * (1.0 - slope) * outGain);

            for (int step = 0; step < 64 && slopeGain + bendGain / t < outGain; ++step)
                bendGain = std::nextafter (bendGain, std::numeric_limits<float>::max());
        }

        float gainFor (float env) const noexcept     { return std::min (outGain, slopeGain + bendGain / env); }
    };

    /** Samples are compressed in runs of this many: first the detector's levels of the
        run, then its envelopes, then its gains, each pass several samples at a time.
    */
    constexpr int runLength = 256;

    /** The detector's recursion: level = input × (1 - keep) + level × keep. */
    constexpr float keep = 0.9f;
    constexpr float fullWeight = 1.0f - keep;          // 0.100000024 in single precision
    constexpr float halfWeight = fullWeight * 0.5f;

    using EffectHelpers::sanitised;

    /** What the detector hears of sample i (the input sanitised), weighted. */
    template <Detector detector>
    inline float detectorInput (const float* left, const float* right, const float* side, int i, float scGain) noexcept
    {
        if constexpr (detector == Detector::mono)
            return std::abs (sanitised (left[i])) * fullWeight;
        else if constexpr (detector == Detector::sidechain)
            return std::abs (side[i] * scGain) * fullWeight;
        else
            return std::abs (sanitised (left[i]) + sanitised (right[i])) * halfWeight;
    }

    /** Whether the detector leaves the left and right channels sanitised: it reads them
        unless a side chain drives it, and writes back what it read.
    */
    template <Detector detector>
    constexpr bool detectorSanitises = detector != Detector::sidechain;

    /** The detector's levels over a run. Four at a time, each level is the recursion's
        sum written out over the four (the weighted inputs, the one before times keep, the
        one before that times keep², then the level before the four times the power of
        keep), which rounds differently from one step after the other at the last bit of
        a float; the recursion then waits on one step for four samples instead of four.
        The channels it hears are left sanitised (detectorSanitises), so that the gains are
        applied without sanitising them again.

        With trusting, the samples are taken as they are and only checked: false when one
        of them needs sanitising (a NaN, an infinity, one beyond maxInputMagnitude; or two
        whose magnitudes sum beyond it), and the run must then be heard again without
        trusting from the level before it. A real signal never needs it, so that the
        clean-up's work and its writes are saved.
    */
    template <Detector detector, bool trusting>
    forcedinline bool detectRun (float* left, float* right, const float* side, int n, float scGain,
                                 float& level, float* levels) noexcept
    {
        float lvl = level;
        int i = 0;
        bool clean = true;

       #if JUCE_USE_SSE_INTRINSICS
        const __m128 absMask = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
        const __m128 keep1 = _mm_set1_ps (keep), keep2 = _mm_set1_ps (keep * keep);
        const __m128 keepPowers = _mm_setr_ps (keep, keep * keep, keep * keep * keep, keep * keep * keep * keep);
        const __m128 weight = _mm_set1_ps (detector == Detector::stereoSum ? halfWeight : fullWeight);
        const __m128 most = _mm_set1_ps (EffectHelpers::maxInputMagnitude);
        __m128 previous = _mm_set1_ps (lvl), unclean = _mm_setzero_ps();

        for (; i + 4 <= n; i += 4)
        {
            __m128 heard;

            if constexpr (detector == Detector::mono)
            {
                if constexpr (trusting)
                {
                    heard = _mm_loadu_ps (left + i);
                    // Not less than or equal: a NaN too.
                    unclean = _mm_or_ps (unclean, _mm_cmpnle_ps (_mm_and_ps (heard, absMask), most));
                }
                else
                {
                    heard = sanitised (_mm_loadu_ps (left + i));
                    _mm_storeu_ps (left + i, heard);
                }
            }
            else if constexpr (detector == Detector::sidechain)
            {
                heard = _mm_mul_ps (_mm_loadu_ps (side + i), _mm_set1_ps (scGain));
            }
            else
            {
                if constexpr (trusting)
                {
                    const __m128 l = _mm_loadu_ps (left + i), r = _mm_loadu_ps (right + i);
                    const __m128 magnitudes = _mm_add_ps (_mm_and_ps (l, absMask), _mm_and_ps (r, absMask));
                    unclean = _mm_or_ps (unclean, _mm_cmpnle_ps (magnitudes, most));
                    heard = _mm_add_ps (l, r);
                }
                else
                {
                    const __m128 l = sanitised (_mm_loadu_ps (left + i)), r = sanitised (_mm_loadu_ps (right + i));
                    _mm_storeu_ps (left + i, l);
                    _mm_storeu_ps (right + i, r);
                    heard = _mm_add_ps (l, r);
                }
            }

            // (a, b, c, d) → (a, b + a k, c + b k, d + c k) → ... + (0, 0, a, b + a k) k².
            const __m128 in = _mm_mul_ps (_mm_and_ps (heard, absMask), weight);
            const __m128 once = _mm_add_ps (in, _mm_mul_ps (_mm_castsi128_ps (_mm_slli_si128 (_mm_castps_si128 (in), 4)), keep1));
            const __m128 twice = _mm_add_ps (once, _mm_mul_ps (_mm_castsi128_ps (_mm_slli_si128 (_mm_castps_si128 (once), 8)), keep2));
            const __m128 levels4 = _mm_add_ps (twice, _mm_mul_ps (previous, keepPowers));
            _mm_storeu_ps (levels + i, levels4);
            previous = _mm_shuffle_ps (levels4, levels4, _MM_SHUFFLE (3, 3, 3, 3));
        }

        lvl = _mm_cvtss_f32 (previous);
        clean = _mm_movemask_ps (unclean) == 0;
       #endif

        // The last few samples are sanitised in place whether trusted or not.
        for (; i < n; ++i)
        {
            lvl = detectorInput<detector> (left, right, side, i, scGain) + lvl * keep;
            levels[i] = lvl;

            if constexpr (detectorSanitises<detector>)
            {
                left[i] = sanitised (left[i]);

                if constexpr (detector == Detector::stereoSum)
                    right[i] = sanitised (right[i]);
            }
        }

        if (clean)
            level = lvl;

        return clean;
    }

    /** The envelope over a run's levels: env = env × coef + level × (1 - coef), the coef
        of attack where the level is above the threshold, else of release.

        Four samples whose levels all take the same coef c are one step: their inputs
        level × (1 - c) summed over the four as the detector sums its levels (in single
        precision: each rounds once, at 6e-8 of it, and is never carried on), then the
        envelope before them times c, c², c³, c⁴ added, the envelope that goes on to the
        next step in double precision. Only the carried envelope rounds again at every
        step, and in double precision its rounding stays far below the single precision
        of the gains, even over the 200 ms and 300 ms recursions of the longest times.

        Where the four take both coefs, two steps of two samples each, the second sample
        from the envelope before the first (env × c1 c2 + (l1 r1 c2 + l2 r2)), in double
        precision.
    */
    forcedinline void followRun (const float* levels, int n, const BlockSettings& s, double& envelope, float* envelopes) noexcept
    {
        const double coefs[2] = { s.releaseCoef, s.attackCoef };
        const double rests[2] = { 1.0 - s.releaseCoef, 1.0 - s.attackCoef };
        double env = envelope;
        int i = 0;

       #if JUCE_USE_SSE_INTRINSICS
        const __m128d thr = _mm_set1_pd (s.thr), one = _mm_set1_pd (1.0), zero = _mm_setzero_pd();
        const __m128 thr4 = _mm_set1_ps ((float) s.thr);
        // The release coef, with the bits in which the attack coef differs flipped where
        // the level is above the threshold.
        const __m128d releaseCoef = _mm_set1_pd (coefs[0]), attackFlips = _mm_xor_pd (_mm_set1_pd (coefs[1]), releaseCoef);
        __m128d previous = _mm_set1_pd (env);

        // A pair's two envelopes from the one before them, in the lanes of one register.
        const auto followPair = [&] (__m128d lv) noexcept
        {
            const __m128d attacking = _mm_cmpgt_pd (lv, thr);
            const __m128d c = _mm_xor_pd (releaseCoef, _mm_and_pd (attacking, attackFlips));
            const __m128d r = _mm_sub_pd (one, c);          // rests[], the same subtraction
            const __m128d in = _mm_mul_pd (lv, r);                                       // (in0, in1)
            const __m128d both = _mm_mul_pd (c, _mm_unpacklo_pd (one, c));               // (c0, c1 c0)
            const __m128d carried = _mm_add_pd (_mm_mul_pd (_mm_unpacklo_pd (zero, in), c), in);   // (in0, in0 c1 + in1)
            const __m128d out = _mm_add_pd (_mm_mul_pd (previous, both), carried);
            previous = _mm_unpackhi_pd (out, out);
            return _mm_cvtpd_ps (out);
        };

        /** One coef's constants for four samples of it. */
        struct Uniform
        {
            __m128 rest, c, c2, powers;     // 1 - c, c, c², (c, c², c³, c⁴)
            __m128d c4;
        };

        const auto uniform = [] (double c)
        {
            const double c2 = c * c, c4 = c2 * c2;
            return Uniform { _mm_set1_ps ((float) (1.0 - c)), _mm_set1_ps ((float) c), _mm_set1_ps ((float) c2),
                             _mm_setr_ps ((float) c, (float) c2, (float) (c2 * c), (float) c4), _mm_set_sd (c4) };
        };

        const Uniform forCoef[2] = { uniform (coefs[0]), uniform (coefs[1]) };

        const auto followFour = [&previous, zero] (__m128 lv, const Uniform& u) noexcept
        {
            // (a, b, c, d) → (a, b + a k, c + b k, d + c k) → ... + (0, 0, a, b + a k) k².
            const __m128 in = _mm_mul_ps (lv, u.rest);
            const __m128 once = _mm_add_ps (in, _mm_mul_ps (_mm_castsi128_ps (_mm_slli_si128 (_mm_castps_si128 (in), 4)), u.c));
            const __m128 sums = _mm_add_ps (once, _mm_mul_ps (_mm_castsi128_ps (_mm_slli_si128 (_mm_castps_si128 (once), 8)), u.c2));
            const __m128 before = _mm_cvtpd_ps (previous);
            const __m128 out = _mm_add_ps (sums, _mm_mul_ps (_mm_shuffle_ps (before, before, _MM_SHUFFLE (0, 0, 0, 0)), u.powers));
            const __m128d last = _mm_cvtss_sd (previous, _mm_shuffle_ps (sums, sums, _MM_SHUFFLE (3, 3, 3, 3)));
            const __m128d carried = _mm_add_sd (_mm_mul_sd (previous, u.c4), last);
            previous = _mm_unpacklo_pd (carried, carried);
            return out;
        };

        // Four at a time: their levels read and their envelopes written at once.
        for (; i + 4 <= n; i += 4)
        {
            const __m128 lv = _mm_loadu_ps (levels + i);
            const int attacking = _mm_movemask_ps (_mm_cmpgt_ps (lv, thr4));

            if (attacking == 0 || attacking == 15)
            {
                _mm_storeu_ps (envelopes + i, followFour (lv, forCoef[attacking & 1]));
                continue;
            }

            const __m128 first = followPair (_mm_cvtps_pd (lv));
            _mm_storeu_ps (envelopes + i, _mm_movelh_ps (first, followPair (_mm_cvtps_pd (_mm_movehl_ps (lv, lv)))));
        }

        for (; i + 2 <= n; i += 2)
        {
            const __m128d lv = _mm_cvtps_pd (_mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (levels + i))));
            _mm_storel_pi (reinterpret_cast<__m64*> (envelopes + i), followPair (lv));
        }

        env = _mm_cvtsd_f64 (previous);
       #endif

        for (; i + 2 <= n; i += 2)
        {
            const int a0 = levels[i] > s.thr ? 1 : 0, a1 = levels[i + 1] > s.thr ? 1 : 0;
            const double in0 = (double) levels[i] * rests[a0], in1 = (double) levels[i + 1] * rests[a1];
            const double both = coefs[a0] * coefs[a1], carried = in0 * coefs[a1] + in1;
            envelopes[i] = (float) (env * coefs[a0] + in0);
            env = env * both + carried;
            envelopes[i + 1] = (float) env;
        }

        for (; i < n; ++i)
        {
            const int attacking = levels[i] > s.thr ? 1 : 0;
            env = env * coefs[attacking] + (double) levels[i] * rests[attacking];
            envelopes[i] = (float) env;
        }

        envelope = env;
    }

    /** Applies the gains of a run's envelopes to one or two channels, sanitising them
        first unless they are sanitised already.
    */
    template <bool stereo, bool sanitise>
    forcedinline void applyGains (float* left, float* right, const float* envelopes, int n, const BlockSettings& s) noexcept
    {
        int i = 0;

       #if JUCE_USE_SSE_INTRINSICS
        const __m128 slopeGain = _mm_set1_ps (s.slopeGain), bendGain = _mm_set1_ps (s.bendGain);
        const __m128 outGain = _mm_set1_ps (s.outGain);

        for (; i + 4 <= n; i += 4)
        {
            // The same operations as gainFor, in the same order; the curve's gain is the
            // first operand, so that where it is not a number the output gain is taken, as
            // std::min takes it.
            const __m128 gains = _mm_min_ps (_mm_add_ps (slopeGain, _mm_div_ps (bendGain, _mm_loadu_ps (envelopes + i))), outGain);
            const auto input = [] (const float* d) noexcept
            {
                const __m128 v = _mm_loadu_ps (d);
                return sanitise ? sanitised (v) : v;
            };

            _mm_storeu_ps (left + i, _mm_mul_ps (input (left + i), gains));

            if constexpr (stereo)
                _mm_storeu_ps (right + i, _mm_mul_ps (input (right + i), gains));
        }
       #endif

        for (; i < n; ++i)
        {
            const float gain = s.gainFor (envelopes[i]);
            left[i] = (sanitise ? sanitised (left[i]) : left[i]) * gain;

            if constexpr (stereo)
                right[i] = (sanitise ? sanitised (right[i]) : right[i]) * gain;
        }
    }

    template <Detector detector>
    forcedinline void compressRuns (float* left, float* right, const float* side, int n, const BlockSettings& s,
                                    double& envelope, float& level) noexcept
    {
        float levels[runLength], envelopes[runLength];

        for (int start = 0; start < n; start += runLength)
        {
            const int num = std::min (runLength, n - start);
            float* const l = left + start;
            float* const r = right != nullptr ? right + start : nullptr;
            const float* const sc = side != nullptr ? side + start : nullptr;

            // The run is heard trusting its samples, and heard again sanitising them only
            // where one needs it.
            if (! detectRun<detector, detectorSanitises<detector>> (l, r, sc, num, s.scGain, level, levels))
                detectRun<detector, false> (l, r, sc, num, s.scGain, level, levels);
            followRun (levels, num, s, envelope, envelopes);
            applyGains<detector != Detector::mono, ! detectorSanitises<detector>> (left + start, right != nullptr ? right + start : nullptr, envelopes, num, s);
        }
    }

   #if JUCE_USE_SSE_INTRINSICS && (defined (__GNUC__) || defined (__clang__))
    /** The same passes compiled for AVX, for processors that have it: the compiler gives
        them the three-operand forms of the same operations (the same bits, far fewer
        register copies).
    */
    template <Detector detector>
    __attribute__ ((target ("avx")))
    void compressWithAvx (float* left, float* right, const float* side, int n, const BlockSettings& s,
                          double& envelope, float& level) noexcept
    {
        compressRuns<detector> (left, right, side, n, s, envelope, level);
    }
   #endif

    template <Detector detector>
    void compress (float* left, float* right, const float* side, int n, const BlockSettings& s,
                   double& envelope, float& level) noexcept
    {
       #if JUCE_USE_SSE_INTRINSICS && (defined (__GNUC__) || defined (__clang__))
        if (processorHasAvx())
        {
            compressWithAvx<detector> (left, right, side, n, s, envelope, level);
            return;
        }
       #endif

        compressRuns<detector> (left, right, side, n, s, envelope, level);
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

    // The left and right channels are sanitised as they are read; a side chain here.
    for (int c = 2; c < numChannels && ! buffer.hasBeenCleared(); ++c)
        EffectHelpers::sanitiseSamples (buffer.getWritePointer (c, rc.startSample), n);

    using EffectHelpers::readParameter;
    const double sr = sampleRate > 0.0 ? sampleRate : 44100.0;
    BlockSettings s;
    s.attackCoef = std::pow (10.0, -2000.0 / (readParameter (*attackParameter, 100.0f) * sr));
    s.releaseCoef = std::pow (10.0, -2000.0 / (readParameter (*releaseParameter, 100.0f) * sr));
    s.outGain = std::pow (10.0f, 0.05f * readParameter (*outputGainParameter, 0.0f));
    s.scGain = std::pow (10.0f, 0.05f * readParameter (*sidechainGainParameter, 0.0f));
    s.thr = readParameter (*thresholdParameter, 0.5011872f);
    s.slope = readParameter (*ratioParameter, 0.5f);
    s.setGainComputer();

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
