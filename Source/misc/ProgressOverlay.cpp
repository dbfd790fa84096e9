/*
 * Runs a pool job on a private thread while the message thread sits in a modal loop, so the window
 * keeps repainting and Cancel stays clickable. The two threads meet in a few flags: the job thread
 * publishes its end through atomics, and a timer on the overlay polls them along with the job's
 * progress. Cancelling only raises the job's exit flag, so the overlay stays up until the body
 * returns. The second entry point picks a host window and passes the work to the current UI
 * responder.
 */
#include "ProgressOverlay.h"
#include "QuorvelleApp.h"
#include "UIInteraction.h"
#include "../ui/mainwindow/MainWindow.h"

#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_ThreadPoolJobWithProgress.h>

namespace
{
    constexpr int progressPollIntervalMs = 33;

    /** Runs a pool job's body on a thread of its own, again while it asks to be run
        again, until it has finished or has been asked to stop.
    */
    class JobThread  : public juce::Thread
    {
    public:
        explicit JobThread (quorvelle_engine::ThreadPoolJobWithProgress& j)
            : juce::Thread (j.getJobName()), job (j)
        {
        }

        ~JobThread() override
        {
            // A negative timeout waits without limit, so the thread is never killed while it still
            // uses the job.
            stopThread (-1);
        }

        void run() override
        {
            CRASH_TRACER;

            for (;;)
            {
                const auto status = job.runJob();

                if (status == juce::ThreadPoolJob::jobHasFinished)
                {
                    // A job that reports itself finished after being told to exit does not count
                    // as complete.
                    ranToEnd = ! job.shouldExit();
                    break;
                }

                if (job.shouldExit())
                    break;

                wait (1);
            }

            // Set last, after ranToEnd, because the overlay closes as soon as it sees this flag.
            finished = true;
        }

        quorvelle_engine::ThreadPoolJobWithProgress& job;
        std::atomic<bool> finished { false }, ranToEnd { false };
    };

    //==============================================================================
    class ProgressOverlay  : public juce::Component,
                             private juce::Timer
    {
    public:
        ProgressOverlay (quorvelle_engine::ThreadPoolJobWithProgress& j, JobThread& t)
            : job (j), thread (t)
        {
            setOpaque (false);
            setWantsKeyboardFocus (true);

            nameLabel.setText (job.getJobName(), juce::dontSendNotification);
            nameLabel.setJustificationType (juce::Justification::centred);
            addAndMakeVisible (nameLabel);
            addAndMakeVisible (progressBar);

            cancelButton.setButtonText (TRANS("Cancel"));
            cancelButton.onClick = [this] { cancel(); };
            addAndMakeVisible (cancelButton);

            startTimer (progressPollIntervalMs);
        }

        bool wasCancelled() const noexcept   { return cancelled; }

        void paint (juce::Graphics& g) override
        {
            g.fillAll (juce::Colours::black.withAlpha (0.5f));
            g.setColour (findColour (juce::ResizableWindow::backgroundColourId));
            g.fillRoundedRectangle (getPanelArea().toFloat(), 6.0f);
        }

        void resized() override
        {
            // In a 120 pixel high panel, 88 remain inside the margins. The rows above the button
            // take 24 + 8 + 20 + 12 = 64, which leaves a strip of 24, and the 26 pixel button is
            // centred on it.
            auto r = getPanelArea().reduced (16);
            nameLabel.setBounds (r.removeFromTop (24));
            r.removeFromTop (8);
            progressBar.setBounds (r.removeFromTop (20));
            r.removeFromTop (12);
            cancelButton.setBounds (r.removeFromTop (26).withSizeKeepingCentre (100, 26));
        }

        bool keyPressed (const juce::KeyPress& key) override
        {
            if (key == juce::KeyPress::escapeKey)
                cancel();

            return true;   // nothing behind the overlay gets keys while it runs
        }

    private:
        juce::Rectangle<int> getPanelArea() const
        {
            return getLocalBounds().withSizeKeepingCentre (juce::jmin (400, getWidth()), juce::jmin (120, getHeight()));
        }

        void cancel()
        {
            cancelled = true;
            job.signalJobShouldExit();
            cancelButton.setEnabled (false);
        }

        void timerCallback() override
        {
            // Progress bars draw values outside 0 to 1 as an endless animation, so a reported 1.2
            // is held at 1.0.
            progress = juce::jlimit (0.0, 1.0, (double) job.getCurrentTaskProgress());

            if (thread.finished)
            {
                stopTimer();
                exitModalState (0);
            }
        }

        quorvelle_engine::ThreadPoolJobWithProgress& job;
        JobThread& thread;
        // Declared before progressBar, which keeps a reference to it and reads new values from
        // there.
        double progress = 0.0;
        bool cancelled = false;
        juce::Label nameLabel;
        juce::ProgressBar progressBar { progress };
        juce::TextButton cancelButton;
    };
}

bool runJobWithProgressOverlay (juce::Component* host, quorvelle_engine::ThreadPoolJobWithProgress& job)
{
    CRASH_TRACER;
    JUCE_ASSERT_MESSAGE_THREAD

    JobThread thread (job);
    // Declared after the thread it refers to, so it is destroyed first.
    ProgressOverlay overlay (job, thread);

    if (host != nullptr)
    {
        auto* window = host->getTopLevelComponent();
        window->addAndMakeVisible (overlay);
        overlay.setBounds (window->getLocalBounds());
    }
    else
    {
        overlay.setSize (420, 140);
        overlay.addToDesktop (juce::ComponentPeer::windowHasDropShadow);
        overlay.centreWithSize (420, 140);
        overlay.setVisible (true);
    }

    overlay.toFront (true);
    thread.startThread();
    // The overlay's timer can fire only once this loop dispatches messages, so even a job that
    // ends at once is noticed here.
    overlay.runModalLoop();

    // The caller owns the job: its body must have returned before the job may go.
    thread.stopThread (-1);

    // Both tests count: Cancel may be pressed after the body has finished but before the next
    // poll, and a job told to exit from elsewhere leaves the overlay uncancelled.
    return thread.ranToEnd && ! overlay.wasCancelled();
}

bool runTaskWithProgressBar (juce::Component* windowOrContent, quorvelle_engine::ThreadPoolJobWithProgress& job)
{
    CRASH_TRACER;
    auto* host = windowOrContent;

    if (host == nullptr)
        if (auto* app = QuorvelleApp::getApp())
            host = app->getWindowManager().getFrontWindow();

    // Named so that it lasts until the responder's call has returned.
    const MainWindow::ScopedTaskWithProgressBar running (host);
    return UIInteraction::getResponder().runTaskWithProgressBar (host, job);
}
