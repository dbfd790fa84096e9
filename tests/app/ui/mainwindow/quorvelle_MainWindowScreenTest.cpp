// The real application on an X display of the test's own: what its main window shows
// in each colour scheme, the window layout it restores at the next start, and a
// child-process argument that must not start a second application.

#include "quorvelle_XTestSupport.h"
#include "quorvelle_JackServer.h"
#include "quorvelle_ScreenTestEdits.h"

#include <ui/ColourScheme.h>
#include <ui/mainwindow/MainWindow.h>
#include <ui/mainwindow/MainWindowContent.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

#include <sys/wait.h>

using namespace quorvelle_app_test;

namespace
{
    /** Sets one user setting in the application's settings file, as the settings page
        would have stored it.
    */
    void setUserSetting (const juce::File& file, const juce::String& name, const juce::String& value)
    {
        auto root = juce::parseXML (file);

        if (root == nullptr || ! root->hasTagName ("USERSETTINGS"))
            root = std::make_unique<juce::XmlElement> ("USERSETTINGS");

        juce::Array<juce::XmlElement*> earlier;

        for (auto* s : root->getChildWithTagNameIterator ("SETTING"))
            if (s->getStringAttribute ("name").equalsIgnoreCase (name))
                earlier.add (s);

        for (auto* s : earlier)
            root->removeChildElement (s, true);

        auto* setting = root->createNewChildElement ("SETTING");
        setting->setAttribute ("name", name);
        setting->createNewChildElement ("STRING")->setAttribute ("value", value);

        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (root->writeTo (file));
    }

    struct Probe { int x, y; const char* entryName; const char* what; };

    /** Grabs the window until it shows its own drawing: a window just shown holds the
        picture beneath it until its first paint. The tab bar's far end and the tab's margin
        in the scheme's colours are there only once the window has drawn; a window that never
        draws them gives the last grab after the time is up.
    */
    juce::Image grabOnceDrawn (XClient& x, juce::Rectangle<int> area, const juce::String& schemeName)
    {
        juce::Image shot;

        waitFor ([&]
        {
            shot = x.grabScreen (area);
            return coloursMatch (shot.getPixelAt (shot.getWidth() - 30, MainWindow::menuBarHeight + 4), getSchemeColour (schemeName, "tabBarBackground"))
                && coloursMatch (shot.getPixelAt (2, shot.getHeight() / 2), getSchemeColour (schemeName, "background"));
        }, 10000);

        return shot;
    }

    void expectSchemeOnScreen (const juce::Image& shot, const juce::String& schemeName)
    {
        // The tab bar runs along the top of the content, below the menu bar.
        const int bar = MainWindow::menuBarHeight;

        const Probe probes[] = {
            // Between the task display and the CPU meter at the row's right end.
            { shot.getWidth() - 30, bar + 4,               "tabBarBackground", "the tab bar beyond its buttons" },
            { shot.getWidth() - 30, bar + 15,              "tabBarBackground", "the tab bar's middle" },
            // The tab's own surface: its margin, as its middle shows its parts.
            { 2,                   shot.getHeight() / 2,   "background",       "the projects tab" },
            { 4,                   shot.getHeight() - 4,   "background",       "the projects tab's corner" },
        };

        for (auto& p : probes)
            EXPECT_TRUE (coloursMatch (shot.getPixelAt (p.x, p.y), getSchemeColour (schemeName, p.entryName)))
                << schemeName << ", " << p.what << ": " << shot.getPixelAt (p.x, p.y).toDisplayString (false)
                << " instead of " << getSchemeColour (schemeName, p.entryName).toDisplayString (false);

        // The bar shows its two tab buttons at its left end: something other than the
        // bar's own colour is drawn where the first caption is.
        int differing = 0;

        for (int x = 2; x < 120; ++x)
            if (! coloursMatch (shot.getPixelAt (x, bar + 15), getSchemeColour (schemeName, "tabBarBackground")))
                ++differing;

        EXPECT_GT (differing, 40) << schemeName << ": no tab buttons at the left of the bar";

        // The retrospective-record button stands at the right end of the bar's row.
        const juce::Rectangle<int> retrospective (shot.getWidth() - 2 * (MainWindowContent::gaugeSize + 4) - 27, bar + 4, MainWindowContent::retrospectiveButtonSize,
                                                  MainWindowContent::retrospectiveButtonSize);
        int icon = 0;

        for (int y = retrospective.getY(); y < retrospective.getBottom(); ++y)
            for (int x = retrospective.getX(); x < retrospective.getRight(); ++x)
                if (! coloursMatch (shot.getPixelAt (x, y), getSchemeColour (schemeName, "tabBarBackground"), 20))
                    ++icon;

        EXPECT_GT (icon, 40) << schemeName << ": no retrospective-record icon at the right of the bar";

        // The menu bar shows its "Help" menu at its left end, over the bar's own colour.
        const auto menuBarColour = shot.getPixelAt (shot.getWidth() - 4, bar / 2);
        int menuText = 0;

        for (int x = 2; x < 60; ++x)
            for (int y = 4; y < bar - 4; ++y)
                if (! coloursMatch (shot.getPixelAt (x, y), menuBarColour))
                    ++menuText;

        EXPECT_GT (menuText, 10) << schemeName << ": no menu name in the menu bar";
    }
}

