// A delay designer tap's preparation, parameter update and signal path, and its pitch shifter.
#include "quorvelle_DelayDesignerTap.h"
#include "../framework/quorvelle_ScratchBufferList.h"
#include "../framework/quorvelle_BlockLevels.h"
#include "../framework/quorvelle_EffectLevels.h"

namespace quorvelle
{

namespace
{
    constexpr float halfPi = 1.5707964f;

    /** Faded heads kept for reuse, so that a delay being automated allocates nothing. */
    constexpr int maxSpareHeads = 16;

    /** The low-pass (or high-pass) section at the corner, divided by a0. */
    BiquadFilter::Coefficients makeCutCoefficients (bool highPass, float frequency, float q, float sampleRate) noexcept
    {
        // A corner at or above half the rate has no meaning and would make the section
        // unstable; such settings cut just below it.
        const float f = juce::jmin (frequency, sampleRate * 0.49f);
        // The angle the corner turns per sample: 11025 Hz at 44100 gives a quarter turn, so c = 0
        // and s = 1. With q = 1, alpha is 0.5 and the low-pass becomes b = 1/3, 2/3, 1/3 with a1 =
        // 0 and a2 = 1/3, a gain of 1 for a constant signal. The high-pass only turns the sign of
        // b1, which makes that gain 0. q is a divisor and must be above 0.
        const auto w0 = (float) ((double) 6.2831855f * (double) f / (double) sampleRate);
        const float c = std::cos (w0), s = std::sin (w0);
        const float alpha = s / (2.0f * q);
        const double inverse = 1.0 / (double) (1.0f + alpha);

        const float b0 = highPass ? (1.0f + c) * 0.5f : (1.0f - c) * 0.5f;
        const float b1 = highPass ? -(1.0f + c) : 1.0f - c;

        BiquadFilter::Coefficients k;
        k.b0 = (float) (b0 * inverse);
        k.b1 = (float) (b1 * inverse);
        k.b2 = (float) (b0 * inverse);
        k.a1 = (float) (-2.0f * c * inverse);
        k.a2 = (float) ((1.0f - alpha) * inverse);
        return k;
    }

    /** Scratch samples borrowed for one call and given back when it ends. */
    struct ScopedScratch
    {
        ScopedScratch (int channels, int n)
            : entry (ScratchBufferList::getInstance()->takeBuffer())
        {
            // Reallocates only when the buffer is too small and does not clear it, so the borrower
            // finds old samples and has to fill or clear the channels first.
            entry.buffer.setSize (channels, n, false, false, true);
        }

        // Runs on every way out of the scope; pointers obtained from get must not be used after
        // it, as the next borrower may get the same buffer.
        ~ScopedScratch()    { entry.isFree = true; }

        float* get (int channel)    { return entry.buffer.getWritePointer (channel); }

