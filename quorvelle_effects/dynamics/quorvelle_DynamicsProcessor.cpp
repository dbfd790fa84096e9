// The dynamics core: envelope, gain curves, glides, soft clip, lookahead and meters.
#include "quorvelle_DynamicsProcessor.h"
#include "../dsp/quorvelle_FastLogExp.h"
#include "../dsp/quorvelle_WideKernels.h"
#include <algorithm>
#include <cstring>
#include <tuple>

#if defined (__x86_64__) || defined (__i386__)
 #include <immintrin.h>
 #define QUORVELLE_WIDE_KERNELS 1
#endif

#if defined (__SSE2__)
 #include <emmintrin.h>
#endif

namespace quorvelle
{

//==============================================================================
void DynamicsProcessor::EnvelopePole::set (float gain) noexcept
{
    g = gain;
    const float k = 1.0f - gain;
    steps[0] = k;
    steps[1] = k * k;
    float power = 1.0f, sum = 0.0f;

    for (int j = 0; j < 8; ++j)
    {
        sum += g * power;
        power *= k;
        kept[j] = sum;
    }

    for (int j = 0; j < 8; ++j)
        carry[j] = j < 4 ? 0.0f : (j == 4 ? k : carry[j - 1] * k);
}

//==============================================================================
void CrossfadeDelay::setSize (int newSize)
{
    newSize = juce::jmax (0, newSize);

    if (newSize != size)
    {
        buffer.assign ((size_t) newSize, 0.0f);
        history.assign ((size_t) newSize, 0.0f);
        size = newSize;
        writePosition = 0;
        delay = juce::jmin (delay, (float) size);
        previousDelay = juce::jmin (previousDelay, (float) size);
    }

    clear();
}

void CrossfadeDelay::clear() noexcept
{
    std::fill (buffer.begin(), buffer.end(), 0.0f);
}

void CrossfadeDelay::setDelay (float d) noexcept
{
    previousDelay = delay;
    delay = juce::jlimit (0.0f, (float) size, d);
}

void CrossfadeDelay::process (float* samples, int n) noexcept
{
    if (size <= 0)
    {
        previousDelay = delay;
        return;
    }

    if (delay == previousDelay)
    {
        // The delay holds over the block: every sample reads its whole samples behind.
        const int whole = (int) delay;
        float* line = buffer.data();

        if (whole <= 0)
        {
            // Each sample reads back as written: the line only keeps the history, for a
            // later delay to read. A block longer than the line leaves only its last
            // samples there, so only those are written.
            int done = 0;

            if (n > size)
            {
                done = n - size;
                writePosition = (int) (((juce::int64) writePosition + done) % size);
            }

            while (done < n)
            {
                const int m = juce::jmin (n - done, size - 1 - writePosition);

                if (m <= 0)
                {
                    writePosition = 0;
                    line[0] = samples[done++];
                    continue;
                }

                std::copy (samples + done, samples + done + m, line + writePosition + 1);
                writePosition += m;
                done += m;
            }

            previousDelay = delay;
            return;
        }

        if (whole + n < size)
        {
            const auto runs = nextRuns (n);
            std::copy (samples, samples + runs.firstLength, runs.first);
            std::copy (samples + runs.firstLength, samples + n, runs.second);
            readBack (samples, n);
        }
        else if (whole < size && n >= whole && (int) history.size() >= whole)
        {
            // A block at least as long as the delay: its first samples are the line's
            // history and the rest is its own start moved on by the delay; the line keeps
            // the block's last samples.
            int from = writePosition + 1 - whole;

            if (from < 0)
                from += size;

            const int first = juce::jmin (whole, size - from);
            std::copy (line + from, line + from + first, history.data());
            std::copy (line, line + (whole - first), history.data() + first);

            const int kept = juce::jmin (n, size);
            int position = (int) (((juce::int64) writePosition + 1 + (n - kept)) % size);

            for (int done = n - kept; done < n;)
            {
                const int m = juce::jmin (n - done, size - position);
                std::copy (samples + done, samples + done + m, line + position);
                done += m;
                position = 0;
            }

            std::memmove (samples + whole, samples, sizeof (float) * (size_t) (n - whole));
            std::copy (history.data(), history.data() + whole, samples);
            writePosition = (int) (((juce::int64) writePosition + n) % size);
        }
        else if (whole < size)
        {
            // In pieces no longer than the delay, every sample of a piece reads what was
            // written before the piece: read the piece's samples out, then write its input.
            constexpr int most = 256;
            float held[most];

            for (int done = 0; done < n;)
            {
                const int m = juce::jmin (n - done, whole, most);
                int start = writePosition + 1;

                if (start >= size)
                    start -= size;

                int from = start - whole;

                if (from < 0)
                    from += size;

                copyFromLine (held, from, m);
                copyIntoLine (samples + done, start, m);
                std::copy (held, held + m, samples + done);

                writePosition += m;

                if (writePosition >= size)
                    writePosition -= size;

                done += m;
            }
        }
        else for (int i = 0; i < n; ++i)
        {
            if (++writePosition >= size)
                writePosition = 0;

            line[writePosition] = samples[i];
            int index = writePosition;

            if ((index -= whole) < 0)
                index += size;

            samples[i] = line[index];
        }
    }
    else
    {
        // Each sample reads both delays' whole samples behind the one just written (the one
        // written itself for a delay below one sample).
        const float step = n > 0 ? 1.0f / (float) n : 0.0f;
        float oldWeight = 1.0f, newWeight = 0.0f;
        const int oldWhole = juce::jmax (0, (int) previousDelay), newWhole = juce::jmax (0, (int) delay);
        float* line = buffer.data();

        // In pieces no longer than the line holds beside the longer delay, a piece's samples
        // go in first and are then read back, both delays' at once: no sample of the piece
        // overwrites one that a sample of it reads. The weights are stepped sample by
        // sample all the same, so that they round as they always have.
        constexpr int most = 256;
        const int room = size - juce::jmax (oldWhole, newWhole);
        int i = 0;

        if (room >= 8)
        {
            float oldWeights[most], newWeights[most], olds[most], news[most];

            for (; i < n;)
            {
                const int m = juce::jmin (n - i, room, most);

                for (int k = 0; k < m; ++k)
                {
                    oldWeights[k] = oldWeight;
                    newWeights[k] = newWeight;
                    oldWeight -= step;
                    newWeight += step;
                }

                int start = writePosition + 1;

                if (start >= size)
                    start -= size;

                auto behindStart = [this, start] (int whole) noexcept
                {
                    const int index = start - whole;
                    return index < 0 ? index + size : index;
                };

                copyIntoLine (samples + i, start, m);
                copyFromLine (olds, behindStart (oldWhole), m);
                copyFromLine (news, behindStart (newWhole), m);

                int k = 0;

               #if defined (__SSE2__)
                for (; k + 4 <= m; k += 4)
                    _mm_storeu_ps (samples + i + k, _mm_add_ps (_mm_mul_ps (_mm_loadu_ps (olds + k), _mm_loadu_ps (oldWeights + k)),
                                                                _mm_mul_ps (_mm_loadu_ps (news + k), _mm_loadu_ps (newWeights + k))));
               #endif

                for (; k < m; ++k)
                    samples[i + k] = olds[k] * oldWeights[k] + news[k] * newWeights[k];

                writePosition = (int) (((juce::int64) writePosition + m) % size);
                i += m;
            }
        }

        auto behind = [this] (int whole) noexcept
        {
            const int index = writePosition - whole;
            return index < 0 ? index + size : index;
        };

        for (; i < n; ++i)
        {
            if (++writePosition >= size)
                writePosition = 0;

            line[writePosition] = samples[i];
            samples[i] = line[behind (oldWhole)] * oldWeight + line[behind (newWhole)] * newWeight;
            oldWeight -= step;
            newWeight += step;
        }
    }

    previousDelay = delay;
}

void CrossfadeDelay::copyIntoLine (const float* source, int position, int count) noexcept
{
    const int first = juce::jmin (count, size - position);
    std::copy (source, source + first, buffer.data() + position);
    std::copy (source + first, source + count, buffer.data());
}

void CrossfadeDelay::copyFromLine (float* destination, int position, int count) const noexcept
{
    const int first = juce::jmin (count, size - position);
    std::copy (buffer.data() + position, buffer.data() + position + first, destination);
    std::copy (buffer.data(), buffer.data() + (count - first), destination + first);
}

CrossfadeDelay::Runs CrossfadeDelay::nextRuns (int n) noexcept
{
    int start = writePosition + 1;

    if (start >= size)
        start -= size;

    const int first = juce::jmin (n, size - start);
    return { buffer.data() + start, first, buffer.data(), n - first };
}

void CrossfadeDelay::readBack (float* samples, int n) noexcept
{
    // Every sample reads back from where it was written the delay before, which the block
    // has not reached, as the line holds the block beside the delay.
    const int whole = (int) delay;
    int from = writePosition + 1 - whole;

    if (from >= size)
        from -= size;

    if (from < 0)
        from += size;

    copyFromLine (samples, from, n);
    writePosition = (int) (((juce::int64) writePosition + n) % size);
    previousDelay = delay;
}

//==============================================================================
bool DynamicsProcessor::Parameters::operator== (const Parameters& o) const noexcept
{
    return thresholdDb == o.thresholdDb && ratio == o.ratio && attackMs == o.attackMs && holdMs == o.holdMs
        && releaseMs == o.releaseMs && inputGainDb == o.inputGainDb && outputGainDb == o.outputGainDb
        && kneeDb == o.kneeDb && lookaheadMs == o.lookaheadMs && clipThresholdDb == o.clipThresholdDb
        && limit == o.limit && softClip == o.softClip && peak == o.peak && sum == o.sum
        && autoOutputGain == o.autoOutputGain;
}

namespace
{
    /** The soft clip of a finite sample at a clip level c: the hard clip's share c and the
        tanh's share 1 - c, the tanh as 1 - 2 / (e^2x + 1) through fastExp (within 2e-7 of
        std::tanh).
    */
    inline float softClipSample (float x, float c) noexcept
    {
        const float tanh = 1.0f - 2.0f / (fastExp (2.0f * x) + 1.0f);
        return juce::jlimit (-1.0f, 1.0f, x) * c + tanh * (1.0f - c);
    }
}

#if QUORVELLE_WIDE_KERNELS
namespace
{
    /** The constants of eight curves, one a lane, each as computeCurve works them out. */
    struct CurveArrays
    {
        float* kneeBottom;
        float* kneeTop;
        float* logThreshold;
        float* kneeCentre;
        float* slope;
        float* kneeFactor;
    };

    /** computeCurve of eight thresholds, ratios and knees at once, with fastLogEight for
        the threshold's logarithm (within a few units in the last place of std::log).
    */
    __attribute__ ((target ("avx2,fma")))
    void curvesOfEight (const float* t, const float* r, const float* kneeDb, bool limit, int mode, CurveArrays c) noexcept
    {
        const __m256 thresholds = _mm256_loadu_ps (t), knees = _mm256_loadu_ps (kneeDb);
        const __m256 logKnee = _mm256_mul_ps (knees, _mm256_set1_ps (0.11512925f));   // ln 10 / 20
        const __m256 k = fastExpEight (logKnee);
        const __m256 bottom = _mm256_andnot_ps (_mm256_cmp_ps (knees, _mm256_set1_ps (100.0f), _CMP_GE_OQ), _mm256_div_ps (thresholds, k));
        const __m256 logThreshold = fastLogEight (thresholds);
        const __m256 centre = mode == 0 ? _mm256_sub_ps (logThreshold, logKnee) : _mm256_add_ps (logThreshold, logKnee);
        const __m256 one = _mm256_set1_ps (1.0f);
        const __m256 slope = limit ? _mm256_set1_ps (-1.0f)
                                   : _mm256_sub_ps (_mm256_div_ps (one, _mm256_max_ps (one, _mm256_loadu_ps (r))), one);
        _mm256_storeu_ps (c.kneeBottom, bottom);
        _mm256_storeu_ps (c.kneeTop, _mm256_mul_ps (k, thresholds));
        _mm256_storeu_ps (c.logThreshold, logThreshold);
        _mm256_storeu_ps (c.kneeCentre, centre);
        _mm256_storeu_ps (c.slope, slope);
        _mm256_storeu_ps (c.kneeFactor, _mm256_div_ps (_mm256_mul_ps (slope, _mm256_set1_ps (0.25f)), logKnee));
    }

    /** softClipSample of eight finite samples, each with its own clip level, the tanh
        through fastExpEight.
    */
    __attribute__ ((target ("avx2,fma"))) inline __m256 softClipEight (__m256 x, __m256 c) noexcept
    {
        const __m256 one = _mm256_set1_ps (1.0f);
        const __m256 tanh = _mm256_sub_ps (one, _mm256_div_ps (_mm256_set1_ps (2.0f), _mm256_add_ps (fastExpEight (_mm256_add_ps (x, x)), one)));
        const __m256 hard = _mm256_min_ps (_mm256_max_ps (x, _mm256_set1_ps (-1.0f)), one);
        return _mm256_add_ps (_mm256_mul_ps (hard, c), _mm256_mul_ps (tanh, _mm256_sub_ps (one, c)));
    }

    /** The finite lanes, the others 0. */
    __attribute__ ((target ("avx2,fma"))) inline __m256 onlyFinite (__m256 v) noexcept
    {
        const __m256 magnitude = _mm256_and_ps (v, _mm256_castsi256_ps (_mm256_set1_epi32 (0x7fffffff)));
        return _mm256_and_ps (v, _mm256_cmp_ps (magnitude, _mm256_set1_ps (std::numeric_limits<float>::max()), _CMP_LE_OQ));
    }

    /** One channel's eight samples of applyGroupOfEight. */
    __attribute__ ((target ("avx2,fma")))
    inline void applyToEight (const float* from, float* to, __m256 inGain, __m256 gain, __m256 clip, bool softClip) noexcept
    {
        __m256 x = onlyFinite (_mm256_mul_ps (onlyFinite (_mm256_mul_ps (_mm256_loadu_ps (from), inGain)), gain));

        if (softClip)
            x = softClipEight (x, clip);

        _mm256_storeu_ps (to, x);
    }

