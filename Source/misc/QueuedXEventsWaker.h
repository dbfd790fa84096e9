// Keeps X events that Xlib has already read from waiting for more traffic on the display.
#pragma once

#include <juce_events/juce_events.h>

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
    It does nothing where the application does not run on an X display.
*/
class QueuedXEventsWaker  : private juce::Timer
{
public:
    /** Starts looking when the application has an X display; made on the message thread. */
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
