// The delay effects' shared texts, common parameters, program values and meter levels.
#include "quorvelle_DelayPieces.h"
#include "../framework/quorvelle_ParameterControls.h"

#include "../dsp/quorvelle_WideKernels.h"

#if defined (__SSE2__)
 #include <emmintrin.h>
#endif

#if defined (__x86_64__) || defined (__i386__)
 #include <immintrin.h>
 #define QUORVELLE_WIDE_CUTS 1
 #define QUORVELLE_WIDE_LINES 1
#endif

namespace quorvelle
{

namespace
{
    /** The text of a parameter whose whole values 0, 1, 2... name the entries of a list: the
        entry's text translated when it is asked for, and an empty text for any other value.
    */
    std::function<juce::String (float)> getListedTextFunction (std::initializer_list<const char*> entries)
    {
        return [texts = juce::StringArray (entries.begin(), (int) entries.size())] (float v) -> juce::String
        {
            for (int i = 0; i < texts.size(); ++i)
                if (v == (float) i)
                    return TRANS (texts[i]);

            return {};
        };
    }
}

std::function<juce::String (float)> getSourceToTextFunction()
{
    return getListedTextFunction ({ NEEDS_TRANS ("Off"), NEEDS_TRANS ("Left"), NEEDS_TRANS ("Right"),
                                    NEEDS_TRANS ("L + R"), NEEDS_TRANS ("L - R") });
}

void DelayCutFilters::set (double rate, double lowCut, double highCut)
{
    // At the lower rates the corners' range (up to 20 kHz) reaches the Nyquist frequency
    // and past it, where the bilinear design's prewarped corner turns over and the
    // section it gives rings or grows: a corner is kept just below it.
    const double highestCorner = 0.49 * rate;
    lowCut = juce::jmin (lowCut, highestCorner);
    highCut = juce::jmin (highCut, highestCorner);

    const Dsp::ParameterSet low { rate, 2.0, highCut, 0, 0, 0, 0, 0 }, high { rate, 2.0, lowCut, 0, 0, 0, 0, 0 };

    if (low != lowPass.getParameters())
        lowPass.setParameters (low);

    if (high != highPass.getParameters())
        highPass.setParameters (high);
}

void DelayCutFilters::process (float* samples, int n) noexcept
{
    float* channel[] = { samples };
    lowPass.processThen (highPass, n, channel);

    if (flushNonFinite (samples, n))
    {
        lowPass.clearState();
        highPass.clearState();
    }
}

double DelayCutFilters::FourSampleForm::step (const Dsp::BiquadStage& s, const Dsp::BiquadStage& t, double (&state)[4],
                                               double x, double lowPassOffset, double highPassOffset) noexcept
{
    const double w = (x - s.a2 * state[1]) - s.a1 * state[0];
    const double between = (s.b0 * w + s.b1 * state[0] + s.b2 * state[1]) - lowPassOffset;
    state[1] = state[0];
    state[0] = w;

    const double v = (between - t.a2 * state[3]) - t.a1 * state[2];
    const double y = (t.b0 * v + t.b1 * state[2] + t.b2 * state[3]) - highPassOffset;
    state[3] = state[2];
    state[2] = v;
    return y;
}

void DelayCutFilters::FourSampleForm::update (const Dsp::BiquadStage& s, const Dsp::BiquadStage& t) noexcept
{
    const double now[10] = { s.a1, s.a2, s.b0, s.b1, s.b2, t.a1, t.a2, t.b0, t.b1, t.b2 };

    if (isMade && std::equal (now, now + 10, made))
        return;

    std::copy (now, now + 10, made);
    isMade = true;

    // The system is linear: each column is what a 1 at one input or one state gives alone.
    for (int j = 0; j < 8; ++j)
    {
        double state[4] {}, x[4] {};
        (j < 4 ? x[j] : state[j - 4]) = 1.0;

        for (int i = 0; i < 4; ++i)
            (j < 4 ? outFromInput[j] : outFromState[j - 4])[i] = step (s, t, state, x[i], 0.0, 0.0);

        std::copy (state, state + 4, j < 4 ? stateFromInput[j] : stateFromState[j - 4]);
    }
}

namespace
{
   #if QUORVELLE_WIDE_CUTS
    /** Four samples of one side a step: out = the input columns times the inputs, the state
        columns times the state and the offsets' part; the state likewise. n is a multiple
        of four.
    */
    struct FourSampleLanes
    {
        __m256d outIn[4], outState[4], stateIn[4], stateState[4], outOffsets, stateOffsets, state;
    };

