// The real application and its audio device: it opens the saved JACK device of a private
// JACK server, sizes its mixer threads from the processor setting and closes the device
// when it quits; on a machine without any audio device it still starts, logs why and
// tells the user.

#include "quorvelle_XTestSupport.h"
#include "quorvelle_JackServer.h"

#include <ui/ColourScheme.h>

#include <sys/wait.h>

using namespace quorvelle_app_test;

namespace
{
    int countThreadsNamed (pid_t pid, const juce::String& name)
    {
        int count = 0;

        for (auto& n : getThreadNames (pid))
            count += n == name ? 1 : 0;

        return count;
    }

    juce::Colour getDefaultBackground()
    {
        for (auto& s : getColourSchemes())
            if (s.name == "Default")
                return s.colours[ColourSchemeColours::getEntryIndex ("background")];

        return {};
    }

    /** Waits until the start-up screen has gone and the window shows its projects tab
        (its bottom-left corner is the scheme's background). A window made anew in its
        first moments (its peer recreated) is followed under its title: `window` is then
        the new one. Beside other tests the start takes several times as long as alone.
    */
    bool waitUntilDrawn (XClient& x, unsigned long& window)
    {
        return waitFor ([&]
        {
            if (x.findViewableWindow ("Quorvelle start-up") != 0)
                return false;

            if (x.getScreenBounds (window).isEmpty())
                if (const auto again = x.findViewableWindow ("Quorvelle"); again != 0)
                    window = again;

            const auto area = x.getScreenBounds (window);
            const auto corner = x.grabScreen ({ area.getX() + 2, area.getBottom() - 6, 4, 4 });
            return coloursMatch (corner.getPixelAt (1, 1), getDefaultBackground());
        }, 30000);
    }

    /** The pixels of the window, in a box around the pointer's place on the screen, that
        are not the scheme's background: what a bubble shown at the pointer covers.
    */
    int countNonBackgroundPixelsAroundPointer (XClient& x, unsigned long window)
    {
        const auto area = x.getScreenBounds (window);
        const juce::Point<int> pointer (1280 / 2, 1024 / 2);   // where Xvfb puts it
        const auto box = juce::Rectangle<int> (320, 160).withCentre (pointer).getIntersection (area);
        const auto shot = x.grabScreen (box);
        const auto background = getDefaultBackground();
        int count = 0;

        for (int y = 0; y < shot.getHeight(); ++y)
            for (int px = 0; px < shot.getWidth(); ++px)
                if (! coloursMatch (shot.getPixelAt (px, y), background))
                    ++count;

        return count;
    }

    void closeAndExpectCleanExit (ApplicationOnScreen& app, XClient& x, const juce::File& log)
    {
        // As a person would: once the start-up screen has gone and the window is drawn.
        EXPECT_TRUE (waitFor ([&] { return x.findViewableWindow ("Quorvelle start-up") == 0; }, 5000));
        juce::Thread::sleep (500);

        // A window made anew in its first moments (its peer recreated) is closed under its
        // title.
        if (x.getScreenBounds (app.window).isEmpty())
            if (const auto again = x.findViewableWindow ("Quorvelle"); again != 0)
                app.window = again;

        ASSERT_TRUE (app.quit (20000)) << log.loadFileAsString();
        EXPECT_TRUE (WIFEXITED (app.child.status) && WEXITSTATUS (app.child.status) == 0)
            << "status " << app.child.status << "\n" << log.loadFileAsString();
        EXPECT_TRUE (log.loadFileAsString().contains ("Shut down"));
    }
}

