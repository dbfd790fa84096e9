#include "quorvelle_SubSampleWaveAudioNode.h"
#include <quorvelle_engine/audio_files/quorvelle_AudioFileManager.h>
#include <quorvelle_engine/utilities/quorvelle_AudioScratchBuffer.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

namespace quorvelle_engine
{

namespace
{
    // The interpolator's value at phase 0 is the middle sample of its five-sample
    // history, so the history must hold the two samples before the wanted position.
    constexpr int samplesBeforePosition = 2;
    constexpr int historySize = 5;
}

SubSampleWaveAudioNode::SubSampleWaveAudioNode (const AudioFile& f, juce::Range<double> range, double sourceOffset,
                                                juce::Range<double> loop, double speed,
                                                const float* gainValue, const float* panValue, const bool* muteValue,
                                                bool useLeft, bool useRight)
    : WaveRegionAudioNode (f, range, sourceOffset, loop, speed, gainValue, panValue, muteValue, useLeft, useRight)
{
}

SubSampleWaveAudioNode::SubSampleWaveAudioNode (const AudioFile& f, juce::Range<double> range, double sourceOffset,
                                                juce::Range<double> loop, double speed, const ClipLevelPointers& levels,
                                                bool useLeft, bool useRight)
    : WaveRegionAudioNode (f, range, sourceOffset, loop, speed, levels, useLeft, useRight)
{
}

void SubSampleWaveAudioNode::prepareAudioNodeToPlay (const AudioNodePrepareInfo& info)
{
    CRASH_TRACER;
    createReader();
    sampleRate = info.sampleRate;
    readFileSampleRate();

    for (auto& i : interpolators)
        i.reset();

    std::fill (std::begin (lastOutputSamples), std::end (lastOutputSamples), 0.0f);
}

void SubSampleWaveAudioNode::prepareForNextBlock (const AudioRenderContext& rc)
{
    if (reader == nullptr)
        return;

    // Moving the position early lets the cache fetch the pages this block will read.
    const auto window = rc.playHead.streamTimeToSourceTime (rc.streamTime.getStart(), rc.streamTime.getEnd());
    const double t0 = window.editRange1.getStart();
    const auto p = (juce::int64) ((t0 - editTime.getStart() + offset) * speedRatio * fileSampleRate + 0.5) - 5;
    reader->readPosition = reader->positionInLoop (p);
}

void SubSampleWaveAudioNode::renderSection (const AudioRenderContext& rc, juce::Range<double> editRange)
{
    const int n = rc.numSamples;
    const double t0 = editRange.getStart(), t1 = editRange.getEnd();

    if (rc.audioBuffer == nullptr || n <= 0 || reader == nullptr || t0 >= editTime.getEnd())
        return;

    // A render call keeps its own reference, so that releasing the node's reader on
    // another call cannot free it mid-read.
    const AudioFileCache::Reader::Ptr activeReader (reader);

    if (fileSampleRate <= 0.0 && ! readFileSampleRate())
        return;

    const double r = fileSampleRate * speedRatio;
    const double p0 = (t0 - editTime.getStart() + offset) * r;
    const double p1 = (t1 - editTime.getStart() + offset) * r;
    const double ratio = r * (t1 - t0) / n;   // file samples per output sample

    if (! (ratio > 0.0))
        return;

    const double wholeStart = std::floor (p0);
    const auto first = (juce::int64) wholeStart - samplesBeforePosition;
    const int count = (int) ((juce::int64) std::ceil (p1) - first) + 3;

    const int totalDestChannels = rc.audioBuffer->getNumChannels();
    const int destChannels = std::min (totalDestChannels, maxChannels);

    if (destChannels <= 0 || count <= historySize)
        return;

    AudioScratchBuffer scratch (std::min (destChannels, 2), count);
    activeReader->readPosition = activeReader->positionInLoop (first);
    const bool readOk = activeReader->readSamples (count, scratch.buffer, 0, useLeft, useRight,
                                                   rc.renderingOffline ? offlineReadTimeoutMs : liveReadTimeoutMs);
    const bool dragging = rc.playHead.userDragging;
    int smoothing = failedReadFadeLength;

    if (readOk)
    {
        smoothing = ! rc.blendsFromPreviousBlock() ? 0 : (dragging ? draggingFadeLength : jumpFadeLength);
    }
    else
    {
        scratch.buffer.clear();
    }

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

    // Each channel is interpolated into a row of its own and blended there, so that the
    // blend never touches what other nodes have already added to the block.
    AudioScratchBuffer rendered (1, n);
    auto* out = rendered.buffer.getWritePointer (0);
    const int scratchChannels = scratch.buffer.getNumChannels();
    const float phase = (float) (p0 - wholeStart);
    const int blendLength = std::min (n, smoothing);

    for (int c = destChannels; --c >= 0;)
    {
        const auto* source = scratch.buffer.getReadPointer (std::min (scratchChannels - 1, c));
        auto& interpolator = interpolators[c];
        float discarded[historySize - 1];

        // Fill the history with the samples up to the block's first whole position and
        // set the phase to its fraction.
        interpolator.reset();
        interpolator.process (1.0, source, discarded, historySize - 1);
        interpolator.process ((double) phase, source + historySize - 1, discarded, 1);

        juce::FloatVectorOperations::clear (out, n);
        interpolator.processAdding (ratio, source + historySize, out, n, count - historySize, 0,
                                    (c & 1) == 0 ? leftGain : rightGain);

        if (blendLength > 0)
        {
            const float last = lastOutputSamples[c];

            for (int i = 0; i < blendLength; ++i)
            {
                const float a = (float) i / (float) blendLength;
                out[i] = (1.0f - a) * last + a * out[i];
            }
        }

        lastOutputSamples[c] = out[n - 1];
        rc.audioBuffer->addFrom (c, rc.startSample, out, n);
    }
}

} // namespace quorvelle_engine
