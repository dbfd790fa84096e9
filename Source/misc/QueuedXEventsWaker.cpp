// Wakes JUCE's X event handler for events that Xlib read into its queue. Compiled alone:
// the framework's X11 declarations are only there when asked for before its header is
// first read, and Xlib's macros would break the sources of a batch.

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "QueuedXEventsWaker.h"

#if JUCE_LINUX || JUCE_BSD
namespace juce
{
    // JUCE's hidden window for its own messages: its event handler passes over the
    // client messages that reach it.
    extern ::Window juce_messageWindowHandle;
}

static ::Display* findXDisplay()
{
    if (auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating())
        return windowSystem->getDisplay();

    return nullptr;
}
#endif

QueuedXEventsWaker::QueuedXEventsWaker()
{
    JUCE_ASSERT_MESSAGE_THREAD

   #if JUCE_LINUX || JUCE_BSD
    // The window system opens the display, or finds there is none, on first use.
    if (auto* windowSystem = juce::XWindowSystem::getInstance(); windowSystem->getDisplay() != nullptr)
        startTimer (checkIntervalMs);
   #endif
}

QueuedXEventsWaker::~QueuedXEventsWaker()
{
    stopTimer();
}

bool QueuedXEventsWaker::wakeIfEventsQueued()
{
   #if JUCE_LINUX || JUCE_BSD
    JUCE_ASSERT_MESSAGE_THREAD

    auto* display = findXDisplay();

    if (display == nullptr || juce::juce_messageWindowHandle == 0)
        return false;

    auto* x = juce::X11Symbols::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock xLock;

    // Counts what Xlib holds already: no read, no flush.
    if (x->xEventsQueued (display, QueuedAlready) <= 0)
        return false;

    XEvent wakeUp {};
    wakeUp.xclient.type = ClientMessage;
    wakeUp.xclient.display = display;
    wakeUp.xclient.window = juce::juce_messageWindowHandle;
    wakeUp.xclient.message_type = XA_WM_NAME;   // any atom: the handler reads none
    wakeUp.xclient.format = 32;

    // With no event mask the server gives the event to the window's creator: this
    // connection, whose socket then becomes readable.
    if (x->xSendEvent (display, juce::juce_messageWindowHandle, False, NoEventMask, &wakeUp) == 0)
        return false;

    x->xFlush (display);
    return true;
   #else
    return false;
   #endif
}

void QueuedXEventsWaker::timerCallback()
{
    wakeIfEventsQueued();
}
