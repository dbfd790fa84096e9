// Pieces the delay effects share: the half-cosine glide of delay times, the interpolating
// delay line, the texts of sources and note offsets, the parameters their lists have in
// common, and the default values as a program.
#pragma once

#include "../framework/quorvelle_QuorvelleAudioProcessor.h"
#include "../framework/quorvelle_BlockLevels.h"
#include "../framework/quorvelle_LevelMeasurer.h"
#include "../framework/quorvelle_LinearRampedValue.h"
#include "../dsp/quorvelle_FilterDesign.h"
#include <cstdlib>
#include <memory>
#include <new>

#if defined (__SSE2__)
 #include <emmintrin.h>
#endif

namespace quorvelle
{

//==============================================================================
/** Glides from a start to a target along a half cosine over a fixed number of samples; a
    new target restarts the glide from the value reached. Real-time safe.
*/
class CosineRampedValue
{
public:
    /** length = floor(rate x seconds); the value sits at its target. */
    void reset (double sampleRate, double seconds) noexcept
    {
        length = (int) std::floor ((float) sampleRate * seconds);
        start = target;
        position = length;
    }

    void setTargetValue (float v) noexcept
    {
        if (v == target)
            return;

        start = position < length ? valueAt (position, length, start, target) : target;
        target = v;
        position = 0;
    }

    float getNextValue() noexcept
    {
        if (position >= length)
            return target;

        ++position;
        return valueAt (position, length, start, target);
    }

    /** The next n values, as n calls of getNextValue give them. */
    void fill (float* destination, int n) noexcept
    {
        // The glide's state in locals, which the samples written cannot be.
        const float from = start, to = target;
        const int end = length, at = position, gliding = juce::jlimit (0, juce::jmax (0, n), end - at);
        int i = 0;

       #if defined (__SSE2__)
        for (; i + 4 <= gliding; i += 4)
            _mm_storeu_ps (destination + i, fourValuesAt (at + i + 1, end, from, to));
       #endif

        for (; i < gliding; ++i)
            destination[i] = valueAt (at + i + 1, end, from, to);

        for (; i < n; ++i)
            destination[i] = to;

        position = at + gliding;
    }

    float getTargetValue() const noexcept    { return target; }
    bool isRamping() const noexcept          { return position < length; }
    int getLength() const noexcept           { return length; }

    /** sin x for x from -pi/2 to pi/2 (and a little beyond), rounded to a float from a
        polynomial in double whose error is far below a float's last bit: the float
        nearest the sine but where the sine lies within about 1e-16 of halfway between two
        floats. Inline, so that a loop of them needs no call.
    */
    static float halfTurnSine (float x) noexcept
    {
        return (float) halfTurnSine ((double) x);
    }

    /** sin x in double for x from -pi/2 to pi/2 (and a little beyond), within about 1e-16. */
    static double halfTurnSine (double x) noexcept
    {
        return x + x * (x * x) * taylorSum (x * x);
    }

    /** sin (2 pi p) in double for a phase p from 0 to 1, within about 1e-15: the phase is
        brought (exactly) into the quarter turns either side of 0 or of a half turn.
    */
    static double sineOfTurn (double p) noexcept
    {
        constexpr double twoPi = juce::MathConstants<double>::twoPi;
        return halfTurnSine (twoPi * (p < 0.25 ? p : (p < 0.75 ? 0.5 - p : p - 1.0)));
    }

private:
    /** The Taylor series of sin x / x - 1 in x^2, highest power first, to x^18: its
        remainder at pi/2 is below 5e-16.
    */
    static constexpr int numTaylorTerms = 9;
    static constexpr double taylor[numTaylorTerms] = { -1.0 / 121645100408832000.0, 1.0 / 355687428096000.0, -1.0 / 1307674368000.0,
                                                       1.0 / 6227020800.0, -1.0 / 39916800.0, 1.0 / 362880.0, -1.0 / 5040.0,
                                                       1.0 / 120.0, -1.0 / 6.0 };

    /** The series at y2 = x^2 in pairs, then pairs of pairs (Estrin's scheme), so that few
        of its steps wait on each other; for a double or the two doubles of a register.
    */
    template <typename Number>
    static Number taylorSum (Number y2) noexcept
    {
        auto term = [] (int k) { return Number (taylor[k]); };
        const Number y4 = y2 * y2, y8 = y4 * y4;
        const Number low = (term (8) + term (7) * y2) + (term (6) + term (5) * y2) * y4;
        const Number high = (term (4) + term (3) * y2) + (term (2) + term (1) * y2) * y4;
        return (low + high * y8) + term (0) * (y8 * y8);
    }

