// The process-wide register of render jobs, and the reference-counted job they share.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFile.h>
#include <quorvelle_engine/utilities/quorvelle_ThreadPoolJobWithProgress.h>

namespace quorvelle_engine
{

//==============================================================================
/** Keeps the live render jobs, running and finished, so that two requests for the same
    destination file share one render. The jobs run on the background job manager's pool;
    this manager has no threads of its own.
*/
class RenderManager  : public juce::DeletedAtShutdown
{
public:
    class Job;

    RenderManager();
    ~RenderManager() override;

    JUCE_DECLARE_SINGLETON (RenderManager, false)

    /** The live job (running or finished) whose destination path hash equals the hash, or
        null. A hash of 0 never matches.
    */
    juce::ReferenceCountedObjectPtr<Job> findJob (juce::int64 destinationHash) const;

    /** The first live job (running ones first, then finished ones) that the predicate
        accepts, or null. The predicate runs under the manager's lock: it must only look
        at the job.
    */
    juce::ReferenceCountedObjectPtr<Job> findJob (const std::function<bool (Job&)>& predicate) const;

    /** The number of jobs that have not sent their completion yet. */
    int getNumRunningJobs() const;

    /** The number of live jobs that have sent their completion. */
    int getNumFinishedJobs() const;

    /** Takes a job whose last reference went: asks it to stop and deletes it once the pool
        has let it go. On the message thread this is done at once when the job stops
        within a few tens of milliseconds; otherwise the message thread goes on and looks
        again shortly, until the job has stopped. From any other thread it is posted to
        the message thread.
    */
    void deleteJob (Job*);

    /** True while a job for the destination was told to stop and has not yet ended. */
    bool isStoppingJobFor (juce::int64 destinationHash) const;

private:
    friend class Job;

    juce::CriticalSection lock;
    juce::Array<Job*> runningJobs, finishedJobs, stoppingJobs;

    static void stopAndDelete (Job*);

    JUCE_DECLARE_NON_COPYABLE (RenderManager)
};

//==============================================================================
/** A render into one destination file, run on the background job manager's pool.

    Making a job registers it with the render manager and posts it a message; on the
    message thread that message lists it with the background job manager and queues it on
    the manager's pool. On the pool thread the job deletes the old destination, calls
    setUpRender once and renderNextBlock until it reports the end, then completeRender.
    The completion reaches the listeners on the message thread, once; a job that did not
    complete (failed or stopped) deletes its destination file before it says so. Until
    then the file cache does not map a destination written where it lies (players of it
    wait as for a file not there yet). An
    edit's render (EditRenderJob) writes beside its destination instead and moves only a
    complete file over it, so its destination is neither deleted at the start nor after
    a failure or a stop.

    Jobs are shared through counted references (Ptr); the last reference hands the job to
    the render manager, which stops it if it still runs and deletes it.
*/
class RenderManager::Job  : public ThreadPoolJobWithProgress,
                            private juce::MessageListener
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<Job>;

    /** Receives a job's start and completion on the message thread. */
    struct Listener
    {
        virtual ~Listener() = default;

        /** The job has been queued on the pool. */
        virtual void jobStarted (Job&) {}

        /** The job has ended: completedOk is true when it rendered its whole result and
            was not stopped, or (for a job that writes beside its destination) when its
            result was in place before the stop reached it.
        */
        virtual void renderJobFinished (Job&, bool completedOk) = 0;
    };

    /** Registers the job and posts the message that starts it. A job made with
        writesBesideDestination renders into a file of its own and moves only a complete
        result over its destination: an older file there stays when the job starts, fails
        or is stopped. Any other job writes into its destination, which is emptied at the
        start and deleted when the job does not complete.
    */
    explicit Job (const AudioFile& destination, const juce::String& jobName = "Render Job",
                  bool writesBesideDestination = false);
    ~Job() override;

    /** Adds the listener unless it is there already. Message thread. */
    void addListener (Listener*);

    /** Message thread. */
    void removeListener (Listener*);

    /** The file this job makes. */
    const AudioFile& getDestination() const noexcept        { return destination; }

    /** The 64-bit hash of the destination's path, the key of the manager's search. */
    juce::int64 getDestinationHash() const noexcept         { return destination.hash; }

    /** True once the completion has been sent. */
    bool isFinished() const noexcept                        { return finished.load(); }

    /** True for a job that writes beside its destination (see the constructor). */
    const bool writesBesideDestination;

    /** True when the job ended with its whole result; meaningful once finished. */
    bool hasCompletedOk() const noexcept                    { return completedOk.load(); }

    JobStatus runJob() override;
    float getCurrentTaskProgress() override                 { return progress.load(); }
    bool canCancel() override                               { return true; }

    /** Once only: a job that did not complete deletes its destination; then the job moves
        to the manager's finished list and the completion is posted to the listeners.
    */
    void sendCompletionMessages (bool completedOk);

    /** Tells the job to stop and, unless it has already reported, reports it now as not
        completed (which deletes its destination). A job that writes beside its
        destination and has begun to run reports when it ends instead, with what it left
        in place. Any thread.
    */
    void cancel();

    //==============================================================================
    /** The counted-reference protocol of juce::ReferenceCountedObjectPtr. The count is
        changed under the manager's lock, so that a search never picks up a job whose last
        reference is going.
    */
    void incReferenceCount() noexcept;
    bool decReferenceCountWithoutDeleting() noexcept;
    void decReferenceCount() noexcept;
    int getReferenceCount() const noexcept                  { return refCount; }

protected:
    /** Prepares the render on the pool thread; false ends the job unsuccessfully. */
    virtual bool setUpRender() = 0;

    /** Renders a share of the result; true when there is nothing more to render. */
    virtual bool renderNextBlock() = 0;

    /** Finishes the result; true when it is valid. A job that writes beside its
        destination returns true only once its result is in place, which then stands
        whether or not the job was told to stop meanwhile.
    */
    virtual bool completeRender() = 0;

    /** The share done, 0 to 1, written by the subclass. */
    std::atomic<float> progress { 0.0f };

    AudioFile destination;

    /** Guards the completion and whatever the subclass keeps for its readers. */
    juce::CriticalSection jobLock;

private:
    int refCount = 0;   // guarded by the manager's lock
    bool isSetUp = false;
    std::atomic<bool> finished { false }, completedOk { false };
    bool completionSent = false;
    bool running = false;            // runJob has begun; guarded by jobLock
    bool marksDestination = false;   // the file cache knows the destination as being written
    juce::uint32 stopRequestTime = 0; // when the message thread first found it still running after a stop
    bool stopReported = false;
    juce::Array<Listener*> listeners;

    void endMarkOfDestination();

    enum MessageType { startMessage = 1, completionMessage = 2 };
    void handleMessage (const juce::Message&) override;

    friend class RenderManager;
    JUCE_DECLARE_NON_COPYABLE (Job)
};

} // namespace quorvelle_engine

namespace juce
{
    /** The last reference to a render job hands it to the render manager. */
    template <>
    struct ContainerDeletePolicy<quorvelle_engine::RenderManager::Job>
    {
        static void destroy (quorvelle_engine::RenderManager::Job* job);
    };
}
