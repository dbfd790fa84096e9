// Making editor pictures for many plug-ins at once in a child copy of the application.

#include "PluginThumbnailScanner.h"
#include "PluginThumbnailImages.h"
#include "../settings/PluginLibrary.h"
#include "../../misc/UIInteraction.h"

#include <quorvelle_engine/utilities/quorvelle_ChildProcessSignals.h>
#include <quorvelle_engine/utilities/quorvelle_ChildProcessTemporaryFolder.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_LogLine.h>
#include <quorvelle_engine/utilities/quorvelle_SafeXmlParser.h>
#include <quorvelle_engine/utilities/quorvelle_WindowSystem.h>

#include <cstdlib>
#include <map>
#include <unistd.h>

using namespace quorvelle_engine;

// Makes editor pictures for a list of plug-ins, one at a time, in a child process, so that a
// crashing plug-in ends the child and not the application. The runner's job takes a plug-in from
// its list, has the master launch the child if needed, sends a request with an id and polls for
// the reply with that id. The child opens the editor on its message thread, captures its window,
// stores the picture and replies with the file name. A lost connection gets the plug-in one more
// try in a new child; if no child can be launched, the picture is made in the application itself.
const char* const pluginThumbnailScanProcessID = "PluginThumbnailScan";

std::function<juce::File()> PluginThumbnailScanMasterProcess::childExecutableOverride;

namespace
{
    std::unique_ptr<PluginThumbnailScanSlaveProcess>& getThumbnailChild()
    {
        // Keeps the child's end of the connection alive after startIfRequested has returned.
        static std::unique_ptr<PluginThumbnailScanSlaveProcess> child;
        return child;
    }

    /** How long an editor whose picture is still of one colour is given to draw. */
    constexpr int maximumPaintWaitMs = 5000;

    /** Whether the picture shows a drawing: its most frequent colour (at 4 bits a
        channel) covers no more than 98 % of it.
    */
    bool showsADrawing (const juce::Image& image)
    {
        std::map<juce::uint32, int> counts;
        int most = 0;

        // The mask drops alpha and the low four bits of each channel, so 0x303234 and 0x3f3f3f
        // count as the same colour and slight shading does not pass for a drawing. In a 100 x 100
        // picture, 9800 pixels of one colour still pass and 9801 do not.
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                most = juce::jmax (most, ++counts[image.getPixelAt (x, y).getARGB() & 0xf0f0f0]);

        return most * 100 <= image.getWidth() * image.getHeight() * 98;
    }

