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

    /** Shows the folder in the user's file browser by running "xdg-open" with the
        folder's full path as its only argument. Only an existing folder is opened (never
        a file, which xdg-open might run); anything else is refused and logged. True
        when the program was started.
    */
    bool revealFolder (const juce::File& folder);

    /** Opens a document with the application the desktop associates with its type, by
        running "xdg-open" with the file's full path as its only argument. Only an
        existing plain file is opened: never a folder, a symbolic link, a desktop entry
        or a file marked executable (which xdg-open might run). True when the program
        was started.
    */
    bool openDocument (const juce::File&);

    /** Shows the folder that holds the file (or the folder itself, when it is one), as
        revealFolder does.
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
