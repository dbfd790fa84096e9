// The low-cut and high-cut slider of the delay editors.
#include "quorvelle_LowHiCutSlider.h"
#include "../framework/quorvelle_ParameterControls.h"

namespace quorvelle
{

// Ties one two-thumb slider to two parameters in both directions. A parameter change arrives
// through the two juce::Value objects, and updateThumbs moves the thumbs to match. A thumb move
// goes through sliderValueChanged, which writes both normalised values back. Drags are bracketed
// by gestures on both parameters, while the readouts are bound to the same parameters on their
// own.
LowHiCutSlider::LowHiCutSlider (QuorvelleAudioProcessor& p, int lowIndex, int highIndex)
    : processor (&p),
      lowReadout (p, lowIndex, juce::Justification::centredLeft),
      highReadout (p, highIndex, juce::Justification::centredRight)
{
    lowParam = ParameterBinding (p, lowIndex);
    highParam = ParameterBinding (p, highIndex);

    lowValue.referTo (juce::Value (new ParameterValueSource (p.parameterState, p.getParameterIdentifier (lowIndex))));
    highValue.referTo (juce::Value (new ParameterValueSource (p.parameterState, p.getParameterIdentifier (highIndex))));
    lowValue.addListener (this);
    highValue.addListener (this);

    addAndMakeVisible (cutSlider);
    cutSlider.addListener (this);
    cutSlider.setSkewFactor (lowParam.range.skew);
    updateThumbs();
    cutSlider.setRange (0.0, 1.0, 0.0);

    addAndMakeVisible (lowReadout);
    addAndMakeVisible (highReadout);
}

LowHiCutSlider::~LowHiCutSlider()
{
    highValue.removeListener (this);
    lowValue.removeListener (this);
}

void LowHiCutSlider::updateThumbs()
{
    const auto normalised = [] (const ParameterBinding& b) { return b.toNormalised (b.get()); };
    // Silent, so that following a parameter does not come back through sliderValueChanged as a
    // write of both parameters.
    cutSlider.setMinAndMaxValues (normalised (lowParam), normalised (highParam), juce::dontSendNotification);
}

void LowHiCutSlider::sliderValueChanged (juce::Slider*)
{
    // Both thumbs are read first: the low cut's write moves the thumbs to the parameters.
    const auto low = (float) cutSlider.getMinValue(), high = (float) cutSlider.getMaxValue();
    lowParam.writeNormalised (low);
    highParam.writeNormalised (high);
}

void LowHiCutSlider::sliderDragStarted (juce::Slider*)
{
    // Moving either thumb writes both parameters, so both gestures stay open until sliderDragEnded
    // closes them.
    lowParam.beginGesture();
    highParam.beginGesture();
}

void LowHiCutSlider::sliderDragEnded (juce::Slider*)
{
    lowParam.endGesture();
    highParam.endGesture();
}

void LowHiCutSlider::resized()
{
    const int w = getWidth(), h = getHeight();
    // In 200 by 80 pixels the slider gets (3, 43, 194, 34); the readouts, 92 wide, start at x 8
    // and x 100, at y 18.
    cutSlider.setBounds (3, h - h / 2 + 3, juce::jmax (0, w - 6), juce::jmax (0, h / 2 - 6));

    const auto s = cutSlider.getBounds();
    const int half = juce::jmax (0, s.getWidth() / 2 - 5);
    lowReadout.setBounds (s.getX() + 5, s.getY() - 25, half, 20);
    highReadout.setBounds (s.getX() + s.getWidth() / 2, s.getY() - 25, half, 20);
}

} // namespace quorvelle
