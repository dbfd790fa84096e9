// What the engine asks of the window system directly.
#pragma once

#include <juce_graphics/juce_graphics.h>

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

} // namespace quorvelle_engine