    /** One group of eight of applyGainsOfEight: the gains applied to the samples at l and
        r (nullptr for no channel), written to tl and tr; gives the gains times the output
        gains.
    */
    __attribute__ ((target ("avx2,fma")))
    inline __m256 applyGroupOfEight (const float* g, const float* l, const float* r, float* tl, float* tr, __m256 inGain,
                                     __m256 outGain, __m256 clip, bool softClip, bool audioClear) noexcept
    {
        const __m256 gain = onlyFinite (_mm256_mul_ps (_mm256_loadu_ps (g), outGain));

        if (! audioClear)
        {
            applyToEight (l, tl, inGain, gain, clip, softClip);

            if (r != nullptr)
                applyToEight (r, tr, inGain, gain, clip, softClip);
        }

        return gain;
    }

    /** The gains applied to n samples of one or two channels, eight at a time, with the
        input gains, output gains and clip levels of each sample (each) or of all (the first
        of each array): the input gain (not finite as 0), times the gain times the output
        gain (not finite as 0), not finite as 0, then the soft clip when asked, written to
        toLeft and toRight (which may be left and right). A last group of fewer than eight
        goes through the same steps. Gives the largest gain.
    */
    __attribute__ ((target ("avx2,fma")))
    float applyGainsOfEight (const float* left, const float* right, float* toLeft, float* toRight, const float* gains, int n,
                             const float* inGains, const float* outGains, const float* clips, bool each, bool softClip,
                             bool audioClear) noexcept
    {
        __m256 most = _mm256_setzero_ps();
        __m256 inGain = _mm256_set1_ps (*inGains), outGain = _mm256_set1_ps (*outGains), clip = _mm256_set1_ps (*clips);
        int i = 0;

        for (; i + 8 <= n; i += 8)
        {
            if (each)
            {
                inGain = _mm256_loadu_ps (inGains + i);
                outGain = _mm256_loadu_ps (outGains + i);
                clip = _mm256_loadu_ps (clips + i);
            }

            most = _mm256_max_ps (most, applyGroupOfEight (gains + i, left + i, right != nullptr ? right + i : nullptr,
                                                           toLeft + i, right != nullptr ? toRight + i : nullptr,
                                                           inGain, outGain, clip, softClip, audioClear));
        }

        if (i < n)
        {
            const int rest = n - i;
            alignas (32) float g[8] = {}, l[8] = {}, r[8] = {}, in[8] = {}, out[8] = {}, cl[8] = {};
            std::copy (gains + i, gains + n, g);
            std::copy (left + i, left + n, l);

            if (right != nullptr)
                std::copy (right + i, right + n, r);

            if (each)
            {
                std::copy (inGains + i, inGains + n, in);
                std::copy (outGains + i, outGains + n, out);
                std::copy (clips + i, clips + n, cl);
                inGain = _mm256_load_ps (in);
                outGain = _mm256_load_ps (out);
                clip = _mm256_load_ps (cl);
            }

            // The lanes past the samples have gains of 0, which raise no largest gain.
            most = _mm256_max_ps (most, applyGroupOfEight (g, l, right != nullptr ? r : nullptr, l, r, inGain, outGain, clip,
                                                           softClip, audioClear));

            if (! audioClear)
            {
                std::copy (l, l + rest, toLeft + i);

                if (right != nullptr)
                    std::copy (r, r + rest, toRight + i);
            }
        }

        alignas (32) float lanes[8];
        _mm256_store_ps (lanes, most);
        return *std::max_element (lanes, lanes + 8);
    }
}
#endif

DynamicsProcessor::DynamicsProcessor()
{
    targetCurve = computeCurve (0.0f, 0.0f, 0.0f, false);
    audioCurve = targetCurve;
}

DynamicsProcessor::Curve DynamicsProcessor::computeCurve (float t, float r, float kneeDb, bool limit) const noexcept
{
   #if QUORVELLE_WIDE_KERNELS
    if (useWideKernels())
    {
        // Lane 0 of the form the gliding pieces take, so that a curve is the same whichever
        // way it was worked out.
        const float ts[8] = { t, t, t, t, t, t, t, t }, rs[8] = { r, r, r, r, r, r, r, r };
        const float ks[8] = { kneeDb, kneeDb, kneeDb, kneeDb, kneeDb, kneeDb, kneeDb, kneeDb };
        float lanes[6][8];
        curvesOfEight (ts, rs, ks, limit, mode, { lanes[0], lanes[1], lanes[2], lanes[3], lanes[4], lanes[5] });
        return { lanes[0][0], lanes[1][0], lanes[2][0], lanes[3][0], lanes[4][0], lanes[5][0] };
    }
   #endif

    // Worked out for every sample while the settings glide: one exponential and one
    // logarithm, the knee's logarithm being its decibels in natural units.
    Curve c;
    const float logKnee = kneeDb * 0.11512925f;   // ln 10 / 20
    const float k = fastExp (logKnee);
    c.kneeBottom = kneeDb >= 100.0f ? 0.0f : t / k;
    c.kneeTop = k * t;
    c.logThreshold = std::log (t);
    c.kneeCentre = mode == 0 ? c.logThreshold - logKnee : c.logThreshold + logKnee;
    // A ratio below 1 would raise loud levels: the glide from silence after a new rate
    // passes through such values, so the curve never uses a ratio below 1.
    c.slope = limit ? -1.0f : 1.0f / juce::jmax (1.0f, r) - 1.0f;
    c.kneeFactor = c.slope * 0.25f / logKnee;
    return c;
}

namespace
{
   #if defined (__SSE2__)
    inline __m128 selectLanes (__m128 mask, __m128 ifTrue, __m128 ifFalse) noexcept
    {
        return _mm_or_ps (_mm_and_ps (mask, ifTrue), _mm_andnot_ps (mask, ifFalse));
    }

    /** A curve's constants in four lanes each. */
    struct CurveLanes
    {
        explicit CurveLanes (const DynamicsProcessor::Curve& c) noexcept
            : kneeCentre (_mm_set1_ps (c.kneeCentre)), kneeFactor (_mm_set1_ps (c.kneeFactor)),
              kneeTop (_mm_set1_ps (c.kneeTop)), kneeBottom (_mm_set1_ps (c.kneeBottom)),
              logThreshold (_mm_set1_ps (c.logThreshold)), slope (_mm_set1_ps (c.slope)),
              silentGain (c.slope < 0.0f ? _mm_setzero_ps() : _mm_set1_ps (1.0f))
        {
        }

        /** The curves of four samples, lane by lane, from arrays of their constants. */
        CurveLanes (const float* centres, const float* factors, const float* tops, const float* bottoms,
                    const float* logThresholds, const float* slopes) noexcept
            : kneeCentre (_mm_load_ps (centres)), kneeFactor (_mm_load_ps (factors)), kneeTop (_mm_load_ps (tops)),
              kneeBottom (_mm_load_ps (bottoms)), logThreshold (_mm_load_ps (logThresholds)), slope (_mm_load_ps (slopes)),
              silentGain (_mm_and_ps (_mm_cmpge_ps (slope, _mm_setzero_ps()), _mm_set1_ps (1.0f)))
        {
        }

        __m128 kneeCentre, kneeFactor, kneeTop, kneeBottom, logThreshold, slope, silentGain;
    };

    /** The gains of four envelope values through the curve, in the mode (0 compressor,
        1 expander): one logarithm and one exponential a lane, whichever part of the curve
        the lane is on.
    */
    forcedinline __m128 curveGains (__m128 e, const CurveLanes& c, int mode) noexcept
    {
        const __m128 one = _mm_set1_ps (1.0f);
        const __m128 logE = fastLog (e);
        const __m128 d = _mm_sub_ps (logE, c.kneeCentre);
        const __m128 kneeArgument = _mm_mul_ps (_mm_mul_ps (d, d), c.kneeFactor);
        const __m128 atOrAboveTop = _mm_cmpge_ps (e, c.kneeTop);
        const __m128 atOrAboveBottom = _mm_cmpge_ps (e, c.kneeBottom);

        if (mode == 0)
        {
            const __m128 above = _mm_mul_ps (_mm_sub_ps (logE, c.logThreshold), c.slope);
            const __m128 g = fastExp (selectLanes (atOrAboveTop, above, kneeArgument));
            return selectLanes (_mm_or_ps (atOrAboveTop, atOrAboveBottom), g, one);
        }

        // Silence below an expander: no gain at all, except at a ratio of 1, which leaves
        // every level alone (the logarithm of 0 would otherwise make 0 times infinity).
        const __m128 below = _mm_mul_ps (_mm_sub_ps (c.logThreshold, logE), c.slope);
        __m128 g = fastExp (selectLanes (atOrAboveBottom, kneeArgument, below));
        g = selectLanes (_mm_cmple_ps (e, _mm_setzero_ps()), c.silentGain, g);
        return selectLanes (atOrAboveTop, one, g);
    }
   #endif

   #if QUORVELLE_WIDE_KERNELS
    /** A curve's constants in eight lanes each. */
    struct CurveEight
    {
        __attribute__ ((target ("avx2,fma"))) explicit CurveEight (const DynamicsProcessor::Curve& c) noexcept
            : kneeCentre (_mm256_set1_ps (c.kneeCentre)), kneeFactor (_mm256_set1_ps (c.kneeFactor)),
              kneeTop (_mm256_set1_ps (c.kneeTop)), kneeBottom (_mm256_set1_ps (c.kneeBottom)),
              logThreshold (_mm256_set1_ps (c.logThreshold)), slope (_mm256_set1_ps (c.slope)),
              silentGain (_mm256_set1_ps (c.slope < 0.0f ? 0.0f : 1.0f))
        {
        }

        __m256 kneeCentre, kneeFactor, kneeTop, kneeBottom, logThreshold, slope, silentGain;
    };

    /** curveGains of N vectors of eight envelope values, in place. The logarithm and
        exponential are worked out only when a lane is on the curve: a compressor's
        envelopes wholly below the knee, or an expander's wholly at or above it, have the
        gain 1 throughout. Each vector's lanes give what they give on their own: the N go
        side by side only so that their long chains of steps run at once.
    */
    template <int mode, int N>
    __attribute__ ((target ("avx2,fma"), always_inline)) inline void curveGainsEights (__m256 (&e)[N], const CurveEight& c) noexcept
    {
        const __m256 one = _mm256_set1_ps (1.0f);
        __m256 atOrAboveTop[N], atOrAboveBottom[N], logE[N];
        int onTheCurve = 0, allAboveTop = 0xff;

       #pragma GCC unroll 16
        for (int k = 0; k < N; ++k)
        {
            atOrAboveTop[k] = _mm256_cmp_ps (e[k], c.kneeTop, _CMP_GE_OQ);
            atOrAboveBottom[k] = _mm256_cmp_ps (e[k], c.kneeBottom, _CMP_GE_OQ);
            onTheCurve |= _mm256_movemask_ps (_mm256_or_ps (atOrAboveTop[k], atOrAboveBottom[k]));
            allAboveTop &= _mm256_movemask_ps (atOrAboveTop[k]);
            logE[k] = e[k];
        }

        // A compressor's lanes all below the knee, or an expander's all at or above its top,
        // have the gain 1 throughout.
        if (mode == 0 ? onTheCurve == 0 : allAboveTop == 0xff)
        {
           #pragma GCC unroll 16
            for (int k = 0; k < N; ++k)
                e[k] = one;

            return;
        }

        fastLogEights (logE);
        __m256 g[N];

        if constexpr (mode == 0)
        {
           #pragma GCC unroll 16
            for (int k = 0; k < N; ++k)
                g[k] = _mm256_mul_ps (_mm256_sub_ps (logE[k], c.logThreshold), c.slope);

            // Every lane at or above the knee: the straight part's gains alone, the same bits.
            if (allAboveTop == 0xff)
            {
                fastExpEights (g);

               #pragma GCC unroll 16
                for (int k = 0; k < N; ++k)
                    e[k] = g[k];

                return;
            }

           #pragma GCC unroll 16
            for (int k = 0; k < N; ++k)
            {
                const __m256 d = _mm256_sub_ps (logE[k], c.kneeCentre);
                const __m256 kneeArgument = _mm256_mul_ps (_mm256_mul_ps (d, d), c.kneeFactor);
                g[k] = _mm256_blendv_ps (kneeArgument, g[k], atOrAboveTop[k]);
            }

            fastExpEights (g);

           #pragma GCC unroll 16
            for (int k = 0; k < N; ++k)
                e[k] = _mm256_blendv_ps (one, g[k], _mm256_or_ps (atOrAboveTop[k], atOrAboveBottom[k]));
        }
        else
        {
           #pragma GCC unroll 16
            for (int k = 0; k < N; ++k)
            {
                const __m256 d = _mm256_sub_ps (logE[k], c.kneeCentre);
                const __m256 kneeArgument = _mm256_mul_ps (_mm256_mul_ps (d, d), c.kneeFactor);
                const __m256 below = _mm256_mul_ps (_mm256_sub_ps (c.logThreshold, logE[k]), c.slope);
                g[k] = _mm256_blendv_ps (below, kneeArgument, atOrAboveBottom[k]);
            }

            fastExpEights (g);

           #pragma GCC unroll 16
            for (int k = 0; k < N; ++k)
            {
                const __m256 gk = _mm256_blendv_ps (g[k], c.silentGain, _mm256_cmp_ps (e[k], _mm256_setzero_ps(), _CMP_LE_OQ));
                e[k] = _mm256_blendv_ps (gk, one, atOrAboveTop[k]);
            }
        }
    }

    /** curveGainsEights of one vector. */
    template <int mode>
    __attribute__ ((target ("avx2,fma"))) inline __m256 curveGainsEight (__m256 e, const CurveEight& c) noexcept
    {
        __m256 v[1] = { e };
        curveGainsEights<mode> (v, c);
        return v[0];
    }

