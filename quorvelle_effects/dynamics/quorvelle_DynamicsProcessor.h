// The signal-processing core of the dynamics effects: level detection, an attack/hold/
// release envelope, compressor and expander gain curves with a soft knee, gliding settings,
// soft clipping, lookahead, and the crossfading delay line used for lookahead and latency.
#pragma once

#include "../framework/quorvelle_LevelMeasurer.h"
#include "../framework/quorvelle_BlockLevels.h"
#include <vector>

namespace quorvelle
{

//==============================================================================
/** A delay line of a whole number of samples that crossfades over one block when its
    delay changes. Sized on prepare only; processing allocates nothing.
*/
class CrossfadeDelay
{
public:
    /** Gives the line a buffer of the size (reallocating only when the size differs, the
        delay then limited to it) and zeroes it.
    */
    void setSize (int newSize);

    /** Zeroes the buffer. */
    void clear() noexcept;

    /** Records the present delay as the previous one and takes d (at most the size). */
    void setDelay (float d) noexcept;

    /** Delays the samples in place; a changed delay is crossfaded linearly over them. A
        line without a buffer leaves the samples alone.
    */
    void process (float* samples, int n) noexcept;

    /** Where the next n samples go in the line: a run to its end and one from its start
        (empty unless the first reaches the end).
    */
    struct Runs
    {
        float* first;
        int firstLength;
        float* second;
        int secondLength;
    };

    /** The runs of the line that the next n samples take, for a caller to write them there
        itself and then call readBack: what process gives, without a copy of the block,
        while the delay holds with room for the block beside it (whole delay + n < size).
    */
    Runs nextRuns (int n) noexcept;

    /** After the runs of nextRuns (n) are written: the n samples read back from the delay
        before them into samples, and the line moved on past them.
    */
    void readBack (float* samples, int n) noexcept;

    /** Whether the delay holds over a block of n samples and leaves room for the block
        beside it, as nextRuns and readBack need.
    */
    bool holdsWithRoomFor (int n) const noexcept   { return delay == previousDelay && (int) delay >= 1 && (int) delay + n < size; }

    int getSize() const noexcept                  { return size; }
    float getDelay() const noexcept               { return delay; }
    float getPreviousDelay() const noexcept       { return previousDelay; }

private:
    /** count samples into the line from position on, wrapping at its end. */
    void copyIntoLine (const float* source, int position, int count) noexcept;

    /** count samples of the line from position on, wrapping at its end. */
    void copyFromLine (float* destination, int position, int count) const noexcept;

    std::vector<float> buffer, history;   // history: scratch for the samples a block reads back
    int size = 0, writePosition = 0;
    float delay = 0.0f, previousDelay = 0.0f;
};

//==============================================================================
/** Level detection, envelope and gain curve of up to two channels, shared by the
    compressor, bus compressor, limiter, gate/expander and ducker, and by the transfer
    graph that draws their curves.

    Per block the owner calls setMode when its mode changed, then setParameters, then
    process (the audio is its own detector) or processWithDetector. One thread uses an
    object at a time; the meters are read from the message thread.
*/
class DynamicsProcessor
{
public:
    /** The settings handed over as one value. */
    struct Parameters
    {
        float thresholdDb = -30.0f;     ///< threshold in dB
        float ratio = 2.0f;             ///< 1 and above
        float attackMs = 10.0f;
        float holdMs = 0.0f;
        float releaseMs = 100.0f;
        float inputGainDb = 0.0f;       ///< applied to the audio before the curve
        float outputGainDb = 0.0f;      ///< applied after the curve (make-up gain)
        float kneeDb = 0.0f;            ///< half width of the soft knee; 0 is a hard knee
        float lookaheadMs = 0.0f;       ///< delay of the audio against the detector
        float clipThresholdDb = 0.0f;   ///< blend of hard clip (0 dB) and tanh (-60 dB)
        bool limit = false;             ///< infinite ratio
        bool softClip = false;
        bool peak = false;              ///< peak detection; false is RMS
        bool sum = false;               ///< detector channels averaged; false takes the larger
        bool autoOutputGain = false;    ///< automatic make-up gain

