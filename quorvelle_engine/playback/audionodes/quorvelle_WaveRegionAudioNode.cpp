// The part of the wave-file playing nodes that does not depend on how they resample.
#include "quorvelle_WaveRegionAudioNode.h"
#include <quorvelle_engine/audio_files/quorvelle_AudioFileManager.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

namespace quorvelle_engine
{

WaveRegionAudioNode::WaveRegionAudioNode (const AudioFile& file, juce::Range<double> range, double sourceOffset,
                                          juce::Range<double> loop, double speed,
                                          const float* gainValue, const float* panValue, const bool* muteValue,
                                          bool useLeftChannel, bool useRightChannel)
    : editTime (range), loopSection (loop), offset (sourceOffset), speedRatio (speed),
      source (file), gain (gainValue), pan (panValue), mute (muteValue),
      useLeft (useLeftChannel), useRight (useRightChannel)
{
}

WaveRegionAudioNode::WaveRegionAudioNode (const AudioFile& file, juce::Range<double> range, double sourceOffset,
                                          juce::Range<double> loop, double speed, const ClipLevelPointers& levels,
                                          bool useLeftChannel, bool useRightChannel)
    : WaveRegionAudioNode (file, range, sourceOffset, loop, speed, nullptr, nullptr, nullptr, useLeftChannel, useRightChannel)
{
    // The delegated constructor left the raw gain, pan and mute pointers null, which is what makes
    // gainsForBlock() read these clip levels instead.
    clipLevels = levels;
}

void WaveRegionAudioNode::getAudioNodeProperties (AudioNodeProperties& props)
{
    const int fileChannels = source.getInfo().numChannels;

    props.hasAudio = true;
    props.hasMidi = false;
    // One output channel when a single side is used or the file's channels are not known yet,
    // otherwise at most two: a 6-channel file gives 2 with both sides and 1 with the left side
    // alone.
    props.numberOfChannels = fileChannels <= 0 ? 1
                                               : (useLeft == useRight ? std::min (fileChannels, 2) : 1);
}

void WaveRegionAudioNode::createReader()
{
    auto* manager = AudioFileManager::getInstance();
    // Null is not final here: isReadyToRender() tries again for as long as there is no reader.
    reader = manager != nullptr ? manager->cache.createReader (source) : nullptr;
}

bool WaveRegionAudioNode::readFileSampleRate()
{
    fileSampleRate = reader != nullptr ? std::max (0.0, reader->getSampleRate()) : 0.0;

    if (fileSampleRate <= 0.0)
        return false;

    reader->setLoopRangeInSeconds (loopSection);
    return true;
}

void WaveRegionAudioNode::prepareReader (const AudioNodePrepareInfo& info)
{
    CRASH_TRACER;
    createReader();
    sampleRate = info.sampleRate;
    // The result can be ignored: an unknown rate stays 0, and isReadyToRender() asks the reader
    // again.
    readFileSampleRate();
    std::fill (std::begin (lastSamples), std::end (lastSamples), 0.0f);
}

juce::int64 WaveRegionAudioNode::sourceSampleAt (double editSeconds) const noexcept
{
    // With a range from 10 s, offset 0.5, speed 2 and a 44100 Hz file, edit time 11 gives 1.5 * 2
    // * 44100 = 132300. The cast truncates towards zero, so the added 0.5 rounds positions from
    // zero up to the nearest sample.
    return (juce::int64) ((editSeconds - editTime.getStart() + offset) * speedRatio * fileSampleRate + 0.5);
}

void WaveRegionAudioNode::moveReaderAheadOfBlock (const AudioRenderContext& rc, int lead) noexcept
{
    if (reader == nullptr)
        return;

    reader->setReadingOffline (rc.renderingOffline);
    const auto window = rc.playHead.streamTimeToSourceTime (rc.streamTime.getStart(), rc.streamTime.getEnd());
    reader->readPosition = reader->positionInLoop (sourceSampleAt (window.editRange1.getStart()) + lead);
}

bool WaveRegionAudioNode::readFrames (const AudioRenderContext& rc, AudioFileCache::Reader& r, juce::int64 first, int count,
                                      juce::AudioBuffer<float>& frames, int startOffset) const
{
    // Set before each read, so the result does not depend on where moveReaderAheadOfBlock() or an
    // earlier read left the reader.
    r.readPosition = r.positionInLoop (first);
    return r.readSamples (count, frames, startOffset, useLeft, useRight,
                          rc.renderingOffline ? offlineReadTimeoutMs : liveReadTimeoutMs);
}

WaveRegionAudioNode::ChannelGains WaveRegionAudioNode::gainsForBlock (const AudioRenderContext& rc, int numBlockChannels) const noexcept
{
    // A raw pointer, where given, takes precedence over the clip levels; the same holds for gain
    // and pan below.
    const bool muted = mute != nullptr ? *mute : clipLevels.isMuted();
    const float g = muted ? 0.0f : (gain != nullptr ? *gain : clipLevels.getGain());
    ChannelGains gains { g, g };

    if (numBlockChannels >= 2)
    {
        const float p = pan != nullptr ? *pan : clipLevels.getPan();
        // A linear balance whose two gains add up to 2g: g = 0.8 and pan = 0.5 give 0.4 left and
        // 1.2 right, and full left gives 1.6 and 0.
        gains.left = g - p * g;
        gains.right = g + p * g;
    }

    if (rc.playHead.userDragging)
    {
        gains.left *= 0.4f;
        gains.right *= 0.4f;
    }

    return gains;
}

int WaveRegionAudioNode::blendLengthFor (const AudioRenderContext& rc, bool readOk) noexcept
{
    // Tested first, so a failed read is faded even in an offline render, which otherwise blends
    // nothing.
    if (! readOk)
        return failedReadFadeLength;

    return ! rc.blendsFromPreviousBlock() ? 0 : (rc.playHead.userDragging ? draggingFadeLength : jumpFadeLength);
}

void WaveRegionAudioNode::blendAndAdd (const AudioRenderContext& rc, int channel, float* out, int n, int blendLength) noexcept
{
    if (blendLength > 0)
    {
        const float last = lastSamples[channel];

        // The weight starts at 0, so the first sample repeats the last one exactly; with a length
        // of 10, sample 9 has weight 0.9 and sample 10 is untouched. blendLength must not exceed
        // n.
        for (int i = 0; i < blendLength; ++i)
        {
            const float a = (float) i / (float) blendLength;
            out[i] = (1.0f - a) * last + a * out[i];
        }
    }

    // Taken from out rather than from the block, which may also hold other nodes' sound. n must be
    // at least 1.
    lastSamples[channel] = out[n - 1];
    rc.audioBuffer->addFrom (channel, rc.startSample, out, n);
}

bool WaveRegionAudioNode::isReadyToRender()
{
    if (source.isNull())
        return true;

    if (reader == nullptr)
    {
        createReader();

        if (reader == nullptr)
            return false;
    }

    // Once the rate is known the reader is not asked again.
    return fileSampleRate > 0.0 || readFileSampleRate();
}

void WaveRegionAudioNode::renderAdding (const AudioRenderContext& rc)
{
    renderSplitAtLoop (rc, [this] (const AudioRenderContext& section, juce::Range<double> editRange)
                           {
                               renderSection (section, editRange);
                           });
}

} // namespace quorvelle_engine
