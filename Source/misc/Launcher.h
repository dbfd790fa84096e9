// Opening web addresses in the user's browser, and folders in the file browser, without a shell.
#pragma once

#include <juce_core/juce_core.h>

namespace Launcher
{
    /** Opens the address in the user's default browser by running "xdg-open" with the
        address as its only argument (never through a shell). Only http and https
        addresses are opened; anything else is refused and logged. True when the
        program was started.
    */
    bool openWebAddress (const juce::String& url);

    /** Shows the folder in the system's file browser by running "xdg-open" with its full
        path as the only argument. Nothing for a path that is not an existing folder;
        true when the program was started.
    */
    bool openFolder (const juce::File& folder);

    /** What starts a program with its arguments (the program first); the default one
        spawns it directly and reaps it when it ends.
    */
    using ProgramStarter = std::function<bool (const juce::StringArray& arguments)>;

    /** Replaces the starter (an empty one restores the default): tests record the
        arguments instead of starting a browser.
    */
    void setProgramStarter (ProgramStarter);
}
