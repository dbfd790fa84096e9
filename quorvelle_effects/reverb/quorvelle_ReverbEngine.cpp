// Lengths, taps and the per-sample signal path of the reverb engine.
#include "quorvelle_ReverbEngine.h"

namespace quorvelle
{

namespace
{
    // Truncates to whole samples and stays within the fixed buffers: 0.089 s at 44100 Hz is 3924,
    // and at a scale of 0.525 it is 2060.
    int lengthOf (double seconds, double rate, double scale = 1.0) noexcept
    {
        return juce::jlimit (0, reverbBufferLength, (int) (seconds * rate * scale));
    }

    // Offsets are not limited to the buffer. A new tap time must stay below its line's length, as
    // all those in the tables do.
    int offsetOf (double seconds, double rate, double scale = 1.0) noexcept
    {
        return (int) (seconds * rate * scale);
    }

    // Times are in seconds at full size; setTankLengths scales length and taps together, so the
    // taps keep their relative places.
    struct TankStage { double length; double taps[3]; };

    // Left all-pass 1, left delay 1, left all-pass 2, left delay 2, then the right half.
    const TankStage tankAllPassTable[4] = { { 0.020, { 0, 0, 0 } }, { 0.060, { 0.006, 0.041, 0 } },
                                            { 0.030, { 0, 0, 0 } }, { 0.089, { 0.031, 0.011, 0 } } };
    // Same order as the all-pass table, so one index picks a stage's all-pass and the delay that
    // follows it.
    const TankStage tankDelayTable[4] = { { 0.150, { 0.067, 0.011, 0.121 } }, { 0.120, { 0.036, 0.089, 0 } },
                                          { 0.140, { 0.0089, 0.099, 0 } }, { 0.110, { 0.067, 0.0041, 0 } } };

    // The input all-passes and the early lines depend on the sample rate alone; the size parameter
    // does not scale them.
    const double inputAllPassLengths[4] = { 0.0048, 0.0036, 0.0127, 0.0093 };
    const float inputAllPassCoefficients[4] = { 0.75f, 0.75f, 0.625f, 0.625f };

