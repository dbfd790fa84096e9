#include "quorvelle_MixerThreadPool.h"
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

#include <bit>

#if JUCE_LINUX
 #include <linux/futex.h>
 #include <sys/syscall.h>
 #include <unistd.h>
#endif

#if JUCE_INTEL
 #include <immintrin.h>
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

    inline void pause() noexcept
    {
       #if JUCE_INTEL
        _mm_pause();
       #elif defined (__aarch64__)
        asm volatile ("yield");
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
    const juce::int64 pollTicks = ticksForMicroseconds (100.0);
}

//==============================================================================
bool MixerJob::takeInput (int& index) noexcept
{
    if (nextIndex.load (std::memory_order_relaxed) <= 0)
        return false;

    const int v = nextIndex.fetch_sub (1, std::memory_order_acq_rel) - 1;

    if (v >= 0 && v < numInputs)
    {
        index = v;
        return true;
    }

    return false;
}

void MixerJob::runStep (int index) noexcept
{
    try
    {
        renderInput (index);
    }
    catch (...)
    {
        const juce::ScopedLock sl (errorLock);

        if (error == nullptr)
            error = std::current_exception();
    }

    if (remaining.fetch_sub (1, std::memory_order_seq_cst) == 1
         && runnerSleeping.load (std::memory_order_seq_cst) != 0)
        wakeOnWord (remaining, 1);
}

bool MixerJob::renderInputsWhileAny() noexcept
{
    int index = -1;

    if (! takeInput (index))
        return false;

    const auto start = juce::Time::getHighResolutionTicks();

    do
    {
        runStep (index);
    }
    while (takeInput (index));

    workTicks.fetch_add (juce::Time::getHighResolutionTicks() - start, std::memory_order_relaxed);
    return true;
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
    std::atomic<int> helpersWanted { 0 };   // threads that may still join the job
    std::atomic<int> users { 0 };
};

//==============================================================================
class MixerThreadPool::MixerThread : public juce::Thread
{
public:
    explicit MixerThread (MixerThreadPool& p) : juce::Thread ("mixer"), pool (p) {}

    ~MixerThread() override
    {
        stopThread (5000);
    }

    void run() override
    {
        while (! threadShouldExit())
            if (! pool.helpWithAJob())
                pool.waitForWork (*this);
    }

private:
    MixerThreadPool& pool;
};

//==============================================================================
namespace
{
    std::atomic<MixerThreadPool*> poolInstance { nullptr };
    std::mutex poolCreationLock;
}

MixerThreadPool::MixerThreadPool()  : slots (new Slot[numSlots]) {}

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

    // Jobs that run meanwhile ask for no more threads than there are; the threads that
    // go finish the inputs they took, and their runners render whatever is left.
    numThreads = 0;

    for (auto* t : threads)
        t->signalThreadShouldExit();

    wakeCount.fetch_add (1);
    wakeOnWord (wakeCount, std::numeric_limits<int>::max());
    threads.clear();

    for (int i = 0; i < newNumThreads; ++i)
        threads.add (new MixerThread (*this))->startThread (juce::Thread::Priority::highest);

    numThreads = newNumThreads;
}

bool MixerThreadPool::helpWithAJob() noexcept
{
    auto occupied = occupiedSlots.load (std::memory_order_seq_cst);

    // From the highest claimed slot down.
    while (occupied != 0)
    {
        const int i = 31 - std::countl_zero (occupied);
        occupied &= ~(1u << i);
        auto& slot = slots[(size_t) i];

        if (slot.helpersWanted.load (std::memory_order_seq_cst) <= 0)
            continue;

        slot.users.fetch_add (1, std::memory_order_seq_cst);
        auto* job = slot.job.load (std::memory_order_seq_cst);
        bool helped = false;

        if (job != nullptr && slot.helpersWanted.fetch_sub (1, std::memory_order_acq_rel) > 0)
            helped = job->renderInputsWhileAny();

        slot.users.fetch_sub (1, std::memory_order_release);

        if (helped)
            return true;
    }

    return false;
}

