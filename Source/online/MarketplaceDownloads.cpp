// Downloading a marketplace item: asking the download-info service what it is, fetching
// it into the folder of its kind, installing it and telling the user.

#include "MarketplaceDownloads.h"

#include <misc/AppRequests.h>
#include <misc/Launcher.h>
#include <misc/UIInteraction.h>
#include <projects/NotificationCentre.h>
#include <ui/edit/sidebar/GlobalNotifications.h>
#include <ui/settings/LoopSettingsPanel.h>
#include <quorvelle_engine/utilities/quorvelle_BackgroundJobManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_MessageThreadCallback.h>
#include <quorvelle_engine/utilities/quorvelle_SafeXmlParser.h>

namespace
{
    /** The notifications pop-up for what happens now, and the notification centre's
        list for every item installed. Any thread: both queue what they are given.
    */
    struct NotificationsNotifier  : public MarketplaceDownloads::Notifier
    {
        void showPopup (const juce::String& name, const juce::String& description) override
        {
            // The pop-up's holder is made on the message thread, where it listens to the centre.
            juce::MessageManager::callAsync ([record = NotificationCentre::createNotification (name, description, {}, {})]
            {
                if (auto* popup = GlobalNotifications::getInstance())
                    popup->showNotification (record);
            });
        }

        void addRecord (const juce::String& name, const juce::String& description,
                        const juce::String& typeText, const juce::String& file) override
        {
            auto record = NotificationCentre::createNotification (name, description, typeText, {});

            if (file.isNotEmpty())
                record.setProperty ("file", file, nullptr);

            if (auto* centre = NotificationCentre::getInstance())
                centre->addNotification (record);
        }
    };

    // Atomic because jobs read it on pool threads while another thread may set it. Null means that
    // the built-in notifier is used.
    std::atomic<MarketplaceDownloads::Notifier*> installedNotifier { nullptr };

    void showFailureBoxAsync (const juce::String& message)
    {
        // The message is captured by value, since the job that reported it may be gone when the
        // box opens.
        juce::MessageManager::callAsync ([message]
        {
            UIInteraction::showWarningBox (TRANS("Marketplace Download Failed"), message);
        });
    }

    bool matchesWildcardList (const juce::String& text, const juce::String& list)
    {
        // A list that ends in ";" yields an empty last entry, which matches only an empty text.
        // The comparison is case-sensitive: "a.pkg" fits "*.pkg" but "a.PKG" does not.
        for (auto& w : juce::StringArray::fromTokens (list, ";", {}))
            if (w.isEmpty() ? text.isEmpty() : text.matchesWildcard (w, false))
                return true;

        return false;
    }

    juce::String getJobName (const MarketplaceDownloadInfo& info)
    {
        return info.displayName.isNotEmpty() ? TRANS("Marketplace Download") + ": " + info.displayName
                                             : TRANS("Marketplace Download");
    }

    juce::String getLibraryWording (MarketplaceAssetKind kind)
    {
        switch (kind)
        {
            case MarketplaceAssetKind::audioFile:       return TRANS("loop library");
            case MarketplaceAssetKind::preset:          return TRANS("preset library");
            case MarketplaceAssetKind::archive:         return TRANS("projects list");
            case MarketplaceAssetKind::plugin:
            case MarketplaceAssetKind::pluginInstaller: return TRANS("plugin list");
            case MarketplaceAssetKind::zip:
            case MarketplaceAssetKind::presetPack:
            case MarketplaceAssetKind::unsupported:     break;
        }

        // An empty wording makes downloadFinished use its general "imported" message instead of
        // naming a library.
        return {};
    }
}

