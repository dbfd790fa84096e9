// What the two comp editors (a clip's takes and a group of tracks) share: the times a
// press grabs a section border within, and the mouse cursor of each kind of gesture.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <limits>

namespace CompEditing
{
    /** The times a border may lie within to be grabbed by the mouse at x: from the time 3
        pixels to its left (never before 0) to the time 2 pixels to its right (never after
        the limit); an empty range when the limit lies before the start.
    */
    juce::Range<double> getEdgeWindow (const std::function<double (double x)>& timeAtX, double x,
                                       double upperLimit = std::numeric_limits<double>::max());

    /** What a drag from the mouse position would do. */
    enum class Gesture { none, moveBorder, moveSection, drawSection };

    /** Left-right resize for a border, four-way move for a section, crosshair for drawing,
        the parent's cursor otherwise.
    */
    juce::MouseCursor getCursorFor (Gesture);
}
