// The first-run setup window: the licence agreement, then a short install step.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

/** The content of the first-run setup dialog. It shows one page at a time: the
    agreement page first, the install page after "Agree". The dialog ends with 1 when
    the install step has finished, and with 0 when the user cancels.
*/
class SetupWindow  : public juce::Component
{
public:
    SetupWindow();
    ~SetupWindow() override;

    /** Makes the component (which this window then owns) the shown page; the page shown
        before is deleted. Passing the current page again changes nothing.
    */
    void setPage (juce::Component* newPage);

    /** The page shown, or null. */
    juce::Component* getPage() const noexcept     { return page.get(); }

    void resized() override;

    //==============================================================================
    /** The licence agreement with "Agree" and "Cancel". */
    class EulaPage  : public juce::Component,
                      public juce::Button::Listener
    {
    public:
        EulaPage();
        ~EulaPage() override;

        void resized() override;
        void buttonClicked (juce::Button*) override;

        /** The agreement text stored in the build. */
        static juce::String getAgreementText();

        juce::TextEditor agreementText;
        juce::TextButton agreeButton, cancelButton;

    private:
        juce::LookAndFeel_V2 editorLookAndFeel;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EulaPage)
    };

    //==============================================================================
    /** "Installing..." over a spinner while the install step runs on a thread of its
        own; when the thread has finished the dialog ends with 1.
    */
    class InstallPage  : public juce::Component,
                         private juce::Thread,
                         private juce::Timer
    {
    public:
        InstallPage();
        ~InstallPage() override;

        void paint (juce::Graphics&) override;

        /** True while the install step runs. */
        bool isInstalling() const       { return isThreadRunning(); }

    private:
        void run() override;
        void timerCallback() override;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InstallPage)
    };

    //==============================================================================
    /** The application property that records the version whose setup has been run. */
    static constexpr const char* installedVersionProperty = "installedVersion";

    /** True when the recorded version (0 when none is recorded) is older than this build. */
    static bool isSetupNeeded();

    /** Shows the setup dialog (through the dialog seam) when isSetupNeeded: true to go on
        starting, after recording this build's version; false when the user declined,
        with nothing recorded. True at once when no setup is needed.
    */
    static bool runIfNeeded();

private:
    std::unique_ptr<juce::Component> page;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SetupWindow)
};
