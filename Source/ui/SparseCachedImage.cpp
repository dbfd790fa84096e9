/*
 * Keeps a component's rendered picture as a set of smaller images and draws those at each paint.
 * Painting first checks the valid flag, the scale and the component's bounds, and renders again if
 * any of them no longer fits. A render paints the component into one software image, looks for a
 * fully opaque middle, and hands the remaining regions to a pass that cuts them into cropped
 * pieces. Invalidating merely clears the flag, so the old pieces stay in memory until the next
 * render or until resources are released.
 */
#include "SparseCachedImage.h"

namespace
{
    constexpr int maxOpaqueInset = 8;

    bool isAllOpaque (const juce::Image::BitmapData& data, juce::Rectangle<int> r)
    {
        for (int y = r.getY(); y < r.getBottom(); ++y)
        {
            const auto* p = data.getPixelPointer (r.getX(), y);

            // The cast needs four-channel pixels. It holds because render() gets here only for a
            // component that is not opaque, whose picture is ARGB.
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

            // For a 40 x 40 picture, inset 5 leaves 30 x 30 = 900 pixels, doubled 1800, and is
            // tried; inset 6 leaves 784, doubled 1568, which is below 1600 and ends the search.
            if (r.getWidth() * r.getHeight() * 2 < all.getWidth() * all.getHeight())
                break;

            // Insets grow from zero, so the first match is also the largest.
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

    // The component takes ownership of the image and deletes the one it had, so replacing an
    // existing instance would throw away its render.
    if (dynamic_cast<SparseCachedImage*> (c.getCachedComponentImage()) == nullptr)
        c.setCachedComponentImage (new SparseCachedImage (c));
}

bool SparseCachedImage::invalidateAll()
{
    valid = false;
    // True tells JUCE that the window still has to repaint the area.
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
    // The span of each row from its first drawn pixel to its last.
    struct Span { int lo, hi; };
    std::vector<Span> rows ((size_t) std::max (0, region.getHeight()));

    for (int y = region.getY(); y < region.getBottom(); ++y)
    {
        const auto* row = data.getLinePointer (y);
        const auto drawn = [&] (int x) { return reinterpret_cast<const juce::PixelARGB*> (row + x * data.pixelStride)->getAlpha() != 0; };
        // A row with nothing drawn ends with lo one past hi, which the loop below takes as the
        // sign of an empty row.
        int lo = region.getX(), hi = region.getRight() - 1;

        while (lo <= hi && ! drawn (lo))
            ++lo;

        while (hi >= lo && ! drawn (hi))
            --hi;

        rows[(size_t) (y - region.getY())] = { lo, hi };
    }

    // Rows go together into one piece, up to a band's height, while the piece's rectangle
    // stays within a quarter (and a little) of the rows' own spans: where a curve slants,
    // a fixed band's rectangle would blend a large empty triangle on each side of it.
    const auto flush = [&] (int y0, int y1, int lo, int hi)
    {
        // A clipped image shares the pixels of its source, so the copy is what lets the full
        // picture be freed. The end row y1 is exclusive, while hi is inclusive.
        if (hi >= lo)
            pieces.push_back ({ picture.getClippedImage ({ lo, y0, hi - lo + 1, y1 - y0 }).createCopy(), { lo, y0 }, false });
    };

    // The bounds start crossed, so the first row's span replaces them through min and max, and a
    // flush with no rows collected adds nothing.
    int start = region.getY(), lo = region.getRight(), hi = region.getX() - 1;
    juce::int64 drawnArea = 0;

    for (int y = region.getY(); y < region.getBottom(); ++y)
    {
        const auto& r = rows[(size_t) (y - region.getY())];

        if (r.hi < r.lo)
        {
            flush (start, y, lo, hi);
            start = y + 1;
            lo = region.getRight();
            hi = region.getX() - 1;
            drawnArea = 0;
            continue;
        }

        const int newLo = std::min (lo, r.lo), newHi = std::max (hi, r.hi);
        const juce::int64 newDrawn = drawnArea + (r.hi - r.lo + 1);
        const juce::int64 newArea = (juce::int64) (newHi - newLo + 1) * (y - start + 1);

        // Take rows of 10 pixels, each shifted 10 to the right. Three rows cover 30 x 3 = 90,
        // within 30 + 7 + 64 = 101; a fourth makes 160 against 114, so the piece ends after three
        // and the fourth row opens the next.
        if (y > start && (y - start >= bandHeight || newArea > newDrawn + newDrawn / 4 + 64))
        {
            flush (start, y, lo, hi);
            start = y;
            lo = r.lo;
            hi = r.hi;
            drawnArea = r.hi - r.lo + 1;
            continue;
        }

        lo = newLo;
        hi = newHi;
        drawnArea = newDrawn;
    }

    flush (start, region.getBottom(), lo, hi);
}

void SparseCachedImage::render (float scale)
{
    pieces.clear();

    const auto bounds = owner.getLocalBounds();
    const auto imageBounds = (bounds.toFloat() * scale).getSmallestIntegerContainer();
    const bool opaque = owner.isOpaque();

    // An ARGB picture must start cleared, since undrawn pixels are recognised by zero alpha. The
    // size is at least 1 x 1 even for an empty component.
    juce::Image picture (opaque ? juce::Image::RGB : juce::Image::ARGB,
                         std::max (1, imageBounds.getWidth()), std::max (1, imageBounds.getHeight()), ! opaque,
                         juce::SoftwareImageType());
    {
        // The inner scope ends the drawing context before the pixels are read.
        juce::Graphics g (picture);
        g.addTransform (juce::AffineTransform::scale (scale));
        // True leaves out the component's own alpha, which paint() applies instead; otherwise it
        // would count twice.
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

    // The four regions above, left, right and below do not overlap the middle or each other, so no
    // half-transparent pixel is blended twice.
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

    // Positions are in picture pixels: at scale 2, a piece at x 10 is placed at x 5 in the
    // component, and the context's own scale brings it back to pixel 10.
    for (auto& p : pieces)
        g.drawImageTransformed (p.image, juce::AffineTransform::translation ((float) p.position.x, (float) p.position.y)
                                                                  .scaled (1.0f / scale),
                                false);
}