    __attribute__ ((target ("avx2,fma")))
    inline FourSampleLanes loadLanes (const DelayCutFilters::FourSampleForm& f, const double (&state)[4],
                                      const double (&outOffsets)[4], const double (&stateOffsets)[4]) noexcept
    {
        FourSampleLanes c;

        for (int j = 0; j < 4; ++j)
        {
            c.outIn[j] = _mm256_loadu_pd (f.outFromInput[j]);
            c.outState[j] = _mm256_loadu_pd (f.outFromState[j]);
            c.stateIn[j] = _mm256_loadu_pd (f.stateFromInput[j]);
            c.stateState[j] = _mm256_loadu_pd (f.stateFromState[j]);
        }

        c.outOffsets = _mm256_loadu_pd (outOffsets);
        c.stateOffsets = _mm256_loadu_pd (stateOffsets);
        c.state = _mm256_loadu_pd (state);
        return c;
    }

    /** One step of four samples of one side: x holds them in double, out takes them as
        floats; a sample that is not finite leaves a non-number in the lanes of nonFinite.
    */
    __attribute__ ((target ("avx2,fma")))
    inline void stepFour (FourSampleLanes& c, const double* x, float* out, __m128& nonFinite) noexcept
    {
        const __m256d x0 = _mm256_broadcast_sd (x), x1 = _mm256_broadcast_sd (x + 1),
                      x2 = _mm256_broadcast_sd (x + 2), x3 = _mm256_broadcast_sd (x + 3);
        const __m256d s0 = _mm256_permute4x64_pd (c.state, 0x00), s1 = _mm256_permute4x64_pd (c.state, 0x55),
                      s2 = _mm256_permute4x64_pd (c.state, 0xaa), s3 = _mm256_permute4x64_pd (c.state, 0xff);

        // The inputs' parts first: they do not wait on the state.
        __m256d outA = _mm256_fmadd_pd (x0, c.outIn[0], c.outOffsets), outB = _mm256_mul_pd (x1, c.outIn[1]);
        __m256d stA = _mm256_fmadd_pd (x0, c.stateIn[0], c.stateOffsets), stB = _mm256_mul_pd (x1, c.stateIn[1]);
        outA = _mm256_fmadd_pd (x2, c.outIn[2], outA);
        outB = _mm256_fmadd_pd (x3, c.outIn[3], outB);
        stA = _mm256_fmadd_pd (x2, c.stateIn[2], stA);
        stB = _mm256_fmadd_pd (x3, c.stateIn[3], stB);

        stA = _mm256_fmadd_pd (s0, c.stateState[0], stA);
        stB = _mm256_fmadd_pd (s1, c.stateState[1], stB);
        stA = _mm256_fmadd_pd (s2, c.stateState[2], stA);
        stB = _mm256_fmadd_pd (s3, c.stateState[3], stB);
        outA = _mm256_fmadd_pd (s0, c.outState[0], outA);
        outB = _mm256_fmadd_pd (s1, c.outState[1], outB);
        outA = _mm256_fmadd_pd (s2, c.outState[2], outA);
        outB = _mm256_fmadd_pd (s3, c.outState[3], outB);

        c.state = _mm256_add_pd (stA, stB);
        const __m128 y = _mm256_cvtpd_ps (_mm256_add_pd (outA, outB));
        nonFinite = _mm_or_ps (nonFinite, _mm_sub_ps (y, y));
        _mm_storeu_ps (out, y);
    }