        ScratchBufferList::Entry& entry;
    };
}

//==============================================================================
void TapDelayLine::prepare (float rate, float seconds)
{
    sampleRate = rate;
    // At least two slots, because read always blends a sample with its older neighbour. 0.05 s at
    // 44100 Hz makes 2205 slots. Refilling with zeros drops whatever was recorded before.
    length = juce::jmax (2, (int) std::ceil (rate * seconds));
    samples.assign ((size_t) length, 0.0f);
    writePosition = 0;
}

float TapDelayLine::read (float seconds, int offset) const noexcept
{
    // At least one sample back, since the slot at writePosition has not been written yet and holds
    // the oldest sample. 0.02 s at 44100 Hz is 44099 x 0.02 = 881.98: k = 881 and f = 0.98, so the
    // result is 2 % of the sample 881 back and 98 % of the one 882 back.
    const float p = juce::jmax ((sampleRate - 1.0f) * seconds, 1.0f);
    const int k = (int) std::floor (p);
    const float f = p - (float) k;
    int j = (writePosition + offset - k) % length;

    // The remainder keeps the sign of a negative number in C++, so a position before the start of
    // the buffer is brought round to its end here.
    if (j < 0)
        j += length;

    const int j1 = j == 0 ? length - 1 : j - 1;
    return (1.0f - f) * samples[(size_t) j] + f * samples[(size_t) j1];
}

void TapDelayLine::write (float x) noexcept
{
    // Applied at the one place where samples enter the line: a NaN or infinity stored here would
    // be read back later and, with feedback, recorded again and again.
    samples[(size_t) writePosition] = std::isfinite (x) ? juce::jlimit (-maxSample, maxSample, x) : 0.0f;

    if (++writePosition >= length)
        writePosition = 0;
}

//==============================================================================
float PitchShifter::getRateForSemitones (float semitones, float rate) noexcept
{
    // The change of the delay, in seconds per sample, that gives the pitch; 1.0594631 is the ratio
    // of one semitone. At +12 the ratio is 2, so the delay shrinks by one sample per sample and
    // the head reads at double speed. At -12 it grows by half a sample per sample, and at 0 it
    // stands still.
    return (1.0f - std::pow (1.0594631f, semitones)) / rate;
}

void PitchShifter::prepare (float r)
{
    sampleRate = r;
    bufferA.prepare (r, 0.05f);
    bufferB.prepare (r, 0.05f);

    // Starts with head A alone, at full gain; B stays idle until A nears the end of its range and
    // moveHeads starts it.
    delayA = 0.02f;
    delayB = 0.0f;
    gainA = 1.0f;
    gainB = 0.0f;
    activeA = true;
    activeB = false;

    // The single-precision 0.01 gives floor(441 - a little) = 440 steps at 44100 Hz.
    rate.reset (r, (double) 0.01f);
}

// A quarter sine up and a quarter cosine down: 0 at d = 0, 0.707 halfway through the fade, then 1
// until fadeOutStart. While one head fades out as the other fades in, the squares of their gains
// add up to about 1, which keeps the loudness steady.
float PitchShifter::getWindow (float d) const noexcept
{
    if (d < fadeLength)
        return std::cos (d / fadeLength * halfPi - halfPi);

    if (d > fadeOutStart)
        return std::cos ((d - fadeOutStart) / fadeLength * halfPi);

    return 1.0f;
}

// A shifted head cannot run on for ever in a buffer of limited length, so two heads take turns.
// With a above 0 the delay grows: the head passing fadeOutStart starts the other at 0, and is
// switched off on reaching rangeEnd.
void PitchShifter::moveHeads (float a) noexcept
{
    if (a > 0.0f)
    {
        if (activeA)
        {
            // Looks at both sides of the threshold, so it is true only for the step that crosses
            // it; a plain comparison would restart the other head on every sample of the fade.
            if (delayA + a >= fadeOutStart && delayA < fadeOutStart)
            {
                activeB = true;
                delayB = 0.0f;
            }
            else if (delayA + a >= rangeEnd)
            {
                activeA = false;
            }

            delayA += a;
        }

        // When the block above has just started B, B already takes its first step here. A head A
        // started from this block makes its first step on the next sample.
        if (activeB)
        {
            if (delayB + a >= fadeOutStart && delayB < fadeOutStart)
            {
                activeA = true;
                delayA = 0.0f;
            }
            else if (delayB + a >= rangeEnd)
            {
                activeB = false;
            }

            delayB += a;
        }
    }
    else
    {
        // The mirror image for a shrinking delay: a head starts at rangeEnd, hands over on falling
        // to fadeLength and stops at 0. With a = 0 nothing is crossed, so no handover begins and
        // the heads keep their delays.
        if (activeA)
        {
            if (delayA + a <= fadeLength && delayA > fadeLength)
            {
                activeB = true;
                delayB = rangeEnd;
            }
            else if (delayA + a <= 0.0f)
            {
                activeA = false;
            }

            delayA += a;
        }

        if (activeB)
        {
            if (delayB + a <= fadeLength && delayB > fadeLength)
            {
                activeA = true;
                delayA = rangeEnd;
            }
            else if (delayB + a <= 0.0f)
            {
                activeB = false;
            }

            delayB += a;
        }
    }
}

float PitchShifter::readHead (const TapDelayLine& line, float delay) const noexcept
{
    return line.read (delay);
}

void PitchShifter::process (float* samples, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        moveHeads (rate.getNextValue());

        gainA = getWindow (delayA);
        gainB = getWindow (delayB);

        float y = 0.0f;

        if (activeA)
            y = gainA * readHead (bufferA, delayA);

        if (activeB)
            y += gainB * readHead (bufferB, delayB);

        // Both buffers get every input sample, even that of an idle head, so a head finds recorded
        // sound when it starts. This must come before the next lines overwrite samples[i], which
        // is input and output in one.
        bufferA.write (samples[i]);
        bufferB.write (samples[i]);
        samples[i] = y;
    }
}

//==============================================================================
DelayDesignerAudioProcessor::TapState::~TapState()
{
    readHeads.clear();
    spareHeads.clear();
}