    /** The gains of n envelope values through the curve, four vectors of eight at a time,
        then one; a last group of fewer than eight in lanes of its own.
    */
    template <int mode>
    __attribute__ ((target ("avx2,fma")))
    void curveGainsOfEight (const float* envelopes, float* gains, int n, const DynamicsProcessor::Curve& curve) noexcept
    {
        constexpr int side = 4;
        const CurveEight lanes (curve);
        int i = 0;

        for (; i + 8 * side <= n; i += 8 * side)
        {
            __m256 v[side];

           #pragma GCC unroll 4
            for (int k = 0; k < side; ++k)
                v[k] = _mm256_loadu_ps (envelopes + i + 8 * k);

            curveGainsEights<mode> (v, lanes);

           #pragma GCC unroll 4
            for (int k = 0; k < side; ++k)
                _mm256_storeu_ps (gains + i + 8 * k, v[k]);
        }

        for (; i + 8 <= n; i += 8)
            _mm256_storeu_ps (gains + i, curveGainsEight<mode> (_mm256_loadu_ps (envelopes + i), lanes));

        if (i < n)
        {
            alignas (32) float in[8] = {}, out[8];
            std::copy (envelopes + i, envelopes + n, in);
            _mm256_store_ps (out, curveGainsEight<mode> (_mm256_load_ps (in), lanes));
            std::copy (out, out + (n - i), gains + i);
        }
    }

    /** The gains of n envelope values through the curve in the mode, eight at a time. */
    void wideCurveGains (const float* envelopes, float* gains, int n, const DynamicsProcessor::Curve& curve, int mode) noexcept
    {
        if (mode == 0)
            curveGainsOfEight<0> (envelopes, gains, n, curve);
        else
            curveGainsOfEight<1> (envelopes, gains, n, curve);
    }
   #endif
}

float DynamicsProcessor::getGain (float e, const Curve& c) const noexcept
{
   #if QUORVELLE_WIDE_KERNELS
    if (useWideKernels())
    {
        float g;
        wideCurveGains (&e, &g, 1, c, mode);
        return g;
    }
   #endif

   #if defined (__SSE2__)
    return _mm_cvtss_f32 (curveGains (_mm_set_ss (e), CurveLanes (c), mode));
   #else
    if (mode == 0)
    {
        if (e >= c.kneeTop)
            return fastExp ((fastLog (e) - c.logThreshold) * c.slope);

        if (e >= c.kneeBottom)
        {
            const float d = fastLog (e) - c.kneeCentre;
            return fastExp (d * d * c.kneeFactor);
        }

        return 1.0f;
    }

    if (e >= c.kneeTop)
        return 1.0f;

    if (e >= c.kneeBottom && e > 0.0f)
    {
        const float d = fastLog (e) - c.kneeCentre;
        return fastExp (d * d * c.kneeFactor);
    }

    if (e <= 0.0f)
        return c.slope < 0.0f ? 0.0f : 1.0f;

    return fastExp ((c.logThreshold - fastLog (e)) * c.slope);
   #endif
}

void DynamicsProcessor::getGains (const float* envelopes, float* gains, int n, const Curve& c) const noexcept
{
   #if QUORVELLE_WIDE_KERNELS
    if (useWideKernels())
    {
        wideCurveGains (envelopes, gains, n, c, mode);
        return;
    }
   #endif

    int i = 0;

   #if defined (__SSE2__)
    const CurveLanes lanes (c);

    // Two groups a step, so that the two chains of polynomial steps overlap.
    for (; i + 8 <= n; i += 8)
    {
        const __m128 g0 = curveGains (_mm_loadu_ps (envelopes + i), lanes, mode);
        const __m128 g1 = curveGains (_mm_loadu_ps (envelopes + i + 4), lanes, mode);
        _mm_storeu_ps (gains + i, g0);
        _mm_storeu_ps (gains + i + 4, g1);
    }

    for (; i + 4 <= n; i += 4)
        _mm_storeu_ps (gains + i, curveGains (_mm_loadu_ps (envelopes + i), lanes, mode));
   #endif

    for (; i < n; ++i)
        gains[i] = getGain (envelopes[i], c);
}

void DynamicsProcessor::computeTimes()
{
    const double fs = envelopeSampleRate;
    attackMs = current.attackMs;
    holdMs = current.holdMs;
    releaseMs = current.releaseMs;
    attackCoefficient = (float) std::exp (timeConstant / (attackMs * 0.001 * fs));
    releaseCoefficient = (float) std::exp (timeConstant / (0.001 * fs * releaseMs));
    holdSamples = (int) (0.001 * fs * (double) holdMs);
}

void DynamicsProcessor::setSampleRate()
{
    const float fs = sampleRate;
    envelopeSampleRate = fs;
    rmsCoefficient = 1.0f - std::exp (-628.31854f / fs);
    rmsState = 0.0f;
    computeTimes();
    envelope = 0.0f;
    holdCounter = 0;

    const int glide = (int) std::floor ((double) fs * rampSeconds);

    for (auto* s : { &inputGain, &outputGain, &threshold, &ratio, &knee, &clipLevel })
        s->reset (glide);

    for (auto& d : lookahead)
        d.setSize (lookaheadLineSize (fs, maxLookaheadMs));

    if (detectorCopy.getNumSamples() != detectorPieceLength)
        detectorCopy.setSize (2, detectorPieceLength);
}

int DynamicsProcessor::lookaheadLineSize (float rate, float largestLookaheadMs) noexcept
{
    if (! (rate > 0.0f))
        return 0;

    // The delay setParameters gives the lines, worked out the same way: a lookahead no
    // larger than the largest gives no more whole samples than this line holds.
    const auto most = (float) juce::jmax (0.0, (double) largestLookaheadMs * 0.001 * (double) rate);
    return (int) std::ceil (most) + 1;
}

void DynamicsProcessor::setMode (int newMode)
{
    mode = newMode;
    targetCurve = computeCurve (threshold.getTargetValue(), ratio.getTargetValue(), knee.getTargetValue(), current.limit);
    updateCurve();
}

void DynamicsProcessor::updateCurve()
{
    const float t = threshold.getNextValue();
    const float k = knee.getNextValue();
    const float r = current.limit ? ratio.getCurrentValue() : ratio.getNextValue();
    audioCurve = computeCurve (t, r, k, current.limit);
}

void DynamicsProcessor::setParameters (const Parameters& p)
{
    // The same settings with the lookahead lines already at their delay change nothing (the
    // delay in samples follows the rate, so a new rate applies them again).
    const double lookaheadSamples = juce::jmax (0.0, (double) p.lookaheadMs * 0.001 * (double) sampleRate);

    if (parametersSet && p == current && lookahead[0].getDelay() == (float) lookaheadSamples
          && lookahead[1].getDelay() == (float) lookaheadSamples)
        return;

    parametersSet = true;

    smoothingActive = true;
    threshold.setTargetValue (dynamicsDecibelsToGain (p.thresholdDb));
    inputGain.setTargetValue (dynamicsDecibelsToGain (p.inputGainDb));
    outputGain.setTargetValue (dynamicsDecibelsToGain (p.outputGainDb));
    ratio.setTargetValue (p.ratio);
    knee.setTargetValue (p.kneeDb);
    clipLevel.setTargetValue (dynamicsDecibelsToGain (p.clipThresholdDb));

    const bool limitChanged = p.limit != current.limit;
    const auto previousLimit = current.limit;
    current.attackMs = p.attackMs;
    current.holdMs = p.holdMs;
    current.releaseMs = p.releaseMs;
    computeTimes();
    current.limit = previousLimit;

    peakDetection = p.peak;

    for (auto& d : lookahead)
        d.setDelay ((float) lookaheadSamples);

    if (limitChanged)
    {
        current.limit = p.limit;
        updateCurve();
    }

    current = p;
    targetCurve = computeCurve (threshold.getTargetValue(), ratio.getTargetValue(), knee.getTargetValue(), current.limit);

    if (p.autoOutputGain)
    {
        const float g = (targetCurve.slope * (dynamicsDecibelsToGain (p.thresholdDb) - 1.0f) + 1.0f)
                          * outputGain.getTargetValue();

        if (g != outputGain.getTargetValue())
            outputGain.setTargetValue (g);
    }
}

bool DynamicsProcessor::anyGlideRunning() const noexcept
{
    // With limit on the ratio's glide waits (the curve does not use it), so it does not
    // keep the block on the per-sample path.
    return inputGain.isSmoothing() || outputGain.isSmoothing() || threshold.isSmoothing()
        || (ratio.isSmoothing() && ! current.limit) || knee.isSmoothing() || clipLevel.isSmoothing();
}

namespace
{
    float blockPeakDecibels (const juce::AudioBuffer<float>& b, int channels, int n) noexcept
    {
        float worst = -100.0f;

        for (int ch = 0; ch < channels; ++ch)
            worst = juce::jmax (worst, finitePeakDecibels (b, ch, n));

        return worst;
    }
}

/** The curves of the samples of a piece, one array per constant. */
struct DynamicsProcessor::CurvePiece
{
    alignas (16) float kneeBottom[glidingPieceLength], kneeTop[glidingPieceLength], logThreshold[glidingPieceLength],
                       kneeCentre[glidingPieceLength], slope[glidingPieceLength], kneeFactor[glidingPieceLength];

    void set (int i, const Curve& c) noexcept
    {
        kneeBottom[i] = c.kneeBottom; kneeTop[i] = c.kneeTop; logThreshold[i] = c.logThreshold;
        kneeCentre[i] = c.kneeCentre; slope[i] = c.slope; kneeFactor[i] = c.kneeFactor;
    }

    Curve get (int i) const noexcept
    {
        return { kneeBottom[i], kneeTop[i], logThreshold[i], kneeCentre[i], slope[i], kneeFactor[i] };
    }
};

void DynamicsProcessor::curvesOfPiece (const float* thresholds, const float* ratios, const float* knees, int n,
                                       CurvePiece& curves) const noexcept
{
   #if QUORVELLE_WIDE_KERNELS
    if (useWideKernels())
    {
        // Eight at a time; a last group of fewer goes through the same steps.
        for (int i = 0; i < n; i += 8)
        {
            const int lanes = juce::jmin (8, n - i);
            float t[8], r[8], k[8];

            for (int j = 0; j < 8; ++j)
            {
                const int from = i + juce::jmin (j, lanes - 1);
                t[j] = thresholds[from];
                r[j] = ratios[from];
                k[j] = knees[from];
            }

            alignas (32) float out[6][8];
            curvesOfEight (t, r, k, current.limit, mode, { out[0], out[1], out[2], out[3], out[4], out[5] });

            for (int j = 0; j < lanes; ++j)
                curves.set (i + j, { out[0][j], out[1][j], out[2][j], out[3][j], out[4][j], out[5][j] });
        }

        return;
    }
   #endif

    for (int i = 0; i < n; ++i)
        curves.set (i, computeCurve (thresholds[i], ratios[i], knees[i], current.limit));
}

void DynamicsProcessor::gainsOfCurves (const float* envelopes, const CurvePiece& curves, float* gains, int n) const noexcept
{
    int i = 0;

   #if defined (__SSE2__)
    for (; i + 4 <= n; i += 4)
    {
        const CurveLanes lanes (curves.kneeCentre + i, curves.kneeFactor + i, curves.kneeTop + i, curves.kneeBottom + i,
                                curves.logThreshold + i, curves.slope + i);
        _mm_storeu_ps (gains + i, curveGains (_mm_loadu_ps (envelopes + i), lanes, mode));
    }

    // The rest in lane 0 of the same form, so that a piece gives what single samples give.
    for (; i < n; ++i)
        gains[i] = _mm_cvtss_f32 (curveGains (_mm_set_ss (envelopes[i]), CurveLanes (curves.get (i)), mode));
   #endif

    for (; i < n; ++i)
        gains[i] = getGain (envelopes[i], curves.get (i));
}

namespace
{
    /** How far, relative to the larger of its ends (the envelope before the group and its
        last), a group's envelopes may lie from the straight line between those ends, for its
        gains to lie on theirs. Envelopes that keep so near the line lie between the ends
        widened by that much, which then bound the group for onAStraightPart: the ends
        alone tell whether the group is steady, without its smallest and largest envelope.
    */
    constexpr float straightness = 1.0e-4f;

    /** Whether a group whose envelopes (with the one before) lie from lo to hi, and near
        their straight line, may take its gains from the straight line: all silent, or
        within the steady ratio of each other and with neither end of the knee between
        them, where the curve bends. lo and hi are the group's ends widened by their
        straightness (a silent group's are 0).
    */
    inline bool onAStraightPart (float lo, float hi, float steadyRatio, const DynamicsProcessor::Curve& c) noexcept
    {
        if (hi == 0.0f)
            return true;

        return lo > 0.0f && hi <= lo * steadyRatio && ! (lo < c.kneeBottom && c.kneeBottom <= hi)
                 && ! (lo < c.kneeTop && c.kneeTop <= hi);
    }
}

#if QUORVELLE_WIDE_KERNELS
namespace
{
    // These take no fused multiply-adds (the target leaves them out): the straight lines of
    // the gains round their products and sums apart, as the baseline kernels do.

    __attribute__ ((target ("avx2"))) inline float highestLane (__m256 v) noexcept
    {
        __m128 m = _mm_max_ps (_mm256_castps256_ps128 (v), _mm256_extractf128_ps (v, 1));
        m = _mm_max_ps (m, _mm_shuffle_ps (m, m, _MM_SHUFFLE (1, 0, 3, 2)));
        return _mm_cvtss_f32 (_mm_max_ss (m, _mm_shuffle_ps (m, m, _MM_SHUFFLE (2, 3, 0, 1))));
    }