    /** The m samples of x (a multiple of four) in double; one that is not finite goes in as
        0, so that its zero share of the outputs before it in its step stays 0, and lowers
        firstBad to its place (counted from start).
    */
    __attribute__ ((target ("avx2,fma")))
    inline void toDouble (const float* x, double* d, int m, int start, int& firstBad) noexcept
    {
        __m128 bad = _mm_setzero_ps();

        for (int i = 0; i < m; i += 4)
        {
            const __m128 v = _mm_loadu_ps (x + i);
            bad = _mm_or_ps (bad, _mm_sub_ps (v, v));
            _mm256_store_pd (d + i, _mm256_cvtps_pd (v));
        }

        if (_mm_movemask_ps (_mm_cmpunord_ps (bad, bad)) != 0)
            for (int i = m; --i >= 0;)
                if (! std::isfinite (d[i]))
                {
                    d[i] = 0.0;
                    firstBad = juce::jmin (firstBad, start + i);
                }
    }

    /** Both sides' n samples (a multiple of four). Bit 0 (left) and bit 1 (right) of the
        result tell of an output that is not finite; firstBad takes each side's first input
        that is not.
    */
    __attribute__ ((target ("avx2,fma")))
    unsigned runFourSampleForms (DelayCutFilters::FourSampleForm* forms[2], double (*states)[4], const double (*outOffsets)[4],
                                 const double (*stateOffsets)[4], float* l, float* r, int n, int (&firstBad)[2]) noexcept
    {
        FourSampleLanes a = loadLanes (*forms[0], states[0], outOffsets[0], stateOffsets[0]);
        FourSampleLanes b = loadLanes (*forms[1], states[1], outOffsets[1], stateOffsets[1]);
        __m128 leftNonFinite = _mm_setzero_ps(), rightNonFinite = _mm_setzero_ps();

        // The inputs go to double a piece at a time, so that each step reads its four
        // samples straight into the lanes.
        constexpr int pieceLength = 64;
        alignas (32) double xl[pieceLength], xr[pieceLength];

        for (int start = 0; start < n; start += pieceLength)
        {
            const int m = juce::jmin (pieceLength, n - start);

            toDouble (l + start, xl, m, start, firstBad[0]);
            toDouble (r + start, xr, m, start, firstBad[1]);

            // The two sides' steps are independent and overlap.
            for (int i = 0; i < m; i += 4)
            {
                stepFour (a, xl + i, l + start + i, leftNonFinite);
                stepFour (b, xr + i, r + start + i, rightNonFinite);
            }
        }

        _mm256_storeu_pd (states[0], a.state);
        _mm256_storeu_pd (states[1], b.state);
        return (_mm_movemask_ps (_mm_cmpunord_ps (leftNonFinite, leftNonFinite)) != 0 ? 1u : 0u)
                 | (_mm_movemask_ps (_mm_cmpunord_ps (rightNonFinite, rightNonFinite)) != 0 ? 2u : 0u);
    }
   #endif
}

void DelayCutFilters::process (DelayCutFilters& left, float* l, DelayCutFilters& right, float* r, int n) noexcept
{
   #if QUORVELLE_WIDE_CUTS
    const bool steady = left.lowPass.getRemainingSamples() == 0 && left.highPass.getRemainingSamples() == 0
                          && right.lowPass.getRemainingSamples() == 0 && right.highPass.getRemainingSamples() == 0;
    const bool single = left.lowPass.getCascade().numStages == 1 && left.highPass.getCascade().numStages == 1
                          && right.lowPass.getCascade().numStages == 1 && right.highPass.getCascade().numStages == 1;

    if (steady && single && n >= 4 && useWideKernels())
    {
        DelayCutFilters* sides[] = { &left, &right };
        FourSampleForm* forms[2];
        double states[2][4], outOffsets[2][4], stateOffsets[2][4];

        for (int k = 0; k < 2; ++k)
        {
            auto& side = *sides[k];
            const auto& s = side.lowPass.getCascade().stages[0];
            const auto& t = side.highPass.getCascade().stages[0];
            auto& lowState = side.lowPass.getChannelState (0);
            auto& highState = side.highPass.getChannelState (0);
            side.fourSampleForm.update (s, t);
            forms[k] = &side.fourSampleForm;

            states[k][0] = (double) lowState.stages[0].s1;
            states[k][1] = (double) lowState.stages[0].s2;
            states[k][2] = (double) highState.stages[0].s1;
            states[k][3] = (double) highState.stages[0].s2;

            // The alternating offsets start every step of four with the same signs: their
            // part is the same in every step.
            double zero[4] {};
            double o = lowState.offset, p = highState.offset;

            for (int i = 0; i < 4; ++i, o = -o, p = -p)
                outOffsets[k][i] = FourSampleForm::step (s, t, zero, 0.0, o, p);

            std::copy (zero, zero + 4, stateOffsets[k]);
        }

        const int done = n & ~3;
        int firstBad[2] = { n, n };
        const unsigned nonFinite = runFourSampleForms (forms, states, outOffsets, stateOffsets, l, r, done, firstBad);

        for (int k = 0; k < 2; ++k)
        {
            auto& lowState = sides[k]->lowPass.getChannelState (0);
            auto& highState = sides[k]->highPass.getChannelState (0);
            lowState.stages[0].s1 = states[k][0];
            lowState.stages[0].s2 = states[k][1];
            highState.stages[0].s1 = states[k][2];
            highState.stages[0].s2 = states[k][3];
        }

        if (done < n)
        {
            float* leftRest[] = { l + done };
            float* rightRest[] = { r + done };
            left.lowPass.processThen (left.highPass, n - done, leftRest);
            right.lowPass.processThen (right.highPass, n - done, rightRest);
        }

        // As the sections one sample after another would: from the first input or output
        // that is not finite on, every output would be, and the side's block ends in
        // silence from there. The four-sample steps told where to look.
        float* samples[] = { l, r };

        for (int k = 0; k < 2; ++k)
        {
            int first = firstBad[k];

            for (int i = (nonFinite & (1u << k)) != 0 ? 0 : done; i < first; ++i)
                if (! std::isfinite (samples[k][i]))
                    first = i;

            if (first < n)
            {
                std::fill (samples[k] + first, samples[k] + n, 0.0f);
                sides[k]->lowPass.clearState();
                sides[k]->highPass.clearState();
            }
        }

        return;
    }
   #endif

    processSideBySide (left, l, right, r, n);
}

void DelayCutFilters::processSideBySide (DelayCutFilters& left, float* l, DelayCutFilters& right, float* r, int n) noexcept
{
    float* leftChannel[] = { l };
    float* rightChannel[] = { r };
    left.lowPass.processThenBeside (left.highPass, right.lowPass, right.highPass, n, leftChannel, rightChannel);

    for (auto* side : { &left, &right })
        if (flushNonFinite (side == &left ? l : r, n))
        {
            side->lowPass.clearState();
            side->highPass.clearState();
        }
}

namespace
{
   #if defined (__SSE2__)
    using Tap = InterpolatingDelayLine::Tap;

