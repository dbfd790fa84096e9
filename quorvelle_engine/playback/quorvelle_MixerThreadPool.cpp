#include "quorvelle_MixerThreadPool.h"
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

#include <bit>

#if JUCE_LINUX
 #include <linux/futex.h>
 #include <sys/syscall.h>
 #include <unistd.h>
#endif


namespace quorvelle_engine
{

namespace
{
    static_assert (sizeof (std::atomic<int>) == sizeof (int) && std::atomic<int>::is_always_lock_free);

    /** Sleeps while the word holds the expected value (or until woken). */
    void waitOnWord (std::atomic<int>& word, int expected) noexcept
    {
       #if JUCE_LINUX
        ::syscall (SYS_futex, reinterpret_cast<int*> (&word), FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
       #else
        word.wait (expected);
       #endif
    }

    /** Wakes up to count threads sleeping on the word. */
    void wakeOnWord (std::atomic<int>& word, int count) noexcept
    {
       #if JUCE_LINUX
        ::syscall (SYS_futex, reinterpret_cast<int*> (&word), FUTEX_WAKE_PRIVATE, count, nullptr, nullptr, 0);
       #else
        juce::ignoreUnused (count);
        word.notify_all();
       #endif
    }

    juce::int64 ticksForMicroseconds (double us) noexcept
    {
        return (juce::int64) ((double) juce::Time::getHighResolutionTicksPerSecond() * us * 1.0e-6);
    }

    /** How long an idle mixer thread polls for a job before it sleeps: long enough to
        bridge the gap between the blocks of a render or a busy playback, short enough
        that the threads do not burn processors between the callbacks of live playback.
    */
    const juce::int64 pollTicks = ticksForMicroseconds (400.0);

    /** How long the mixer threads keep polling after a job of an offline render: longer
        than the rendering thread's own work between two blocks, so that they are
        awake for the next one.
    */
    const juce::int64 offlinePollTicks = ticksForMicroseconds (1000.0);

    /** The participant number of the job whose tasks this thread is running. */
    thread_local int currentParticipant = 0;
}

//==============================================================================
bool MixerJob::tryToRun (int index) noexcept
{
    auto& claim = taskClaims[index].claimed;

    // Looking before the exchange keeps a claimed task's line shared.
    if (claim.load (std::memory_order_relaxed) || claim.exchange (true, std::memory_order_acq_rel))
        return false;

    try
    {
        runTask (index);
    }
    catch (...)
    {
        const juce::ScopedLock sl (errorLock);

        if (error == nullptr)
            error = std::current_exception();
    }

    return true;
}

bool MixerJob::hasUnclaimedTasks (int begin, int end) const noexcept
{
    for (int i = begin; i < end; ++i)
        if (! taskClaims[i].claimed.load (std::memory_order_relaxed))
            return true;

    return false;
}

static int countTasksOfPhases (std::initializer_list<int> tasksOfEachPhase) noexcept
{
    int n = 0, phase = 0;

    for (auto t : tasksOfEachPhase)
        if (phase++ < MixerJob::maxPhases)
            n += std::max (0, t);

    return n;
}

MixerJob::MixerJob (int numTasksToRun, TaskClaim* claims) noexcept
    : MixerJob ({ numTasksToRun }, claims)
{
}

MixerJob::MixerJob (std::initializer_list<int> tasksOfEachPhase, TaskClaim* claims) noexcept
    : numTasks (countTasksOfPhases (tasksOfEachPhase)), taskClaims (claims)
{
    jassert (tasksOfEachPhase.size() > 0 && tasksOfEachPhase.size() <= (size_t) maxPhases);
    numPhases = 0;
    int end = 0;

    for (auto t : tasksOfEachPhase)
    {
        if (numPhases == maxPhases)
            break;

        end += std::max (0, t);
        phaseEnds[numPhases++] = end;
    }
}

void MixerJob::tasksFinished (int count) noexcept
{
    remaining.fetch_sub (count, std::memory_order_seq_cst);

    if (numSleeping.load (std::memory_order_seq_cst) != 0)
        wakeOnWord (remaining, std::numeric_limits<int>::max());
}

void MixerJob::waitUntilRemainingIsAtMost (int numLeft) noexcept
{
    // The others are usually finishing their last tasks: poll a little first.
    const auto end = juce::Time::getHighResolutionTicks() + pollTicks;

    for (int n = 0; remaining.load (std::memory_order_acquire) > numLeft; ++n)
    {
        MultiCPU::pause();

        if ((n & 63) == 63 && juce::Time::getHighResolutionTicks() > end)
        {
            // A task that finishes after the count is read changes it, so the wait
            // returns at once.
            numSleeping.fetch_add (1, std::memory_order_seq_cst);

            for (int r = remaining.load (std::memory_order_seq_cst); r > numLeft;
                 r = remaining.load (std::memory_order_seq_cst))
                waitOnWord (remaining, r);

            numSleeping.fetch_sub (1, std::memory_order_seq_cst);
            return;
        }
    }
}

int MixerJob::getCurrentParticipant() noexcept
{
    return currentParticipant;
}

bool MixerJob::runTasksAsParticipant (int participant, int numParticipants) noexcept
{
    const int outerParticipant = currentParticipant;
    currentParticipant = participant;
    int numRunInAll = 0;

    for (int phase = 0, begin = 0; phase < numPhases; begin = phaseEnds[phase++])
    {
        const int end = phaseEnds[phase];
        int numRun = 0;

        // First the run of tasks dealt to this participant, then what is left, from the
        // end (the other participants work from their first tasks upwards).
        const auto numInPhase = (juce::int64) (end - begin);

        for (int i = begin + (int) (numInPhase * participant / numParticipants),
                 last = begin + (int) (numInPhase * (participant + 1) / numParticipants); i < last; ++i)
            if (tryToRun (i))
                ++numRun;

        if (phase == 0 && participant == 0)
        {
            // Helpers that have not come by now may never have been woken: a thread that
            // was woken to pass the waking on may not have got a processor. The runner
            // wakes every thread still asleep before it takes over what they have not
            // claimed.
            if (runningPool != nullptr && hasUnclaimedTasks (begin, end))
                runningPool->wakeSleepingThreads (runningPool->slots[(size_t) slotIndex], MultiCPU::MixerThreadPool::maxHelpersPerJob);

            if (numParticipants > 1 && ticksBeforeTakingOthersTasks > 0)
            {
                const auto waitEnd = juce::Time::getHighResolutionTicks() + ticksBeforeTakingOthersTasks;

                while (hasUnclaimedTasks (begin, end) && juce::Time::getHighResolutionTicks() < waitEnd)
                    MultiCPU::pause();
            }
        }

        for (int i = end; --i >= begin;)
            if (tryToRun (i))
                ++numRun;

        if (numRun > 0)
        {
            ranTasksOfPhase (phase);
            tasksFinished (numRun);
        }

        numRunInAll += numRun;

        // A thread that came late, when every later task has been claimed, has nothing
        // to wait for.
        if (phase + 1 < numPhases)
        {
            if (! hasUnclaimedTasks (end, numTasks))
                break;

            waitUntilRemainingIsAtMost (numTasks - end);
        }
    }

    currentParticipant = outerParticipant;
    return numRunInAll > 0;
}

namespace MultiCPU
{

//==============================================================================
/** A published job. The slot outlives every job in it, so a thread may look at it at
    any time; `users` counts the threads that may touch the job, and the job's runner
    frees the slot only when none does.
*/
struct alignas (64) MixerThreadPool::Slot
{
    std::atomic<MixerJob*> job { nullptr };
    std::atomic<int> helpersWanted { 0 };        // threads 0 .. helpersWanted - 1 may join
    std::atomic<int> numParticipants { 1 };      // the helpers asked for, and the runner
    std::atomic<juce::uint64> joinedThreads { 0 };   // bit t: thread t has joined
    std::atomic<int> nextToWake { 0 };           // the next thread to look at for waking
    std::atomic<int> users { 0 };
};

/** What one mixer thread sleeps on. Kept apart from the threads themselves, so that a
    job may wake a thread while the thread count changes.
*/
struct alignas (64) MixerThreadPool::ThreadState
{
    std::atomic<int> wakeWord { 0 };
    std::atomic<int> sleeping { 0 };
};

//==============================================================================
class MixerThreadPool::MixerThread : public juce::Thread
{
public:
    MixerThread (MixerThreadPool& p, int index) : juce::Thread ("mixer"), pool (p), threadIndex (index) {}

