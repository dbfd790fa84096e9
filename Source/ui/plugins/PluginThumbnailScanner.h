#pragma once

// Making editor pictures for many plug-ins at once in a child copy of the application
// ("PluginThumbnailScan"), so that a plug-in whose editor crashes costs only its own
// picture; the scan falls back to this process when no child can be started.

#include <quorvelle_engine/quorvelle_JuceHeaders.h>
#include <quorvelle_engine/utilities/quorvelle_ThreadPoolJobWithProgress.h>
#include <quorvelle_engine/utilities/quorvelle_XmlChildProcess.h>

#include <atomic>
#include <functional>

class PluginThumbnailScanRunner;

/** The command-line identifier of the thumbnail child. */
extern const char* const pluginThumbnailScanProcessID;

/** Opens the plug-in with the formats, shows its editor (or the generic one) on the
    desktop as a window of its own, lets it paint for 50 ms (and up to 5 s more while
    its picture is still of almost one colour), captures the window and
    stores the picture (PluginThumbnailImages::savePluginImage). The stored file's full
    path, or empty when the plug-in could not be made or nothing was captured. Runs its
    plug-in steps on the message thread, waiting there when called from another.
*/
juce::String createPluginThumbnail (juce::AudioPluginFormatManager&, const juce::PluginDescription&);

//==============================================================================
/** The application's end of one thumbnail child: sends "SCAN" requests, collects the
    "REPLY" messages. Its operations run on the scan's thread.
*/
class PluginThumbnailScanMasterProcess  : public juce::ChildProcessCoordinator
{
public:
    PluginThumbnailScanMasterProcess();
    ~PluginThumbnailScanMasterProcess() override;

    /** Starts the child unless the last launch succeeded; whether it runs. A failure is
        logged and, the first time for this object, explained in a warning box.
    */
    bool launchIfNeeded();

    /** Sends the request for one plug-in; false when there is no connection. */
    bool sendScanRequest (const juce::PluginDescription&, int requestID);

    /** Waits for the reply to the request, logs it and adds the file name it names to
        the files. False when the child was lost, the runner was cancelled or the child
        is not running.
    */
    bool waitForReply (int requestID, const juce::PluginDescription&, PluginThumbnailScanRunner&,
                       juce::StringArray& thumbnailFiles);

    void handleMessageFromWorker (const juce::MemoryBlock&) override;
    void handleConnectionLost() override;

    std::atomic<bool> isLaunched { false }, connectionLost { false };
    bool warningShown = false;

    /** The executable started as the child: this process's own unless a test sets it. */
    static std::function<juce::File()> childExecutableOverride;

private:
    quorvelle_engine::ChildProcessReplies replies;

    JUCE_DECLARE_NON_COPYABLE (PluginThumbnailScanMasterProcess)
};

//==============================================================================
/** The child's end: makes the picture of each requested plug-in on its message thread,
    one at a time, and answers with the stored file's name.
*/
class PluginThumbnailScanSlaveProcess  : public quorvelle_engine::QueuedChildProcessWorker
{
public:
    PluginThumbnailScanSlaveProcess();
    ~PluginThumbnailScanSlaveProcess() override;

    /** The child's start: when the command line asks for "PluginThumbnailScan",
        connects to the parent, makes the crash signals end the process at once, keeps
        the worker for the life of the process and returns true. False, having made
        nothing, for any other command line.
    */
    static bool startIfRequested (const juce::String& commandLine);

private:
    /** A "SCAN" request: the picture, answered with a "REPLY"; others are dropped, and
        a request whose description cannot be read gets no answer.
    */
    void handleRequest (const juce::XmlElement&) override;

    juce::AudioPluginFormatManager formatManager;

    JUCE_DECLARE_NON_COPYABLE (PluginThumbnailScanSlaveProcess)
};

//==============================================================================
/** The scan of a list of plug-ins, run with a progress bar and a Cancel button. Each
    plug-in goes to the child; after a crash a new child tries it once more; without a
    child it is done in this process.
*/
class PluginThumbnailScanRunner  : public quorvelle_engine::ThreadPoolJobWithProgress
{
public:
    explicit PluginThumbnailScanRunner (const juce::Array<juce::PluginDescription>& pluginsToScan);
    ~PluginThumbnailScanRunner() override;

    /** Runs the scan through the dialog seam over the component; true unless cancelled. */
    bool runModally (juce::Component* host);

    JobStatus runJob() override;
    float getCurrentTaskProgress() override     { return progress; }
    bool canCancel() override                   { return true; }

    /** The file names (never folders) of the pictures made, in the order made. */
    juce::StringArray thumbnailFiles;

private:
    void findThumbnailFor (const juce::PluginDescription&);

    juce::AudioPluginFormatManager formatManager;
    std::unique_ptr<PluginThumbnailScanMasterProcess> master;
    juce::Array<juce::PluginDescription> pluginsToScan;
    std::atomic<float> progress { 0.0f };

    JUCE_DECLARE_NON_COPYABLE (PluginThumbnailScanRunner)
};