void DelayDesignerAudioProcessor::TapState::prepare (double r)
{
    sampleRate = (float) r;

    for (auto* v : { &enable, &feedbackGain, &level, &filterMixes[0], &filterMixes[1], &filterMixes[2],
                     &filterMixes[3], &pan, &spread })
        v->reset (r, 0.01);

    // A little more than the longest tap delay of 10 s, so that the oldest sample read and its
    // neighbour are still in the line.
    for (auto& line : lines)
        line.prepare ((float) r, 10.1f);

    for (auto& m : transposeMixes)
        m.reset (r, 0.1);

    for (auto& shifter : pitchShifters)
        shifter.prepare ((float) r);

    // Heads that survive from an earlier preparation have ramps made for the old rate; they are
    // set up again for the new one.
    for (auto& head : readHeads)
        head->gain.reset (r, 0.01);

    // Room for the heads of a delay automated in small blocks, made here rather than on
    // the audio thread.
    readHeads.reserve (2 * maxSpareHeads);
    spareHeads.reserve (2 * maxSpareHeads);

    while ((int) spareHeads.size() < maxSpareHeads)
        spareHeads.push_back (std::make_unique<ReadHead>());
}

void DelayDesignerAudioProcessor::TapState::updateParameters (const DelayDesignerAudioProcessor& p,
                                                               const juce::AudioPlayHead::CurrentPositionInfo& position)
{
    const auto value = [&] (int field) { return p.getRawValue (getTapParameterIndex (tapIndex, field)); };

    enable.setTargetValue (value (tapEnableField));
    // Maps -1 .. 1 to 0 .. 1, the form processChunk expects: the centre, 0, becomes 0.5.
    pan.setTargetValue ((value (panField) + 1.0f) * 0.5f);
    spread.setTargetValue (value (spreadField));
    level.setTargetValue (decibelsToGain (value (levelField)));
    feedbackGain.setTargetValue (decibelsToGain (p.getRawValue (feedbackLevelIndex)));
    flip = value (flipField) > 0.0f;

    const float d = getTapDelaySeconds (tapIndex, p, position);

    // The newest head is at the back and holds the delay in force. A change of 0.01 ms or more,
    // about 0.44 samples at 44100 Hz, gets a new head that is faded in while the others fade out;
    // moving a sounding head would bend the pitch or click.
    if (readHeads.empty() || std::abs (d - readHeads.back()->delaySeconds) >= 0.00001f)
    {
        for (auto& head : readHeads)
            if (head->gain.getTargetValue() != 0.0f)
                head->gain.setTargetValue (0.0f);

        std::unique_ptr<ReadHead> head;

        if (spareHeads.empty())
        {
            head = std::make_unique<ReadHead>();
        }
        else
        {
            head = std::move (spareHeads.back());
            spareHeads.pop_back();
        }

        head->delaySeconds = d;
        // A reused head still carries the ramp of its last fade, so it gets a new one before the
        // rate and target are set.
        head->gain = LinearRampedValue();
        head->gain.reset (sampleRate, 0.01);
        head->gain.setTargetValue (1.0f);
        readHeads.push_back (std::move (head));
    }

    // Starts before the last element: the newest head has barely begun its fade and would look
    // silent too. Going backwards keeps the indices still to be visited valid after an erase.
    for (int i = (int) readHeads.size() - 2; i >= 0; --i)
    {
        if (std::abs (readHeads[(size_t) i]->gain.peekNextValue()) < 0.00001f)
        {
            auto head = std::move (readHeads[(size_t) i]);
            readHeads.erase (readHeads.begin() + i);

            if ((int) spareHeads.size() < maxSpareHeads)
                spareHeads.push_back (std::move (head));
        }
    }

    const float transposeEnable = value (transposeEnableField);
    const float semitones = value (transposeField);

    for (int c = 0; c < 2; ++c)
    {
        transposeMixes[c].setTargetValue (transposeEnable);
        pitchShifters[c].rate.setTargetValue (PitchShifter::getRateForSemitones (semitones, pitchShifters[c].sampleRate));
    }

    const float filterEnable = value (filterEnableField);

    for (auto& m : filterMixes)
        m.setTargetValue (filterEnable);

    // All four mixes get the same target and advance by the same number of samples, so the first
    // can speak for the rest. While the filters are off and settled, the sines and cosines are not
    // worked out at all.
    if (filterMixes[0].isRamping() || filterMixes[0].getTargetValue() > 0.0f)
    {
        const float q = value (resonanceField);
        const auto lowPass = makeCutCoefficients (false, value (highCutField), q, sampleRate);
        const auto highPass = makeCutCoefficients (true, value (lowCutField), q, sampleRate);
        filters[0].setCoefficients (lowPass);
        filters[1].setCoefficients (lowPass);
        filters[2].setCoefficients (highPass);
        filters[3].setCoefficients (highPass);
    }
}

