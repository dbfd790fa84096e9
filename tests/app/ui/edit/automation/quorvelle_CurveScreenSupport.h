// What the curve lanes' screen tests find in the window: the strip of the 12 s clip that
// gives a lane its left edge and scale, and the height of a curve in one column.
#pragma once

#include "../../../quorvelle_XTestSupport.h"
#include "../../../quorvelle_ScreenTestEdits.h"

namespace quorvelle_app_test
{

/** The strip of a clip along the row y of a window of that width: the longest run of clip
    red from 100 pixels in to 450 pixels from the right edge, longer than 600 pixels and
    found at the same place twice running while the window settles (waitForSteadyRun).
    `shot` holds the last picture grabbed.
*/
inline juce::Range<int> waitForSteadyClipStrip (const ColourSchemeRun& run, int windowWidth, int y, juce::Image& shot)
{
    return waitForSteadyRun (run.app, [&] (const juce::Image& image)
    {
        return findLongestRun (image, y, 100, windowWidth - 450, isClipRed);
    }, 600, run.settleTimeoutMs(), shot);
}

/** The row from y0 up to (not including) y1 in the column x whose pixel stands out most
    from the lane's colour, by more than minDistance (colourDistance); -1 when none does.
*/
inline int findRowMostUnlike (const juce::Image& image, int x, int y0, int y1, juce::Colour lane, int minDistance)
{
    int best = -1;

    for (int y = y0; y < y1; ++y)
        if (const int d = colourDistance (image.getPixelAt (x, y), lane); d > minDistance)
        {
            best = y;
            minDistance = d;
        }

    return best;
}

} // namespace quorvelle_app_test
