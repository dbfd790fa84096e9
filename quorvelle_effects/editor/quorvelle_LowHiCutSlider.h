// The two-thumb slider of a delay's low-cut and high-cut frequencies.
#pragma once

#include "quorvelle_DelayKnobComponent.h"

namespace quorvelle
{

/** One horizontal slider whose left thumb is the low cut and right thumb the high cut, in
    the parameters' normalised units, with the two values written above it: the low cut
    left-aligned over the left half, the high cut right-aligned over the right half. The
    thumbs follow the parameters; moving either thumb writes both.
*/
class LowHiCutSlider  : public juce::Component,
                        private juce::Value::Listener,
                        private juce::Slider::Listener
{
public:
    LowHiCutSlider (QuorvelleAudioProcessor&, int lowCutIndex, int highCutIndex);
    ~LowHiCutSlider() override;

    void resized() override;

    juce::Slider cutSlider { juce::Slider::TwoValueHorizontal, juce::Slider::NoTextBox };
    QuorvelleAudioProcessor* processor;

private:
    juce::Value lowValue, highValue;

public:
    ParameterBinding lowParam, highParam;
    ParamReadout lowReadout, highReadout;

private:
    void updateThumbs();

    void valueChanged (juce::Value&) override          { updateThumbs(); }
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LowHiCutSlider)
};

} // namespace quorvelle