int DelayDesignerAudioProcessor::TapState::getChunkLength (int numSamples) const noexcept
{
    // Begins at the longest possible delay, then takes the shortest head, fading ones included,
    // since those are still read.
    float m = 10.0f;

    for (auto& head : readHeads)
        m = juce::jmin (m, head->delaySeconds);

    // A chunk reads all its delayed samples before it writes its own input, so none of
    // them may lie inside the chunk: the whole block fits when the shortest head reaches
    // back at least a block's length.
    const float reach = juce::jmax ((sampleRate - 1.0f) * m, 1.0f);

    if ((int) std::floor (reach) >= numSamples)
        return numSamples;

    // At 0.005 s and 44100 Hz the reach is 220 samples, so a block of 512 does not fit; the chunk
    // is 220 - 10 = 210, giving pieces of 210, 210 and 92. The lower limit of 1 keeps the loop in
    // process moving forward.
    return juce::jlimit (1, numSamples, (int) ((double) sampleRate * (double) m) - 10);
}

void DelayDesignerAudioProcessor::TapState::process (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output,
                                                      int numSamples, bool isFeedbackTap)
{
    if (isSilent() || numSamples <= 0)
        return;

    const int chunk = getChunkLength (numSamples);

    if (chunk >= numSamples)
    {
        processChunk (input, output, numSamples, isFeedbackTap);
        return;
    }

    // A buffer marked clear holds zeros, so adding into it is the same as copying.
    if (output.hasBeenCleared())
        output.setNotClear();

    // The pieces have to run in order, as each records input that a later one may read back. The
    // buffers made here are views of the caller's first two channels, so nothing is copied; the
    // cast only fits the constructor, as the input is just read.
    for (int start = 0; start < numSamples; start += chunk)
    {
        const int n = juce::jmin (chunk, numSamples - start);
        juce::AudioBuffer<float> in (const_cast<float* const*> (input.getArrayOfReadPointers()), 2, start, n);
        juce::AudioBuffer<float> out (output.getArrayOfWritePointers(), 2, start, n);
        processChunk (in, out, n, isFeedbackTap);
    }
}

void DelayDesignerAudioProcessor::TapState::runStage (int stage, float* x, int n, LinearRampedValue& mix) noexcept
{
    const auto run = [this, stage] (float* s, int count)
    {
        if (stage < 4)
            filters[stage].processWithRamp (s, count);
        else
            pitchShifters[stage - 4].process (s, count);
    };

    // During a fade the stage runs on a copy, which is blended with the untouched signal: at g =
    // 0.25, three quarters plain and one quarter processed. Once settled at 1 it runs in place; at
    // 0 it is skipped altogether and its state stands still. Each channel needs its own mix,
    // because every pass uses up n steps of the ramp.
    if (mix.isRamping())
    {
        ScopedScratch copy (1, n);
        auto* y = copy.get (0);
        juce::FloatVectorOperations::copy (y, x, n);
        run (y, n);

        for (int i = 0; i < n; ++i)
        {
            const float g = mix.getNextValue();
            x[i] = (1.0f - g) * x[i] + g * y[i];
        }
    }
    else if (mix.getTargetValue() == 1.0f)
    {
        run (x, n);
    }
}