//==============================================================================
void MarketplaceDownloadInfo::setFromFileName (const juce::String& name)
{
    // "drums.v2.zip" gives the extension "zip" and the filename "drums.v2". A name without a dot
    // serves as both, so a bare "zip" is still recognised.
    const auto ext = name.containsChar ('.') ? name.fromLastOccurrenceOf (".", false, false) : name;

    // Returning here leaves all fields as they were, so a name like "setup." does not wipe out
    // what the reply had already filled in.
    if (name.isEmpty() || ext.isEmpty())
        return;

    displayName = name;
    filename = name.upToLastOccurrenceOf (".", false, false);
    extension = ext;
    valid = getMarketplaceAssetKind (extension) != MarketplaceAssetKind::unsupported;
}

//==============================================================================
namespace MarketplaceDownloads
{
    int getTimeoutMs()
    {
        const int stored = GlobalFunctions::getProperty (timeoutProperty, defaultTimeoutMs);
        // Zero and negative values are replaced, because JUCE takes a negative timeout as waiting
        // without limit.
        return stored > 0 ? stored : defaultTimeoutMs;
    }

    bool isDirectFileLink (const juce::String& url)
    {
        // The list's empty last entry would take an empty address for a file: it is none.
        return url.isNotEmpty() && (url.endsWith (".zip") || matchesWildcardList (url, "*.pkg;*.mpkg;"));
    }

    juce::URL createDownloadInfoRequest (const juce::String& pageURL)
    {
        return juce::URL (AppRequests::getBaseURL() + downloadInfoPath)
                 .withParameter ("request", "download")
                 .withParameter ("url", pageURL)
                 .withParameter ("email", UserSettings::getInstance().getString ("marketplaceEmail"))
                 .withParameter ("os", juce::SystemStats::getOperatingSystemName())
                 .withParameter ("key", GlobalFunctions::getProperty (apiKeyProperty).toString());
    }

    Notifier& getNotifier()
    {
        // Built on the first call and kept until the program ends, so the returned reference stays
        // valid for jobs on any thread.
        static NotificationsNotifier notifications;

        if (auto* n = installedNotifier.load())
            return *n;

        return notifications;
    }

    void setNotifier (Notifier* n)
    {
        // The pointer is not owned. It must outlive every job that may have fetched it through
        // getNotifier, as setting null does not take it back from a job already using it.
        installedNotifier = n;
    }

    void startJob (quorvelle_engine::ThreadPoolJobWithProgress* job)
    {
        auto* jobs = quorvelle_engine::BackgroundJobManager::getInstance();
        job->manager = jobs;
        jobs->addJob (job);
        jobs->triggerAsyncUpdate();
        // The pool comes last because it may run the job at once on another thread, and by then
        // the manager must be set and know the job. Passing true makes the pool delete the job
        // when it is done, so callers hand over a new object and keep no pointer.
        jobs->getThreadPool().addJob (job, true);
    }
}

//==============================================================================
FetchDownloadInfoTask::FetchDownloadInfoTask (const juce::String& url)
    : ThreadPoolJobWithProgress (TRANS("Marketplace Download")), pageURL (url)
{
}

std::unique_ptr<juce::XmlElement> FetchDownloadInfoTask::loadReply (const juce::URL& request)
{
    ignoreBrokenConnectionSignals();
    // The parameters, among them the email and the key, travel in the request's body and not in
    // its address. The progress callback returns false once the job should exit, which breaks off
    // the sending.
    auto stream = request.createInputStream (juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inPostData)
                                               .withConnectionTimeoutMs (MarketplaceDownloads::getTimeoutMs())
                                               .withProgressCallback ([this] (int, int) { return ! shouldExit(); }));

    if (stream == nullptr)
        return {};

    juce::MemoryOutputStream text;
    char buffer[8192];

    while (! stream->isExhausted() && ! shouldExit())
    {
        const auto n = stream->read (buffer, (int) sizeof (buffer));

        if (n <= 0)
            break;

        // Checked before the write, so the buffer never grows past the limit. A reply that is too
        // long is dropped whole, not cut short. n is positive here, so the cast to size_t cannot
        // wrap.
        if (text.getDataSize() + (size_t) n > (size_t) MarketplaceDownloads::maxReplyBytes)
            return {};

        text.write (buffer, (size_t) n);
    }

    // A stopped read may hold half a reply. Returning nothing keeps runJob from starting a
    // download for it.
    if (shouldExit())
        return {};

    return quorvelle_engine::SafeXmlParser::parseText (text.toUTF8()).xml;
}

