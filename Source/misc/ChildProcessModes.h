#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

/*  The same executable runs as the plug-in scanner ("PluginScan"), the plug-in
    thumbnail scanner ("PluginThumbnailScan") or the sandboxed plug-in host
    ("pluginUID") when its parent starts it with a child-process argument: the
    framework's "--<mode>:<pipe name>" form, at the start of the command line.
*/
namespace ChildProcessModes
{
    /** The modes this executable knows, in the order they are tried. */
    const juce::StringArray& getKnownModes();

    /** The mode named by a child-process argument at the start of the command line
        (known or not), or empty when the command line starts the application.
    */
    juce::String findRequestedMode (const juce::String& commandLine);

    /** Starts the worker of a mode: the plug-in scanner, the plug-in thumbnail scanner
        or the plug-in host. True when
        the process now runs as that child and must only run its message loop.
    */
    bool startWorker (const juce::String& commandLine);

    /** What a process started in a mode says before it exits when it does not run as
        that child (the mode has no worker in this build, or the scanner could not
        connect to its parent): it ends at once instead of starting the application.
    */
    juce::String getRefusalMessage (const juce::String& mode);
}
