// The first-run setup window: the licence agreement, then a short install step.

#include "SetupWindow.h"
#include "UIInteraction.h"
#include "UpdateChecker.h"

#include <BinaryData.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <ui/ColourScheme.h>

SetupWindow::SetupWindow() = default;

SetupWindow::~SetupWindow() = default;

void SetupWindow::setPage (juce::Component* newPage)
{
    if (newPage == page.get())
        return;

    page.reset (newPage);

    if (page != nullptr)
    {
        page->setVisible (true);
        addChildComponent (*page);
    }

    resized();
}

void SetupWindow::resized()
{
    if (page != nullptr)
        page->setBounds (0, 0, getWidth(), getHeight());
}

//==============================================================================
SetupWindow::EulaPage::EulaPage()
    : agreeButton (TRANS("Agree")), cancelButton (TRANS("Cancel"))
{
    addAndMakeVisible (agreementText);
    addAndMakeVisible (agreeButton);
    addAndMakeVisible (cancelButton);

    agreeButton.addListener (this);
    cancelButton.addListener (this);

    // The editor alone is drawn the plain way, as a page of text.
    agreementText.setLookAndFeel (&editorLookAndFeel);
    agreementText.setMultiLine (true, true);
    agreementText.setReadOnly (true);
    agreementText.setCaretVisible (false);
    agreementText.setText (getAgreementText(), false);
    agreementText.applyFontToAllText (juce::Font (14.0f));
}

SetupWindow::EulaPage::~EulaPage()
{
    agreementText.setLookAndFeel (nullptr);
}

juce::String SetupWindow::EulaPage::getAgreementText()
{
    int size = 0;

    if (auto* data = BinaryData::getNamedResource ("LicenceAgreement_txt", size); data != nullptr && size > 0)
        return juce::String::fromUTF8 (data, size);

    return {};
}

void SetupWindow::EulaPage::resized()
{
    const int w = getWidth(), h = getHeight();
    agreementText.setBounds (0, 0, w, juce::jmax (0, h - 36));

    // From the row's right end: "Agree", a gap, then "Cancel".
    juce::Rectangle<int> row (20, h - 32, juce::jmax (0, w - 40), 28);
    agreeButton.setBounds (row.removeFromRight (juce::jmin (150, row.getWidth())));
    row.removeFromRight (juce::jmin (30, row.getWidth()));
    cancelButton.setBounds (row.removeFromRight (juce::jmin (150, row.getWidth())));
}

void SetupWindow::EulaPage::buttonClicked (juce::Button* button)
{
    if (button == &agreeButton)
    {
        // This deletes the page: nothing of it is touched afterwards.
        if (auto* window = findParentComponentOfClass<SetupWindow>())
            window->setPage (new InstallPage());

        return;
    }

    if (auto* top = getTopLevelComponent())
        top->exitModalState (0);
}

//==============================================================================
SetupWindow::InstallPage::InstallPage()
    : juce::Thread ("Install")
{
    startThread();
    startTimer (100);
}

SetupWindow::InstallPage::~InstallPage()
{
    stopThread (60000);
    stopTimer();
}

void SetupWindow::InstallPage::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();

    g.fillAll (juce::Colours::white.withAlpha ((juce::uint8) 0xcc));
    g.setColour (juce::Colours::black);
    g.setFont (17.0f);
    g.drawText (TRANS("Installing") + "...", getLocalBounds(), juce::Justification::centred, true);

    getLookAndFeel().drawSpinningWaitAnimation (g, juce::Colours::black, w / 2 - 20, h / 2 + 20, 40, 40);
}

void SetupWindow::InstallPage::run()
{
    CRASH_TRACER;
    juce::Logger::writeToLog ("Installer...");
    wait (1000);
}

void SetupWindow::InstallPage::timerCallback()
{
    repaint();

    if (! isThreadRunning())
        if (auto* top = getTopLevelComponent())
            top->exitModalState (1);
}

//==============================================================================
bool SetupWindow::isSetupNeeded()
{
    return (int) GlobalFunctions::getProperty (installedVersionProperty, 0) < UpdateChecker::runningVersionNumber;
}

bool SetupWindow::runIfNeeded()
{
    CRASH_TRACER;

    if (! isSetupNeeded())
        return true;

    SetupWindow window;
    window.setPage (new EulaPage());
    window.setSize (640, 480);

    juce::DialogWindow dialog (TRANS("Quorvelle Setup"), schemeColours.containerBackground, true, false);
    dialog.setUsingNativeTitleBar (true);
    dialog.setContentNonOwned (&window, true);

    if (UIInteraction::canShowWindows())
    {
        dialog.addToDesktop (dialog.getDesktopWindowStyleFlags());
        dialog.centreWithSize (dialog.getWidth(), dialog.getHeight());
        dialog.setVisible (true);
        dialog.toFront (true);
    }

    const int result = UIInteraction::runModalDialog (dialog);
    dialog.setContentNonOwned (nullptr, false);

    if (result != 1)
    {
        juce::Logger::writeToLog ("The setup was cancelled");
        return false;
    }

    GlobalFunctions::setProperty (installedVersionProperty, UpdateChecker::runningVersionNumber);
    GlobalFunctions::saveSettings();
    return true;
}
