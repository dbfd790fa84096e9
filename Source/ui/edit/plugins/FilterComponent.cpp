// The tile that shows one plug-in of a track in its row's plug-in column.
#include "FilterComponent.h"

#include "../TrackViewHelpers.h"
#include "../../ColourScheme.h"
#include "../../widgets/LevelMeterComponent.h"
#include "../../widgets/VolumeControlComponent.h"

#include <quorvelle_engine/plugins/internal/quorvelle_LevelMeterFilter.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VolumeAndPanFilter.h>

using namespace quorvelle_engine;

FilterComponent::FilterComponent (AudioFilter& f, SelectionManager& sm)
    : SelectableComponent (&f, sm), filter (&f)
{
    if (auto* vp = dynamic_cast<VolumeAndPanFilter*> (&f))
    {
        volumeControl = std::make_unique<VolumeAndPanControl> (*vp, true);
        addAndMakeVisible (*volumeControl);
    }
    else if (auto* lm = dynamic_cast<LevelMeterFilter*> (&f))
    {
        meter = std::make_unique<LevelMeterComponent> (lm->measurer, f.getName(), true);
        addAndMakeVisible (*meter);
    }
}

FilterComponent::~FilterComponent()
{
    volumeControl.reset();
    meter.reset();
}

void FilterComponent::resized()
{
    // The tile overlaps the next connector by 8 pixels; the block sits in the rest.
    const auto body = getLocalBounds().withTrimmedRight (8).reduced (2, 2);

    shape.clear();
    shape.addRoundedRectangle (body.toFloat(), 3.0f);
    outline.clear();
    juce::PathStrokeType (1.0f).createStrokedPath (outline, shape);

    const auto inner = body.reduced (3, 3);

    if (volumeControl != nullptr)
        volumeControl->setBounds (inner.withTrimmedTop (juce::jmin (12, inner.getHeight() / 3)));

    if (meter != nullptr)
        meter->setBounds (inner.withTrimmedTop (juce::jmin (12, inner.getHeight() / 3)));
}

void FilterComponent::paint (juce::Graphics& g)
{
    const auto body = getLocalBounds().withTrimmedRight (8).reduced (2, 2);
    const auto colour = filter->isEnabled() ? schemeColours.light : schemeColours.dark;

    if (auto* m = TrackViewHelpers::getMethods (*this))
        m->drawPluginBlock (g, body.toFloat(), shape, outline, colour, isSelected());

    g.setColour (TrackViewHelpers::contrastingBlackOrWhite (colour));
    g.setFont (juce::jmin (11.0f, (float) body.getHeight() * 0.8f));
    g.drawText (filter->getShortName(), body.reduced (3, 1).withHeight (juce::jmin (12, body.getHeight())),
                juce::Justification::centredTop, true);

    if (isSelected())
    {
        g.setColour (schemeColours.red);
        g.strokePath (shape, juce::PathStrokeType (2.0f));
    }
}

void FilterComponent::mouseDown (const juce::MouseEvent& e)
{
    userPressedMouse (e);
}

juce::String FilterComponent::getTooltip()
{
    return filter->getTooltip();
}

std::unique_ptr<FilterComponent> createFilterComponent (AudioFilter& f, SelectionManager& sm)
{
    return std::make_unique<FilterComponent> (f, sm);
}
