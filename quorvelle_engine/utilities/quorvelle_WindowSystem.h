// What the engine asks of the window system directly.
#pragma once

namespace quorvelle_engine
{

/** Sends the window system every request this process has made of it so far. On X11
    a window that is shown or hidden only asks for it in the client's buffer, which
    goes out with the next event that arrives; a window whose process gets no events (a
    plug-in window in the plug-in host child, while nobody touches it) would otherwise
    stay as it was. Message thread; nothing happens where there is no display.
*/
void flushWindowSystemRequests();

} // namespace quorvelle_engine