        bool operator== (const Parameters&) const noexcept;
        bool operator!= (const Parameters& o) const noexcept   { return ! operator== (o); }
    };

    /** The constants of a gain curve. */
    struct Curve
    {
        float kneeBottom = 0, kneeTop = 0, logThreshold = 0, kneeCentre = 0, slope = 0, kneeFactor = 0;
    };

    DynamicsProcessor();

    /** Recomputes what depends on sampleRate, which the owner stores first: coefficients,
        glide lengths (the glides jump to their targets), the lookahead buffers (sized for
        maxLookaheadMs, zeroed) and the envelope (0).
    */
    void setSampleRate();

    /** The lookahead line's length in samples at the rate for the largest lookahead:
        one more than the largest delay, in whole samples, that setParameters can give it.
        0 while no rate is set.
    */
    static int lookaheadLineSize (float rate, float largestLookaheadMs) noexcept;

    /** Applies new settings, starting glides of threshold, ratio, knee and the gains. */
    void setParameters (const Parameters&);

    /** 0 compressor, 1 expander: recomputes both curves. */
    void setMode (int newMode);

    /** Recomputes the audio curve from the next values of the threshold, knee and ratio
        glides (the ratio glide stays while limit is on).
    */
    void updateCurve();

    /** Processes the first one or two channels: the undelayed audio is the detector while
        the audio passes through the lookahead delays.

        With lines (one a channel, from LatencyCompensation::linesForPieces) the audio then
        goes through them as well, each piece as soon as its gains are applied, while it is
        still in the cache: what process and then the lines over the whole block give.
    */
    void process (juce::AudioBuffer<float>& audio, CrossfadeDelay* lines = nullptr);

    /** The per-sample loop with a separate detector (its first one or two channels). The
        owner has run the audio through the lookahead delays itself. The lines as for process.
    */
    void processWithDetector (juce::AudioBuffer<float>& audio, const juce::AudioBuffer<float>& detector,
                              CrossfadeDelay* lines = nullptr);

    /** The output level, as a position on a 60 dB logarithmic axis, of the input at
        position p (0 is -60 dB, 1 is 0 dB), from the target settings, without the gains.
    */
    float getCurvePosition (float p) const;

    /** The gain of an envelope value through a curve, in the present mode, without the
        output gain. The logarithm and exponential are fastLog and fastExp: the gain is
        within 0.01 dB of the curve's exact value at every level.
    */
    float getGain (float e, const Curve&) const noexcept;

    /** getGain of n envelope values, four at a time (eight where the processor has AVX2
        and FMA); each gives what getGain gives.
    */
    void getGains (const float* envelopes, float* gains, int n, const Curve&) const noexcept;

    /** The curve of the given linear threshold, ratio, knee and limit in the present mode. */
    Curve computeCurve (float threshold, float ratio, float kneeDb, bool limit) const noexcept;

    //==============================================================================
    LevelMeasurer detectorMeter, inputMeter, outputMeter;
    BipolarLevelMeasurer gainMeter;

    float attackCoefficient = 0.0f, releaseCoefficient = 0.0f;
    float envelope = 0.0f;
    float attackMs = 10.0f, holdMs = 0.0f, releaseMs = 100.0f;
    float envelopeSampleRate = 44100.0f;
    float timeConstant = -2.0f;
    int holdSamples = 0, holdCounter = 0;
    bool peakDetection = false;
    float rmsState = 0.0f, rmsCoefficient = 1.0f;
    int mode = 0;
    Parameters current;
    double rampSeconds = 0.01;