    ~MixerThread() override
    {
        stopThread (5000);
    }

    void run() override
    {
        // A thread's first traced scope registers its crash-trace list (which allocates
        // once): here, not inside the first block the thread helps with.
        {
            CRASH_TRACER;
        }

        while (! threadShouldExit())
            if (! pool.helpWithAJob (threadIndex))
                pool.waitForWork (*this);
    }

    MixerThreadPool& pool;
    const int threadIndex;
};

//==============================================================================
namespace
{
    std::atomic<MixerThreadPool*> poolInstance { nullptr };
    std::mutex poolCreationLock;
}

MixerThreadPool::MixerThreadPool()
    : slots (new Slot[numSlots]), threadStates (new ThreadState[maxHelpersPerJob])
{
}

MixerThreadPool::~MixerThreadPool()
{
    setNumThreads (0);
    poolInstance = nullptr;
}

MixerThreadPool& MixerThreadPool::getInstance()
{
    if (auto* p = poolInstance.load())
        return *p;

    std::lock_guard<std::mutex> l (poolCreationLock);

    if (poolInstance.load() == nullptr)
        poolInstance = new MixerThreadPool();

    return *poolInstance.load();
}

MixerThreadPool* MixerThreadPool::getInstanceWithoutCreating() noexcept
{
    return poolInstance.load();
}

void MixerThreadPool::setNumThreads (int newNumThreads)
{
    CRASH_TRACER;
    const std::lock_guard<std::mutex> l (threadsLock);
    newNumThreads = juce::jlimit (0, maxHelpersPerJob, newNumThreads);

    // Jobs that run meanwhile ask for no more threads than there are; the threads that
    // go finish the tasks they claimed, and their runners run whatever is left.
    numThreads = 0;

    for (auto* t : threads)
        t->signalThreadShouldExit();

    for (int i = 0; i < maxHelpersPerJob; ++i)
    {
        threadStates[(size_t) i].wakeWord.fetch_add (1);
        wakeOnWord (threadStates[(size_t) i].wakeWord, std::numeric_limits<int>::max());
    }

    threads.clear();

    for (int i = 0; i < newNumThreads; ++i)
        threads.add (new MixerThread (*this, i))->startThread (juce::Thread::Priority::highest);

    numThreads = newNumThreads;
}

bool MixerThreadPool::helpWithAJob (int threadIndex) noexcept
{
    const auto bit = (juce::uint64) 1 << threadIndex;
    auto occupied = occupiedSlots.load (std::memory_order_seq_cst);

    // From the highest claimed slot down.
    while (occupied != 0)
    {
        const int i = 31 - std::countl_zero (occupied);
        occupied &= ~(1u << i);
        auto& slot = slots[(size_t) i];

        if (slot.helpersWanted.load (std::memory_order_seq_cst) <= threadIndex
             || (slot.joinedThreads.load (std::memory_order_relaxed) & bit) != 0)
            continue;

        slot.users.fetch_add (1, std::memory_order_seq_cst);
        auto* job = slot.job.load (std::memory_order_seq_cst);
        bool helped = false;

        // Joins at most once: a thread that came back finds its bit set.
        if (job != nullptr && slot.helpersWanted.load (std::memory_order_seq_cst) > threadIndex
             && (slot.joinedThreads.fetch_or (bit, std::memory_order_acq_rel) & bit) == 0)
        {
            // Two more of the threads it wants, before this one starts on its tasks.
            wakeSleepingThreads (slot, 2);
            helped = job->runTasksAsParticipant (threadIndex + 1, slot.numParticipants.load (std::memory_order_relaxed));
        }

        slot.users.fetch_sub (1, std::memory_order_release);

        if (helped)
            return true;
    }

    return false;
}

void MixerThreadPool::waitForWork (MixerThread& thread) noexcept
{
    auto& state = threadStates[(size_t) thread.threadIndex];

    // Poll first: the next block usually follows soon. An offline render's runner moves
    // the end of the polling on when its block ends, which may be after this thread's
    // share of it, so the end is looked at afresh each time.
    const auto end = juce::Time::getHighResolutionTicks() + pollTicks;
    bool found = false;

    for (int n = 0; ! thread.threadShouldExit(); ++n)
    {
        if (occupiedSlots.load (std::memory_order_relaxed) != 0 && helpWithAJob (thread.threadIndex))
        {
            found = true;
            break;
        }

        MultiCPU::pause();

        if ((n & 63) == 63)
        {
            const auto now = juce::Time::getHighResolutionTicks();
            const bool offlineBlockFollows = now <= keepPollingUntil.load (std::memory_order_relaxed);

            if (now > end && ! offlineBlockFollows)
                break;

            // Lets a thread that shares this processor run; while an offline render's
            // next block is due only every thousand pauses (about 30 microseconds), since
            // on a busy host each yield may hand the processor to another program for a
            // whole time slice, and the block then waits for this thread's share.
            if (! offlineBlockFollows || (n & 1023) == 1023)
                std::this_thread::yield();
        }
    }

    if (found || thread.threadShouldExit())
        return;

    // Then sleep. A job published after the word is read changes it, so the wait
    // returns at once; one published before it is seen by the last look below.
    const int seen = state.wakeWord.load (std::memory_order_seq_cst);
    state.sleeping.store (1, std::memory_order_seq_cst);

    if (! helpWithAJob (thread.threadIndex) && ! thread.threadShouldExit())
        waitOnWord (state.wakeWord, seen);

    state.sleeping.store (0, std::memory_order_seq_cst);
}

void MixerThreadPool::wakeSleepingThreads (Slot& slot, int count) noexcept
{
    const int wanted = slot.helpersWanted.load (std::memory_order_seq_cst);

    // A thread that is awake needs no waking: it finds the job itself, or is about to
    // look once more before it sleeps, and wakes others when it joins.
    for (int woken = 0; woken < count;)
    {
        const int t = slot.nextToWake.fetch_add (1, std::memory_order_relaxed);

        if (t >= wanted)
            return;

        auto& state = threadStates[(size_t) t];

        if (state.sleeping.load (std::memory_order_seq_cst) != 0)
        {
            state.wakeWord.fetch_add (1, std::memory_order_seq_cst);
            wakeOnWord (state.wakeWord, 1);
            ++woken;
        }
    }
}

void MixerThreadPool::runJob (MixerJob& job, int maxHelpers)
{
    for (int i = 0; i < job.numTasks; ++i)
        job.taskClaims[i].claimed.store (false, std::memory_order_relaxed);

    job.remaining.store (job.numTasks, std::memory_order_relaxed);
    job.numSleeping.store (0, std::memory_order_relaxed);
    job.error = nullptr;

    int mostTasksOfAPhase = 0;

    for (int phase = 0, begin = 0; phase < job.numPhases; begin = job.phaseEnds[phase++])
        mostTasksOfAPhase = std::max (mostTasksOfAPhase, job.phaseEnds[phase] - begin);

    maxHelpers = std::min ({ maxHelpers, getNumThreads(), mostTasksOfAPhase - 1, maxHelpersPerJob });
    int slotIndex = -1;

    if (job.nextJobFollowsSoon && maxHelpers > 0)
        keepPollingForNextJob();

    if (maxHelpers > 0)
    {
        constexpr auto allSlots = (juce::uint32) ((1ull << numSlots) - 1);
        auto occupied = occupiedSlots.load (std::memory_order_relaxed);

        // With every slot taken (many nested mixers at once) the job runs on this thread.
        while ((occupied & allSlots) != allSlots)
        {
            const int i = std::countr_zero (~occupied);   // the lowest free slot

            if (occupiedSlots.compare_exchange_weak (occupied, occupied | (1u << i), std::memory_order_seq_cst,
                                                     std::memory_order_relaxed))
            {
                slotIndex = i;
                break;
            }
        }
    }

    if (slotIndex >= 0)
    {
        auto& slot = slots[(size_t) slotIndex];
        slot.joinedThreads.store (0, std::memory_order_relaxed);
        slot.nextToWake.store (0, std::memory_order_relaxed);
        slot.numParticipants.store (maxHelpers + 1, std::memory_order_relaxed);
        slot.job.store (&job, std::memory_order_seq_cst);
        slot.helpersWanted.store (maxHelpers, std::memory_order_seq_cst);
        wakeSleepingThreads (slot, 1);   // the threads that join wake the others
        job.runningPool = this;
        job.slotIndex = slotIndex;

        // This thread runs tasks too, so the job completes even when no mixer thread
        // is free.
        job.runTasksAsParticipant (0, maxHelpers + 1);
        job.runningPool = nullptr;
        slot.helpersWanted.store (0, std::memory_order_seq_cst);
        job.waitUntilRemainingIsAtMost (0);

        // No thread may still be looking at the job when the slot is given back.
        slot.job.store (nullptr, std::memory_order_seq_cst);

        while (slot.users.load (std::memory_order_seq_cst) != 0)
            MultiCPU::pause();

        occupiedSlots.fetch_and (~(1u << slotIndex), std::memory_order_release);

        // The next block follows this one's end, not its start: a block that lasts
        // longer than the polling would otherwise send every helper to sleep before it.
        if (job.nextJobFollowsSoon)
            keepPollingForNextJob();
    }
    else
    {
        job.runTasksAsParticipant (0, 1);
    }

    if (job.error != nullptr)
        std::rethrow_exception (job.error);
}

void MixerThreadPool::keepPollingForNextJob() noexcept
{
    const auto until = juce::Time::getHighResolutionTicks() + offlinePollTicks;

    if (keepPollingUntil.load (std::memory_order_relaxed) < until)
        keepPollingUntil.store (until, std::memory_order_relaxed);
}

//==============================================================================
void updateNumCPUs()
{
    CRASH_TRACER;
    auto& pool = MixerThreadPool::getInstance();
    const int n = std::max (1, getNumCpusToUse());

    if (n != pool.getNumThreads() + 1)
        pool.setNumThreads (n - 1);
}

} // namespace MultiCPU
} // namespace quorvelle_engine
