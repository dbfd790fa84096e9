#pragma once

#include "quorvelle_AudioFileCache.h"
#include "quorvelle_AudioProxyGenerator.h"

namespace quorvelle_engine
{

/** The process-wide owner of everything that is cached about audio files: the files'
    information records and the reader cache. Its other job is change watching: when a
    file is rewritten, replaced or deleted, its cached information is refreshed and the
    readers that still map the old contents are released.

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

    /** Releases the file's readers in the reader cache; call before the file is written,
        replaced or deleted.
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

    AudioFileCache cache;

    /** The background renders of files that clips play in place of their source. */
    AudioProxyGenerator proxyGenerator;

private:
    AudioFileManager();

    struct KnownFile
    {
        AudioFile file;
        AudioFileInfo info;
    };

    std::unordered_map<juce::int64, std::unique_ptr<KnownFile>> knownFiles;
    juce::CriticalSection knownFilesLock;
    juce::Array<AudioFile> filesToCheck;

    bool hasFileChanged (KnownFile&);
    void notifyFileChanged (const AudioFile&);
    void handleAsyncUpdate() override;

    JUCE_DECLARE_NON_COPYABLE (AudioFileManager)
};

} // namespace quorvelle_engine
