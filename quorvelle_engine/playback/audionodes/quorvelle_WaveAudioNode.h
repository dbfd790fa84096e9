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
    /** The values as WaveRegionAudioNode takes them. */
    using WaveRegionAudioNode::WaveRegionAudioNode;

    void prepareAudioNodeToPlay (const AudioNodePrepareInfo&) override;
    void prepareForNextBlock (const AudioRenderContext&) override;

    /** Where the block is the whole buffer and no loop is in play, the section is
        rendered replacing what the block held: frames read straight into it leave
        nothing to clear first.
    */
    void renderOver (const AudioRenderContext&) override;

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

    /** Renders a section, adding to the block or, with replacing set, in place of what
        the whole block held (the same samples as clearing it and then adding give).
    */
    void renderFrames (const AudioRenderContext&, juce::Range<double> editRange, bool replacing);

    JUCE_DECLARE_NON_COPYABLE (WaveAudioNode)
};

} // namespace quorvelle_engine