   #if defined (__SSE2__)
    /** Two doubles in a register, with the arithmetic taylorSum asks of them. */
    struct TwoDoubles
    {
        TwoDoubles (double v) noexcept : lanes (_mm_set1_pd (v)) {}
        TwoDoubles (__m128d v) noexcept : lanes (v) {}

        friend TwoDoubles operator+ (TwoDoubles a, TwoDoubles b) noexcept    { return _mm_add_pd (a.lanes, b.lanes); }
        friend TwoDoubles operator* (TwoDoubles a, TwoDoubles b) noexcept    { return _mm_mul_pd (a.lanes, b.lanes); }

        __m128d lanes;
    };
   #endif

    static float valueAt (int p, int length, float start, float target) noexcept
    {
        const float s = 0.5f * halfTurnSine (3.1415927f * (float) p / (float) length - 1.5707964f);
        return (0.5f - s) * start + (0.5f + s) * target;
    }

   #if defined (__SSE2__)
    /** valueAt of p, p + 1, p + 2 and p + 3 in the lanes of a register, with the same
        operations in the same order.
    */
    static __m128 fourValuesAt (int p, int length, float start, float target) noexcept
    {
        const __m128 positions = _mm_cvtepi32_ps (_mm_add_epi32 (_mm_set1_epi32 (p), _mm_setr_epi32 (0, 1, 2, 3)));
        const __m128 x = _mm_sub_ps (_mm_div_ps (_mm_mul_ps (_mm_set1_ps (3.1415927f), positions), _mm_set1_ps ((float) length)),
                                     _mm_set1_ps (1.5707964f));

        auto sines = [] (__m128d y)
        {
            const __m128d y2 = _mm_mul_pd (y, y);
            return _mm_cvtpd_ps (_mm_add_pd (y, _mm_mul_pd (_mm_mul_pd (y, y2), taylorSum (TwoDoubles (y2)).lanes)));
        };

        const __m128 s = _mm_mul_ps (_mm_set1_ps (0.5f), _mm_movelh_ps (sines (_mm_cvtps_pd (x)), sines (_mm_cvtps_pd (_mm_movehl_ps (x, x)))));
        return _mm_add_ps (_mm_mul_ps (_mm_sub_ps (_mm_set1_ps (0.5f), s), _mm_set1_ps (start)),
                           _mm_mul_ps (_mm_add_ps (_mm_set1_ps (0.5f), s), _mm_set1_ps (target)));
    }
   #endif

    float start = 0, target = 0;
    int position = 0, length = 0;
};

//==============================================================================
/** Floats that start as zeros, in memory the system hands over zeroed where it can (fresh
    pages are zeroed as they are first touched), so that nothing writes the zeros of a long
    line a second time. Allocates only when made.
*/
class ZeroedSamples
{
public:
    explicit ZeroedSamples (size_t n)
        : memory (static_cast<float*> (std::calloc (juce::jmax ((size_t) 1, n), sizeof (float)))), count (n)
    {
        if (memory == nullptr)
            throw std::bad_alloc();
    }

    float* data() noexcept                              { return memory.get(); }
    const float* data() const noexcept                  { return memory.get(); }
    size_t size() const noexcept                        { return count; }
    float& operator[] (size_t i) noexcept               { return memory[i]; }
    const float& operator[] (size_t i) const noexcept   { return memory[i]; }

private:
    struct Free
    {
        void operator() (float* p) const noexcept    { std::free (p); }
    };

    std::unique_ptr<float[], Free> memory;
    size_t count;
};

/** A circular line of samples read with linear interpolation. */
struct InterpolatingDelayLine
{
    /** Sizes the line to ceil(seconds x rate) zero samples. A line that keeps its length
        zeroes only the samples written since it was last prepared; a new one takes memory
        that comes zeroed, so that the seconds of a line are not written with zeros on top
        of the system's own zeroing of its pages.
    */
    void prepare (double sampleRate, float seconds)
    {
        rate = (float) sampleRate;
        const int n = (int) std::ceil (seconds * (float) sampleRate);

        if (n == length)
            std::fill (samples.data(), samples.data() + (wrapped ? length : writePosition), 0.0f);
        else
            samples = ZeroedSamples ((size_t) n);

        length = n;
        writePosition = 0;
        wrapped = false;
    }

    /** Where a delay of t seconds reads: k whole samples back and the fraction f of the
        sample before that.
    */
    struct Tap
    {
        int k = 1;
        float f = 0;
    };

