// Scanning plug-in files in a child process of the same executable.

#include <quorvelle_engine/plugins/scanning/quorvelle_CustomScanner.h>
#include <quorvelle_engine/utilities/quorvelle_ChildProcessSignals.h>
#include <quorvelle_engine/utilities/quorvelle_ChildProcessTemporaryFolder.h>
#include <quorvelle_engine/utilities/quorvelle_LogLine.h>
#include <quorvelle_engine/plugins/quorvelle_FilterManager.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

#include <csignal>
#include <cstdlib>
#include <unistd.h>
#include <quorvelle_engine/utilities/quorvelle_SafeXmlParser.h>

namespace quorvelle_engine
{

const char* const pluginScanProcessID = "PluginScan";

// One minute by default. Atomic because scanning threads read it while another thread may change
// it.
std::atomic<int> PluginScanMasterProcess::scanTimeoutMs { 60000 };
std::function<juce::File()> PluginScanMasterProcess::childExecutableOverride;

namespace
{
    // Holds the child's end after startIfRequested has returned, for as long as the message loop
    // runs.
    std::unique_ptr<PluginScanSlaveProcess>& getScanChild()
    {
        static std::unique_ptr<PluginScanSlaveProcess> child;
        return child;
    }
}

//==============================================================================
PluginScanMasterProcess::PluginScanMasterProcess() = default;

PluginScanMasterProcess::~PluginScanMasterProcess()
{
    killWorkerProcess();
}

juce::File PluginScanMasterProcess::getChildExecutable()
{
    if (childExecutableOverride)
        return childExecutableOverride();

    return juce::File::getSpecialLocation (juce::File::currentExecutableFile);
}

bool PluginScanMasterProcess::ensureLaunched()
{
    // A lost connection sets crashed but leaves launched true, so this says nothing about a child
    // that has died; findPluginTypesFor checks crashed first and replaces the whole object.
    if (launched)
        return true;

    crashed = false;
    // The first zero leaves JUCE's default connection time-out in place and the second asks for no
    // output streams from the child.
    launched = launchWorkerProcess (getChildExecutable(), pluginScanProcessID, 0, 0);

    if (launched)
    {
        writeLogLine ("----- Launched Plugin Scan Process");
        return true;
    }

    writeLogLine ("*** ERROR: Failed to launch child process");

    if (! launchWarningShown)
    {
        // The warning is shown once for each master process object, while the log line above is
        // written on every failure.
        launchWarningShown = true;
        // Launching happens on the scanning thread, so the message box is handed to the message
        // thread.
        juce::MessageManager::callAsync ([]
        {
            juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, TRANS("Plugin Scanning..."),
                                                    TRANS("There are some problems in launching a child-process to scan for plugins.")
                                                      + "\r\n\r\n"
                                                      + TRANS("If you have a virus-checker or firewall running, you may need to temporarily disable it for the scan to work correctly."));
        });
    }

    return false;
}

bool PluginScanMasterProcess::sendScanRequest (juce::AudioPluginFormat& format, const juce::String& file, int requestID)
{
    juce::XmlElement request ("SCAN");
    // The child copies this id into its reply, which is how waitForScanResult finds the answer to
    // this request.
    request.setAttribute ("id", requestID);
    request.setAttribute ("type", format.getName());
    request.setAttribute ("file", file);
    return sendMessageToWorker (toChildProcessMessage (request));
}

