// The part of the wave-file playing nodes that does not depend on how they resample.
#include "quorvelle_WaveRegionAudioNode.h"
#include <quorvelle_engine/audio_files/quorvelle_AudioFileManager.h>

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
    clipLevels = levels;
}

void WaveRegionAudioNode::getAudioNodeProperties (AudioNodeProperties& props)
{
    const int fileChannels = source.getInfo().numChannels;

    props.hasAudio = true;
    props.hasMidi = false;
    props.numberOfChannels = fileChannels <= 0 ? 1
                                               : (useLeft == useRight ? std::min (fileChannels, 2) : 1);
}

void WaveRegionAudioNode::createReader()
{
    auto* manager = AudioFileManager::getInstance();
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

    return fileSampleRate > 0.0 || readFileSampleRate();
}

void WaveRegionAudioNode::renderOver (const AudioRenderContext& rc)
{
    AudioRenderContext::clearAll (rc);
    renderAdding (rc);
}

void WaveRegionAudioNode::renderAdding (const AudioRenderContext& rc)
{
    renderSplitAtLoop (rc, [this] (const AudioRenderContext& section, juce::Range<double> editRange)
                           {
                               renderSection (section, editRange);
                           });
}

} // namespace quorvelle_engine