    juce::String makeThumbnailOnMessageThread (juce::AudioPluginFormatManager& formats, const juce::PluginDescription& description)
    {
        juce::String error;
        // A plug-in that cannot be created yields an empty path, which callers treat as "no
        // picture"; the error text is not passed on.
        auto instance = formats.createPluginInstance (description, 44100.0, 512, error);

        if (instance == nullptr)
            return {};

        juce::String path;

        {
            const ScopedCrashTrace trace (__FILE__, "createPluginThumbnail", __LINE__, description.name.toRawUTF8());
            std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());

            // A plug-in without an editor of its own is pictured with JUCE's generic one.
            if (editor == nullptr)
                editor = std::make_unique<juce::GenericAudioProcessorEditor> (*instance);

            // The editor goes into a window of its own size that is then put on the
            // desktop, as in the editor windows: a plug-in's own window inside the
            // editor is made before the editor has a window and is mapped with it.
            struct EditorHolder  : public juce::Component
            {
                // An editor that sets its own size once it is shown takes the window along.
                void childBoundsChanged (juce::Component* child) override
                {
                    setSize (juce::jmax (8, child->getRight()), juce::jmax (8, child->getBottom()));
                }
            };

            EditorHolder window;
            // The minimum of 8 keeps the window from being empty when an editor has no size yet.
            window.setBounds (0, 0, juce::jmax (8, editor->getWidth()), juce::jmax (8, editor->getHeight()));
            window.addAndMakeVisible (*editor);
            window.addToDesktop (0);
            window.setVisible (true);
            window.toFront (false);

            // The editor paints, and a plug-in's own window inside it maps and draws: a
            // plug-in that draws in a window of its own may take longer than the first
            // 50 ms, so a picture of (almost) one colour is taken again for a while.
            juce::Image picture;

            for (int waited = 0; waited < maximumPaintWaitMs; waited += 50)
            {
                // Dispatches whatever messages are queued, not just the editor's, so unrelated
                // callbacks can run in the middle of this method.
                juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

                if (auto* peer = window.getPeer())
                    picture = captureNativeWindow (peer->getNativeHandle());

                // A failed capture ends the wait at once. If the editor stays plain through the
                // 100 rounds, the last picture is stored as it is.
                if (! picture.isValid() || showsADrawing (picture))
                    break;

                // A plug-in's window that has not appeared within a second may have missed
                // its parent being mapped: the window is shown once more.
                if (waited % 1000 == 950)
                {
                    window.setVisible (false);
                    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
                    window.setVisible (true);
                    window.toFront (false);
                }
            }

            if (picture.isValid())
            {
                // Shares the library if something else in this process holds it; otherwise it is
                // made here and released at the end of the block.
                const juce::SharedResourcePointer<PluginLibrary> library;
                path = PluginThumbnailImages::savePluginImage (*library, description, picture);
            }

            // The window was declared after the editor and would be destroyed first. Taking the
            // editor out and deleting it here lets it go while the window still exists, and before
            // the plug-in instance it belongs to.
            window.removeChildComponent (editor.get());
            editor.reset();
        }

        instance.reset();
        return path;
    }
}

juce::String createPluginThumbnail (juce::AudioPluginFormatManager& formats, const juce::PluginDescription& description)
{
    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
        return makeThumbnailOnMessageThread (formats, description);

    juce::String path;
    struct Call { juce::AudioPluginFormatManager* formats; const juce::PluginDescription* description; juce::String* path; };
    // Pointers to locals are enough because the call below blocks until the function has run. For
    // the same reason the calling thread must hold no lock that the message thread may need.
    Call call { &formats, &description, &path };

    juce::MessageManager::getInstance()->callFunctionOnMessageThread ([] (void* data) -> void*
    {
        auto& c = *static_cast<Call*> (data);
        *c.path = makeThumbnailOnMessageThread (*c.formats, *c.description);
        return nullptr;
    }, &call);

    return path;
}

//==============================================================================
PluginThumbnailScanMasterProcess::PluginThumbnailScanMasterProcess() = default;

PluginThumbnailScanMasterProcess::~PluginThumbnailScanMasterProcess()
{
    // Ends the child while the members that the message handlers write to still exist.
    killWorkerProcess();
}

bool PluginThumbnailScanMasterProcess::launchIfNeeded()
{
    // Stays true after the child has died, so a master whose connection is lost is replaced by the
    // runner and not launched again.
    if (isLaunched)
        return true;

    connectionLost = false;
    const auto executable = childExecutableOverride ? childExecutableOverride()
                                                    : juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    // A program that is not there would only be noticed when its pings stop coming.
    const bool canRun = executable.existsAsFile() && ::access (executable.getFullPathName().toRawUTF8(), X_OK) == 0;
    // The first 0 leaves the ping timeout at JUCE's default, the second captures none of the
    // child's output.
    isLaunched = canRun && launchWorkerProcess (executable, pluginThumbnailScanProcessID, 0, 0);

    if (isLaunched)
    {
        writeLogLine ("----- Launched Plugin Thumbnail Scan Process");
        return true;
    }

    writeErrorLine ("Failed to launch thumbnail child process");

    // The runner tries to launch again for each further plug-in, so without the flag a long list
    // would bring up one box after another.
    if (! warningShown)
    {
        warningShown = true;
        // The scan runs on a pool thread, so the box is left to the message thread. The lambda
        // captures nothing and may run after this object has gone.
        juce::MessageManager::callAsync ([]
        {
            UIInteraction::showMessageBox (juce::MessageBoxIconType::WarningIcon, TRANS("Plugin Scanning..."),
                                           TRANS("There are some problems in launching a child-process to scan for plugins.")
                                             + "\r\n\r\n"
                                             + TRANS("If you have a virus-checker or firewall running, you may need to temporarily disable it for the scan to work correctly."));
        });
    }

    return false;
}

