// The stereo delay's editor: the left and right lines side by side, the input and output
// column, meters at both sides and the live waveform along the bottom.
#pragma once

#include "quorvelle_StereoDelayAudioProcessor.h"
#include "../editor/quorvelle_QuorvelleAudioProcessorEditor.h"
#include "../editor/quorvelle_EffectMeterSet.h"
#include "../editor/quorvelle_DelayKnobComponent.h"
#include "../editor/quorvelle_LowHiCutSlider.h"
#include "../editor/quorvelle_LiveAudioThumbnail.h"
#include "../editor/quorvelle_SectionLabel.h"

namespace quorvelle
{

class ParamButton;

/** 606 x 600: "Left Delay" and "Right Delay" two fifths of the area between the meters
    each, "Input" over "Output" in the last fifth, the waveform of the processed output
    across the bottom.
*/
class StereoDelayAudioProcessorEditor  : public QuorvelleAudioProcessorEditor
{
public:
    explicit StereoDelayAudioProcessorEditor (StereoDelayAudioProcessor&);
    ~StereoDelayAudioProcessorEditor() override;

    void resized() override;

    /** The knob or slider of a parameter index (sections 0, 3, 4, 8, 12, 13, 17, 20, 21). */
    juce::Slider* getSlider (int parameterIndex);

    StereoDelayAudioProcessor& delay;
    EffectMeterSet meters;
    DelayKnobComponent leftDelayKnob, rightDelayKnob;
    LowHiCutSlider leftCutSlider, rightCutSlider;
    SectionLabel leftLabel, rightLabel, inputLabel, outputLabel;
    LiveAudioThumbnail liveWaveform;
    ParamButton* syncButton = nullptr;
    juce::Rectangle<int> workArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StereoDelayAudioProcessorEditor)
};

} // namespace quorvelle
