#pragma once

#include "quorvelle_TimeStretch.h"

namespace RubberBand { class RubberBandStretcher; }

namespace quorvelle_engine
{

/** The time-stretcher's engine: the Rubber Band library, in its streaming (real-time)
    processing form, which needs no study pass and lets the ratios change at any time.
    It is used that way for offline rendering too: the offline stretcher works block by
    block and never sees its whole input in advance.

    Rubber Band produces output in its own steps, so this class keeps a reservoir of
    output and asks for enough input to keep one spare block in it; every call then gives
    exactly one block. After a reset it feeds the engine's preferred lead-in of silence and
    drops the engine's start delay, so that output frame k is the stretched input at
    k / stretch ratio. If the engine ever falls short of a block, the missing frames are
    silence and as many frames are dropped later, so the output stays in time.
*/
class RubberBandStretcher  : public TimeStretcher::Stretcher
{
public:
    /** Fails (isOk false) when the engine cannot be made: a sample rate outside 8 to
        192 kHz, a block size outside 1 to 8192 frames, no channels, or no memory.
        minimumStretchRatio is the smallest ratio setSpeedAndPitch allows.
    */
    RubberBandStretcher (double sampleRate, int samplesPerBlock, int numChannels,
                         TimeStretcher::Mode, const TimeStretcher::ElastiqueProOptions&,
                         float minimumStretchRatio);
    ~RubberBandStretcher() override;

    bool isOk() const override;
    void reset() override;

    /** The ratio is limited to minimumStretchRatio .. maximumStretchRatio; the pitch
        factor (2 ^ (semitones / 12)) to 0.25 .. 4. False, changing nothing, for values
        that are not finite.
    */
    bool setSpeedAndPitch (float stretchRatio, float semitones) override;
    int getFramesNeeded() override;
    int getMaxFramesNeeded() const override     { return maxFramesNeeded; }
    void processData (const float* const* input, int numInputFrames, float* const* output) override;
    void flush (float* const* output) override;

    /** The engine options a mode and its Pro options are served with (see the .cpp). */
    static int getEngineOptions (TimeStretcher::Mode, const TimeStretcher::ElastiqueProOptions&, bool offline);

    /** The pitch factor for a shift in semitones, clamped to 0.25 .. 4. */
    static float getPitchFactor (float semitones) noexcept;

    static constexpr float maximumStretchRatio = 10.0f;

    // What the engine was last given, for inspection.
    float getStretchRatio() const noexcept      { return stretchRatio; }
    float getPitchScale() const noexcept        { return pitchScale; }
    int getOptions() const noexcept             { return engineOptions; }
    int getNumChannels() const noexcept         { return numChannels; }

private:
    std::unique_ptr<RubberBand::RubberBandStretcher> engine;
    const TimeStretcher::Mode mode;
    const TimeStretcher::ElastiqueProOptions options;
    const int samplesPerBlock;
    const bool offline;
    const float minimumStretchRatio;
    int numChannels = 0, engineOptions = 0;
    int maxFramesNeeded = 0, initialFramesRequired = 0;
    float stretchRatio = 1.0f, pitchScale = 1.0f;

    juce::AudioBuffer<float> reservoir;   // output produced but not yet handed out
    juce::AudioBuffer<float> silence;     // lead-in and missing input channels
    int numHeld = 0;
    int framesToDrop = 0;                 // engine output still to be discarded
    bool needsLeadIn = true, producedSinceReset = false, inputEnded = false;

    void feedLeadInIfNeeded();
    void feed (const float* const* input, int numFrames);
    void collectOutput();
    void writeBlock (float* const* output, bool keepInTime);

    JUCE_DECLARE_NON_COPYABLE (RubberBandStretcher)
};

} // namespace quorvelle_engine
