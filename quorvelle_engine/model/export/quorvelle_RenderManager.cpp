// The register of render jobs and the life of one job: start, render, completion, deletion.
#include "quorvelle_RenderManager.h"
#include <quorvelle_engine/audio_files/quorvelle_AudioFileManager.h>
#include <quorvelle_engine/utilities/quorvelle_BackgroundJobManager.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

#include <utility>

namespace quorvelle_engine
{

namespace
{
    struct JobMessage  : public juce::Message
    {
        explicit JobMessage (int t) : type (t) {}
        const int type;
    };

    /** How long the deletion of a job waits on the message thread for the pool to let it
        go, how long it lets the message thread run before it looks again when the job
        still runs, and after how long a job that still runs is reported.
    */
    constexpr int stopWaitMs = 50, stopRetryMs = 20, stopReportMs = 10000;
}

//==============================================================================
JUCE_IMPLEMENT_SINGLETON (RenderManager)

RenderManager::RenderManager() = default;

RenderManager::~RenderManager()
{
    clearSingletonInstance();
}

juce::ReferenceCountedObjectPtr<RenderManager::Job> RenderManager::findJob (juce::int64 destinationHash) const
{
    if (destinationHash == 0)
        return {};

    return findJob ([destinationHash] (Job& j) { return j.getDestinationHash() == destinationHash; });
}

juce::ReferenceCountedObjectPtr<RenderManager::Job> RenderManager::findJob (const std::function<bool (Job&)>& predicate) const
{
    const juce::ScopedLock sl (lock);

    for (auto* list : { &runningJobs, &finishedJobs })
        for (auto* j : *list)
            if (predicate (*j))
                return Job::Ptr (j);   // the count goes up under the lock held here

    return {};
}

int RenderManager::getNumRunningJobs() const
{
    const juce::ScopedLock sl (lock);
    return runningJobs.size();
}

int RenderManager::getNumFinishedJobs() const
{
    const juce::ScopedLock sl (lock);
    return finishedJobs.size();
}

void RenderManager::stopAndDelete (Job* job)
{
    CRASH_TRACER;

    job->signalJobShouldExit();

    if (auto* bjm = BackgroundJobManager::getInstanceWithoutCreating())
    {
        if (! bjm->getThreadPool().removeJob (job, true, stopWaitMs))
        {
            // A job cannot be deleted under the pool's feet, and the message thread does
            // not wait for it: it is looked at again shortly, until it has stopped.
            const auto now = juce::Time::getMillisecondCounter();

            if (job->stopRequestTime == 0)
                job->stopRequestTime = now;

            if (auto* rm = RenderManager::getInstanceWithoutCreating())
            {
                const juce::ScopedLock sl (rm->lock);
                rm->stoppingJobs.addIfNotAlreadyThere (job);
            }

            if (! job->stopReported && now - job->stopRequestTime >= (juce::uint32) stopReportMs)
            {
                job->stopReported = true;
                juce::Logger::writeToLog ("Render job did not stop: " + job->getJobName());
            }

            juce::Timer::callAfterDelay (stopRetryMs, [job] { stopAndDelete (job); });
            return;
        }
    }

    if (auto* rm = RenderManager::getInstanceWithoutCreating())
    {
        const juce::ScopedLock sl (rm->lock);
        rm->stoppingJobs.removeAllInstancesOf (job);
    }

    // A job stopped before it could say so still removes what it wrote.
    job->sendCompletionMessages (false);
    delete job;
}

bool RenderManager::isStoppingJobFor (juce::int64 destinationHash) const
{
    const juce::ScopedLock sl (lock);

    for (auto* j : stoppingJobs)
        if (j->getDestinationHash() == destinationHash)
            return true;

    return false;
}

void RenderManager::deleteJob (Job* job)
{
    if (job == nullptr)
        return;

    job->signalJobShouldExit();

    if (juce::MessageManager::existsAndIsCurrentThread())
        stopAndDelete (job);
    else
        juce::MessageManager::callAsync ([job] { stopAndDelete (job); });
}

//==============================================================================
RenderManager::Job::Job (const AudioFile& dest, const juce::String& jobName, bool writesBeside)
    : ThreadPoolJobWithProgress (jobName), writesBesideDestination (writesBeside), destination (dest)
{
    auto* rm = RenderManager::getInstance();

    {
        const juce::ScopedLock sl (rm->lock);
        rm->runningJobs.add (this);
    }

    // Until it is complete, a file written where it lies is not read by anyone: players
    // of it wait for it as for a file not there yet.
    if (! writesBesideDestination && destination.isValid())
    {
        if (auto* afm = AudioFileManager::getInstance())
        {
            afm->cache.beginWritingFile (destination);
            marksDestination = true;
        }
    }

    postMessage (new JobMessage (startMessage));
}

RenderManager::Job::~Job()
{
    endMarkOfDestination();

    if (auto* rm = RenderManager::getInstanceWithoutCreating())
    {
        const juce::ScopedLock sl (rm->lock);
        rm->runningJobs.removeAllInstancesOf (this);
        rm->finishedJobs.removeAllInstancesOf (this);
    }
}

void RenderManager::Job::incReferenceCount() noexcept
{
    const juce::ScopedLock sl (RenderManager::getInstance()->lock);
    ++refCount;
}

bool RenderManager::Job::decReferenceCountWithoutDeleting() noexcept
{
    auto* rm = RenderManager::getInstance();
    const juce::ScopedLock sl (rm->lock);
    jassert (refCount > 0);

    if (--refCount > 0)
        return false;

    // Off the lists before the lock goes: no search can hand out a job that is going.
    rm->runningJobs.removeAllInstancesOf (this);
    rm->finishedJobs.removeAllInstancesOf (this);
    return true;
}

void RenderManager::Job::decReferenceCount() noexcept
{
    if (decReferenceCountWithoutDeleting())
        RenderManager::getInstance()->deleteJob (this);
}

void RenderManager::Job::addListener (Listener* l)
{
    JUCE_ASSERT_MESSAGE_THREAD
    listeners.addIfNotAlreadyThere (l);
}

void RenderManager::Job::removeListener (Listener* l)
{
    JUCE_ASSERT_MESSAGE_THREAD
    listeners.removeAllInstancesOf (l);
}

void RenderManager::Job::handleMessage (const juce::Message& m)
{
    auto* message = dynamic_cast<const JobMessage*> (&m);

    if (message == nullptr)
        return;

    if (message->type == startMessage)
    {
        // A stopped job that wrote the same file may still be finishing: this one starts
        // once it has gone, so that the two never write the file at once.
        if (RenderManager::getInstance()->isStoppingJobFor (getDestinationHash()))
        {
            juce::Timer::callAfterDelay (stopRetryMs, [self = juce::WeakReference<juce::MessageListener> (this)]
            {
                if (auto* listener = self.get())
                    listener->postMessage (new JobMessage (startMessage));
            });

            return;
        }

        auto* bjm = BackgroundJobManager::getInstance();
        bjm->addJob (this);
        bjm->getThreadPool().addJob (this, false);

        for (int i = listeners.size(); --i >= 0;)
            if (i < listeners.size())
                listeners.getUnchecked (i)->jobStarted (*this);
    }
    else if (message->type == completionMessage)
    {
        const bool ok = completedOk.load();

        for (int i = listeners.size(); --i >= 0;)
            if (i < listeners.size())
                listeners.getUnchecked (i)->renderJobFinished (*this, ok);
    }
}

juce::ThreadPoolJob::JobStatus RenderManager::Job::runJob()
{
    CRASH_TRACER;

    // Reads that wait for a file give up once the job is told to stop.
    const AudioFileCache::ScopedWaitsEndWithJob waitsEnd (*this);

    // The whole render happens in this one call: the pool drops a job that asked to run
    // again once it has been told to stop, which would leave its completion unsent.
    if (! isSetUp)
    {
        isSetUp = true;

        {
            const juce::ScopedLock sl (jobLock);
            running = true;
        }

        if (shouldExit())
        {
            sendCompletionMessages (false);
            return jobHasFinished;
        }

        // A job that writes into its destination starts it empty; one that writes beside
        // it leaves an older file there until the new one replaces it.
        if (! writesBesideDestination)
            destination.deleteFile();

        if (! setUpRender())
        {
            sendCompletionMessages (false);
            return jobHasFinished;
        }
    }

    while (! shouldExit())
        if (renderNextBlock())
            break;

    const bool stopped = shouldExit();

    // A job that writes beside its destination has completed once its result is in
    // place: a stop that comes after that (however soon after the job last looked) is
    // too late to keep the older file, and the job reports the result that is there.
    // Any other job that was stopped deletes what it wrote.
    const bool completed = completeRender() && (writesBesideDestination || ! stopped);

    if (completed && destination.isValid())
    {
        // The file's cached information and mapping are brought up to date by the owner
        // of the caches.
        juce::MessageManager::callAsync ([dest = destination]
        {
            if (auto* afm = AudioFileManager::getInstanceWithoutCreating())
                afm->validateFile (dest, true);
        });
    }

    sendCompletionMessages (completed);
    return jobHasFinished;
}

void RenderManager::Job::cancel()
{
    const juce::ScopedLock sl (jobLock);
    signalJobShouldExit();

    // A running job that writes beside its destination reports itself: what it leaves in
    // place decides, and a result moved over the older file before the stop reached it is
    // a success.
    if (! (writesBesideDestination && running))
        sendCompletionMessages (false);
}

void RenderManager::Job::endMarkOfDestination()
{
    if (std::exchange (marksDestination, false))
        if (auto* afm = AudioFileManager::getInstanceWithoutCreating())
            afm->cache.endWritingFile (destination);
}

void RenderManager::Job::sendCompletionMessages (bool ok)
{
    const juce::ScopedLock sl (jobLock);

    if (completionSent)
        return;

    completionSent = true;

    // A partly written result must never pass for a finished one. A job that writes
    // beside its destination has nothing partly written there, and an older file stays.
    if (! ok && ! writesBesideDestination)
        destination.deleteFile();

    endMarkOfDestination();
    completedOk = ok;

    if (ok)
        progress = 1.0f;

    if (auto* rm = RenderManager::getInstanceWithoutCreating())
    {
        const juce::ScopedLock rsl (rm->lock);

        if (rm->runningJobs.contains (this))
        {
            rm->runningJobs.removeAllInstancesOf (this);
            rm->finishedJobs.add (this);
        }
    }

    finished = true;
    postMessage (new JobMessage (completionMessage));
}

} // namespace quorvelle_engine

void juce::ContainerDeletePolicy<quorvelle_engine::RenderManager::Job>::destroy (quorvelle_engine::RenderManager::Job* job)
{
    quorvelle_engine::RenderManager::getInstance()->deleteJob (job);
}
