// The stereo delay's parameters, program and signal path.
#include "quorvelle_StereoDelayAudioProcessor.h"
#include "quorvelle_StereoDelayAudioProcessorEditor.h"
#include "../framework/quorvelle_ParameterControls.h"
#include <quorvelle_engine/utilities/quorvelle_AudioScratchBuffer.h>
#include <optional>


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

    float rightGain (float p) noexcept   { return p < 0.0f ? 1.0f + p : 1.0f; }
}

EffectInfo StereoDelayAudioProcessor::getEffectInfo()
{
    return makeSuiteEffectInfo ("#QStereo Delay", "SDel");
}

StereoDelayAudioProcessor::StereoDelayAudioProcessor()
    : QuorvelleAudioProcessor (getEffectInfo())
{
    const auto source = getSourceToTextFunction();
    const auto note = getNoteDelayToTextFunction();
    const auto offset = getOffsetToTextFunction();
    const auto toOffset = getTextToOffsetFunction();

    addInputAndSyncParameters (*this);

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
        addCutParameters (*this, s);
    }

    addDryAndWetParameters (*this);
    finishParameterDeclaration (*this, parameterValues, numParameters, "Default Prog ");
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

    // The pool the echoes are borrowed from, made here rather than by a first block.
    quorvelle_engine::AudioScratchBuffer::BufferList::getInstance();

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

    // A buffer marked clear holds zeros: nothing in it needs cleaning.
    const bool inputsFinite = buffer.hasBeenCleared();
    const bool metering = startBlock (c, levelMeasurers, false);
    const auto position = readPosition (getPlayHead());
    refreshParameters (position.timeSigNumerator, position.bpm);

    auto* inL = buffer.getWritePointer (0);
    auto* inR = buffer.getWritePointer (1);

    if (scratch.getNumSamples() < n)
        scratch.setSize (4, n, false, false, true);

    // The echoes of a block are borrowed from the engine's pool: every delay that runs on
    // a thread then writes them into the same memory, still in the processor's caches from
    // the delay before, where each delay's own rows would come from the memory each time.
    // A block no longer than every record holds (two channels of initialNumSamples) borrows
    // one without allocating; a longer one takes the delay's own rows. The right row starts
    // a gap of 64 samples after the left one ends, so that the rows of a block whose length
    // is a multiple of the page's do not lie a whole number of pages apart (the render was
    // quicker so).
    constexpr int echoGap = 64;
    std::optional<quorvelle_engine::AudioScratchBuffer> echoes;

    if (n <= quorvelle_engine::AudioScratchBuffer::BufferList::initialNumSamples - echoGap)
        echoes.emplace (1, 2 * n + echoGap);

    auto* wetL = echoes.has_value() ? echoes->buffer.getWritePointer (0) : scratch.getWritePointer (0);
    auto* wetR = echoes.has_value() ? wetL + n + echoGap : scratch.getWritePointer (1);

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

    const bool steady = ! (leftFeedback.isRamping() || leftCrossFeedback.isRamping() || rightFeedback.isRamping()
                           || rightCrossFeedback.isRamping() || leftDelayTime.isRamping() || rightDelayTime.isRamping()
                           || leftPan.isRamping() || rightPan.isRamping());

    // An input sample that is not finite is 0 to the lines and the mix. Where both lines
    // read the input channels themselves and hold, they and the mix take it as 0 as they
    // read it, which spares a pass over the block; otherwise the channels are cleaned
    // first.
    const bool cleanAsRead = steady && feedL != nullptr && feedR != nullptr && ! inputsFinite;

    if (! cleanAsRead && ! inputsFinite)
    {
        flushNonFinite (inL, n);
        flushNonFinite (inR, n);
    }

    if (feedL == nullptr)
        fillSource (requestedSource[0], currentSource[0], inL, inR, wetL, n);

    if (feedR == nullptr)
        fillSource (requestedSource[1], currentSource[1], inL, inR, wetR, n);

    if (! unityInput)
    {
        // Both sides are in the echoes' rows then.
        float* both[] = { wetL, wetR };
        juce::AudioBuffer<float> lines (both, 2, n);
        inputGain.applyGain (lines, n);
    }

    if (feedL == nullptr)  feedL = wetL;
    if (feedR == nullptr)  feedR = wetR;

    // Whether the dry signal holds only finite samples: cleaned above, or, where the held
    // lines take in both input channels as they are, as they find.
    bool dryIsFinite = ! cleanAsRead;
    const bool linesReadBothChannels = (feedL == inL && feedR == inR) || (feedL == inR && feedR == inL);

    if (steady)
    {
        // Nothing glides: the gains and the taps hold over the block.
        const float fbL = leftFeedback.getTargetValue(), xfL = leftCrossFeedback.getTargetValue();
        const float fbR = rightFeedback.getTargetValue(), xfR = rightCrossFeedback.getTargetValue();
        const float pL = leftPan.getTargetValue(), pR = rightPan.getTargetValue();
        const float llGain = leftGain (pL), lrGain = leftGain (pR), rlGain = rightGain (pL), rrGain = rightGain (pR);
        const auto tapL = leftLine.tapFor (leftDelayTime.getTargetValue());
        const auto tapR = rightLine.tapFor (rightDelayTime.getTargetValue());

        const bool feedsFinite = runHeldLines (leftLine, rightLine, tapL, tapR, { fbL, xfL, fbR, xfR, llGain, lrGain, rlGain, rrGain },
                                               feedL, feedR, wetL, wetR, n, cleanAsRead);

        if (feedsFinite && linesReadBothChannels)
            dryIsFinite = true;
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
    DelayCutFilters::processThenMix (leftCuts, wetL, rightCuts, wetR, n, inL, inR, dry, wet, dryIsFinite);

    endBlock (c, metering, levelMeasurers, position);
}

juce::AudioProcessorEditor* StereoDelayAudioProcessor::createEditor()
{
    return new StereoDelayAudioProcessorEditor (*this);
}

} // namespace quorvelle
