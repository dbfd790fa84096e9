/*
 * Checks callBlocking, which runs a function on the message thread and waits for it, and
 * TimedFunctionCaller, which runs one later unless its component is deleted first. The tests run
 * on the message thread, so posted calls are handled only while a test pumps the loop; sleeping
 * instead stands for a busy message thread. A pool job and a juce::Thread can be asked to stop
 * waiting, a plain std::thread cannot, and a call given up must not run later.
 */
#include "../support/quorvelle_TestSupport.h"
#include <quorvelle_engine/utilities/quorvelle_MessageThreadCallback.h>
#include <quorvelle_engine/utilities/quorvelle_TimedFunctionCaller.h>

#include <atomic>
#include <thread>

using namespace quorvelle_engine;
using quorvelle_test::CapturingLogger;
using quorvelle_test::pumpMessageLoop;
using quorvelle_test::pumpUntil;

namespace
{
    /** A pool job that runs a function once. */
    struct FunctionJob  : public juce::ThreadPoolJob
    {
        explicit FunctionJob (std::function<void (FunctionJob&)> f)
            : juce::ThreadPoolJob ("test job"), body (std::move (f)) {}

        JobStatus runJob() override
        {
            // The body is given its own job so that it can ask that job to stop.
            body (*this);
            finished = true;
            return jobHasFinished;
        }

        std::function<void (FunctionJob&)> body;
        std::atomic<bool> finished { false };
    };

}

TEST (MessageThreadCalls, OnTheMessageThreadTheFunctionRunsBeforeReturning)
{
    bool ran = false;
    // Waiting here for a posted call would never end, since this is the thread that would have to
    // run it.
    callBlocking ([&] { ran = true; });
    EXPECT_TRUE (ran);
}

TEST (MessageThreadCalls, FromAPoolJobItWaitsForTheBusyMessageThread)
{
    juce::ThreadPool pool (1);
    std::atomic<bool> ranOnMessageThread { false };
    std::atomic<bool> ranBeforeReturn { false };
    std::atomic<int> waitedMs { 0 };

    auto* job = new FunctionJob ([&] (FunctionJob&)
    {
        const auto start = juce::Time::getMillisecondCounter();
        callBlocking ([&] { ranOnMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread(); });
        // Read straight after callBlocking returns, so it is true only if the function had already
        // run, and on the message thread.
        ranBeforeReturn = ranOnMessageThread.load();
        waitedMs = (int) (juce::Time::getMillisecondCounter() - start);
    });

    pool.addJob (job, true);
    juce::Thread::sleep (1000);   // the message thread is busy

    ASSERT_TRUE (pumpUntil ([&] { return pool.getNumJobs() == 0; }));
    EXPECT_TRUE (ranBeforeReturn);
    // The job starts soon after addJob and cannot be served during the 1000 ms sleep, so 100 ms
    // are left for a late start.
    EXPECT_GE (waitedMs.load(), 900);
}

TEST (MessageThreadCalls, AJobAlreadyAskedToStopReturnsAtOnceAndTheCallIsCancelled)
{
    juce::ThreadPool pool (1);
    std::atomic<bool> ran { false };
    std::atomic<int> waitedMs { -1 };

    pool.addJob (new FunctionJob ([&] (FunctionJob& self)
    {
        self.signalJobShouldExit();
        const auto start = juce::Time::getMillisecondCounter();
        callBlocking ([&] { ran = true; });
        waitedMs = (int) (juce::Time::getMillisecondCounter() - start);
    }), true);

    while (pool.getNumJobs() > 0)
        juce::Thread::sleep (5);   // not pumping: the call must not need the message thread

    // Gives a call still in the queue the chance to run; ran staying false shows that it was
    // cancelled.
    pumpMessageLoop (100);
    EXPECT_FALSE (ran);
    EXPECT_GE (waitedMs.load(), 0);
    EXPECT_LT (waitedMs.load(), 40);
}

TEST (MessageThreadCalls, AThreadAskedToExitStopsWaitingAndTheCallNeverRuns)
{
    std::atomic<bool> ran { false }, returned { false };

    struct Worker  : public juce::Thread
    {
        Worker (std::atomic<bool>& r, std::atomic<bool>& d) : juce::Thread ("worker"), ran (r), returned (d) {}
        void run() override   { callBlocking ([this] { ran = true; }); returned = true; }
        std::atomic<bool>& ran;
        std::atomic<bool>& returned;
    } worker (ran, returned);

    worker.startThread();
    juce::Thread::sleep (200);
    EXPECT_FALSE (returned);   // still waiting: the message thread has not run the call

    worker.signalThreadShouldExit();
    EXPECT_TRUE (worker.waitForThreadToExit (2000));
    EXPECT_TRUE (returned);

    pumpMessageLoop (100);
    EXPECT_FALSE (ran);
}