// Polls about every 10 ms. A reply is looked for before the crash, time-out and cancel checks, so
// one that arrived just before the child died still counts.
bool PluginScanMasterProcess::waitForScanResult (int requestID, const juce::String& file,
                                                 juce::OwnedArray<juce::PluginDescription>& results)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();

    for (;;)
    {
        const auto reply = replies.take (requestID);
        // In seconds, for the log text; the time-out check multiplies it back, so 60.5 s becomes
        // 60500 and exceeds a limit of 60000.
        const double elapsed = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;

        if (reply == nullptr)
        {
            if (crashed)
            {
                writeLogLine ("*** ERROR: Plugin crashed:  " + file);
                return false;
            }

            // A plug-in that never returns from loading holds the child's message
            // thread: it is given up like one that crashed.
            if (elapsed * 1000.0 > scanTimeoutMs.load())
            {
                writeLogLine ("*** ERROR: Plugin scan timed out:  " + file);
                killWorkerProcess();
                launched = false;
                // Marked as a crash so that findPluginTypesFor tries the file again in a new
                // child. A file that hangs both times therefore takes two full time-outs.
                crashed = true;
                writeLogLine ("*** ERROR: Plugin crashed:  " + file);
                return false;
            }

            // Cancelling is seen only on a thread pool job's thread; on any other thread job is
            // null and the wait goes on until a reply, a crash or the time-out.
            auto* job = juce::ThreadPoolJob::getCurrentThreadPoolJob();
            const bool cancelled = job != nullptr && job->shouldExit();

            if (! cancelled && launched)
            {
                juce::Thread::sleep (10);
                continue;
            }

            writeLogLine ("Plugin scan cancelled");
            return false;
        }

        // An empty reply is a success: the file was examined and holds nothing, so it must not be
        // tried again.
        if (reply->getNumChildElements() == 0)
        {
            writeLogLine ("No plugins found in: " + file);
            return true;
        }

        for (auto* e : reply->getChildIterator())
        {
            juce::PluginDescription d;

            // A description that cannot be read is skipped without losing the others in the same
            // reply.
            if (! d.loadFromXml (*e))
                continue;

            d.lastInfoUpdateTime = juce::Time::getCurrentTime();
            results.add (new juce::PluginDescription (d));

            // Measured once for the reply, so several plug-ins from one file show the same
            // duration, including the trip to the child and back.
            const auto duration = elapsed > 0.0 ? juce::RelativeTime (elapsed).getDescription() : juce::String ("0");
            writeLogLine ("Added " + d.pluginFormatName + ": " + d.name + "  [" + duration + "]");
        }

        return true;
    }
}

void PluginScanMasterProcess::handleMessageFromWorker (const juce::MemoryBlock& mb)
{
    // Just stores the reply; the waiting scan thread picks it up by its id.
    replies.addIfTagged (mb, "FOUND");
}

void PluginScanMasterProcess::handleConnectionLost()
{
    // Sets a flag and nothing more: the waiting thread sees it at its next poll, and the object is
    // replaced under the scan lock.
    crashed = true;
}

//==============================================================================
CustomScanner::CustomScanner (bool scanInChildProcess)  : useChildProcess (scanInChildProcess)
{
}

CustomScanner::~CustomScanner() = default;

bool CustomScanner::scanInThisProcess (juce::AudioPluginFormat& format, juce::OwnedArray<juce::PluginDescription>& results,
                                       const juce::String& file)
{
    // Runs the plug-in's code here, so a crash while loading takes this whole process with it.
    format.findAllTypesForFile (results, file);
    return true;
}

bool CustomScanner::scanCancelled() const
{
    auto* job = juce::ThreadPoolJob::getCurrentThreadPoolJob();
    return job != nullptr && job->shouldExit();
}

