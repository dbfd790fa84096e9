// What the engine asks of the window system directly, and what keeps X events that Xlib
// has already read from waiting for more traffic on the display.
#pragma once

#include <juce_graphics/juce_graphics.h>
#include <juce_events/juce_events.h>

namespace quorvelle_engine
{

/** Sends the window system every request this process has made of it so far. On X11
    a window that is shown or hidden only asks for it in the client's buffer, which
    goes out with the next event that arrives; a window whose process gets no events (a
    plug-in window in the plug-in host child, while nobody touches it) would otherwise
    stay as it was. Message thread; nothing happens where there is no display.
*/
void flushWindowSystemRequests();

/** A picture of a native window as the window system shows it on screen, its child
    windows (a plug-in's own editor window) included: the part of the screen the window
    covers, so whatever lies above it there is in the picture too, at the display's
    pixel density. A null image when there is no
    display, the handle names no window, or the window is not mapped. Message thread.
*/
juce::Image captureNativeWindow (void* nativeWindowHandle);

/** Asks the window manager to keep a top-level native window above the others, or no
    longer, without making the window again: on X11 the "above" window state, which a
    window manager applies and a display without one ignores. Making the window again
    (the framework's way of changing it there) would destroy every window of another
    program inside it, such as a plug-in's own editor. False where it cannot be asked
    this way (no X11 display, no window): the caller then changes it another way.
    Message thread.
*/
bool setNativeWindowKeptAbove (void* nativeWindowHandle, bool keepAbove);

//==============================================================================
/**
    JUCE handles X events only when the display's socket becomes readable, and then
    takes every event in Xlib's queue. Any other Xlib call on the message thread that
    waits for a reply (a sync while drawing, a property or clipboard read) may read
    events from the socket into that queue as well; the socket is then empty, poll()
    does not wake for them, and a click or a close request waits until the display
    next sends something, in an idle window for ever.

    While it exists, this looks at Xlib's queue every checkIntervalMs on the message
    thread (without I/O) and, when events wait there, sends the application's own
    connection a message JUCE ignores, addressed to its hidden message window: the
    socket becomes readable and JUCE's own handler takes the whole queue in order.
    It does nothing where the process does not run on an X display. The application
    and the plug-in host child, whose windows show plug-in editors, each keep one.
*/
class QueuedXEventsWaker  : private juce::Timer
{
public:
    /** Starts looking when the process has an X display; made on the message thread. */
    QueuedXEventsWaker();
    ~QueuedXEventsWaker() override;

    /** How often Xlib's queue is looked at: a delay no one notices in a click. A look
        (lock, count, unlock) costs about 0.1 us on this machine, 2 us a second.
    */
    static constexpr int checkIntervalMs = 50;

    /** True while it looks at the queue (there is an X display). */
    bool isWatching() const noexcept    { return isTimerRunning(); }

    /** Looks at Xlib's queue once and wakes JUCE's handler if events wait there; true
        when it sent the wake-up. The timer calls this; it needs no display traffic when
        the queue is empty.
    */
    static bool wakeIfEventsQueued();

private:
    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QueuedXEventsWaker)
};

} // namespace quorvelle_engine
