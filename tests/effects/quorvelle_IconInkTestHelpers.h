// Where an icon painted into an image puts its ink, and what a control draws in its
// editor: shared by the tests of the effect graphics and of the editors that show them.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>
#include <vector>

namespace quorvelle_test
{
    /** The pixels of an image that are drawn (alpha above half), with their bounds and
        counts by row and column.
    */
    struct InkMap
    {
        explicit InkMap (const juce::Image& image)
            : width (image.getWidth()), height (image.getHeight()), inked ((size_t) (width * height))
        {
            int x0 = width, y0 = height, x1 = -1, y1 = -1;

            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    if (image.getPixelAt (x, y).getAlpha() > 0x80)
                    {
                        inked[(size_t) (y * width + x)] = true;
                        ++count;
                        x0 = std::min (x0, x);
                        y0 = std::min (y0, y);
                        x1 = std::max (x1, x);
                        y1 = std::max (y1, y);
                    }

            if (count > 0)
                bounds = { x0, y0, x1 - x0 + 1, y1 - y0 + 1 };
        }

        bool at (int x, int y) const
        {
            return x >= 0 && y >= 0 && x < width && y < height && inked[(size_t) (y * width + x)];
        }

        /** The inked pixels inside the area. */
        int countIn (juce::Rectangle<int> area) const
        {
            int n = 0;

            for (int y = area.getY(); y < area.getBottom(); ++y)
                for (int x = area.getX(); x < area.getRight(); ++x)
                    n += at (x, y) ? 1 : 0;

            return n;
        }

        /** The inked pixels of a column (of a row) inside the ink's bounds. */
        int columnHeight (int x) const   { return countIn ({ x, bounds.getY(), 1, bounds.getHeight() }); }
        int rowWidth (int y) const       { return countIn ({ bounds.getX(), y, bounds.getWidth(), 1 }); }

        /** The x of the tallest column (the first of equals). */
        int tallestColumnX() const
        {
            int best = bounds.getX();

            for (int x = bounds.getX(); x < bounds.getRight(); ++x)
                best = columnHeight (x) > columnHeight (best) ? x : best;

            return best;
        }

        /** The column at a fraction of the ink's width from its left edge. */
        int columnHeightAt (float fraction) const
        {
            return columnHeight (bounds.getX() + juce::jlimit (0, bounds.getWidth() - 1, (int) (fraction * (float) bounds.getWidth())));
        }

        /** Which way the ink points as an arrow: "left" or "right" when its tallest column
            (the head) lies in that half and stands over twice as tall as the shaft at the
            other end, "both" when the columns a quarter of the way in from either side (the
            heads) stand over twice as tall as the middle one (the shaft), else "none".
        */
        juce::String arrowDirection() const
        {
            const int tallest = columnHeight (tallestColumnX());

            if (columnHeightAt (0.25f) > 2 * columnHeightAt (0.5f) && columnHeightAt (0.75f) > 2 * columnHeightAt (0.5f))
                return "both";

            if (tallestColumnX() < bounds.getCentreX() && tallest > 2 * columnHeightAt (0.95f))
                return "left";

            if (tallestColumnX() > bounds.getCentreX() && tallest > 2 * columnHeightAt (0.05f))
                return "right";

            return "none";
        }

        /** A bar across the ink's whole width at its bottom, under a top a quarter as wide
            or less: an arrow pointing down onto a bar.
        */
        bool isArrowDownOntoBar() const
        {
            return count > 0 && rowWidth (bounds.getBottom() - 2) >= bounds.getWidth() * 9 / 10
                     && rowWidth (bounds.getY() + 1) < bounds.getWidth() / 4;
        }

        /** A line rising from the lower left that bends into a flat top on the right: ink in
            the lower left corner and along the top right, none in the upper left nor in the
            lower right.
        */
        bool isRisingLineIntoFlatTop() const
        {
            const auto b = bounds;
            return count > 0
                && countIn (b.withTrimmedRight (b.getWidth() * 4 / 5).withTrimmedTop (b.getHeight() * 3 / 4)) > 0
                && countIn (b.withTrimmedLeft (b.getWidth() * 4 / 5).withTrimmedBottom (b.getHeight() * 3 / 4)) > 0
                && countIn (b.withWidth (b.getWidth() / 5).withTrimmedBottom (b.getHeight() / 2)) == 0
                && countIn (b.withTrimmedLeft (b.getWidth() * 2 / 3).withTrimmedTop (b.getHeight() / 3)) == 0;
        }

        /** The pixels at which this map and another differ. */
        int countDifferences (const InkMap& other) const
        {
            int n = 0;

            for (size_t i = 0; i < inked.size() && i < other.inked.size(); ++i)
                n += inked[i] != other.inked[i] ? 1 : 0;

            return n;
        }

        int width, height, count = 0;
        juce::Rectangle<int> bounds;
        std::vector<bool> inked;
    };

    /** The pixels inside the child's bounds that change in a snapshot of the parent when
        the child is hidden: what the child draws there, whatever its colours.
    */
    inline int countPixelsDrawnBy (juce::Component& parent, juce::Component& child)
    {
        const auto area = parent.getLocalArea (&child, child.getLocalBounds());
        const auto shown = parent.createComponentSnapshot (area, true, 1.0f);
        child.setVisible (false);
        const auto hidden = parent.createComponentSnapshot (area, true, 1.0f);
        child.setVisible (true);
        int n = 0;

        for (int y = 0; y < shown.getHeight(); ++y)
            for (int x = 0; x < shown.getWidth(); ++x)
            {
                const auto a = shown.getPixelAt (x, y), b = hidden.getPixelAt (x, y);
                n += std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen())
                       + std::abs (a.getBlue() - b.getBlue()) > 12 ? 1 : 0;
            }

        return n;
    }
}
