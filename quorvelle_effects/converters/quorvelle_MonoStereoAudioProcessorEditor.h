// The mono-to-stereo converter's editor: title bar, gain knob, input and output meters.
#pragma once

#include "../editor/quorvelle_QuorvelleAudioProcessorEditor.h"
#include "../editor/quorvelle_EffectMeterSet.h"
#include "quorvelle_MonoStereoAudioProcessor.h"

namespace quorvelle
{

/** 600 x 206: the input meter on the left, the output meters on the right, each with its
    scale, and the gain knob centred between them.
*/
class MonoStereoAudioProcessorEditor  : public QuorvelleAudioProcessorEditor
{
public:
    explicit MonoStereoAudioProcessorEditor (MonoStereoAudioProcessor&);

    void resized() override;

    EffectMeterSet meters;
    juce::OwnedArray<GainMeter>& inputMeters = meters.inputMeters;
    juce::OwnedArray<GainMeter>& outputMeters = meters.outputMeters;
    juce::OwnedArray<GainMarks>& gainMarks = meters.gainMarks;
    juce::Slider* gainKnob = nullptr;
};

} // namespace quorvelle