// The delayed sound is read and shaped before the input is recorded, so n must not exceed
// getChunkLength; otherwise the heads would reach samples that step 7 has yet to write.
void DelayDesignerAudioProcessor::TapState::processChunk (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output,
                                                           int n, bool isFeedbackTap)
{
    if (n <= 0)
        return;

    ScopedScratch signal (2, n);
    auto* left = signal.get (0);
    auto* right = signal.get (1);
    juce::FloatVectorOperations::clear (left, n);
    juce::FloatVectorOperations::clear (right, n);

    // 1. Read every head back, each with its own fade.
    for (auto& head : readHeads)
    {
        auto& lineL = lines[0];
        auto& lineR = lines[1];
        // The same arithmetic as TapDelayLine::read, done once per head instead of per sample,
        // after which j just walks forward. The left line's position serves both, which holds
        // because the two lines are prepared alike and always written in pairs.
        const float p = juce::jmax ((lineL.sampleRate - 1.0f) * head->delaySeconds, 1.0f);
        const int k = (int) std::floor (p);
        const float f = p - (float) k;
        const int length = lineL.length;
        int j = (lineL.writePosition - k) % length;

        if (j < 0)
            j += length;

        const float* sl = lineL.samples.data();
        const float* sr = lineR.samples.data();

        for (int i = 0; i < n; ++i)
        {
            const float g = head->gain.getNextValue();
            const int j1 = j == 0 ? length - 1 : j - 1;
            left[i] += g * ((1.0f - f) * sl[j] + f * sl[j1]);
            right[i] += g * ((1.0f - f) * sr[j] + f * sr[j1]);

            if (++j >= length)
                j = 0;
        }
    }

    // 2. Cut filters, then pitch, each crossfaded in and out by its switch.
    runStage (0, left, n, filterMixes[0]);
    runStage (1, right, n, filterMixes[1]);
    runStage (2, left, n, filterMixes[2]);
    runStage (3, right, n, filterMixes[3]);
    runStage (4, left, n, transposeMixes[0]);
    runStage (5, right, n, transposeMixes[1]);

    // A resonant filter at its extremes, or a runaway feedback loop, must not leave the
    // tap stuck on values that are no longer numbers.
    const bool leftBad = flushNonFinite (left, n);
    const bool rightBad = flushNonFinite (right, n);

    if (leftBad || rightBad)
        for (auto& filter : filters)
            filter.resetStateIfNotFinite();

    // 3. Pan: the far side moves into the near one.
    for (int i = 0; i < n; ++i)
    {
        // At 0.5 nothing changes. At 0.75 half of the left is added to the right and the left is
        // halved; at 1 the right holds both and the left is silent. The near side has to be added
        // to first, while the far side still has its full level.
        const float q = pan.getNextValue();

        if (q >= 0.5f)
        {
            right[i] += left[i] * 2.0f * (q - 0.5f);
            left[i] *= 2.0f * (1.0f - q);
        }
        else
        {
            left[i] += right[i] * 2.0f * (0.5f - q);
            right[i] *= 2.0f * q;
        }
    }

    // 4. Width: 0 mono, 1 unchanged, 2 widest.
    for (int i = 0; i < n; ++i)
    {
        const float w = spread.getNextValue();
        const float sum = left[i] + right[i];
        const float side = (right[i] - left[i]) * w;
        // For w up to 1 the factor is 1/2: w = 1 returns left and right as they were, w = 0 puts
        // half their sum on both sides. Above that it falls, to 1/3 at w = 2, where the left
        // becomes left - right / 3, so widening does not raise the peaks without limit.
        const float a = 1.0f / juce::jmax (w + 1.0f, 2.0f);
        left[i] = (sum - side) * a;
        right[i] = (sum + side) * a;
    }

    // 5. Channel swap.
    if (flip)
    {
        ScopedScratch swap (1, n);
        auto* t = swap.get (0);
        juce::FloatVectorOperations::copy (t, left, n);
        juce::FloatVectorOperations::copy (left, right, n);
        juce::FloatVectorOperations::copy (right, t, n);
    }

    // 6. Level, then the on/off fade.
    {
        juce::AudioBuffer<float> tap (signal.entry.buffer.getArrayOfWritePointers(), 2, n);
        // Applied before the recording in step 7, so the level and the on/off fade of the feedback
        // tap also act on what it feeds back.
        level.applyGain (tap, n);
        enable.applyGain (tap, n);
    }

    // 7. Record the input, and for the feedback tap its own output as well.
    const float* inL = input.getReadPointer (0);
    const float* inR = input.getReadPointer (1);

    if (isFeedbackTap)
    {
        // The tap's finished output goes back into its own lines along with the input, so each
        // repeat passes through the filters, pitch shift, pan and swap once more.
        for (int i = 0; i < n; ++i)
        {
            const float r = feedbackGain.getNextValue();
            lines[0].write (left[i] * r + inL[i]);
            lines[1].write (right[i] * r + inR[i]);
        }
    }
    else
    {
        for (int i = 0; i < n; ++i)
        {
            lines[0].write (inL[i]);
            lines[1].write (inR[i]);
        }
    }

    // 8. Into the wet sum.
    for (int ch = 0; ch < 2; ++ch)
    {
        // The first copy takes away the buffer's cleared mark, so the second channel is added
        // instead; that gives the same result, as it still holds zeros.
        if (output.hasBeenCleared())
            output.copyFrom (ch, 0, signal.entry.buffer, ch, 0, n);
        else
            output.addFrom (ch, 0, signal.entry.buffer, ch, 0, n);
    }
}

} // namespace quorvelle
