/*
 * Turns a mouse position into the span of times within which a section border can be grabbed, and
 * a gesture into its mouse cursor.
 */
#include "CompEditing.h"

namespace CompEditing
{
    juce::Range<double> getEdgeWindow (const std::function<double (double)>& timeAtX, double x, double upperLimit)
    {
        const double start = std::max (0.0, timeAtX (x - 3.0));
        const double end = std::min (upperLimit, timeAtX (x + 2.0));
        // A start of 5.0 with a limit of 2.0 gives the empty range 5.0 to 5.0.
        return { start, std::max (start, end) };
    }

    juce::MouseCursor getCursorFor (Gesture g)
    {
        switch (g)
        {
            case Gesture::moveBorder:   return juce::MouseCursor::LeftRightResizeCursor;
            case Gesture::moveSection:  return juce::MouseCursor::UpDownLeftRightResizeCursor;
            case Gesture::drawSection:  return juce::MouseCursor::CrosshairCursor;
            case Gesture::none:         break;
        }

        return juce::MouseCursor::ParentCursor;
    }
}
