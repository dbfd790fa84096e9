// What the engine asks of the window system directly, and the waker of X events left in
// Xlib's queue. Compiled without the shared precompiled header: the framework's X11
// declarations are only there when asked for before its header is first read.

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include <quorvelle_engine/utilities/quorvelle_WindowSystem.h>

#if JUCE_LINUX || JUCE_BSD
namespace juce
{
    // JUCE's hidden window for its own messages: its event handler passes over the
    // client messages that reach it.
    extern ::Window juce_messageWindowHandle;
}
#endif

namespace quorvelle_engine
{

void flushWindowSystemRequests()
{
   #if JUCE_LINUX || JUCE_BSD
    JUCE_ASSERT_MESSAGE_THREAD

    if (auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating())
        if (auto* display = windowSystem->getDisplay())
        {
            juce::XWindowSystemUtilities::ScopedXLock xLock;
            juce::X11Symbols::getInstance()->xFlush (display);
        }
   #endif
}

juce::Image captureNativeWindow (void* nativeWindowHandle)
{
   #if JUCE_LINUX || JUCE_BSD
    JUCE_ASSERT_MESSAGE_THREAD

    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;

    if (display == nullptr || nativeWindowHandle == nullptr)
        return {};

    auto* x = juce::X11Symbols::getInstance();
    const auto window = (::Window) (juce::pointer_sized_uint) nativeWindowHandle;
    ::XImage* image = nullptr;

    {
        juce::XWindowSystemUtilities::ScopedXLock xLock;

        // Everything drawn so far reaches the screen before it is read back.
        x->xSync (display, False);

        ::XWindowAttributes windowAttributes, rootAttributes;

        if (x->xGetWindowAttributes (display, window, &windowAttributes) == 0 || windowAttributes.map_state != IsViewable
             || x->xGetWindowAttributes (display, windowAttributes.root, &rootAttributes) == 0)
            return {};

        int left = 0, top = 0;
        ::Window child = 0;
        x->xTranslateCoordinates (display, window, windowAttributes.root, 0, 0, &left, &top, &child);

        // Only what is on the screen can be read; the rest of the window has no pixels.
        const juce::Rectangle<int> onScreen = juce::Rectangle<int> (left, top, windowAttributes.width, windowAttributes.height)
                                                  .getIntersection ({ 0, 0, rootAttributes.width, rootAttributes.height });

        if (onScreen.isEmpty())
            return {};

        // Read from the screen, not the window: a child window of another depth (a
        // plug-in's own editor inside a window with an alpha channel) has no defined
        // pixels in its parent's image.
        image = x->xGetImage (display, windowAttributes.root, onScreen.getX(), onScreen.getY(),
                              (unsigned int) onScreen.getWidth(), (unsigned int) onScreen.getHeight(),
                              AllPlanes, ZPixmap);
    }

    if (image == nullptr)
        return {};

    // The channels of a true-colour picture, found from its masks.
    auto shiftOf = [] (unsigned long mask)
    {
        int shift = 0;

        while (mask != 0 && (mask & 1) == 0)
        {
            mask >>= 1;
            ++shift;
        }

        return shift;
    };

    juce::Image result;

    if (image->red_mask != 0 && image->green_mask != 0 && image->blue_mask != 0)
    {
        const int redShift = shiftOf (image->red_mask), greenShift = shiftOf (image->green_mask), blueShift = shiftOf (image->blue_mask);
        const auto redMax = (double) (image->red_mask >> redShift), greenMax = (double) (image->green_mask >> greenShift),
                   blueMax = (double) (image->blue_mask >> blueShift);

        result = juce::Image (juce::Image::ARGB, image->width, image->height, false);
        const juce::Image::BitmapData pixels (result, juce::Image::BitmapData::writeOnly);

        auto level = [] (unsigned long value, int shift, unsigned long mask, double max)
        {
            return (juce::uint8) juce::roundToInt (255.0 * (double) ((value & mask) >> shift) / max);
        };

        for (int y = 0; y < image->height; ++y)
            for (int px = 0; px < image->width; ++px)
            {
                const auto value = XGetPixel (image, px, y);
                pixels.setPixelColour (px, y, juce::Colour (level (value, redShift, image->red_mask, redMax),
                                                            level (value, greenShift, image->green_mask, greenMax),
                                                            level (value, blueShift, image->blue_mask, blueMax)));
            }
    }

    XDestroyImage (image);
    return result;
   #else
    juce::ignoreUnused (nativeWindowHandle);
    return {};
   #endif
}

bool setNativeWindowKeptAbove (void* nativeWindowHandle, bool keepAbove)
{
   #if JUCE_LINUX || JUCE_BSD
    JUCE_ASSERT_MESSAGE_THREAD

    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;

    if (display == nullptr || nativeWindowHandle == nullptr)
        return false;

    auto* x = juce::X11Symbols::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock xLock;
    const auto root = x->xDefaultRootWindow (display);

    // The request of the window-manager hints: remove (0) or add (1) the state, from an
    // ordinary application (source 1).
    ::XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.display = display;
    event.xclient.window = (::Window) (juce::pointer_sized_uint) nativeWindowHandle;
    event.xclient.message_type = x->xInternAtom (display, "_NET_WM_STATE", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = keepAbove ? 1 : 0;
    event.xclient.data.l[1] = (long) x->xInternAtom (display, "_NET_WM_STATE_ABOVE", False);
    event.xclient.data.l[2] = 0;
    event.xclient.data.l[3] = 1;

    x->xSendEvent (display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    x->xFlush (display);
    return true;
   #else
    juce::ignoreUnused (nativeWindowHandle, keepAbove);
    return false;
   #endif
}

//==============================================================================
#if JUCE_LINUX || JUCE_BSD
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

} // namespace quorvelle_engine