    /** How many of the next samples (at most n, a multiple of four) the line can read and
        write four at a time: the tap reaches back at least five samples (past the four
        written) and not round to them, and neither the samples written nor those read
        cross the end of the line.
    */
    int fourSampleRun (const InterpolatingDelayLine& line, Tap tap, int n) noexcept
    {
        if (tap.k < 5 || tap.k > line.length - 5)
            return 0;

        int r = line.writePosition - tap.k;

        if (r < 0)
            r += line.length;

        if (r < 1)
            return 0;

        return juce::jmin (n, line.length - line.writePosition, line.length - r) & ~3;
    }

    /** InterpolatingDelayLine::read of the four samples from p (the oldest read is p - 1). */
    __m128 readFour (const float* p, Tap tap) noexcept
    {
        return _mm_add_ps (_mm_mul_ps (_mm_set1_ps (1.0f - tap.f), _mm_loadu_ps (p)),
                           _mm_mul_ps (_mm_set1_ps (tap.f), _mm_loadu_ps (p - 1)));
    }

    /** InterpolatingDelayLine::write of four samples to p, non-finite ones as 0. */
    void writeFour (float* p, __m128 x) noexcept
    {
        const __m128 magnitude = _mm_and_ps (x, _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff)));
        const __m128 finite = _mm_cmple_ps (magnitude, _mm_set1_ps (std::numeric_limits<float>::max()));
        _mm_storeu_ps (p, _mm_and_ps (x, finite));
    }

    /** The start of the samples a tap reads next (the newer of each pair). */
    const float* readPointer (const InterpolatingDelayLine& line, Tap tap) noexcept
    {
        const int r = line.writePosition - tap.k;
        return line.samples.data() + (r < 0 ? r + line.length : r);
    }

   #if QUORVELLE_WIDE_LINES
    /** The levels of a block whose settings hold: feedback and cross-feed of each line, the
        four pan gains and the taps' fractions.
    */
    struct HeldLevels
    {
        HeldLineLevels gains;
        float fL, fR;
    };

    /** The four-sample steps eight samples at a time, as many as m allows (returned), with
        the same operations in the same order (AVX without FMA: each product is rounded
        before its sum). Both taps reach back at least nine samples and not round to them.
    */
    __attribute__ ((target ("avx2")))
    int runEight (const float* readL, const float* readR, float* writeL, float* writeR, const float* feedL,
                  const float* feedR, float* wetL, float* wetR, int m, const HeldLevels& h) noexcept
    {
        const auto& g = h.gains;
        const __m256 fbLeft = _mm256_set1_ps (g.fbL), xfLeft = _mm256_set1_ps (g.xfL), fbRight = _mm256_set1_ps (g.fbR),
                     xfRight = _mm256_set1_ps (g.xfR), ll = _mm256_set1_ps (g.ll), lr = _mm256_set1_ps (g.lr),
                     rl = _mm256_set1_ps (g.rl), rr = _mm256_set1_ps (g.rr);
        const __m256 newerL = _mm256_set1_ps (1.0f - h.fL), olderL = _mm256_set1_ps (h.fL),
                     newerR = _mm256_set1_ps (1.0f - h.fR), olderR = _mm256_set1_ps (h.fR);
        const __m256 magnitudeBits = _mm256_castsi256_ps (_mm256_set1_epi32 (0x7fffffff));
        const __m256 largest = _mm256_set1_ps (std::numeric_limits<float>::max());
        int j = 0;

        for (; j + 8 <= m; j += 8)
        {
            const __m256 dL = _mm256_add_ps (_mm256_mul_ps (newerL, _mm256_loadu_ps (readL + j)), _mm256_mul_ps (olderL, _mm256_loadu_ps (readL + j - 1)));
            const __m256 dR = _mm256_add_ps (_mm256_mul_ps (newerR, _mm256_loadu_ps (readR + j)), _mm256_mul_ps (olderR, _mm256_loadu_ps (readR + j - 1)));
            const __m256 toL = _mm256_add_ps (_mm256_add_ps (_mm256_mul_ps (fbLeft, dL), _mm256_loadu_ps (feedL + j)), _mm256_mul_ps (xfLeft, dR));
            const __m256 toR = _mm256_add_ps (_mm256_add_ps (_mm256_mul_ps (fbRight, dR), _mm256_mul_ps (xfRight, dL)), _mm256_loadu_ps (feedR + j));

            _mm256_storeu_ps (writeL + j, _mm256_and_ps (toL, _mm256_cmp_ps (_mm256_and_ps (toL, magnitudeBits), largest, _CMP_LE_OQ)));
            _mm256_storeu_ps (writeR + j, _mm256_and_ps (toR, _mm256_cmp_ps (_mm256_and_ps (toR, magnitudeBits), largest, _CMP_LE_OQ)));
            _mm256_storeu_ps (wetL + j, _mm256_add_ps (_mm256_mul_ps (ll, dL), _mm256_mul_ps (lr, dR)));
            _mm256_storeu_ps (wetR + j, _mm256_add_ps (_mm256_mul_ps (rl, dL), _mm256_mul_ps (rr, dR)));
        }

        return j;
    }
   #endif

    /** Moves the line's write position on by m samples that were written in place. */
    void advance (InterpolatingDelayLine& line, int m) noexcept
    {
        if ((line.writePosition += m) >= line.length)
            line.writePosition -= line.length;
    }
   #endif
}

