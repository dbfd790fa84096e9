// The real application's first start under Xvfb: before anything else it shows the
// setup window with the licence agreement; "Agree" installs for a moment and the main
// window follows, "Cancel" ends the application; in both colour schemes.

#include "../quorvelle_XTestSupport.h"

#include <misc/SetupWindow.h>
#include <misc/UpdateChecker.h>

#include <sys/wait.h>

using namespace quorvelle_app_test;

namespace
{
    class SetupWindowScreenTest  : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            if (const auto missing = findMissingScreenTestTools(); ! missing.empty())
                GTEST_SKIP() << missing;

            ASSERT_TRUE (session.start (temp.folder, "1280x1024x24"));
        }

        TempFolder temp;
        JackScreenSession session;
    };

    juce::String readInstalledVersion (const AppHome& home)
    {
        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsBinary;
        juce::PropertiesFile props (home.getPropertiesFile(), options);
        return props.getValue (SetupWindow::installedVersionProperty);
    }
}

TEST_F (SetupWindowScreenTest, AFirstStartAsksForTheAgreementAndAgreeOrCancelDecidesTheStart)
{
    auto& x = *session.x;
    const auto d = session.server.displayName;

    struct Case { const char* scheme; bool agree; };
    const Case cases[] = { { "Default", true }, { "Light Scheme", false }, { "Light Scheme", true }, { "Default", false } };
    int run = 0;

    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.scheme) + (c.agree ? ", Agree" : ", Cancel"));
        const AppHome home (temp.folder.getChildFile ("run" + juce::String (++run)), AppHome::Start::firstStart);
        ASSERT_TRUE (prepareJackHome (home, juce::String (c.scheme) != "Default", home.home.getChildFile ("none.quorvelleedit")));
        ASSERT_TRUE (readInstalledVersion (home).isEmpty());

        ChildProcess app;
        const auto output = home.home.getChildFile ("output.txt");
        ASSERT_TRUE (app.start ({ findApplication().getFullPathName().toStdString() },
                                home.getEnvironment (d, session.jack.getServerName()), output));

        unsigned long dialog = 0;
        ASSERT_TRUE (waitFor ([&] { return (dialog = x.findViewableWindow ("Quorvelle Setup")) != 0 || app.waitForExit (0); }, 30000))
            << output.loadFileAsString();
        ASSERT_NE (dialog, 0u) << home.getLogFile().loadFileAsString();

        // The dialog is centred on the screen (it may show for a moment where it was made).
        const juce::Rectangle<int> area ((1280 - 640) / 2, (1024 - 480) / 2, 640, 480);
        ASSERT_TRUE (waitFor ([&] { return x.getScreenBounds (dialog) == area; }, 10000))
            << "the dialog is at " << x.getScreenBounds (dialog).toString();

        // The agreement's text, black on the editor's white, above the button row; the
        // two buttons from the right: "Agree" 150 wide, a gap of 30, "Cancel".
        const juce::Rectangle<int> agree (640 - 20 - 150, 480 - 32, 150, 28), cancel (640 - 20 - 150 - 30 - 150, 480 - 32, 150, 28);
        juce::Image shot;
        ASSERT_TRUE (waitFor ([&] { shot = x.grabScreen (area);
                                    return coloursMatch (shot.getPixelAt (630, 300), juce::Colours::white, 8)
                                        && countPixelsUnlike (shot, { 0, 0, 640, 120 }, juce::Colours::white, 60) > 300; }, 10000))
            << "the agreement was never drawn";
        saveScreenshot (shot, juce::String ("setup window ") + c.scheme);

        // No main window yet, and no start-up screen in front of the dialog.
        EXPECT_EQ (x.findViewableWindow ("Quorvelle"), 0u);
        EXPECT_EQ (x.findViewableWindow ("Quorvelle start-up"), 0u);

        const auto background = shot.getPixelAt (8, 480 - 18);
        EXPECT_GT (countPixelsUnlike (shot, agree.reduced (4), background, 30), 100);
        EXPECT_GT (countPixelsUnlike (shot, cancel.reduced (4), background, 30), 100);
        EXPECT_LT (countPixelsUnlike (shot, { cancel.getRight() + 4, 480 - 30, 22, 24 }, background, 30), 10);

        const auto press = (c.agree ? agree : cancel).getCentre() + area.getPosition();
        ASSERT_TRUE (clickAt (d, press));

        if (c.agree)
        {
            // The install page, its text in the middle and nothing above it, for at least a
            // second; then the main window.
            juce::Image installing;
            const auto installPageShows = [&]
            {
                installing = x.grabScreen (area);
                return countPixelsUnlike (installing, { 220, 225, 200, 30 }, installing.getPixelAt (5, 5), 80) > 30
                    && countPixelsUnlike (installing, { 0, 0, 640, 150 }, installing.getPixelAt (5, 5), 20) == 0;
            };
            EXPECT_TRUE (waitFor (installPageShows, 10000)) << "the install page never showed";
            saveScreenshot (installing, juce::String ("setup window installing ") + c.scheme);

            unsigned long window = 0;
            ASSERT_TRUE (waitFor ([&] { return (window = x.findViewableWindow ("Quorvelle")) != 0 || app.waitForExit (0); }, 30000))
                << home.getLogFile().loadFileAsString();
            ASSERT_NE (window, 0u) << output.loadFileAsString();
            EXPECT_EQ (x.findViewableWindow ("Quorvelle Setup"), 0u);
            EXPECT_EQ (readInstalledVersion (home), juce::String (UpdateChecker::runningVersionNumber));

            // Once the start-up has finished, the window closes as always.
            EXPECT_TRUE (waitFor ([&] { return x.findViewableWindow ("Quorvelle start-up") == 0; }, 10000));
            EXPECT_TRUE (waitFor ([&] { return home.getLogFile().loadFileAsString().contains ("Main window shown"); }, 10000));

            // The first window found may be made again as the start finishes (its X window
            // gone at once): the one to close is the one left.
            ASSERT_TRUE (waitFor ([&] { const auto windows = x.findViewableWindows ("Quorvelle");
                                        return windows.size() == 1 && ! x.getScreenBounds (window = windows.front()).isEmpty(); }, 10000))
                << describeWindows (x, window);
            x.requestClose (window);
            ASSERT_TRUE (app.waitForExit (30000)) << describeWindows (x, window) << home.getLogFile().loadFileAsString();
            EXPECT_TRUE (home.getLogFile().loadFileAsString().contains ("Installer..."));
            EXPECT_TRUE (home.getLogFile().loadFileAsString().contains ("Main window shown"));
        }
        else
        {
            ASSERT_TRUE (app.waitForExit (15000)) << describeWindows (x, dialog) << home.getLogFile().loadFileAsString();
            EXPECT_TRUE (home.getLogFile().loadFileAsString().contains ("The setup was cancelled"));
            EXPECT_FALSE (home.getLogFile().loadFileAsString().contains ("Main window shown"));
            EXPECT_TRUE (readInstalledVersion (home).isEmpty());
        }

        EXPECT_TRUE (WIFEXITED (app.status) && WEXITSTATUS (app.status) == 0) << output.loadFileAsString();
        EXPECT_TRUE (getUnexpectedErrorLines (home.getLogFile().loadFileAsString()).isEmpty())
            << home.getLogFile().loadFileAsString();
    }
}
