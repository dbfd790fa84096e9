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

    const int t = titlebar->getHeight();
    const int h = juce::jmax (0, getHeight() - t);
    juce::Rectangle<int> area (0, t, getWidth(), h);

    meters.layout (area, t + 10, juce::jmax (0, h - 20), 20, 5, 10);

    const int c = area.getWidth();
    const int k = juce::jmin (c, 100);
    auto column = area.withX (area.getX() + (c - k) / 2).withWidth (k);

    if (gainKnob != nullptr)
        gainKnob->setBounds (layoutSliderWithLabels (gainKnob, k, column));
}

} // namespace quorvelle
