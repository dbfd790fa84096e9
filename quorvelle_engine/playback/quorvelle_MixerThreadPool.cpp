#include "quorvelle_MixerThreadPool.h"
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

namespace quorvelle_engine
{

bool MixerJob::takeInput (int& index) noexcept
{
    const int v = nextIndex.fetch_sub (1) - 1;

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
        const juce::ScopedLock sl (lock);

        if (error == nullptr)
            error = std::current_exception();
    }

    if (remaining.fetch_sub (1) == 1)
    {
        finished.signal();
        // From here on the job may be destroyed by the thread waiting for it.
        finishedSignalled.store (true, std::memory_order_release);
    }
}

namespace MultiCPU
{

//==============================================================================
class MixerThreadPool::MixerThread : public juce::Thread
{
public:
    explicit MixerThread (MixerThreadPool& p) : juce::Thread ("mixer"), pool (p) {}

    ~MixerThread() override
    {
        signalThreadShouldExit();
        wakeUp.signal();
        stopThread (5000);
    }

    void run() override
    {
        while (! threadShouldExit())
        {
            int index = -1;

            if (auto* job = pool.takeWork (index))
            {
                job->runStep (index);
                continue;   // look for more work at once
            }

            wakeUp.wait (1000);
        }
    }

    juce::WaitableEvent wakeUp;

private:
    MixerThreadPool& pool;
};

//==============================================================================
namespace
{
    std::atomic<MixerThreadPool*> poolInstance { nullptr };
    std::mutex poolCreationLock;
}

MixerThreadPool::MixerThreadPool() = default;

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

int MixerThreadPool::getNumThreads() const
{
    const juce::ScopedLock sl (lock);
    return threads.size();
}

void MixerThreadPool::setNumThreads (int numThreads)
{
    CRASH_TRACER;
    juce::OwnedArray<MixerThread> oldThreads;

    {
        const juce::ScopedLock sl (lock);
        oldThreads.swapWith (threads);
    }

    // The old threads are stopped outside the lock, since their loop takes it.
    oldThreads.clear();

    juce::OwnedArray<MixerThread> newThreads;

    for (int i = 0; i < numThreads; ++i)
        newThreads.add (new MixerThread (*this))->startThread (juce::Thread::Priority::highest);

    const juce::ScopedLock sl (lock);
    threads.swapWith (newThreads);
}

MixerJob* MixerThreadPool::takeWork (int& index)
{
    const juce::ScopedLock sl (lock);

    for (auto* job = firstJob; job != nullptr; job = job->next)
        if (job->takeInput (index))
            return job;

    return nullptr;
}

void MixerThreadPool::runJob (MixerJob& job)
{
    job.remaining = job.numInputs;
    job.nextIndex = job.numInputs;
    job.finishedSignalled = false;
    job.finished.reset();

    {
        const juce::ScopedLock sl (lock);
        job.next = firstJob;
        firstJob = &job;

        for (auto* t : threads)
            t->wakeUp.signal();
    }

    // The calling thread works on its own job instead of only waiting, so the job
    // completes even when no mixer thread is free.
    int index = -1;

    while (job.takeInput (index))
        job.runStep (index);

    job.finished.wait (-1);

    while (! job.finishedSignalled.load (std::memory_order_acquire))
        juce::Thread::yield();

    {
        const juce::ScopedLock sl (lock);

        for (auto** j = &firstJob; *j != nullptr; j = &((*j)->next))
        {
            if (*j == &job)
            {
                *j = job.next;
                break;
            }
        }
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
