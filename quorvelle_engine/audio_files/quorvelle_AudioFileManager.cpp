/*
 * Keeps one record per audio file hash, holding the file's info with the modification time and
 * size seen just before it was read, and tells thumbnails when that file changes. Checks come in
 * directly or through a queue that the async callback empties; a difference in time or size
 * re-reads the info, then releases the file from the cache and refreshes its thumbnails. Records
 * and queue share knownFilesLock, while the thumbnail list is walked on the message thread.
 */
#include "quorvelle_AudioFileManager.h"
#include "quorvelle_SmartThumbnail.h"
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_FileUtilities.h>

namespace quorvelle_engine
{

namespace
{
    std::atomic<AudioFileManager*> managerInstance { nullptr };
    std::atomic<bool> managerBeingCreated { false };

    juce::CriticalSection& managerCreationLock()
    {
        static juce::CriticalSection lock;
        return lock;
    }
}

AudioFileManager* AudioFileManager::getInstance()
{
    if (auto* m = managerInstance.load())
        return m;

    const juce::ScopedLock sl (managerCreationLock());

    if (auto* m = managerInstance.load())
        return m;

    // The lock is re-entrant, so a call made on this thread from inside the constructor gets this
    // far; it receives null instead of starting a second manager. Other threads wait at the lock
    // until the instance is set.
    if (managerBeingCreated)
        return nullptr;

    managerBeingCreated = true;
    auto* m = new AudioFileManager();
    managerInstance = m;
    managerBeingCreated = false;
    return m;
}

AudioFileManager* AudioFileManager::getInstanceWithoutCreating() noexcept
{
    return managerInstance.load();
}

AudioFileManager::AudioFileManager()
{
    CRASH_TRACER;
    knownFiles.reserve (101);
    thumbnailCache = std::make_unique<QuorvelleThumbnailCache>();
}

AudioFileManager::~AudioFileManager()
{
    CRASH_TRACER;
    cancelPendingUpdate();

    {
        // The pointer is cleared before the members go, so a thumbnail callback still queued finds
        // null and does nothing.
        const juce::ScopedLock sl (managerCreationLock());

        if (managerInstance.load() == this)
            managerInstance = nullptr;
    }

    {
        const juce::ScopedLock sl (knownFilesLock);
        knownFiles.clear();
    }

    activeThumbnails.clear();
    thumbnailCache.reset();
}

AudioFileInfo AudioFileManager::getInfo (const AudioFile& f)
{
    const juce::ScopedLock sl (knownFilesLock);

    // An unseen hash inserts a null entry here, which is what marks the file as needing its first
    // read.
    auto& entry = knownFiles[f.hash];

    if (entry == nullptr)
    {
        // Time and size first: a write during the read leaves them older than the file.
        const auto time = getModificationTimeNs (f.file);
        const auto size = f.file.getSize();
        entry.reset (new KnownFile { f, AudioFileInfo::readFrom (f), time, size });
    }
    else if (entry->info.sampleRate <= 0.0)
        hasFileChanged (*entry);   // a file that was missing or unreadable may be there now

    return entry->info;
}

// Call with knownFilesLock held, as it rewrites the record. Any difference counts, even an older
// time: the same size with a restored earlier timestamp still causes a re-read.
bool AudioFileManager::hasFileChanged (KnownFile& k)
{
    const auto time = getModificationTimeNs (k.file.file);
    const auto size = k.file.file.getSize();

    if (time == k.modificationTimeNs && size == k.size)
        return false;

    k.info = AudioFileInfo::readFrom (k.file);
    k.modificationTimeNs = time;
    k.size = size;
    return true;
}

void AudioFileManager::notifyFileChanged (const AudioFile& f)
{
    releaseFile (f);

    const auto hash = f.hash;
    // Captures the hash rather than the manager, which may be deleted before an async call runs;
    // the instance is looked up again then.
    auto tellThumbnails = [hash]
    {
        if (auto* afm = getInstanceWithoutCreating())
        {
            if (afm->thumbnailCache != nullptr)
                afm->thumbnailCache->removeThumb (hash);

            // Walks a copy because a callback may alter the list, and checks that each pointer is
            // still listed before dereferencing it.
            for (auto* t : juce::Array<SmartThumbnail*> (afm->activeThumbnails))
                if (afm->activeThumbnails.contains (t) && t->file.hash == hash)
                    t->audioFileChanged();
        }
    };

    if (juce::MessageManager::existsAndIsCurrentThread())
        tellThumbnails();
    else
        juce::MessageManager::callAsync (tellThumbnails);
}

// With allFiles set the hash is ignored. Off the message thread the release is only queued, so it
// may not have happened on return; without a message manager it is skipped.
void AudioFileManager::releaseThumbnails (juce::int64 hash, bool allFiles)
{
    auto release = [hash, allFiles]
    {
        if (auto* afm = getInstanceWithoutCreating())
            for (auto* t : juce::Array<SmartThumbnail*> (afm->activeThumbnails))
                if (afm->activeThumbnails.contains (t) && (allFiles || t->file.hash == hash))
                    t->releasedByManager();
    };

    // Writers release their files on render and recording threads; the thumbnails
    // belong to the message thread.
    if (juce::MessageManager::existsAndIsCurrentThread())
        release();
    else if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        juce::MessageManager::callAsync (release);
}

void AudioFileManager::checkFileForChangesAsync (const AudioFile& f)
{
    {
        const juce::ScopedLock sl (knownFilesLock);

        bool alreadyQueued = false;

        for (auto& queued : filesToCheck)
            if (queued.hash == f.hash)
                alreadyQueued = true;

        if (! alreadyQueued)
            filesToCheck.add (f);
    }

    triggerAsyncUpdate();
}

int AudioFileManager::getNumFilesToCheck() const
{
    const juce::ScopedLock sl (knownFilesLock);
    return filesToCheck.size();
}

// Handles one file per callback, newest first: with A, B and C queued, C is checked and another
// update is triggered for B, then A.
void AudioFileManager::handleAsyncUpdate()
{
    CRASH_TRACER;
    AudioFile f;

    {
        const juce::ScopedLock sl (knownFilesLock);

        if (filesToCheck.isEmpty())
            return;

        f = filesToCheck.getLast();
        filesToCheck.removeLast();

        if (! filesToCheck.isEmpty())
            triggerAsyncUpdate();
    }

    if (f.hash != 0)
        checkFileForChanges (f);
}

bool AudioFileManager::checkFileForChanges (const AudioFile& f)
{
    CRASH_TRACER;
    bool changed = false;

    {
        const juce::ScopedLock sl (knownFilesLock);
        auto it = knownFiles.find (f.hash);

        if (it == knownFiles.end())
            return false;

        changed = hasFileChanged (*it->second);
    }

    if (changed)
        notifyFileChanged (f);

    return changed;
}

// Changed files are collected under the lock and notified after it is released, so thumbnail
// callbacks don't run while this method holds it.
void AudioFileManager::checkFilesForChanges()
{
    CRASH_TRACER;
    juce::Array<AudioFile> changed;

    {
        const juce::ScopedLock sl (knownFilesLock);

        for (auto& [hash, k] : knownFiles)
            if (hasFileChanged (*k))
                changed.add (k->file);
    }

    for (auto& f : changed)
        notifyFileChanged (f);
}

// Re-reads without comparing time or size, but does nothing for a file that has no record yet.
void AudioFileManager::forceFileUpdate (const AudioFile& f)
{
    CRASH_TRACER;
    const juce::ScopedLock sl (knownFilesLock);
    auto it = knownFiles.find (f.hash);

    if (it == knownFiles.end())
        return;

    it->second->modificationTimeNs = getModificationTimeNs (f.file);
    it->second->size = f.file.getSize();
    it->second->info = AudioFileInfo::readFrom (f);
    notifyFileChanged (f);
}

void AudioFileManager::releaseFile (const AudioFile& f)
{
    CRASH_TRACER;
    cache.releaseFile (f);
    releaseThumbnails (f.hash, false);
}

void AudioFileManager::releaseAllFiles()
{
    CRASH_TRACER;
    cache.releaseAllFiles();
    releaseThumbnails (0, true);
}

void AudioFileManager::validateFile (const AudioFile& f, bool reReadInfo)
{
    CRASH_TRACER;

    if (reReadInfo)
    {
        // Makes sure a record exists, since forceFileUpdate would otherwise return early.
        getInfo (f);
        forceFileUpdate (f);
    }

    cache.clearMapFailures (f);
}

} // namespace quorvelle_engine