void FetchDownloadInfoTask::startIfValid (const MarketplaceDownloadInfo& info)
{
    if (info.valid)
        MarketplaceDownloads::startJob (new GenericDownloadTask (info));
    else
        showFailureBoxAsync (TRANS("Unable to download the marketplace item"));
}

juce::ThreadPoolJob::JobStatus FetchDownloadInfoTask::runJob()
{
    if (shouldExit())
        return jobHasFinished;

    progress = 0.5f;

    if (MarketplaceDownloads::isDirectFileLink (pageURL))
    {
        MarketplaceDownloadInfo info;
        info.url = juce::URL (pageURL);
        // An address ending in "/packs/drums.zip" gives the name "drums.zip", and from it the
        // filename "drums" and the extension "zip". No size or checksum is known on this path.
        info.setFromFileName (pageURL.fromLastOccurrenceOf ("/", false, false));

        startIfValid (info);

        progress = 1.0f;
        return jobHasFinished;
    }

    if (auto reply = loadReply (MarketplaceDownloads::createDownloadInfoRequest (pageURL)))
    {
        const auto downloadUrl = reply->getStringAttribute ("downloadUrl");

        // The service reports its errors in the same attribute as the address, so this test must
        // come before the text is used as a URL.
        if (downloadUrl.startsWith ("ERROR"))
        {
            showFailureBoxAsync (TRANS("The download has failed with the following error message") + ":\n\n\""
                                   + downloadUrl + "\"\n\n" + TRANS("Please try again and contact support if the problem persists"));
        }
        else
        {
            MarketplaceDownloadInfo info;
            info.url = juce::URL (downloadUrl);
            info.displayName = reply->getStringAttribute ("displayName");
            info.filename = reply->getStringAttribute ("filename");
            info.extension = reply->getStringAttribute ("extension");
            info.description = reply->getStringAttribute ("description");
            info.assetType = reply->getStringAttribute ("assetType");
            // A missing size reads as 0, which the download takes as unknown: it then skips the
            // size check and leaves the progress at 0.1.
            info.size = reply->getStringAttribute ("size").getLargeIntValue();
            // Brought to lower case because verifyChecksum compares it exactly with JUCE's hex
            // text, which is lower case.
            info.sha256 = reply->getStringAttribute ("sha256").trim().toLowerCase();
            info.valid = getMarketplaceAssetKind (info.extension) != MarketplaceAssetKind::unsupported;

            // Three sources are tried in turn, each only when the one before gave no supported
            // kind: the extension attribute, the "name" attribute, and the last part of the
            // download address.
            if (! info.valid)
                info.setFromFileName (reply->getStringAttribute ("name"));

            if (! info.valid)
                info.setFromFileName (downloadUrl.fromLastOccurrenceOf ("/", false, false));

            startIfValid (info);
        }
    }

    progress = 1.0f;
    return jobHasFinished;
}

//==============================================================================
BazaarDownloadTask::BazaarDownloadTask (const MarketplaceDownloadInfo& i)
    : ThreadPoolJobWithProgress (::getJobName (i)), info (i)
{
}

BazaarDownloadTask::~BazaarDownloadTask() = default;

void BazaarDownloadTask::reportTransferFailure()
{
    // Set for a stop by the user as well; only the pop-up is held back in that case.
    transferFailed = true;

    // A stop asked for by the user is no failure to report.
    if (! shouldExit())
        MarketplaceDownloads::getNotifier().showPopup (info.displayName, TRANS("The download failed. Please try again."));
}

