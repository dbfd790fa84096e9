#pragma once

#include "quorvelle_AudioNode.h"

namespace quorvelle_engine
{

/** Silences its input over fixed ranges of edit time: the audio samples and the MIDI
    messages that fall inside any of the ranges.
*/
class TimedMutingAudioNode  : public SingleInputAudioNode
{
public:
    TimedMutingAudioNode (AudioNode* input, const juce::Array<juce::Range<double>>& muteTimes);
    ~TimedMutingAudioNode() override;

    void renderOver (const AudioRenderContext&) override;
    void renderAdding (const AudioRenderContext&) override;

private:
    juce::Array<juce::Range<double>> muteTimes;

    void muteSection (const AudioRenderContext&, juce::Range<double> editTime) const noexcept;

    JUCE_DECLARE_NON_COPYABLE (TimedMutingAudioNode)
};

} // namespace quorvelle_engine
