// The engine's built-in compressor and limiter plug-in.
#include <quorvelle_engine/plugins/internal/effects/quorvelle_CompressorFilter.h>
#include <quorvelle_engine/plugins/internal/effects/quorvelle_EffectHelpers.h>
#include <quorvelle_engine/plugins/quorvelle_FilterManager.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_AudioUtilities.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

#include <cmath>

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
    const double attackCoef = std::pow (10.0, -2000.0 / (readParameter (*attackParameter, 100.0f) * sr));
    const double releaseCoef = std::pow (10.0, -2000.0 / (readParameter (*releaseParameter, 100.0f) * sr));
    const float outGain = std::pow (10.0f, 0.05f * readParameter (*outputGainParameter, 0.0f));
    const float scGain = std::pow (10.0f, 0.05f * readParameter (*sidechainGainParameter, 0.0f));
    const double thr = readParameter (*thresholdParameter, 0.5011872f);
    const double slope = readParameter (*ratioParameter, 0.5f);

    constexpr float fullWeight = 1.0f - 0.9f;          // 0.100000024 in single precision
    constexpr float halfWeight = fullWeight * 0.5f;

    float* left = buffer.getWritePointer (0, rc.startSample);
    float* right = numChannels > 1 ? buffer.getWritePointer (1, rc.startSample) : nullptr;
    const float* side = (numChannels > 2 && sidechainTrigger.get()) ? buffer.getReadPointer (2, rc.startSample) : nullptr;

    double env = envelope;
    float lvl = level;

    for (int i = 0; i < n; ++i)
    {
        if (right == nullptr)
            lvl = std::abs (left[i]) * fullWeight + lvl * 0.9f;
        else if (side != nullptr)
            lvl = std::abs (side[i] * scGain) * fullWeight + lvl * 0.9f;
        else
            lvl = std::abs (left[i] + right[i]) * halfWeight + lvl * 0.9f;

        const double coef = lvl > thr ? attackCoef : releaseCoef;
        env = lvl + (env - lvl) * coef;

        float gain = outGain;

        if (env > thr)
            gain = (float) (((env - thr) * slope + thr) / env) * outGain;

        left[i] *= gain;

        if (right != nullptr)
            right[i] *= gain;
    }

    envelope = env;
    level = lvl;
}

} // namespace quorvelle_engine
