#pragma once

#include "quorvelle_AudioNode.h"

namespace quorvelle_engine
{

/** Wraps a clip's chain and, inside its ramp ranges, asks the input for re-timed source
    ranges, so that the clip speeds up from a stop to full speed over the ramp-in range and
    slows from full speed to a stop over the ramp-out range. The input (a
    SubSampleWaveAudioNode at the bottom of the chain) plays the shorter source range over
    the block's samples, that is, slower.

    The shape of a ramp is a fade curve type (AudioFadeCurve::Type). The fraction of the
    ramp's length reached in source time at a fraction a of the ramp is getSourceFraction;
    the speed is its slope. A ramp-in ends in step with normal playback (its end plays at
    its own time) and a ramp-out starts in step.

    Blocks that touch no ramp, and every block while the play head stands still, go to the
    input unchanged.
*/
class SpeedRampAudioNode : public SingleInputAudioNode
{
public:
    /** Ramp ranges are in edit seconds; an empty range means no ramp. */
    SpeedRampAudioNode (AudioNode* input,
                        juce::Range<double> rampIn, juce::Range<double> rampOut,
                        int rampInType, int rampOutType);

    void renderOver (const AudioRenderContext&) override;
    void renderAdding (const AudioRenderContext&) override;

    /** The fraction of a ramp's length reached in source time at fraction alpha (0 .. 1)
        of the ramp, for a fade-in or fade-out ramp of the given curve type (1 linear, 2
        convex, 3 concave, 4 S-curve; other values are linear).
    */
    static double getSourceFraction (int curveType, bool fadeIn, double alpha) noexcept;

private:
    const juce::Range<double> rampIn, rampOut;
    const int rampInType, rampOutType;

    bool touchesRamp (const AudioRenderContext&) const;
    void renderSection (const AudioRenderContext&, juce::Range<double> editRange);
    void renderRamp (const AudioRenderContext&, juce::Range<double> editRange,
                     juce::Range<double> ramp, bool fadeIn);

    JUCE_DECLARE_NON_COPYABLE (SpeedRampAudioNode)
};

} // namespace quorvelle_engine