void MixerThreadPool::waitForWork (MixerThread& thread) noexcept
{
    // Poll first: the next block usually follows soon.
    numPolling.fetch_add (1);
    const auto end = juce::Time::getHighResolutionTicks() + pollTicks;
    bool found = false;

    for (int n = 0; ! thread.threadShouldExit(); ++n)
    {
        if (occupiedSlots.load (std::memory_order_relaxed) != 0 && helpWithAJob())
        {
            found = true;
            break;
        }

        pause();

        if ((n & 63) == 63)
        {
            if (juce::Time::getHighResolutionTicks() > end)
                break;

            std::this_thread::yield();   // lets a thread that shares this processor run
        }
    }

    numPolling.fetch_sub (1);

    if (found || thread.threadShouldExit())
        return;

    // Then sleep. A job published after the count is read changes it, so the wait
    // returns at once; one published before it is seen by the last look below.
    const int seen = wakeCount.load (std::memory_order_seq_cst);
    numSleeping.fetch_add (1, std::memory_order_seq_cst);

    if (! helpWithAJob() && ! thread.threadShouldExit())
        waitOnWord (wakeCount, seen);

    numSleeping.fetch_sub (1, std::memory_order_seq_cst);
}

void MixerThreadPool::wakeThreads (int count) noexcept
{
    count -= numPolling.load (std::memory_order_seq_cst);

    if (count > 0 && numSleeping.load (std::memory_order_seq_cst) > 0)
    {
        wakeCount.fetch_add (1, std::memory_order_seq_cst);
        wakeOnWord (wakeCount, count);
    }
}

void MixerThreadPool::waitUntilFinished (MixerJob& job) noexcept
{
    // The other threads are usually finishing their last inputs: poll a little first.
    const auto end = juce::Time::getHighResolutionTicks() + pollTicks;

    for (int n = 0; job.remaining.load (std::memory_order_acquire) != 0; ++n)
    {
        pause();

        if ((n & 63) == 63 && juce::Time::getHighResolutionTicks() > end)
        {
            job.runnerSleeping.store (1, std::memory_order_seq_cst);

            for (int r = job.remaining.load (std::memory_order_seq_cst); r != 0;
                 r = job.remaining.load (std::memory_order_seq_cst))
                waitOnWord (job.remaining, r);

            return;
        }
    }
}

void MixerThreadPool::runJob (MixerJob& job, int maxHelpers)
{
    job.remaining.store (job.numInputs, std::memory_order_relaxed);
    job.nextIndex.store (job.numInputs, std::memory_order_relaxed);
    job.runnerSleeping.store (0, std::memory_order_relaxed);
    job.workTicks.store (0, std::memory_order_relaxed);
    job.error = nullptr;

    maxHelpers = std::min ({ maxHelpers, getNumThreads(), job.numInputs - 1 });
    int slotIndex = -1;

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
        slot.helpersWanted.store (maxHelpers, std::memory_order_seq_cst);
        slot.job.store (&job, std::memory_order_seq_cst);
        wakeThreads (maxHelpers);

        // This thread renders inputs too, so the job completes even when no mixer
        // thread is free.
        job.renderInputsWhileAny();
        slot.helpersWanted.store (0, std::memory_order_relaxed);
        waitUntilFinished (job);

        // No thread may still be looking at the job when the slot is given back.
        slot.job.store (nullptr, std::memory_order_seq_cst);

        while (slot.users.load (std::memory_order_seq_cst) != 0)
            pause();

        occupiedSlots.fetch_and (~(1u << slotIndex), std::memory_order_release);
    }
    else
    {
        job.renderInputsWhileAny();
    }

    if (job.error != nullptr)
        std::rethrow_exception (job.error);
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
