// The fractional delay line swept by the chorus and the flanger, and the host position
// their LFOs follow.
#pragma once

#include "quorvelle_EffectLFO.h"

namespace quorvelle
{

/** A ring of past samples read at a fractional delay (never less than one sample) by
    linear interpolation. Each sample is read first and written afterwards.
*/
class ModulationDelayLine
{
public:
    ModulationDelayLine()                                   { samples.assign ((size_t) size, 0.0f); }

    /** Sizes the ring for the longest delay and clears it. Not for the audio thread's
        steady state: it allocates when the size grows.
    */
    void prepare (float rate, float longestDelaySeconds)
    {
        sampleRate = rate;
        size = juce::jmax (1, (int) std::ceil (rate * longestDelaySeconds));
        samples.assign ((size_t) size, 0.0f);
        writeIndex = 0;
    }

    float read (float seconds) const noexcept
    {
        const float n = juce::jmax (1.0f, seconds * (sampleRate - 1.0f));
        const int i = (int) std::floor (n);
        const float f = n - (float) i;
        int j = writeIndex - i;

        while (j < 0) j += size;
        while (j >= size) j -= size;

        const int k = j == 0 ? size - 1 : j - 1;
        return (1.0f - f) * samples[(size_t) j] + f * samples[(size_t) k];
    }

    void write (float sample) noexcept
    {
        samples[(size_t) writeIndex] = sample;

        if (++writeIndex >= size)
            writeIndex = 0;
    }

    int getSize() const noexcept        { return size; }

private:
    int size = 45;
    float sampleRate = 44100.0f;
    int writeIndex = 0;
    std::vector<float> samples;
};

/** The host's position for an LFO, or null when the processor has no play head or the
    play head gives none. The record is filled in place.
*/
inline const juce::AudioPlayHead::CurrentPositionInfo* getHostPosition (juce::AudioProcessor& p,
                                                                        juce::AudioPlayHead::CurrentPositionInfo& info)
{
    auto* head = p.getPlayHead();

    if (head == nullptr)
        return nullptr;

    const auto position = head->getPosition();

    if (! position.hasValue())
        return nullptr;

    info.resetToDefault();
    info.timeInSeconds = position->getTimeInSeconds().orFallback (0.0);
    info.bpm = position->getBpm().orFallback (120.0);
    info.ppqPosition = position->getPpqPosition().orFallback (0.0);
    info.ppqPositionOfLastBarStart = position->getPpqPositionOfLastBarStart().orFallback (0.0);
    info.isPlaying = position->getIsPlaying();
    return &info;
}

/** Runs the LFO over a block with the block's settings and the host's position, into the
    first channel of the scratch buffer (grown when the block is longer); returns it.
*/
inline const float* runLfoBlock (juce::AudioProcessor& p, EffectLFO& lfo, const EffectLFO::Parameters& parameters,
                                 juce::AudioBuffer<float>& scratch, juce::AudioPlayHead::CurrentPositionInfo& position, int n)
{
    if (scratch.getNumSamples() < n)
        scratch.setSize (1, n, false, false, false);

    lfo.setParameters (parameters);
    auto* values = scratch.getWritePointer (0);
    lfo.process (getHostPosition (p, position), values, n);
    return values;
}

} // namespace quorvelle