    Tap tapFor (float t) const noexcept
    {
        // d is at least 1, so truncation is its floor.
        const float d = juce::jmax (1.0f, (rate - 1.0f) * t);
        const int k = (int) d;
        return { k, d - (float) k };
    }

    /** The sample d = max(1, (rate - 1) x t) samples ago, interpolated between the two
        written samples around it.
    */
    float read (float t) const noexcept    { return read (tapFor (t)); }

    /** The same for a tap worked out once for a delay that holds over a block. */
    float read (Tap tap) const noexcept
    {
        const int k = tap.k;
        const float f = tap.f;
        int r = writePosition - k;

        if (r < 0)
        {
            r += length;

            if (r < 0)
                r = ((r % length) + length) % length;
        }

        const int r1 = r == 0 ? length - 1 : r - 1;
        return (1.0f - f) * samples[(size_t) r] + f * samples[(size_t) r1];
    }

    /** Stores a sample and advances. A sample that is not finite is stored as 0, so that
        nothing in a feedback loop can stay infinite or not a number.
    */
    void write (float x) noexcept
    {
        samples[(size_t) writePosition] = std::isfinite (x) ? x : 0.0f;
        advance (1);
    }

    /** Moves the write position on by m samples (at most the length) written in place. */
    void advance (int m) noexcept
    {
        if ((writePosition += m) >= length)
        {
            writePosition -= length;
            wrapped = true;
        }
    }

    int length = 45;
    float rate = 44100.0f;
    int writePosition = 0;

    /** Whether the writes have gone round the line since it was prepared: all of it may
        hold samples then, and otherwise only what lies before the write position.
    */
    bool wrapped = false;
    ZeroedSamples samples { 45 };
};

/** The gains of two lines whose settings hold over a block: each line's feedback (from its
    own echo) and cross-feed (from the other's), and the four pan gains: left output from the
    left line's echo, left from the right's, right from the left's and right from the right's.
*/
struct HeldLineLevels
{
    float fbL, xfL, fbR, xfR, ll, lr, rl, rr;
};

/** n samples of two lines whose taps and gains hold: each line reads its tap and takes in
    its input, its own echo times its feedback and the other's times its cross-feed; the
    echoes go out through the pans' gains. The same operations in the same order whether
    the samples go one, four or eight at a time. A wet channel may be its own feed. Where
    cleanFeeds, a feed sample that is not finite goes in as 0, as if flushNonFinite had
    cleaned the feeds first. Gives true where every feed sample is known to have been
    finite as it came in (the samples written, which a feed that is not finite makes not
    finite, were all finite), false where one may not have been.
*/
bool runHeldLines (InterpolatingDelayLine& left, InterpolatingDelayLine& right, InterpolatingDelayLine::Tap tapL,
                   InterpolatingDelayLine::Tap tapR, const HeldLineLevels&, const float* feedL, const float* feedR,
                   float* wetL, float* wetR, int n, bool cleanFeeds = false) noexcept;

//==============================================================================
/** The low cut and high cut of one side of a delay's echoes: second-order Butterworth
    sections that glide to new corners over 1024 samples and redesign only on a change.
*/
struct DelayCutFilters
{
    /** The corners in hertz at the rate, each kept below 0.49 of the rate. */
    void set (double sampleRate, double lowCut, double highCut);

    /** Filters the samples in place; echoes that grew past the float range are dropped
        and leave the filters at rest rather than stuck.
    */
    void process (float* samples, int n) noexcept;

    /** left.process (leftSamples) and right.process (rightSamples) to the last bit, the two
        sides' sections side by side where none of them glides.
    */
    static void processSideBySide (DelayCutFilters& left, float* leftSamples, DelayCutFilters& right, float* rightSamples, int n) noexcept;

    /** The same as left.process (leftSamples) and right.process (rightSamples), but for the
        last bits: where the processor has the wide kernels, no cut glides and both sides
        make an OutputRecursion, both go eight samples a step through it in double, each
        side's eight in one 512-bit register where the processor has AVX-512 and in two
        256-bit ones where it has not.
    */
    static void process (DelayCutFilters& left, float* leftSamples, DelayCutFilters& right, float* rightSamples, int n) noexcept;

    /** process (left, leftSamples, right, rightSamples, n), then mixDryAndWet (dryLeft,
        dryRight, leftSamples, rightSamples, n, dry, wet), to the last bit; where the dry signal
        is not known to be finite, a sample of it that is not counts as 0 (flushNonFinite's).
        Where the levels hold, the echoes are mixed a piece at a time as the cuts make them,
        while they are still in the first cache.
    */
    static void processThenMix (DelayCutFilters& left, float* leftSamples, DelayCutFilters& right, float* rightSamples,
                                int n, float* dryLeft, float* dryRight, LinearRampedValue& dry, LinearRampedValue& wet,
                                bool dryIsFinite) noexcept;

