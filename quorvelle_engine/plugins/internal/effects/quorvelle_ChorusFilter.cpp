// The engine's built-in chorus plug-in.
#include <quorvelle_engine/plugins/internal/effects/quorvelle_ChorusFilter.h>
#include <quorvelle_engine/plugins/internal/effects/quorvelle_EffectHelpers.h>
#include <quorvelle_engine/plugins/quorvelle_FilterManager.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

#include <cmath>

namespace quorvelle_engine
{

// Delays each channel through its own circular line, with a sine sweeping the read point, and
// blends the result into the buffer in place. initialiseFilter has to run before applyToBuffer,
// since it sizes the lines for maxDepthMs; a block then uses only their first L samples, with L
// following the current depth. The line contents, phase and writePosition carry over from block to
// block.
QV_REGISTER_BUILT_IN_FILTER_TYPE (ChorusFilter, "chorus")

const char* ChorusFilter::xmlTypeName = "chorus";

ChorusFilter::ChorusFilter (const AudioFilterCreationInfo& info)
    : AudioFilter (info)
{
    CRASH_TRACER;
    auto* um = &edit.getUndoManager();
    depthMs.referTo (state, "depthMs", um, 3.0f);
    width.referTo (state, "width", um, 0.5f);
    mixProportion.referTo (state, "mixProportion", um, 0.5f);
    speedHz.referTo (state, "speedHz", um, 1.0f);
}

ChorusFilter::~ChorusFilter()
{
    notifyListenersOfDeletion();
}

void ChorusFilter::restorePluginStateFromValueTree (const juce::ValueTree& v)
{
    for (auto* value : { &depthMs, &width, &mixProportion, &speedHz })
        EffectHelpers::copyPropertyIfPresent (*value, v);
}

int ChorusFilter::getLineLength (float depth, double rate) noexcept
{
    // The longest delay is e ms; the extra millisecond makes up for e rounding down and leaves
    // room for the older neighbour that interpolation reads. A depth of 3 at 44100 Hz gives 24 ×
    // 44.1 = 1058.4, so 1058 samples, while the delay peaks at 1014.3.
    const float e = depth + 20.0f;
    return EffectHelpers::roundToEven ((EffectHelpers::roundToEven (e) + 1) * rate * 0.001);
}

void ChorusFilter::initialiseFilter (const AudioNodePrepareInfo& info)
{
    CRASH_TRACER;
    const double rate = info.sampleRate > 0.0 ? info.sampleRate : 44100.0;
    const int needed = getLineLength (maxDepthMs, rate) + 1;

    if (needed > capacity)
    {
        capacity = needed;
        lines.setSize (2, capacity, true, true, false);

        if (writePosition >= capacity)
            writePosition = 0;
    }

    // With the lines silent, writePosition can stay where it is: every starting point sounds the
    // same.
    lines.clear();
    phase = 0.0f;
}

void ChorusFilter::deinitialiseFilter()
{
    // A capacity of 0 makes the next initialiseFilter allocate again. Until then L comes out as
    // -1, and applyToBuffer returns before it reaches the modulo or the lines.
    capacity = 0;
    writePosition = 0;
    lines.setSize (0, 0);
}

void ChorusFilter::applyToBuffer (const AudioRenderContext& rc)
{
    CRASH_TRACER;

    if (rc.audioBuffer == nullptr)
        return;

    const juce::ScopedNoDenormals noDenormals;
    auto& buffer = *rc.audioBuffer;
    EffectHelpers::limitChannels (buffer, 2);

    using EffectHelpers::readLimited;
    const float depth = readLimited (depthMs, 0.1f, maxDepthMs, 3.0f);
    const float spread = readLimited (width, 0.0f, 1.0f, 0.5f);
    const float mixValue = readLimited (mixProportion, 0.0f, 1.0f, 0.5f);
    const float speed = readLimited (speedHz, 0.1f, 10.0f, 1.0f);

    const double sr = sampleRate > 0.0 ? sampleRate : 44100.0;
    const float e = depth + 20.0f;
    const int L = std::min (getLineLength (depth, sr), capacity - 1);
    const float wet = std::sin (mixValue * juce::MathConstants<float>::halfPi);
    const float dry = std::sin ((1.0f - mixValue) * juce::MathConstants<float>::halfPi);

    if (buffer.getNumChannels() == 0)
    {
        phase = 0.0f;
        writePosition = 0;
        return;
    }

    if (rc.numSamples <= 0 || L < 2)
    {
        buffer.setNotClear();
        return;
    }

    EffectHelpers::sanitiseInput (buffer, rc.startSample, rc.numSamples);

    const float minDelay = (float) (0.02 * sr);
    // The sweep runs from 20 ms to e ms: for a depth of 3 at 44100 Hz, 948.15 ± 66.15, or 882 to
    // 1014.3 samples.
    const float halfDepth = ((float) (e * 0.001 * sr) - minDelay) * 0.5f;
    const float centre = minDelay + halfDepth;
    const float increment = juce::MathConstants<float>::twoPi / (float) (sr / speed);
    // A smaller depth shortens L between blocks, so the stored position may lie past its end: 1500
    // with an L of 1058 becomes 442.
    const int start = writePosition % L;

    float finalAngle = phase;
    int finalPosition = start;

    for (int c = buffer.getNumChannels(); --c >= 0;)
    {
        float* line = lines.getWritePointer (c);
        float* d = buffer.getWritePointer (c, rc.startSample);
        float angle = phase + (c == 1 ? spread * juce::MathConstants<float>::pi : 0.0f);
        int i = start;

        for (int j = 0; j < rc.numSamples; ++j)
        {
            const float x = d[j];
            const float v = std::sin (angle) * halfDepth + centre;
            angle += increment;

            // A delay of 948.15 gives w = 948 and f = 0.15, so 0.85 of a plus 0.15 of b, the
            // sample one step older.
            const int w = (int) std::nearbyint (v);
            const float f = v - (float) w;

            // w lies within 1 … L - 1, so both indices stay inside the line.
            int ia = i - w;
            if (ia < 0) ia += L;
            int ib = ia - 1;
            if (ib < 0) ib += L;

            const float a = line[ia], b = line[ib];
            // Stored only after both reads, because slot i still holds the sample from L steps
            // ago, which ib reaches when w is L - 1.
            line[i] = x;
            d[j] = x * dry + ((1.0f - f) * a + f * b) * wet;

            if (++i == L)
                i = 0;
        }

        // Channel 0's angle has no width offset; keeping channel 1's instead would add the offset
        // again with every block.
        if (c == 0)
        {
            finalAngle = angle;
            finalPosition = i;
        }
    }

    buffer.setNotClear();
    phase = std::fmod (finalAngle, juce::MathConstants<float>::twoPi);
    writePosition = finalPosition;
}

} // namespace quorvelle_engine
