// What the engine asks of the window system directly. Compiled without the shared
// precompiled header: the framework's X11 declarations are only there when asked for
// before its header is first read.

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include <quorvelle_engine/utilities/quorvelle_WindowSystem.h>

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

} // namespace quorvelle_engine