bool CustomScanner::findPluginTypesFor (juce::AudioPluginFormat& format, juce::OwnedArray<juce::PluginDescription>& results,
                                        const juce::String& file)
{
    CRASH_TRACER;

    // Scanning threads load their files side by side, as the list does without a scanner.
    if (! useChildProcess)
        return scanInThisProcess (format, results, file);

    // Several scanning threads share one child: one file at a time.
    const juce::ScopedLock sl (scanLock);

    // Also drops a child that died between two files, before a request is sent to it.
    if (scanProcess != nullptr && scanProcess->crashed)
        scanProcess.reset();

    if (scanProcess == nullptr)
        scanProcess = std::make_unique<PluginScanMasterProcess>();

    // The second attempt reuses this id without confusion, because the new process object starts
    // with its own empty reply store.
    const int requestID = juce::Random().nextInt();

    if (! scanProcess->ensureLaunched())
    {
        writeLogLine ("*** ERROR: Falling back to scanning in main process..");
        // The lock is still held, so files scanned by this fallback also go one at a time.
        return scanInThisProcess (format, results, file);
    }

    if (scanCancelled() || ! scanProcess->sendScanRequest (format, file, requestID))
        return false;

    if (scanCancelled())
        return false;

    if (scanProcess->waitForScanResult (requestID, file, results))
        return true;

    // No crash means the wait was cancelled, and a cancelled file is not retried.
    if (! scanProcess->crashed)
        return false;

    // Once more, in a new child.
    scanProcess = std::make_unique<PluginScanMasterProcess>();

    // A failed launch here does not fall back to this process: the file has just brought down or
    // hung a child and could do the same to the application.
    if (scanCancelled() || ! scanProcess->ensureLaunched() || ! scanProcess->sendScanRequest (format, file, requestID))
        return false;

    // If this child crashes too, the file is given up and the next file's call replaces the child.
    return scanProcess->waitForScanResult (requestID, file, results);
}

void CustomScanner::scanFinished()
{
    writeLogLine ("----- Ended Plugin Scan");

    {
        const juce::ScopedLock sl (scanLock);
        // Taking the lock waits for a file still being scanned; destroying the object then ends
        // the child.
        scanProcess.reset();
    }

    // The callback belongs to the message thread (it completes a first-run task); a scan
    // that ends on another thread, as a marketplace download's does, hands it over.
    auto callCallback = []
    {
        // Looked up when the call runs, not when it is posted, so a callback removed in between is
        // not called.
        if (auto* manager = FilterManager::getInstance())
            if (auto callback = manager->scanFinishedCallback)
                callback();
    };

    // With no message manager at all neither branch runs and the callback is dropped.
    if (juce::MessageManager::existsAndIsCurrentThread())
        callCallback();
    else if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        juce::MessageManager::callAsync (callCallback);
}

//==============================================================================
PluginScanSlaveProcess::PluginScanSlaveProcess()
{
    formatManager.addDefaultFormats();
}

PluginScanSlaveProcess::~PluginScanSlaveProcess() = default;

bool PluginScanSlaveProcess::startIfRequested (const juce::String& commandLine)
{
    // Before the formats: what they keep in the temporary folder goes with the child.
    ChildProcessTemporaryFolder::enter();
    auto child = std::make_unique<PluginScanSlaveProcess>();

    if (! child->initialiseFromCommandLine (commandLine, pluginScanProcessID))
    {
        // The formats go before the folder is left, the reverse of the order in which they were
        // set up.
        child.reset();
        ChildProcessTemporaryFolder::leave();
        return false;
    }

    // Done only once the command line has matched, so an ordinary start of the application keeps
    // its own signal handling.
    killProcessOnCrashSignals();

    getScanChild() = std::move (child);
    return true;
}

void PluginScanSlaveProcess::handleRequest (const juce::XmlElement& message)
{
    if (! message.getTagName().equalsIgnoreCase ("SCAN"))
        return;

    const auto type = message.getStringAttribute ("type");
    const auto file = message.getStringAttribute ("file");

    juce::XmlElement reply ("FOUND");
    reply.setAttribute ("id", message.getIntAttribute ("id"));

    for (auto* format : formatManager.getFormats())
    {
        // A type that matches no format here still gets an empty reply, which the parent logs as
        // no plug-ins found.
        if (format->getName() != type)
            continue;

        juce::OwnedArray<juce::PluginDescription> found;
        format->findAllTypesForFile (found, file);

        // The reply takes over each released element and deletes it with itself.
        for (auto* d : found)
            reply.addChildElement (d->createXml().release());

        break;
    }

    // Sent even when nothing was found; without an answer the parent would wait until its
    // time-out.
    sendMessageToCoordinator (toChildProcessMessage (reply));
}

} // namespace quorvelle_engine