juce::ThreadPoolJob::JobStatus BazaarDownloadTask::runJob()
{
    if (info.url.isEmpty())
        return jobHasFinished;

    // The pool calls runJob again for as long as it returns jobNeedsRunningAgain, so the streams
    // live in members and this part runs only the first time. The flag is set before the attempt,
    // so a failed opening is not repeated.
    if (! opened)
    {
        opened = true;
        ignoreBrokenConnectionSignals();
        input = info.url.createInputStream (juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                                              .withConnectionTimeoutMs (MarketplaceDownloads::getTimeoutMs())
                                              .withNumRedirectsToFollow (5)
                                              .withStatusCode (&statusCode)
                                              .withProgressCallback ([this] (int, int) { return ! shouldExit(); }));
        progress = 0.1f;

        // An error page is not the item.
        if (input != nullptr && (statusCode < 200 || statusCode >= 300))
            input.reset();

        if (input != nullptr)
            output = createOutputStream();

        if (input == nullptr || output == nullptr)
        {
            reportTransferFailure();
            // This must follow the report: with the exit flag already set, reportTransferFailure
            // would take the failure for a user's stop and show nothing.
            signalJobShouldExit();
            return jobHasFinished;
        }
    }

    if (! input->isExhausted() && ! shouldExit())
    {
        const auto before = output->getPosition();
        // Each run copies at most 64 KB, which lets the pool turn to other jobs and the exit flag
        // be seen between blocks.
        const auto copied = output->writeFromInputStream (*input, 65536);
        const auto written = output->getPosition();

        // A read that gives nothing before the end is a dropped or silent connection; a
        // body longer than announced is not the file the marketplace described.
        const auto totalLength = input->getTotalLength();

        // With an info.size of 1000, a position of 1000 passes and 1001 fails. A size of 0 or a
        // total length of -1 means unknown and turns that comparison off.
        if ((copied <= 0 && written == before && ! input->isExhausted())
             || (info.size > 0 && written > info.size)
             || (totalLength >= 0 && written > totalLength))
        {
            reportTransferFailure();
            return jobHasFinished;
        }

        if (info.size >= 1)
        {
            // Squeezes the share written into the middle of the bar. Half the bytes give f = 0.5
            // and a progress of 0.5; all of them give f = 0.95 and 0.86, leaving room for the
            // installation.
            const auto f = (float) written / (float) info.size * 0.9f + 0.05f;
            progress = 0.8f * f + 0.1f;
        }
        else
        {
            progress = 0.1f;
        }

        return jobNeedsRunningAgain;
    }

    // The copying also ends when the job is told to stop. Such a partial download is neither
    // reported nor installed.
    if (shouldExit())
        return jobHasFinished;

    // A connection that ended before the announced length, or gave nothing, is a failed
    // download.
    const auto expected = input->getTotalLength();

    if ((expected >= 0 && output->getPosition() != expected) || output->getPosition() == 0)
    {
        reportTransferFailure();
        return jobHasFinished;
    }

    progress = 0.95f;
    // The file stream buffers its writes, so the last bytes may reach the disk only now. The
    // status is read after the flush to catch an error there, and before the reset that deletes
    // the stream.
    output->flush();
    const auto writeFailed = [this]
    {
        if (auto* file = dynamic_cast<juce::FileOutputStream*> (output.get()))
            return file->getStatus().failed();

        return false;
    }();

    // The output is closed before downloadFinished, which renames and hashes the file. For a
    // download held in memory, deleting the stream also trims the block to the bytes really
    // written.
    output.reset();
    input.reset();

    if (writeFailed)
    {
        reportTransferFailure();
        return jobHasFinished;
    }

    downloadFinished();
    progress = 1.0f;
    return jobHasFinished;
}

