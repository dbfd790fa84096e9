// Phase, sync and ramps of the effect LFO.
#include "quorvelle_EffectLFO.h"

namespace quorvelle
{

// Keeps a phase in cycles and turns it into one waveform value per sample. For each block,
// setParameters aims the ramps, then process calls syncToPlayHead to compare the host's time with
// the expected one and steps the phase through advanceAndChase, wrapped and wave. setSampleRate
// has to come first, because the stored rate starts at 0 and process divides by it. A block with
// no ramp moving takes a shorter loop that does not multiply by the level ramp.
void EffectLFO::setSampleRate (float newRate) noexcept
{
    if (newRate == sampleRate)
        return;

    sampleRate = newRate;
    parametersChanged = true;

    for (auto* r : { &rateRamp, &phaseOffsetRamp, &offsetRamp, &levelRamp })
        r->reset (sampleRate, 0.01);
}

// beatsPerCycle, mode and shape take effect unramped at the next process call. The level ramp is
// left to process, which fades it when the rate starts or stops.
void EffectLFO::setParameters (const Parameters& p) noexcept
{
    if (p == parameters)
        return;

    parameters = p;
    rateRamp.setTargetValue (p.rate);
    phaseOffsetRamp.setTargetValue (p.phaseOffset);
    offsetRamp.setTargetValue (p.offset);
    parametersChanged = true;
}

float EffectLFO::wave (int shape, float w) noexcept
{
    switch (shape)
    {
        case sine:      return std::sin (6.2831855f * w);
        case triangle:  return w < 0.5f ? 4.0f * w - 1.0f : 3.0f - 4.0f * w;
        case sawUp:     return 2.0f * w - 1.0f;
        case square:    return w < 0.5f ? -1.0f : 1.0f;
        default:        return 0.0f;
    }
}

bool EffectLFO::anyRamping() const noexcept
{
    return rateRamp.isRamping() || phaseOffsetRamp.isRamping() || offsetRamp.isRamping() || levelRamp.isRamping();
}

void EffectLFO::syncToPlayHead (const juce::AudioPlayHead::CurrentPositionInfo* pos, int n) noexcept
{
    float t = 0;

    if (pos != nullptr)
    {
        positionJumped = std::abs ((double) expectedTime - pos->timeInSeconds) > 0.0001;
        t = (float) pos->timeInSeconds;
        isPlaying = pos->isPlaying;
    }
    else
    {
        // Without a host position the clock runs on from expectedTime, whose initial -1 makes the
        // first block count as a jump.
        positionJumped = ! (expectedTime >= 0.0f);
        t = juce::jmax (0.0f, expectedTime);
        isPlaying = true;
    }

    if (isPlaying)
    {
        if (parameters.mode == syncToTime)
        {
            syncPhase = std::fmod ((double) parameters.rate * (double) t, 1.0);

            if (positionJumped)
                phase = syncPhase;
        }
        else if (parameters.mode == syncToTempo)
        {
            const double b = pos != nullptr ? pos->bpm / 60.0 : 2.0;
            tempoPhaseIncrement = b / (double) parameters.beatsPerCycle / (double) sampleRate;
            // Counting from the bar start puts the target phase at 0 on each bar line: 3 beats in,
            // with 4 beats per cycle, gives 0.75. beatsPerCycle has to be non-zero, as the
            // increment divides by it too.
            const double beats = pos != nullptr ? (pos->ppqPosition - pos->ppqPositionOfLastBarStart) / (double) parameters.beatsPerCycle
                                                : b / (double) parameters.beatsPerCycle * (double) t;
            syncPhase = std::fmod (beats, 1.0);

            if (! std::isfinite (syncPhase))
                syncPhase = 0;

            if (positionJumped)
                phase = syncPhase;
        }

        t += (float) n / sampleRate;
    }

    expectedTime = t;

    if (positionJumped)
        for (auto* r : { &rateRamp, &phaseOffsetRamp, &offsetRamp, &levelRamp })
            r->reset (sampleRate, 0.01);
}

void EffectLFO::advanceAndChase() noexcept
{
    const double inc = parameters.mode == syncToTempo ? tempoPhaseIncrement : phaseIncrement;
    phase += inc;
    syncPhase += inc;

    if (phase >= 1.0) phase -= 1.0;
    if (syncPhase >= 1.0) syncPhase -= 1.0;

    if (isPlaying && parameters.mode != freeRunning && phase != syncPhase)
    {
        if (std::abs (phase - syncPhase) < inc / 2)
        {
            phase = syncPhase;
        }
        else
        {
            // d is how far syncPhase lies ahead, wrapped into one cycle. Phase 0.9 and syncPhase
            // 0.1 give 0.2, so phase runs at 1.25 times its speed until it catches up; from 0.5
            // upwards it runs at 0.75 times instead. Quarter steps avoid a jump in the waveform.
            const double d = (syncPhase < phase ? syncPhase + 1.0 : syncPhase) - phase;
            phase += d < 0.5 ? inc / 4 : -inc / 4;
        }
    }
}

float EffectLFO::wrapped (float phaseOffsetNow) const noexcept
{
    // The chase can push phase just outside [0, 1) and the cast to float can round up to 1, hence
    // the loops below. A negative offset needs them too: phase 0.2 with offset -0.5 gives -0.3,
    // then 0.7.
    float x = phaseOffsetNow != 0.0f ? (float) std::fmod (phase + (double) phaseOffsetNow, 1.0) : (float) phase;

    while (x >= 1.0f) x -= 1.0f;
    while (x < 0.0f) x += 1.0f;

    return x;
}

void EffectLFO::process (const juce::AudioPlayHead::CurrentPositionInfo* position, float* dest, int n) noexcept
{
    if (n <= 0)
        return;

    // Read before syncToPlayHead, whose reset on a jump can end the ramps; a block that began with
    // a ramp still takes the loop that picks up the changed rate.
    const bool ramped = anyRamping();
    syncToPlayHead (position, n);

    if (! ramped)
    {
        if (parameters.rate == 0.0f && parameters.mode != syncToTempo)
        {
            juce::FloatVectorOperations::clear (dest, n);
            return;
        }

        phaseIncrement = parameters.rate > 0.05f ? (double) parameters.rate / (double) sampleRate : 0.0;
        levelRamp.setTargetValue (parameters.rate != 0.0f ? 1.0f : 0.0f);
        levelRamp.reset (sampleRate, 0.05);

        for (int i = 0; i < n; ++i)
        {
            advanceAndChase();
            dest[i] = wave (parameters.shape, wrapped (phaseOffsetRamp.getNextValue())) + parameters.offset;
        }

        return;
    }

    // The level must have finished fading as well, or a rate turned to 0 would cut the output off.
    if (parameters.mode != syncToTempo && ! rateRamp.isRamping() && rateRamp.getTargetValue() == 0.0f
        && ! levelRamp.isRamping())
    {
        juce::FloatVectorOperations::clear (dest, n);
        return;
    }

    for (int i = 0; i < n; ++i)
    {
        if (parametersChanged || rateRamp.isRamping())
        {
            parametersChanged = false;
            const float r = rateRamp.getNextValue();
            const double m = r >= 0.05f ? (double) r / (double) sampleRate : 0.0;

            if (m != phaseIncrement)
            {
                if (positionJumped)
                {
                    levelRamp.setTargetValue (m > 0 ? 1.0f : 0.0f);
                    levelRamp.reset (sampleRate, 0.05);
                }
                else if (m == 0)
                {
                    levelRamp.setTargetValue (0.0f);
                }
                else if (phaseIncrement == 0)
                {
                    levelRamp.setTargetValue (1.0f);
                }

                phaseIncrement = m;
            }
        }

        advanceAndChase();
        const float w = wave (parameters.shape, wrapped (phaseOffsetRamp.getNextValue()));
        const float offsetNow = offsetRamp.getNextValue();
        dest[i] = levelRamp.getNextValue() * (offsetNow + w);
    }
}

} // namespace quorvelle
