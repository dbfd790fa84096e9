// The base of the main window's tabs.

#include "TabBase.h"
#include "../ColourScheme.h"

TabBase::TabBase (const juce::String& caption)
    : untranslatedCaption (caption)
{
    setName (juce::translate (caption));
    setOpaque (true);
    setWantsKeyboardFocus (true);
}

TabBase::~TabBase() = default;

juce::String TabBase::getCaption()
{
    setName (juce::translate (untranslatedCaption));
    return getName();
}

void TabBase::createComponents()
{
}

void TabBase::saveTabState (juce::XmlElement&)
{
}

juce::Colour TabBase::getTabColour() const
{
    // The selected tab's button and the tab below it are one surface.
    return schemeColours.background;
}

void TabBase::paint (juce::Graphics& g)
{
    g.fillAll (schemeColours.background);
}
