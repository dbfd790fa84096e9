#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle_engine
{

class BackgroundJobManager;

/** The base of every background job that the BackgroundJobManager lists and shows
    with a progress bar. The job name (translated by the caller) is the name shown.

    Whoever starts the job sets `manager`, registers the job with
    BackgroundJobManager::addJob and adds it to the manager's thread pool. The
    destructor takes the job's records off the manager's list.
*/
class ThreadPoolJobWithProgress  : public juce::ThreadPoolJob
{
public:
    explicit ThreadPoolJobWithProgress (const juce::String& jobName);
    ~ThreadPoolJobWithProgress() override;

    JobStatus runJob() override = 0;

    /** The job's progress from 0 to 1, polled by the manager. */
    virtual float getCurrentTaskProgress() = 0;

    /** Whether the progress display offers to stop the job; read once, on registration. */
    virtual bool canCancel()      { return false; }

    /** The manager that lists this job, or null before it is handed to one. */
    BackgroundJobManager* manager = nullptr;

    /** Set before the job runs, for a job whose runJob is called from another job's
        runJob rather than by a pool: the job stops, as it does when told to itself, once
        the given job sees a stop (stopAsked), its own or one that reaches it from the
        job it is stopped with in turn. So a stop given to the job at the top of such a
        chain (the one the pool runs) reaches the innermost job's next look, however
        deep the chain. That job must outlive this one's running.
    */
    void setStoppedWith (const ThreadPoolJobWithProgress* owner) noexcept  { stoppedWith = owner; }

protected:
    /** True once this job, or any job up the chain it is stopped with, has been told to
        stop. A look costs one flag per level of the chain, so a job asks before every
        block it renders.
    */
    bool stopAsked() const noexcept   { return shouldExit() || (stoppedWith != nullptr && stoppedWith->stopAsked()); }

private:
    const ThreadPoolJobWithProgress* stoppedWith = nullptr;

    JUCE_DECLARE_NON_COPYABLE (ThreadPoolJobWithProgress)
};

} // namespace quorvelle_engine