    /** Eight rows of eight lanes turned into eight columns: lane j of row i goes to lane i
        of row j.
    */
    __attribute__ ((target ("avx2"))) inline void transposeEight (__m256* r) noexcept
    {
        const __m256 a0 = _mm256_unpacklo_ps (r[0], r[1]), a1 = _mm256_unpackhi_ps (r[0], r[1]);
        const __m256 a2 = _mm256_unpacklo_ps (r[2], r[3]), a3 = _mm256_unpackhi_ps (r[2], r[3]);
        const __m256 a4 = _mm256_unpacklo_ps (r[4], r[5]), a5 = _mm256_unpackhi_ps (r[4], r[5]);
        const __m256 a6 = _mm256_unpacklo_ps (r[6], r[7]), a7 = _mm256_unpackhi_ps (r[6], r[7]);
        const __m256 b0 = _mm256_shuffle_ps (a0, a2, _MM_SHUFFLE (1, 0, 1, 0)), b1 = _mm256_shuffle_ps (a0, a2, _MM_SHUFFLE (3, 2, 3, 2));
        const __m256 b2 = _mm256_shuffle_ps (a1, a3, _MM_SHUFFLE (1, 0, 1, 0)), b3 = _mm256_shuffle_ps (a1, a3, _MM_SHUFFLE (3, 2, 3, 2));
        const __m256 b4 = _mm256_shuffle_ps (a4, a6, _MM_SHUFFLE (1, 0, 1, 0)), b5 = _mm256_shuffle_ps (a4, a6, _MM_SHUFFLE (3, 2, 3, 2));
        const __m256 b6 = _mm256_shuffle_ps (a5, a7, _MM_SHUFFLE (1, 0, 1, 0)), b7 = _mm256_shuffle_ps (a5, a7, _MM_SHUFFLE (3, 2, 3, 2));
        r[0] = _mm256_permute2f128_ps (b0, b4, 0x20); r[4] = _mm256_permute2f128_ps (b0, b4, 0x31);
        r[1] = _mm256_permute2f128_ps (b1, b5, 0x20); r[5] = _mm256_permute2f128_ps (b1, b5, 0x31);
        r[2] = _mm256_permute2f128_ps (b2, b6, 0x20); r[6] = _mm256_permute2f128_ps (b2, b6, 0x31);
        r[3] = _mm256_permute2f128_ps (b3, b7, 0x20); r[7] = _mm256_permute2f128_ps (b3, b7, 0x31);
    }

    /** Whether the n values (at least one) are all finite. */
    __attribute__ ((target ("avx2"))) inline bool allFinite (const float* p, int n) noexcept
    {
        __m256 notFinite = _mm256_setzero_ps();
        int i = 0;

        for (; i + 8 <= n; i += 8)
        {
            const __m256 v = _mm256_loadu_ps (p + i);
            notFinite = _mm256_or_ps (notFinite, _mm256_cmp_ps (_mm256_sub_ps (v, v), _mm256_setzero_ps(), _CMP_NEQ_UQ));
        }

        if (_mm256_movemask_ps (notFinite) != 0)
            return false;

        for (; i < n; ++i)
            if (! std::isfinite (p[i]))
                return false;

        return true;
    }

    /** steadyGains eight at a time: the same groups, the same tests and lines. A group's
        line starts from the envelope and the gain at the end of the group before, and
        that gain is the curve's own there whichever way the group before went, so the
        groups do not wait on each other: the tests of their ends go eight groups at once,
        one group a lane, and each group's envelopes are held against its line as they lie
        in memory, a group a register, with no turning into columns and no smallest and
        largest to find. Then each group that may not take the line is worked out in full.
    */
    __attribute__ ((target ("avx2")))
    bool steadyGainsEight (const float* e, float* gains, int n, const DynamicsProcessor::Curve& curve, int mode,
                           float steadyRatio, float& controlEnvelope, float& controlGain) noexcept
    {
        constexpr int L = 8, most = DynamicsProcessor::steadyPieceLength / L;
        static_assert (most <= 64, "one bit a group");
        const int groups = juce::jmin (most, n / L);
        const int padded = (groups + 7) & ~7;

        // The envelope and gain before each group: the control values, then each group's
        // last; the lanes past the groups repeat the last, which nothing reads.
        alignas (32) float before[most + 1], gainsBefore[most + 1];
        alignas (32) float envelopeSteps[most], allowed[most], gainSteps[most];
        before[0] = controlEnvelope;

        for (int g = 0; g < groups; ++g)
            before[g + 1] = e[g * L + L - 1];

        wideCurveGains (before + 1, gainsBefore + 1, groups, curve, mode);
        gainsBefore[0] = controlGain;
        std::fill (before + groups + 1, before + padded + 1, before[groups]);
        std::fill (gainsBefore + groups + 1, gainsBefore + padded + 1, gainsBefore[groups]);

        // A line between finite gains is finite: the ends tell for every group that takes
        // its line, the groups worked out in full for themselves.
        bool finite = allFinite (gainsBefore, padded + 1);

        const __m256 ratio = _mm256_set1_ps (steadyRatio), zero = _mm256_setzero_ps(), eighth = _mm256_set1_ps (1.0f / (float) L);
        const __m256 bottom = _mm256_set1_ps (curve.kneeBottom), top = _mm256_set1_ps (curve.kneeTop);
        const __m256 slack = _mm256_set1_ps (straightness);
        const __m256 signless = _mm256_castsi256_ps (_mm256_set1_epi32 (0x7fffffff));

        // Bit g: group g is worked out in full.
        unsigned long long inFull = 0;

        for (int g = 0; g < padded; g += 8)
        {
            const __m256 from = _mm256_loadu_ps (before + g), to = _mm256_loadu_ps (before + g + 1);
            const __m256 within = _mm256_mul_ps (slack, _mm256_max_ps (from, to));
            _mm256_store_ps (envelopeSteps + g, _mm256_mul_ps (_mm256_sub_ps (to, from), eighth));
            _mm256_store_ps (allowed + g, within);
            _mm256_store_ps (gainSteps + g, _mm256_mul_ps (_mm256_sub_ps (_mm256_loadu_ps (gainsBefore + g + 1),
                                                                          _mm256_loadu_ps (gainsBefore + g)), eighth));

            // onAStraightPart of the group's bounds, a group a lane.
            const __m256 lo = _mm256_sub_ps (_mm256_min_ps (from, to), within), hi = _mm256_add_ps (_mm256_max_ps (from, to), within);
            const __m256 bottomBetween = _mm256_and_ps (_mm256_cmp_ps (lo, bottom, _CMP_LT_OQ), _mm256_cmp_ps (bottom, hi, _CMP_LE_OQ));
            const __m256 topBetween = _mm256_and_ps (_mm256_cmp_ps (lo, top, _CMP_LT_OQ), _mm256_cmp_ps (top, hi, _CMP_LE_OQ));
            const __m256 steady = _mm256_andnot_ps (_mm256_or_ps (bottomBetween, topBetween),
                                                    _mm256_and_ps (_mm256_cmp_ps (lo, zero, _CMP_GT_OQ),
                                                                   _mm256_cmp_ps (hi, _mm256_mul_ps (lo, ratio), _CMP_LE_OQ)));
            const __m256 onAPart = _mm256_or_ps (_mm256_cmp_ps (hi, zero, _CMP_EQ_OQ), steady);
            inFull |= (unsigned long long) (unsigned) (_mm256_movemask_ps (onAPart) ^ 0xff) << g;
        }

        const __m256 counts = _mm256_setr_ps (1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f);

        for (int g = 0; g < groups; ++g)
        {
            const __m256 line = _mm256_add_ps (_mm256_broadcast_ss (before + g), _mm256_mul_ps (_mm256_broadcast_ss (envelopeSteps + g), counts));
            const __m256 apart = _mm256_and_ps (_mm256_sub_ps (_mm256_loadu_ps (e + g * L), line), signless);
            const int crooked = _mm256_movemask_ps (_mm256_cmp_ps (apart, _mm256_broadcast_ss (allowed + g), _CMP_GT_OQ));
            if (crooked != 0)
                inFull |= 1ull << g;

            // The last gain is the group's own, not the line's sum.
            const __m256 gainLine = _mm256_add_ps (_mm256_broadcast_ss (gainsBefore + g), _mm256_mul_ps (_mm256_broadcast_ss (gainSteps + g), counts));
            _mm256_storeu_ps (gains + g * L, _mm256_blend_ps (gainLine, _mm256_broadcast_ss (gainsBefore + g + 1), 0x80));
        }

        if (groups < 64)
            inFull &= (1ull << groups) - 1;

        for (; inFull != 0; inFull &= inFull - 1)
        {
            const int k = __builtin_ctzll (inFull);
            wideCurveGains (e + k * L, gains + k * L, L, curve, mode);
            finite = finite && allFinite (gains + k * L, L);
        }

        controlGain = gainsBefore[groups];
        controlEnvelope = before[groups];

        if (const int done = groups * L; done < n)
        {
            wideCurveGains (e + done, gains + done, n - done, curve, mode);
            finite = finite && allFinite (gains + done, n - done);
            controlGain = gains[n - 1];
            controlEnvelope = e[n - 1];
        }

        return finite;
    }

    /** The magnitudes of eight samples, those that are not finite as 0. */
    __attribute__ ((target ("avx2"))) inline __m256 finiteMagnitudes (const float* p) noexcept
    {
        const __m256 magnitude = _mm256_and_ps (_mm256_loadu_ps (p), _mm256_castsi256_ps (_mm256_set1_epi32 (0x7fffffff)));
        return _mm256_and_ps (magnitude, _mm256_cmp_ps (magnitude, _mm256_set1_ps (std::numeric_limits<float>::max()), _CMP_LE_OQ));
    }

    /** The levels of detectorLevels, eight at a time; gives how many it did. */
    __attribute__ ((target ("avx2")))
    int detectorLevelsEight (const float* d0, const float* d1, float* levels, int n, bool sum) noexcept
    {
        const int whole = n & ~7;

        if (d1 == nullptr)
            for (int i = 0; i < whole; i += 8)
                _mm256_storeu_ps (levels + i, finiteMagnitudes (d0 + i));
        else if (sum)
            for (int i = 0; i < whole; i += 8)
                _mm256_storeu_ps (levels + i, _mm256_mul_ps (_mm256_add_ps (finiteMagnitudes (d0 + i), finiteMagnitudes (d1 + i)),
                                                             _mm256_set1_ps (0.5f)));
        else
            for (int i = 0; i < whole; i += 8)
                _mm256_storeu_ps (levels + i, _mm256_max_ps (finiteMagnitudes (d0 + i), finiteMagnitudes (d1 + i)));

        return whole;
    }

    /** Samples through the input gain and the gain (each not finite as 0), not finite as
        0, then the hard clip when asked. The gain is finite and not below 0, so a sample
        the input gain leaves infinite or not a number stays so through it and goes out as
        the same 0 that the first test would give it: one test at the end does for both.
        An input gain of 1 leaves every sample as it is, where it counts.
    */
    template <bool hardClip, bool unityInput>
    __attribute__ ((target ("avx2"))) inline __m256 gainedLanes (__m256 x, __m256 inGain, __m256 gain) noexcept
    {
        const __m256 y = finiteLanes (_mm256_mul_ps (unityInput ? x : _mm256_mul_ps (x, inGain), gain));

        if constexpr (hardClip)
            return _mm256_min_ps (_mm256_max_ps (y, _mm256_set1_ps (-1.0f)), _mm256_set1_ps (1.0f));
        else
            return y;
    }

    /** The lanes below count, as a mask for the masked loads and stores. */
    __attribute__ ((target ("avx2"))) inline __m256i lanesBelow (int count) noexcept
    {
        return _mm256_cmpgt_epi32 (_mm256_set1_epi32 (count), _mm256_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7));
    }

    /** applyGainsEight's samples: one or two channels, with or without the hard clip; a
        last group of fewer than eight goes through the same steps with masked loads and
        stores, so that a block split anywhere gives what it gives whole. Gains known to be
        finite under an output gain of 1 are their own products with it, finite: they are
        taken as they are.
    */
    template <bool stereo, bool hardClip, bool unityInput, bool finiteUnityOutput>
    __attribute__ ((target ("avx2")))
    __m256 applyEachGroup (const float* left, const float* right, float* toLeft, float* toRight, const float* gains, int n,
                           __m256 inGain, __m256 outGain) noexcept
    {
        __m256 most = _mm256_setzero_ps();
        const int whole = n & ~7;

        for (int i = 0; i < whole; i += 8)
        {
            const __m256 gain = finiteUnityOutput ? _mm256_loadu_ps (gains + i)
                                                  : finiteLanes (_mm256_mul_ps (_mm256_loadu_ps (gains + i), outGain));
            most = _mm256_max_ps (most, gain);
            _mm256_storeu_ps (toLeft + i, gainedLanes<hardClip, unityInput> (_mm256_loadu_ps (left + i), inGain, gain));

            if constexpr (stereo)
                _mm256_storeu_ps (toRight + i, gainedLanes<hardClip, unityInput> (_mm256_loadu_ps (right + i), inGain, gain));
        }

        if (whole < n)
        {
            // The lanes past the samples load gains of 0, which raise no largest gain. The
            // results go out through an array: a masked store is slow on some processors.
            const int rest = n - whole;
            const __m256i lanes = lanesBelow (rest);
            const __m256 gain = finiteLanes (_mm256_mul_ps (_mm256_maskload_ps (gains + whole, lanes), outGain));
            most = _mm256_max_ps (most, gain);
            alignas (32) float out[8];
            _mm256_store_ps (out, gainedLanes<hardClip, unityInput> (_mm256_maskload_ps (left + whole, lanes), inGain, gain));
            std::copy (out, out + rest, toLeft + whole);

            if constexpr (stereo)
            {
                _mm256_store_ps (out, gainedLanes<hardClip, unityInput> (_mm256_maskload_ps (right + whole, lanes), inGain, gain));
                std::copy (out, out + rest, toRight + whole);
            }
        }

        return most;
    }

    /** The gains of applyGains eight at a time, without the soft clip's tanh; gives the
        largest gain.
    */
    __attribute__ ((target ("avx2")))
    float applyGainsEight (const float* left, const float* right, float* toLeft, float* toRight, const float* gains, int n,
                           float gIn, float gOut, bool hardClip, bool audioClear, bool gainsFinite) noexcept
    {
        const __m256 inGain = _mm256_set1_ps (gIn), outGain = _mm256_set1_ps (gOut);
        __m256 most = _mm256_setzero_ps();

        if (audioClear)
            for (int i = 0; i < n; i += 8)
                most = _mm256_max_ps (most, finiteLanes (_mm256_mul_ps (_mm256_maskload_ps (gains + i, lanesBelow (n - i)), outGain)));
        else
        {
            using Apply = __m256 (*) (const float*, const float*, float*, float*, const float*, int, __m256, __m256) noexcept;
            static constexpr Apply forms[2][2][2][2] =
            {
                { { { applyEachGroup<false, false, false, false>, applyEachGroup<false, false, false, true> },
                    { applyEachGroup<false, false, true, false>, applyEachGroup<false, false, true, true> } },
                  { { applyEachGroup<false, true, false, false>, applyEachGroup<false, true, false, true> },
                    { applyEachGroup<false, true, true, false>, applyEachGroup<false, true, true, true> } } },
                { { { applyEachGroup<true, false, false, false>, applyEachGroup<true, false, false, true> },
                    { applyEachGroup<true, false, true, false>, applyEachGroup<true, false, true, true> } },
                  { { applyEachGroup<true, true, false, false>, applyEachGroup<true, true, false, true> },
                    { applyEachGroup<true, true, true, false>, applyEachGroup<true, true, true, true> } } }
            };

            most = forms[right != nullptr][hardClip][gIn == 1.0f][gainsFinite && gOut == 1.0f] (left, right, toLeft, toRight, gains, n,
                                                                                                 inGain, outGain);
        }

        return highestLane (most);
    }
}
#endif