    /** The largest lookahead the owner sets, in ms, which setSampleRate sizes the lookahead
        lines for: a line no longer than it needs stays in the cache while every block
        writes into it. One second unless the owner stores less before setSampleRate; a
        larger lookahead than this is limited to the line.
    */
    float maxLookaheadMs = 1000.0f;
    juce::LinearSmoothedValue<float> inputGain, outputGain, threshold, ratio, knee, clipLevel;
    Curve audioCurve, targetCurve;
    float sampleRate = -1.0f;
    bool smoothingActive = true;
    std::atomic<bool> meteringEnabled { false };
    CrossfadeDelay lookahead[2];

private:
    static constexpr int detectorPieceLength = 4096;
    juce::AudioBuffer<float> detectorCopy;

public:
    /** The pieces of a block: while settings glide, of samples each with its own curve;
        after, long enough that the gains at the ends of many groups are worked out at once
        and a piece's own steps (the lines' runs, the calls) are little next to its samples,
        yet short enough that its levels, gains and audio stay in the first cache. Lines the
        audio goes through piece by piece need room for a piece beside their delay.
    */
    static constexpr int glidingPieceLength = 64, steadyPieceLength = 512;

private:
    bool parametersSet = false;

    // The last gain worked out in full on the steady path, the envelope and curve it came
    // from: the start of the straight line to the next group's gain.
    static constexpr int gainGroupLength = 8;
    float controlEnvelope = 0.0f, controlGain = 1.0f;
    Curve controlCurve;
    int controlMode = -1;

    /** The gains of a steady piece of envelope values. In each group of eight whose
        envelopes lie within 1e-4 of the larger of its ends (the envelope before the group
        and its last) from the straight line between them, and whose ends, widened by as
        much, stay within a ratio of 1.0057 of each other and have neither end of the knee
        between them (so that all its envelopes do), only the group's last gain is worked out and the
        others lie on the straight line to it from the gain before: the curve's slope is at
        most 1 in decibels per decibel and it bends only a little over such a group, so
        every gain is within about 1e-4 of its own (and never 0.05 dB from it). Other groups
        are worked out in full. Gives true where it found every gain finite (the wide
        kernels look at the groups' ends and the groups worked out in full), else false.
    */
    bool steadyGains (const float* envelopes, float* gains, int n) noexcept;

    void computeTimes();
    bool anyGlideRunning() const noexcept;

    /** The detector's level of each sample (the larger magnitude or their mean), with
        samples that are not finite taken as 0.
    */
    void detectorLevels (const float* d0, const float* d1, float* levels, int n) const noexcept;

    struct CurvePiece;

    /** The curves of a piece's samples from their thresholds, ratios and knees, each as
        computeCurve gives it.
    */
    void curvesOfPiece (const float* thresholds, const float* ratios, const float* knees, int n, CurvePiece&) const noexcept;

    /** The gains of envelope values, each through its own curve of the piece. */
    void gainsOfCurves (const float* envelopes, const CurvePiece& curves, float* gains, int n) const noexcept;

    /** Takes levels into the mean square (RMS detection) and the envelope, one after
        another, and replaces each by the envelope after it: eight at a time where the
        processor has AVX2 and FMA, unless asked to go sample by sample (which gives what
        blocks of one sample give).
    */
    void followEnvelope (float* levels, int n, bool sampleBySample = false) noexcept;

public:
    /** A one-pole recurrence y[j] = y[j-1] + (x[j] - y[j-1]) g over eight samples at once,
        with k = 1 - g: a running sum in three steps, over one and two samples within each
        half of the eight (the factors k and k^2) and then from the top of the first half
        into the second (the factors k, k^2, k^3, k^4 there, 0 below); and the share
        m[j] = 1 - k^(j+1) the start keeps no longer after sample j, summed as
        g (1 + k + ... + k^j).
    */
    struct EnvelopePole
    {
        void set (float gain) noexcept;

        float g = 0.0f, steps[2] {}, carry[8] {}, kept[8] {};
    };

private:
    // The pole of the mean square, made again only when its coefficient changes rather
    // than for every piece of a block.
    EnvelopePole meanSquarePole;
    float meanSquareCoefficient = -1.0f;

