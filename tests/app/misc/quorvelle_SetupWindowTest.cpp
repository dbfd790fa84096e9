// The first-run setup window: the agreement page's layout, the install page's drawing,
// and the dialog's outcome at start-up: shown only for an older installed version,
// Agree records this version after the install wait, Cancel records nothing.

#include "../quorvelle_AppTestSupport.h"

#include <misc/SetupWindow.h>
#include <misc/UpdateChecker.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_app_test;

namespace
{
    class SetupWindowTest  : public DefaultSchemeAppTest
    {
    protected:
        /** Answers the next dialog as a user would: presses the agreement page's button
            (the Agree button when agree is set) and waits for the dialog's modal state
            to end, giving its result; the time from the press to the end is kept.
        */
        void answerNextDialogByPressing (bool agree)
        {
            responder.dialogAnswers.push_back ([this, agree] (juce::Component& dialog)
            {
                auto* window = dynamic_cast<juce::DialogWindow&> (dialog).getContentComponent();
                auto* setup = dynamic_cast<SetupWindow*> (window);
                auto* eula = setup != nullptr ? dynamic_cast<SetupWindow::EulaPage*> (setup->getPage()) : nullptr;

                if (eula == nullptr)
                    return -2;

                dialogTitle = dialog.getName();
                agreementShown = eula->agreementText.getText();

                int result = -1;
                dialog.enterModalState (false, juce::ModalCallbackFunction::create ([&result] (int r) { result = r; }));

                const auto pressed = juce::Time::getMillisecondCounter();
                (agree ? eula->agreeButton : eula->cancelButton).triggerClick();

                if (agree)
                {
                    // The agreement page is replaced by the install page, which runs.
                    EXPECT_TRUE (quorvelle_test::pumpUntil ([&] { return dynamic_cast<SetupWindow::InstallPage*> (setup->getPage()) != nullptr; }, 5000));

                    if (auto* install = dynamic_cast<SetupWindow::InstallPage*> (setup->getPage()))
                    {
                        EXPECT_TRUE (install->isInstalling());
                        EXPECT_EQ (install->getBounds(), setup->getLocalBounds());
                    }
                }

                EXPECT_TRUE (quorvelle_test::pumpUntil ([&] { return result != -1; }, 10000));
                millisecondsToEnd = (int) (juce::Time::getMillisecondCounter() - pressed);
                return result;
            });
        }

        juce::String dialogTitle, agreementShown;
        int millisecondsToEnd = -1;
    };
}

