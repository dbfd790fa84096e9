#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

//==============================================================================
/** Passes the command line of a second instance to the instance already running.

    The framework notices a running instance but on Linux cannot pass the command line
    on, so the first instance listens on a named pipe and a later one connects, sends
    its command line and quits. The first instance receives it on the message thread.
*/
class InstanceHandover
{
public:
    /** Listens on the pipe; each command line received is given to the function on the
        message thread. isListening() tells whether the pipe could be made.
    */
    InstanceHandover (const juce::String& pipeName, std::function<void (const juce::String&)> onCommandLine);
    ~InstanceHandover();

    bool isListening() const;

    /** Connects to the instance listening on the pipe (waiting up to the time-out for it
        to start listening) and sends the command line; false when that failed.
    */
    static bool sendToRunningInstance (const juce::String& pipeName, const juce::String& commandLine,
                                       int timeoutMs = 5000);

    /** The pipe of this user's instance that uses the given preferences folder: inside
        $XDG_RUNTIME_DIR when it is set (a folder only the user can reach), else in /tmp,
        named after the user id.
    */
    static juce::String getPipeName (const juce::File& preferencesFolder);

    /** The name of the lock that the running instance holds. */
    static juce::String getLockName (const juce::File& preferencesFolder);

    /** Command lines longer than this are not accepted. */
    static constexpr size_t maximumCommandLineBytes = 65536;

private:
    struct Listener;
    std::unique_ptr<Listener> listener;
};
