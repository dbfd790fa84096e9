#include <quorvelle_engine/utilities/quorvelle_BackgroundJobManager.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

namespace quorvelle_engine
{

JUCE_IMPLEMENT_SINGLETON (BackgroundJobManager)

BackgroundJobManager::BackgroundJobManager()
    : pool (numThreads)
{
}

BackgroundJobManager::~BackgroundJobManager()
{
    CRASH_TRACER;
    stopTimer();
    removeAllJobsForShutdown();

    // Jobs that outlive the manager (owned elsewhere) must not reach back into it.
    {
        const juce::ScopedLock sl (lock);

        for (auto* r : records)
            if (r->job != nullptr && r->job->manager == this)
                r->job->manager = nullptr;

        records.clear();
    }

    cancelPendingUpdate();
    clearSingletonInstance();
}

void BackgroundJobManager::addJob (ThreadPoolJobWithProgress* job)
{
    CRASH_TRACER;

    if (job == nullptr)
        return;

    {
        const juce::ScopedLock sl (lock);

        // Without the pointer the job's destructor could not take its record off the
        // list, and the timer would go on polling a deleted job.
        if (job->manager == nullptr)
            job->manager = this;

        auto* r = new JobRecord();
        r->job = job;
        r->name = job->getJobName();
        r->progress = job->getCurrentTaskProgress();
        r->jobId = nextJobId;
        r->canCancel = job->canCancel();
        records.add (r);

        nextJobId = (nextJobId + 1) & 0xffffff;
    }

    triggerAsyncUpdate();

    if (! quitting.load())
        startTimer (progressTimerIntervalMs);
}

void BackgroundJobManager::removeRecordsFor (ThreadPoolJobWithProgress& job)
{
    const juce::ScopedLock sl (lock);

    for (int i = records.size(); --i >= 0;)
        if (records.getUnchecked (i)->job == &job)
            records.remove (i);

    triggerAsyncUpdate();
}

BackgroundJobManager::JobRecord BackgroundJobManager::getJobRecord (int index) const
{
    const juce::ScopedLock sl (lock);

    if (auto* r = records[index])
        return *r;

    return {};
}

int BackgroundJobManager::getNumJobs() const
{
    const juce::ScopedLock sl (lock);
    return records.size();
}

float BackgroundJobManager::getOverallProgress() const
{
    const juce::ScopedLock sl (lock);

    if (records.isEmpty())
        return 0.0f;

    float total = 0.0f;

    for (auto* r : records)
        total += juce::jlimit (0.0f, 1.0f, r->progress);

    return total / (float) records.size();
}

void BackgroundJobManager::setApplicationIsQuitting (bool isQuitting)
{
    quitting.store (isQuitting);
}

bool BackgroundJobManager::removeAllJobsForShutdown (int firstTimeoutMs, int secondTimeoutMs)
{
    CRASH_TRACER;
    setApplicationIsQuitting (true);
    stopTimer();

    if (pool.removeAllJobs (true, firstTimeoutMs))
        return true;

    return pool.removeAllJobs (true, secondTimeoutMs);
}

void BackgroundJobManager::timerCallback()
{
    CRASH_TRACER;

    {
        const juce::ScopedLock sl (lock);

        for (auto* r : records)
        {
            // Poll only jobs that the pool still holds: once the pool lets go of a job
            // it may be deleted at any moment, so its last value is kept instead.
            if (pool.contains (r->job))
                r->progress = r->job->getCurrentTaskProgress();
        }

        if (records.isEmpty())
            stopTimer();
    }

    triggerAsyncUpdate();
}

void BackgroundJobManager::handleAsyncUpdate()
{
    sendSynchronousChangeMessage();
}

} // namespace quorvelle_engine
