// The busy indicator and the framed component.
#include "SmallWidgets.h"

#include <ui/ColourScheme.h>
#include <ui/QuorvelleLookAndFeel.h>

// One component keeps a 40 ms timer running all its life and repaints while it is showing; the
// other draws a box and fits a child inside it.
SpinningWaitComponent::SpinningWaitComponent()
{
    startTimer (40);
}

void SpinningWaitComponent::paint (juce::Graphics& g)
{
    juce::LookAndFeel::getDefaultLookAndFeel().drawSpinningWaitAnimation (g, schemeColours.contrastOnContainerColour,
                                                                          0, 0, getWidth(), getHeight());
}

void SpinningWaitComponent::timerCallback()
{
    if (isShowing())
        repaint();
}

//==============================================================================
void FramedComponent::setContentComponent (juce::Component* c, int newInset, int newLowDetail)
{
    content = c;
    inset = newInset;
    lowDetail = newLowDetail;

    if (c != nullptr)
        addAndMakeVisible (c);

    // The frame's own size has not changed, so the new content would not be laid out without this
    // call.
    resized();
    repaint();
}

void FramedComponent::paint (juce::Graphics& g)
{
    // Under any other look-and-feel no frame is drawn.
    if (auto* lf = dynamic_cast<QuorvelleLookAndFeel*> (&getLookAndFeel()))
    {
        auto area = getLocalBounds();
        lf->drawFramedBox (g, area, true, lowDetail != 0);
    }
}

void FramedComponent::resized()
{
    // The weak reference gives null once the child is deleted elsewhere. A frame smaller than
    // twice the inset gives the child a size of 0, not a negative one.
    if (auto* c = content.get())
        c->setBounds (inset, inset, std::max (0, getWidth() - 2 * inset), std::max (0, getHeight() - 2 * inset));
}
