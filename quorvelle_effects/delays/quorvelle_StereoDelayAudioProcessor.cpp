// The stereo delay's parameters, program and signal path.
#include "quorvelle_StereoDelayAudioProcessor.h"
#include "quorvelle_StereoDelayAudioProcessorEditor.h"
#include "../framework/quorvelle_ParameterControls.h"

#include "../dsp/quorvelle_WideKernels.h"

#if defined (__SSE2__)
 #include <emmintrin.h>
#endif

#if defined (__x86_64__) || defined (__i386__)
 #include <immintrin.h>
 #define QUORVELLE_WIDE_LINES 1
#endif

namespace quorvelle
{

namespace
{
    const char* const stereoDelayIdentifiers[] =
    {
        "input", "delaysync", "lsource", "lfeedback", "lcrossfeedback", "ldelaynote", "ldelayoffset", "ldelayms",
        "lpan", "llowcut", "lhighcut", "rsource", "rfeedback", "rcrossfeedback", "rdelaynote", "rdelayoffset",
        "rdelayms", "rpan", "rlowcut", "rhighcut", "dry", "wet"
    };

    float leftGain (float p) noexcept    { return p < 0.0f ? 1.0f : 1.0f - p; }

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
        float fbL, xfL, fbR, xfR, ll, lr, rl, rr, fL, fR;
    };

