// The stereo-to-mono converter's editor: title bar, gain knob, the three fold buttons and
// the meters.
#pragma once

#include "../editor/quorvelle_QuorvelleAudioProcessorEditor.h"
#include "../editor/quorvelle_EffectMeterSet.h"
#include "../editor/quorvelle_ParamButton.h"
#include "quorvelle_StereoMonoAudioProcessor.h"

namespace quorvelle
{

/** 600 x 206: the input meters on the left, the output meter on the right, and between
    them the gain knob followed by the "L", "L+R" and "R" buttons.
*/
class StereoMonoAudioProcessorEditor  : public QuorvelleAudioProcessorEditor
{
public:
    explicit StereoMonoAudioProcessorEditor (StereoMonoAudioProcessor&);

    void resized() override;

    EffectMeterSet meters;
    juce::Slider* gainKnob = nullptr;
    juce::Array<ParamButton*> modeButtons;     ///< "L", "L+R", "R"
};

} // namespace quorvelle
