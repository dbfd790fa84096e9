// The child's side of the tests of real plug-in windows: entering the parent's display.

#include "quorvelle_PluginWindowChildSupport.h"

#include <ui/plugins/VSTWindow.h>
#include <ui/LookAndFeelInstances.h>

#include <X11/Xlib.h>
#include <cstdlib>

namespace quorvelle_app_test
{

bool enterChildDisplay()
{
    const auto display = juce::SystemStats::getEnvironmentVariable (pluginWindowDisplayVariable, {});

    if (display.isEmpty())
        return false;

    static const bool entered = [&]
    {
        setenv ("DISPLAY", display.toRawUTF8(), 1);

        // A bare server has none of the window manager's properties, which Xlib would
        // make fatal.
        XSetErrorHandler ([] (::Display*, XErrorEvent*) { return 0; });

        auto& instances = *LookAndFeelInstances::getInstance();

        if (instances.lookAndFeel == nullptr)
            instances.createLookAndFeels();

        instances.setLightColourScheme (false);
        installPluginWindows (nullptr, nullptr);
        return true;
    }();

    return entered;
}

} // namespace quorvelle_app_test
