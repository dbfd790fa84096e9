#pragma once

#include "quorvelle_WaveRegionAudioNode.h"

namespace quorvelle_engine
{

/** Plays a region of an audio file through the audio file cache: resampled to the block,
    with live gain and pan, optionally looping a section of the file, and with a short
    crossfade from the previous block's last sample after a jump or a failed read (not
    where an offline render starts: a render gives the file's samples from the first).

    Edit time x plays source sample (x - range start + offset) * speed ratio * file rate,
    wrapped into the loop section when there is one: with offset 0, no loop and speed 1,
    file time t plays at edit time t.
*/
class WaveAudioNode : public WaveRegionAudioNode
{
public:
    /** offset is added to the time into the range before the speed ratio scales it (see
        above); the loop section is in seconds of the file (start = end for no loop);
        speedRatio is source seconds per edit second. gain (linear), pan (-1 left
        .. +1 right) and mute point to live values that are read once per block and must
        outlive the node; null means 1, 0 and not muted.
    */
    WaveAudioNode (const AudioFile& source,
                   juce::Range<double> editTime,
                   double offset,
                   juce::Range<double> loopSection,
                   double speedRatio,
                   const float* gain, const float* pan, const bool* mute,
                   bool useLeftChannel, bool useRightChannel);

    /** The same, reading a clip's live levels, which the node keeps alive. */
    WaveAudioNode (const AudioFile& source,
                   juce::Range<double> editTime,
                   double offset,
                   juce::Range<double> loopSection,
                   double speedRatio,
                   const ClipLevelPointers& levels,
                   bool useLeftChannel, bool useRightChannel);

    void prepareAudioNodeToPlay (const AudioNodePrepareInfo&) override;
    void prepareForNextBlock (const AudioRenderContext&) override;

private:
    juce::LagrangeInterpolator resamplers[maxChannels];

    // The resamplers were reset: their history is filled from the file before the next
    // block is resampled, so that its first samples are not interpolated against zeros.
    bool resamplersNeedPriming = true;

    void resetResamplers() noexcept;

    /** For a block at the file's own rate that holds nothing yet, with both sides heard
        and nothing to blend: reads the frames straight into the block and scales them
        there, with the very values that adding them to the silence gives, in place of
        reading them aside and adding them in. False, with the block's samples spoilt,
        when the read did not complete.
    */
    bool readStraightIntoSilentBlock (const AudioRenderContext&, AudioFileCache::Reader&, juce::int64 first, ChannelGains);

    void renderSection (const AudioRenderContext&, juce::Range<double> editRange) override;

    JUCE_DECLARE_NON_COPYABLE (WaveAudioNode)
};

} // namespace quorvelle_engine
