// Scanning plug-in files in a child process of the same executable, so that a plug-in
// that crashes or hangs while it is loaded costs only its own file.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>
#include <quorvelle_engine/utilities/quorvelle_XmlChildProcess.h>

#include <atomic>

namespace quorvelle_engine
{

//==============================================================================
/** The parent's end of one scanning child: sends "SCAN" requests and collects the
    "FOUND" replies.
*/
class PluginScanMasterProcess  : public juce::ChildProcessCoordinator
{
public:
    PluginScanMasterProcess();
    ~PluginScanMasterProcess() override;

    /** Starts the child unless it runs; returns whether it runs. */
    bool ensureLaunched();

    /** Sends a request to scan one file; false when there is no connection. */
    bool sendScanRequest (juce::AudioPluginFormat&, const juce::String& fileOrIdentifier, int requestID);

    /** Waits for the reply to a request and adds the descriptions it holds. True when a
        reply arrived; false when the child crashed, the scan was cancelled, or no reply
        came within the time-out (the child is then ended and counts as crashed).
    */
    bool waitForScanResult (int requestID, const juce::String& fileOrIdentifier,
                            juce::OwnedArray<juce::PluginDescription>& results);

    void handleMessageFromWorker (const juce::MemoryBlock&) override;
    void handleConnectionLost() override;

    std::atomic<bool> launched { false }, crashed { false };
    bool launchWarningShown = false;

    /** How long one file may take before its child is given up, in milliseconds. */
    static std::atomic<int> scanTimeoutMs;

    /** The executable started as the child; by default this process's own. */
    static juce::File getChildExecutable();
    static std::function<juce::File()> childExecutableOverride;

private:
    ChildProcessReplies replies;

    JUCE_DECLARE_NON_COPYABLE (PluginScanMasterProcess)
};

//==============================================================================
/** The known plug-in list's scanner. While "useSeparateProcessForScanning" is on every
    file is scanned in a child process, which is replaced after a crash; the file is then
    tried once more. Without a child, or with the setting off, the file is scanned in this
    process. Either way the end of a scan is reported through scanFinished, so whatever
    waits for a scan to end (the first-run plug-in task) hears of it however it ran.
*/
class CustomScanner  : public juce::KnownPluginList::CustomScanner
{
public:
    /** A scanner that hands files to a child process, or one that loads them here. */
    explicit CustomScanner (bool scanInChildProcess = true);
    ~CustomScanner() override;

    bool findPluginTypesFor (juce::AudioPluginFormat&, juce::OwnedArray<juce::PluginDescription>& result,
                             const juce::String& fileOrIdentifier) override;

    /** Logs the end of the scan, ends the child and calls the plug-in manager's
        scan-finished callback when one is set, on the message thread: directly when the
        scan ends there, else asynchronously.
    */
    void scanFinished() override;

private:
    bool scanCancelled() const;
    static bool scanInThisProcess (juce::AudioPluginFormat&, juce::OwnedArray<juce::PluginDescription>&, const juce::String&);

    const bool useChildProcess;

    std::unique_ptr<PluginScanMasterProcess> scanProcess;
    juce::CriticalSection scanLock;

    JUCE_DECLARE_NON_COPYABLE (CustomScanner)
};

//==============================================================================
/** The child's end: loads each requested file on the child's message thread with the
    formats hosted here and sends back what it found.
*/
class PluginScanSlaveProcess  : public QueuedChildProcessWorker
{
public:
    PluginScanSlaveProcess();
    ~PluginScanSlaveProcess() override;

    /** The scanning child's start: when the command line asks for the mode
        "PluginScan", connects to the parent, makes the crash signals end the process
        at once and returns true (the caller then only runs the message loop). Returns
        false, having made nothing, for any other command line.
    */
    static bool startIfRequested (const juce::String& commandLine);

private:
    void handleRequest (const juce::XmlElement&) override;

    juce::AudioPluginFormatManager formatManager;

    JUCE_DECLARE_NON_COPYABLE (PluginScanSlaveProcess)
};

/** The command-line identifier of the scanning child. */
extern const char* const pluginScanProcessID;

} // namespace quorvelle_engine
