/*
 * Paints a component by way of a kept image and redraws only its stale parts. Invalidation draws
 * nothing: it shrinks validArea, and the next paint redraws what lies outside it, marks the whole
 * component valid and then shows the image.
 */
#include "KeptPicture.h"
#include "DrawingHelpers.h"

KeptPicture::KeptPicture (juce::Component& c)
    : owner (c)
{
}

void KeptPicture::setFor (juce::Component& c)
{
    c.setCachedComponentImage (new KeptPicture (c));
}

void KeptPicture::paint (juce::Graphics& g)
{
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto bounds = owner.getLocalBounds();
    const auto pictureBounds = bounds * scale;

    if (picture.isNull() || picture.getBounds() != pictureBounds)
    {
        picture = juce::Image (juce::Image::ARGB, juce::jmax (1, pictureBounds.getWidth()), juce::jmax (1, pictureBounds.getHeight()),
                               true, juce::SoftwareImageType());
        validArea.clear();
    }

    if (! validArea.containsRectangle (bounds))
    {
        juce::Graphics pictureGraphics (picture);
        auto& context = pictureGraphics.getInternalContext();
        context.addTransform (juce::AffineTransform::scale (scale));

        // Parts that are still valid are clipped out, so the clearing and painting below touch
        // only stale ones.
        for (auto& r : validArea)
            context.excludeClipRectangle (r);

        // A component that is not opaque may leave pixels unpainted, so the old ones are replaced
        // with transparency first.
        if (! owner.isOpaque())
        {
            context.setFill (juce::Colours::transparentBlack);
            context.fillRect (bounds, true);
            context.setFill (juce::Colours::black);
        }

        // The component's alpha is ignored here and applied when the image is drawn; using it in
        // both places would fade it twice.
        owner.paintEntireComponent (pictureGraphics, true);
        validArea = bounds;
    }

    // A row copy can neither scale nor fade, hence the tests before it.
    if (scale == 1.0f && owner.isOpaque() && owner.getAlpha() >= 1.0f && copyOpaquePicture (g, picture))
        return;

    g.setColour (juce::Colours::black.withAlpha (owner.getAlpha()));
    g.drawImageTransformed (picture, juce::AffineTransform::scale ((float) bounds.getWidth() / (float) picture.getWidth(),
                                                                   (float) bounds.getHeight() / (float) picture.getHeight()),
                            false);
}

bool KeptPicture::invalidateAll()
{
    validArea.clear();
    return true;
}

bool KeptPicture::invalidate (const juce::Rectangle<int>& area)
{
    validArea.subtract (area);
    return true;
}

void KeptPicture::releaseResources()
{
    picture = {};
    validArea.clear();
}