void runHeldLines (InterpolatingDelayLine& left, InterpolatingDelayLine& right, InterpolatingDelayLine::Tap tapL,
                   InterpolatingDelayLine::Tap tapR, const HeldLineLevels& h, const float* feedL, const float* feedR,
                   float* wetL, float* wetR, int n) noexcept
{
    for (int i = 0; i < n;)
    {
       #if defined (__SSE2__)
        // Four samples at once for as long as both taps reach back past the four samples
        // written and neither line wraps among them: the same operations in the same order.
        if (const int run = juce::jmin (fourSampleRun (left, tapL, n - i), fourSampleRun (right, tapR, n - i)); run > 0)
        {
            const float* readL = readPointer (left, tapL);
            const float* readR = readPointer (right, tapR);
            float* writeL = left.samples.data() + left.writePosition;
            float* writeR = right.samples.data() + right.writePosition;
            const __m128 fbLeft = _mm_set1_ps (h.fbL), xfLeft = _mm_set1_ps (h.xfL), fbRight = _mm_set1_ps (h.fbR), xfRight = _mm_set1_ps (h.xfR);
            const __m128 ll = _mm_set1_ps (h.ll), lr = _mm_set1_ps (h.lr), rl = _mm_set1_ps (h.rl), rr = _mm_set1_ps (h.rr);

            int j = 0;

           #if QUORVELLE_WIDE_LINES
            if (juce::jmin (tapL.k, tapR.k) >= 9 && tapL.k <= left.length - 9 && tapR.k <= right.length - 9
                  && useWideKernels())
                j = runEight (readL, readR, writeL, writeR, feedL + i, feedR + i, wetL + i, wetR + i, run,
                              { h, tapL.f, tapR.f });
           #endif

            for (; j < run; j += 4)
            {
                const __m128 dL = readFour (readL + j, tapL), dR = readFour (readR + j, tapR);
                const __m128 inL = _mm_loadu_ps (feedL + i + j), inR = _mm_loadu_ps (feedR + i + j);

                writeFour (writeL + j, _mm_add_ps (_mm_add_ps (_mm_mul_ps (fbLeft, dL), inL), _mm_mul_ps (xfLeft, dR)));
                writeFour (writeR + j, _mm_add_ps (_mm_add_ps (_mm_mul_ps (fbRight, dR), _mm_mul_ps (xfRight, dL)), inR));

                _mm_storeu_ps (wetL + i + j, _mm_add_ps (_mm_mul_ps (ll, dL), _mm_mul_ps (lr, dR)));
                _mm_storeu_ps (wetR + i + j, _mm_add_ps (_mm_mul_ps (rl, dL), _mm_mul_ps (rr, dR)));
            }

            advance (left, run);
            advance (right, run);
            i += run;
            continue;
        }
       #endif

        const float dL = left.read (tapL), dR = right.read (tapR);

        left.write (h.fbL * dL + feedL[i] + h.xfL * dR);
        right.write (h.fbR * dR + h.xfR * dL + feedR[i]);

        wetL[i] = h.ll * dL + h.lr * dR;
        wetR[i] = h.rl * dL + h.rr * dR;
        ++i;
    }
}

