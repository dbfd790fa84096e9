// Downloading a marketplace item: asking the download-info service what it is, fetching
// it into the folder of its kind, installing it and telling the user.
#pragma once

#include "MarketplaceInstall.h"

#include <quorvelle_engine/utilities/quorvelle_ThreadPoolJobWithProgress.h>

/** The description of one download. */
struct MarketplaceDownloadInfo
{
    bool valid = false;
    juce::URL url;
    juce::String displayName, filename, extension, description, assetType;
    juce::int64 size = 0;

    /** The SHA-256 of the file as the download-info service gave it (hex), or empty. */
    juce::String sha256;

    /** Takes the names from a file name N: the display name N, the stem before its last
        "." and the extension after it; nothing changes when either is empty.
    */
    void setFromFileName (const juce::String& name);
};

namespace MarketplaceDownloads
{
    /** The path of the download-info service below the web interface's address. */
    constexpr const char* downloadInfoPath = "/api/marketplace-download-info.php";

    /** The application properties that hold the marketplace's API key and how long a
        marketplace connection may stay silent; the account's e-mail is the user
        setting "marketplaceEmail".
    */
    constexpr const char* apiKeyProperty = "marketplaceApiKey";
    constexpr const char* timeoutProperty = "marketplaceTimeoutMs";
    constexpr int defaultTimeoutMs = 30000;
    int getTimeoutMs();

    /** The largest download-info reply read; a longer one is refused. */
    constexpr int maxReplyBytes = 1 << 20;

    /** True when a link is the file itself: it ends with ".zip" or matches "*.pkg;*.mpkg;"
        (case-sensitive).
    */
    bool isDirectFileLink (const juce::String& url);

    /** The request to the download-info service for a page. It is a POST: the account's
        e-mail and the API key travel in the body, never in the address.
    */
    juce::URL createDownloadInfoRequest (const juce::String& pageURL);

    /** What shows the user a download's pop-up notes and stores the records of what was
        installed. The default shows the notes as bubbles; the notification centre takes
        the records once it is there. Any thread.
    */
    struct Notifier
    {
        virtual ~Notifier() = default;
        virtual void showPopup (const juce::String& name, const juce::String& description) = 0;
        virtual void addRecord (const juce::String& name, const juce::String& description,
                                const juce::String& typeText, const juce::String& file) = 0;
    };

    Notifier& getNotifier();
    void setNotifier (Notifier*);   // null: back to the default

    /** Registers the job with the background-job manager and starts it on its pool,
        which deletes it when it has finished.
    */
    void startJob (quorvelle_engine::ThreadPoolJobWithProgress*);
}

//==============================================================================
/** Asks what a clicked marketplace link is and starts its download. */
class FetchDownloadInfoTask  : public quorvelle_engine::ThreadPoolJobWithProgress
{
public:
    explicit FetchDownloadInfoTask (const juce::String& pageURL);

    JobStatus runJob() override;
    float getCurrentTaskProgress() override     { return progress.load(); }
    bool canCancel() override                   { return true; }

    /** Reads the reply text, at most maxReplyBytes (null for a longer one, a failed
        connection or text that is not XML).
    */
    std::unique_ptr<juce::XmlElement> loadReply (const juce::URL&);

    const juce::String pageURL;
    std::atomic<float> progress { 0.0f };

private:
    /** Starts the download of an item found valid; for any other, a box says it cannot be downloaded. */
    void startIfValid (const MarketplaceDownloadInfo&);
    JUCE_DECLARE_NON_COPYABLE (FetchDownloadInfoTask)
};

//==============================================================================
/** A download that moves at most 65536 bytes per run, so that the pool can interleave
    jobs and notice a stop between blocks.
*/
class BazaarDownloadTask  : public quorvelle_engine::ThreadPoolJobWithProgress
{
public:
    explicit BazaarDownloadTask (const MarketplaceDownloadInfo&);
    ~BazaarDownloadTask() override;

    JobStatus runJob() override;
    float getCurrentTaskProgress() override     { return progress.load(); }
    bool canCancel() override                   { return true; }

    virtual std::unique_ptr<juce::OutputStream> createOutputStream() = 0;
    virtual void downloadFinished() = 0;

    const MarketplaceDownloadInfo info;
    std::atomic<float> progress { 0.0f };

    /** Set when the transfer failed: an error status, a dropped connection, nothing, or
        more bytes than announced.
    */
    bool transferFailed = false;

protected:
    std::unique_ptr<juce::InputStream> input;
    std::unique_ptr<juce::OutputStream> output;

private:
    void reportTransferFailure();

    bool opened = false;
    int statusCode = 0;
    JUCE_DECLARE_NON_COPYABLE (BazaarDownloadTask)
};

//==============================================================================
/** Downloads into the folder of the item's kind and installs it. */
class GenericDownloadTask  : public BazaarDownloadTask
{
public:
    explicit GenericDownloadTask (const MarketplaceDownloadInfo&);
    ~GenericDownloadTask() override;

    std::unique_ptr<juce::OutputStream> createOutputStream() override;
    void downloadFinished() override;

    /** The folder a kind downloads into (none for kinds held in memory). */
    static juce::File getTargetFolder (MarketplaceAssetKind);

    const MarketplaceAssetKind kind;
    std::unique_ptr<juce::TemporaryFile> target;
    juce::MemoryBlock memory;

    /** What the installation reported, kept for whoever looks after the job. */
    MarketplaceInstallResult result;
    juce::Array<MarketplaceInstalledItem> installed;

private:
    bool verifyChecksum (const juce::File&, const juce::MemoryBlock*) const;
    JUCE_DECLARE_NON_COPYABLE (GenericDownloadTask)
};
