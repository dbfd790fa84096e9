#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>
#include <atomic>
#include <exception>
#include <initializer_list>

#if JUCE_INTEL
 #include <immintrin.h>
#endif

namespace quorvelle_engine
{

namespace MultiCPU { class MixerThreadPool; }

/** One block of one mixer node whose work is shared between the rendering thread
    and the mixer threads. It lives on the stack of the thread that renders the mixer.

    The work is a list of tasks (for a mixer, each prepares or renders a few inputs), in
    one or more phases: every task of a phase has finished before any task of
    the next one starts, so that one hand-over to the threads serves a whole block of a
    mixer (preparing its inputs, rendering them, adding up their sums). Every task is
    claimed by exactly one thread. The threads that take part are numbered (0 is the
    thread that runs the job, then the helpers by their place in the pool) and in each
    phase each first takes the tasks dealt to its number (the phase's tasks are cut into
    as many runs of neighbouring tasks as threads take part, the first run going to 0,
    the next to 1, and so on), then whatever the others have not claimed yet. As a mixer
    asks for the same number of helpers block after block, each task keeps to one thread,
    so the state of the inputs it renders stays in that thread's cache.
*/
class MixerJob
{
public:
    /** One task's claim, on a cache line of its own. */
    struct alignas (64) TaskClaim
    {
        std::atomic<bool> claimed { false };
    };

    /** The most phases a job can have. */
    static constexpr int maxPhases = 3;

    /** A job of one phase. The claims must have room for numTasks entries and outlive
        the job.
    */
    MixerJob (int numTasksToRun, TaskClaim* claims) noexcept;

    /** A job of the given phases (at most maxPhases), each of the given number of tasks.
        The tasks are numbered on from one phase to the next: those of the first phase
        from 0, those of the second after them, and so on. The claims must have room for
        all of them and outlive the job.
    */
    MixerJob (std::initializer_list<int> tasksOfEachPhase, TaskClaim* claims) noexcept;

    virtual ~MixerJob() = default;

    /** Runs one task; called exactly once per task, on any of the threads. */
    virtual void runTask (int index) = 0;

    /** Called on each thread that ran tasks of a phase, once it has run them and before
        they count as finished: for work that follows a thread's own tasks of the phase.
    */
    virtual void ranTasksOfPhase (int /*phase*/) noexcept {}

    /** The tasks of all the phases. */
    const int numTasks;

    /** How long the thread that runs the job, once it has run the tasks of the first
        phase dealt to it, leaves the others' tasks to them before it takes over what they
        have not claimed (in high-resolution ticks; 0: at once). For a phase of short
        tasks whose point is which thread runs which task, since the thread that runs the
        job usually reaches the others' tasks before they have started. It still runs
        them all in the end. In later phases the helpers that came are already at work.
    */
    juce::int64 ticksBeforeTakingOthersTasks = 0;

    /** Set by a mixer of an offline render, whose next job follows as soon as this
        thread has finished the block: the mixer threads then keep polling for it
        (until a millisecond after the job has ended) rather than going to sleep and
        having to be woken.
    */
    bool nextJobFollowsSoon = false;

    /** Phase by phase, runs the tasks dealt to the given participant, then any task of
        the phase still unclaimed, then waits until the phase's tasks have all finished
        (unless no later phase has a task left to claim); false when it ran none.
    */
    bool runTasksAsParticipant (int participant, int numParticipants) noexcept;

    /** Inside runTask: the number of the thread that runs it among the job's
        participants (0 for the thread that runs the job, and outside any job), so that a
        task may use what belongs to its thread. Each job has its own numbers: a task
        that runs a job of its own sees its number again once that job has run.
    */
    static int getCurrentParticipant() noexcept;

private:
    friend class MultiCPU::MixerThreadPool;

    /** Claims and runs a task; false when another thread had claimed it. */
    bool tryToRun (int index) noexcept;

    /** Whether some task in [begin, end) has not been claimed yet. */
    bool hasUnclaimedTasks (int begin, int end) const noexcept;

    /** Waits until at most the given number of tasks is left unfinished: polling for a
        while, then asleep on the count.
    */
    void waitUntilRemainingIsAtMost (int numLeft) noexcept;

