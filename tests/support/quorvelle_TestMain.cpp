// The main of every test binary: it gives the process a home and XDG folders of its
// own, so that tests never touch the user's real settings, and owns JUCE's message
// manager, so that the test thread is the message thread.

#include "quorvelle_TestSupport.h"
#include <quorvelle_engine/selection/quorvelle_Selectable.h>
#include <quorvelle_engine/plugins/scanning/quorvelle_CustomScanner.h>
#include <quorvelle_engine/plugins/host/quorvelle_PluginSlaveProcess.h>

#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

#include <csignal>
#include <cstdlib>
#include <unistd.h>

namespace
{
    std::string temporaryHome;

    /** Runs after the statics made during the tests are destroyed, so that a settings
        file written by a destructor does not leave the folder behind. */
    void removeTemporaryHome()
    {
        if (! temporaryHome.empty())
            juce::File (juce::String (temporaryHome)).deleteRecursively();
    }
}

namespace juce { extern int juce_gtkWebkitMain (int argc, const char* argv[]); }

int main (int argc, char** argv)
{
    // The web view's engine runs in a child started from this binary, as the
    // application starts itself (see quorvelle_WebViewTestSupport.h).
    // It ends with exit code 0 when terminated, as the application's does, since the
    // framework waits for an exit.
    if (argc > 1 && juce::String (argv[1]) == "--juce-gtkwebkitfork-child")
    {
        std::signal (SIGTERM, [] (int) { _exit (0); });
        return juce::juce_gtkWebkitMain (argc, (const char**) argv);
    }

    // The plug-in scanner and plug-in host tests start this binary as their child, as
    // the application starts itself.
    const auto isMode = [&] (const char* mode) { return argc > 1 && juce::String (argv[1]).startsWith (juce::String ("--") + mode + ":"); };

    if (isMode (quorvelle_engine::pluginScanProcessID) || isMode (quorvelle_engine::pluginHostProcessID))
    {
        juce::ScopedJuceInitialiser_GUI juceInitialiser;
        juce::StringArray args;

        for (int i = 1; i < argc; ++i)
            args.add (argv[i]);

        const auto commandLine = args.joinIntoString (" ");

        if (! (isMode (quorvelle_engine::pluginScanProcessID) ? quorvelle_engine::PluginScanSlaveProcess::startIfRequested (commandLine)
                                                             : quorvelle_engine::PluginSlaveProcess::startIfRequested (commandLine)))
            return 1;

        juce::MessageManager::getInstance()->runDispatchLoop();
        return 0;
    }

    ::testing::InitGoogleTest (&argc, argv);

    char pattern[] = "/tmp/quorvelle-test-XXXXXX";
    const char* home = mkdtemp (pattern);

    if (home == nullptr)
    {
        std::fprintf (stderr, "cannot create a temporary home folder\n");
        return 1;
    }

    const std::string homeDir (home);
    temporaryHome = homeDir;
    std::atexit (removeTemporaryHome);
    setenv ("HOME", homeDir.c_str(), 1);
    setenv ("XDG_CONFIG_HOME", (homeDir + "/.config").c_str(), 1);
    setenv ("XDG_CACHE_HOME", (homeDir + "/.cache").c_str(), 1);
    setenv ("XDG_STATE_HOME", (homeDir + "/.local/state").c_str(), 1);
    setenv ("XDG_DATA_HOME", (homeDir + "/.local/share").c_str(), 1);

    // Tests run headless; the few that need a display start Xvfb and set DISPLAY
    // themselves, so a display of the user's must never be reached by accident. DISPLAY
    // stays in the environment, empty (which everything here reads as no display), so
    // that a test giving it a value only replaces one (see below).
    setenv ("DISPLAY", "", 1);

    // The JACK variables that the private test servers set (quorvelle_JackServer.h) are
    // in the environment from the start, with the values JACK takes when they are
    // missing. Setting a variable the environment lacks grows its array and frees the
    // old one, which a thread reading the environment at that moment (a JACK client's,
    // the framework's) would read after it is freed; replacing a value does not. Tests
    // give the variables set here other values through ScopedEnvironmentVariable.
    // No test process starts a JACK server by merely connecting to one.
    setenv ("JACK_DEFAULT_SERVER", "default", 1);
    setenv ("JACK_NO_START_SERVER", "1", 1);
    setenv ("JACK_NO_AUDIO_RESERVATION", "1", 1);

    // TMPDIR likewise, with the folder the framework takes without it, so that a test
    // can give its process a temporary folder of its own while other test processes use
    // theirs (a test that counts what is left in the temporary folder counts its own).
    if (getenv ("TMPDIR") == nullptr)
        setenv ("TMPDIR", "/tmp", 1);

    int result = 0;

    {
        juce::ScopedJuceInitialiser_GUI juceInitialiser;

        // As at the application's start-up: the registry of live selectables exists
        // before any selectable is made.
        quorvelle_engine::SelectableUpdateTimer::createInstance();

        result = RUN_ALL_TESTS();
        juce::DeletedAtShutdown::deleteAll();
        GlobalFunctions::PropsFileHolder::deleteInstance();
    }

    removeTemporaryHome();
    return result;
}