    struct HeldMix;

    /** process, mixing as far as the mix's mixedUpTo where there is one. */
    static void processMixing (DelayCutFilters& left, float* leftSamples, DelayCutFilters& right, float* rightSamples,
                               int n, HeldMix*) noexcept;

    /** The low-pass and the high-pass in series as one recursion on the side's own outputs:
        y(n) = g d(n) - a1 y(n-1) - a2 y(n-2) - a3 y(n-3) - a4 y(n-4), with
        d(n) = x(n) - 2 x(n-2) + x(n-4). A low-pass's zeros at -1 and a high-pass's at +1 make
        the product of the numerators g (1 - z^-2)^2, and the a are the product of the
        denominators. Eight outputs are sums of products of the four outputs before them and
        of the eight values of d, so that a step of eight waits on the one before it for two
        products and a sum.

        The recursion runs within a block: the sections' memory goes in as the four outputs
        before the block that continue the sections' own response to it (with no inputs
        before them), and comes back as the memory whose response alone continues the
        recursion's. The part of the memory that the sections' alternating offsets keep up
        (which the recursion has no room for) stays aside, and its outputs are added.
    */
    struct OutputRecursion
    {
        /** Remakes the sums for the two sections, unless they are those it was made from;
            false where the sections make no such recursion, or one whose rounding would be
            heard.
        */
        bool update (const Dsp::BiquadStage& lowPassSection, const Dsp::BiquadStage& highPassSection) noexcept;

        /** One sample through both sections with the given offsets, in double throughout:
            state is the low-pass's s1, s2 and the high-pass's s1, s2.
        */
        static double step (const Dsp::BiquadStage& lowPassSection, const Dsp::BiquadStage& highPassSection,
                            double (&state)[4], double x, double lowPassOffset, double highPassOffset) noexcept;

        /** The four outputs before a block (oldest first) that the recursion follows on from
            for sections whose memory, without the offsets' part, is the given one.
        */
        void outputsBefore (const double (&memory)[4], double (&before)[4]) const noexcept;

        /** The sections' memory, without the offsets' part, that carries on from the last four
            outputs and inputs of the recursion (oldest first) as the recursion would.
        */
        void memoryAfter (const double (&outputs)[4], const double (&inputs)[4], double (&memory)[4]) const noexcept;

        double made[10] {};
        bool isMade = false, isRecursion = false;
        double gain = 0, denominator[4] {};

        /** Columns of eight outputs (the first four, then the last four): for a 1 at d of a
            step's sample j alone (for a 1 at d of sample j + 4 the last four are
            lowFromSums[j]), and for a 1 at the outputs before the step in the lanes of its
            m-th register of them: output i of the column m, laneColumn (j, i) = m, is that
            for a 1 at the output j + 1 samples before.
        */
        alignas (32) double lowFromSums[4][4] {}, highFromSums[4][4] {}, lowFromOutputs[4][4] {}, highFromOutputs[4][4] {};

        /** [i][j]: the sections' output i, with no input, for a 1 at part j of their memory;
            and the memory for a 1 at output j of the four alone.
        */
        double outputsFromMemory[4][4] {}, memoryFromOutputs[4][4] {};

        /** The same columns whole, for a step that holds its eight outputs in one register
            of eight doubles: eightFromSums[j], the eight outputs for a 1 at d of the step's
            sample j alone (0 before sample j), and eightFromOutputs[k], those for a 1 at the
            output k + 1 samples before the step.
        */
        alignas (32) double eightFromSums[8][8] {}, eightFromOutputs[4][8] {};

        /** Which of the step's four registers of outputs before holds, in lane i, the
            output j + 1 samples before the step.
        */
        static int laneColumn (int j, int i) noexcept;
    };

    OutputRecursion recursion;

    Dsp::SmoothedFilterDesign<Dsp::Butterworth::Design::LowPass<4>, 1, Dsp::DirectFormII> lowPass { 1024 };
    Dsp::SmoothedFilterDesign<Dsp::Butterworth::Design::HighPass<4>, 1, Dsp::DirectFormII> highPass { 1024 };
};

/** The host's tempo and bar length: 120 beats per minute in 4/4 without a play head, a
    tempo or a numerator.
*/
void readTempo (juce::AudioPlayHead*, int& numerator, double& bpm);

/** The host's position, all zero where the play head says nothing (or there is none),
    with a tempo of 120 and a 4/4 metre in place of a tempo or metre that is not above 0.
*/
juce::AudioPlayHead::CurrentPositionInfo readPosition (juce::AudioPlayHead*);

//==============================================================================
/** What a delay hands from the audio thread to its open editor: every processed block,
    through the callback the editor installs, and the position the block used (the tempo
    and metre its delay knobs compute note lengths from).
*/
class DelayEditorFeeds
{
public:
    DelayEditorFeeds();

