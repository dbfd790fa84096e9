// The engine's built-in reverb plug-in.
#include <quorvelle_engine/plugins/internal/effects/quorvelle_ReverbFilter.h>
#include <quorvelle_engine/plugins/internal/effects/quorvelle_EffectHelpers.h>
#include <quorvelle_engine/plugins/quorvelle_FilterManager.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/utilities/quorvelle_AudioUtilities.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

#include <cmath>

namespace quorvelle_engine
{

// Runs a block of audio through a JUCE reverb in place, steered by six automatable settings that
// live in the plug-in's state. The constructor binds state properties to cached values and those
// to parameters; the audio callback reads the parameters, passes changed settings on, then
// processes one or two channels. A silence counter, reset when playback is prepared, lets later
// blocks skip the reverb once its output has stayed quiet and the input is quiet too.
QV_REGISTER_BUILT_IN_FILTER_TYPE (ReverbFilter, "reverb")

const char* ReverbFilter::xmlTypeName = "reverb";

namespace
{
    // Shows a 0 to 1 setting as the gain it stands for: a wet level of 1/3 times 3, or a dry level
    // of 0.5 times 2, is a gain of 1 and so 0 dB.
    juce::String levelText (float value, float scale)
    {
        const float g = value * scale;
        // Zero has no logarithm, so it becomes -100 dB, below the -96 dB passed as the last
        // argument.
        return getGainDbText (g > 0.0f ? 20.0f * std::log10 (g) : -100.0f, 2, -96.0f);
    }

    // The cast cuts off rather than rounds, so 0.999 reads 99%.
    juce::String percentText (float value)      { return juce::String ((int) (value * 100.0f)) + "%"; }
    float leadingNumber (const juce::String& t) { return t.getFloatValue(); }
}

ReverbFilter::ReverbFilter (const AudioFilterCreationInfo& info)
    : AudioFilter (info)
{
    CRASH_TRACER;
    auto* um = &edit.getUndoManager();
    // The cached values must refer to the state before the parameters are attached to them below.
    // The last argument is the value used while the state lacks the property.
    roomSize.referTo (state, "roomSize", um, 0.3f);
    damp.referTo (state, "damp", um, 0.5f);
    wet.referTo (state, "wet", um, 1.0f / 3.0f);
    dry.referTo (state, "dry", um, 0.5f);
    width.referTo (state, "width", um, 1.0f);
    mode.referTo (state, "mode", um, 0.0f);

    // The text runs from 1 to 11: the default 0.3 shows as 4.
    roomSizeParameter = addParam ("room size", TRANS("Room Size"),
                                  [] (float v) { return juce::String (1 + (int) (v * 10.0f)); }, leadingNumber, 0.0f, 1.0f);
    roomSizeParameter->attachToCurrentValue (roomSize);
    dampingParameter = addParam ("damping", TRANS("Damping"), percentText, leadingNumber, 0.0f, 1.0f);
    dampingParameter->attachToCurrentValue (damp);
    wetParameter = addParam ("wet level", TRANS("Wet Level"), [] (float v) { return levelText (v, 3.0f); }, leadingNumber, 0.0f, 1.0f);
    wetParameter->attachToCurrentValue (wet);
    dryParameter = addParam ("dry level", TRANS("Dry Level"), [] (float v) { return levelText (v, 2.0f); }, leadingNumber, 0.0f, 1.0f);
    dryParameter->attachToCurrentValue (dry);
    widthParameter = addParam ("width", TRANS("Width"), percentText, leadingNumber, 0.0f, 1.0f);
    widthParameter->attachToCurrentValue (width);
    // The text changes at 0.5, the point at which juce::Reverb itself starts to freeze.
    modeParameter = addParam ("mode", TRANS("Mode"),
                              [] (float v) { return v < 0.5f ? TRANS("Normal") : TRANS("Freeze"); }, leadingNumber, 0.0f, 1.0f);
    modeParameter->attachToCurrentValue (mode);
}

ReverbFilter::~ReverbFilter()
{
    notifyListenersOfDeletion();
}

void ReverbFilter::restorePluginStateFromValueTree (const juce::ValueTree& v)
{
    for (auto* value : { &roomSize, &damp, &wet, &dry, &width, &mode })
        EffectHelpers::copyPropertyIfPresent (*value, v);
}

void ReverbFilter::initialiseFilter (const AudioNodePrepareInfo& info)
{
    CRASH_TRACER;
    // Setting the sample rate below also clears the reverb's delay lines, so no tail is left and
    // starting out as silent is right.
    silent = true;
    silentSamples = 0;
    reverb.setSampleRate (info.sampleRate > 0.0 ? info.sampleRate : 44100.0);
}

void ReverbFilter::applyToBuffer (const AudioRenderContext& rc)
{
    CRASH_TRACER;

    if (rc.audioBuffer == nullptr)
        return;

    const juce::ScopedNoDenormals noDenormals;
    auto& buffer = *rc.audioBuffer;
    EffectHelpers::limitChannels (buffer, 2);

    using EffectHelpers::readParameter;
    juce::Reverb::Parameters p;
    // The second arguments repeat the defaults given to the state properties in the constructor;
    // keep the two in step.
    p.roomSize = readParameter (*roomSizeParameter, 0.3f);
    p.damping = readParameter (*dampingParameter, 0.5f);
    p.wetLevel = readParameter (*wetParameter, 1.0f / 3.0f);
    p.dryLevel = readParameter (*dryParameter, 0.5f);
    p.width = readParameter (*widthParameter, 1.0f);
    p.freezeMode = readParameter (*modeParameter, 0.0f);

    const auto& current = reverb.getParameters();

    // Settings are passed on before the silence test, so a block that is skipped still leaves the
    // reverb up to date.
    if (p.roomSize != current.roomSize || p.damping != current.damping || p.wetLevel != current.wetLevel
         || p.dryLevel != current.dryLevel || p.width != current.width || p.freezeMode != current.freezeMode)
        reverb.setParameters (p);

    const int numChannels = buffer.getNumChannels();

    if (numChannels == 0 || rc.numSamples <= 0)
        return;

    // Cleaned first, so that a block of NaNs cannot pass the silence test.
    EffectHelpers::sanitiseInput (buffer, rc.startSample, rc.numSamples);

    const bool stereo = numChannels > 1;
    const int numTested = stereo ? 2 : 1;

    // Both conditions are needed: quiet input alone may still have a tail to play out. The counter
    // is left as it is, so skipping goes on until louder input arrives.
    if (silent && EffectHelpers::isSilent (buffer, numTested, rc.startSample, rc.numSamples, silenceLevel))
    {
        buffer.setNotClear();
        return;
    }

    if (stereo)
        reverb.processStereo (buffer.getWritePointer (0, rc.startSample), buffer.getWritePointer (1, rc.startSample), rc.numSamples);
    else
        reverb.processMono (buffer.getWritePointer (0, rc.startSample), rc.numSamples);

    // The first reflections leave the network only after its longest delay: a short
    // burst is followed by silent output before its tail. Only output that stayed silent
    // for longer than that counts.
    if (EffectHelpers::isSilent (buffer, numTested, rc.startSample, rc.numSamples, silenceLevel))
        silentSamples += rc.numSamples;
    else
        silentSamples = 0;

    // At 44100 Hz the limit is about 2646 samples, so with blocks of 512 the sixth silent block in
    // a row (3072 samples) sets the flag.
    silent = silentSamples >= (int) (longestDelaySeconds * (sampleRate > 0.0 ? sampleRate : 44100.0));
}

} // namespace quorvelle_engine
