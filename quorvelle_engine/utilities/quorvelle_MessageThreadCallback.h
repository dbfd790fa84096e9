#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>
#include <functional>
#include <memory>

namespace quorvelle_engine
{

/** A piece of work that a worker thread hands to the message thread and waits for.

    The worker calls triggerAndWaitForCallback(); performCallback() then runs on the
    message thread. The wait ends early when the worker's pool job or thread is asked
    to stop. An object is used for one call only.

    Delivery goes through a small shared record rather than straight to this object, so
    that a worker which stops waiting can destroy the object safely: destruction
    cancels a delivery that has not started, and waits for one that has.
*/
class MessageThreadCallback  : public juce::AsyncUpdater
{
public:
    MessageThreadCallback();
    ~MessageThreadCallback() override;

    /** Runs the callback at once on the message thread; from any other thread, posts
        it and waits (see the class notes). Called by the thread that owns the object.
    */
    void triggerAndWaitForCallback();

    /** Runs performCallback() and marks the callback as done. Message thread only. */
    void handleAsyncUpdate() override;

    /** The work to do on the message thread. */
    virtual void performCallback() = 0;

    /** True once performCallback() has returned. */
    bool hasCallbackRun() const noexcept        { return callbackDone.get() != 0; }

protected:
    /** Stops any delivery that has not started and waits for one that has. Derived
        classes call this first in their destructor, so that their members outlive a
        callback that is still running.
    */
    void cancelPendingCallback();

private:
    struct Delivery;

    juce::Atomic<int> callbackDone { 0 };
    juce::WaitableEvent finished;
    std::shared_ptr<Delivery> delivery;

    void postToMessageThread();

    JUCE_DECLARE_NON_COPYABLE (MessageThreadCallback)
};

//==============================================================================
/** A MessageThreadCallback that calls a function object. */
class BlockingFunction  : public MessageThreadCallback
{
public:
    explicit BlockingFunction (std::function<void()> f);
    ~BlockingFunction() override;

    void performCallback() override;

private:
    std::function<void()> function;

    JUCE_DECLARE_NON_COPYABLE (BlockingFunction)
};

/** Runs the function on the message thread and waits for it. When this returns, the
    function has run, or it never will (the wait ended early and the pending call was
    cancelled before it started).
*/
void callBlocking (std::function<void()> f);

} // namespace quorvelle_engine
