#include <quorvelle_engine/utilities/quorvelle_MessageThreadCallback.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

#include <condition_variable>
#include <mutex>

namespace quorvelle_engine
{

/*  What the message queue holds on to. The posted message keeps this record alive even
    after the callback object has gone; the owner pointer is cleared, under the mutex,
    when the object cancels, and a running callback is waited for through `running`.
*/
struct MessageThreadCallback::Delivery
{
    std::mutex mutex;
    std::condition_variable runningChanged;
    MessageThreadCallback* owner = nullptr;
    bool running = false;

    void deliver()
    {
        MessageThreadCallback* target = nullptr;

        {
            const std::lock_guard<std::mutex> lock (mutex);
            target = owner;
            owner = nullptr;   // delivered at most once

            if (target == nullptr)
                return;

            running = true;
        }

        target->handleAsyncUpdate();

        const std::lock_guard<std::mutex> lock (mutex);
        running = false;
        runningChanged.notify_all();
    }

    void cancel()
    {
        std::unique_lock<std::mutex> lock (mutex);
        owner = nullptr;
        runningChanged.wait (lock, [this] { return ! running; });
    }
};

MessageThreadCallback::MessageThreadCallback()
    : finished (false)
{
}

MessageThreadCallback::~MessageThreadCallback()
{
    cancelPendingCallback();
}

void MessageThreadCallback::cancelPendingCallback()
{
    cancelPendingUpdate();

    if (delivery != nullptr)
    {
        delivery->cancel();
        delivery.reset();
    }
}

void MessageThreadCallback::postToMessageThread()
{
    // A callback is used once; should it be triggered again, the earlier delivery
    // must not reach this object as well.
    if (delivery != nullptr)
        delivery->cancel();

    delivery = std::make_shared<Delivery>();
    delivery->owner = this;

    auto d = delivery;

    if (! juce::MessageManager::callAsync ([d] { d->deliver(); }))
    {
        // The message loop has stopped: nothing will ever be delivered.
        const std::lock_guard<std::mutex> lock (d->mutex);
        d->owner = nullptr;
    }
}

void MessageThreadCallback::triggerAndWaitForCallback()
{
    CRASH_TRACER;

    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr
         && juce::MessageManager::getInstanceWithoutCreating()->isThisTheMessageThread())
    {
        handleAsyncUpdate();
        return;
    }

    postToMessageThread();

    auto waitWhile = [this] (const std::function<bool()>& shouldExit)
    {
        while (! shouldExit())
        {
            if (callbackDone.get() != 0)
                break;

            finished.wait (50);
        }
    };

    if (auto* job = juce::ThreadPoolJob::getCurrentThreadPoolJob())
    {
        waitWhile ([job] { return job->shouldExit(); });
    }
    else if (auto* thread = juce::Thread::getCurrentThread())
    {
        waitWhile ([thread] { return thread->threadShouldExit(); });
    }
    else
    {
        juce::Logger::writeToLog ("*** ERROR: Rogue call to triggerAndWaitForCallback()");
        finished.wait (50);
    }
}

void MessageThreadCallback::handleAsyncUpdate()
{
    CRASH_TRACER;
    performCallback();
    callbackDone.exchange (1);
    finished.signal();
}

//==============================================================================
BlockingFunction::BlockingFunction (std::function<void()> f)
    : function (std::move (f))
{
}

BlockingFunction::~BlockingFunction()
{
    // The function must outlive a callback that the message thread has started.
    cancelPendingCallback();
}

void BlockingFunction::performCallback()
{
    function();
}

void callBlocking (std::function<void()> f)
{
    CRASH_TRACER;
    BlockingFunction callback (std::move (f));
    callback.triggerAndWaitForCallback();
}

} // namespace quorvelle_engine