bool PluginThumbnailScanMasterProcess::sendScanRequest (const juce::PluginDescription& description, int requestID)
{
    juce::XmlElement request ("SCAN");
    request.setAttribute ("id", requestID);

    // The description travels as XML text inside an attribute, which handleRequest parses a second
    // time.
    if (auto xml = description.createXml())
        request.setAttribute ("description", xml->toString());

    return sendMessageToWorker (toChildProcessMessage (request));
}

bool PluginThumbnailScanMasterProcess::waitForReply (int requestID, const juce::PluginDescription& description,
                                                     PluginThumbnailScanRunner& runner, juce::StringArray& thumbnailFiles)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();

    for (;;)
    {
        // Looked at before connectionLost, so a reply that arrived just before the child died
        // still counts.
        if (const auto reply = replies.take (requestID))
        {
            const double elapsed = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
            const auto duration = elapsed > 0.0 ? juce::RelativeTime (elapsed).getDescription() : juce::String ("0");
            const auto path = reply->getStringAttribute ("path");

            if (path.isNotEmpty())
            {
                thumbnailFiles.add (path);
                writeLogLine ("Added " + path + "  [" + duration + "]");
            }
            else
            {
                writeLogLine ("Unable to thumbnail " + description.createIdentifierString() + "  [" + duration + "]");
            }

            // True means the plug-in was dealt with, even without a picture: an empty path is an
            // answer and causes no second try.
            return true;
        }

        if (connectionLost)
        {
            writeErrorLine ("Plugin crashed:  " + description.createIdentifierString());
            return false;
        }

        // The wait has no time limit of its own; it ends with a reply, a lost connection or a
        // cancelled job.
        if (runner.shouldExit() || ! isLaunched)
        {
            writeLogLine ("Plugin scan cancelled");
            return false;
        }

        juce::Thread::sleep (10);
    }
}

void PluginThumbnailScanMasterProcess::handleMessageFromWorker (const juce::MemoryBlock& mb)
{
    // Called on the connection's thread; the reply is left here for waitForReply, which polls from
    // the job's thread.
    replies.addIfTagged (mb, "REPLY");
}

void PluginThumbnailScanMasterProcess::handleConnectionLost()
{
    connectionLost = true;
}

//==============================================================================
PluginThumbnailScanSlaveProcess::PluginThumbnailScanSlaveProcess()
{
    formatManager.addDefaultFormats();
}

PluginThumbnailScanSlaveProcess::~PluginThumbnailScanSlaveProcess() = default;

bool PluginThumbnailScanSlaveProcess::startIfRequested (const juce::String& commandLine)
{
    // Before the formats: what they keep in the temporary folder goes with the child.
    quorvelle_engine::ChildProcessTemporaryFolder::enter();
    auto child = std::make_unique<PluginThumbnailScanSlaveProcess>();

    if (! child->initialiseFromCommandLine (commandLine, pluginThumbnailScanProcessID, 0))
    {
        // Undone in reverse order: the child and its formats go before the temporary folder is
        // left.
        child.reset();
        quorvelle_engine::ChildProcessTemporaryFolder::leave();
        return false;
    }

    // Reached only in a child process; the application itself has returned above.
    killProcessOnCrashSignals();
    getThumbnailChild() = std::move (child);
    return true;
}

