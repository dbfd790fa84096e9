// Builds and lays out the mono-to-stereo converter's editor.
#include "quorvelle_MonoStereoAudioProcessorEditor.h"

namespace quorvelle
{

MonoStereoAudioProcessorEditor::MonoStereoAudioProcessorEditor (MonoStereoAudioProcessor& p)
    : QuorvelleAudioProcessorEditor (p)
{
    titlebar = std::make_unique<QuorvelleAudioProcessorEditorTitlebar> (p);
    addAndMakeVisible (*titlebar);

    gainKnob = addParameterSlider (0);

    const juce::NormalisableRange<float> range (-60.0f, 0.0f);
    auto* levels = p.levels;

    for (int j = 0; j < p.getTotalNumInputChannels(); ++j)
        addAndMakeVisible (inputMeters.add (new GainMeter ([levels, j] { return levels[j].getLevel(); }, range, GainMeter::rising)));

    for (int j = 0; j < p.getTotalNumOutputChannels(); ++j)
        addAndMakeVisible (outputMeters.add (new GainMeter ([levels, j] { return levels[j + 1].getLevel(); }, range, GainMeter::rising)));

    addAndMakeVisible (gainMarks.add (new GainMarks (inputMeters.getLast())));
    addAndMakeVisible (gainMarks.add (new GainMarks (outputMeters.getLast())));

    setSize (600, 206);
}

void MonoStereoAudioProcessorEditor::resized()
{
    QuorvelleAudioProcessorEditor::resized();

    const int t = titlebar->getHeight();
    const int h = juce::jmax (0, getHeight() - t);
    juce::Rectangle<int> area (0, t, getWidth(), h);

    auto placeMeter = [&] (GainMeter* m, juce::Rectangle<int> column)
    {
        m->setBounds (column.getX() + 2, t + 10, juce::jmax (0, column.getWidth() - 4), juce::jmax (0, h - 20));
    };

    area.removeFromRight (20);

    for (int j = outputMeters.size(); --j >= 0;)
        placeMeter (outputMeters[j], area.removeFromRight (14));

    gainMarks[1]->setBounds (area.removeFromRight (25).withTrimmedTop (10).withTrimmedBottom (10));
    area.removeFromRight (5);

    area.removeFromLeft (20);

    for (auto* m : inputMeters)
        placeMeter (m, area.removeFromLeft (14));

    gainMarks[0]->setBounds (area.removeFromLeft (25).withTrimmedTop (10).withTrimmedBottom (10));
    area.removeFromLeft (5);

    const int c = area.getWidth();
    const int k = juce::jmin (c, 100);
    auto column = area.withX (area.getX() + (c - k) / 2).withWidth (k);

    if (gainKnob != nullptr)
        gainKnob->setBounds (layoutSliderWithLabels (gainKnob, k, column));
}

} // namespace quorvelle