bool DynamicsProcessor::steadyGains (const float* e, float* gains, int n) noexcept
{
    constexpr float steadyRatio = 1.0057f;   // ln (1.0057) x 8.686 = 0.049 dB

   #if QUORVELLE_WIDE_KERNELS
    if (useWideKernels() && n <= steadyPieceLength)
        return steadyGainsEight (e, gains, n, audioCurve, mode, steadyRatio, controlEnvelope, controlGain);
   #endif

    constexpr int L = gainGroupLength;
    const int groups = n / L;

    // The last gain of every group, four at a time.
    alignas (16) float ends[steadyPieceLength / L] = {}, endGains[steadyPieceLength / L] = {};

    for (int g = 0; g < groups; ++g)
        ends[g] = e[g * L + L - 1];

    getGains (ends, endGains, groups, audioCurve);

    for (int g = 0; g < groups; ++g)
    {
        const float* eg = e + g * L;
        float* gg = gains + g * L;
        const float last = eg[L - 1];
        const float within = straightness * juce::jmax (controlEnvelope, last);
        const float envelopeStep = (last - controlEnvelope) * (1.0f / (float) L);
        bool straight = true;

        for (int i = 0; i < L; ++i)
            straight = straight && std::abs (eg[i] - (controlEnvelope + envelopeStep * (float) (i + 1))) <= within;

        // All silent gives one gain all along; a level of 0 among others has no ratio.
        if (straight && onAStraightPart (juce::jmin (controlEnvelope, last) - within, juce::jmax (controlEnvelope, last) + within,
                                         steadyRatio, audioCurve))
        {
            const float step = (endGains[g] - controlGain) * (1.0f / (float) L);

           #if defined (__SSE2__)
            // The same sums lane by lane: the start plus the step times 1 to 8.
            static_assert (L == 8);
            const __m128 start = _mm_set1_ps (controlGain), steps = _mm_set1_ps (step);
            _mm_storeu_ps (gg, _mm_add_ps (start, _mm_mul_ps (steps, _mm_setr_ps (1.0f, 2.0f, 3.0f, 4.0f))));
            _mm_storeu_ps (gg + 4, _mm_add_ps (start, _mm_mul_ps (steps, _mm_setr_ps (5.0f, 6.0f, 7.0f, 8.0f))));
           #else
            for (int i = 0; i < L - 1; ++i)
                gg[i] = controlGain + step * (float) (i + 1);
           #endif

            gg[L - 1] = endGains[g];
        }
        else
        {
            getGains (eg, gg, L, audioCurve);
        }

        controlGain = gg[L - 1];
        controlEnvelope = eg[L - 1];
    }

    if (const int rest = n - groups * L; rest > 0)
    {
        getGains (e + groups * L, gains + groups * L, rest, audioCurve);
        controlGain = gains[n - 1];
        controlEnvelope = e[n - 1];
    }

    // The baseline kernels test every gain as they apply it.
    return false;
}

void DynamicsProcessor::detectorLevels (const float* d0, const float* d1, float* levels, int n) const noexcept
{
    int i = 0;

   #if QUORVELLE_WIDE_KERNELS
    if (useWideKernels())
        i = detectorLevelsEight (d0, d1, levels, n, current.sum);
   #endif

   #if defined (__SSE2__)
    const __m128 signless = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    const __m128 largest = _mm_set1_ps (std::numeric_limits<float>::max());

    auto finiteMagnitude = [&] (const float* p) noexcept
    {
        const __m128 a = _mm_and_ps (_mm_loadu_ps (p), signless);
        return _mm_and_ps (a, _mm_cmple_ps (a, largest));
    };

    for (; i + 4 <= n; i += 4)
    {
        const __m128 a = finiteMagnitude (d0 + i);
        const __m128 b = d1 != nullptr ? finiteMagnitude (d1 + i) : _mm_setzero_ps();
        const __m128 x = current.sum ? (d1 != nullptr ? _mm_mul_ps (_mm_add_ps (a, b), _mm_set1_ps (0.5f)) : a)
                                     : _mm_max_ps (a, b);
        _mm_storeu_ps (levels + i, x);
    }
   #endif

    for (; i < n; ++i)
    {
        float a = std::abs (d0[i]);
        float b = d1 != nullptr ? std::abs (d1[i]) : 0.0f;

        if (! std::isfinite (a))  a = 0.0f;
        if (! std::isfinite (b))  b = 0.0f;

        levels[i] = current.sum ? (d1 != nullptr ? (a + b) * 0.5f : a) : juce::jmax (a, b);
    }
}

float DynamicsProcessor::applyGains (const float* left, const float* right, float* toLeft, float* toRight, const float* gains,
                                     int n, float gIn, float gOut, float c, bool audioClear, bool gainsFinite) const noexcept
{
    float maxGain = 0.0f;
    int i = 0;

   #if defined (__SSE2__)
    // At a clip level of 1 the soft clip is the hard clip alone: the tanh share is 0 times
    // the tanh, which adds a zero of the sample's own sign.
    const bool hardClipOnly = current.softClip && c == 1.0f;

   #if QUORVELLE_WIDE_KERNELS
    if ((! current.softClip || hardClipOnly) && useWideKernels())
        return applyGainsEight (left, right, toLeft, toRight, gains, n, gIn, gOut, hardClipOnly, audioClear, gainsFinite);
    else if (useWideKernels())
        return applyGainsOfEight (left, right, toLeft, toRight, gains, n, &gIn, &gOut, &c, false, true, audioClear);
    else
   #endif
    if (! current.softClip || hardClipOnly)
    {
        const __m128 signless = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
        const __m128 largest = _mm_set1_ps (std::numeric_limits<float>::max());
        const __m128 inGain = _mm_set1_ps (gIn), outGain = _mm_set1_ps (gOut);
        auto finite = [&] (__m128 v) noexcept { return _mm_and_ps (v, _mm_cmple_ps (_mm_and_ps (v, signless), largest)); };
        __m128 most = _mm_setzero_ps();

        for (; i + 4 <= n; i += 4)
        {
            const __m128 gain = finite (_mm_mul_ps (_mm_loadu_ps (gains + i), outGain));
            most = _mm_max_ps (most, gain);

            if (! audioClear)
            {
                auto apply = [&] (const float* from, float* to) noexcept
                {
                    __m128 x = finite (_mm_mul_ps (finite (_mm_mul_ps (_mm_loadu_ps (from), inGain)), gain));

                    if (hardClipOnly)
                        x = _mm_min_ps (_mm_max_ps (x, _mm_set1_ps (-1.0f)), _mm_set1_ps (1.0f));

                    _mm_storeu_ps (to, x);
                };

                apply (left + i, toLeft + i);

                if (right != nullptr)
                    apply (right + i, toRight + i);
            }
        }

        alignas (16) float lanes[4];
        _mm_store_ps (lanes, most);
        maxGain = juce::jmax (lanes[0], lanes[1], lanes[2], lanes[3]);
    }
   #endif

    for (; i < n; ++i)
    {
        float gain = gains[i] * gOut;

        if (! std::isfinite (gain))
            gain = 0.0f;

        float l = left[i] * gIn;
        float r = right != nullptr ? right[i] * gIn : 0.0f;

        if (! std::isfinite (l))  l = 0.0f;
        if (! std::isfinite (r))  r = 0.0f;

        l *= gain;
        r *= gain;

        if (! std::isfinite (l))  l = 0.0f;
        if (! std::isfinite (r))  r = 0.0f;

        if (current.softClip)
        {
            l = softClipSample (l, c);
            r = softClipSample (r, c);
        }

        if (! audioClear)
        {
            toLeft[i] = l;

            if (right != nullptr)
                toRight[i] = r;
        }

        maxGain = juce::jmax (maxGain, gain);
    }

    return maxGain;
}

namespace
{
    /** The state the envelope carries from sample to sample, in locals while a piece runs. */
    struct EnvelopeState
    {
        float rms, envelope;
        int hold;
    };

    /** One sample into the mean square of RMS detection (restarted at 1 should it stop
        being finite); gives its root, the level the envelope follows.
    */
    forcedinline float stepMeanSquare (float& rms, float x, float rmsCoefficient) noexcept
    {
        rms += (x * x - rms) * rmsCoefficient;

        if (! std::isfinite (rms))
            rms = 1.0f;

        return std::sqrt (rms);
    }

    /** One level into the envelope. */
    forcedinline void stepEnvelope (EnvelopeState& s, float x, float attack, float release, int holdSamples) noexcept
    {
        // Attack above the envelope, else hold, else release; chosen without a branch, as
        // the level crosses the envelope at random.
        const bool rising = x > s.envelope;
        const bool holding = ! rising && s.hold > 0;
        const float next = x + (s.envelope - x) * (rising ? attack : release);
        float e = holding ? s.envelope : next;
        s.hold = rising ? holdSamples : juce::jmax (0, s.hold - 1);

        if (e > -1.0e-8f && e < 1.0e-8f)
            e = 0.0f;

        s.envelope = juce::jlimit (0.0f, 1.0f, e);
    }
}

#if QUORVELLE_WIDE_KERNELS
namespace
{
    using Pole = DynamicsProcessor::EnvelopePole;

    /** The most levels the wide envelope takes at once, in its scratch arrays. The
        branches of a piece's groups are guessed from the envelope before the piece, so the
        piece is short: the guesses stay near the envelope they are checked against.
    */
    constexpr int wideEnvelopePiece = 64;

    // Lanes move within either half of eight at the cost of an addition, but from one half
    // to the other at several times that: the running sums below move lanes within the
    // halves, and cross between them once.

    /** Each half's lanes moved up by 1 or 2 places, 0 coming in at the bottom. */
    template <int places>
    __attribute__ ((target ("avx2,fma"))) inline __m256 upInHalves (__m256 v) noexcept
    {
        return _mm256_castsi256_ps (_mm256_slli_si256 (_mm256_castps_si256 (v), 4 * places));
    }

    /** Each half's lanes moved up by 1 or 2 places, 1 coming in at the bottom. */
    template <int places>
    __attribute__ ((target ("avx2,fma"))) inline __m256 upInHalvesAfterOnes (__m256 v) noexcept
    {
        return _mm256_castsi256_ps (_mm256_alignr_epi8 (_mm256_castps_si256 (v), _mm256_castps_si256 (_mm256_set1_ps (1.0f)),
                                                        16 - 4 * places));
    }

    /** The top lane of the first half in every lane of the second; 0 in the first. */
    __attribute__ ((target ("avx2,fma"))) inline __m256 firstHalfsTop (__m256 v) noexcept
    {
        const __m256 top = _mm256_permute_ps (v, _MM_SHUFFLE (3, 3, 3, 3));
        return _mm256_permute2f128_ps (top, top, 0x08);
    }

    /** The lanes moved up by one place, lane 0 of first coming in at the bottom. */
    __attribute__ ((target ("avx2,fma"))) inline __m256 upByOne (__m256 v, __m256 first) noexcept
    {
        const __m256 below = _mm256_permute2f128_ps (first, v, 0x20);
        return _mm256_castsi256_ps (_mm256_alignr_epi8 (_mm256_castps_si256 (v), _mm256_castps_si256 (below), 12));
    }

    /** The inputs' share of the recurrence from a start of 0: the running sum of g x[j]
        with the powers of k, in three steps. It does not wait for the start.
    */
    __attribute__ ((target ("avx2,fma"))) inline __m256 inputsShare (__m256 x, const Pole& p) noexcept
    {
        __m256 u = _mm256_mul_ps (x, _mm256_set1_ps (p.g));
        u = _mm256_fmadd_ps (upInHalves<1> (u), _mm256_set1_ps (p.steps[0]), u);
        u = _mm256_fmadd_ps (upInHalves<2> (u), _mm256_set1_ps (p.steps[1]), u);
        return _mm256_fmadd_ps (firstHalfsTop (u), _mm256_loadu_ps (p.carry), u);
    }

    /** The recurrence from the start: start + (share - start m[j]). The difference is small
        next to the start where the inputs are near it, so a steady input is held as the
        single steps hold it; and the start is waited for by two steps only.
    */
    __attribute__ ((target ("avx2,fma"))) inline __m256 fromStart (__m256 share, __m256 kept, __m256 start) noexcept
    {
        return _mm256_add_ps (start, _mm256_fnmadd_ps (kept, start, share));
    }

    /** The top lane in every lane of four. */
    __attribute__ ((target ("avx2,fma"))) inline __m128 topLanes (__m256 v) noexcept
    {
        return _mm_permute_ps (_mm256_extractf128_ps (v, 1), _MM_SHUFFLE (3, 3, 3, 3));
    }

    /** fromStart of the top lane alone, in lane 0 of four (the start's lane 0, the other
        lanes carrying nothing): the same two roundings, so the same value. The next group
        starts from it without waiting for a lane to move, nor for it to pass through a
        float.
    */
    __attribute__ ((target ("avx2,fma"))) inline __m128 topFromStart (__m256 share, __m128 keptTop, __m128 start) noexcept
    {
        return _mm_add_ss (start, _mm_fnmadd_ss (keptTop, start, topLanes (share)));
    }

    /** topFromStart of a float. */
    __attribute__ ((target ("avx2,fma"))) inline float topFromStart (__m256 share, __m256 kept, float start) noexcept
    {
        return _mm_cvtss_f32 (topFromStart (share, topLanes (kept), _mm_set_ss (start)));
    }

