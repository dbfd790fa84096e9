// The engine's built-in echo plug-in.
#include <quorvelle_engine/plugins/internal/effects/quorvelle_DelayFilter.h>
#include <quorvelle_engine/plugins/internal/effects/quorvelle_EffectHelpers.h>
#include <quorvelle_engine/plugins/quorvelle_FilterManager.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/utilities/quorvelle_AudioUtilities.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

#include <cmath>

namespace quorvelle_engine
{

// Adds to the input what was stored L samples earlier, using one ring per channel. The constructor
// ties three settings to the edit's undo manager and puts automatable parameters on feedback and
// mix; length stays a plain property. initialiseFilter makes the rings, applyToBuffer runs them
// from a position both channels share, and deinitialiseFilter frees them. Without rings the audio
// passes undelayed, so preparation has to come first.
QV_REGISTER_BUILT_IN_FILTER_TYPE (DelayFilter, "delay")

const char* DelayFilter::xmlTypeName = "delay";

DelayFilter::DelayFilter (const AudioFilterCreationInfo& info)
    : AudioFilter (info)
{
    CRASH_TRACER;
    auto* um = &edit.getUndoManager();
    feedback.referTo (state, "feedback", um, -6.0f);
    mix.referTo (state, "mix", um, 0.3f);
    length.referTo (state, "length", um, 150);

    feedbackParameter = addParam ("feedback", TRANS("Feedback"),
                                  [] (float v) { return getGainDbText (v, 2, -100.0f); },
                                  [] (const juce::String& t) { return EffectHelpers::readGainDb (t, -100.0f); },
                                  -30.0f, 0.0f);
    feedbackParameter->attachToCurrentValue (feedback);

    mixParameter = addParam ("mix proportion", TRANS("Mix proportion"),
                             [] (float v) { return juce::String (EffectHelpers::roundToEven (v * 100.0)) + "% wet"; },
                             [] (const juce::String& t) { return t.getFloatValue() * 0.01f; },
                             0.0f, 1.0f);
    mixParameter->attachToCurrentValue (mix);
}

DelayFilter::~DelayFilter()
{
    notifyListenersOfDeletion();
}

void DelayFilter::restorePluginStateFromValueTree (const juce::ValueTree& v)
{
    EffectHelpers::copyPropertyIfPresent (feedback, v);
    EffectHelpers::copyPropertyIfPresent (mix, v);
    EffectHelpers::copyPropertyIfPresent (length, v);
}

int DelayFilter::getDelaySamples (double rate) const noexcept
{
    if (! (rate > 0.0))
        return 1;

    const int ms = juce::jlimit (0, maxLengthMs, length.get());
    // At 48000 Hz a length of 150 ms gives 7200 samples. The lower limit of 1 matters because
    // applyToBuffer divides by the result.
    return juce::jlimit (1, (int) (rate * 0.001 * maxLengthMs), (int) (rate * 0.001 * ms));
}

void DelayFilter::initialiseFilter (const AudioNodePrepareInfo& info)
{
    CRASH_TRACER;
    const double rate = info.sampleRate > 0.0 ? info.sampleRate : 44100.0;
    // One sample more than the longest delay, since applyToBuffer limits L to capacity - 1.
    const int needed = (int) (rate * 0.001 * maxLengthMs) + 1;

    if (needed > capacity)
    {
        capacity = needed;
        lines.setSize (2, capacity, true, true, false);

        if (writePosition >= capacity)
            writePosition = 0;
    }

    lines.clear();
}

void DelayFilter::deinitialiseFilter()
{
    capacity = 0;
    writePosition = 0;
    lines.setSize (0, 0);
}

void DelayFilter::resetFilter()
{
    lines.clear();
}

void DelayFilter::applyToBuffer (const AudioRenderContext& rc)
{
    CRASH_TRACER;

    if (rc.audioBuffer == nullptr)
        return;

    const juce::ScopedNoDenormals noDenormals;
    using EffectHelpers::readParameter;

    const float fbDb = readParameter (*feedbackParameter, -30.0f);
    // -6 dB gives about 0.5. The bottom of the range is true silence, where the formula would
    // still leave about 0.03; at 0 dB echoes do not fade.
    const float fbGain = fbDb <= -30.0f ? 0.0f : std::pow (10.0f, fbDb * 0.05f);
    const float mixValue = readParameter (*mixParameter, 0.3f);
    // The squares of the two gains add up to 1: a mix of 0.3 gives about 0.45 wet and 0.89 dry.
    const float wet = std::sin (mixValue * juce::MathConstants<float>::halfPi);
    const float dry = std::sin ((1.0f - mixValue) * juce::MathConstants<float>::halfPi);

    auto& buffer = *rc.audioBuffer;
    EffectHelpers::limitChannels (buffer, 2);

    // Not prepared: nothing to delay with.
    if (capacity <= 1 || rc.numSamples <= 0)
        return;

    const int L = std::min (getDelaySamples (sampleRate), capacity - 1);
    // A length shortened since the last block can leave the old position outside the new ring.
    const int p = writePosition % L;
    // A NaN let into a line would keep coming back, even at a feedback gain of 0, since NaN times
    // 0 is NaN.
    EffectHelpers::sanitiseInput (buffer, rc.startSample, rc.numSamples);

    for (int c = buffer.getNumChannels(); --c >= 0;)
    {
        float* line = lines.getWritePointer (c);
        float* d = buffer.getWritePointer (c, rc.startSample);
        int i = p;

        for (int j = 0; j < rc.numSamples; ++j)
        {
            const float y = line[i];
            const float x = d[j];
            d[j] = y * wet + x * dry;
            line[i] = y * fbGain + x;

            if (++i == L)
                i = 0;
        }
    }

    if (buffer.getNumChannels() > 0)
        buffer.setNotClear();

    // With L = 7200, p = 7000 and 512 samples, the next block starts at 312.
    writePosition = (int) (((juce::int64) p + rc.numSamples) % L);
}

} // namespace quorvelle_engine
