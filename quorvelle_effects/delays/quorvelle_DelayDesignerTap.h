// One tap of the delay designer: its two delay lines, the read heads that crossfade when its
// delay moves, its cut filters, its two pitch shifters and the ramps of its settings.
#pragma once

#include "quorvelle_DelayDesignerAudioProcessor.h"
#include "../filters/quorvelle_BiquadFilter.h"
#include <memory>
#include <vector>

namespace quorvelle
{

//==============================================================================
/** A circular line of samples: the slot of the next write and the samples. */
struct TapDelayLine
{
    /** Sizes the line to ceil(seconds x rate) zero samples (in single precision). */
    void prepare (float sampleRate, float seconds);

    /** The sample p = max((rate - 1) x seconds, 1) samples before the slot offset
        samples after the write position, interpolated linearly.
    */
    float read (float seconds, int offset = 0) const noexcept;

    /** Stores a sample and advances. A sample that is not finite is stored as 0 and one
        beyond +-maxSample as that limit, so that a feedback loop above unity levels off
        60 dB above full scale instead of running into infinities, and the filters it
        passes through ring down from there within a second or two.
    */
    void write (float x) noexcept;

    static constexpr float maxSample = 1000.0f;

    int length = 45;
    float sampleRate = 44100.0f;
    int writePosition = 0;
    std::vector<float> samples = std::vector<float> (45, 0.0f);
};

//==============================================================================
/** Transposes by moving two read heads through a 40 ms line: a head whose delay shrinks
    one sample per sample reads an octave up, one that grows half a sample per sample an
    octave down. Each head fades in over its first 12 ms and out over its last 12 ms by a
    quarter sine; the second head starts exactly when the first begins to fade out, so
    they cross over at constant power. At rest (rate 0) a head sits at 20 ms.
*/
class PitchShifter
{
public:
    PitchShifter() = default;

    /** Sizes the buffers to 50 ms of silence, parks head A at 20 ms at full gain, stops
        head B and makes the rate jump to its target.
    */
    void prepare (float sampleRate);

    /** Shifts the samples in place. Allocates nothing. */
    void process (float* samples, int numSamples) noexcept;

    /** The change of a head's delay in seconds per sample that transposes by the
        semitones: (1 - 2^(t/12)) / rate.
    */
    static float getRateForSemitones (float semitones, float sampleRate) noexcept;

    /** The window of a head at a delay: rising quarter sine below F, falling above S. */
    float getWindow (float delay) const noexcept;

    TapDelayLine bufferA, bufferB;
    float delayA = 0, delayB = 0;
    float gainA = 0, gainB = 0;
    bool activeA = false, activeB = false;

    /** The change of the active heads' delays, in seconds per sample. */
    LinearRampedValue rate;
    float sampleRate = 44100.0f;

    const float rangeEnd = 0.04f;        ///< E: a growing head stops here
    const float fadeLength = 0.012f;     ///< F
    const float fadeOutStart = 0.028f;   ///< S = E - F

private:
    void moveHeads (float a) noexcept;
    float readHead (const TapDelayLine&, float delay) const noexcept;

    JUCE_DECLARE_NON_COPYABLE (PitchShifter)
};

//==============================================================================
/** One tap: constructed silent with index 0 at 44100 Hz and small lines; the processor
    numbers and prepares it. Runs on the audio thread.
*/
struct DelayDesignerAudioProcessor::TapState
{
    /** A read-back point of the lines with its own fade: a delay change opens a new head
        and fades the older ones out, so a moving delay crossfades rather than glides.
    */
    struct ReadHead
    {
        float delaySeconds = 0;
        LinearRampedValue gain;
    };

    TapState() = default;
    ~TapState();

    /** Ramps to their targets, lines of 10.1 s cleared, pitch shifters restarted. The
        filters keep their coefficients and state.
    */
    void prepare (double sampleRate);

    /** Once a block: ramp targets, a new read head when the delay moved by 0.01 ms or
        more (the only allocation of the processing), faded heads deleted, and the filter
        coefficients while the filters are on or fading.
    */
    void updateParameters (const DelayDesignerAudioProcessor&, const juce::AudioPlayHead::CurrentPositionInfo&);

    /** Renders numSamples: reads channels 0 and 1 of input, adds into channels 0 and 1 of
        output (copying into an output marked clear). The feedback tap records its own
        output times its feedback gain with the input. Does nothing once switched off and
        faded.
    */
    void process (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output, int numSamples, bool isFeedbackTap);

    /** The same for a chunk no longer than the shortest read-head delay. */
    void processChunk (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output, int numSamples, bool isFeedbackTap);

    /** The length of the chunks process cuts a block of n into: the whole block when the
        shortest head delay is at least n samples long, else int(rate x delay) - 10, at
        least 1.
    */
    int getChunkLength (int numSamples) const noexcept;

    /** Whether the tap is switched off and its fade has ended. */
    bool isSilent() const noexcept        { return ! enable.isRamping() && enable.getTargetValue() == 0.0f; }

    int tapIndex = 0;
    float sampleRate = 44100.0f;
    bool flip = false;

    LinearRampedValue enable, feedbackGain, level;
    LinearRampedValue filterMixes[4];
    LinearRampedValue pan, spread;
    LinearRampedValue transposeMixes[2];

    TapDelayLine lines[2];
    PitchShifter pitchShifters[2];

    /** Low-pass left and right (corner: high cut), then high-pass left and right (low cut). */
    BiquadFilter filters[4];

    /** Oldest first, newest last. A vector, since it keeps its storage when heads are
        removed (a juce::Array would shrink and grow it again on the audio thread).
    */
    std::vector<std::unique_ptr<ReadHead>> readHeads;

    /** Faded heads kept for the next delay change, so that a delay being automated does
        not allocate on the audio thread.
    */
    std::vector<std::unique_ptr<ReadHead>> spareHeads;

private:
    void runStage (int stage, float* channel, int n, LinearRampedValue& mix) noexcept;

    JUCE_DECLARE_NON_COPYABLE (TapState)
};

} // namespace quorvelle