    /** The square roots of eight mean squares, not below 0, 0 for a mean square below the
        smallest normal number. The processor's own root, correctly rounded: it is one
        operation where the reciprocal root's estimate and a Newton step take five, and its
        unit works beside the multiplications and additions.
    */
    __attribute__ ((target ("avx2,fma"))) inline __m256 rootsOf (__m256 squares) noexcept
    {
        return _mm256_and_ps (_mm256_sqrt_ps (squares), _mm256_cmp_ps (squares, _mm256_set1_ps (std::numeric_limits<float>::min()), _CMP_GE_OQ));
    }

    /** The two running sums of the envelope's recurrence over eight samples. */
    struct Shares
    {
        __m256 share, kept;
    };

    /** The envelope's recurrence over eight samples from a start e0, each sample with its
        own coefficient c[j] (the attack or the release) and g[j] = 1 - c[j],
        is e[j] = e0 + (share[j] - kept[j] e0): share[j] = c[j] share[j-1] + g[j] x[j] is the
        inputs' share from a start of 0, and kept[j] = c[j] kept[j-1] + g[j] the part of the
        start given up, 1 less the product of the coefficients, summed without taking the
        product from 1 so that it keeps its digits with coefficients near 1. Both go in three
        steps, carried through the products of the coefficients between: over one and two
        lanes within the halves, then from the top of the first half into the second.
    */
    __attribute__ ((target ("avx2,fma"))) inline Shares sharesOf (__m256 x, __m256 c, __m256 g) noexcept
    {
        __m256 share = _mm256_mul_ps (g, x), kept = g, product = c;

        share = _mm256_fmadd_ps (product, upInHalves<1> (share), share);
        kept = _mm256_fmadd_ps (product, upInHalves<1> (kept), kept);
        product = _mm256_mul_ps (product, upInHalvesAfterOnes<1> (product));

        share = _mm256_fmadd_ps (product, upInHalves<2> (share), share);
        kept = _mm256_fmadd_ps (product, upInHalves<2> (kept), kept);
        product = _mm256_mul_ps (product, upInHalvesAfterOnes<2> (product));

        share = _mm256_fmadd_ps (product, firstHalfsTop (share), share);
        kept = _mm256_fmadd_ps (product, firstHalfsTop (kept), kept);
        return { share, kept };
    }

    /** sharesOf for eight samples that all take one branch: the products of the
        coefficients between the lanes and the start's share given up are the same for
        every such group, so they are worked out once; the inputs' share takes the same
        steps as in sharesOf, so it gives the same sums.
    */
    struct OneBranch
    {
        __attribute__ ((target ("avx2,fma"))) explicit OneBranch (float coefficient) noexcept
            : keep (_mm256_set1_ps (coefficient)), gain (_mm256_set1_ps (1.0f - coefficient))
        {
            second = _mm256_mul_ps (keep, upInHalvesAfterOnes<1> (keep));
            third = _mm256_mul_ps (second, upInHalvesAfterOnes<2> (second));
            kept = sharesOf (gain, keep, gain).kept;
        }

        __attribute__ ((target ("avx2,fma"))) Shares shares (__m256 x) const noexcept
        {
            __m256 share = _mm256_mul_ps (gain, x);
            share = _mm256_fmadd_ps (keep, upInHalves<1> (share), share);
            share = _mm256_fmadd_ps (second, upInHalves<2> (share), share);
            share = _mm256_fmadd_ps (third, firstHalfsTop (share), share);
            return { share, kept };
        }

        __m256 keep, gain, second, third, kept;
    };

    /** The coefficients of the envelope's branches, in every lane. */
    struct Branches
    {
        __attribute__ ((target ("avx2,fma"))) Branches (float attack, float release) noexcept
            : attackKeep (_mm256_set1_ps (attack)), releaseKeep (_mm256_set1_ps (release)),
              attackGain (_mm256_set1_ps (1.0f - attack)), releaseGain (_mm256_set1_ps (1.0f - release)),
              attacks (attack), releases (release)
        {
        }

        /** The sums of eight levels that attack where rises is set (risen its lanes' bits)
            and release elsewhere.
        */
        __attribute__ ((target ("avx2,fma"))) Shares shares (__m256 x, __m256 rises, int risen) const noexcept
        {
            if (risen == 0xff)
                return attacks.shares (x);

            if (risen == 0)
                return releases.shares (x);

            return sharesOf (x, _mm256_blendv_ps (releaseKeep, attackKeep, rises), _mm256_blendv_ps (releaseGain, attackGain, rises));
        }

        __m256 attackKeep, releaseKeep, attackGain, releaseGain;
        OneBranch attacks, releases;
    };

    /** The branches of a piece's groups of eight guessed from the envelope before the
        piece, and their sums (the first pass of followLevels).
    */
    struct Guesses
    {
        /** Guesses the branches of the group of eight levels x starting at i. */
        __attribute__ ((target ("avx2,fma"))) void guess (int i, __m256 x, __m256 guessedFrom, const Branches& branches) noexcept
        {
            const __m256 rises = _mm256_cmp_ps (x, guessedFrom, _CMP_GT_OQ);
            const int risen = _mm256_movemask_ps (rises);
            const auto s = branches.shares (x, rises, risen);
            _mm256_store_ps (shares + i, s.share);
            _mm256_store_ps (kepts + i, s.kept);
            risens[i / 8] = risen;
        }

        alignas (32) float shares[wideEnvelopePiece], kepts[wideEnvelopePiece];
        int risens[wideEnvelopePiece / 8];
    };

    /** The roots of the levels' mean squares (RMS detection), eight at a time as running
        sums, then sample by sample; n is at most wideEnvelopePiece. Each group's inputs'
        share, its mean squares from the group before (the chain from group to group waits
        on two steps a group only) and their roots go in one loop, together with the
        branches of the envelope guessed from the roots when asked (guesses not nullptr):
        the work of a group does not wait on the chain, so it fills the chain's steps.
        False, with the mean square left alone, when a mean square would not be finite: the
        caller then takes the samples one by one.
    */
    __attribute__ ((target ("avx2,fma")))
    bool rootMeanSquares (float& rms, const float* levels, float* roots, int n, float rmsCoefficient, const Pole& p,
                          float envelopeBefore, const Branches& branches, Guesses* guesses) noexcept
    {
        const __m256 largest = _mm256_set1_ps (std::numeric_limits<float>::max()), kept = _mm256_loadu_ps (p.kept);
        const __m256 guessedFrom = _mm256_set1_ps (envelopeBefore);
        const int whole = n & ~7;
        const __m128 keptTop = topLanes (kept);
        __m256 wrong = _mm256_setzero_ps();
        __m128 chain = _mm_set_ss (rms);

        for (int i = 0; i < whole; i += 8)
        {
            const __m256 x = _mm256_loadu_ps (levels + i);
            const __m256 share = inputsShare (_mm256_mul_ps (x, x), p);
            const __m256 squares = fromStart (share, kept, _mm256_broadcastss_ps (chain));
            chain = topFromStart (share, keptTop, chain);
            wrong = _mm256_or_ps (wrong, _mm256_cmp_ps (squares, largest, _CMP_NLE_UQ));
            const __m256 root = rootsOf (squares);
            _mm256_storeu_ps (roots + i, root);

            if (guesses != nullptr)
                guesses->guess (i, root, guessedFrom, branches);
        }

        if (_mm256_movemask_ps (wrong) != 0)
            return false;

        float m = _mm_cvtss_f32 (chain);

        for (int i = whole; i < n; ++i)
            roots[i] = stepMeanSquare (m, levels[i], rmsCoefficient);

        rms = m;
        return true;
    }

    /** The envelope of up to wideEnvelopePiece levels, without hold, eight at a time, from
        the guesses of their branches (Guesses). Each sample attacks when its level is above
        the envelope before it, else releases. Group by group, the envelope from the guessed
        sums is checked against the guess (a step that waits on two steps of the group
        before only). A wrong guess is replaced by the branches the envelope shows and the
        sums taken again: the lanes up to the first wrong one are right, as each depends
        only on those before it, so every pass puts one more lane right at least. A group
        whose envelope would leave 0 to 1 or come near 0 keeps its lanes before the first
        such sample and goes sample by sample from there. The sums round apart from the
        single steps by about 1e-5, which moves the envelope by as little; where a hold may
        keep the envelope, such a difference at a change of branch could start a whole hold
        apart, so there only groups without a change take the sums (followLevelsWithHold).
    */
    __attribute__ ((target ("avx2,fma")))
    void followGuessedLevels (EnvelopeState& state, const float* levels, float* envelopes, int n, float attack, float release,
                              const Branches& branches, const Guesses& guesses) noexcept
    {
        const __m256 one = _mm256_set1_ps (1.0f), least = _mm256_set1_ps (1.0e-8f), zero = _mm256_setzero_ps();
        const int whole = n & ~7;
        EnvelopeState s = state;
        __m128 chain = _mm_set_ss (s.envelope);

        for (int i = 0; i < whole; i += 8)
        {
            const __m256 x = _mm256_loadu_ps (levels + i), start = _mm256_broadcastss_ps (chain);
            Shares sums { _mm256_load_ps (guesses.shares + i), _mm256_load_ps (guesses.kepts + i) };
            int rising = guesses.risens[i / 8];
            __m256 e;

            for (;;)
            {
                e = fromStart (sums.share, sums.kept, start);
                const __m256 rises = _mm256_cmp_ps (x, upByOne (e, start), _CMP_GT_OQ);
                const int risen = _mm256_movemask_ps (rises);

                if (risen == rising)
                    break;

                rising = risen;
                sums = branches.shares (x, rises, risen);
            }

            const __m256 inRange = _mm256_and_ps (_mm256_cmp_ps (e, one, _CMP_LE_OQ),
                                                  _mm256_or_ps (_mm256_cmp_ps (e, least, _CMP_GE_OQ),
                                                                _mm256_cmp_ps (e, zero, _CMP_EQ_OQ)));
            const int outOfRange = _mm256_movemask_ps (inRange) ^ 0xff;

            if (outOfRange == 0)
            {
                _mm256_storeu_ps (envelopes + i, e);
                chain = topFromStart (sums.share, topLanes (sums.kept), chain);
                continue;
            }

            // The lanes before the first that fails are kept; the rest of the group goes
            // sample by sample.
            s.envelope = _mm_cvtss_f32 (chain);
            const int taken = __builtin_ctz ((unsigned) outOfRange);
            alignas (32) float lanes[8];
            _mm256_store_ps (lanes, e);

            for (int j = 0; j < taken; ++j)
                envelopes[i + j] = lanes[j];

            if (taken > 0)
                s.envelope = lanes[taken - 1];

            for (int j = taken; j < 8; ++j)
            {
                stepEnvelope (s, levels[i + j], attack, release, 0);
                envelopes[i + j] = s.envelope;
            }

            chain = _mm_set_ss (s.envelope);
        }

        s.envelope = _mm_cvtss_f32 (chain);

        for (int i = whole; i < n; ++i)
        {
            stepEnvelope (s, levels[i], attack, release, 0);
            envelopes[i] = s.envelope;
        }

        state = s;
    }

    /** The envelope of up to wideEnvelopePiece levels, without hold, eight at a time: the
        branches guessed from the envelope before the levels, then followGuessedLevels.
    */
    __attribute__ ((target ("avx2,fma")))
    void followLevels (EnvelopeState& state, const float* levels, float* envelopes, int n, float attack, float release,
                       const Branches& branches) noexcept
    {
        Guesses guesses;
        const __m256 guessedFrom = _mm256_set1_ps (state.envelope);

        for (int i = 0; i + 8 <= n; i += 8)
            guesses.guess (i, _mm256_loadu_ps (levels + i), guessedFrom, branches);

        followGuessedLevels (state, levels, envelopes, n, attack, release, branches, guesses);
    }

    /** The envelope of up to wideEnvelopePiece levels while a hold may keep it: a group of
        eight that all attack, or all release with no hold running, goes as running sums
        with one branch; any other group, sample by sample.
    */
    __attribute__ ((target ("avx2,fma")))
    void followLevelsWithHold (EnvelopeState& s, const float* levels, float* envelopes, int n, float attack, float release,
                               int holdSamples, const Branches& branches) noexcept
    {
        const __m256 one = _mm256_set1_ps (1.0f), least = _mm256_set1_ps (1.0e-8f), zero = _mm256_setzero_ps();
        int i = 0;

        for (; i + 8 <= n; i += 8)
        {
            const bool attackRun = levels[i] > s.envelope;

            if (attackRun || s.hold <= 0)
            {
                const __m256 x = _mm256_loadu_ps (levels + i), start = _mm256_set1_ps (s.envelope);
                const auto sums = attackRun ? branches.attacks.shares (x) : branches.releases.shares (x);
                const __m256 e = fromStart (sums.share, sums.kept, start);
                const int risen = _mm256_movemask_ps (_mm256_cmp_ps (x, upByOne (e, start), _CMP_GT_OQ));
                const __m256 inRange = _mm256_and_ps (_mm256_cmp_ps (e, one, _CMP_LE_OQ),
                                                      _mm256_or_ps (_mm256_cmp_ps (e, least, _CMP_GE_OQ),
                                                                    _mm256_cmp_ps (e, zero, _CMP_EQ_OQ)));

                if (risen == (attackRun ? 0xff : 0) && _mm256_movemask_ps (inRange) == 0xff)
                {
                    _mm256_storeu_ps (envelopes + i, e);
                    s.envelope = topFromStart (sums.share, sums.kept, s.envelope);
                    s.hold = attackRun ? holdSamples : 0;
                    continue;
                }
            }

            for (int j = i; j < i + 8; ++j)
            {
                stepEnvelope (s, levels[j], attack, release, holdSamples);
                envelopes[j] = s.envelope;
            }
        }

        for (; i < n; ++i)
        {
            stepEnvelope (s, levels[i], attack, release, holdSamples);
            envelopes[i] = s.envelope;
        }
    }

    /** followInGroupLanes takes up to four blocks of eight groups of eight at once, so that
        four independent chains hide each other's latency.
    */
    constexpr int laneBlocks = 4, laneBlockLength = 64;