    /** The four-sample steps eight samples at a time, as many as m allows (returned), with
        the same operations in the same order (AVX without FMA: each product is rounded
        before its sum). Both taps reach back at least nine samples and not round to them.
    */
    __attribute__ ((target ("avx2")))
    int runEight (const float* readL, const float* readR, float* writeL, float* writeR, const float* feedL,
                  const float* feedR, float* wetL, float* wetR, int m, const HeldLevels& h) noexcept
    {
        const __m256 fbLeft = _mm256_set1_ps (h.fbL), xfLeft = _mm256_set1_ps (h.xfL), fbRight = _mm256_set1_ps (h.fbR),
                     xfRight = _mm256_set1_ps (h.xfR), ll = _mm256_set1_ps (h.ll), lr = _mm256_set1_ps (h.lr),
                     rl = _mm256_set1_ps (h.rl), rr = _mm256_set1_ps (h.rr);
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
    float rightGain (float p) noexcept   { return p < 0.0f ? 1.0f + p : 1.0f; }
}

EffectInfo StereoDelayAudioProcessor::getEffectInfo()
{
    return makeSuiteEffectInfo ("#QStereo Delay");
}

StereoDelayAudioProcessor::StereoDelayAudioProcessor()
    : QuorvelleAudioProcessor (getEffectInfo())
{
    const auto source = getSourceToTextFunction();
    const auto note = getNoteDelayToTextFunction();
    const auto offset = getOffsetToTextFunction();
    const auto toOffset = getTextToOffsetFunction();

    addParameter (TRANS("Input"), "db", { -36.0f, 36.0f, 0.5f, 1.0f }, getDecibelsToTextFunction(), getTextToDecibelsFunction(), 0.0f);
    addParameter (TRANS("Sync"), {}, { 0.0f, 1.0f, 1.0f, 1.0f }, {}, {}, 1.0f);

    for (int side = 0; side < 2; ++side)
    {
        const juce::String s = side == 0 ? "L " : "R ";
        addParameter (TRANS(s + "Source"), {}, { 0.0f, 4.0f, 1.0f, 1.0f }, source, {}, side == 0 ? 1.0f : 2.0f);
        addParameter (TRANS(s + "Feedback"), "%", { -99.0f, 99.0f, 0.5f, 1.0f }, {}, {}, 30.0f);
        addParameter (TRANS(s + "Cross FB"), "%", { -99.0f, 99.0f, 0.5f, 1.0f }, {}, {}, 0.0f);
        addParameter (TRANS(s + "Note Delay"), {}, { 0.0f, 3.0f, 1.0f, 1.0f }, note, {}, 3.0f);
        addParameter (TRANS(s + "Note Offset"), {}, { 0.5f, 2.0f, 0.0f, 1.0f }, offset, toOffset, 1.0f);
        addParameter (TRANS(s + "Delay"), "ms", { 0.0f, 5000.0f, 0.1f, 1.0f }, {}, {}, 500.0f);
        addParameter (TRANS(s + "Pan"), {}, { -1.0f, 1.0f, 0.02f, 1.0f }, {}, {}, side == 0 ? -1.0f : 1.0f);
        addParameter (TRANS(s + "Low Cut"), "Hz", { 20.0f, 20000.0f, 0.5f, 1.0f }, {}, {}, 20.0f);
        addParameter (TRANS(s + "High Cut"), "Hz", { 20.0f, 20000.0f, 0.5f, 1.0f }, {}, {}, 20000.0f);
    }

    addParameter (TRANS("Dry"), "%", { 0.0f, 100.0f, 0.5f, 1.0f }, {}, {}, 70.0f);
    addParameter (TRANS("Wet"), "%", { 0.0f, 100.0f, 0.5f, 1.0f }, {}, {}, 30.0f);

    parameterState.state = createProgramTree();

    for (int i = 0; i < numParameters; ++i)
        parameterValues[i] = parameterState.getRawParameterValue (getParameterIdentifier (i));

    addFactoryProgram ("Default Prog ", getParameterValues (*this));
    setCurrentProgram (0);
}

const char* StereoDelayAudioProcessor::getParameterIdentifier (int index) const
{
    return juce::isPositiveAndBelow (index, (int) numParameters) ? stereoDelayIdentifiers[index] : "";
}

float StereoDelayAudioProcessor::getDelayMs (bool right, int numerator, double bpm) const
{
    if (value (delaySyncIndex) <= 0.0f)
        return value (right ? rDelayMsIndex : lDelayMsIndex);

    const float beat = 59.999996f / (float) bpm;
    const float fractions[] = { 0.5f, 0.25f, 0.125f, 0.0625f };
    const int note = juce::jlimit (0, 3, juce::roundToInt (value (right ? rDelayNoteIndex : lDelayNoteIndex)));
    const float length = (float) numerator * fractions[note] * beat;
    return juce::jlimit (0.0f, 5000.0f, length * 1000.0f * value (right ? rDelayOffsetIndex : lDelayOffsetIndex));
}

void StereoDelayAudioProcessor::refreshParameters (int numerator, double bpm)
{
    requestedSource[0] = juce::roundToInt (value (lSourceIndex));
    requestedSource[1] = juce::roundToInt (value (rSourceIndex));

    const float input = value (inputIndex);
    inputGain.setTargetValue (input <= -100.0f ? 0.0f : std::pow (10.0f, input * 0.05f));
    leftFeedback.setTargetValue (value (lFeedbackIndex) * 0.01f);
    leftCrossFeedback.setTargetValue (value (lCrossFeedbackIndex) * 0.01f);
    rightFeedback.setTargetValue (value (rFeedbackIndex) * 0.01f);
    rightCrossFeedback.setTargetValue (value (rCrossFeedbackIndex) * 0.01f);
    leftPan.setTargetValue (value (lPanIndex));
    rightPan.setTargetValue (value (rPanIndex));
    dry.setTargetValue (value (dryIndex) * 0.01f);
    wet.setTargetValue (value (wetIndex) * 0.01f);
    leftDelayTime.setTargetValue (getDelayMs (false, numerator, bpm) * 0.001f);
    rightDelayTime.setTargetValue (getDelayMs (true, numerator, bpm) * 0.001f);

    leftCuts.set (sampleRate, value (lLowCutIndex), value (lHighCutIndex));
    rightCuts.set (sampleRate, value (rLowCutIndex), value (rHighCutIndex));
}

void StereoDelayAudioProcessor::prepareEffect (double r, int blockSize)
{
    if (r <= 0.0)
        r = 44100.0;

    sampleRate = r;
    refreshParameters (4, 120.0);
    scratch.setSize (4, juce::jmax (1, blockSize));

    for (auto* v : { &inputGain, &leftFeedback, &leftCrossFeedback, &rightFeedback, &rightCrossFeedback,
                     &leftPan, &rightPan, &dry, &wet })
        v->reset (r, 0.01);

    leftDelayTime.reset (r, 0.2);
    rightDelayTime.reset (r, 0.2);
    leftLine.prepare (r, 5.1f);
    rightLine.prepare (r, 5.1f);
}

void StereoDelayAudioProcessor::renderSource (int source, const float* inL, const float* inR, float* d, int n) noexcept
{
    switch (source)
    {
        case 0:  juce::FloatVectorOperations::clear (d, n); break;
        case 1:  juce::FloatVectorOperations::copy (d, inL, n); break;
        case 2:  juce::FloatVectorOperations::copy (d, inR, n); break;
        case 3:  juce::FloatVectorOperations::add (d, inL, inR, n); break;
        case 4:  juce::FloatVectorOperations::subtract (d, inL, inR, n); break;
        default: break;
    }
}

void StereoDelayAudioProcessor::fillSource (int requested, int& current, const float* inL, const float* inR,
                                            float* destination, int n) noexcept
{
    if (current == requested)
    {
        renderSource (requested, inL, inR, destination, n);
        return;
    }

    auto* from = scratch.getWritePointer (2);
    auto* to = scratch.getWritePointer (3);
    renderSource (current, inL, inR, from, n);
    renderSource (requested, inL, inR, to, n);

    for (int i = 0; i < n; ++i)
    {
        const float w = (float) i / (float) n;
        destination[i] = from[i] * (1.0f - w) + to[i] * w;
    }

    current = requested;
}

void StereoDelayAudioProcessor::processEffect (EffectProcessContext& c)
{
    juce::ScopedNoDenormals noDenormals;
    auto& buffer = c.buffer;
    const int n = c.numSamples;

    if (c.numBufferChannels < 2 || n <= 0)
        return;

    const bool metering = isFeedingAnEditor();

    if (metering)
        for (int ch = 0; ch < juce::jmin (2, c.numInputChannels); ++ch)
            levelMeasurers[ch].addLevel (finitePeakDecibels (buffer, ch, n));

    const auto position = readPosition (getPlayHead());
    refreshParameters (position.timeSigNumerator, position.bpm);

    auto* inL = buffer.getWritePointer (0);
    auto* inR = buffer.getWritePointer (1);

    // Anything that is not a number stays out of the lines and the output.
    flushNonFinite (inL, n);
    flushNonFinite (inR, n);

    if (scratch.getNumSamples() < n)
        scratch.setSize (4, n, false, false, true);

    auto* wetL = scratch.getWritePointer (0);
    auto* wetR = scratch.getWritePointer (1);

    // What each line takes in: a side that feeds one input channel as it is, at a level of
    // 1 that holds, reads that channel itself; any other is made in the scratch.
    const bool unityInput = ! inputGain.isRamping() && inputGain.getTargetValue() == 1.0f;

    auto directFeed = [&] (int side) -> const float*
    {
        if (! unityInput || requestedSource[side] != currentSource[side])
            return nullptr;

        return currentSource[side] == 1 ? inL : (currentSource[side] == 2 ? inR : nullptr);
    };

    const float* feedL = directFeed (0);
    const float* feedR = directFeed (1);

    if (feedL == nullptr)
        fillSource (requestedSource[0], currentSource[0], inL, inR, wetL, n);

    if (feedR == nullptr)
        fillSource (requestedSource[1], currentSource[1], inL, inR, wetR, n);

    if (! unityInput)
    {
        // Both sides are in the scratch then.
        juce::AudioBuffer<float> lines (scratch.getArrayOfWritePointers(), 2, n);
        inputGain.applyGain (lines, n);
    }

    if (feedL == nullptr)  feedL = wetL;
    if (feedR == nullptr)  feedR = wetR;

    const bool steady = ! (leftFeedback.isRamping() || leftCrossFeedback.isRamping() || rightFeedback.isRamping()
                           || rightCrossFeedback.isRamping() || leftDelayTime.isRamping() || rightDelayTime.isRamping()
                           || leftPan.isRamping() || rightPan.isRamping());

    if (steady)
    {
        // Nothing glides: the gains and the taps hold over the block.
        const float fbL = leftFeedback.getTargetValue(), xfL = leftCrossFeedback.getTargetValue();
        const float fbR = rightFeedback.getTargetValue(), xfR = rightCrossFeedback.getTargetValue();
        const float pL = leftPan.getTargetValue(), pR = rightPan.getTargetValue();
        const float llGain = leftGain (pL), lrGain = leftGain (pR), rlGain = rightGain (pL), rrGain = rightGain (pR);
        const auto tapL = leftLine.tapFor (leftDelayTime.getTargetValue());
        const auto tapR = rightLine.tapFor (rightDelayTime.getTargetValue());

        for (int i = 0; i < n;)
        {
           #if defined (__SSE2__)
            // Four samples at once for as long as both taps reach back past the four samples
            // written and neither line wraps among them: the same operations in the same order.
            if (const int run = juce::jmin (fourSampleRun (leftLine, tapL, n - i), fourSampleRun (rightLine, tapR, n - i)); run > 0)
            {
                const float* readL = readPointer (leftLine, tapL);
                const float* readR = readPointer (rightLine, tapR);
                float* writeL = leftLine.samples.data() + leftLine.writePosition;
                float* writeR = rightLine.samples.data() + rightLine.writePosition;
                const __m128 fbLeft = _mm_set1_ps (fbL), xfLeft = _mm_set1_ps (xfL), fbRight = _mm_set1_ps (fbR), xfRight = _mm_set1_ps (xfR);
                const __m128 ll = _mm_set1_ps (llGain), lr = _mm_set1_ps (lrGain), rl = _mm_set1_ps (rlGain), rr = _mm_set1_ps (rrGain);

                int j = 0;

               #if QUORVELLE_WIDE_LINES
                if (juce::jmin (tapL.k, tapR.k) >= 9 && tapL.k <= leftLine.length - 9 && tapR.k <= rightLine.length - 9
                      && useWideKernels())
                    j = runEight (readL, readR, writeL, writeR, feedL + i, feedR + i, wetL + i, wetR + i, run,
                                  { fbL, xfL, fbR, xfR, llGain, lrGain, rlGain, rrGain, tapL.f, tapR.f });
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

                advance (leftLine, run);
                advance (rightLine, run);
                i += run;
                continue;
            }
           #endif

            const float dL = leftLine.read (tapL), dR = rightLine.read (tapR);

            leftLine.write (fbL * dL + feedL[i] + xfL * dR);
            rightLine.write (fbR * dR + xfR * dL + feedR[i]);

            wetL[i] = llGain * dL + lrGain * dR;
            wetR[i] = rlGain * dL + rrGain * dR;
            ++i;
        }
    }
    else
    {
        // A piece of the block at a time: the glides' values first, then the lines.
        constexpr int pieceLength = 64;
        float fbLs[pieceLength], xfLs[pieceLength], fbRs[pieceLength], xfRs[pieceLength],
              tLs[pieceLength], tRs[pieceLength], pLs[pieceLength], pRs[pieceLength];

        for (int start = 0; start < n; start += pieceLength)
        {
            const int m = juce::jmin (pieceLength, n - start);

            // The ramps step as copies of their own, which stay in registers (the values
            // written might otherwise be the ramps' own, and they would go through memory).
            auto fbLeft = leftFeedback, xfLeft = leftCrossFeedback, fbRight = rightFeedback, xfRight = rightCrossFeedback,
                 panLeft = leftPan, panRight = rightPan;

            for (int j = 0; j < m; ++j)
            {
                fbLs[j] = fbLeft.getNextValue();
                xfLs[j] = xfLeft.getNextValue();
                fbRs[j] = fbRight.getNextValue();
                xfRs[j] = xfRight.getNextValue();
                pLs[j] = panLeft.getNextValue();
                pRs[j] = panRight.getNextValue();
            }

            leftFeedback = fbLeft;
            leftCrossFeedback = xfLeft;
            rightFeedback = fbRight;
            rightCrossFeedback = xfRight;
            leftPan = panLeft;
            rightPan = panRight;

            leftDelayTime.fill (tLs, m);
            rightDelayTime.fill (tRs, m);

            for (int j = 0; j < m; ++j)
            {
                const int i = start + j;
                const float dL = leftLine.read (tLs[j]), dR = rightLine.read (tRs[j]);

                leftLine.write (fbLs[j] * dL + feedL[i] + xfLs[j] * dR);
                rightLine.write (fbRs[j] * dR + xfRs[j] * dL + feedR[i]);

                wetL[i] = leftGain (pLs[j]) * dL + leftGain (pRs[j]) * dR;
                wetR[i] = rightGain (pLs[j]) * dL + rightGain (pRs[j]) * dR;
            }
        }
    }

    // The cuts shape the echoes only, outside the feedback loops.
    DelayCutFilters::process (leftCuts, wetL, rightCuts, wetR, n);
    mixDryAndWet (inL, inR, wetL, wetR, n, dry, wet);

    if (metering)
        for (int ch = 0; ch < 2; ++ch)
            levelMeasurers[2 + ch].addLevel (finitePeakDecibels (buffer, ch, n));

    storePosition (position);
    serveLiveAudio (buffer);
}

juce::AudioProcessorEditor* StereoDelayAudioProcessor::createEditor()
{
    return new StereoDelayAudioProcessorEditor (*this);
}

} // namespace quorvelle
