// The background jobs' ring (what it reads from the job manager, what it draws) and its
// list of jobs (rows, cancel buttons), against a real job manager running real jobs;
// and cancelling an edit's load from that list.

#include "../quorvelle_LookAndFeelTestSupport.h"
#include "../../quorvelle_EditTabTestSupport.h"

#include <ui/mainwindow/MainWindowContent.h>
#include <ui/mainwindow/StatusDisplays.h>
#include <ui/mainwindow/TaskProgressDisplay.h>
#include <quorvelle_engine/utilities/quorvelle_BackgroundJobManager.h>

#include <atomic>
#include <cmath>

using namespace quorvelle_app_test;
using quorvelle_engine::BackgroundJobManager;

namespace
{
    /** A job that reports the progress it is given and runs until it is asked to stop
        or the test lets it go; the pool deletes it once it has finished.
    */
    struct HeldJob  : public quorvelle_engine::ThreadPoolJobWithProgress
    {
        HeldJob (const juce::String& name, float p, bool cancellable, std::shared_ptr<std::atomic<bool>> go)
            : ThreadPoolJobWithProgress (name), progress (p), cancellable (cancellable), release (std::move (go)) {}

        JobStatus runJob() override
        {
            while (! shouldExit() && ! release->load())
                juce::Thread::sleep (2);

            return jobHasFinished;
        }

        float getCurrentTaskProgress() override     { return progress; }
        bool canCancel() override                   { return cancellable; }

        const float progress;
        const bool cancellable;
        std::shared_ptr<std::atomic<bool>> release;
    };

    HeldJob* start (BackgroundJobManager& manager, HeldJob* job)
    {
        job->manager = &manager;
        manager.addJob (job);
        manager.getThreadPool().addJob (job, true);
        return job;
    }

    using quorvelle_test::pumpUntil;

    /** The point at the middle of the ring's width, at the angle clockwise from 12 o'clock. */
    juce::Point<int> ringPoint (juce::Component& c, float angle)
    {
        const auto square = getStatusGaugeSquare (c.getWidth(), c.getHeight());
        const auto radius = square.getWidth() * 0.5f * 0.925f;
        return (square.getCentre() + juce::Point<float> (std::sin (angle), -std::cos (angle)) * radius).roundToInt();
    }

    class TaskProgressDisplayTest  : public LookAndFeelTest
    {
    protected:
        void TearDown() override
        {
            *release = true;
            manager.getThreadPool().removeAllJobs (true, 5000);
            LookAndFeelTest::TearDown();
        }

        HeldJob* startFirst()   { return start (manager, new HeldJob ("Rendering the first thing", 0.5f, true, release)); }
        HeldJob* startSecond()  { return start (manager, new HeldJob ("Scanning the second thing", 1.0f, false, release)); }

        BackgroundJobManager manager;
        std::shared_ptr<std::atomic<bool>> release = std::make_shared<std::atomic<bool>> (false);
    };
}

//==============================================================================
TEST_F (TaskProgressDisplayTest, TheRingFillsWithTheOverallProgressAndFollowsOnlyWhileJobsAreListed)
{
    TaskProgressDisplay display (manager);
    display.setSize (56, 56);

    // No jobs: an empty ring and no timer.
    EXPECT_FLOAT_EQ (display.getProgress(), 0.0f);
    EXPECT_FALSE (display.isFollowingJobs());
    const auto dim = RetrospectiveDisplay::getDimTextColour();
    constexpr float ringStart = 3.7699115f, sweep = 5.0265474f;

    auto idle = paintComponent (display);
    EXPECT_EQ (idle.getPixelAt (ringPoint (display, ringStart + 0.1f).x, ringPoint (display, ringStart + 0.1f).y).getAlpha(), 0);

    // Two jobs at 0.5 and 1.0: three quarters of the ring, found by the job manager's
    // change message alone.
    startFirst();
    startSecond();
    ASSERT_TRUE (pumpUntil ([&] { return std::abs (display.getProgress() - 0.75f) < 1.0e-4f; }));
    EXPECT_TRUE (display.isFollowingJobs());

    const auto shot = paintComponent (display);

    for (float fraction : { 0.05f, 0.4f, 0.7f })
    {
        SCOPED_TRACE (fraction);
        const auto p = ringPoint (display, ringStart + sweep * fraction);
        EXPECT_COLOUR_NEAR (shot.getPixelAt (p.x, p.y), dim);
    }

    for (float fraction : { 0.8f, 0.95f })
    {
        SCOPED_TRACE (fraction);
        const auto p = ringPoint (display, ringStart + sweep * fraction);
        EXPECT_EQ (shot.getPixelAt (p.x, p.y).getAlpha(), 0);
    }

    // Once both jobs have ended the display stops following and its ring empties. (It may
    // stop following as soon as both jobs are complete, and hear of their removal a
    // change message later.)
    *release = true;
    ASSERT_TRUE (pumpUntil ([&] { return manager.getNumJobs() == 0; }));
    EXPECT_TRUE (pumpUntil ([&] { return ! display.isFollowingJobs() && display.getProgress() == 0.0f; }))
        << "following " << display.isFollowingJobs() << ", progress " << display.getProgress();
}