    /** Each lane's running sum over the lanes up to it: lane l gets z[l] + m[l] z[l-1] +
        m[l] m[l-1] z[l-2] + ..., and in products m[0] m[1] ... m[l]. Three steps, as in
        sharesOf: over one and two lanes within the halves, then from the first half into
        the second.
    */
    struct LaneSums
    {
        __m256 sums, products;
    };

    __attribute__ ((target ("avx2,fma"))) inline LaneSums sumAcrossLanes (__m256 z, __m256 m) noexcept
    {
        __m256 u = _mm256_fmadd_ps (m, upInHalves<1> (z), z), p = _mm256_mul_ps (m, upInHalvesAfterOnes<1> (m));
        u = _mm256_fmadd_ps (p, upInHalves<2> (u), u);
        p = _mm256_mul_ps (p, upInHalvesAfterOnes<2> (p));
        u = _mm256_fmadd_ps (p, firstHalfsTop (u), u);
        p = _mm256_mul_ps (p, _mm256_blend_ps (_mm256_set1_ps (1.0f), firstHalfsTop (p), 0xf0));
        return { u, p };
    }

    /** The mean square and envelope of whole blocks of 64 levels (up to laneBlocks of
        them), without hold, with the groups of eight as the lanes: each block's eight
        groups are turned into columns, so that lane l of column t holds sample t of group
        l, and every lane runs its own group sample by sample. Nothing waits on a branch
        decision: a sample's branch goes into a blend of the coefficients, and the blocks'
        chains go side by side.

        The mean square is linear in its start: each lane runs from 0, and the starts are
        then summed across the lanes (a start's share after j + 1 samples is k^(j+1)).

        The envelope is linear in its start as long as its branches stay the same: each
        lane runs from a guess of its start, keeping the product of its coefficients, and
        the true starts are summed across the lanes as if the branches held. Then every
        sample's branch is checked against the envelope before it (the guess's, moved by the
        start's error times the product so far). Should one differ, or a guess lie so far
        from its start that the guess's rounding would show, the lanes run again from the
        starts just found, which are off only by where a branch differed: a second run
        seldom misses. The first guess is the envelope before the levels, which moves
        little over 256 samples at the usual attacks.

        Gives false, with the state and the levels left alone, should a level's square not
        be finite, an envelope leave 0 to 1 (or come near 0), or three runs still miss a
        branch: the caller then takes the levels another way. Otherwise each level is
        replaced by its envelope.
    */
    template <int blocks>
    __attribute__ ((target ("avx2,fma")))
    bool followInGroupLanes (EnvelopeState& state, float* levels, bool peak, float rmsCoefficient, float attack, float release) noexcept
    {
        constexpr int T = 8, runs = 3;
        __m256 y[blocks][T], e[blocks][T], kept[blocks][T];
        __m256 most = _mm256_setzero_ps();

       #pragma GCC unroll 4
        for (int b = 0; b < blocks; ++b)
        {
           #pragma GCC unroll 8
            for (int l = 0; l < T; ++l)
                y[b][l] = _mm256_loadu_ps (levels + b * laneBlockLength + l * T);

            transposeEight (y[b]);

           #pragma GCC unroll 8
            for (int t = 0; t < T; ++t)
                most = _mm256_max_ps (most, y[b][t]);
        }

        float rms = state.rms;

        if (! peak)
        {
            // The levels are finite and not below 0; their squares stay finite below 1e18,
            // and so does every mean square, which lies between them and the start.
            if (_mm256_movemask_ps (_mm256_cmp_ps (most, _mm256_set1_ps (1.0e18f), _CMP_GT_OQ)) != 0 || ! std::isfinite (rms))
                return false;

            const float k = 1.0f - rmsCoefficient;
            const __m256 g = _mm256_set1_ps (rmsCoefficient), keep = _mm256_set1_ps (k);
            float powers[T];
            float power = 1.0f;

            for (int t = 0; t < T; ++t)
                powers[t] = power *= k;

            const __m256 groupKeep = _mm256_set1_ps (powers[T - 1]);

           #pragma GCC unroll 4
            for (int b = 0; b < blocks; ++b)
            {
                __m256 m = _mm256_setzero_ps();

               #pragma GCC unroll 8
                for (int t = 0; t < T; ++t)
                {
                    m = _mm256_fmadd_ps (m, keep, _mm256_mul_ps (_mm256_mul_ps (y[b][t], g), y[b][t]));
                    e[b][t] = m;
                }

                // Each group's start from the start before the block.
                const auto across = sumAcrossLanes (m, groupKeep);
                const __m256 before = _mm256_set1_ps (rms);
                const __m256 ends = _mm256_fmadd_ps (across.products, before, across.sums);
                const __m256 starts = upByOne (ends, before);
                rms = _mm_cvtss_f32 (topLanes (ends));

               #pragma GCC unroll 8
                for (int t = 0; t < T; ++t)
                    y[b][t] = rootsOf (_mm256_fmadd_ps (_mm256_set1_ps (powers[t]), starts, e[b][t]));
            }
        }

        // The envelope is a blend of the level and the envelope before it, so it stays
        // between its start and the levels: with those well inside 1e-8 to 1, no sample
        // needs the range checked.
        __m256 lowest = _mm256_set1_ps (state.envelope), highest = lowest;

       #pragma GCC unroll 4
        for (int b = 0; b < blocks; ++b)
           #pragma GCC unroll 8
            for (int t = 0; t < T; ++t)
            {
                lowest = _mm256_min_ps (lowest, y[b][t]);
                highest = _mm256_max_ps (highest, y[b][t]);
            }

        const bool checkRange = _mm256_movemask_ps (_mm256_or_ps (_mm256_cmp_ps (lowest, _mm256_set1_ps (2.0e-8f), _CMP_LT_OQ),
                                                                  _mm256_cmp_ps (highest, _mm256_set1_ps (0.999999f), _CMP_GT_OQ))) != 0;

        const __m256 attacks = _mm256_set1_ps (attack), releases = _mm256_set1_ps (release);
        const __m256 one = _mm256_set1_ps (1.0f), least = _mm256_set1_ps (1.0e-8f), zero = _mm256_setzero_ps();
        const __m256 signless = _mm256_castsi256_ps (_mm256_set1_epi32 (0x7fffffff));
        __m256 guesses[blocks], starts[blocks];

       #pragma GCC unroll 4
        for (int b = 0; b < blocks; ++b)
            guesses[b] = _mm256_set1_ps (state.envelope);

        for (int run = 0; run < runs; ++run)
        {
            // Every lane from its guess, the four blocks side by side.
            __m256 en[blocks], product[blocks];

           #pragma GCC unroll 4
            for (int b = 0; b < blocks; ++b)
            {
                en[b] = guesses[b];
                product[b] = one;
            }

           #pragma GCC unroll 8
            for (int t = 0; t < T; ++t)
               #pragma GCC unroll 4
                for (int b = 0; b < blocks; ++b)
                {
                    const __m256 r = _mm256_cmp_ps (y[b][t], en[b], _CMP_GT_OQ);
                    const __m256 c = _mm256_blendv_ps (releases, attacks, r);
                    en[b] = _mm256_fmadd_ps (_mm256_sub_ps (en[b], y[b][t]), c, y[b][t]);
                    product[b] = _mm256_mul_ps (product[b], c);
                    e[b][t] = en[b];
                    kept[b][t] = product[b];
                }

            // The true starts, as if every branch held: a group's end is its guess's end
            // moved by the start's error times the group's product.
            float before = state.envelope;

           #pragma GCC unroll 4
            for (int b = 0; b < blocks; ++b)
            {
                const auto across = sumAcrossLanes (_mm256_fnmadd_ps (product[b], guesses[b], en[b]), product[b]);
                const __m256 first = _mm256_set1_ps (before);
                const __m256 ends = _mm256_fmadd_ps (across.products, first, across.sums);
                starts[b] = upByOne (ends, first);
                before = _mm_cvtss_f32 (topLanes (ends));
            }

            // Each sample's branch against the envelope before it, moved by the error. A
            // guess far from its start is taken again too: the envelope it gives, less the
            // error's share, keeps the guess's rounding, large next to an envelope that has
            // fallen far below it.
            __m256 missed = zero, inRange = _mm256_castsi256_ps (_mm256_set1_epi32 (-1));

           #pragma GCC unroll 4
            for (int b = 0; b < blocks; ++b)
            {
                const __m256 error = _mm256_sub_ps (starts[b], guesses[b]);
                __m256 previous = starts[b], guessed = guesses[b];
                missed = _mm256_or_ps (missed, _mm256_cmp_ps (_mm256_and_ps (error, signless),
                                                              _mm256_mul_ps (starts[b], _mm256_set1_ps (1.0f / 16.0f)), _CMP_GT_OQ));

               #pragma GCC unroll 8
                for (int t = 0; t < T; ++t)
                {
                    const __m256 h = _mm256_fmadd_ps (error, kept[b][t], e[b][t]);
                    missed = _mm256_or_ps (missed, _mm256_xor_ps (_mm256_cmp_ps (y[b][t], guessed, _CMP_GT_OQ),
                                                                  _mm256_cmp_ps (y[b][t], previous, _CMP_GT_OQ)));
                    guessed = e[b][t];
                    e[b][t] = h;
                    previous = h;
                }

                if (checkRange)
                   #pragma GCC unroll 8
                    for (int t = 0; t < T; ++t)
                        inRange = _mm256_and_ps (inRange, _mm256_and_ps (_mm256_cmp_ps (e[b][t], one, _CMP_LE_OQ),
                                                                         _mm256_or_ps (_mm256_cmp_ps (e[b][t], least, _CMP_GE_OQ),
                                                                                       _mm256_cmp_ps (e[b][t], zero, _CMP_EQ_OQ))));
            }

            if (_mm256_movemask_ps (inRange) != 0xff)
                return false;

            if (_mm256_movemask_ps (missed) == 0)
            {
                // The last sample's own envelope goes on, as the single steps carry it.
                state.envelope = _mm_cvtss_f32 (topLanes (e[blocks - 1][T - 1]));

               #pragma GCC unroll 4
                for (int b = 0; b < blocks; ++b)
                {
                    transposeEight (e[b]);

                   #pragma GCC unroll 8
                    for (int l = 0; l < T; ++l)
                        _mm256_storeu_ps (levels + b * laneBlockLength + l * T, e[b][l]);
                }

                state.rms = rms;
                return true;
            }

           #pragma GCC unroll 4
            for (int b = 0; b < blocks; ++b)
                guesses[b] = starts[b];
        }

        return false;
    }

    /** The mean square (RMS detection) and the envelope of levels. Without a hold, and
        with an attack of about 2 ms or longer, whole blocks of 64 go with their groups as
        lanes (followInGroupLanes); the rest, and all of it otherwise, in pieces: first the
        piece's roots of the mean squares (sample by sample should one not be finite), then
        its envelope. Each level is replaced by the envelope after it.
    */
    __attribute__ ((target ("avx2,fma")))
    void followEnvelopeEightAtATime (EnvelopeState& s, float* levels, int n, bool peak, float rmsCoefficient,
                                     float attack, float release, int holdSamples, const Pole& meanSquare) noexcept
    {
        int done = 0;

        // An attack that moves the envelope by more than half the way to the level within a
        // block of 64 (one under about 2 ms at 44.1 kHz) moves it too far for the guesses
        // from the envelope before: the lanes would only run in vain.
        constexpr float slowestFastAttack = 0.98923f;   // 0.5^(1/64)

        if (holdSamples <= 0 && s.hold <= 0 && attack >= slowestFastAttack)
            while (done + laneBlockLength <= n)
            {
                const int blocks = juce::jmin (laneBlocks, (n - done) / laneBlockLength);

                // The number of blocks is known to the compiler, so that their loops unroll.
                auto* l = levels + done;
                const bool followed = blocks == 4 ? followInGroupLanes<4> (s, l, peak, rmsCoefficient, attack, release)
                                    : blocks == 3 ? followInGroupLanes<3> (s, l, peak, rmsCoefficient, attack, release)
                                    : blocks == 2 ? followInGroupLanes<2> (s, l, peak, rmsCoefficient, attack, release)
                                                  : followInGroupLanes<1> (s, l, peak, rmsCoefficient, attack, release);

                if (! followed)
                    break;

                done += blocks * laneBlockLength;
            }

        if (done == n)
            return;

        alignas (32) float roots[wideEnvelopePiece];
        const Branches branches (attack, release);
        Guesses guesses;

        for (; done < n; done += wideEnvelopePiece)
        {
            const int m = juce::jmin (wideEnvelopePiece, n - done);
            float* l = levels + done;
            const float* x = l;

            const bool mayHold = holdSamples > 0 || s.hold > 0;

            if (! peak)
            {
                // Without a hold the branches are guessed as the roots are taken.
                if (rootMeanSquares (s.rms, l, roots, m, rmsCoefficient, meanSquare, s.envelope, branches,
                                     mayHold ? nullptr : &guesses))
                {
                    if (! mayHold)
                    {
                        followGuessedLevels (s, roots, l, m, attack, release, branches, guesses);
                        continue;
                    }
                }
                else
                {
                    for (int i = 0; i < m; ++i)
                        roots[i] = stepMeanSquare (s.rms, l[i], rmsCoefficient);
                }

                x = roots;
            }

            if (mayHold)
                followLevelsWithHold (s, x, l, m, attack, release, holdSamples, branches);
            else
                followLevels (s, x, l, m, attack, release, branches);
        }
    }
}
#endif

void DynamicsProcessor::followEnvelope (float* levels, int n, bool sampleBySample) noexcept
{
    EnvelopeState s { rmsState, envelope, holdCounter };
    const bool peak = peakDetection;
    const float c = rmsCoefficient, attack = attackCoefficient, release = releaseCoefficient;
    const int holdLength = holdSamples;

   #if QUORVELLE_WIDE_KERNELS
    if (n >= 8 && ! sampleBySample && useWideKernels())
    {
        if (meanSquareCoefficient != c)
        {
            meanSquarePole.set (c);
            meanSquareCoefficient = c;
        }

        followEnvelopeEightAtATime (s, levels, n, peak, c, attack, release, holdLength, meanSquarePole);
        rmsState = s.rms;
        envelope = s.envelope;
        holdCounter = s.hold;
        return;
    }
   #endif

    for (int i = 0; i < n; ++i)
    {
        const float x = peak ? levels[i] : stepMeanSquare (s.rms, levels[i], c);
        stepEnvelope (s, x, attack, release, holdLength);
        levels[i] = s.envelope;
    }

    rmsState = s.rms;
    envelope = s.envelope;
    holdCounter = s.hold;
}