TEST (AppAudioDeviceTest, OpensTheSavedJackDeviceAndSizesTheMixerThreadsFromTheProcessorSetting)
{
    if (! findProgram ("Xvfb").existsAsFile())
        GTEST_SKIP() << "Xvfb is not installed";

    if (! quorvelle_test::JackServer::isInstalled())
        GTEST_SKIP() << "jackd is not installed";

    ASSERT_TRUE (findApplication().existsAsFile());

    TempFolder temp;
    JackScreenSession session;
    ASSERT_TRUE (session.start (temp.folder, "1280x1024x24"));
    auto& jack = session.jack;
    auto& x = *session.x;

    // The processor setting as stored (none: every core) and the mixer threads it gives:
    // one fewer than the processors used.
    const int cores = juce::jmax (1, juce::SystemStats::getNumCpus());
    struct Case { const char* cpu; int mixerThreads; };
    const Case cases[] = { { "3", juce::jmin (3, cores) - 1 }, { nullptr, cores - 1 } };
    int run = 0;

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.cpu != nullptr ? c.cpu : "(no processor setting)");
        const AppHome home (temp.folder.getChildFile ("run" + juce::String (++run)));

        juce::StringPairArray properties;

        if (c.cpu != nullptr)
            properties.set ("cpu", c.cpu);

        ASSERT_TRUE (storeJackDeviceSetup (home.getPropertiesFile(), properties));

        const auto log = home.getLogFile();
        ApplicationOnScreen app (session);
        ASSERT_TRUE (app.startAsOpened (home, {})) << log.loadFileAsString();
        auto& window = app.window;

        // The application's own JACK client is on the server with its ports.
        EXPECT_TRUE (waitFor ([&] { return ! getJackPortNames (jack.getServerName(), "^JUCEJack:").isEmpty(); }, 10000))
            << log.loadFileAsString();
        EXPECT_TRUE (log.loadFileAsString().contains ("Rate: 44100")) << log.loadFileAsString();

        EXPECT_TRUE (waitFor ([&] { return countThreadsNamed (app.child.pid, "mixer") == c.mixerThreads; }, 5000))
            << countThreadsNamed (app.child.pid, "mixer") << " mixer threads instead of " << c.mixerThreads;

        // With a device there is nothing to tell the user: no bubble over the window.
        EXPECT_TRUE (waitUntilDrawn (x, window));
        juce::Thread::sleep (500);
        const auto aroundPointer = countNonBackgroundPixelsAroundPointer (x, window);
        EXPECT_LT (aroundPointer, 20) << log.loadFileAsString();

        if (aroundPointer >= 20)
            saveScreenshot (x.grabScreen (x.getScreenBounds (window)), "app with a JACK device " + juce::String (run));

        closeAndExpectCleanExit (app, x, log);
        EXPECT_TRUE (getUnexpectedErrorLines (log.loadFileAsString()).isEmpty()) << log.loadFileAsString();

        // Shutting down closed the device.
        EXPECT_TRUE (getJackPortNames (jack.getServerName(), "^JUCEJack:").isEmpty());
    }
}

TEST (AppAudioDeviceTest, WithoutAnyAudioDeviceItStillStartsLogsWhyAndTellsTheUser)
{
    if (! findProgram ("Xvfb").existsAsFile())
        GTEST_SKIP() << "Xvfb is not installed";

    ASSERT_TRUE (findApplication().existsAsFile());

    // No sound card: ALSA is given a configuration that defines no device at all, and
    // the JACK server the application would connect to does not run.
    TempFolder temp;
    JackScreenSession session;
    ASSERT_TRUE (session.start (temp.folder, "1280x1024x24", JackScreenSession::Jack::down));
    auto& x = *session.x;
    const auto emptyAlsaConfig = temp.folder.getChildFile ("empty-alsa.conf");
    ASSERT_TRUE (emptyAlsaConfig.replaceWithText ({}));

    // A fresh machine, and one whose saved device is that absent JACK server's.
    struct Case { const char* what; bool savedJackSetup; };
    const Case cases[] = { { "no saved device", false }, { "the saved JACK device is gone", true } };
    int run = 0;

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const AppHome home (temp.folder.getChildFile ("run" + juce::String (++run)));

        if (c.savedJackSetup)
        {
            juce::XmlElement setup ("DEVICESETUP");
            setup.setAttribute ("deviceType", "JACK");
            setup.setAttribute ("audioOutputDeviceName", "system");
            setup.setAttribute ("audioInputDeviceName", "system");

            juce::StringPairArray properties;
            properties.set ("audio_device_setup", setup.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()));
            storeApplicationProperties (home.getPropertiesFile(), properties);
        }

        const auto log = home.getLogFile();
        ApplicationOnScreen app (session);
        ASSERT_TRUE (app.startAsOpened (home, {}, { "ALSA_CONFIG_PATH=" + emptyAlsaConfig.getFullPathName().toStdString() }))
            << log.loadFileAsString();
        auto& window = app.window;

        EXPECT_TRUE (log.loadFileAsString().contains ("*** ERROR: AudioDeviceManager init: ")) << log.loadFileAsString();
        EXPECT_TRUE (waitFor ([&] { return log.loadFileAsString().contains ("Main window shown"); }, 5000))
            << log.loadFileAsString();

        // The user is told in a bubble over the window, where the pointer is.
        EXPECT_TRUE (waitUntilDrawn (x, window));
        int covered = 0;
        EXPECT_TRUE (waitFor ([&] { return (covered = countNonBackgroundPixelsAroundPointer (x, window)) > 1000; }, 5000))
            << covered << " pixels around the pointer are not the background";

        if (run == 1)
            saveScreenshot (x.grabScreen (x.getScreenBounds (window)), "app without an audio device");

        EXPECT_FALSE (app.child.waitForExit (0));
        closeAndExpectCleanExit (app, x, log);
    }
}
