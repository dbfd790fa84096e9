// The tape delay's parameters, program and signal path.
#include "quorvelle_TapeDelayAudioProcessor.h"
#include "quorvelle_TapeDelayAudioProcessorEditor.h"
#include "../framework/quorvelle_ParameterControls.h"
#include "../dsp/quorvelle_WideKernels.h"
#include <array>

#if defined (__x86_64__) || defined (__i386__)
 #include <immintrin.h>
 #define QUORVELLE_WIDE_HISS 1
#endif

namespace quorvelle
{

namespace
{
    /** How a run of tries inside the circle steps juce::Random's seed: the k-th number after
        a seed comes from factor[k] x seed + offset[k], modulo 2^48 (mask).
    */
    constexpr int triesPerRun = 4, numbersPerRun = 2 * triesPerRun;

    struct RunSteps
    {
        juce::uint64 factor[numbersPerRun], offset[numbersPerRun], mask;
    };

   #if QUORVELLE_WIDE_HISS
    /** The seeds after a seed (in every lane) by each lane's factor and offset, modulo the
        mask's 2^48: the seed's high word times the factor's low one and the other way round
        make the high word's share, the low words the rest.
    */
    __attribute__ ((target ("avx2")))
    inline __m256i nextSeeds (__m256i seed, __m256i factor, __m256i offset, __m256i mask) noexcept
    {
        const __m256i low = _mm256_mul_epu32 (seed, factor);
        const __m256i cross = _mm256_add_epi64 (_mm256_mul_epu32 (_mm256_srli_epi64 (seed, 32), factor),
                                                _mm256_mul_epu32 (seed, _mm256_srli_epi64 (factor, 32)));
        return _mm256_and_si256 (_mm256_add_epi64 (_mm256_add_epi64 (low, _mm256_slli_epi64 (cross, 32)), offset), mask);
    }

    /** 2 x juce::Random's float - 1 of each of four seeds, each lane rounding as one number
        alone does: bits 16 to 47 as a whole number, made a float as the sum of its two exact
        halves (one rounding, as the conversion of the whole number makes), then the
        product by 2^-32 and the float below 1 in place of 1.
    */
    __attribute__ ((target ("avx2")))
    inline __m128 centredNumbers (__m256i seeds) noexcept
    {
        const __m128i whole = _mm256_castsi256_si128 (_mm256_permutevar8x32_epi32 (_mm256_srli_epi64 (seeds, 16),
                                                                                     _mm256_setr_epi32 (0, 2, 4, 6, 0, 2, 4, 6)));
        const __m128 f = _mm_add_ps (_mm_mul_ps (_mm_cvtepi32_ps (_mm_srli_epi32 (whole, 16)), _mm_set1_ps (65536.0f)),
                                     _mm_cvtepi32_ps (_mm_and_si128 (whole, _mm_set1_epi32 (0xffff))));
        const __m128 result = _mm_mul_ps (f, _mm_set1_ps (1.0f / 4294967296.0f));
        const __m128 one = _mm_set1_ps (1.0f);
        const __m128 clamped = _mm_blendv_ps (result, _mm_set1_ps (1.0f - std::numeric_limits<float>::epsilon()), _mm_cmpeq_ps (result, one));
        return _mm_sub_ps (_mm_mul_ps (_mm_set1_ps (2.0f), clamped), one);
    }

    /** The runs of drawInsideCircles with the four tries of each in the lanes of registers,
        for as long as no more points than n are wanted; returns the points written. AVX2
        without FMA, so that each product is rounded before its sum, as in a try alone.
    */
    __attribute__ ((target ("avx2")))
    int drawRunsInLanes (juce::uint64& seed, const RunSteps& steps, float* u, float* s, int n) noexcept
    {
        auto everyOther = [] (const juce::uint64* values, int first) noexcept
        {
            return std::array<long long, 4> { (long long) values[first], (long long) values[first + 2],
                                              (long long) values[first + 4], (long long) values[first + 6] };
        };

        // The first and the second number of each try.
        const auto fu = everyOther (steps.factor, 0), fv = everyOther (steps.factor, 1);
        const auto ou = everyOther (steps.offset, 0), ov = everyOther (steps.offset, 1);
        const __m256i factorU = _mm256_loadu_si256 ((const __m256i*) fu.data()), factorV = _mm256_loadu_si256 ((const __m256i*) fv.data());
        const __m256i offsetU = _mm256_loadu_si256 ((const __m256i*) ou.data()), offsetV = _mm256_loadu_si256 ((const __m256i*) ov.data());
        const __m256i mask = _mm256_set1_epi64x ((long long) steps.mask);
        const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps (1.0f);
        alignas (16) float us[triesPerRun], sums[triesPerRun];
        int done = 0;

        while (n - done >= triesPerRun)
        {
            const __m256i current = _mm256_set1_epi64x ((long long) seed);
            const __m128 x = centredNumbers (nextSeeds (current, factorU, offsetU, mask));
            const __m128 y = centredNumbers (nextSeeds (current, factorV, offsetV, mask));
            const __m128 sum = _mm_add_ps (_mm_mul_ps (x, x), _mm_mul_ps (y, y));
            const int inside = _mm_movemask_ps (_mm_and_ps (_mm_cmpgt_ps (sum, zero), _mm_cmplt_ps (sum, one)));
            _mm_store_ps (us, x);
            _mm_store_ps (sums, sum);

            for (int k = 0; k < triesPerRun; ++k)
            {
                u[done] = us[k];
                s[done] = sums[k];
                done += (inside >> k) & 1;
            }

            seed = (steps.factor[numbersPerRun - 1] * seed + steps.offset[numbersPerRun - 1]) & steps.mask;
        }

        return done;
    }
   #endif