TEST (MainWindowScreenTest, ShowsTheSchemeItWasToldAndRestoresItsLayoutAtTheNextStart)
{
    if (! findProgram ("Xvfb").existsAsFile())
        GTEST_SKIP() << "Xvfb is not installed";

    const auto app = findApplication();
    ASSERT_TRUE (app.existsAsFile()) << app.getFullPathName();

    // The audio device it opens: the one saved on a private JACK server.
    if (! quorvelle_test::JackServer::isInstalled())
        GTEST_SKIP() << "jackd is not installed";

    TempFolder temp;
    JackScreenSession session;
    ASSERT_TRUE (session.start (temp.folder, "1280x1024x24"));
    auto& x = *session.x;

    const AppHome home (temp.folder);
    const auto env = home.getEnvironment (session.server.displayName, session.jack.getServerName());
    const auto log = home.getLogFile();
    const auto userSettings = home.getUserSettingsFile();

    ASSERT_TRUE (storeJackDeviceSetup (home.getPropertiesFile()));

    const juce::Rectangle<int> movedTo (150, 100, 900, 640);

    // First start: a fresh machine, so the "Default" scheme and the default window.
    {
        // The window comes up and the start-up screen goes; then the window paints.
        ApplicationOnScreen first (session);
        ASSERT_TRUE (first.startAsOpened (home, {})) << log.loadFileAsString();
        const auto window = first.window;

        const auto area = x.getScreenBounds (window);
        EXPECT_EQ (area.getWidth(), 1200);
        EXPECT_EQ (area.getHeight(), 800);

        const auto shot = grabOnceDrawn (x, area, "Default");
        saveScreenshot (shot, "app first start Default");
        expectSchemeOnScreen (shot, "Default");

        EXPECT_TRUE (log.loadFileAsString().contains ("Language: English"));

        // The automatic update check runs once the window is up (this build reaches no
        // server, and an automatic check that fails says nothing).
        EXPECT_TRUE (waitFor ([&] { return log.loadFileAsString().contains ("Starting checking for updates"); }, 5000))
            << log.loadFileAsString();

        // A child-process argument ends that process with a message; it is not handed
        // to the running application.
        for (auto* argument : { "--PluginScan:pipe_1", "--NoSuchMode:pipe_2" })
        {
            ChildProcess child;
            const auto output = temp.folder.getChildFile ("child.txt");
            ASSERT_TRUE (child.start ({ app.getFullPathName().toStdString(), argument }, env, output));
            ASSERT_TRUE (child.waitForExit (15000)) << argument;
            EXPECT_TRUE (WIFEXITED (child.status) && WEXITSTATUS (child.status) == 1) << argument;
            EXPECT_TRUE (output.loadFileAsString().contains ("child-process mode")
                          || output.loadFileAsString().contains ("could not connect")) << output.loadFileAsString();
        }

        juce::Thread::sleep (300);
        EXPECT_FALSE (log.loadFileAsString().contains ("Another instance was started"));
        EXPECT_EQ (x.findViewableWindows ("Quorvelle").size(), 1u);

        // The user moves and resizes the window, then closes it.
        x.moveAndResize (window, movedTo);
        EXPECT_TRUE (waitFor ([&] { return x.getScreenBounds (window) == movedTo; }, 5000));
        juce::Thread::sleep (500);

        ASSERT_TRUE (first.quit (20000)) << log.loadFileAsString();
        EXPECT_TRUE (WIFEXITED (first.child.status) && WEXITSTATUS (first.child.status) == 0);
        EXPECT_TRUE (getUnexpectedErrorLines (log.loadFileAsString()).isEmpty()) << log.loadFileAsString();
    }

    // The user chose the light scheme ("Use Light Colour Scheme" stores this setting).
    setUserSetting (userSettings, "lowContrastUI", "1");

    // Second start: the window comes back where it was left, in the light scheme.
    {
        ApplicationOnScreen second (session);
        ASSERT_TRUE (second.startAsOpened (home, {})) << log.loadFileAsString();
        auto& window = second.window;

        // The window can be made anew in its first moments (its peer recreated): it is
        // followed under its title until it stands where it was left.
        juce::Rectangle<int> area;
        EXPECT_TRUE (waitFor ([&]
        {
            if (x.getScreenBounds (window).isEmpty())
                if (const auto again = x.findViewableWindow ("Quorvelle"); again != 0)
                    window = again;

            area = x.getScreenBounds (window);
            return area == movedTo;
        }, 10000)) << "the window is at " << area.toString() << ", not at " << movedTo.toString();

        const auto shot = grabOnceDrawn (x, area, "Light Scheme");
        saveScreenshot (shot, "app second start Light Scheme");
        expectSchemeOnScreen (shot, "Light Scheme");

        ASSERT_TRUE (second.quit (20000)) << log.loadFileAsString();
        EXPECT_TRUE (WIFEXITED (second.child.status) && WEXITSTATUS (second.child.status) == 0);
        EXPECT_TRUE (getUnexpectedErrorLines (log.loadFileAsString()).isEmpty()) << log.loadFileAsString();
    }
}