void PluginThumbnailScanSlaveProcess::handleRequest (const juce::XmlElement& message)
{
    if (! message.getTagName().equalsIgnoreCase ("SCAN"))
        return;

    auto descriptionXml = SafeXmlParser::parseText (message.getStringAttribute ("description")).xml;
    juce::PluginDescription description;

    if (descriptionXml == nullptr || ! description.loadFromXml (*descriptionXml))
        return;

    juce::XmlElement reply ("REPLY");
    // The id goes back unchanged, since the master finds the reply by it. A plug-in without a
    // picture is answered too, just without a "path".
    reply.setAttribute ("id", message.getIntAttribute ("id"));

    const auto path = createPluginThumbnail (formatManager, description);

    // Only the file name is sent: "/a/b/X.png" becomes "X.png", the same form that the fallback in
    // findThumbnailFor adds to the list.
    if (path.isNotEmpty() && juce::File (path).existsAsFile())
        reply.setAttribute ("path", path.fromLastOccurrenceOf ("/", false, false));

    sendMessageToCoordinator (toChildProcessMessage (reply));
}

//==============================================================================
PluginThumbnailScanRunner::PluginThumbnailScanRunner (const juce::Array<juce::PluginDescription>& plugins)
    : ThreadPoolJobWithProgress (TRANS("Scanning for plugin thumbnails")),
      pluginsToScan (plugins)
{
    formatManager.addDefaultFormats();
}

PluginThumbnailScanRunner::~PluginThumbnailScanRunner() = default;

bool PluginThumbnailScanRunner::runModally (juce::Component* host)
{
    return UIInteraction::getResponder().runTaskWithProgressBar (host, *this);
}

juce::ThreadPoolJob::JobStatus PluginThumbnailScanRunner::runJob()
{
    const int total = pluginsToScan.size();

    for (int i = 0; total > 0 && ! shouldExit() && ! pluginsToScan.isEmpty(); ++i)
    {
        // Taken off the list before it is handled, so the job uses up its list and a second run
        // would find nothing to do.
        const auto description = pluginsToScan.removeAndReturn (0);
        findThumbnailFor (description);
        // Counts the plug-ins before this one: with four of them, the values are 0, 0.25, 0.5 and
        // 0.75.
        progress = (float) i / (float) total;
    }

    // Finished or cancelled: the child goes with its master.
    writeLogLine ("----- Ended Plugin Thumbnail Scan");
    master.reset();
    return jobHasFinished;
}

void PluginThumbnailScanRunner::findThumbnailFor (const juce::PluginDescription& description)
{
    const ScopedCrashTrace trace (__FILE__, "findThumbnailFor", __LINE__);

    // The second try for the previous plug-in may have lost its child too; the next plug-in then
    // starts with a fresh one.
    if (master != nullptr && master->connectionLost)
        master.reset();

    if (master == nullptr)
        master = std::make_unique<PluginThumbnailScanMasterProcess>();

    const int requestID = juce::Random().nextInt();

    if (! master->launchIfNeeded())
    {
        writeErrorLine ("Falling back to scanning in main process..");
        const auto path = createPluginThumbnail (formatManager, description);

        // createPluginThumbnail gives a full path here, while replies from a child carry the bare
        // name, so it is cut down to match.
        if (path.isNotEmpty() && juce::File (path).existsAsFile())
            thumbnailFiles.add (juce::File (path).getFileName());

        return;
    }

    // Checked on both sides of the sending, so a cancelled job neither sends a request nor starts
    // waiting for its reply.
    if (shouldExit() || ! master->sendScanRequest (description, requestID) || shouldExit())
        return;

    // Goes on only after a lost connection. A reply, with or without a picture, or a cancelled job
    // ends the work on this plug-in.
    if (master->waitForReply (requestID, description, *this, thumbnailFiles) || ! master->connectionLost || shouldExit())
        return;

    // The child died on this plug-in: a new one tries it once more.
    master = std::make_unique<PluginThumbnailScanMasterProcess>();

    // The result is not looked at: a plug-in that ends this child as well is left without a
    // picture. The same id can be used again because the new master collects its own replies.
    if (master->launchIfNeeded() && ! shouldExit() && master->sendScanRequest (description, requestID) && ! shouldExit())
        master->waitForReply (requestID, description, *this, thumbnailFiles);
}
