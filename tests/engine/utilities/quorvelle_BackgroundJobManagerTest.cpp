/*
 * Drives the job manager with jobs that spin until the test lets them go or they are asked to
 * stop, so progress, deletion and shutdown can be watched at a chosen moment. Some jobs live on
 * the stack and are just registered with the manager; others are heap objects, registered first
 * and then handed to its thread pool, which runs and deletes them. Change messages arrive on the
 * message thread, so the tests pump it while they wait.
 */
#include "../support/quorvelle_TestSupport.h"
#include <quorvelle_engine/utilities/quorvelle_BackgroundJobManager.h>

#include <atomic>

using namespace quorvelle_engine;
using quorvelle_test::pumpMessageLoop;
using quorvelle_test::pumpUntil;

namespace
{
    /** Runs until told to finish (or asked to stop, when it honours that). */
    struct ControlledJob  : public ThreadPoolJobWithProgress
    {
        ControlledJob (const juce::String& name, bool cancellable = false, int ignoreStopForMs = 0)
            : ThreadPoolJobWithProgress (name), cancellable (cancellable), ignoreStopForMs (ignoreStopForMs) {}

        ~ControlledJob() override  { if (deleted != nullptr) *deleted = true; }

        JobStatus runJob() override
        {
            started = true;

            while (! finish)
            {
                if (shouldExit())
                {
                    // Plays a job that is slow to obey: it has seen the stop request, but its
                    // thread stays busy this long before returning.
                    juce::Thread::sleep (ignoreStopForMs);
                    break;
                }

                juce::Thread::sleep (2);
            }

            return jobHasFinished;
        }

        float getCurrentTaskProgress() override    { return progress.load(); }
        bool canCancel() override                  { return cancellable; }

        const bool cancellable;
        const int ignoreStopForMs;
        std::atomic<float> progress { 0.0f };
        std::atomic<bool> started { false }, finish { false };
        // The pool may delete the job on another thread, so the flag is an atomic outside the job
        // and must outlive it. Stack jobs leave this null.
        std::atomic<bool>* deleted = nullptr;
    };

    struct CountingListener  : public juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override  { ++count; }
        int count = 0;
    };
}

TEST (BackgroundJobManager, AddJobRecordsTheJobAndTellsListeners)
{
    BackgroundJobManager manager;
    CountingListener listener;
    manager.addChangeListener (&listener);

    ControlledJob a ("Rendering", true), b ("Loading");
    a.progress = 0.25f;
    manager.addJob (&a);
    manager.addJob (&b);

    ASSERT_EQ (manager.getNumJobs(), 2);
    auto ra = manager.getJobRecord (0), rb = manager.getJobRecord (1);
    EXPECT_EQ (ra.job, &a);
    EXPECT_EQ (ra.name, "Rendering");
    EXPECT_FLOAT_EQ (ra.progress, 0.25f);
    EXPECT_TRUE (ra.canCancel);
    EXPECT_FALSE (rb.canCancel);
    // Ids are kept to 24 bits and wrap: 0xffffff is followed by 0.
    EXPECT_EQ (rb.jobId, (ra.jobId + 1) & 0xffffff);
    EXPECT_EQ (a.manager, &manager);
    EXPECT_EQ (manager.getJobRecord (2).jobId, -1);
    // The mean over the two jobs: (0.25 + 0) / 2.
    EXPECT_FLOAT_EQ (manager.getOverallProgress(), 0.125f);

    ASSERT_TRUE (pumpUntil ([&] { return listener.count > 0; }, 1000));
    // The listener is destroyed before the manager, which would otherwise be left with a dangling
    // pointer.
    manager.removeChangeListener (&listener);
}

TEST (BackgroundJobManager, DeletingAJobRemovesOnlyItsRecords)
{
    BackgroundJobManager manager;
    ControlledJob keep ("keep");
    manager.addJob (&keep);

    {
        ControlledJob gone ("gone");
        gone.manager = &manager;
        manager.addJob (&gone);
        manager.addJob (&gone);   // registered twice: both records go
        EXPECT_EQ (manager.getNumJobs(), 3);
    }

    ASSERT_EQ (manager.getNumJobs(), 1);
    EXPECT_EQ (manager.getJobRecord (0).job, &keep);

    {
        ControlledJob neverRegistered ("alone");
        EXPECT_EQ (neverRegistered.manager, nullptr);
    }

    EXPECT_EQ (manager.getNumJobs(), 1);
    // With no jobs there is no mean to take, and the result is 0 rather than 0 / 0.
    EXPECT_FLOAT_EQ (BackgroundJobManager().getOverallProgress(), 0.0f);
}

