// Mastering a project's audio file with the online CloudBounce service: a window showing
// the service's page, behind which the file is uploaded and mastered, and the mastered
// file brought back into the project.

#include "CloudBounce.h"
#include "MarketplaceAssets.h"
#include "URLTransfers.h"

#include <misc/Launcher.h>
#include <misc/UIInteraction.h>
#include <ui/ColourScheme.h>
#include <ui/LookAndFeelInstances.h>
#include <ui/widgets/ModalHelpers.h>
#include <quorvelle_engine/project/quorvelle_ProjectManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

namespace CloudBounce
{
    namespace
    {
        // A stored zero or negative timeout counts as unset and gives 30000 ms, so a bad setting
        // cannot reach the connection code.
        int getTimeoutMs()
        {
            const int stored = GlobalFunctions::getProperty (timeoutProperty, 30000);
            return stored > 0 ? stored : 30000;
        }

        // Callers start their status at 0, so a call that never got a reply fails this test as
        // well.
        bool isSuccessStatus (int status)   { return status >= 200 && status < 300; }
    }

    juce::String getApiKey()        { return GlobalFunctions::getProperty (apiKeyProperty).toString(); }
    juce::String getApiSecret()     { return GlobalFunctions::getProperty (apiSecretProperty).toString(); }

    juce::String getServiceAddress (const char* property)
    {
        // Trailing slashes are dropped because callers append paths that begin with one, such as
        // "/api/ticket".
        const auto text = GlobalFunctions::getProperty (property).toString().trim().trimCharactersAtEnd ("/");
        const juce::URL url (text);
        // The port is cut off so that "localhost:8080" compares equal to "localhost" below.
        const auto host = url.getDomain().upToFirstOccurrenceOf (":", false, false);

        if (host.isEmpty())
            return {};

        // The account's key and secret are sent to this address, so plain http is accepted only
        // when the host is exactly one of the two local names. Anything else counts as not
        // configured.
        if (url.getScheme() == "https" || (url.getScheme() == "http" && (host == "127.0.0.1" || host == "localhost")))
            return text;

        return {};
    }

    bool isAvailable()
    {
        return getUnavailableReason().isEmpty();
    }

    // The checks run from the user's own switch to the configuration to the web view, and the
    // first that fails supplies the text. isAvailable is derived from this result, so the two
    // cannot disagree.
    juce::String getUnavailableReason()
    {
        if (! UserSettings::getInstance().getBool ("cloudBounceEnabled", true))
            return TRANS("Online mastering is switched off in the settings");

        if (getServiceAddress (apiURLProperty).isEmpty() || getServiceAddress (webURLProperty).isEmpty()
             || getApiKey().isEmpty() || getApiSecret().isEmpty())
            return TRANS("Online mastering needs the mastering service's addresses and key, which are not set");

        return MarketplaceWebView::getUnavailableReason();
    }

    // withParameter returns a changed copy, hence the reassignment on each pass. Counting down
    // reverses the order: ticketId set before fileName comes out as fileName, then ticketId.
    juce::URL addParameters (juce::URL url, juce::DynamicObject& object)
    {
        const auto& properties = object.getProperties();

        for (int i = properties.size(); --i >= 0;)
            url = url.withParameter (properties.getName (i).toString(), properties.getValueAt (i).toString());

        return url;
    }

    // Blocks the calling thread until the reply is read or given up. The same parameters go into
    // the body or into the address depending on usePost, so calls that carry the secret must pass
    // true.
    juce::DynamicObject::Ptr callApi (const juce::String& path, juce::DynamicObject& parameters, bool usePost)
    {
        ignoreBrokenConnectionSignals();
        // The address is looked up again for each call, so a setting changed or emptied while the
        // window is open takes effect here.
        const auto base = getServiceAddress (apiURLProperty);

        if (base.isEmpty())
            return {};

        const auto url = addParameters (juce::URL (base + path), parameters);
        int status = 0;
        auto stream = url.createInputStream (juce::URL::InputStreamOptions (usePost ? juce::URL::ParameterHandling::inPostData
                                                                                   : juce::URL::ParameterHandling::inAddress)
                                               .withConnectionTimeoutMs (getTimeoutMs())
                                               .withStatusCode (&status));

        // A server can send a readable body along with an error status, so having a stream is not
        // enough to treat the text as a reply.
        if (stream == nullptr || ! isSuccessStatus (status))
            return {};

        // A reply is a few fields: anything longer than a megabyte is not one.
        juce::MemoryOutputStream text;
        char buffer[8192];

        while (! stream->isExhausted())
        {
            const auto n = stream->read (buffer, (int) sizeof (buffer));

            // A read that yields nothing ends the loop even if the stream does not report itself
            // exhausted; otherwise a broken connection could spin here forever.
            if (n <= 0)
                break;

            // Tested before the write, so the text never grows beyond 1048576 bytes; a reply of
            // exactly that size still passes.
            if (text.getDataSize() + (size_t) n > (size_t) (1 << 20))
                return {};

            text.write (buffer, (size_t) n);
        }

        // Gives null for invalid JSON and for values that are not objects, such as an array. The
        // returned Ptr takes its own reference before the temporary var is destroyed.
        return juce::JSON::parse (text.toUTF8()).getDynamicObject();
    }

