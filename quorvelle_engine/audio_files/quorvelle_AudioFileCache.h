#pragma once

#include "quorvelle_AudioFile.h"

namespace quorvelle_engine
{

/** The process-wide cache through which playback, rendering and the sampler read audio
    files. Owned by the AudioFileManager.

    Files that can be memory-mapped (WAV, AIFF and the float format) are mapped whole by
    the "CacheMapper" thread; the "CacheRefresher" thread keeps the pages near every play
    position resident by touching them ahead of time; readers only copy from the map and
    give up after a caller-chosen timeout rather than block. Other formats are read ahead
    by a buffering reader on the "Preview Buffer" thread. A file is dropped once no reader
    of it is held any more and it has not been read for two seconds.

    Lock order: filesLock, then an entry's readersLock or mappingLock, then its
    mappedReadersLock. The real-time read path only tries the last, for reading.
*/
class AudioFileCache
{
public:
    AudioFileCache();
    ~AudioFileCache();

    class FileEntry;
    class Reader;
    using ReaderPtr = juce::ReferenceCountedObjectPtr<Reader>;

    /** Clamps to 48000 ... 2880000; when it changes the value, restarts the threads,
        stores it in the application property "cacheSizeSamples" and unmaps every file.
    */
    void setCacheSizeSamples (juce::int64);
    juce::int64 getCacheSizeSamples() const noexcept        { return cacheSizeSamples; }

    static constexpr juce::int64 defaultCacheSizeSamples = 288000,
                                 minCacheSizeSamples = 48000,
                                 maxCacheSizeSamples = 2880000;

    /** A new reader of the file, or null when no registered format can read it. */
    ReaderPtr createReader (const AudioFile&);

    /** Unmaps every entry; the mapper maps them again on its next pass. */
    void releaseAllFiles();

    /** Unmaps every entry of this file; call before the file is written, replaced or deleted. */
    void releaseFile (const AudioFile&);

    /** Clears the map-failed state of the file's entries, so they are mapped again at once. */
    void clearMapFailures (const AudioFile&);

    /** Marks a file that a render writes where it lies, from before it starts until it
        has finished: while marked, the file is not mapped (what is there may be a part of
        it) and its readers wait as for a file that is not there yet. Marks of one file
        nest. Any thread.
    */
    void beginWritingFile (const AudioFile&);

    /** Takes one mark of beginWritingFile off; the file is mapped when next wanted. */
    void endWritingFile (const AudioFile&);

    /** Whether the file is marked as being written. */
    bool isFileBeingWritten (const AudioFile&) const;

    /** While one lives on a thread, every read on that thread that waits for a file to be
        mapped gives up as soon as the job has been told to stop (the read then reports
        failure, as on a timeout), so that a stopped job is never held up by a wait. Made
        on the job's own thread, around its work; they nest.
    */
    class ScopedWaitsEndWithJob
    {
    public:
        explicit ScopedWaitsEndWithJob (const juce::ThreadPoolJob&) noexcept;
        ~ScopedWaitsEndWithJob() noexcept;

        /** True when a job set on this thread was told to stop: its reads give up, and
            long work on the thread that is no job itself (a step of a job) ends too.
        */
        static bool jobShouldStop() noexcept;

    private:
        const juce::ThreadPoolJob* const previous;
        JUCE_DECLARE_NON_COPYABLE (ScopedWaitsEndWithJob)
    };

    /** Stops and deletes the mapper and refresher threads. */
    void stopThreads();

    /** Drops readers nobody holds, then entries without readers. The caller holds
        filesLock for writing, or no other thread runs.
    */
    void dropUnusedReadersAndFiles();

    /** Drops readers nobody holds, then entries without readers that were not read for
        2000 ms. Run by the mapper every 2 seconds.
    */
    void purgeOldFiles();

    /** The number of entries (mappable files) the cache holds. */
    int getNumFileEntries() const;

    /** Whether the file has an entry whose whole file is mapped. */
    bool isFileMapped (const AudioFile&) const;

    /** Set when a read fails; the CPU meter reads and clears it. */
    std::atomic<bool> readFailed { false };

    /** The frames ahead of a play position that the refresher keeps resident. */
    static constexpr juce::int64 refreshWindowFrames = 53248;

    /** How often the refresher touches the whole window ahead of a position that it has
        touched before; in between it touches only the frames that came into the window
        since, so that a pass costs little while the positions move on by a block or two.
    */
    static constexpr juce::uint32 wholeWindowRefreshMs = 100;

    /** Smoothed duration of one refresher pass in seconds. */
    std::atomic<double> averageRefreshSeconds { 0.0 };

    static constexpr juce::uint32 purgeAfterMs = 2000;

private:
    class MapperThread;
    class RefresherThread;
    friend class FileEntry;
    friend class Reader;

