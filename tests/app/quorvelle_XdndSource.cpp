/*
 * Plays the source side of an XDND drag over an X connection of its own. dropFilesOnWindow takes
 * the drag selection, reads the target's protocol version, announces the drag and its position,
 * and sends the drop only after the target has both accepted and fetched the file list. Events are
 * read in pump alone, which answers selection requests and updates the counters and flags on
 * Source that the two wait loops test. One deadline covers the whole exchange, and a failure says
 * which step it stopped at.
 */
#include "quorvelle_XdndSource.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <poll.h>

namespace quorvelle_app_test
{

namespace
{
    /** The files as a "text/uri-list": one escaped file URL a line, each line ended by CR LF. */
    std::string makeUriList (const juce::Array<juce::File>& files)
    {
        std::string list;

        for (auto& f : files)
            list += juce::URL (f).toString (false).toStdString() + "\r\n";

        return list;
    }

    // Owns the connection and the source window, and keeps what the target has answered so far. If
    // the display cannot be opened, the window and the atoms stay 0, so display has to be checked
    // before anything else is used.
    struct Source
    {
        explicit Source (const std::string& displayName)
            : display (XOpenDisplay (displayName.c_str()))
        {
            if (display == nullptr)
                return;

            // Never mapped: it exists to own the selection and to be the address the target sends
            // its answers to.
            window = XCreateSimpleWindow (display, DefaultRootWindow (display), -10, -10, 1, 1, 0, 0, 0);
            XdndAware     = XInternAtom (display, "XdndAware", False);
            XdndSelection = XInternAtom (display, "XdndSelection", False);
            XdndEnter     = XInternAtom (display, "XdndEnter", False);
            XdndPosition  = XInternAtom (display, "XdndPosition", False);
            XdndStatus    = XInternAtom (display, "XdndStatus", False);
            XdndDrop      = XInternAtom (display, "XdndDrop", False);
            XdndLeave     = XInternAtom (display, "XdndLeave", False);
            XdndFinished  = XInternAtom (display, "XdndFinished", False);
            XdndActionCopy = XInternAtom (display, "XdndActionCopy", False);
            uriList       = XInternAtom (display, "text/uri-list", False);
        }

        ~Source()
        {
            if (display == nullptr)
                return;

            // Destroying the window also gives up the selection it owns.
            XDestroyWindow (display, window);
            XCloseDisplay (display);
        }

        void send (::Window target, Atom type, long l1, long l2, long l3, long l4)
        {
            XEvent e {};
            e.xclient.type = ClientMessage;
            e.xclient.display = display;
            e.xclient.window = target;
            e.xclient.message_type = type;
            e.xclient.format = 32;
            // The first item names the source window, which is where the target sends its status
            // and finished messages; the other four depend on the message type.
            e.xclient.data.l[0] = (long) window;
            e.xclient.data.l[1] = l1;
            e.xclient.data.l[2] = l2;
            e.xclient.data.l[3] = l3;
            e.xclient.data.l[4] = l4;
            // With an empty event mask the server delivers the event to the client that created
            // the target window, whatever events that client selected.
            XSendEvent (display, target, False, NoEventMask, &e);
            XFlush (display);
        }

        /** Answers a request for the drag selection with the list, or refuses other kinds. */
        void answer (const XSelectionRequestEvent& request, const std::string& list)
        {
            XEvent reply {};
            reply.xselection.type = SelectionNotify;
            reply.xselection.display = display;
            reply.xselection.requestor = request.requestor;
            reply.xselection.selection = request.selection;
            reply.xselection.target = request.target;
            reply.xselection.time = request.time;
            // None tells the requestor that it was refused; it is replaced below only once the
            // list has been written.
            reply.xselection.property = None;

            if (request.selection == XdndSelection && request.target == uriList && request.property != None)
            {
                // The property has to be in place before the notify event goes out, because the
                // requestor reads it as soon as it is notified.
                XChangeProperty (display, request.requestor, request.property, uriList, 8, PropModeReplace,
                                 reinterpret_cast<const unsigned char*> (list.data()), (int) list.size());
                reply.xselection.property = request.property;
                ++listsServed;
            }

            XSendEvent (display, request.requestor, False, NoEventMask, &reply);
            XFlush (display);
        }

