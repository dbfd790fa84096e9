#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>
#include <exception>

namespace quorvelle_engine
{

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

    MixerJob* next = nullptr;
    const int numInputs;
    juce::CriticalSection lock;           // guards the first error
    std::atomic<int> nextIndex { 0 };     // inputs not yet taken
    std::atomic<int> remaining { 0 };     // inputs not yet finished
    juce::WaitableEvent finished;
    std::atomic<bool> finishedSignalled { false };
    std::exception_ptr error;

    /** Takes the next input; returns false when none is left. */
    bool takeInput (int& index) noexcept;

    /** Renders a taken input and counts it finished. An exception is kept for the
        thread that runs the job, so that it reaches the caller of the mixer's render.
    */
    void runStep (int index) noexcept;

    JUCE_DECLARE_NON_COPYABLE (MixerJob)
};

namespace MultiCPU
{
    /** The process-wide mixer threads. The number of threads is the processor count to
        use less one; with one processor there are none and mixers render sequentially.
    */
    class MixerThreadPool : private juce::DeletedAtShutdown
    {
    public:
        /** The pool, created on first use (with no threads until updateNumCPUs). */
        static MixerThreadPool& getInstance();

        /** The pool, or null when it has not been created. */
        static MixerThreadPool* getInstanceWithoutCreating() noexcept;

        int getNumThreads() const;

        /** Stops every thread and starts the given number of new ones. */
        void setNumThreads (int numThreads);

        /** Runs a job: publishes it to the mixer threads, renders inputs on the calling
            thread too, waits until every input is rendered and then rethrows the first
            exception an input threw, if any.
        */
        void runJob (MixerJob&);

    private:
        class MixerThread;

        MixerThreadPool();
        ~MixerThreadPool() override;

        /** Takes an input of the most recently pushed job that has one left. */
        MixerJob* takeWork (int& index);

        juce::CriticalSection lock;
        juce::OwnedArray<MixerThread> threads;
        MixerJob* firstJob = nullptr;

        JUCE_DECLARE_NON_COPYABLE (MixerThreadPool)
    };

    /** Makes the pool's thread count match the processor count to use (less one). */
    void updateNumCPUs();
}

} // namespace quorvelle_engine