//==============================================================================
GenericDownloadTask::GenericDownloadTask (const MarketplaceDownloadInfo& i)
    : BazaarDownloadTask (i),
      kind (i.assetType == "presetPack" ? MarketplaceAssetKind::presetPack : getMarketplaceAssetKind (i.extension))
{
    // No folder, as for presets, leaves target null, and that alone makes createOutputStream
    // collect the download in memory.
    const auto folder = getTargetFolder (kind);

    if (folder.getFullPathName().isNotEmpty())
    {
        // The names come from the server: made legal, they can only name a child.
        const auto extension = info.extension.startsWithChar ('.') ? info.extension : "." + info.extension;
        auto stem = juce::File::createLegalFileName (info.filename);

        // An empty filename with the extension "zip" is thus stored as "download.zip".
        if (stem.isEmpty() || stem == "." || stem == "..")
            stem = "download";

        folder.createDirectory();
        // An existing file is not replaced, as a number is added to the new name instead. The
        // bytes go to a temporary file beside the target, so the final name appears only when the
        // transfer is complete.
        target = std::make_unique<juce::TemporaryFile> (folder.getNonexistentChildFile (stem, juce::File::createLegalFileName (extension), true));
    }

    MarketplaceDownloads::getNotifier().showPopup (TRANS("Marketplace Download Started"), info.displayName);
}

GenericDownloadTask::~GenericDownloadTask()
{
    // These are the kinds that getTargetFolder sends to the temporary folder, and the two lists
    // must stay in step. Loops and preset packs are missing here because their target is the copy
    // the user keeps.
    if ((kind == MarketplaceAssetKind::zip || kind == MarketplaceAssetKind::plugin
          || kind == MarketplaceAssetKind::pluginInstaller || kind == MarketplaceAssetKind::archive) && target != nullptr)
        target->getTargetFile().deleteRecursively();
}

juce::File GenericDownloadTask::getTargetFolder (MarketplaceAssetKind kind)
{
    switch (kind)
    {
        // Code is fetched into the temporary folder: only a verified copy reaches the
        // folder that the plug-in scan reads.
        // A project archive is fetched there too: what is kept is the project it unpacks to.
        case MarketplaceAssetKind::zip:
        case MarketplaceAssetKind::plugin:
        case MarketplaceAssetKind::pluginInstaller:
        case MarketplaceAssetKind::archive:         return juce::File::getSpecialLocation (juce::File::tempDirectory);
        case MarketplaceAssetKind::audioFile:       return LoopSettingsPanel::getUserLoopFolder (true);
        case MarketplaceAssetKind::presetPack:      return getUserDownloadsFolder();
        case MarketplaceAssetKind::preset:
        case MarketplaceAssetKind::unsupported:     break;
    }

    return {};
}

std::unique_ptr<juce::OutputStream> GenericDownloadTask::createOutputStream()
{
    if (target != nullptr)
    {
        // Writes to the temporary file, not to the target; downloadFinished moves it into place.
        auto out = std::make_unique<juce::FileOutputStream> (target->getFile(), 16384);

        if (! out->openedOk())
            return {};

        return out;
    }

    // The stream writes into the member block, which outlives it. False makes it start from the
    // beginning and not append.
    return std::make_unique<juce::MemoryOutputStream> (memory, false);
}

bool GenericDownloadTask::verifyChecksum (const juce::File& file, const juce::MemoryBlock* bytes) const
{
    // A missing checksum counts as not verified, so a direct link, which carries none, yields
    // false here.
    if (info.sha256.isEmpty())
        return false;

    const auto digest = bytes != nullptr ? juce::SHA256 (*bytes).toHexString() : juce::SHA256 (file).toHexString();
    return digest == info.sha256;
}