TEST (BackgroundJobManager, TheTimerPollsRunningJobsUnlessTheApplicationIsQuitting)
{
    for (bool quitting : { false, true })
    {
        BackgroundJobManager manager;
        manager.setApplicationIsQuitting (quitting);

        std::atomic<bool> deleted { false };
        auto* job = new ControlledJob ("job");
        job->deleted = &deleted;
        manager.addJob (job);
        // Passing true hands ownership to the pool, which deletes the job once it has run, so job
        // must not be used after finish is set.
        manager.getThreadPool().addJob (job, true);
        ASSERT_TRUE (pumpUntil ([&] { return job->started.load(); }));

        job->progress = 0.5f;
        // Leaves time for polls to pick up the new progress; when quitting, the record keeps the 0
        // it had at registration.
        pumpMessageLoop (150);
        EXPECT_FLOAT_EQ (manager.getJobRecord (0).progress, quitting ? 0.0f : 0.5f) << "quitting " << quitting;

        job->finish = true;
        ASSERT_TRUE (pumpUntil ([&] { return deleted.load(); }));
        EXPECT_EQ (manager.getNumJobs(), 0);
    }
}

TEST (BackgroundJobManager, ShutdownDrainStopsJobsAndWaitsASecondTime)
{
    BackgroundJobManager manager;
    std::atomic<bool> deletedQuick { false }, deletedSlow { false };

    auto* quick = new ControlledJob ("quick");
    auto* slow = new ControlledJob ("slow", false, 400);   // ends 400 ms after being asked
    quick->deleted = &deletedQuick;
    slow->deleted = &deletedSlow;

    for (auto* j : { quick, slow })
    {
        manager.addJob (j);
        manager.getThreadPool().addJob (j, true);
    }

    // Both must be running: the pool can drop a waiting job at once, and then the drain would have
    // nothing to wait for.
    ASSERT_TRUE (pumpUntil ([&] { return quick->started.load() && slow->started.load(); }));

    const auto start = juce::Time::getMillisecondCounter();
    // finish is not set in this test, so the stop request has to end both jobs. The slow one's 400
    // ms outlasts the first figure, 100, and fits within the second, 5000.
    EXPECT_TRUE (manager.removeAllJobsForShutdown (100, 5000));
    const auto elapsed = juce::Time::getMillisecondCounter() - start;

    EXPECT_TRUE (manager.isApplicationQuitting());
    // Set 50 ms below the slow job's 400 as slack for timing.
    EXPECT_GE (elapsed, 350u);

    // The pool stops counting a job as running just before its thread deletes it, so
    // the deletion can trail the drain's return by a moment.
    for (int i = 0; i < 400 && ! (deletedQuick && deletedSlow); ++i)
        juce::Thread::sleep (5);

    EXPECT_TRUE (deletedQuick);
    EXPECT_TRUE (deletedSlow);
    EXPECT_EQ (manager.getNumJobs(), 0);
    EXPECT_EQ (manager.getThreadPool().getNumJobs(), 0);
}

TEST (BackgroundJobManager, AJobOutlivingItsManagerDoesNotReachBack)
{
    ControlledJob job ("owned elsewhere");

    {
        BackgroundJobManager manager;
        manager.addJob (&job);
    }

    // The manager has to clear this link as it goes, or the job, destroyed later, could follow it
    // into a dead object.
    EXPECT_EQ (job.manager, nullptr);
}

TEST (BackgroundJobManager, TheSingletonHasAPoolOfEightThreads)
{
    auto* m = BackgroundJobManager::getInstance();
    ASSERT_NE (m, nullptr);
    EXPECT_EQ (m, BackgroundJobManager::getInstance());
    EXPECT_EQ (m->getThreadPool().getNumThreads(), 8);
}
