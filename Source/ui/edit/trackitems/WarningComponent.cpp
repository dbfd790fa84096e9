// Warning signs and components that pass their gestures on.
#include "WarningComponent.h"

#include "../../PredefinedGraphics.h"

#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

namespace
{
    template <typename Fn>
    void passOn (juce::Component& c, const juce::MouseEvent& e, Fn&& fn)
    {
        if (auto* p = c.getParentComponent())
            fn (*p, e.getEventRelativeTo (p));
    }
}

void PassToParentComponent::mouseMove (const juce::MouseEvent& e)
{
    passOn (*this, e, [] (juce::Component& p, const juce::MouseEvent& pe) { p.mouseMove (pe); });
}

void PassToParentComponent::mouseDown (const juce::MouseEvent& e)
{
    passOn (*this, e, [] (juce::Component& p, const juce::MouseEvent& pe) { p.mouseDown (pe); });
}

void PassToParentComponent::mouseDrag (const juce::MouseEvent& e)
{
    passOn (*this, e, [] (juce::Component& p, const juce::MouseEvent& pe) { p.mouseDrag (pe); });
}

void PassToParentComponent::mouseUp (const juce::MouseEvent& e)
{
    passOn (*this, e, [] (juce::Component& p, const juce::MouseEvent& pe) { p.mouseUp (pe); });
}

void PassToParentComponent::mouseDoubleClick (const juce::MouseEvent& e)
{
    passOn (*this, e, [] (juce::Component& p, const juce::MouseEvent& pe) { p.mouseDoubleClick (pe); });
}

//==============================================================================
WarningComponent::WarningComponent (const juce::String& m) : message (m) {}

void WarningComponent::mouseEnter (const juce::MouseEvent&)
{
    if (message.isNotEmpty())
        BubbleController::showBubbleMessage (message, this, getLocalBounds());
}

void WarningComponent::mouseExit (const juce::MouseEvent&)
{
    hideBubbleMessage();
}

void WarningComponent::paint (juce::Graphics& g)
{
    drawPredefinedIcon (g, getWidth(), getHeight());
}
