#include "KeptPictureInvalidator.h"

namespace
{
    /** Drops the kept picture of a component, or those of its part of the tree below. */
    void dropKeptPictures (juce::Component& c)
    {
        if (auto* picture = c.getCachedComponentImage())
            picture->releaseResources();
        else
            for (auto* child : c.getChildren())
                dropKeptPictures (*child);
    }
}

KeptPictureInvalidator::KeptPictureInvalidator (juce::Component& c, Reach r)
    : owner (c), reach (r)
{
}

void KeptPictureInvalidator::setFor (juce::Component& c, Reach r)
{
    c.setCachedComponentImage (new KeptPictureInvalidator (c, r));
}

void KeptPictureInvalidator::invalidateChildPictures (juce::Component& c, juce::Rectangle<int> area)
{
    const auto bounds = c.getLocalBounds();

    for (auto* child : c.getChildren())
    {
        // A child placed outside its parent keeps nothing: whatever changed in it while
        // out of sight, it is drawn anew when it is moved back.
        if (! bounds.intersects (child->getBounds()))
        {
            dropKeptPictures (*child);
            continue;
        }

        const auto inChild = area.getIntersection (child->getBounds()) - child->getPosition();

        if (inChild.isEmpty())
            continue;

        // A kept picture holds its children's pixels too: invalidating it draws them again.
        if (auto* picture = child->getCachedComponentImage())
            picture->invalidate (inChild);
        else
            invalidateChildPictures (*child, inChild);
    }
}

void KeptPictureInvalidator::paint (juce::Graphics& g)
{
    owner.paintEntireComponent (g, false);
}

bool KeptPictureInvalidator::invalidateAll()
{
    invalidateChildPictures (owner, owner.getLocalBounds());
    return true;
}

bool KeptPictureInvalidator::invalidate (const juce::Rectangle<int>& area)
{
    if (reach == Reach::everyRepaint)
        invalidateChildPictures (owner, area);

    return true;
}

void KeptPictureInvalidator::releaseResources()
{
}