void readTempo (juce::AudioPlayHead* head, int& numerator, double& bpm)
{
    const auto position = readPosition (head);
    numerator = position.timeSigNumerator;
    bpm = position.bpm;
}

juce::AudioPlayHead::CurrentPositionInfo readPosition (juce::AudioPlayHead* head)
{
    juce::AudioPlayHead::CurrentPositionInfo info;

    if (head != nullptr)
        if (auto position = head->getPosition())
        {
            if (auto b = position->getBpm())
                info.bpm = *b;

            if (auto t = position->getTimeSignature())
            {
                info.timeSigNumerator = t->numerator;
                info.timeSigDenominator = t->denominator;
            }

            if (auto samples = position->getTimeInSamples())
                info.timeInSamples = *samples;

            if (auto seconds = position->getTimeInSeconds())
                info.timeInSeconds = *seconds;

            if (auto ppq = position->getPpqPosition())
                info.ppqPosition = *ppq;

            if (auto bar = position->getPpqPositionOfLastBarStart())
                info.ppqPositionOfLastBarStart = *bar;

            info.isPlaying = position->getIsPlaying();
            info.isRecording = position->getIsRecording();
            info.isLooping = position->getIsLooping();
        }

    if (! (info.bpm > 0.0) || ! std::isfinite (info.bpm))
        info.bpm = 120.0;

    if (info.timeSigNumerator <= 0)
        info.timeSigNumerator = 4;

    if (info.timeSigDenominator <= 0)
        info.timeSigDenominator = 4;

    return info;
}

