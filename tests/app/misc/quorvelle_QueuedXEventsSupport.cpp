// Puts input events into Xlib's queue on JUCE's own connection. Compiled alone and
// without the precompiled header: it asks for JUCE's X11 declarations.

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "quorvelle_QueuedXEventsSupport.h"

namespace quorvelle_app_test
{

// Turns each entry into an XEvent, a close message or a button event, and sends it to the peer's
// window over JUCE's own connection. A final sync brings the events back into Xlib's queue, where
// they are counted but not handled. After a failed send the earlier events have already gone out.
bool queueXEventsFor (const juce::ComponentPeer& peer, const std::vector<QueuedXEvent>& events)
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;

    if (display == nullptr)
        return false;

    const auto& atoms = windowSystem->getAtoms();

    if (atoms.protocols == None)
        return false;

    auto* x = juce::X11Symbols::getInstance();
    const auto window = (::Window) (juce::pointer_sized_uint) peer.getNativeHandle();
    // Held until the return, so the sync and the count happen under one lock.
    juce::XWindowSystemUtilities::ScopedXLock xLock;

    for (auto& queued : events)
    {
        XEvent event {};

        if (queued.kind == QueuedXEvent::Kind::closeRequest)
        {
            event.xclient.type = ClientMessage;
            event.xclient.message_type = atoms.protocols;
            event.xclient.format = 32;
            event.xclient.data.l[0] = (long) atoms.protocolList[juce::XWindowSystemUtilities::Atoms::DELETE_WINDOW];
            event.xclient.data.l[1] = CurrentTime;
        }
        else
        {
            const bool press = queued.kind == QueuedXEvent::Kind::buttonPress;
            event.xbutton.type = press ? ButtonPress : ButtonRelease;
            event.xbutton.root = x->xDefaultRootWindow (display);
            event.xbutton.time = CurrentTime;
            event.xbutton.x = queued.inWindow.x;
            event.xbutton.y = queued.inWindow.y;
            event.xbutton.x_root = queued.onScreen.x;
            event.xbutton.y_root = queued.onScreen.y;
            // X reports the buttons as they were just before the event: none for a press, button 1
            // for its release.
            event.xbutton.state = press ? 0 : Button1Mask;
            event.xbutton.button = Button1;
            event.xbutton.same_screen = True;
        }

        event.xany.display = display;
        event.xany.window = window;

        // No event mask: the server gives the event to the window's creator, this connection.
        if (x->xSendEvent (display, window, False, NoEventMask, &event) == 0)
            return false;
    }

    // False keeps the queued events; True would discard them.
    x->xSync (display, False);
    // QueuedAlready counts without reading more; other events may wait too, hence at least as
    // many.
    return x->xEventsQueued (display, QueuedAlready) >= (int) events.size();
}

}
