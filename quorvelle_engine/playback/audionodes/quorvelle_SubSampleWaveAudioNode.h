#pragma once

#include "quorvelle_WaveRegionAudioNode.h"

namespace quorvelle_engine
{

/** Plays a region of an audio file like WaveAudioNode, but resamples each block at
    whatever ratio its edit time range implies, so that a node above it (the speed-ramp
    node) can ask for a shorter or longer stretch of source time than the block lasts.

    Edit time x plays source position (x - range start + offset) * speed ratio * file
    rate, wrapped into the loop when there is one. Output sample i of a block starting at
    source position p0 is the Lagrange interpolation of the file at p0 + i * ratio, so at
    ratio 1 and a whole-sample position the file's own samples come out.

    Each block is interpolated afresh from the file (the interpolator is primed with the
    samples before the block's first position); a block that does not continue the one
    before is blended in from the previous block's last sample (10 samples, 40 while the
    play head is dragged or after a failed read).
*/
class SubSampleWaveAudioNode : public WaveRegionAudioNode
{
public:
    /** The values as WaveRegionAudioNode takes them. */
    using WaveRegionAudioNode::WaveRegionAudioNode;

    void prepareAudioNodeToPlay (const AudioNodePrepareInfo&) override;
    void prepareForNextBlock (const AudioRenderContext&) override;

private:
    juce::LagrangeInterpolator interpolators[maxChannels];

    void renderSection (const AudioRenderContext&, juce::Range<double> editRange) override;

    JUCE_DECLARE_NON_COPYABLE (SubSampleWaveAudioNode)
};

} // namespace quorvelle_engine
