#include "SparseCachedImage.h"

namespace
{
    constexpr int maxOpaqueInset = 8;

    bool isAllOpaque (const juce::Image::BitmapData& data, juce::Rectangle<int> r)
    {
        for (int y = r.getY(); y < r.getBottom(); ++y)
        {
            const auto* p = data.getPixelPointer (r.getX(), y);

            for (int x = 0; x < r.getWidth(); ++x, p += data.pixelStride)
                if (reinterpret_cast<const juce::PixelARGB*> (p)->getAlpha() != 255)
                    return false;
        }

        return true;
    }

    /** The largest rectangle, inset equally from each edge by at most a few pixels, whose
        pixels are all opaque; empty when none covers at least half of the picture.
    */
    juce::Rectangle<int> findOpaqueMiddle (const juce::Image::BitmapData& data)
    {
        const juce::Rectangle<int> all (data.width, data.height);

        for (int inset = 0; inset <= maxOpaqueInset; ++inset)
        {
            const auto r = all.reduced (inset);

            if (r.getWidth() * r.getHeight() * 2 < all.getWidth() * all.getHeight())
                break;

            if (isAllOpaque (data, r))
                return r;
        }

        return {};
    }
}

SparseCachedImage::SparseCachedImage (juce::Component& c, int band)
    : owner (c), bandHeight (std::max (1, band))
{
}

void SparseCachedImage::setFor (juce::Component& c, bool shouldBeBuffered)
{
    if (! shouldBeBuffered)
    {
        c.setCachedComponentImage (nullptr);
        return;
    }

    if (dynamic_cast<SparseCachedImage*> (c.getCachedComponentImage()) == nullptr)
        c.setCachedComponentImage (new SparseCachedImage (c));
}

bool SparseCachedImage::invalidateAll()
{
    valid = false;
    return true;
}

bool SparseCachedImage::invalidate (const juce::Rectangle<int>&)
{
    valid = false;
    return true;
}

void SparseCachedImage::releaseResources()
{
    pieces.clear();
    valid = false;
}

juce::Array<SparseCachedImage::PieceInfo> SparseCachedImage::getPieces() const
{
    juce::Array<PieceInfo> result;

    if (valid)
        for (auto& p : pieces)
            result.add ({ { p.position.x, p.position.y, p.image.getWidth(), p.image.getHeight() }, p.opaque });

    return result;
}

void SparseCachedImage::addBands (const juce::Image::BitmapData& data, juce::Rectangle<int> region, const juce::Image& picture)
{
    for (int y0 = region.getY(); y0 < region.getBottom(); y0 += bandHeight)
    {
        const int y1 = std::min (y0 + bandHeight, region.getBottom());
        int lo = region.getRight(), hi = region.getX() - 1;

        for (int y = y0; y < y1; ++y)
        {
            const auto* row = data.getLinePointer (y);

            for (int x = region.getX(); x < lo; ++x)
                if (reinterpret_cast<const juce::PixelARGB*> (row + x * data.pixelStride)->getAlpha() != 0)
                {
                    lo = x;
                    break;
                }

            for (int x = region.getRight() - 1; x > hi; --x)
                if (reinterpret_cast<const juce::PixelARGB*> (row + x * data.pixelStride)->getAlpha() != 0)
                {
                    hi = x;
                    break;
                }
        }

        if (hi < lo)
            continue;

        const juce::Rectangle<int> area (lo, y0, hi - lo + 1, y1 - y0);
        pieces.push_back ({ picture.getClippedImage (area).createCopy(), area.getPosition(), false });
    }
}

void SparseCachedImage::render (float scale)
{
    pieces.clear();

    const auto bounds = owner.getLocalBounds();
    const auto imageBounds = (bounds.toFloat() * scale).getSmallestIntegerContainer();
    const bool opaque = owner.isOpaque();

    juce::Image picture (opaque ? juce::Image::RGB : juce::Image::ARGB,
                         std::max (1, imageBounds.getWidth()), std::max (1, imageBounds.getHeight()), ! opaque,
                         juce::SoftwareImageType());
    {
        juce::Graphics g (picture);
        g.addTransform (juce::AffineTransform::scale (scale));
        owner.paintEntireComponent (g, true);
    }

    renderedBounds = bounds;
    renderedScale = scale;
    valid = true;

    if (opaque)
    {
        pieces.push_back ({ picture, {}, true });
        return;
    }

    const juce::Image::BitmapData data (picture, juce::Image::BitmapData::readOnly);
    const auto all = picture.getBounds();
    const auto middle = findOpaqueMiddle (data);

    if (middle.isEmpty())
    {
        addBands (data, all, picture);
        return;
    }

    pieces.push_back ({ picture.getClippedImage (middle).convertedToFormat (juce::Image::RGB), middle.getPosition(), true });

    addBands (data, all.withBottom (middle.getY()), picture);
    addBands (data, { 0, middle.getY(), middle.getX(), middle.getHeight() }, picture);
    addBands (data, { middle.getRight(), middle.getY(), all.getRight() - middle.getRight(), middle.getHeight() }, picture);
    addBands (data, all.withTop (middle.getBottom()), picture);
}

void SparseCachedImage::paint (juce::Graphics& g)
{
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();

    if (! valid || scale != renderedScale || owner.getLocalBounds() != renderedBounds)
        render (scale);

    g.setColour (juce::Colours::black.withAlpha (owner.getAlpha()));

    for (auto& p : pieces)
        g.drawImageTransformed (p.image, juce::AffineTransform::translation ((float) p.position.x, (float) p.position.y)
                                                                  .scaled (1.0f / scale),
                                false);
}
