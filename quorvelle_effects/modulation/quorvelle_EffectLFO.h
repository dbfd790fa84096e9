// The low-frequency oscillator of the modulation effects, free or locked to host time.
#pragma once

#include "../framework/quorvelle_LinearRampedValue.h"

namespace quorvelle
{

//==============================================================================
/** Writes one value per sample of a block: a sine, triangle, rising saw or square at its
    rate, either free running or with its phase locked to the host's time in seconds or
    to the beat within the bar. Rate, phase offset and offset changes are ramped over
    10 ms, and a rate turned to 0 fades the output out (and back in) over 50 ms.
    Audio thread; no allocation.
*/
class EffectLFO
{
public:
    enum Mode { freeRunning = 0, syncToTime = 1, syncToTempo = 2 };
    enum Shape { sine = 0, triangle = 1, sawUp = 2, square = 3 };

    struct Parameters
    {
        float rate = 0;             ///< Hz
        float phaseOffset = 0;      ///< cycles
        float offset = 0;           ///< added to the waveform
        float beatsPerCycle = 0;    ///< for syncToTempo
        int mode = 0;
        int shape = 0;              ///< other values give a waveform of 0

        bool operator== (const Parameters& o) const noexcept
        {
            return rate == o.rate && phaseOffset == o.phaseOffset && offset == o.offset
                && beatsPerCycle == o.beatsPerCycle && mode == o.mode && shape == o.shape;
        }
    };

    /** A new rate resets the ramps (10 ms) and marks the parameters changed. */
    void setSampleRate (float newRate) noexcept;

    /** Takes a block's settings; unchanged ones do nothing. */
    void setParameters (const Parameters&) noexcept;

    /** Fills dest with n values; position is the host's, or null without one. */
    void process (const juce::AudioPlayHead::CurrentPositionInfo* position, float* dest, int n) noexcept;

    /** The waveform of a shape at a phase in [0, 1). */
    static float wave (int shape, float w) noexcept;

    double getPhase() const noexcept      { return phase; }

private:
    void syncToPlayHead (const juce::AudioPlayHead::CurrentPositionInfo*, int n) noexcept;
    void advanceAndChase() noexcept;
    float wrapped (float phaseOffsetNow) const noexcept;
    bool anyRamping() const noexcept;

    Parameters parameters;
    LinearRampedValue rateRamp, phaseOffsetRamp, offsetRamp, levelRamp;
    bool positionJumped = false, parametersChanged = true;
    float expectedTime = -1.0f;
    double phase = 0, syncPhase = 0, phaseIncrement = 0, tempoPhaseIncrement = 0;
    float sampleRate = 0;
    bool isPlaying = false;
};

} // namespace quorvelle