    const char* const tapeDelayIdentifiers[] =
    {
        "input", "delaySync", "feedback", "delayNote", "delayNoteOffset", "delayMS", "delayTrim", "wowFreq",
        "wowInt", "flutterFreq", "flutterInt", "noise", "lowcut", "highcut", "dry", "wet"
    };
}

EffectInfo TapeDelayAudioProcessor::getEffectInfo()
{
    return makeSuiteEffectInfo ("#QTape Delay", "TDel");
}

TapeDelayAudioProcessor::TapeDelayAudioProcessor()
    : QuorvelleAudioProcessor (getEffectInfo())
{
    leftNoise.setSeedRandomly();
    rightNoise.setSeedRandomly();

    const auto note = getNoteDelayToTextFunction();

    addInputAndSyncParameters (*this);
    addParameter (TRANS("Feedback"), "%", { 0.0f, 99.0f, 0.5f, 1.0f }, {}, {}, 30.0f);
    addParameter (TRANS("Note Delay"), {}, { 0.0f, 3.0f, 1.0f, 1.0f }, note, {}, 3.0f);
    addParameter (TRANS("Note Offset"), {}, { 0.5f, 2.0f, 0.01f, 1.0f }, {}, {}, 1.0f);
    addParameter (TRANS("Delay"), "ms", { 60.0f, 5000.0f, 0.1f, 1.0f }, {}, {}, 500.0f);
    // Continuous: steps of 0.01 from 0.6667 would never meet the neutral trim of 1.
    addParameter (TRANS("L/R Trim"), {}, { 0.6667f, 1.5f, 0.0f, 1.0f }, {}, {}, 1.0f);
    addParameter (TRANS("Wow Freq"), "Hz", { 0.0f, 10.0f, 0.01f, 1.0f }, {}, {}, 0.901f);
    addParameter (TRANS("Wow Int"), "%", { 0.0f, 100.0f, 0.01f, 1.0f }, {}, {}, 0.0f);
    addParameter (TRANS("Flutter Freq"), "Hz", { 5.0f, 40.0f, 0.01f, 1.0f }, {}, {}, 28.45f);
    addParameter (TRANS("Flutter Int"), "%", { 0.0f, 100.0f, 0.01f, 1.0f }, {}, {}, 0.0f);
    addParameter (TRANS("Noise"), "%", { 0.0f, 100.0f, 0.01f, 1.0f }, {}, {}, 0.0f);
    addCutParameters (*this, {});
    addDryAndWetParameters (*this);
    finishParameterDeclaration (*this, parameterValues, numParameters, "Default Prog ");
}

const char* TapeDelayAudioProcessor::getParameterIdentifier (int index) const
{
    return juce::isPositiveAndBelow (index, (int) numParameters) ? tapeDelayIdentifiers[index] : "";
}

float TapeDelayAudioProcessor::getDelayMs (int numerator, double bpm) const
{
    if (value (delaySyncIndex) <= 0.0f)
        return value (delayMsIndex);

    const float beat = 59.999996f / (float) bpm;
    const float fractions[] = { 0.5f, 0.25f, 0.125f, 0.0625f };
    const int note = juce::roundToInt (value (delayNoteIndex));
    const float length = juce::isPositiveAndBelow (note, 4) ? (float) numerator * fractions[note] * beat : 1.0f;
    return juce::jlimit (60.0f, 5000.0f, length * 1000.0f * value (delayNoteOffsetIndex));
}

void TapeDelayAudioProcessor::refreshParameters (int numerator, double bpm)
{
    const float input = value (inputIndex);
    inputGain.setTargetValue (input <= -100.0f ? 0.0f : std::pow (10.0f, input * 0.05f));
    feedback.setTargetValue (value (feedbackIndex) * 0.01f);
    wowRate.setTargetValue (value (wowFreqIndex));
    wowDepth.setTargetValue (value (wowIntIndex) * 0.01f);
    flutterRate.setTargetValue (value (flutterFreqIndex));
    flutterDepth.setTargetValue (value (flutterIntIndex) * 0.01f);
    leftHiss.setTargetValue (value (noiseIndex) * 0.01f * hissScale);
    rightHiss.setTargetValue (value (noiseIndex) * 0.01f * hissScale);
    dry.setTargetValue (value (dryIndex) * 0.01f);
    wet.setTargetValue (value (wetIndex) * 0.01f);

    const float ms = getDelayMs (numerator, bpm);
    const float trim = value (delayTrimIndex);
    leftDelayTime.setTargetValue (0.001f * ms * trim);
    rightDelayTime.setTargetValue (0.001f * ms / trim);

    leftCuts.set (sampleRate, value (lowCutIndex), value (highCutIndex));
    rightCuts.set (sampleRate, value (lowCutIndex), value (highCutIndex));
}

void TapeDelayAudioProcessor::prepareEffect (double r, int blockSize)
{
    if (r <= 0.0)
        r = 44100.0;

    sampleRate = (float) r;
    refreshParameters (4, 120.0);
    scratch.setSize (5, juce::jmax (1, blockSize));

    for (auto* v : { &inputGain, &feedback, &wowRate, &flutterRate, &wowDepth, &flutterDepth, &leftHiss, &rightHiss, &dry, &wet })
        v->reset (r, 0.01);

    leftDelayTime.reset (r, 0.2);
    rightDelayTime.reset (r, 0.2);

    // Six seconds and a little more: the trim lengthens the longest delay to 7.5 s, which
    // the lines hold whole instead of wrapping.
    leftLine.prepare (r, 7.6f);
    rightLine.prepare (r, 7.6f);
    wow.phase = flutter.phase = 0.0;
}

void TapeDelayAudioProcessor::drawInsideCircle (Draws& random, float& u, float& s) noexcept
{
    do
    {
        u = 2.0f * random.nextFloat() - 1.0f;
        const float v = 2.0f * random.nextFloat() - 1.0f;
        s = u * u + v * v;
    }
    while (s <= 0.0f || s >= 1.0f);
}

void TapeDelayAudioProcessor::drawInsideCircles (Draws& random, float* u, float* s, int n) noexcept
{
    // Every try takes two numbers, so the seeds of a run of tries follow from the seed
    // before the run alone (the k-th after it is a^k seed + c_k, modulo 2^48) and their
    // products need not wait on each other. A run of no more tries than points still
    // wanted keeps those inside the circle without a branch: a point is written where the
    // next one goes, and counted only if it is inside.
    static constexpr RunSteps steps = []
    {
        RunSteps t {};
        juce::uint64 a = 1, c = 0;

        for (int k = 0; k < numbersPerRun; ++k)
        {
            a = (a * Draws::multiplier) & Draws::seedBits;
            c = (c * Draws::multiplier + Draws::increment) & Draws::seedBits;
            t.factor[k] = a;
            t.offset[k] = c;
        }

        t.mask = Draws::seedBits;
        return t;
    }();

    int done = 0;

   #if QUORVELLE_WIDE_HISS
    if (useWideKernels())
    {
        auto seed = (juce::uint64) random.seed;
        done = drawRunsInLanes (seed, steps, u, s, n);
        random.seed = (juce::int64) seed;
    }
   #endif

    while (n - done >= triesPerRun)
    {
        const auto seed = (juce::uint64) random.seed;

        for (int k = 0; k < triesPerRun; ++k)
        {
            const float x = 2.0f * Draws::floatOf ((steps.factor[2 * k] * seed + steps.offset[2 * k]) & Draws::seedBits) - 1.0f;
            const float y = 2.0f * Draws::floatOf ((steps.factor[2 * k + 1] * seed + steps.offset[2 * k + 1]) & Draws::seedBits) - 1.0f;
            const float sum = x * x + y * y;
            u[done] = x;
            s[done] = sum;
            done += (sum > 0.0f && sum < 1.0f) ? 1 : 0;
        }

        random.seed = (juce::int64) ((steps.factor[numbersPerRun - 1] * seed + steps.offset[numbersPerRun - 1]) & Draws::seedBits);
    }

    for (; done < n; ++done)
        drawInsideCircle (random, u[done], s[done]);
}

void TapeDelayAudioProcessor::processEffect (EffectProcessContext& c)
{
    juce::ScopedNoDenormals noDenormals;
    auto& buffer = c.buffer;
    const int n = c.numSamples;

    if (c.numBufferChannels < 2 || n <= 0)
        return;

    const bool metering = startBlock (c, levelMeasurers);
    const auto position = readPosition (getPlayHead());
    refreshParameters (position.timeSigNumerator, position.bpm);

    auto* inL = buffer.getWritePointer (0);
    auto* inR = buffer.getWritePointer (1);

    if (scratch.getNumSamples() < n)
        scratch.setSize (5, n, false, false, true);

    auto* echoL = scratch.getWritePointer (0);
    auto* echoR = scratch.getWritePointer (1);
    auto* wowOut = scratch.getWritePointer (2);
    auto* flutterOut = scratch.getWritePointer (3);
    auto* hiss = scratch.getWritePointer (4);
    juce::FloatVectorOperations::copy (echoL, inL, n);
    juce::FloatVectorOperations::copy (echoR, inR, n);

    {
        juce::AudioBuffer<float> lines (scratch.getArrayOfWritePointers(), 2, n);
        inputGain.applyGain (lines, n);
    }

    // With no wow or flutter to be heard (their depths hold at 0, and a sine times 0 is 0)
    // the sines' phases alone run on.
    const bool still = ! wowDepth.isRamping() && ! flutterDepth.isRamping() && wowDepth.getTargetValue() == 0.0f
                         && flutterDepth.getTargetValue() == 0.0f;
    wow.process (still ? nullptr : wowOut, n, wowRate.getTargetValue(), sampleRate);
    flutter.process (still ? nullptr : flutterOut, n, flutterRate.getTargetValue(), sampleRate);

    if (still && ! feedback.isRamping() && ! leftDelayTime.isRamping() && ! rightDelayTime.isRamping()
          && ! wowRate.isRamping() && ! flutterRate.isRamping())
    {
        // The reads hold: each line takes its input and the other's echo times the
        // feedback, and each side's echo goes out as it is.
        const float f = feedback.getTargetValue();
        runHeldLines (leftLine, rightLine, leftLine.tapFor (leftDelayTime.getTargetValue()),
                      rightLine.tapFor (rightDelayTime.getTargetValue()), { 0.0f, f, 0.0f, f, 1.0f, 0.0f, 0.0f, 1.0f },
                      echoL, echoR, echoL, echoR, n);
    }
    else
    {
        // A piece of the block at a time: the delay times' glides first, four values a
        // step, then the lines.
        constexpr int pieceLength = 64;
        float tLs[pieceLength], tRs[pieceLength];

        for (int start = 0; start < n; start += pieceLength)
        {
            const int pieceEnd = juce::jmin (n, start + pieceLength);
            leftDelayTime.fill (tLs, pieceEnd - start);
            rightDelayTime.fill (tRs, pieceEnd - start);

            for (int i = start; i < pieceEnd; ++i)
            {
                const float f = feedback.getNextValue();
                const float tL = tLs[i - start], tR = tRs[i - start];
                const float wd = wowDepth.getNextValue(), fd = flutterDepth.getNextValue();
                const float wr = wowRate.getNextValue(), fr = flutterRate.getNextValue();
                const float m = still ? 0.0f : wd * wowOut[i] * 0.01f / juce::jmax (wr, 1.0f) + fd * flutterOut[i] * 0.01f / juce::jmax (fr, 1.0f);
                const float eL = leftLine.read (tL + m), eR = rightLine.read (tR + m);

                leftLine.write (echoL[i] + f * eR);
                rightLine.write (echoR[i] + f * eL);
                echoL[i] = eL;
                echoR[i] = eR;
            }
        }
    }

    for (int side = 0; side < 2; ++side)
    {
        Draws random (side == 0 ? leftNoise : rightNoise);
        auto& level = side == 0 ? leftHiss : rightHiss;

        // The points go where the wow and flutter were, which the lines have read.
        // Silent hiss still draws its numbers, so that the hiss after it is the same.
        float* u = wowOut;
        float* s = flutterOut;
        drawInsideCircles (random, u, s, n);

        if (! level.isRamping() && level.getTargetValue() == 0.0f)
            continue;

        // The polar method's normal number from each point.
        for (int i = 0; i < n; ++i)
            hiss[i] = u[i] * std::sqrt (-2.0f * std::log (s[i]) / s[i]);

        float* hissChannel[] = { hiss };
        juce::AudioBuffer<float> h (hissChannel, 1, n);
        level.applyGain (h, n);
        juce::FloatVectorOperations::add (side == 0 ? echoL : echoR, hiss, n);
    }

    // The cuts shape the echoes and the hiss, outside the feedback paths.
    DelayCutFilters::processSideBySide (leftCuts, echoL, rightCuts, echoR, n);
    mixDryAndWet (inL, inR, echoL, echoR, n, dry, wet);

    endBlock (c, metering, levelMeasurers, position);
}

juce::AudioProcessorEditor* TapeDelayAudioProcessor::createEditor()
{
    return new TapeDelayAudioProcessorEditor (*this);
}

} // namespace quorvelle