    //==============================================================================
    CloudBounceComponent::CloudBounceBrowserComponent::CloudBounceBrowserComponent (CloudBounceComponent& o)
        : owner (o), view (MarketplaceWebView::create (*this))
    {
    }

    // A link that asks for a new window is opened in this same view, so its address does not leave
    // the mastering window.
    void CloudBounceComponent::CloudBounceBrowserComponent::newWindowAttemptingToLoad (const juce::String& url)
    {
        if (view != nullptr)
            view->goToURL (url);
    }

    // Picks the mastered file's address out of the page's navigation. With ticket "ab12", an
    // address containing "ab12/mastered/song.wav" goes to downloadMaster, while one containing
    // "ab12/status" gets true like any ordinary page.
    bool CloudBounceComponent::CloudBounceBrowserComponent::pageAboutToLoad (const juce::String& url)
    {
        // Before uploadAndMaster has stored a ticket nothing can be recognised, so the start page
        // and whatever it leads to get true.
        if (ticketReply == nullptr || ticketReply->getProperty ("ticketId").isVoid())
            return true;

        const auto ticket = ticketReply->getProperty ("ticketId").toString();

        // Every string contains the empty string, so an empty ticket has to be ruled out before
        // the search.
        if (ticket.isEmpty() || ! url.contains (ticket)
             || ! url.fromFirstOccurrenceOf (ticket, false, false).startsWith ("/mastered/"))
            return true;

        // The result is ignored on purpose of the flow: the address is a file and not a page, so
        // the answer is false whether or not the user kept the download.
        owner.downloadMaster (url);
        return false;
    }

    //==============================================================================
    CloudBounceComponent::CloudBounceComponent (quorvelle_engine::ProjectItem::Ptr i)
        : browser (*this), item (std::move (i))
    {
        setOpaque (true);

        // Without an item sourceFile stays empty, and uploadAndMaster stops before the upload.
        if (item != nullptr)
            sourceFile = item->getSourceFile();

        if (browser.view != nullptr)
        {
            addAndMakeVisible (*browser.view);
            browser.view->goToURL (getServiceAddress (webURLProperty) + "/widgets/daw/");
        }

        // Posting the work lets the constructor return and showCloudBounceWindow put the window up
        // before the blocking calls begin. The weak reference covers a component deleted before
        // the message arrives.
        juce::WeakReference<CloudBounceComponent> self (this);
        juce::MessageManager::callAsync ([self]
        {
            if (auto* c = self.get())
                c->uploadAndMaster();
        });
    }

    CloudBounceComponent::~CloudBounceComponent()
    {
        // Turns outstanding weak references null at the start of destruction, so the posted call
        // cannot reach a half-destroyed component.
        masterReference.clear();
    }

    void CloudBounceComponent::resized()
    {
        if (browser.view != nullptr)
            browser.view->setBounds (5, 5, std::max (0, getWidth() - 10), std::max (0, getHeight() - 10));
    }

    void CloudBounceComponent::paint (juce::Graphics& g)
    {
        g.fillAll (schemeColours.containerBackground);
    }

    void CloudBounceComponent::closeWindow()
    {
        // showCloudBounceWindow made the window modal with deletion on dismissal, so ending the
        // modal state also gets rid of the window and this component.
        if (auto* window = findParentComponentOfClass<juce::DialogWindow>())
            window->exitModalState (0);
    }