TEST_F (SetupWindowTest, TheAgreementPageLaysOutItsTextAndButtonRow)
{
    SetupWindow::EulaPage page;

    // The row is 20 pixels in from each side; "Agree" takes up to 150 at its right end,
    // then a gap of 30, then "Cancel" up to 150, each taking what is left.
    struct Case { int width; juce::Rectangle<int> agree, cancel; };
    const Case cases[] = {
        { 500, { 330, 268, 150, 28 }, { 150, 268, 150, 28 } },
        { 100, {  20, 268,  60, 28 }, {  20, 268,   0, 28 } },
        { 240, {  70, 268, 150, 28 }, {  20, 268,  20, 28 } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        page.setSize (c.width, 300);
        EXPECT_EQ (page.agreementText.getBounds(), juce::Rectangle<int> (0, 0, c.width, 264));
        EXPECT_EQ (page.agreeButton.getBounds(), c.agree);
        EXPECT_EQ (page.cancelButton.getBounds(), c.cancel);
    }

    // The agreement is the text stored in the build, shown read-only in the plain
    // look-and-feel, while the buttons keep the application's.
    EXPECT_TRUE (page.agreementText.getText().startsWith ("QUORVELLE LICENCE AGREEMENT"));
    EXPECT_EQ (page.agreementText.getText(), SetupWindow::EulaPage::getAgreementText());
    EXPECT_TRUE (page.agreementText.isReadOnly());
    EXPECT_TRUE (page.agreementText.isMultiLine());
    EXPECT_FALSE (page.agreementText.isCaretVisible());
    EXPECT_NE (dynamic_cast<juce::LookAndFeel_V2*> (&page.agreementText.getLookAndFeel()), nullptr);
    EXPECT_EQ (&page.agreeButton.getLookAndFeel(), &juce::LookAndFeel::getDefaultLookAndFeel());
    EXPECT_EQ (page.agreeButton.getButtonText(), "Agree");
    EXPECT_EQ (page.cancelButton.getButtonText(), "Cancel");
}

TEST_F (SetupWindowTest, APageCoversTheWindowAndReplacingItDeletesTheOldOne)
{
    SetupWindow window;
    window.setSize (400, 300);

    auto* first = new juce::Component();
    juce::Component::SafePointer<juce::Component> firstAlive (first);
    window.setPage (first);
    EXPECT_EQ (first->getBounds(), juce::Rectangle<int> (0, 0, 400, 300));
    EXPECT_TRUE (first->isVisible());

    window.setPage (first);   // the same page again changes nothing
    EXPECT_NE (firstAlive.getComponent(), nullptr);

    auto* second = new juce::Component();
    window.setPage (second);
    EXPECT_EQ (firstAlive.getComponent(), nullptr);
    EXPECT_EQ (window.getPage(), second);
    EXPECT_EQ (window.getNumChildComponents(), 1);

    window.setSize (200, 100);
    EXPECT_EQ (second->getBounds(), juce::Rectangle<int> (0, 0, 200, 100));
}

TEST_F (SetupWindowTest, TheInstallPageDrawsItsTextAndSpinnerInBlackOverPaleWhite)
{
    SetupWindow::InstallPage page;
    page.setSize (300, 200);

    juce::Image image (juce::Image::ARGB, 300, 200, true);
    {
        juce::Graphics g (image);
        page.paintEntireComponent (g, false);
    }

    // White at 0xCC where nothing else is drawn.
    const auto corner = image.getPixelAt (5, 5);
    EXPECT_EQ (corner.getAlpha(), 0xcc);
    EXPECT_GT (corner.getBrightness(), 0.99f);

    // Black ink in the text's line at the centre, and in the spinner's square below it
    // (x 130 to 170, y 120 to 160); none between them.
    auto countDark = [&] (juce::Rectangle<int> area)
    {
        int n = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                n += image.getPixelAt (x, y).getBrightness() < 0.4f ? 1 : 0;

        return n;
    };

    EXPECT_GT (countDark ({ 100, 90, 100, 20 }), 20);
    EXPECT_GT (countDark ({ 130, 120, 40, 40 }), 20);
    EXPECT_EQ (countDark ({ 0, 112, 300, 6 }), 0);
    EXPECT_EQ (countDark ({ 0, 165, 300, 35 }), 0);
}

TEST_F (SetupWindowTest, TheDialogIsShownOnlyWhenTheInstalledVersionIsOlder)
{
    struct Case { const char* stored; bool shown; };
    const Case cases[] = {
        { nullptr,  true },     // never set up
        { "459264", true },     // 0x70200
        { "459265", false },    // 0x70201, this build
        { "459266", false },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.stored != nullptr ? c.stored : "absent");
        responder.dialogsRun.clear();

        if (c.stored != nullptr)
            GlobalFunctions::setProperty (SetupWindow::installedVersionProperty, juce::String (c.stored));
        else
            GlobalFunctions::PropsFileHolder::getInstance().getPropertiesFile().removeValue (SetupWindow::installedVersionProperty);

        EXPECT_EQ (SetupWindow::isSetupNeeded(), c.shown);

        // Unanswered, the dialog ends as if closed: the start-up does not go on.
        EXPECT_EQ (SetupWindow::runIfNeeded(), ! c.shown);
        EXPECT_EQ (responder.dialogsRun.size(), c.shown ? 1u : 0u);
    }
}

TEST_F (SetupWindowTest, AgreeingInstallsForAboutASecondThenRecordsThisVersion)
{
    answerNextDialogByPressing (true);

    EXPECT_TRUE (SetupWindow::runIfNeeded());
    ASSERT_EQ (responder.dialogsRun.size(), 1u);
    EXPECT_EQ (dialogTitle, "Quorvelle Setup");
    EXPECT_TRUE (agreementShown.contains ("LICENCE"));

    // 1000 ms of installing, then at most one 100 ms timer period.
    EXPECT_GE (millisecondsToEnd, 1000);
    EXPECT_LT (millisecondsToEnd, 3000);
    EXPECT_TRUE (log->getLines().contains ("Installer..."));

    EXPECT_EQ ((int) GlobalFunctions::getProperty (SetupWindow::installedVersionProperty, 0), UpdateChecker::runningVersionNumber);
    EXPECT_FALSE (SetupWindow::isSetupNeeded());

    // The record is on disk, for the next start.
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsBinary;
    juce::PropertiesFile onDisk (getPropertiesFile(), options);
    EXPECT_EQ (onDisk.getIntValue (SetupWindow::installedVersionProperty), 0x70201);
}

TEST_F (SetupWindowTest, CancellingEndsTheDialogAtOnceAndRecordsNothing)
{
    answerNextDialogByPressing (false);

    EXPECT_FALSE (SetupWindow::runIfNeeded());
    EXPECT_LT (millisecondsToEnd, 1000);
    EXPECT_FALSE (GlobalFunctions::PropsFileHolder::getInstance().getPropertiesFile().containsKey (SetupWindow::installedVersionProperty));
    EXPECT_TRUE (SetupWindow::isSetupNeeded());
    EXPECT_TRUE (log->getLines().contains ("The setup was cancelled"));
}