//==============================================================================
DelayEditorFeeds::DelayEditorFeeds()
{
    lastPositionInfo.bpm = 120.0;
    lastPositionInfo.timeSigNumerator = 4;
    lastPositionInfo.timeSigDenominator = 4;
}

bool DelayEditorFeeds::startBlock (EffectProcessContext& c, LevelMeasurer (&meters)[4]) noexcept
{
    const bool metering = isFeedingAnEditor();

    if (metering)
        for (int ch = 0; ch < juce::jmin (2, c.numInputChannels); ++ch)
            meters[ch].addLevel (finitePeakDecibels (c.buffer, ch, c.numSamples));

    // A buffer marked clear holds zeros, and keeps its mark for the effect's own shortcuts.
    if (! c.buffer.hasBeenCleared())
        for (int ch = 0; ch < 2; ++ch)
            flushNonFinite (c.buffer.getWritePointer (ch), c.numSamples);

    return metering;
}

void DelayEditorFeeds::endBlock (EffectProcessContext& c, bool metering, LevelMeasurer (&meters)[4],
                                 const juce::AudioPlayHead::CurrentPositionInfo& position) noexcept
{
    if (metering)
        for (int ch = 0; ch < 2; ++ch)
            meters[2 + ch].addLevel (finitePeakDecibels (c.buffer, ch, c.numSamples));

    storePosition (position);
    serveLiveAudio (c.buffer);
}

void DelayEditorFeeds::serveLiveAudio (const juce::AudioBuffer<float>& buffer) noexcept
{
    const juce::SpinLock::ScopedLockType sl (liveAudioLock);

    if (liveAudioCallback)
        liveAudioCallback (buffer);
}

void DelayEditorFeeds::storePosition (const juce::AudioPlayHead::CurrentPositionInfo& info) noexcept
{
    const juce::ScopedTryLock sl (positionLock);

    if (sl.isLocked())
        lastPositionInfo = info;
}

juce::AudioPlayHead::CurrentPositionInfo DelayEditorFeeds::getLastPosition() const
{
    const juce::ScopedLock sl (positionLock);
    return lastPositionInfo;
}

void DelayEditorFeeds::setLiveAudioCallback (std::function<void (const juce::AudioBuffer<float>&)> callback)
{
    {
        const juce::SpinLock::ScopedLockType sl (liveAudioLock);
        std::swap (liveAudioCallback, callback);
        feedingAnEditor.store (liveAudioCallback != nullptr, std::memory_order_relaxed);
    }

    // The replaced callback is destroyed outside the lock.
}

void mixDryAndWet (float* left, float* right, const float* echoLeft, const float* echoRight, int n,
                   LinearRampedValue& dry, LinearRampedValue& wet) noexcept
{
    int i = 0;

    for (; i < n && (dry.isRamping() || wet.isRamping()); ++i)
    {
        const float d = dry.getNextValue(), w = wet.getNextValue();
        left[i] = d * left[i] + w * echoLeft[i];
        right[i] = d * right[i] + w * echoRight[i];
    }

    // Once both levels hold, the same sums with fixed levels, four samples at a time (the
    // compiler leaves loops that might write what they read to one sample a step). Each
    // lane rounds the two products and their sum as one sample alone does.
    const float d = dry.getTargetValue(), w = wet.getTargetValue();

    for (auto [out, echo] : { std::pair<float*, const float*> { left, echoLeft }, { right, echoRight } })
    {
        int j = i;

       #if defined (__SSE2__)
        const __m128 dryLevel = _mm_set1_ps (d), wetLevel = _mm_set1_ps (w);

        for (; j + 8 <= n; j += 8)
        {
            const __m128 a = _mm_add_ps (_mm_mul_ps (dryLevel, _mm_loadu_ps (out + j)),
                                         _mm_mul_ps (wetLevel, _mm_loadu_ps (echo + j)));
            const __m128 b = _mm_add_ps (_mm_mul_ps (dryLevel, _mm_loadu_ps (out + j + 4)),
                                         _mm_mul_ps (wetLevel, _mm_loadu_ps (echo + j + 4)));
            _mm_storeu_ps (out + j, a);
            _mm_storeu_ps (out + j + 4, b);
        }
       #endif

        for (; j < n; ++j)
            out[j] = d * out[j] + w * echo[j];
    }
}