void GenericDownloadTask::downloadFinished()
{
    juce::File file;
    const juce::MemoryBlock* bytes = nullptr;

    // At most one of file and bytes is set: file after the move to the target succeeded, bytes for
    // a download in memory. With neither, nothing is installed and the error below is shown.
    if (target != nullptr && target->getFile().existsAsFile() && target->overwriteTargetFileWithTemporary())
        file = target->getTargetFile();
    else if (target == nullptr && memory.getSize() > 0)
        bytes = &memory;

    // A failed check does not end the method. The result is handed to installMarketplaceAsset
    // along with the data.
    const auto verified = (file.existsAsFile() || bytes != nullptr) && verifyChecksum (file, bytes);

    if (file.getFullPathName().isNotEmpty() || bytes != nullptr)
        installMarketplaceAsset (result, kind, file, bytes, this, verified, installed);
    else
        result.error = TRANS("Failed to copy Marketplace download to downloads folder");

    auto error = result.error;

    // A zip from which nothing was installed is kept as it is in the Downloads folder. Success
    // there clears the installer's error, and the item's kind, unsupported, is what later leads to
    // the offer to show the folder.
    if (installed.isEmpty() && kind == MarketplaceAssetKind::zip)
    {
        const auto downloads = getUserDownloadsFolder();
        const auto copy = file.getParentDirectory().getFullPathName().equalsIgnoreCase (downloads.getFullPathName())
                            ? file : copyDownloadIntoFolder (downloads, file, bytes);

        if (copy.getFullPathName().isEmpty() || ! copy.existsAsFile())
        {
            error = TRANS("Failed to copy Marketplace download to downloads folder");
        }
        else
        {
            error = {};
            installed.add ({ copy.getFileName(), TRANS("Can now be found in your downloads folder"),
                             copy.getFullPathName(), MarketplaceAssetKind::unsupported });
        }

        if (file != copy)
            file.deleteFile();
    }

    auto& notifier = MarketplaceDownloads::getNotifier();

    // An error ends with the pop-up alone; the records at the end are written only for a download
    // without one.
    if (error.isNotEmpty())
    {
        notifier.showPopup (info.displayName, error);
        return;
    }

    const auto wording = getLibraryWording (kind);
    const auto isDownloadsFolderKind = [] (MarketplaceAssetKind k)
    {
        return k == MarketplaceAssetKind::zip || k == MarketplaceAssetKind::presetPack || k == MarketplaceAssetKind::unsupported;
    };

    // The test for an empty list is needed because all_of is true for an empty range, and the
    // first item is read below. A zip that yielded even one loop or plug-in gets the ordinary
    // pop-up.
    const bool offerDownload = (kind == MarketplaceAssetKind::zip || kind == MarketplaceAssetKind::presetPack)
                                 && ! installed.isEmpty()
                                 && std::all_of (installed.begin(), installed.end(),
                                                 [&] (const MarketplaceInstalledItem& item) { return isDownloadsFolderKind (item.kind); });

    if (offerDownload)
    {
        const juce::File first (installed.getReference (0).path);
        bool show = false;

        // The box belongs on the message thread while this job waits for the answer, which is why
        // the lambda may capture local variables by reference.
        quorvelle_engine::callBlocking ([&]
        {
            show = UIInteraction::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, TRANS("Marketplace Item Downloaded"),
                                                   TRANS("The following item has been downloaded to your Downloads folder. Unzip the download for installation instructions.")
                                                     + "\r\n\r\n" + first.getFullPathName(),
                                                   TRANS("Show Download"), TRANS("Close"));
        });

        if (show)
            Launcher::showFolderOf (first);
    }
    else
    {
        // XYYX holds the name's place, so a translation can put it anywhere in the sentence. For
        // an audio item called Drums the text ends with "Drums" in quotes, followed by the loop
        // library wording.
        const auto text = wording.isEmpty()
                            ? TRANS("Download Complete") + "\n" + TRANS("All assests imported")
                            : TRANS("Download Complete") + "\n" + TRANS("You can now find XYYX in your").replace ("XYYX", info.displayName.quoted())
                                + " " + wording;
        notifier.showPopup (info.displayName, text);
    }

    // One download can yield several records, one per installed item. An item of unsupported kind
    // is stored with an empty type text.
    for (auto& item : installed)
        notifier.addRecord (item.name, item.message, getMarketplaceAssetTypeText (item.kind), item.path);
}
