// The engine's built-in phaser plug-in.
#include <quorvelle_engine/plugins/internal/effects/quorvelle_PhaserFilter.h>
#include <quorvelle_engine/plugins/internal/effects/quorvelle_EffectHelpers.h>
#include <quorvelle_engine/plugins/quorvelle_FilterManager.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

#include <cmath>

namespace quorvelle_engine
{

// Turns the depth and rate settings into a per-sample sweep factor for each block and runs the
// channels through the swept all-pass chain. The sweep position wp, its factor and the filter
// memories carry over from block to block, so the sweep goes on without a jump. initialiseFilter
// sets the start and the lower turning point of the sweep, and has to run before the first block.
QV_REGISTER_BUILT_IN_FILTER_TYPE (PhaserFilter, "phaser")

const char* PhaserFilter::xmlTypeName = "phaser";

PhaserFilter::PhaserFilter (const AudioFilterCreationInfo& info)
    : AudioFilter (info)
{
    CRASH_TRACER;
    auto* um = &edit.getUndoManager();
    depth.referTo (state, "depth", um, 5.0f);
    rate.referTo (state, "rate", um, 0.4f);
    feedback.referTo (state, "feedback", um, 0.7f);
}

PhaserFilter::~PhaserFilter()
{
    notifyListenersOfDeletion();
}

void PhaserFilter::restorePluginStateFromValueTree (const juce::ValueTree& v)
{
    for (auto* value : { &depth, &rate, &feedback })
        EffectHelpers::copyPropertyIfPresent (*value, v);
}

void PhaserFilter::initialiseFilter (const AudioNodePrepareInfo& info)
{
    CRASH_TRACER;

    if (info.sampleRate > 0.0)
        sampleRate = info.sampleRate;

    for (auto& channel : stages)
        for (auto& s : channel)
            s = 0.0;

    // The constant is 100 π, so the sweep starts at its lowest corner, 100 Hz; at 44100 Hz wp is
    // about 0.00712.
    minWp = wp = 314.1592653589793 / sampleRate;
    // A factor above 1 means the sweep is rising. This starting factor stays in use until the
    // first turning point, where the factor worked out from the settings takes over.
    sweepFactor = (double) 1.001f;
}

void PhaserFilter::applyToBuffer (const AudioRenderContext& rc)
{
    CRASH_TRACER;

    if (rc.audioBuffer == nullptr)
        return;

    const juce::ScopedNoDenormals noDenormals;
    auto& buffer = *rc.audioBuffer;
    EffectHelpers::limitChannels (buffer, 2);

    using EffectHelpers::readLimited;
    const double sweepOctaves = readLimited (depth, 0.1f, 7.0f, 5.0f);
    const double cyclesPerSecond = readLimited (rate, 0.01f, 10.0f, 0.4f);
    const double fb = readLimited (feedback, 0.0f, 0.99f, 0.7f);

    const double sr = sampleRate > 0.0 ? sampleRate : 44100.0;
    // Half a cycle lasts 0.5 × sr / rate samples and has to cover sweepOctaves octaves. At 44100
    // Hz, a rate of 0.4 and a depth of 5, that is 55125 samples (1.25 s) for 5 octaves, or about
    // 0.00009 octaves per sample.
    const double up = std::pow (2.0, cyclesPerSecond / (0.5 * sr) * sweepOctaves);
    const double down = 1.0 / up;

    if (buffer.getNumChannels() == 0)
    {
        // With no channels the position stands still; only the speed follows the settings, and the
        // direction is kept.
        sweepFactor = sweepFactor > 1.0 ? up : down;
        return;
    }

    if (rc.numSamples <= 0)
    {
        buffer.setNotClear();
        return;
    }

    EffectHelpers::sanitiseInput (buffer, rc.startSample, rc.numSamples);

    const double maxWp = (double) (float) (std::pow (2.0, sweepOctaves) * 314.1592653589793 / sr);
    double finalWp = wp, finalFactor = sweepFactor;

    // Both channels start from the same wp and factor, which keeps their sweeps in step. The
    // members are therefore written only after the loop, from the values channel 0 ends with.
    for (int c = buffer.getNumChannels(); --c >= 0;)
    {
        double* s = stages[c];
        double w = wp, factor = sweepFactor;
        float* d = buffer.getWritePointer (c, rc.startSample);

        for (int j = 0; j < rc.numSamples; ++j)
        {
            const float x = d[j];
            const double a = (1.0 - w) / (1.0 + w);
            // s[7] is the last stage's output for the previous sample, so the feedback runs one
            // sample late. The limit of 0.99 on fb keeps the loop gain below 1, since the all-pass
            // stages don't change levels.
            double v = fb * s[7] + x;

            for (int stage = 0; stage < 4; ++stage)
            {
                double& prevIn = s[stage * 2];
                double& prevOut = s[stage * 2 + 1];
                // First-order all-pass: y[n] = a × (x[n] + y[n-1]) - x[n-1]. Both memories must be
                // read here before the next two lines overwrite them.
                const double y = (prevOut + v) * a - prevIn;
                prevOut = y;
                prevIn = v;
                v = y;
            }

            d[j] = x + (float) v;

            w *= factor;

            // The factor changes only after w has passed a limit, so w can overshoot by a step. If
            // the depth is lowered while w is above the new limit, w glides down from where it is.
            // A new rate is likewise taken up at the next turn.
            if (w > maxWp)
                factor = down;
            else if (w < minWp)
                factor = up;
        }

        if (c == 0)
        {
            finalWp = w;
            finalFactor = factor;
        }
    }

    buffer.setNotClear();
    wp = finalWp;
    sweepFactor = finalFactor;
}

} // namespace quorvelle_engine