void DynamicsProcessor::processWithDetector (juce::AudioBuffer<float>& audio, const juce::AudioBuffer<float>& detector,
                                              CrossfadeDelay* lines)
{
    const int n = juce::jmin (audio.getNumSamples(), detector.getNumSamples());
    const int audioChannels = juce::jmin (2, audio.getNumChannels());
    const int detectorChannels = juce::jmin (2, detector.getNumChannels());

    if (audioChannels < 1 || detectorChannels < 1)
    {
        if (lines != nullptr)
            for (int ch = 0; ch < audioChannels; ++ch)
                lines[ch].process (audio.getWritePointer (ch), audio.getNumSamples());

        return;
    }

    float gIn = inputGain.getTargetValue(), gOut = outputGain.getTargetValue(), c = clipLevel.getTargetValue();
    const bool metering = meteringEnabled.load (std::memory_order_relaxed);

    if (metering)
    {
        detectorMeter.addLevel (blockPeakDecibels (detector, detectorChannels, n));
        inputMeter.addLevel (blockPeakDecibels (audio, audioChannels, n));
    }

    const bool audioClear = audio.hasBeenCleared();
    auto* left = audio.getWritePointer (0);
    auto* right = audioChannels > 1 ? audio.getWritePointer (1) : nullptr;
    auto* d0 = detector.getReadPointer (0);
    auto* d1 = detectorChannels > 1 ? detector.getReadPointer (1) : nullptr;
    float maxGain = 0.0f;

    // With lines, each piece goes through them once its gains are applied, the output meter
    // taking its peak before.
    float outputPeak = -100.0f;

    auto delayPiece = [&] (int from, int m) noexcept
    {
        if (lines == nullptr)
            return;

        if (metering)
        {
            float* pieceChannels[] = { left + from, right != nullptr ? right + from : nullptr };
            const juce::AudioBuffer<float> piece (pieceChannels, audioChannels, m);
            outputPeak = juce::jmax (outputPeak, blockPeakDecibels (piece, audioChannels, m));
        }

        lines[0].process (left + from, m);

        if (right != nullptr)
            lines[1].process (right + from, m);
    };

    int i = 0;

    // While the glides run, the curve and gains change at every sample: in pieces, the
    // glides go sample by sample, keeping each sample's settings; then the piece's levels,
    // its envelope (sample by sample, as blocks of one sample take it), the curves of its
    // samples and their gains, each through its own curve, are worked out at once.
    while (i < n && smoothingActive)
    {
        alignas (32) float levels[glidingPieceLength], gains[glidingPieceLength];
        alignas (32) float thresholds[glidingPieceLength], knees[glidingPieceLength], ratios[glidingPieceLength];
        alignas (32) float inGains[glidingPieceLength], outGains[glidingPieceLength], clips[glidingPieceLength];
        CurvePiece curves;
        const int start = i;
        int m = 0;

        for (; i < n && smoothingActive && m < glidingPieceLength; ++i, ++m)
        {
            const bool gliding = anyGlideRunning();

            // The next values of the curve's glides, as updateCurve takes them.
            thresholds[m] = threshold.getNextValue();
            knees[m] = knee.getNextValue();
            ratios[m] = current.limit ? ratio.getCurrentValue() : ratio.getNextValue();

            if (gliding)
            {
                gIn = inputGain.getNextValue();
                gOut = outputGain.getNextValue();
                c = clipLevel.getNextValue();
            }
            else
            {
                // The glides have ended (or had no length): the audio curve takes the
                // final settings once.
                gIn = inputGain.getTargetValue();
                gOut = outputGain.getTargetValue();
                c = clipLevel.getTargetValue();
                smoothingActive = false;
            }

            inGains[m] = gIn;
            outGains[m] = gOut;
            clips[m] = c;
        }

        // A sample that is not a number, or infinite, is dropped: it would otherwise stay
        // in the envelope, the mean square and the output for good.
        detectorLevels (d0 + start, d1 != nullptr ? d1 + start : nullptr, levels, m);
        followEnvelope (levels, m, true);
        curvesOfPiece (thresholds, ratios, knees, m, curves);
        audioCurve = curves.get (m - 1);
        gainsOfCurves (levels, curves, gains, m);

       #if QUORVELLE_WIDE_KERNELS
        if (useWideKernels())
        {
            float* r = right != nullptr ? right + start : nullptr;
            maxGain = juce::jmax (maxGain, applyGainsOfEight (left + start, r, left + start, r, gains, m,
                                                              inGains, outGains, clips, true, current.softClip, audioClear));

            delayPiece (start, m);
            continue;
        }
       #endif

        for (int j = 0; j < m; ++j)
        {
            const int k = start + j;
            float l = left[k] * inGains[j];
            float r = right != nullptr ? right[k] * inGains[j] : 0.0f;

            if (! std::isfinite (l))  l = 0.0f;
            if (! std::isfinite (r))  r = 0.0f;

            float gain = gains[j] * outGains[j];

            if (! std::isfinite (gain))
                gain = 0.0f;

            l *= gain;
            r *= gain;

            if (! std::isfinite (l))  l = 0.0f;
            if (! std::isfinite (r))  r = 0.0f;

            if (current.softClip)
            {
                l = softClipSample (l, clips[j]);
                r = softClipSample (r, clips[j]);
            }

            if (! audioClear)
            {
                left[k] = l;

                if (right != nullptr)
                    right[k] = r;
            }

            maxGain = juce::jmax (maxGain, gain);
        }

        delayPiece (start, m);
    }

    // The rest of the block with settings that hold: the same steps, in pieces, the
    // levels, envelope and gains several samples at a time (four, or eight where the
    // processor has AVX2 and FMA). The straight lines of the gains start from the last
    // sample's own gain.
    alignas (32) float levels[steadyPieceLength], gains[steadyPieceLength];

    if (i < n && ! (controlMode == mode && controlEnvelope == envelope
                    && std::memcmp (&controlCurve, &audioCurve, sizeof (Curve)) == 0))
    {
        controlEnvelope = envelope;
        controlGain = getGain (envelope, audioCurve);
        controlCurve = audioCurve;
        controlMode = mode;
    }

    for (; i < n; i += steadyPieceLength)
    {
        const int m = juce::jmin (steadyPieceLength, n - i);
        detectorLevels (d0 + i, d1 != nullptr ? d1 + i : nullptr, levels, m);

        followEnvelope (levels, m);
        const bool gainsFinite = steadyGains (levels, gains, m);
        float* r = right != nullptr ? right + i : nullptr;

        if (lines != nullptr && ! audioClear && lines[0].holdsWithRoomFor (m) && (r == nullptr || lines[1].holdsWithRoomFor (m)))
        {
            // The gains go straight into the lines, in a run to their end and one from their
            // start, and the piece reads back delayed: a copy a sample fewer than through
            // process. Lines that reach their ends at different samples (after a mono block)
            // go through process instead.
            const auto runs = lines[0].nextRuns (m);
            const auto rightRuns = r != nullptr ? lines[1].nextRuns (m) : runs;

            if (rightRuns.firstLength == runs.firstLength)
            {
                for (const auto& [from, length] : { std::pair (0, runs.firstLength), std::pair (runs.firstLength, runs.secondLength) })
                {
                    if (length <= 0)
                        continue;

                    float* toLeft = from == 0 ? runs.first : runs.second;
                    float* toRight = r == nullptr ? nullptr : (from == 0 ? rightRuns.first : rightRuns.second);
                    maxGain = juce::jmax (maxGain, applyGains (left + i + from, r != nullptr ? r + from : nullptr, toLeft, toRight,
                                                               gains + from, length, gIn, gOut, c, false, gainsFinite));

                    if (metering)
                    {
                        float* written[] = { toLeft, toRight };
                        const juce::AudioBuffer<float> run (written, r != nullptr ? 2 : 1, length);
                        outputPeak = juce::jmax (outputPeak, blockPeakDecibels (run, run.getNumChannels(), length));
                    }
                }

                lines[0].readBack (left + i, m);

                if (r != nullptr)
                    lines[1].readBack (r, m);

                continue;
            }
        }

        maxGain = juce::jmax (maxGain, applyGains (left + i, r, left + i, r, gains, m, gIn, gOut, c, audioClear, gainsFinite));
        delayPiece (i, m);
    }

    if (metering)
    {
        gainMeter.addLevel (maxGain > 0.0f ? juce::jmax (-100.0f, 20.0f * std::log10 (maxGain)) : -100.0f);
        outputMeter.addLevel (lines != nullptr ? outputPeak : blockPeakDecibels (audio, audioChannels, n));
    }
}

void DynamicsProcessor::process (juce::AudioBuffer<float>& audio, CrossfadeDelay* lines)
{
    const int channels = juce::jmin (2, audio.getNumChannels());
    const int n = audio.getNumSamples();

    if (channels < 1)
        return;

    // The detector is the audio as it arrives, copied before the lookahead lines delay the
    // audio, so the gain reaches the delayed audio early. The copy's buffer is sized with the
    // lookahead lines; a block longer than it is taken in pieces, the first of which carries
    // a delay change's crossfade.
    const int piece = detectorCopy.getNumSamples();

    // Without a lookahead that holds (no crossfade either) the lines hand each sample back
    // as written, so the audio is its own detector: each piece's levels are taken before
    // its gains are applied. The lines still keep the history, for a later lookahead.
    bool noLookahead = true;

    for (int ch = 0; ch < channels; ++ch)
        noLookahead = noLookahead && (int) lookahead[ch].getDelay() <= 0
                        && lookahead[ch].getDelay() == lookahead[ch].getPreviousDelay();

    if (piece > 0 && noLookahead)
    {
        for (int ch = 0; ch < channels; ++ch)
            lookahead[ch].process (audio.getWritePointer (ch), n);

        const juce::AudioBuffer<float> detector (audio.getArrayOfWritePointers(), channels, n);
        processWithDetector (audio, detector, lines);
        return;
    }

    if (piece <= 0)
    {
        const juce::AudioBuffer<float> detector (audio.getArrayOfWritePointers(), channels, n);
        processWithDetector (audio, detector, lines);
        return;
    }

    for (int start = 0; start < n || (n == 0 && start == 0); start += piece)
    {
        const int m = juce::jmin (piece, n - start);

        for (int ch = 0; ch < channels; ++ch)
            detectorCopy.copyFrom (ch, 0, audio, ch, start, m);

        juce::AudioBuffer<float> part (audio.getArrayOfWritePointers(), channels, start, m);
        const juce::AudioBuffer<float> detector (detectorCopy.getArrayOfWritePointers(), channels, m);

        for (int ch = 0; ch < channels; ++ch)
        {
            if (start > 0)
                lookahead[ch].setDelay (lookahead[ch].getDelay());

            lookahead[ch].process (part.getWritePointer (ch), m);
        }

        processWithDetector (part, detector, lines);

        if (n == 0)
            break;
    }
}

float DynamicsProcessor::getCurvePosition (float p) const
{
    const float in = juce::jmax (0.0f, std::pow (1000.0f, p) * 0.001f);
    float gain = getGain (in, targetCurve);

    if (! std::isfinite (gain))
        gain = 2.0f;

    return std::log (in * 1000.0f * gain) * 0.14476483f;
}

//==============================================================================
int LatencyCompensation::prepare (double sampleRate, float maxLookaheadMs)
{
    const int latency = (int) (sampleRate * 0.001 * (double) maxLookaheadMs);

    for (auto& l : lines)
        l.setSize (latency + 1 + DynamicsProcessor::steadyPieceLength);

    return latency;
}

int LatencyCompensation::delayFor (double sampleRate, float maxLookaheadMs, const CrossfadeDelay& lookahead) noexcept
{
    // The rest of the latency in whole samples: the lookahead line delays by its whole
    // samples, and both together make the latency reported, whatever the lookahead.
    const int latency = (int) (sampleRate * 0.001 * (double) maxLookaheadMs);
    return latency - (int) lookahead.getDelay();
}

CrossfadeDelay* LatencyCompensation::linesForPieces (double sampleRate, float maxLookaheadMs,
                                                     const CrossfadeDelay& lookahead) noexcept
{
    const int d = delayFor (sampleRate, maxLookaheadMs, lookahead);

    for (auto& l : lines)
        if (d <= 0 || l.getDelay() != (float) d || l.getPreviousDelay() != (float) d
              || l.getSize() <= d + DynamicsProcessor::steadyPieceLength)
            return nullptr;

    return lines;
}

void LatencyCompensation::process (juce::AudioBuffer<float>& buffer, int channels, int n, double sampleRate,
                                   float maxLookaheadMs, const CrossfadeDelay& lookahead) noexcept
{
    const int d = delayFor (sampleRate, maxLookaheadMs, lookahead);

    if (d <= 0)
        return;

    for (int ch = 0; ch < juce::jmin (2, channels, buffer.getNumChannels()); ++ch)
    {
        lines[ch].setDelay ((float) d);
        lines[ch].process (buffer.getWritePointer (ch), n);
    }
}

void prepareDynamics (DynamicsProcessor& dynamics, double sampleRate, float maxLookaheadMs)
{
    dynamics.maxLookaheadMs = maxLookaheadMs;

    if ((float) sampleRate != dynamics.sampleRate)
    {
        dynamics.sampleRate = (float) sampleRate;
        dynamics.setSampleRate();
    }

    if (dynamics.rampSeconds != 0.01)
    {
        dynamics.rampSeconds = 0.01;
        dynamics.setSampleRate();
    }

    dynamics.meteringEnabled = true;
    dynamics.setSampleRate();
}

//==============================================================================
std::function<juce::String (float)> getRatioToTextFunction()
{
    return [] (float v) { return juce::String ((double) v, 2) + ":1"; };
}

std::function<float (const juce::String&)> getTextToRatioFunction()
{
    return [] (const juce::String& text)
    {
        const auto t = text.endsWith (":1") ? text.upToFirstOccurrenceOf (":1", false, false) : text;
        return std::abs (t.getFloatValue());
    };
}

} // namespace quorvelle
