// The window shown while the application starts.

#include "StartUpScreen.h"
#include "../ui/ColourScheme.h"

#include <BinaryData.h>

StartUpScreen::StartUpScreen()
    : juce::Component ("Quorvelle start-up"),
      shownAt (juce::Time::getMillisecondCounter())
{
    int size = 0;

    if (auto* data = BinaryData::getNamedResource ("QuorvelleMark_svg", size))
        mark = juce::Drawable::createFromImageData (data, (size_t) size);

    setOpaque (true);
    setSize (420, 300);
    addToDesktop (juce::ComponentPeer::windowIsTemporary);
    centreWithSize (getWidth(), getHeight());
    setVisible (true);
    toFront (false);
}

StartUpScreen::~StartUpScreen() = default;

int StartUpScreen::getMillisecondsShown() const
{
    return (int) (juce::Time::getMillisecondCounter() - shownAt);
}

void StartUpScreen::paint (juce::Graphics& g)
{
    g.fillAll (schemeColours.background);

    auto area = getLocalBounds().reduced (24);
    auto textArea = area.removeFromBottom (70);

    if (mark != nullptr)
        mark->drawWithin (g, area.toFloat(), juce::RectanglePlacement::centred, 1.0f);

    g.setColour (schemeColours.schemeTextColour);
    g.setFont (juce::Font (28.0f, juce::Font::bold));
    g.drawText (juce::JUCEApplication::getInstance() != nullptr ? juce::JUCEApplication::getInstance()->getApplicationName()
                                                                  : juce::String ("Quorvelle"),
                textArea.removeFromTop (40), juce::Justification::centred);

    g.setFont (juce::Font (14.0f));
    g.setColour (schemeColours.schemeTextColour.withMultipliedAlpha (0.6f));
    g.drawText (TRANS("Version") + " " + juce::String (QUORVELLE_VERSION_STRING), textArea, juce::Justification::centred);
}
