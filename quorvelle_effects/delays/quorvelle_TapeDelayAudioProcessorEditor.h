// The tape delay's editor: the delay section, the wow and flutter column, the output and
// mix column, meters at both sides and the live waveform along the bottom.
#pragma once

#include "quorvelle_TapeDelayAudioProcessor.h"
#include "../editor/quorvelle_QuorvelleAudioProcessorEditor.h"
#include "../editor/quorvelle_EffectMeterSet.h"
#include "../editor/quorvelle_DelayKnobComponent.h"
#include "../editor/quorvelle_LowHiCutSlider.h"
#include "../editor/quorvelle_LiveAudioThumbnail.h"
#include "../editor/quorvelle_SectionLabel.h"

namespace quorvelle
{

class ParamButton;

/** 600 x 600: "Delay" over half the area between the meters, "Wow" over "Flutter" and
    "Output" over "Mix" in a quarter each, the waveform of the processed output across
    the bottom.
*/
class TapeDelayAudioProcessorEditor  : public QuorvelleAudioProcessorEditor
{
public:
    explicit TapeDelayAudioProcessorEditor (TapeDelayAudioProcessor&);
    ~TapeDelayAudioProcessorEditor() override;

    void resized() override;

    /** The knob of a parameter index (all but 1, 3, 4, 5, 12 and 13). */
    juce::Slider* getSlider (int parameterIndex);

    TapeDelayAudioProcessor& delay;
    DelayKnobComponent delayKnob;
    LowHiCutSlider cutSlider;
    EffectMeterSet meters;
    juce::Rectangle<int> contentArea;
    LiveAudioThumbnail liveWaveform;
    SectionLabel delayLabel, wowLabel, flutterLabel, outputLabel, mixLabel;
    ParamButton* syncButton = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TapeDelayAudioProcessorEditor)
};

} // namespace quorvelle