std::function<juce::String (float)> getNoteDelayToTextFunction()
{
    return getListedTextFunction ({ NEEDS_TRANS ("Half"), NEEDS_TRANS ("Quarter"), NEEDS_TRANS ("Eight"),
                                    NEEDS_TRANS ("Sixteenth") });
}

std::function<juce::String (float)> getOffsetToTextFunction()
{
    return [] (float v) { return juce::String::formatted ("%.2f%%", (double) ((v - 1.0f) * 100.0f)); };
}

std::function<float (const juce::String&)> getTextToOffsetFunction()
{
    return [] (const juce::String& text)
    {
        auto t = text.trimStart();
        const auto first = t[0];
        const bool number = juce::CharacterFunctions::isDigit (first)
                            || ((first == '-' || first == '+' || first == '.') && t.length() > 1);

        if (! number)
            return 1.0f;

        auto p = t.getCharPointer();
        return (float) juce::CharacterFunctions::readDoubleValue (p) * 0.01f + 1.0f;
    };
}

juce::Array<float> getParameterValues (QuorvelleAudioProcessor& processor)
{
    juce::Array<float> values;
    const auto& parameters = processor.getParameters();

    for (int i = 0; i < parameters.size(); ++i)
    {
        float v = parameters[i]->getValue();
        float start = 0.0f, end = 1.0f, skew = 1.0f;

        if (auto* p = processor.parameterState.getParameter (processor.getParameterIdentifier (i)))
        {
            const auto& range = p->getNormalisableRange();
            start = range.start;
            end = range.end;
            skew = range.skew;
        }

        if (v > 0.0f && skew != 1.0f)
            v = std::exp (std::log (v) / skew);

        values.add (start + (end - start) * v);
    }

    return values;
}

void addInputAndSyncParameters (QuorvelleAudioProcessor& p)
{
    p.addParameter (TRANS("Input"), "db", { -36.0f, 36.0f, 0.5f, 1.0f }, getDecibelsToTextFunction(), getTextToDecibelsFunction(), 0.0f);
    p.addParameter (TRANS("Sync"), {}, { 0.0f, 1.0f, 1.0f, 1.0f }, {}, {}, 1.0f);
}

void addCutParameters (QuorvelleAudioProcessor& p, const juce::String& namePrefix)
{
    p.addParameter (TRANS(namePrefix + "Low Cut"), "Hz", { 20.0f, 20000.0f, 0.5f, 1.0f }, {}, {}, 20.0f);
    p.addParameter (TRANS(namePrefix + "High Cut"), "Hz", { 20.0f, 20000.0f, 0.5f, 1.0f }, {}, {}, 20000.0f);
}

void addDryAndWetParameters (QuorvelleAudioProcessor& p)
{
    p.addParameter (TRANS("Dry"), "%", { 0.0f, 100.0f, 0.5f, 1.0f }, {}, {}, 70.0f);
    p.addParameter (TRANS("Wet"), "%", { 0.0f, 100.0f, 0.5f, 1.0f }, {}, {}, 30.0f);
}

void finishParameterDeclaration (QuorvelleAudioProcessor& p, std::atomic<float>** rawValues,
                                 int numParameters, const juce::String& programName)
{
    p.parameterState.state = p.createProgramTree();

    for (int i = 0; i < numParameters; ++i)
        rawValues[i] = p.parameterState.getRawParameterValue (p.getParameterIdentifier (i));

    p.addFactoryProgram (programName, getParameterValues (p));
    p.setCurrentProgram (0);
}

} // namespace quorvelle
