#pragma once

#include "quorvelle_AudioFileCache.h"
#include "quorvelle_AudioProxyGenerator.h"

namespace quorvelle_engine
{

class QuorvelleThumbnailCache;
class SmartThumbnail;

/** The process-wide owner of everything that is cached about audio files: the files'
    information records, the reader cache, the proxy-file generator, the thumbnail cache
    and the list of live thumbnails. Its other job is change watching: when a file is
    rewritten, replaced or deleted, its cached information is refreshed, the readers that
    still map the old contents are released and the file's thumbnails reload.

    Created on first use, deleted at shutdown with the other DeletedAtShutdown objects.
*/
class AudioFileManager  : public juce::DeletedAtShutdown,
                          private juce::AsyncUpdater
{
public:
    /** The manager, made on the first call; null while it is being constructed. */
    static AudioFileManager* getInstance();

    /** The manager, or null when it has not been made (or is gone). */
    static AudioFileManager* getInstanceWithoutCreating() noexcept;

    ~AudioFileManager() override;

    /** The cached information of a file; its first call reads the file (under the lock). */
    AudioFileInfo getInfo (const AudioFile&);

    /** Queues a change check of the file (each hash at most once), run later on the
        message thread, one file per callback, the most recently queued first.
    */
    void checkFileForChangesAsync (const AudioFile&);

    /** Checks one known file now; true when it had changed. A file nobody asked about is
        left alone.
    */
    bool checkFileForChanges (const AudioFile&);

    /** Checks every known file now. */
    void checkFilesForChanges();

    /** Re-reads a known file's information now, whatever its modification time says. */
    void forceFileUpdate (const AudioFile&);

    /** Releases the file's readers in the reader cache and blanks its thumbnails, which
        reload 400 ms later; call before the file is written, replaced or deleted. Any
        thread: the thumbnails are reached on the message thread.
    */
    void releaseFile (const AudioFile&);

    /** The same for every file at once. */
    void releaseAllFiles();

    /** After a background job finished the file: optionally re-reads its information,
        then lets the cache map it again at once.
    */
    void validateFile (const AudioFile&, bool reReadInfo);

    /** The number of files queued for a change check. */
    int getNumFilesToCheck() const;

    /** The background renders of files that clips play in place of their source
        (proxies, comps): one job per file.
    */
    AudioProxyGenerator proxyGenerator;

    AudioFileCache cache;

    /** Thumbnail data in memory (50 thumbnails) and in files; its thread reads levels. */
    std::unique_ptr<QuorvelleThumbnailCache> thumbnailCache;

    /** Every live SmartThumbnail (not owned); message thread only. */
    juce::Array<SmartThumbnail*> activeThumbnails;

private:
    AudioFileManager();

    struct KnownFile
    {
        AudioFile file;
        AudioFileInfo info;

        /** The file's modification time to the nanosecond and its size, taken just before
            the information was read: the record's own time has whole seconds only, so a
            file rewritten within the second is told by these (the size also where the
            file system keeps coarse times).
        */
        juce::int64 modificationTimeNs = 0, size = -1;
    };

    std::unordered_map<juce::int64, std::unique_ptr<KnownFile>> knownFiles;
    juce::CriticalSection knownFilesLock;
    juce::Array<AudioFile> filesToCheck;

    bool hasFileChanged (KnownFile&);
    void notifyFileChanged (const AudioFile&);
    void releaseThumbnails (juce::int64 hash, bool allFiles);
    void handleAsyncUpdate() override;

    JUCE_DECLARE_NON_COPYABLE (AudioFileManager)
};

} // namespace quorvelle_engine
