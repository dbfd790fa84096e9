#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>
#include <quorvelle_engine/utilities/quorvelle_ThreadPoolJobWithProgress.h>
#include <atomic>

namespace quorvelle_engine
{

/** The process-wide manager of background jobs.

    It keeps a record of each registered job (for the progress display), runs jobs on
    a pool of 8 threads, polls the jobs' progress every 40 ms while any are listed and
    tells its listeners (change listeners) whenever the jobs change; the change message
    is sent from an asynchronous update, so it may be triggered from any thread.

    Starting a job: set the job's `manager`, call addJob, trigger the update again and
    add the job to getThreadPool(), saying whether the pool deletes it when finished.
*/
class BackgroundJobManager  : public juce::ChangeBroadcaster,
                              public juce::AsyncUpdater,
                              public juce::DeletedAtShutdown,
                              private juce::Timer
{
public:
    BackgroundJobManager();
    ~BackgroundJobManager() override;

    JUCE_DECLARE_SINGLETON (BackgroundJobManager, false)

    /** The listeners of the manager are plain change listeners. */
    using Listener = juce::ChangeListener;

    struct JobRecord
    {
        ThreadPoolJobWithProgress* job = nullptr;
        juce::String name;
        float progress = 0.0f;
        int jobId = -1;          // 24-bit running id
        bool canCancel = false;
    };

    static constexpr int numThreads = 8;
    static constexpr int progressTimerIntervalMs = 40;

    /** Registers the job: appends its record under the lock, triggers the update and,
        unless the application is quitting, starts the progress timer. Any thread.
        The job's `manager` is set to this manager when the caller has not set it.
    */
    void addJob (ThreadPoolJobWithProgress* job);

    /** Removes every record of the job (from the last to the first) and triggers the
        update. Called from the job's destructor, on any thread.
    */
    void removeRecordsFor (ThreadPoolJobWithProgress& job);

    /** The lock that guards the records. */
    juce::CriticalSection& getLock() noexcept      { return lock; }

    /** The records; read them holding getLock(). */
    const juce::OwnedArray<JobRecord>& getJobRecords() const noexcept   { return records; }

    /** A copy of the record at the index (under the lock); an index beyond the list
        gives an empty record with id -1.
    */
    JobRecord getJobRecord (int index) const;

    int getNumJobs() const;

    /** The mean of the records' last progress values, 0 when there are none. */
    float getOverallProgress() const;

    juce::ThreadPool& getThreadPool() noexcept     { return pool; }

    /** Once set, addJob no longer starts the progress timer (the application is
        shutting down). */
    void setApplicationIsQuitting (bool isQuitting);
    bool isApplicationQuitting() const noexcept    { return quitting.load(); }

    /** The shutdown drain: marks the application as quitting, stops the timer and
        removes all jobs of the pool, asking running ones to stop and waiting up to
        the first time-out, then once more up to the second. True when the pool ended
        up empty.
    */
    bool removeAllJobsForShutdown (int firstTimeoutMs = 30000, int secondTimeoutMs = 5000);

    /** Sends the change message to the listeners (message thread). */
    void handleAsyncUpdate() override;

private:
    juce::CriticalSection lock;
    juce::OwnedArray<JobRecord> records;
    int nextJobId = 1;
    std::atomic<bool> quitting { false };
    juce::ThreadPool pool;   // last: its jobs' destructors still reach the records

    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE (BackgroundJobManager)
};

} // namespace quorvelle_engine