    /** Audio thread, where a delay's block starts: feeds the first two of the meters from
        the input while an editor shows them (true then, for endBlock), and, where asked to
        clean the inputs, sets any sample of the two input channels that is not finite to 0,
        so that it stays out of the lines and the output. A buffer marked clear stays marked.
    */
    bool startBlock (EffectProcessContext&, LevelMeasurer (&meters)[4], bool cleanInputs = true) noexcept;

    /** Audio thread, once the block holds its output: the last two meters from it where
        startBlock fed the first two, the position the block used, and the block to the
        editor.
    */
    void endBlock (EffectProcessContext&, bool metering, LevelMeasurer (&meters)[4],
                   const juce::AudioPlayHead::CurrentPositionInfo&) noexcept;

    /** Audio thread, once a block holds its final samples: passes it to the callback
        under the lock. Allocates nothing.
    */
    void serveLiveAudio (const juce::AudioBuffer<float>&) noexcept;

    /** Audio thread: keeps the position the block used. When the editor is copying it at
        that moment the block's position is skipped rather than waited for.
    */
    void storePosition (const juce::AudioPlayHead::CurrentPositionInfo&) noexcept;

    /** A copy of the last stored position (120 bpm in 4/4 before the first block). */
    juce::AudioPlayHead::CurrentPositionInfo getLastPosition() const;

    /** Installs the callback (an empty one removes it) under the lock; after it returns
        the audio thread no longer calls the callback it replaced.
    */
    void setLiveAudioCallback (std::function<void (const juce::AudioBuffer<float>&)>);

    /** True while a callback is installed, that is while the editor is open: the delays
        feed their level meters only then.
    */
    bool isFeedingAnEditor() const noexcept    { return feedingAnEditor.load (std::memory_order_relaxed); }

    juce::SpinLock liveAudioLock;
    std::atomic<bool> feedingAnEditor { false };
    std::function<void (const juce::AudioBuffer<float>&)> liveAudioCallback;
    juce::CriticalSection positionLock;
    juce::AudioPlayHead::CurrentPositionInfo lastPositionInfo;
};

/** out = dry x in + wet x echo, sample by sample, on both channels. */
void mixDryAndWet (float* left, float* right, const float* echoLeft, const float* echoRight, int n,
                   LinearRampedValue& dry, LinearRampedValue& wet) noexcept;

/** "Half", "Quarter", "Eight" and "Sixteenth" for 0 to 3; empty for anything else. */
std::function<juce::String (float)> getNoteDelayToTextFunction();

/** "Off", "Left", "Right", "L + R", "L - R" for 0 to 4; empty for anything else. */
std::function<juce::String (float)> getSourceToTextFunction();

/** The offset as a percentage of change: 1.0 is "0.00%", 0.5 "-50.00%". */
std::function<juce::String (float)> getOffsetToTextFunction();

/** The leading number of the text as a percentage: 25 gives 1.25; no number gives 1. */
std::function<float (const juce::String&)> getTextToOffsetFunction();

/** The current values of all parameters in their own units, in index order, unsnapped. */
juce::Array<float> getParameterValues (QuorvelleAudioProcessor&);

//==============================================================================
/** Declares the two parameters that open the stereo and tape delays' lists: Input, a gain
    in decibels from -36 to 36 (0), and Sync, on or off (on).
*/
void addInputAndSyncParameters (QuorvelleAudioProcessor&);

/** Declares Low Cut (20 Hz) and High Cut (20 kHz), each from 20 Hz to 20 kHz in steps of
    0.5 Hz, named after the prefix ("L " names "L Low Cut").
*/
void addCutParameters (QuorvelleAudioProcessor&, const juce::String& namePrefix);

/** Declares Dry (70 %) and Wet (30 %), each from 0 to 100 % in steps of 0.5, which close
    every delay's list.
*/
void addDryAndWetParameters (QuorvelleAudioProcessor&);

/** Ends the declaration of a delay's parameters: the state tree of its program, the raw
    value of each parameter (index order) for the audio code to read, and one factory
    program of the declared defaults under the name, made current.
*/
void finishParameterDeclaration (QuorvelleAudioProcessor&, std::atomic<float>** rawValues,
                                 int numParameters, const juce::String& programName);

} // namespace quorvelle
