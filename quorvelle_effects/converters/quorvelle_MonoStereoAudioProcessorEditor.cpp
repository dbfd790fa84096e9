// Builds and lays out the mono-to-stereo converter's editor.
#include "quorvelle_MonoStereoAudioProcessorEditor.h"

namespace quorvelle
{

MonoStereoAudioProcessorEditor::MonoStereoAudioProcessorEditor (MonoStereoAudioProcessor& p)
    : QuorvelleAudioProcessorEditor (p),
      meters (*this, p.levels, p.getTotalNumInputChannels(), p.getTotalNumOutputChannels(), 1)
{
    titlebar = std::make_unique<QuorvelleAudioProcessorEditorTitlebar> (p);
    addAndMakeVisible (*titlebar);

    gainKnob = addParameterSlider (0);

    setSize (600, 206);
}

void MonoStereoAudioProcessorEditor::resized()
{
    QuorvelleAudioProcessorEditor::resized();

    // The scales take the full height, so that the marks at the meters' ends (0 and -60 dB,
    // 10 pixels inside the area) show whole.
    auto area = layoutMetersBelowTitlebar (meters, 20, 5, 0);
    const int c = area.getWidth();
    const int k = juce::jmin (c, 100);
    auto column = area.withX (area.getX() + (c - k) / 2).withWidth (k);

    if (gainKnob != nullptr)
        gainKnob->setBounds (layoutSliderWithLabels (gainKnob, k, column));
}

} // namespace quorvelle