    // Each step needs the reply of the one before: the ticket names the upload, the upload reply
    // gives the address for the file, and mastering starts only once the file has arrived. A step
    // without a usable reply ends the sequence and leaves the current page on show.
    void CloudBounceComponent::uploadAndMaster()
    {
        // Forgets any earlier ticket, so pageAboutToLoad cannot match against it while a new one
        // is fetched.
        browser.ticketReply = nullptr;

        // The account's key and secret travel in the body of a POST, never in an address.
        juce::DynamicObject ticketRequest;
        ticketRequest.setProperty ("apikey", getApiKey());
        ticketRequest.setProperty ("secret", getApiSecret());

        auto ticket = callApi ("/api/ticket", ticketRequest, true);

        if (ticket == nullptr)
            return;

        // Stored before the upload because pageAboutToLoad compares later addresses with this
        // reply.
        browser.ticketReply = ticket;
        const auto ticketId = ticket->getProperty ("ticketId");

        if (sourceFile.getFullPathName().isEmpty() || ! sourceFile.existsAsFile() || ticketId.isVoid())
            return;

        // The service gets the type without its dot: "mix.v2.wav" gives "wav", and so the mime
        // type "audio/wav".
        const auto fileType = sourceFile.getFileExtension().fromFirstOccurrenceOf (".", false, false);
        const auto size = sourceFile.getSize();

        juce::DynamicObject uploadRequest;
        uploadRequest.setProperty ("ticketId", ticketId.toString());
        uploadRequest.setProperty ("fileName", sourceFile.getFileName());
        uploadRequest.setProperty ("fileType", fileType);
        uploadRequest.setProperty ("mimeType", "audio/" + fileType);
        uploadRequest.setProperty ("fileSize", juce::String (size));

        // This request carries no key or secret, only the ticket and the file's description, so
        // its parameters may go in the address.
        auto upload = callApi ("/api/upload", uploadRequest, false);

        if (upload == nullptr)
            return;

        // The whole file is held in memory for the upload, so a long recording needs that much
        // free memory.
        juce::MemoryBlock body;

        if (! sourceFile.loadFileAsData (body))
            return;

        // The length is that of the data just loaded, not the size announced earlier, so the
        // header matches the body even if the file changed in between.
        const auto headers = "Content-Type:audio/" + fileType + "\nContent-Length:" + juce::String ((juce::int64) body.getSize());
        // A signed address has to be sent exactly as received; parsing would split off and
        // re-encode its parameters, and the signature might no longer match.
        const auto signedURL = juce::URL::createWithoutParsing (upload->getProperty ("signedUrl").toString()).withPOSTData (body);

        // The window has no title: its status text says what it waits for.
        ignoreBrokenConnectionSignals();
        int status = 0;
        ReadURLStreamWithProgress put ({}, signedURL, true, headers, getTimeoutMs(), nullptr, &status, 5, "PUT",
                                       TRANS("Uploading File"), TRANS("Reading Response"));

        // A false return closes the window without a message, unlike a transfer that ran and
        // failed, which is reported below.
        if (! UIInteraction::getResponder().runThreadWithProgressWindow (put))
        {
            closeWindow();
            return;
        }

        // Both tests are needed: a transfer can complete and still bring back an error status.
        if (put.result.failed() || ! isSuccessStatus (status))
        {
            UIInteraction::showWarningBox (TRANS("Mastering Failed"), TRANS("Unable to upload the file for mastering"));
            return;
        }

        juce::DynamicObject masterRequest;
        masterRequest.setProperty ("apikey", getApiKey());
        masterRequest.setProperty ("secret", getApiSecret());
        masterRequest.setProperty ("ticketId", ticketId.toString());

        auto master = callApi ("/api/master", masterRequest, true);

        if (master == nullptr || browser.view == nullptr)
            return;

        const auto page = juce::URL (getServiceAddress (webURLProperty) + "/widgets/daw/" + master->getProperty ("ticketId").toString())
                            .withParameter ("aff", "3506");
        // Passing true keeps the parameters in the text; without it "aff" would be lost.
        browser.view->goToURL (page.toString (true));
    }