TEST (MainWindowScreenTest, AChildProcessArgumentNeverStartsTheApplication)
{
    const auto app = findApplication();
    ASSERT_TRUE (app.existsAsFile()) << app.getFullPathName();

    TempFolder temp;
    const auto home = temp.folder.getChildFile ("home");
    const std::vector<std::string> env {
        "HOME=" + home.getFullPathName().toStdString(),
        "XDG_CONFIG_HOME=" + home.getChildFile (".config").getFullPathName().toStdString(),
        "XDG_CACHE_HOME=" + home.getChildFile (".cache").getFullPathName().toStdString(),
        "XDG_STATE_HOME=" + home.getChildFile (".local/state").getFullPathName().toStdString(),
        "PATH=/usr/bin:/bin",
    };

    struct Case { const char* argument; const char* message; };
    const Case cases[] = {
        { "--PluginScan:pipe_a",          "the plug-in scanner could not connect to the process that started it" },
        { "--PluginThumbnailScan:pipe_b", "the plug-in thumbnail scanner could not connect to the process that started it" },
        { "--pluginUID:pipe_c",           "the plug-in host could not connect to the process that started it" },
        { "--Render:pipe_d",              "unknown child-process mode \"Render\"" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.argument);
        ChildProcess child;
        const auto output = temp.folder.getChildFile ("out.txt");
        ASSERT_TRUE (child.start ({ app.getFullPathName().toStdString(), c.argument }, env, output));
        ASSERT_TRUE (child.waitForExit (15000));
        EXPECT_TRUE (WIFEXITED (child.status) && WEXITSTATUS (child.status) == 1);
        EXPECT_TRUE (output.loadFileAsString().contains (c.message)) << output.loadFileAsString();

        // It never got as far as the application's log or settings.
        EXPECT_FALSE (home.getChildFile (".local/state/Quorvelle/Quorvelle7Log.txt").exists());
        EXPECT_FALSE (home.getChildFile (".config/Quorvelle/Quorvelle.settings").exists());
    }
}

TEST (MainWindowScreenTest, StartsOnTheSettingsPageWhenTheLaunchSettingSaysSo)
{
    if (auto missing = findMissingScreenTestTools(); ! missing.empty())
        GTEST_SKIP() << missing;

    TempFolder temp;
    JackScreenSession session;
    ASSERT_TRUE (session.start (temp.folder, "1280x1024x24"));

    const AppHome home (temp.folder);
    ASSERT_TRUE (prepareJackHome (home, false));

    // "When Starting Quorvelle: Go to the settings page" on the General page.
    juce::StringPairArray settings;
    settings.set ("appLaunchMode", "1");
    ASSERT_TRUE (storeUserSettings (home, settings));

    ApplicationOnScreen app (session);
    ASSERT_TRUE (app.start (home, {}, { 1200, 800 })) << home.getLogFile().loadFileAsString();
    ASSERT_TRUE (waitFor ([&] { return home.getLogFile().loadFileAsString().contains ("Main window shown"); }, 10000));

    juce::Image atLaunch;
    ASSERT_TRUE (app.waitUntilSteady (atLaunch, 10000));
    saveScreenshot (atLaunch, "app started on the settings page");

    // Below the menu and tab bars: the page of the tab shown. The Projects tab's button
    // brings another page; the Settings tab's brings back the one the window opened on.
    const juce::Rectangle<int> tabArea (0, MainWindow::menuBarHeight + 30, 1200, 800 - MainWindow::menuBarHeight - 30);
    const juce::Point<int> projectsTabCentre (39, 40);
    ASSERT_TRUE (app.clickAndWaitUntilAreaChanges (app.origin + projectsTabCentre, tabArea)) << "the window did not open on the settings page";

    juce::Image settingsAgain;
    ASSERT_TRUE (app.clickAndWaitUntilAreaChanges (app.origin + settingsTabCentre, tabArea, settingsAgain));
    EXPECT_LT (meanPixelDifference (atLaunch, settingsAgain, tabArea), 2.0);

    ASSERT_TRUE (app.quit (20000)) << home.getLogFile().loadFileAsString();
    EXPECT_TRUE (logHasNoUnexpectedErrors (home));
}