TEST_F (TaskProgressDisplayTest, AClickListsTheJobsAndOnlyACancellableJobHasACancelButtonThatStopsIt)
{
    TaskProgressDisplay display (manager);
    display.setSize (28, 28);

    // With no jobs the list says so.
    display.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0, 0, 0, 0,
                                         &display, &display, juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 1, false));
    ASSERT_EQ (responder.callOutContents.size(), 1u);
    EXPECT_EQ (responder.callOutAreas.front(), display.getScreenBounds());
    auto* emptyList = dynamic_cast<TaskProgressDisplay::JobsList*> (responder.callOutContents.front().get());
    ASSERT_NE (emptyList, nullptr);
    EXPECT_EQ (emptyList->getBounds().getWidth(), 300);
    EXPECT_EQ (emptyList->getNumRows(), 0);

    const auto empty = paintComponent (*emptyList, juce::Colours::black);
    int whitePixels = 0;

    for (int y = 140; y < 160; ++y)
        for (int x = 60; x < 240; ++x)
            whitePixels += empty.getPixelAt (x, y).getBrightness() > 0.9f ? 1 : 0;

    EXPECT_GT (whitePixels, 30) << "the \"No current tasks!\" text";

    // The open list follows jobs that start after it was opened.
    auto* first = startFirst();
    auto* second = startSecond();
    auto& box = emptyList->getListBox();
    ASSERT_TRUE (pumpUntil ([&] { return box.getComponentForRowNumber (1) != nullptr; }));

    using Row = TaskProgressDisplay::JobsList::RowComponent;
    auto* firstRow = dynamic_cast<Row*> (box.getComponentForRowNumber (0));
    auto* secondRow = dynamic_cast<Row*> (box.getComponentForRowNumber (1));
    ASSERT_NE (firstRow, nullptr);
    ASSERT_NE (secondRow, nullptr);
    EXPECT_EQ (firstRow->getJobName(), "Rendering the first thing");
    EXPECT_EQ (secondRow->getJobName(), "Scanning the second thing");
    EXPECT_TRUE (firstRow->getCancelButton().isVisible());
    EXPECT_FALSE (secondRow->getCancelButton().isVisible());
    ASSERT_TRUE (pumpUntil ([&] { return secondRow->getProgressValue() == 1.0; }));

    // The cancel button of the first stops that job only.
    firstRow->getCancelButton().triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return ! manager.getThreadPool().contains (first); }));
    EXPECT_TRUE (manager.getThreadPool().contains (second));
    EXPECT_FALSE (second->shouldExit());

    // A row cannot cancel a job that does not allow it.
    secondRow->cancelJob();
    EXPECT_FALSE (second->shouldExit());

    // The list drops the ended job's row.
    ASSERT_TRUE (pumpUntil ([&] { return emptyList->getNumRows() == 1; }));
}

TEST_F (TaskProgressDisplayTest, ALongJobNameStopsBeforeTheProgressBar)
{
    const auto longName = juce::String::repeatedString ("Very long name ", 20);
    start (manager, new HeldJob (longName, 0.25f, true, release));

    TaskProgressDisplay::JobsList::RowComponent row (manager);
    row.setSize (200, TaskProgressDisplay::JobsList::rowHeight);
    row.setRowIndex (0);
    EXPECT_EQ (row.getJobName(), longName);

    const auto barX = row.getProgressBar().getX();
    EXPECT_EQ (barX, 200 - 18 - 54 + 1);
    EXPECT_EQ (row.getCancelButton().getBounds(), juce::Rectangle<int> (183, 1, 16, 16));

    // Paint the row alone (no children) and look for its text colour past the bar's edge.
    row.getProgressBar().setVisible (false);
    row.getCancelButton().setVisible (false);
    const auto shot = paintComponent (row, juce::Colours::black);
    int textLeft = 0, textRight = 0;

    for (int y = 0; y < row.getHeight(); ++y)
        for (int x = 0; x < row.getWidth(); ++x)
            (x < barX - 1 ? textLeft : textRight) += shot.getPixelAt (x, y).getBrightness() > 0.4f ? 1 : 0;

    EXPECT_GT (textLeft, 50);
    EXPECT_EQ (textRight, 0);
}

//==============================================================================
class TaskProgressDisplayEditTest  : public EditTabProjectsTest {};

TEST_F (TaskProgressDisplayEditTest, AnEditsLoadCancelledFromTheListClosesItsTabAndKeepsItsFile)
{
    auto item = createEditItem (*projects.project, "cancelled from the list");
    ASSERT_NE (item, nullptr);
    MainWindowContent content;
    content.setSize (1200, 700);
    auto& display = content.getTaskProgressDisplay();

    juce::Component::SafePointer<EditTab> tab;

    {
        PoolBlocker blocker;
        tab = content.showEdit (item);
        ASSERT_NE (tab.getComponent(), nullptr);
        ASSERT_TRUE (tab->isLoading());

        auto list = display.createJobsList();
        auto* jobs = dynamic_cast<TaskProgressDisplay::JobsList*> (list.get());
        ASSERT_NE (jobs, nullptr);
        auto& box = jobs->getListBox();

        TaskProgressDisplay::JobsList::RowComponent* row = nullptr;
        ASSERT_TRUE (pumpUntil ([&]
        {
            for (int i = 0; i < jobs->getNumRows(); ++i)
                if (auto* r = dynamic_cast<TaskProgressDisplay::JobsList::RowComponent*> (box.getComponentForRowNumber (i)))
                    if (r->getJobName() == "Loading Edit")
                        row = r;

            return row != nullptr;
        }));

        ASSERT_TRUE (row->getCancelButton().isVisible());
        row->getCancelButton().triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }

    // The released pool runs the stopped job, which loads nothing; the tab closes.
    ASSERT_TRUE (pumpUntil ([&] { return tab == nullptr; }, 20000));
    EXPECT_EQ (content.getCurrentEditTab(), nullptr);
    EXPECT_TRUE (item->getSourceFile().existsAsFile());
}
