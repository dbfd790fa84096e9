#include "quorvelle_WaveAudioNode.h"
#include <quorvelle_engine/audio_files/quorvelle_AudioFileManager.h>
#include <quorvelle_engine/utilities/quorvelle_AudioScratchBuffer.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

namespace quorvelle_engine
{

namespace
{
    // A Lagrange resampler's output lags its input by this many input samples. Reads
    // start this far ahead of the wanted position, so that output sample i is the source
    // at the block's first position + i × ratio, and at ratio 1 the file plays unchanged.
    constexpr int resamplerLatency = (int) juce::LagrangeInterpolator::getBaseLatency();
}

WaveAudioNode::WaveAudioNode (const AudioFile& file, juce::Range<double> range, double sourceOffset,
                              juce::Range<double> loop, double speed,
                              const float* gainValue, const float* panValue, const bool* muteValue,
                              bool useLeftChannel, bool useRightChannel)
    : WaveRegionAudioNode (file, range, sourceOffset, loop, speed, gainValue, panValue, muteValue,
                           useLeftChannel, useRightChannel)
{
}

WaveAudioNode::WaveAudioNode (const AudioFile& file, juce::Range<double> range, double sourceOffset,
                              juce::Range<double> loop, double speed, const ClipLevelPointers& levels,
                              bool useLeftChannel, bool useRightChannel)
    : WaveRegionAudioNode (file, range, sourceOffset, loop, speed, levels, useLeftChannel, useRightChannel)
{
}

void WaveAudioNode::resetResamplers() noexcept
{
    for (auto& r : resamplers)
        r.reset();

    std::fill (std::begin (lastSamples), std::end (lastSamples), 0.0f);
    resamplersNeedPriming = true;
}

void WaveAudioNode::prepareAudioNodeToPlay (const AudioNodePrepareInfo& info)
{
    CRASH_TRACER;
    createReader();
    sampleRate = info.sampleRate;
    readFileSampleRate();
    resetResamplers();
}

juce::int64 WaveAudioNode::sourceSampleAt (double editSeconds) const noexcept
{
    // One expression for both ends of every block, so that the end of one block and the
    // start of the next always round to the same sample.
    return (juce::int64) ((editSeconds - editTime.getStart() + offset) * speedRatio * fileSampleRate + 0.5);
}

void WaveAudioNode::prepareForNextBlock (const AudioRenderContext& rc)
{
    if (reader == nullptr)
        return;

    // Moving the position early lets the cache fetch the pages this block will read.
    const auto window = rc.playHead.streamTimeToSourceTime (rc.streamTime.getStart(), rc.streamTime.getEnd());
    reader->readPosition = reader->positionInLoop (sourceSampleAt (window.editRange1.getStart()) + resamplerLatency);
}

void WaveAudioNode::renderSection (const AudioRenderContext& rc, juce::Range<double> editRange)
{
    const int n = rc.numSamples;

    if (rc.audioBuffer == nullptr || n <= 0 || reader == nullptr || editRange.getStart() >= editTime.getEnd())
        return;

    if (fileSampleRate <= 0.0 && ! readFileSampleRate())
        return;

    // After a jump the resamplers' history belongs to the old position: start afresh.
    constexpr int continuityMask = AudioRenderContext::contiguous | AudioRenderContext::firstBlockOfLoop;
    const bool followsPreviousBlock = (rc.continuity & continuityMask) == AudioRenderContext::contiguous;

    if (! followsPreviousBlock && ! resamplersNeedPriming)
    {
        for (auto& r : resamplers)
            r.reset();

        resamplersNeedPriming = true;
    }

    const int totalDestChannels = rc.audioBuffer->getNumChannels();
    const int destChannels = std::min (totalDestChannels, maxChannels);
    const auto p0 = sourceSampleAt (editRange.getStart());
    const auto count = sourceSampleAt (editRange.getEnd()) - p0;

    if (destChannels <= 0 || count <= 0)
        return;

    // One source frame per output sample (the clip's speed at the file's own rate): the
    // frames are copied as they are, which costs no more than reading them.
    const bool unitRatio = count == (juce::int64) n;

    // Freshly reset resamplers first take in the samples just before the ones they are
    // to produce; otherwise their history already holds them.
    const int numToPrime = (resamplersNeedPriming && ! unitRatio) ? resamplerLatency : 0;
    const int numToRead = unitRatio ? n : (int) count + 2 + numToPrime;

    AudioScratchBuffer scratch (std::min (destChannels, 2), numToRead);
    reader->readPosition = reader->positionInLoop (unitRatio ? p0 : p0 + resamplerLatency - numToPrime);
    const bool readOk = reader->readSamples (numToRead, scratch.buffer, 0, useLeft, useRight,
                                             rc.renderingOffline ? offlineReadTimeoutMs : liveReadTimeoutMs);

    const bool dragging = rc.playHead.userDragging;
    int fadeLength = failedReadFadeLength;

    if (readOk)
        fadeLength = ! rc.blendsFromPreviousBlock() ? 0 : (dragging ? draggingFadeLength : jumpFadeLength);

    const bool muted = mute != nullptr ? *mute : clipLevels.isMuted();
    const float g = muted ? 0.0f : (gain != nullptr ? *gain : clipLevels.getGain());
    float leftGain = g, rightGain = g;

    if (totalDestChannels >= 2)
    {
        const float p = pan != nullptr ? *pan : clipLevels.getPan();
        leftGain = g - p * g;
        rightGain = g + p * g;
    }

    if (dragging)
    {
        leftGain *= 0.4f;
        rightGain *= 0.4f;
    }

    // Each channel is resampled into a row of its own and faded there, so that the
    // crossfade never touches what other nodes have already added to the block.
    AudioScratchBuffer rendered (1, n);
    auto* out = rendered.buffer.getWritePointer (0);
    const double ratio = (double) count / (double) n;
    const int sourceChannels = scratch.buffer.getNumChannels();
    const int fadeSamples = std::min (fadeLength, n);

    for (int c = destChannels; --c >= 0;)
    {
        const float channelGain = (c & 1) == 0 ? leftGain : rightGain;

        // Nothing to blend: the scaled frames go straight into the block.
        if (readOk && unitRatio && fadeSamples <= 0)
        {
            const auto* in = scratch.buffer.getReadPointer (std::min (c, sourceChannels - 1));
            rc.audioBuffer->addFrom (c, rc.startSample, in, n, channelGain);
            lastSamples[c] = in[n - 1] * channelGain;
            continue;
        }

        juce::FloatVectorOperations::clear (out, n);

        // A failed read leaves silence, not what the resampler's history still holds.
        if (readOk && unitRatio)
        {
            juce::FloatVectorOperations::copyWithMultiply (out, scratch.buffer.getReadPointer (std::min (c, sourceChannels - 1)),
                                                           channelGain, n);
        }
        else if (readOk)
        {
            const auto* in = scratch.buffer.getReadPointer (std::min (c, sourceChannels - 1));
            auto& resampler = resamplers[c];

            if (numToPrime > 0)
            {
                float discarded[resamplerLatency];
                resampler.process (1.0, in, discarded, numToPrime);
            }

            resampler.processAdding (ratio, in + numToPrime, out, n, numToRead - numToPrime, 0,
                                     (c & 1) == 0 ? leftGain : rightGain);
        }

        if (fadeSamples > 0)
        {
            const float last = lastSamples[c];

            for (int i = 0; i < fadeSamples; ++i)
            {
                const float a = (float) i / (float) fadeSamples;
                out[i] = (1.0f - a) * last + a * out[i];
            }
        }

        lastSamples[c] = out[n - 1];
        rc.audioBuffer->addFrom (c, rc.startSample, out, n);
    }

    // After a read that failed, or a block that bypassed them, the resamplers' history
    // no longer matches the position of the next block: they start afresh.
    if (readOk && ! unitRatio)
    {
        resamplersNeedPriming = false;
    }
    else if (! resamplersNeedPriming)
    {
        for (auto& r : resamplers)
            r.reset();

        resamplersNeedPriming = true;
    }
}

} // namespace quorvelle_engine
