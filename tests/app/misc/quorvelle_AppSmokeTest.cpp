// Starts the real application on a virtual X display of its own: it shows its main
// window, takes a second instance's command line over (and says in a box that the file
// it names does not exist), and on a close request saves its settings and exits cleanly.

#include "quorvelle_XTestSupport.h"
#include "quorvelle_JackServer.h"

#include <signal.h>
#include <sys/wait.h>

using namespace quorvelle_app_test;

TEST (AppSmokeTest, StartsShowsItsWindowAndQuitsCleanlyWhenClosed)
{
    const auto app = findApplication();
    ASSERT_TRUE (app.existsAsFile()) << app.getFullPathName();

    if (! findProgram ("Xvfb").existsAsFile())
        GTEST_SKIP() << "Xvfb is not installed";

    // The audio device it opens: the one saved on a private JACK server.
    if (! quorvelle_test::JackServer::isInstalled())
        GTEST_SKIP() << "jackd is not installed";

    quorvelle_app_test::TempFolder temp;
    JackScreenSession session;
    ASSERT_TRUE (session.start (temp.folder, "1280x1024x24"));
    const auto displayName = session.server.displayName;
    auto& x = *session.x;

    // A home and XDG folders of the application's own.
    const AppHome home (temp.folder);
    const auto env = home.getEnvironment (displayName, session.jack.getServerName());
    const auto log = home.getLogFile();
    const auto settings = home.getPropertiesFile();

    ASSERT_TRUE (storeJackDeviceSetup (settings));

    ApplicationOnScreen first (session);
    ASSERT_TRUE (first.startAsOpened (home, {})) << log.loadFileAsString();
    const auto window = first.window;

    EXPECT_TRUE (log.loadFileAsString().startsWith ("Log started: "));
    EXPECT_TRUE (log.loadFileAsString().contains ("Initialising..."));

    // A second start hands its command line over and ends at once, leaving the log alone.
    {
        ChildProcess second;
        ASSERT_TRUE (second.start ({ app.getFullPathName().toStdString(), "/music/Second.quorvelle" }, env,
                                   temp.folder.getChildFile ("second.txt")));
        ASSERT_TRUE (second.waitForExit (15000));
        EXPECT_TRUE (WIFEXITED (second.status) && WEXITSTATUS (second.status) == 0);
    }

    EXPECT_TRUE (waitFor ([&] { return log.loadFileAsString().contains ("Another instance was started with the command line: /music/Second.quorvelle"); },
                          10000)) << log.loadFileAsString();
    EXPECT_FALSE (first.child.waitForExit (0));

    // The handed-over file does not exist: the first instance says so in a box, which
    // holds the application in its modal loop until it is answered.
    unsigned long box = 0;
    ASSERT_TRUE (waitFor ([&] { return (box = x.findViewableWindow ("Can't open the file")) != 0; }, 15000))
        << describeWindows (x, window);
    ASSERT_TRUE (runXdotool (displayName, { "windowfocus", "--sync", std::to_string (box), "key", "Return" }));
    EXPECT_TRUE (waitFor ([&] { return x.findViewableWindow ("Can't open the file") == 0; }, 10000)) << "the box stayed";

    // Closing the window ends the application. A close that comes while the box's modal
    // loop is still unwinding is refused, as a click on the close button would be: the
    // request is made again every three seconds.
    bool exited = false;

    for (int attempt = 0; attempt < 7 && ! exited; ++attempt)
    {
        x.requestClose (window);
        exited = first.child.waitForExit (3000);
    }

    ASSERT_TRUE (exited) << log.loadFileAsString();
    EXPECT_TRUE (WIFEXITED (first.child.status)) << "ended by signal " << (WIFSIGNALED (first.child.status) ? WTERMSIG (first.child.status) : 0);
    EXPECT_EQ (WEXITSTATUS (first.child.status), 0);

    // What the plug-in formats kept in the temporary folder (the LV2 host's definition
    // bundles) went with them.
    EXPECT_TRUE (home.temporary.findChildFiles (juce::File::findFilesAndDirectories, false).isEmpty())
        << home.temporary.findChildFiles (juce::File::findFilesAndDirectories, false).size() << " left";

    EXPECT_TRUE (settings.existsAsFile());
    EXPECT_TRUE (log.loadFileAsString().contains ("Wrote settings file: " + settings.getFullPathName()));
    EXPECT_TRUE (log.loadFileAsString().contains ("Shut down"));
    EXPECT_TRUE (getUnexpectedErrorLines (log.loadFileAsString()).isEmpty()) << log.loadFileAsString();
    // Start-up makes the control surfaces this platform has: the Automap library is
    // missing here, which is said once.
    EXPECT_TRUE (log.loadFileAsString().contains ("Creating Default Controllers...")) << log.loadFileAsString();
    EXPECT_EQ (log.loadFileAsString().indexOf ("*** ERROR: Automap connection failed"),
               log.loadFileAsString().lastIndexOf ("*** ERROR: Automap connection failed"));
}
