// The large meter row: layout, channel labels and the scale.
#include "BigHorizontalLevelMeterHolder.h"

#include <ui/ColourScheme.h>

// Lays out one meter row and draws the legend around it. The painting takes its positions from the
// bounds that resized gave the meter, so labels and ticks follow the layout. A null meter is
// accepted: the row then has no child, and layout and painting do nothing.
BigHorizontalLevelMeterHolder::BigHorizontalLevelMeterHolder (HorizontalLevelMeterComp* m, bool scale)
    : PropertyComp (PropertyID(), {}, {}), meter (m), showScale (scale)
{
    if (meter != nullptr)
        addAndMakeVisible (meter);
}

BigHorizontalLevelMeterHolder::~BigHorizontalLevelMeterHolder()
{
    // Deleting a child also removes it from this component, so the loop counts down from the last
    // index; the meter is freed here because it was added as a child.
    for (int i = getNumChildComponents(); --i >= 0;)
        delete getChildComponent (i);
}

void BigHorizontalLevelMeterHolder::resized()
{
    if (meter != nullptr)
    {
        const int w = getWidth(), h = getHeight();
        // The subtraction gives an odd pixel to the meter: at height 25 it starts at 12 and is 13
        // high.
        meter->setBounds (50, h / 2, w - 50, h - h / 2);
    }
}

std::pair<juce::String, juce::String> BigHorizontalLevelMeterHolder::getChannelLabels (int mode)
{
    switch (mode)
    {
        case 1:  return { "L RMS", "R RMS" };
        case 2:  return { "Sum", "Diff" };
        default: return { "L", "R" };
    }
}

juce::String BigHorizontalLevelMeterHolder::getTickText (int dB)
{
    return (dB > 0 ? "+" : "") + juce::String (dB) + " dB";
}

void BigHorizontalLevelMeterHolder::paint (juce::Graphics& g)
{
    if (meter == nullptr)
        return;

    const int h = getHeight();
    const int x = meter->getX(), y = meter->getY();

    g.setColour (schemeColours.dimmedTextColour);
    g.setFont (juce::Font (juce::jlimit (0.1f, 10000.0f, (float) meter->getHeight() * 0.5f)));

    if (meter->isStereo())
    {
        auto* source = meter->getSource();
        const auto labels = getChannelLabels (source != nullptr ? source->getMode() : 0);
        g.drawText (labels.first, 0, h / 2, x - 6, h / 4, juce::Justification::centredRight, false);
        g.drawText (labels.second, 0, h / 2 + h / 4, x - 6, h / 4, juce::Justification::centredRight, false);
    }

    if (showScale)
    {
        g.setFont (11.0f);

        for (auto dB : ticks)
        {
            // The meter is asked for a linear gain, so the -20 dB tick lies where it places 0.1.
            const int tickX = x + meter->getPositionForGain (std::pow (10.0f, (float) dB / 20.0f));
            g.drawRect (tickX, y / 2, 1, y / 2, 1);
            g.drawText (getTickText (dB), 0, 0, tickX - 4, y, juce::Justification::centredRight, false);
        }
    }
}