namespace
{
    using MainWindowEditScreenTest = AppTest;
}

TEST_F (MainWindowEditScreenTest, ReloadingEditsOffStartsWithoutTheEditTabTheLastRunLeftOpen)
{
    if (auto missing = findMissingScreenTestTools(); ! missing.empty())
        GTEST_SKIP() << missing;

    const auto editFile = writeProjectEdit (temp.folder, {});
    ASSERT_TRUE (editFile.existsAsFile());

    JackScreenSession session;
    ASSERT_TRUE (session.start (temp.folder, "1280x1024x24"));
    const AppHome home (temp.folder.getChildFile ("home"));
    ASSERT_TRUE (prepareJackHome (home, false, editFile));
    juce::StringPairArray properties;
    properties.set ("projectList", GlobalFunctions::getProperty ("projectList").toString());
    // "Saving Edits: always save without asking": quitting on the opened edit asks nothing.
    properties.set ("askBeforeSaving", "0");
    storeApplicationProperties (home.getPropertiesFile(), properties);

    // Right of the Projects and Settings buttons and the "New Tab" button beside them the
    // tab bar is empty unless an edit's tab stands there (and pushes that button along).
    const juce::Rectangle<int> editTabButton (150 + MainWindowContent::NewTabButton::width, MainWindow::menuBarHeight + 6, 200, 18);
    const auto tabBar = getSchemeColour ("Default", "tabBarBackground");

    // A run on the edit, left with its tab open: the layout the next start reads names it,
    // and the edit is saved as it closes, unasked.
    {
        ApplicationOnScreen app (session);
        ASSERT_TRUE (app.start (home, { editFile.getFullPathName().toStdString() }, { 1200, 800 })) << home.getLogFile().loadFileAsString();
        ASSERT_TRUE (waitFor ([&] { return countPixelsUnlike (app.grab(), editTabButton, tabBar, 30) > 30; }, 30000))
            << "the edit's tab never showed";
        ASSERT_TRUE (app.quit (20000)) << home.getLogFile().loadFileAsString();
        EXPECT_FALSE (quorvelle_engine::getTempVersionOfEditFile (editFile).existsAsFile());
    }

    struct Case { const char* reloadEdits; bool tabShown; };
    // Reloading first: that run leaves the tab open again for the next.
    const Case cases[] = { { "1", true }, { "0", false } };

    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("reloadEdits ") + c.reloadEdits);
        juce::StringPairArray settings;
        settings.set ("reloadEdits", c.reloadEdits);
        ASSERT_TRUE (storeUserSettings (home, settings));

        ApplicationOnScreen app (session);
        ASSERT_TRUE (app.start (home, {}, { 1200, 800 })) << home.getLogFile().loadFileAsString();
        ASSERT_TRUE (waitFor ([&] { return home.getLogFile().loadFileAsString().contains ("Main window shown"); }, 10000));

        juce::Image shot;
        ASSERT_TRUE (app.waitUntilSteady (shot, 15000));
        saveScreenshot (shot, juce::String ("app start with reloadEdits ") + c.reloadEdits);

        if (c.tabShown)
            EXPECT_TRUE (waitFor ([&] { return countPixelsUnlike (app.grab(), editTabButton, tabBar, 30) > 30; }, 30000));
        else
            EXPECT_LT (countPixelsUnlike (shot, editTabButton, tabBar, 30), 5);

        ASSERT_TRUE (app.quit (20000)) << home.getLogFile().loadFileAsString();
        EXPECT_TRUE (logHasNoUnexpectedErrors (home));
    }
}