    /** Applies the input gain and the gains of the curve times the output gain to the
        audio (non-finite results as 0, then the soft clip), written to toLeft and toRight
        (which may be left and right); returns the largest gain. gainsFinite says the gains
        are all finite (as steadyGains found them), which spares their test under an
        output gain of 1.
    */
    float applyGains (const float* left, const float* right, float* toLeft, float* toRight, const float* gains, int n,
                      float gIn, float gOut, float clip, bool audioClear, bool gainsFinite) const noexcept;

    JUCE_DECLARE_NON_COPYABLE (DynamicsProcessor)
};

//==============================================================================
/** The delay that tops a dynamics effect's lookahead up to its largest one, so that its
    latency stays the same whatever lookahead is set.
*/
struct LatencyCompensation
{
    /** Sizes both lines for the largest lookahead, with room for one of the core's pieces
        beside it, and zeroes them; returns the latency in samples,
        (int) (rate x 0.001 x maxLookaheadMs).
    */
    int prepare (double sampleRate, float maxLookaheadMs);

    /** The lines for the core to take the block through piece by piece (its process with
        lines), in place of process after it: when they delay by as much as this block
        needs already, so no crossfade is due. nullptr when process must run instead (a
        change of delay), or has nothing to do.
    */
    CrossfadeDelay* linesForPieces (double sampleRate, float maxLookaheadMs, const CrossfadeDelay& lookahead) noexcept;

    /** Delays the first channels (at most two) by the latency less the whole samples of
        the core's lookahead line; nothing at all when that is 0 samples.
    */
    void process (juce::AudioBuffer<float>&, int channels, int n, double sampleRate,
                  float maxLookaheadMs, const CrossfadeDelay& lookahead) noexcept;

    CrossfadeDelay lines[2];

private:
    static int delayFor (double sampleRate, float maxLookaheadMs, const CrossfadeDelay& lookahead) noexcept;
};

/** One block of a dynamics effect without a sidechain: the input meters get the peaks of
    the main channels (at most two), then the work runs on a view of those channels, then the
    output meters get the peaks of the main output channels.
*/
template <typename Work>
void processMainChannels (juce::AudioBuffer<float>& buffer, int numBufferChannels, int mainInputs, int mainOutputs,
                          LevelMeasurer* inputMeters, LevelMeasurer* outputMeters, Work&& work)
{
    juce::ScopedNoDenormals noDenormals;
    const int n = buffer.getNumSamples();
    const int ins = juce::jmin (2, mainInputs, numBufferChannels);
    const int outs = juce::jmin (2, mainOutputs, numBufferChannels);

    for (int j = 0; j < ins; ++j)
        inputMeters[j].addLevel (finitePeakDecibels (buffer, j, n));

    if (ins > 0)
    {
        juce::AudioBuffer<float> main (buffer.getArrayOfWritePointers(), ins, n);
        work (main, ins, n);
    }

    for (int j = 0; j < outs; ++j)
        outputMeters[j].addLevel (finitePeakDecibels (buffer, j, n));
}

/** The preparation the limiter, gate/expander, bus compressor and ducker give their core:
    the rate (when it changed), a 10 ms glide, lookahead lines for the owner's largest
    lookahead, metering on, and a fresh start.
*/
void prepareDynamics (DynamicsProcessor&, double sampleRate, float maxLookaheadMs);

//==============================================================================
/** A decibel level as a linear factor, 10^(x/20); 0 at -100 dB and below. */
inline float dynamicsDecibelsToGain (float dB) noexcept
{
    return dB <= -100.0f ? 0.0f : std::pow (10.0f, dB * 0.05f);
}

/** "2.00:1": the ratio with two decimals and ":1". */
std::function<juce::String (float)> getRatioToTextFunction();

/** The number before ":1" (or the whole text), made positive. */
std::function<float (const juce::String&)> getTextToRatioFunction();

} // namespace quorvelle
