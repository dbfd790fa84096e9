// Input events put into Xlib's queue on JUCE's own connection, as when another Xlib call
// of the message thread read them from the display. Kept apart from the tests: Xlib's
// macros break GoogleTest's headers.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace quorvelle_app_test
{
    /** An event for a window: a press or release of the first mouse button at a point of
        the window (and the same point on the screen), or a window manager's request to close it.
    */
    struct QueuedXEvent
    {
        enum class Kind { buttonPress, buttonRelease, closeRequest };

        Kind kind;
        juce::Point<int> inWindow, onScreen;
    };

    /** Sends the events to the window from JUCE's own connection, then syncs, which reads
        them back from the socket into Xlib's queue; true when they all wait there.
    */
    bool queueXEventsFor (const juce::ComponentPeer&, const std::vector<QueuedXEvent>&);
}