        /** Handles the events that have arrived, waiting up to the time for the first. */
        void pump (const std::string& list, int waitMs)
        {
            // Xlib may already have read events into its own queue, and those would not wake poll,
            // so the wait happens only when the queue is empty.
            if (XPending (display) == 0)
            {
                pollfd p { ConnectionNumber (display), POLLIN, 0 };
                ::poll (&p, 1, waitMs);
            }

            while (XPending (display) > 0)
            {
                XEvent e;
                XNextEvent (display, &e);

                if (e.type == SelectionRequest)
                {
                    answer (e.xselectionrequest, list);
                }
                else if (e.type == ClientMessage && e.xclient.message_type == XdndStatus)
                {
                    ++statusesReceived;
                    // Bit 0 says whether the target would take the drop: 3 accepts, 2 does not.
                    // The latest status replaces earlier ones.
                    accepted = (e.xclient.data.l[1] & 1) != 0;
                }
                else if (e.type == ClientMessage && e.xclient.message_type == XdndFinished)
                {
                    finished = true;
                }
            }
        }

        Display* display = nullptr;
        ::Window window = 0;
        Atom XdndAware = 0, XdndSelection = 0, XdndEnter = 0, XdndPosition = 0, XdndStatus = 0, XdndDrop = 0,
             XdndLeave = 0, XdndFinished = 0, XdndActionCopy = 0, uriList = 0;
        int statusesReceived = 0, listsServed = 0;
        bool accepted = false, finished = false;
    };
}

::testing::AssertionResult dropFilesOnWindow (const std::string& displayName, unsigned long target,
                                              juce::Point<int> screenPosition, const juce::Array<juce::File>& files,
                                              int timeoutMs)
{
    Source source (displayName);

    if (source.display == nullptr)
        return ::testing::AssertionFailure() << "no connection to " << displayName;

    const auto list = makeUriList (files);
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    auto timeLeft = [&end] { return (int) end - (int) juce::Time::getMillisecondCounter(); };

    // Ownership comes before the first message, since the target may ask for the list as soon as
    // it hears of the drag.
    XSetSelectionOwner (source.display, source.XdndSelection, source.window, CurrentTime);

    // XSetSelectionOwner returns no useful result, so the owner is read back.
    if (XGetSelectionOwner (source.display, source.XdndSelection) != source.window)
        return ::testing::AssertionFailure() << "the drag selection could not be taken";

    // The version both sides speak: the window says its own in its XdndAware property.
    long version = 5;
    {
        Atom type = None;
        int format = 0;
        unsigned long numItems = 0, bytesAfter = 0;
        unsigned char* data = nullptr;

        if (XGetWindowProperty (source.display, (::Window) target, source.XdndAware, 0, 1, False, AnyPropertyType,
                                &type, &format, &numItems, &bytesAfter, &data) != Success || data == nullptr || numItems == 0)
        {
            if (data != nullptr)
                XFree (data);

            return ::testing::AssertionFailure() << "the window takes no drops (it has no XdndAware property)";
        }

        // Xlib returns 32-bit format items as longs, hence the cast. A window that states 4 gets
        // 4; one that states 6 gets 5.
        version = std::min (version, (long) *reinterpret_cast<unsigned long*> (data));
        XFree (data);
    }

    // The one kind offered is in the message itself.
    const long position = ((long) screenPosition.x << 16) | (long) (screenPosition.y & 0xffff);
    // The version sits in the top byte, so 5 is sent as 0x05000000. Bit 0 stays clear, which says
    // there are no more than three kinds and no separate type list.
    source.send (target, source.XdndEnter, version << 24, (long) source.uriList, None, None);
    source.send (target, source.XdndPosition, 0, position, CurrentTime, (long) source.XdndActionCopy);

    // The window answers the move with a status, and asks for the list to see what is
    // dragged; a move is sent again while it has not answered.
    while (source.statusesReceived == 0 || source.listsServed == 0)
    {
        if (timeLeft() <= 0)
        {
            // The leave message ends the drag for the target, so it does not go on expecting a
            // drop.
            source.send (target, source.XdndLeave, 0, 0, 0, 0);
            return ::testing::AssertionFailure() << "the window " << (source.statusesReceived == 0 ? "never answered the move"
                                                                                                    : "never asked for the files");
        }

        source.pump (list, 100);

        if (source.statusesReceived == 0)
            source.send (target, source.XdndPosition, 0, position, CurrentTime, (long) source.XdndActionCopy);
    }

    if (! source.accepted)
    {
        source.send (target, source.XdndLeave, 0, 0, 0, 0);
        return ::testing::AssertionFailure() << "the window does not accept the drop";
    }

    source.send (target, source.XdndDrop, 0, CurrentTime, 0, 0);

    while (! source.finished)
    {
        if (timeLeft() <= 0)
            return ::testing::AssertionFailure() << "the window never finished the drop";

        // Pumping goes on after the drop because the target may ask for the list again before it
        // finishes.
        source.pump (list, 100);
    }

    return ::testing::AssertionSuccess();
}

} // namespace quorvelle_app_test