TEST (MessageThreadCalls, AnUnknownThreadLogsTheRogueCallOnceAndReturnsQuickly)
{
    CapturingLogger logger;
    std::atomic<bool> ran { false };
    // A plain int is enough: the thread writes it before join returns, and it is read only
    // afterwards.
    int elapsed = 0;

    std::thread t ([&]
    {
        const auto start = juce::Time::getMillisecondCounter();
        callBlocking ([&] { ran = true; });
        elapsed = (int) (juce::Time::getMillisecondCounter() - start);
    });
    t.join();

    pumpMessageLoop (100);
    EXPECT_EQ (logger.getLines(), juce::StringArray ("*** ERROR: Rogue call to triggerAndWaitForCallback()"));
    EXPECT_LT (elapsed, 500);
    EXPECT_FALSE (ran);   // cancelled when callBlocking returned
}

TEST (MessageThreadCalls, AWorkerThatStopsWaitingWaitsForACallbackAlreadyRunning)
{
    juce::ThreadPool pool (1);
    std::atomic<bool> callbackFinished { false }, finishedBeforeReturn { false };

    pool.addJob (new FunctionJob ([&] (FunctionJob& self)
    {
        // The callback uses the job, which the pool deletes once it has finished. So callBlocking
        // may not return while the callback is running, even after the request to stop.
        callBlocking ([&]
        {
            self.signalJobShouldExit();   // the worker's wait loop now ends
            juce::Thread::sleep (300);
            callbackFinished = true;
        });
        finishedBeforeReturn = callbackFinished.load();
    }), true);

    ASSERT_TRUE (pumpUntil ([&] { return pool.getNumJobs() == 0; }));
    EXPECT_TRUE (finishedBeforeReturn);
}

//==============================================================================
TEST (TimedFunctionCaller, CallsOnceAfterTheDelay)
{
    juce::Component c;
    int calls = 0;
    juce::uint32 calledAt = 0;
    const auto start = juce::Time::getMillisecondCounter();
    // Nobody holds the pointer: the caller frees itself. With the first period shortened by 300
    // ms, 300 of the 600 remain, above the bound of 250.
    new TimedFunctionCaller (c, [&] { ++calls; calledAt = juce::Time::getMillisecondCounter(); }, 600);

    ASSERT_TRUE (pumpUntil ([&] { return calls > 0; }, 3000));

    // JUCE's timer thread may shorten a new timer's first period by the time it had
    // already been waiting (up to 300 ms), so only a generous lower bound holds.
    EXPECT_GE (calledAt - start, 250u);
    pumpMessageLoop (150);
    EXPECT_EQ (calls, 1);
}

TEST (TimedFunctionCaller, DeletingTheComponentCancelsTheCallAndFreesTheCaller)
{
    auto c = std::make_unique<juce::Component>();
    // Shows whether the function still exists: the count is 2 while the caller holds its copy and
    // 1 once the function is destroyed.
    auto token = std::make_shared<int> (0);
    bool called = false;
    new TimedFunctionCaller (*c, [&called, token] { called = true; }, 300);

    pumpMessageLoop (100);
    EXPECT_EQ (token.use_count(), 2);
    c.reset();
    EXPECT_EQ (token.use_count(), 1);   // the caller (and its function) went at once

    // With the 100 ms above this makes 500, well past the 300 ms at which the call was due.
    pumpMessageLoop (400);
    EXPECT_FALSE (called);
}

TEST (TimedFunctionCaller, AFunctionThatDeletesTheComponentIsSafe)
{
    auto c = std::make_unique<juce::Component>();
    auto token = std::make_shared<int> (0);
    // The component goes while the function is still running, so the caller must outlast its own
    // call and yet be freed afterwards.
    new TimedFunctionCaller (*c, [&c, token] { c.reset(); }, 20);

    ASSERT_TRUE (pumpUntil ([&] { return c == nullptr; }, 1000));
    pumpMessageLoop (20);
    EXPECT_EQ (token.use_count(), 1);
}