    juce::int64 cacheSizeSamples = 0;
    juce::OwnedArray<FileEntry> files;
    int nextFileToMap = 0;
    juce::ReadWriteLock filesLock;
    /** Wakes the mapper early: a file may want mapping. */
    juce::WaitableEvent mapWanted;

    std::unique_ptr<MapperThread> mapperThread;
    std::unique_ptr<RefresherThread> refresherThread;
    juce::TimeSliceThread previewBufferThread { "Preview Buffer" };
    juce::CriticalSection previewThreadLock;

    juce::CriticalSection writingLock;
    std::map<juce::int64, int> filesBeingWritten;   // hash -> marks

    FileEntry* findEntry (juce::int64 hash) const;
    void releaseAllFilesWithoutLock();
    void removeUnusedReaders();
    /** Maps the entries that want a map; true while one that a reader holds still has none. */
    bool runMapperCycle();
    void runRefresherPass();

    JUCE_DECLARE_NON_COPYABLE (AudioFileCache)
};

//==============================================================================
/** A read handle on one file of the cache.

    The caller sets readPosition (and a loop through setLoopRange, or loopStart and
    loopLength directly) and calls readSamples; readPosition advances as frames are read.
    With a loop (loopLength 2 or more) reads wrap inside [loopStart, loopStart + loopLength).
*/
class AudioFileCache::Reader  : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<Reader>;

    ~Reader() override;

    /** Reads numSamples frames from readPosition into the buffer at startOffset: the
        file's first channel to the left side and its second to the right (a mono file, or
        a single side asked for, fills both sides of a stereo buffer). A non-mapped file or
        a map being replaced is retried until the timeout in milliseconds has passed (0:
        one attempt; negative: map it on this thread if needed). What could not be read is
        silence. True when every frame was delivered.

        Never allocates, never reads a file and never waits on a lock that the cache's own
        threads hold: safe on the audio thread.
    */
    bool readSamples (int numSamples, juce::AudioBuffer<float>& buffer, int startOffset,
                      bool useLeft, bool useRight, int timeoutMs);

    /** Sets the loop and moves the read position to its start (to 0 for an empty range). */
    void setLoopRange (juce::Range<juce::int64>);

    /** Sets the loop from a range in seconds of the source at its sample rate; an empty
        range, or a source whose rate is unknown, leaves the loop as it is.
    */
    void setLoopRangeInSeconds (juce::Range<double>);

    /** The read position that plays a source sample: the sample itself without a loop,
        else the sample wrapped into [loopStart, loopStart + loopLength).
    */
    juce::int64 positionInLoop (juce::int64 sourceSample) const noexcept;

    /** The source's sample rate; 0 while it is unknown or the file is unreadable. */
    double getSampleRate() const noexcept;
    int getNumChannels() const noexcept;
    juce::int64 getLengthInSamples() const noexcept;

    /** Whether the frames read may hold -0: only a file of floating-point samples (or one
        not known yet) stores it; integer samples, and the silence outside the file, are
        read as +0.
    */
    bool mayReadNegativeZero() const noexcept;

    /** Whether an offline render reads through this reader. The refresher keeps no pages
        resident ahead of such a reader: the render reads as fast as it can and waits for
        what is not mapped in yet, so touching the pages just before it reads them only
        costs time. A reader starts out as one that plays in real time. Any thread.
    */
    void setReadingOffline (bool offline) noexcept      { readingOffline.store (offline, std::memory_order_relaxed); }
    bool isReadingOffline() const noexcept              { return readingOffline.load (std::memory_order_relaxed); }

    std::atomic<juce::int64> readPosition { 0 };
    std::atomic<juce::int64> loopStart { 0 };
    std::atomic<juce::int64> loopLength { 0 };

private:
    friend class AudioFileCache;
    Reader (AudioFileCache&, FileEntry*, std::unique_ptr<juce::BufferingAudioReader>);

    bool readChunk (juce::int64 start, float* const* dest, int offset, int num, int timeoutMs);

    AudioFileCache& cache;
    std::atomic<FileEntry*> entry;
    std::unique_ptr<juce::BufferingAudioReader> bufferedReader;
    juce::SpinLock loopLock;
    std::atomic<bool> readingOffline { false };

    /** What the refresher last touched ahead of one of this reader's positions (its read
        position, or its loop start), and when it last touched the whole window. Used by
        the refresher thread only.
    */
    struct TouchedWindow
    {
        juce::int64 start = -1, end = -1;
        juce::uint32 wholeWindowTime = 0;
        juce::uint32 mapNumber = 0;   // the entry's map it was touched in
    };

    TouchedWindow touchedAhead, touchedAtLoopStart;

    JUCE_DECLARE_NON_COPYABLE (Reader)
};

} // namespace quorvelle_engine
