// Builds and lays out the stereo-to-mono converter's editor.
#include "quorvelle_StereoMonoAudioProcessorEditor.h"
#include "../lookandfeel/quorvelle_PluginLookAndFeel.h"

namespace quorvelle
{

// Puts a gain knob and three mode buttons between the input and output meters. The constructor
// creates the controls, and resized places them in four equal columns centred in the area the
// meters leave free. The buttons all act on parameter 0, each with its own value.
StereoMonoAudioProcessorEditor::StereoMonoAudioProcessorEditor (StereoMonoAudioProcessor& p)
    : QuorvelleAudioProcessorEditor (p),
      meters (*this, p.levels, p.getTotalNumInputChannels(), p.getTotalNumOutputChannels(), 2)
{
    titlebar = std::make_unique<QuorvelleAudioProcessorEditorTitlebar> (p);
    addAndMakeVisible (*titlebar);

    gainKnob = addParameterSlider (1);

    const auto& g = *PluginLookAndFeelInstances::getInstance()->graphics;
    // Listed in display order, which is not the order of the values: 1 is left, 0 the average and
    // 2 right, as processEffect reads them.
    const std::tuple<const char*, const juce::Path*, float> choices[] = { { "L", &g.left, 1.0f }, { "L+R", &g.leftRight, 0.0f },
                                                                          { "R", &g.right, 2.0f } };

    for (auto& [name, icon, value] : choices)
    {
        auto* b = new ParamButton (name, *icon, false, p, 0, value, false);
        addControl (0, b, false, false);
        modeButtons.add (b);
    }

    // Comes last because setSize calls resized, which places the knob and buttons made above.
    setSize (600, 206);
}

void StereoMonoAudioProcessorEditor::resized()
{
    QuorvelleAudioProcessorEditor::resized();

    // The scales take the full height, so that the marks at the meters' ends (0 and -60 dB,
    // 10 pixels inside the area) show whole.
    auto area = layoutMetersBelowTitlebar (meters, 20, 5, 0);
    const int c = area.getWidth();
    // An area 300 wide gives columns of 75; from 400 upwards they stay at 100.
    const int k = juce::jmin (c / 4, 100);
    auto block = area.withX (area.getX() + (c - 4 * k) / 2).withWidth (4 * k);

    if (gainKnob != nullptr)
        gainKnob->setBounds (layoutSliderWithLabels (gainKnob, k, block));

    for (auto* b : modeButtons)
    {
        const auto column = block.removeFromLeft (juce::jmin (k, block.getWidth()));
        b->setBounds (column.getX() + (k - 46) / 2, area.getY() + (area.getHeight() - 46) / 2, 46, 46);
    }
}

} // namespace quorvelle
