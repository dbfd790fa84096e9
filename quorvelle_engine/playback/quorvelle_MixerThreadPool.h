#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>
#include <atomic>
#include <exception>

namespace quorvelle_engine
{

namespace MultiCPU { class MixerThreadPool; }

/** One block of one mixer node whose inputs are shared between the rendering thread
    and the mixer threads. It lives on the stack of the thread that renders the mixer.
*/
class MixerJob
{
public:
    explicit MixerJob (int numInputsToRender) noexcept : numInputs (numInputsToRender) {}
    virtual ~MixerJob() = default;

    /** Renders one input; called exactly once per input, on any of the threads. */
    virtual void renderInput (int index) = 0;

    const int numInputs;

    /** Takes the next input (from the last to the first); false when none is left. */
    bool takeInput (int& index) noexcept;

    /** Renders a taken input and counts it finished. An exception is kept for the
        thread that runs the job, so that it reaches the caller of the mixer's render.
    */
    void runStep (int index) noexcept;

    /** Takes and renders inputs until none is left, adding the time this thread spent
        rendering them to the job's work; false when there was none to take.
    */
    bool renderInputsWhileAny() noexcept;

    /** After the pool ran the job: the time its inputs took to render, in high-resolution
        ticks, added up over the threads that rendered them.
    */
    juce::int64 getWorkTicks() const noexcept   { return workTicks.load (std::memory_order_relaxed); }

private:
    friend class MultiCPU::MixerThreadPool;

    std::atomic<int> nextIndex { 0 };         // inputs not yet taken
    std::atomic<int> remaining { 0 };         // inputs not yet finished; also the word its runner sleeps on
    std::atomic<int> runnerSleeping { 0 };    // the thread running the job waits for the others
    std::atomic<juce::int64> workTicks { 0 };
    juce::CriticalSection errorLock;          // guards the first error
    std::exception_ptr error;

    JUCE_DECLARE_NON_COPYABLE (MixerJob)
};

namespace MultiCPU
{
    /** The process-wide mixer threads. The number of threads is the processor count to
        use less one; with one processor there are none and mixers render sequentially.

        A job is published in one of a few slots without a lock. Idle threads poll the
        slots for a short while and then sleep until a job wakes them; a job wakes only
        as many threads as it asks for help, and asks for none when it is too small to
        share, so that a small block never pays for waking threads.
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

        /** Runs a job: publishes it to at most maxHelpers mixer threads (none when 0),
            renders inputs on the calling thread too, waits until every input is rendered
            and then rethrows the first exception an input threw, if any. Never allocates
            and takes no lock.
        */
        void runJob (MixerJob&, int maxHelpers);

    private:
        class MixerThread;
        struct Slot;

        MixerThreadPool();
        ~MixerThreadPool() override;

        /** Joins a published job that still wants help and renders its inputs; false when
            no job took this thread.
        */
        bool helpWithAJob() noexcept;
        void waitForWork (MixerThread&) noexcept;
        void waitUntilFinished (MixerJob&) noexcept;
        void wakeThreads (int count) noexcept;

        static constexpr int numSlots = 16;

        std::unique_ptr<Slot[]> slots;
        std::atomic<juce::uint32> occupiedSlots { 0 };   // bit i: slot i is claimed
        std::atomic<int> wakeCount { 0 };                // what sleeping threads wait on
        std::atomic<int> numSleeping { 0 }, numPolling { 0 }, numThreads { 0 };

        std::mutex threadsLock;                          // serialises changes of the thread count
        juce::OwnedArray<MixerThread> threads;

        JUCE_DECLARE_NON_COPYABLE (MixerThreadPool)
    };

    /** Makes the pool's thread count match the processor count to use (less one). */
    void updateNumCPUs();
}

} // namespace quorvelle_engine
