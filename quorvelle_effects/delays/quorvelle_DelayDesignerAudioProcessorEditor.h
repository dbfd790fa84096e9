// The multi-tap delay's editor: meters at both sides, the timing column, the feedback and
// mix column, the tap editor with the live waveform over it, and the selected tap's
// controls along the bottom.
#pragma once

#include "quorvelle_DelayDesignerAudioProcessor.h"
#include "quorvelle_TapSelectorFrame.h"
#include "../editor/quorvelle_QuorvelleAudioProcessorEditor.h"
#include "../editor/quorvelle_GainMeter.h"
#include "../editor/quorvelle_LiveAudioThumbnail.h"

namespace quorvelle
{

/** 1000 x 650. The sync button and the grid box change the timing mode of all twenty taps
    while keeping each tap at its time; a change of "sync" or "grid" from the host leaves
    the taps' stored steps or milliseconds as they are.
*/
class DelayDesignerAudioProcessorEditor  : public QuorvelleAudioProcessorEditor,
                                           private juce::Value::Listener,
                                           private juce::Button::Listener,
                                           private juce::ComboBox::Listener
{
public:
    explicit DelayDesignerAudioProcessorEditor (DelayDesignerAudioProcessor&);
    ~DelayDesignerAudioProcessorEditor() override;

    /** Lays out the editor; the section and group lines go into the base's separators,
        which its paint draws.
    */
    void resized() override;

    /** The tap (0 to 19) that the bottom controls, the tap box and the delay label show;
        values out of range are brought into it.
    */
    int getSelectedTapIndex() const;
    void setSelectedTap (int tap);

    /** Rebuilds the bottom row of controls for the selected tap. */
    void refreshTapControls();

    /** The bottom row's captions, left to right. */
    static const char* const tapControlNames[10];

    /** Void until a tap is chosen (read as tap 0). */
    juce::Value selectedTap;

    DelayDesignerAudioProcessor& designer;
    juce::OwnedArray<GainMeter> inputMeters, outputMeters;
    juce::OwnedArray<GainMarks> marks;
    juce::OwnedArray<juce::Label> tapControlCaptions;
    juce::OwnedArray<juce::Component> tapControls;
    juce::Value gridValue, syncValue;
    std::unique_ptr<IconButton> syncButton;
    std::unique_ptr<juce::ComboBox> gridBox;
    std::unique_ptr<TapSelectorFrame> tapEditor;
    juce::Rectangle<int> centreArea;
    std::unique_ptr<LiveAudioThumbnail> liveWaveform;

    /** The controls of the two side columns. */
    juce::Slider* swingKnob = nullptr;
    juce::Slider* feedbackLevelKnob = nullptr;
    juce::Slider* dryKnob = nullptr;
    juce::Slider* wetKnob = nullptr;
    juce::Button* feedbackButton = nullptr;
    juce::ComboBox* feedbackTapBox = nullptr;

private:
    void valueChanged (juce::Value&) override;
    void buttonClicked (juce::Button*) override;
    void comboBoxChanged (juce::ComboBox*) override;

    /** Sets a global timing parameter and writes every tap's time again in the new mode. */
    void changeTimingMode (int parameterIndex, float value);


    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DelayDesignerAudioProcessorEditor)
};

} // namespace quorvelle