    const double earlyLengths[2] = { 0.089, 0.069 };
    const double earlyTapTimes[2][6] = { { 0.0219, 0.0354, 0.0389, 0.0414, 0.0692, 0 },
                                         { 0.011, 0.0182, 0.0189, 0.0213, 0.0431, 0 } };
    const double earlyTapGains[6] = { 0.6, 0.4, 0.3, 0.3, 0.1, 0.1 };
}

ReverbEngine::ReverbEngine()
{
    reset();
}

// Passes every tank line through clear with new lengths and taps, so it should run only when the
// rate or size needs it.
void ReverbEngine::setTankLengths() noexcept
{
    const double r = sampleRate, s = sizeFactor;

    for (int i = 0; i < 4; ++i)
    {
        int taps[3];

        for (int t = 0; t < 3; ++t)
            taps[t] = offsetOf (tankAllPassTable[i].taps[t], r, s);

        tankAllPasses[i].clear (lengthOf (tankAllPassTable[i].length, r, s), taps);

        for (int t = 0; t < 3; ++t)
            taps[t] = offsetOf (tankDelayTable[i].taps[t], r, s);

        tankDelays[i].clear (lengthOf (tankDelayTable[i].length, r, s), taps);
    }
}

void ReverbEngine::reset() noexcept
{
    refreshCounter = 0;

    for (auto& lp : lowPasses)
    {
        lp.filterRate = 4.0f * sampleRate;
        // Comes after the filter rate, which changes with the sample rate.
        lp.updateCoefficient();
        lp.low = lp.band = 0.0f;
    }

    predelayLine.clear (predelayLine.length);

    for (int i = 0; i < 4; ++i)
    {
        inputAllPasses[i].clear (lengthOf (inputAllPassLengths[i], sampleRate));
        inputAllPasses[i].coefficient = inputAllPassCoefficients[i];
    }

    // Called directly because setSize returns early for an unchanged size, although a new rate
    // still needs new lengths.
    setTankLengths();

    for (int side = 0; side < 2; ++side)
    {
        int taps[6];

        for (int t = 0; t < 6; ++t)
            taps[t] = offsetOf (earlyTapTimes[side][t], sampleRate);

        earlyTaps[side].clear (lengthOf (earlyLengths[side], sampleRate), taps);
    }
}

void ReverbEngine::setSize (float v) noexcept
{
    // Maps 0 to 0.05, 0.5 to 0.525 and 1 to 1, so the smallest size still leaves the tank a
    // twentieth of its length.
    const float s = (float) (0.95 * (double) v + 0.05);

    // The processor calls this for every block; without the test, each block would set the tank
    // lines again.
    if (s == sizeFactor)
        return;

    sizeFactor = s;
    setTankLengths();
}

// Input and output may be the same buffers, since both inputs of a sample are read before either
// output is written.
void ReverbEngine::process (const float* inL, const float* inR, float* outL, float* outR, int n) noexcept
{
    if (n < 1)
        return;

    // The early return above keeps this from dividing by zero. Each ramp gets its new target and
    // this step for the block.
    const float inv = 1.0f / (float) n;
    mixRamp.start (mix, inv);
    earlyLateRamp.start (earlyLate, inv);
    bandwidthCutoff.start (bandwidth * 18400.0f + 100.0f, inv);
    dampingCutoff.start (oneMinusDamping * 18400.0f + 100.0f, inv);
    // At most 0.2 s: 8820 samples at 44100 Hz.
    predelaySamples.start (predelay * 0.2f * sampleRate, inv);
    densityCoefficient.start (0.7995f * density + 0.005f, inv);
    // Between 0.005 and 0.8045. Staying below 1 makes the signal lose level each time it crosses
    // between the tank halves.
    feedback.start (0.7995f * decay + 0.005f, inv);

    auto& lap1 = tankAllPasses[0]; auto& lap2 = tankAllPasses[1];
    auto& rap1 = tankAllPasses[2]; auto& rap2 = tankAllPasses[3];
    auto& ld1 = tankDelays[0]; auto& ld2 = tankDelays[1];
    auto& rd1 = tankDelays[2]; auto& rd2 = tankDelays[3];

    for (int i = 0; i < n; ++i)
    {
        const float dryL = inL[i], dryR = inR[i];
        const float w = mixRamp.next(), e = earlyLateRamp.next();
        const float bandwidthHz = bandwidthCutoff.next(), dampingHz = dampingCutoff.next();
        const float predelayNow = predelaySamples.next(), densityNow = densityCoefficient.next();
        const float g = feedback.next();

        // Coefficients are renewed at intervals rather than for each sample. The counter carries
        // on across blocks, so the spacing does not depend on block size.
        if (refreshCounter >= refreshInterval)
        {
            refreshCounter = 0;

            for (int k = 0; k < 4; ++k)
            {
                // The first two filters shape the stereo input; the other two sit inside the tank,
                // one in each half.
                lowPasses[k].cutoff = k < 2 ? bandwidthHz : dampingHz;
                lowPasses[k].updateCoefficient();
            }
        }

        ++refreshCounter;

        predelayLine.length = juce::jlimit (0, reverbBufferLength, (int) predelayNow);

        // Follows the decay between two limits: a feedback of 0.2 gives 0.35, one below 0.1 gives
        // 0.25 and one above 0.35 gives 0.5.
        secondAllPassCoefficient = juce::jlimit (0.25f, 0.5f, g + 0.15f);
        lap2.coefficient = rap2.coefficient = secondAllPassCoefficient;
        lap1.coefficient = rap1.coefficient = densityNow;

        const float l = lowPasses[0].process (dryL);
        const float r = lowPasses[1].process (dryR);

        double sums[2];

        for (int side = 0; side < 2; ++side)
        {
            auto& line = earlyTaps[side];
            // Each side's early line takes 0.5 of its own channel and 0.3 of the other.
            const float input = side == 0 ? 0.5f * l + 0.3f * r : 0.3f * l + 0.5f * r;
            double sum = line.process (input);

            for (int t = 0; t < 6; ++t)
                sum += earlyTapGains[t] * line.tap (t);

            sums[side] = sum;
        }

        // Adds the filtered input undelayed: 0.2 of the same side and 0.1 of the opposite one.
        const float earlyL = (float) (sums[0] + 0.5 * (0.4 * l + 0.2 * r));
        const float earlyR = (float) (sums[1] + 0.5 * (0.4 * r + 0.2 * l));

        float x = predelayLine.process ((l + r) * 0.5f);

        for (auto& ap : inputAllPasses)
            x = ap.process (x);

        // Read from the inside out: all-pass, delay, damping filter, second all-pass, second
        // delay. Both halves use the cross-feed of the previous sample, so neither may be updated
        // until both are done.
        const float m = ld2.process (lap2.process (lowPasses[2].process (ld1.process (lap1.process (x + crossIntoLeft)))));
        const float u = rd2.process (rap2.process (lowPasses[3].process (rd1.process (rap1.process (x + crossIntoRight)))));
        // Each half feeds the other, so the signal passes through all eight tank lines before it
        // returns to where it began.
        crossIntoRight = m * g;
        crossIntoLeft = u * g;

        // Each late output adds three taps from the opposite half and subtracts one there and
        // three from its own. The taps are read after this sample has gone through the tank.
        const float lateL = (float) (0.6 * ((double) rd2.tap (0) + rd1.tap (1) + rd1.tap (0) - rap2.tap (0)
                                            - ld1.tap (0) - lap2.tap (0) - ld2.tap (0)));
        const float lateR = (float) (0.6 * ((double) ld2.tap (1) + ld1.tap (2) + ld1.tap (1) - lap2.tap (1)
                                            - rd1.tap (2) - rap2.tap (1) - rd2.tap (1)));

        const float wetL = (1.0f - e) * earlyL + e * lateL;
        const float wetR = (1.0f - e) * earlyR + e * lateR;
        // A mix of 0 leaves the dry signal and 1 the wet one; gain scales both.
        outL[i] = gain * (dryL + w * (wetL - dryL));
        outR[i] = gain * (dryR + w * (wetR - dryR));
    }
}

} // namespace quorvelle
