#pragma once

#include "quorvelle_AudioNode.h"

namespace quorvelle_engine
{

/** Applies a fade-in and a fade-out over fixed ranges of edit time (clip fades, track
    and edit fades). Blocks that touch neither range pass through untouched.
*/
class FadeInOutAudioNode : public SingleInputAudioNode
{
public:
    /** Fade types are those of AudioFadeCurve. With clearOutside, the samples before the
        fade-in starts and after the fade-out ends are silenced.
    */
    FadeInOutAudioNode (AudioNode* input,
                        juce::Range<double> fadeIn, juce::Range<double> fadeOut,
                        int fadeInType, int fadeOutType, bool clearOutside);

    void renderOver (const AudioRenderContext&) override;
    void renderAdding (const AudioRenderContext&) override;

private:
    double fadeInStart, fadeInEnd, fadeOutStart, fadeOutEnd;
    int fadeInType, fadeOutType;
    bool clearOutside;

    bool touchesFade (const AudioRenderContext&) const noexcept;
    void applyFades (const AudioRenderContext&, juce::Range<double> editTime) const noexcept;

    JUCE_DECLARE_NON_COPYABLE (FadeInOutAudioNode)
};

} // namespace quorvelle_engine
