// Opening web addresses in the user's browser without a shell.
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

    /** Shows the folder that holds the file (or the folder itself, when it is one) in
        the user's file manager, by running "xdg-open" with the folder's path as its only
        argument (never through a shell). False when there is no such folder or the
        program could not be started.
    */
    bool showFolderOf (const juce::File&);

    /** What starts a program with its arguments (the program first); the default one
        spawns it directly and reaps it when it ends.
    */
    using ProgramStarter = std::function<bool (const juce::StringArray& arguments)>;

    /** Replaces the starter (an empty one restores the default): tests record the
        arguments instead of starting a browser.
    */
    void setProgramStarter (ProgramStarter);
}
