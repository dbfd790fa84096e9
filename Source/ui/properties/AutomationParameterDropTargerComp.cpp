// The drop highlight of the rows that stand for a parameter.
#include "AutomationParameterDropTargerComp.h"

#include <ui/ColourScheme.h>

void AutomationParameterDropTargerComp::paintDropHighlight (juce::Graphics& g, juce::Rectangle<int> area) const
{
    if (! isDragOver)
        return;

    g.setColour (schemeColours.red);
    g.drawRect (area, 2);
}