    /** Counts tasks that have finished, waking the threads waiting for the count. */
    void tasksFinished (int count) noexcept;

    TaskClaim* const taskClaims;
    int numPhases = 1;
    int phaseEnds[maxPhases] {};                     // the task after the last of each phase
    MultiCPU::MixerThreadPool* runningPool = nullptr;   // while published: the pool and its slot
    int slotIndex = -1;
    alignas (64) std::atomic<int> remaining { 0 };   // tasks not yet finished; also the word the waiting sleep on
    std::atomic<int> numSleeping { 0 };              // threads asleep until enough tasks have finished
    juce::CriticalSection errorLock;                 // guards the first error
    std::exception_ptr error;

    JUCE_DECLARE_NON_COPYABLE (MixerJob)
};

namespace MultiCPU
{
    /** The process-wide mixer threads. The number of threads is the processor count to
        use less one; with one processor there are none and mixers render sequentially.

        A job is published in one of a few slots without a lock. A job that asks for n
        helpers is helped by the pool's first n threads, always the same ones, so that
        a mixer's tasks stay on the same threads block after block. Idle threads poll
        the slots for a short while and then sleep, each on a word of its own, until a
        job that wants them wakes them; a job too small to share asks for none, so that
        a small block never pays for waking threads.
    */
    class MixerThreadPool : private juce::DeletedAtShutdown
    {
    public:
        /** The pool, created on first use (with no threads until updateNumCPUs). */
        static MixerThreadPool& getInstance();

        /** The pool, or null when it has not been created. */
        static MixerThreadPool* getInstanceWithoutCreating() noexcept;

        int getNumThreads() const noexcept          { return numThreads.load (std::memory_order_relaxed); }

        /** Stops every thread and starts the given number of new ones. Jobs that are
            running meanwhile complete on the threads that run them.
        */
        void setNumThreads (int numThreads);

        /** Runs a job: publishes it to the first maxHelpers mixer threads (none when 0),
            runs tasks on the calling thread too, waits until every task has run and then
            rethrows the first exception a task threw, if any. Never allocates and takes
            no lock.
        */
        void runJob (MixerJob&, int maxHelpers);

        /** The most helpers one job can have. */
        static constexpr int maxHelpersPerJob = 63;

    private:
        class MixerThread;
        struct Slot;
        struct ThreadState;

        MixerThreadPool();
        ~MixerThreadPool() override;

        /** Joins a published job that wants this thread and has not had it yet, and runs
            its tasks; false when no job took this thread.
        */
        bool helpWithAJob (int threadIndex) noexcept;
        void waitForWork (MixerThread&) noexcept;

        /** Wakes up to count sleeping threads among those the slot's job wants, going
            on from the last thread looked at.
        */
        void wakeSleepingThreads (Slot&, int count) noexcept;

        /** Makes idle threads poll until the offline poll time from now, when they would
            stop sooner.
        */
        void keepPollingForNextJob() noexcept;

        friend class quorvelle_engine::MixerJob;

        static constexpr int numSlots = 16;

        std::unique_ptr<Slot[]> slots;
        std::unique_ptr<ThreadState[]> threadStates;     // one per possible thread, never moved
        std::atomic<juce::uint32> occupiedSlots { 0 };   // bit i: slot i is claimed
        std::atomic<int> numThreads { 0 };
        std::atomic<juce::int64> keepPollingUntil { 0 };   // in high-resolution ticks

        std::mutex threadsLock;                          // serialises changes of the thread count
        juce::OwnedArray<MixerThread> threads;

        JUCE_DECLARE_NON_COPYABLE (MixerThreadPool)
    };

    /** Makes the pool's thread count match the processor count to use (less one). */
    void updateNumCPUs();

    /** One short pause of a loop that waits for another thread, which leaves the
        processor's resources to the hardware thread beside it.
    */
    inline void pause() noexcept
    {
       #if JUCE_INTEL
        _mm_pause();
       #elif defined (__aarch64__)
        asm volatile ("yield");
       #endif
    }
}

} // namespace quorvelle_engine