    // Asks for a target, downloads to it and then adds the file to the project. The result is true
    // once the file is on disk and its project was found, even if no project item could be made.
    bool CloudBounceComponent::downloadMaster (const juce::String& url)
    {
        auto folder = sourceFile.getParentDirectory();

        // The source may lie in a read-only place, in which case the desktop is suggested instead.
        if (! folder.hasWriteAccess())
            folder = juce::File::getSpecialLocation (juce::File::userDesktopDirectory);

        // For an address ending in "/mastered/song.wav?x=1", tail is "song.wav?x=1" and suffix
        // first ".wav?x=1", then ".wav" once the query is cut off.
        const auto tail = url.fromLastOccurrenceOf ("/mastered/", false, false);
        auto suffix = tail.containsChar ('.') ? tail.fromLastOccurrenceOf (".", true, false) : tail;

        // The suffix comes from the service's address: only a plain extension is kept.
        suffix = juce::File::createLegalFileName (suffix.upToFirstOccurrenceOf ("?", false, false));

        // A tail without a dot, such as "song", is no extension and is dropped, so the suggested
        // name then has none.
        if (! suffix.startsWithChar ('.'))
            suffix = {};

        // "Mix.wav" suggests "Mix (mastered with CloudBounce).wav", with a number added if that
        // file already exists.
        const auto suggested = folder.getNonexistentChildFile (sourceFile.getFileNameWithoutExtension() + " (mastered with CloudBounce)",
                                                               suffix, true);

        UIResponder::FileChooserRequest request;
        request.mode = UIResponder::FileChooserRequest::Mode::saveFile;
        request.title = "Please select the file you want to save...";
        request.initialLocation = suggested;
        request.filePatterns = "*" + suggested.getFileExtension();
        request.warnAboutOverwriting = true;

        const auto chosen = UIInteraction::chooseFiles (request);

        if (chosen.isEmpty())
            return false;

        const auto target = chosen.getFirst();
        const juce::URL address (url);
        ProgressWindowOptions window;
        window.title = TRANS("Downloading Master");
        DownloadURLStreamWithProgress download (window, address, target);

        if (! UIInteraction::getResponder().runThreadWithProgressWindow (download))
        {
            closeWindow();
            return false;
        }

        if (download.result.failed())
        {
            UIInteraction::showWarningBox (TRANS("Mastering Failed"), TRANS("The mastered file could not be downloaded")
                                                                        + "\n\n" + download.result.getErrorMessage());
            return false;
        }

        // Checked once more because the project item must refer to a file that is really there.
        if (! target.existsAsFile())
            return false;

        auto* manager = quorvelle_engine::ProjectManager::getInstance();
        quorvelle_engine::Project::Ptr project;

        // The project is looked up again by ID, since it may have been closed while the window was
        // open. The lock covers the search, and the Ptr keeps the project alive after the lock is
        // released.
        if (manager != nullptr && item != nullptr)
        {
            const juce::ScopedLock sl (manager->lock);
            project = manager->findProjectWithId (item->getID().getProjectID());
        }

        if (project == nullptr)
            return false;

        if (project->createNewItem (target, "wave", target.getFileNameWithoutExtension().trim(),
                                    TRANS("Mastered with CloudBounce"), 3, true) != nullptr)
        {
            // From here on only locals such as target are used, because this component may be
            // deleted while the box below is open.
            closeWindow();

            if (UIInteraction::showOkCancelBox (juce::MessageBoxIconType::InfoIcon, "Download Complete",
                                                TRANS("The mastered file can be found Project's Exported list") + "\r\n" + target.getFullPathName(),
                                                "Show File", "OK"))
                Launcher::showFolderOf (target);
        }
        else
        {
            // The lambda captures nothing, so the warning can appear even after this component is
            // gone.
            juce::MessageManager::callAsync ([]
            {
                UIInteraction::showWarningBox (TRANS("Unable to Create Project Item"),
                                               TRANS("The downloaded file was unable to be added to the project"));
            });
        }

        return true;
    }

    //==============================================================================
    void showCloudBounceWindow (quorvelle_engine::ProjectItem::Ptr item)
    {
        juce::DialogWindow::LaunchOptions options;
        options.dialogTitle = TRANS("Master With Cloudbounce");
        options.dialogBackgroundColour = schemeColours.containerBackground;
        options.escapeKeyTriggersCloseButton = true;
        options.useNativeTitleBar = true;
        options.resizable = true;
        options.useBottomRightCornerResizer = false;

        auto* content = new CloudBounceComponent (std::move (item));
        // The size is set before the window is built, so that the window can take its own size
        // from the content.
        content->setSize (800, 600);
        // Ownership of the content passes to the options and from there to the window.
        options.content.setOwned (content);

        auto* window = new OwnedDialogWindow (options, "cloudbouncePos", true);
        window->setLookAndFeel (LookAndFeelInstances::getInstance()->lookAndFeel);
        window->setVisible (true);
        (new AsyncFocusGrabber (*content))->post();
        // Returns at once. The last argument has the window deleted when it is dismissed, which is
        // why no owner is kept here and closeWindow only ends the modal state.
        window->enterModalState (true, nullptr, true);
    }
}
