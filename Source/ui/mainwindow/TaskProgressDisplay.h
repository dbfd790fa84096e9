// The main window's indicator of the background jobs, and the list of those jobs that
// a click on it opens.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>
#include <quorvelle_engine/utilities/quorvelle_BackgroundJobManager.h>

//==============================================================================
/** A ring that fills with the overall progress of the background job manager's jobs,
    the percentage in its centre. A click opens a call-out list of the running jobs,
    each with its name, a progress bar and, where the job allows it, a cancel button.
*/
class TaskProgressDisplay  : public juce::Component,
                             public juce::TooltipClient,
                             private juce::Timer,
                             private juce::ChangeListener
{
public:
    /** Listens to the manager for as long as the display lives. */
    explicit TaskProgressDisplay (quorvelle_engine::BackgroundJobManager&);
    ~TaskProgressDisplay() override;

    /** How often the display and its list follow the jobs while any are listed. */
    static constexpr int intervalMs = 40;

    /** Reads the overall progress, starts or stops the timer and repaints (what a tick
        and a change message from the manager do).
    */
    void update();

    float getProgress() const noexcept              { return progress; }
    bool isFollowingJobs() const noexcept           { return isTimerRunning(); }

    /** Makes the list of jobs, as a click shows it in its call-out box. */
    std::unique_ptr<juce::Component> createJobsList();

    juce::String getTooltip() override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;

    //==============================================================================
    /** The list of the manager's jobs, one row each. */
    class JobsList  : public juce::Component,
                      public juce::ListBoxModel,
                      private juce::Timer,
                      private juce::ChangeListener
    {
    public:
        explicit JobsList (quorvelle_engine::BackgroundJobManager&);
        ~JobsList() override;

        static constexpr int rowHeight = 18;
        static const juce::Colour textColour;

        /** Starts or stops the timer and brings the rows up to date. */
        void update();

        juce::ListBox& getListBox() noexcept        { return listBox; }

        int getNumRows() override;
        void paintListBoxItem (int, juce::Graphics&, int, int, bool) override {}
        juce::Component* refreshComponentForRow (int row, bool selected, juce::Component* existing) override;

        void paint (juce::Graphics&) override;
        void resized() override;

        //==============================================================================
        /** One job: its name, a progress bar and a cancel button. */
        class RowComponent  : public juce::Component,
                              private juce::Button::Listener,
                              private juce::Timer
        {
        public:
            explicit RowComponent (quorvelle_engine::BackgroundJobManager&);
            ~RowComponent() override;

            /** Copies the job record at the index; shows the cancel button only when
                that job can be cancelled.
            */
            void setRowIndex (int index);

            const juce::String& getJobName() const noexcept     { return jobName; }
            int getJobId() const noexcept                       { return jobId; }
            double getProgressValue() const noexcept            { return progressValue; }
            juce::Button& getCancelButton() noexcept            { return cancelButton; }
            juce::ProgressBar& getProgressBar() noexcept        { return progressBar; }

            /** Asks every job listed under this row's job id to stop, when it can be
                cancelled.
            */
            void cancelJob();

            void paint (juce::Graphics&) override;
            void resized() override;

        private:
            void copyRecord();
            void buttonClicked (juce::Button*) override;
            void timerCallback() override;

            quorvelle_engine::BackgroundJobManager& manager;
            int rowIndex = -1;
            juce::String jobName;
            float jobProgress = 0.0f;
            int jobId = -1;
            bool canCancel = false;
            double progressValue = 0.0;
            juce::ProgressBar progressBar { progressValue };
            juce::DrawableButton cancelButton { "Cancel", juce::DrawableButton::ImageFitted };

            JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RowComponent)
        };

    private:
        void timerCallback() override                           { update(); }
        void changeListenerCallback (juce::ChangeBroadcaster*) override   { update(); }

        quorvelle_engine::BackgroundJobManager& manager;
        juce::ListBox listBox;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JobsList)
    };

private:
    void timerCallback() override                               { update(); }
    void changeListenerCallback (juce::ChangeBroadcaster*) override       { update(); }

    quorvelle_engine::BackgroundJobManager& manager;
    float progress = 0.0f;
    juce::Font font;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TaskProgressDisplay)
};
