#include "quorvelle_WaveAudioNode.h"
#include <quorvelle_engine/utilities/quorvelle_AudioScratchBuffer.h>

#if JUCE_USE_SSE_INTRINSICS
 #include <emmintrin.h>
#endif

namespace quorvelle_engine
{

namespace
{
    // A Lagrange resampler's output lags its input by this many input samples. Reads
    // start this far ahead of the wanted position, so that output sample i is the source
    // at the block's first position + i × ratio, and at ratio 1 the file plays unchanged.
    constexpr int resamplerLatency = (int) juce::LagrangeInterpolator::getBaseLatency();

    /** Scales samples in place to what adding them, scaled, to silence gives: 0 + x * gain,
        four at a time where the processor can (the sum differs from the product where that
        is -0).
    */
    void scaleOntoSilence (float* samples, float gain, int num) noexcept
    {
        int i = 0;

       #if JUCE_USE_SSE_INTRINSICS
        const __m128 g = _mm_set1_ps (gain), zero = _mm_setzero_ps();

        for (; i + 4 <= num; i += 4)
            _mm_storeu_ps (samples + i, _mm_add_ps (zero, _mm_mul_ps (_mm_loadu_ps (samples + i), g)));
       #endif

        for (; i < num; ++i)
            samples[i] = 0.0f + samples[i] * gain;
    }
}

void WaveAudioNode::resetResamplers() noexcept
{
    for (auto& r : resamplers)
        r.reset();

    resamplersNeedPriming = true;
}

void WaveAudioNode::prepareAudioNodeToPlay (const AudioNodePrepareInfo& info)
{
    prepareReader (info);
    resetResamplers();
}

void WaveAudioNode::prepareForNextBlock (const AudioRenderContext& rc)
{
    moveReaderAheadOfBlock (rc, resamplerLatency);
}

bool WaveAudioNode::readStraightIntoSilentBlock (const AudioRenderContext& rc, AudioFileCache::Reader& r, juce::int64 first,
                                                 ChannelGains gains)
{
    const int n = rc.numSamples;

    if (! readFrames (rc, r, first, n, *rc.audioBuffer, rc.startSample))
        return false;

    // The values adding the scaled frames into the silent block gives: the right channel,
    // added first, is copied (its gain applied where it is not 1); the left one is added
    // to the zeros.
    auto* left = rc.audioBuffer->getWritePointer (0, rc.startSample);
    auto* right = rc.audioBuffer->getWritePointer (1, rc.startSample);
    lastSamples[1] = right[n - 1] * gains.right;
    lastSamples[0] = left[n - 1] * gains.left;

    if (gains.right != 1.0f)
        juce::FloatVectorOperations::multiply (right, gains.right, n);

    // 0 + x * 1 is x itself for every x but -0, which a file of integer samples never
    // gives: at unity gain its left side is left as read.
    if (gains.left != 1.0f || r.mayReadNegativeZero())
        scaleOntoSilence (left, gains.left, n);

    return true;
}

void WaveAudioNode::renderOver (const AudioRenderContext& rc)
{
    auto& ph = rc.playHead;

    if (rc.audioBuffer == nullptr || rc.numSamples <= 0 || rc.startSample != 0 || rc.numSamples != rc.audioBuffer->getNumSamples()
         || (ph.looping && ! ph.rollInToLoop))
    {
        WaveRegionAudioNode::renderOver (rc);
        return;
    }

    const auto window = ph.streamTimeToSourceTime (rc.streamTime.getStart(), rc.streamTime.getEnd());

    if (window.isSplit)
    {
        WaveRegionAudioNode::renderOver (rc);
        return;
    }

    if (rc.midiBuffer != nullptr)
        rc.midiBuffer->clearQuick();

    renderFrames (rc, window.editRange1, true);
}

void WaveAudioNode::renderSection (const AudioRenderContext& rc, juce::Range<double> editRange)
{
    renderFrames (rc, editRange, false);
}

void WaveAudioNode::renderFrames (const AudioRenderContext& rc, juce::Range<double> editRange, bool replacing)
{
    const int n = rc.numSamples;

    // Replacing, the block is cleared wherever it is not read straight into: the whole
    // buffer, which marks it clear as AudioRenderContext::clearAll does.
    auto clearIfReplacing = [&rc, &replacing]
    {
        if (replacing)
            rc.audioBuffer->clear();

        replacing = false;
    };

    if (rc.audioBuffer == nullptr || n <= 0 || reader == nullptr || editRange.getStart() >= editTime.getEnd())
    {
        if (rc.audioBuffer != nullptr)
            clearIfReplacing();

        return;
    }

    // A render call keeps its own reference, so that releasing the node's reader on
    // another call cannot free it mid-read.
    const AudioFileCache::Reader::Ptr activeReader (reader);

    if (fileSampleRate <= 0.0 && ! readFileSampleRate())
    {
        clearIfReplacing();
        return;
    }

    // After a jump the resamplers' history belongs to the old position: start afresh.
    constexpr int continuityMask = AudioRenderContext::contiguous | AudioRenderContext::firstBlockOfLoop;
    const bool followsPreviousBlock = (rc.continuity & continuityMask) == AudioRenderContext::contiguous;

    if (! followsPreviousBlock && ! resamplersNeedPriming)
        resetResamplers();

    const int totalDestChannels = rc.audioBuffer->getNumChannels();
    const int destChannels = std::min (totalDestChannels, maxChannels);
    const auto p0 = sourceSampleAt (editRange.getStart());
    const auto count = sourceSampleAt (editRange.getEnd()) - p0;

    if (destChannels <= 0 || count <= 0)
    {
        clearIfReplacing();
        return;
    }

    // One source frame per output sample (the clip's speed at the file's own rate): the
    // frames are copied as they are, which costs no more than reading them.
    const bool unitRatio = count == (juce::int64) n;

    // Freshly reset resamplers first take in the samples just before the ones they are
    // to produce; otherwise their history already holds them.
    const int numToPrime = (resamplersNeedPriming && ! unitRatio) ? resamplerLatency : 0;
    const int numToRead = unitRatio ? n : (int) count + 2 + numToPrime;
    const auto gains = gainsForBlock (rc, totalDestChannels);

    const bool readsStraight = unitRatio && totalDestChannels == 2 && (replacing || rc.audioBuffer->hasBeenCleared())
                                 && gains.left != 0.0f && gains.right != 0.0f && blendLengthFor (rc, true) == 0;

    if (readsStraight)
    {
        if (readStraightIntoSilentBlock (rc, *activeReader, p0, gains))
        {
            if (! resamplersNeedPriming)
                resetResamplers();

            return;
        }

        // What the read delivered goes: the block is silent again, as the fade from the
        // last sample below expects. The file is not asked again: a live block waits once.
        rc.audioBuffer->clear();
        replacing = false;
    }

    clearIfReplacing();
    AudioScratchBuffer scratch (std::min (destChannels, 2), numToRead);
    const bool readOk = ! readsStraight
                         && readFrames (rc, *activeReader, unitRatio ? p0 : p0 + resamplerLatency - numToPrime, numToRead,
                                        scratch.buffer);

    // Each channel is resampled into a row of its own and faded there, so that the
    // crossfade never touches what other nodes have already added to the block.
    AudioScratchBuffer rendered (1, n);
    auto* out = rendered.buffer.getWritePointer (0);
    const double ratio = (double) count / (double) n;
    const int sourceChannels = scratch.buffer.getNumChannels();
    const int fadeSamples = std::min (blendLengthFor (rc, readOk), n);

    for (int c = destChannels; --c >= 0;)
    {
        const float channelGain = gains.of (c);
        const auto* in = scratch.buffer.getReadPointer (std::min (c, sourceChannels - 1));

        // Nothing to blend: the scaled frames go straight into the block.
        if (readOk && unitRatio && fadeSamples <= 0)
        {
            rc.audioBuffer->addFrom (c, rc.startSample, in, n, channelGain);
            lastSamples[c] = in[n - 1] * channelGain;
            continue;
        }

        juce::FloatVectorOperations::clear (out, n);

        // A failed read leaves silence, not what the resampler's history still holds.
        if (readOk && unitRatio)
        {
            juce::FloatVectorOperations::copyWithMultiply (out, in, channelGain, n);
        }
        else if (readOk)
        {
            auto& resampler = resamplers[c];

            if (numToPrime > 0)
            {
                float discarded[resamplerLatency];
                resampler.process (1.0, in, discarded, numToPrime);
            }

            resampler.processAdding (ratio, in + numToPrime, out, n, numToRead - numToPrime, 0, channelGain);
        }

        blendAndAdd (rc, c, out, n, fadeSamples);
    }

    // After a read that failed, or a block that bypassed them, the resamplers' history
    // no longer matches the position of the next block: they start afresh.
    if (readOk && ! unitRatio)
        resamplersNeedPriming = false;
    else if (! resamplersNeedPriming)
        resetResamplers();
}

} // namespace quorvelle_engine
