// The information row.
#include "InfoPropertComp.h"

#include <ui/ColourScheme.h>
#include <ui/PredefinedGraphics.h>

#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

// Paints an icon whose look depends on the row's text and the mouse: without text there is no
// highlight and a press does nothing. The colour is held by reference, so each paint uses its
// current value.
InfoPropertComp::InfoPropertComp (const PropertyID& id, const juce::String& tip,
                                  const quorvelle_engine::SelectableList& list)
    : PropertyComp (id, tip, list),
      icon (PredefinedGraphics::getInstance().information),
      colour (schemeColours.schemeTextColour),
      insetProportion (0.1f)
{
    // paint picks its shade from the mouse state, so the row has to repaint when the mouse enters,
    // leaves, presses or releases.
    setRepaintsOnMouseActivity (true);
}

InfoPropertComp::InfoPropertComp (const PropertyID& id, const juce::String& tip,
                                  const quorvelle_engine::SelectableList& list,
                                  const juce::Path& iconToUse, const juce::Colour& colourToUse)
    : PropertyComp (id, tip, list), icon (iconToUse), colour (colourToUse), insetProportion (0.0f)
{
    setRepaintsOnMouseActivity (true);
}

juce::Rectangle<float> InfoPropertComp::getIconArea() const
{
    // At 200 by 20 a proportion of 0.1 insets each side by 2, leaving 196 by 16; the limits at 0
    // keep tiny rows from getting a negative size.
    const int i = juce::roundToInt (insetProportion * (float) getHeight());
    return juce::Rectangle<int> (i, i, std::max (0, getWidth() - 2 * i), std::max (0, getHeight() - 2 * i)).toFloat();
}

void InfoPropertComp::paint (juce::Graphics& g)
{
    auto c = colour;

    if (getValue().toString().isNotEmpty())
    {
        if (isMouseButtonDown())
            c = c.brighter (0.7f);
        else if (isMouseOver())
            c = c.overlaidWith (juce::Colours::black.withAlpha ((juce::uint8) 33));
    }

    const auto area = getIconArea();

    // An empty path or area gives no usable scale for the fit below.
    if (g.getClipBounds().isEmpty() || icon.isEmpty() || area.isEmpty())
        return;

    g.setColour (c);
    g.fillPath (icon, icon.getTransformToScaleToFit (area, true));
}

void InfoPropertComp::mouseDown (const juce::MouseEvent&)
{
    const auto text = getValue().toString();

    if (text.isNotEmpty())
        BubbleController::showBubbleMessage (text, this, getLocalBounds());
}

void InfoPropertComp::mouseExit (const juce::MouseEvent&)
{
    hideBubbleMessage();
}
