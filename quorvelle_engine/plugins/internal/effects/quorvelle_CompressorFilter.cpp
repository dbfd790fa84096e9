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
 #include <immintrin.h>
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

        /** The weight of the detector's levels as the passes carry them (levelWeightOf),
            set as they start.
        */
        double levelWeight = 1.0;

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

    /** The weight of what the detector hears in its level: the detector's levels are
        carried over it, |heard| + level × keep, and the envelope takes them times it.
    */
    template <Detector detector>
    constexpr float levelWeightOf = detector == Detector::stereoSum ? halfWeight : fullWeight;

    /** What the detector hears of sample i (the input sanitised), unweighted. */
    template <Detector detector>
    inline float detectorMagnitude (const float* left, const float* right, const float* side, int i, float scGain) noexcept
    {
        if constexpr (detector == Detector::mono)
            return std::abs (sanitised (left[i]));
        else if constexpr (detector == Detector::sidechain)
            return std::abs (side[i] * scGain);
        else
            return std::abs (sanitised (left[i]) + sanitised (right[i]));
    }

    /** Whether the detector leaves the left and right channels sanitised: it reads them
        unless a side chain drives it, and writes back what it read.
    */
    template <Detector detector>
    constexpr bool detectorSanitises = detector != Detector::sidechain;

   #if JUCE_USE_SSE_INTRINSICS && (defined (__GNUC__) || defined (__clang__))
    #define QUORVELLE_COMPRESSOR_WITH_FMA 1
   #endif
}

namespace
{
namespace baselineCompressorSteps
{
    #define QUORVELLE_COMPRESSOR_FUSED 0
    #include "quorvelle_CompressorFilterSteps.inc"
    #undef QUORVELLE_COMPRESSOR_FUSED
}

#if QUORVELLE_COMPRESSOR_WITH_FMA
/** The baseline passes compiled for AVX, for processors that have it without FMA: the
    compiler gives them the three-operand forms of the same operations (the same bits, far
    fewer register copies).
*/
template <Detector detector>
__attribute__ ((target ("avx")))
void compressWithAvx (float* left, float* right, const float* side, int n, const BlockSettings& s,
                      double& envelope, float& level) noexcept
{
    baselineCompressorSteps::compressRuns<detector> (left, right, side, n, s, envelope, level);
}

// The passes with fused multiply-adds, compiled for AVX and FMA. Only the passes' own
// fused multiply-adds fuse: the compiler is kept from fusing the others, so that each
// step rounds where the form says.
#pragma GCC push_options
#pragma GCC target ("avx,fma")
#pragma GCC optimize ("fp-contract=off")

namespace fusedCompressorSteps
{
    #define QUORVELLE_COMPRESSOR_FUSED 1
    #include "quorvelle_CompressorFilterSteps.inc"
    #undef QUORVELLE_COMPRESSOR_FUSED
}

template <Detector detector>
void compressWithFma (float* left, float* right, const float* side, int n, const BlockSettings& s,
                      double& envelope, float& level) noexcept
{
    fusedCompressorSteps::compressRuns<detector> (left, right, side, n, s, envelope, level);
}

#pragma GCC pop_options
#endif

    /** Compresses a block: the detector's level is carried over the block in its own
        scale, over the detector's weight.
    */
    template <Detector detector>
    void compress (float* left, float* right, const float* side, int n, BlockSettings s,
                   double& envelope, float& level, VectorKernels form) noexcept
    {
        s.levelWeight = levelWeightOf<detector>;
        float scaledLevel = level / levelWeightOf<detector>;

       #if QUORVELLE_COMPRESSOR_WITH_FMA
        if (form == VectorKernels::fused)
            compressWithFma<detector> (left, right, side, n, s, envelope, scaledLevel);
        else if (form == VectorKernels::avx)
            compressWithAvx<detector> (left, right, side, n, s, envelope, scaledLevel);
        else
       #else
        juce::ignoreUnused (form);
       #endif
            baselineCompressorSteps::compressRuns<detector> (left, right, side, n, s, envelope, scaledLevel);

        level = scaledLevel * levelWeightOf<detector>;
    }

    juce::String timeToText (float v)                   { return juce::String ((double) v, 1) + " ms"; }
    float textToNumber (const juce::String& t)          { return t.getFloatValue(); }
    juce::String gainToText (float v)                   { return getGainDbText (v, 2, -100.0f); }
    float textToGain (const juce::String& t)            { return EffectHelpers::readGainDb (t, -100.0f); }
}

CompressorFilter::CompressorFilter (const AudioFilterCreationInfo& info)
    : AudioFilter (info), kernels (kernelsToRun (VectorKernels::best))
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

void CompressorFilter::setKernels (VectorKernels k) noexcept
{
    kernels.store (kernelsToRun (k), std::memory_order_relaxed);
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
    const auto form = getKernels();

    if (numChannels == 1)
        compress<Detector::mono> (left, nullptr, nullptr, n, s, envelope, level, form);
    else if (numChannels > 2 && sidechainTrigger.get())
        compress<Detector::sidechain> (left, buffer.getWritePointer (1, rc.startSample),
                                       buffer.getReadPointer (2, rc.startSample), n, s, envelope, level, form);
    else
        compress<Detector::stereoSum> (left, buffer.getWritePointer (1, rc.startSample), nullptr, n, s, envelope, level, form);
}

} // namespace quorvelle_engine
