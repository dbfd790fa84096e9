// The application's log file.

#include "quorvelle_AppTestSupport.h"

#include <misc/QuorvelleApp.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

#include <sys/wait.h>
#include <unistd.h>

using Logger = QuorvelleApp::QuorvelleLogger;

namespace
{
    // Makes a logger current for one scope and then puts back whichever was current before. JUCE
    // keeps only a raw pointer, so declare this after the logger it is given: it is then destroyed
    // first, and the pointer never outlives the logger.
    struct ScopedCurrentLogger
    {
        explicit ScopedCurrentLogger (juce::Logger* l) : previous (juce::Logger::getCurrentLogger())
        {
            juce::Logger::setCurrentLogger (l);
        }

        ~ScopedCurrentLogger()   { juce::Logger::setCurrentLogger (previous); }

        juce::Logger* previous;
    };

    using ScopedEnv = quorvelle_test::ScopedEnvironmentVariable;
}

TEST (LogTest, TheFileIsRecreatedAndBeginsWithLogStarted)
{
    quorvelle_app_test::TempFolder temp;
    const auto file = temp.folder.getChildFile ("logs/Quorvelle7Log.txt");
    // File::create also makes the missing "logs" folder. The old line written next has to be gone
    // once the logger has opened the file.
    file.create();
    file.replaceWithText ("a line from the last run\n");

    Logger logger (file);
    ASSERT_TRUE (logger.isOpen());

    ScopedCurrentLogger current (&logger);
    juce::Logger::writeToLog ("Initialising...");
    juce::Logger::writeToLog (juce::String::fromUTF8 ("Ünïcode line"));

    // Readable while the logger is still open: nothing waits in a buffer.
    juce::StringArray lines;
    lines.addLines (file.loadFileAsString());
    // Drops empty lines, so line ends and spacing do not affect the count: the opening line plus
    // the two messages make three.
    lines.removeEmptyStrings();

    ASSERT_EQ (lines.size(), 3);
    EXPECT_TRUE (lines[0].startsWith ("Log started: "));
    // Something must follow the prefix, but it is not compared because it changes from run to run.
    EXPECT_GT (lines[0].length(), juce::String ("Log started: ").length());
    EXPECT_EQ (lines[1], "Initialising...");
    EXPECT_EQ (lines[2], juce::String::fromUTF8 ("Ünïcode line"));
    EXPECT_FALSE (file.loadFileAsString().contains ("last run"));
}

TEST (LogTest, ErrorsOfTheStoresArriveAsErrorLines)
{
    quorvelle_app_test::TempFolder temp;
    const auto file = temp.folder.getChildFile ("Quorvelle7Log.txt");

    Logger logger (file);
    // The settings store knows nothing of this file; its error gets here only through JUCE's
    // current logger.
    ScopedCurrentLogger current (&logger);

    auto damaged = temp.folder.getChildFile ("damaged.qvlsettings");
    damaged.replaceWithText ("<<<");
    // Setting the file reads it at once, so the error is already in the log when the next lines
    // load it.
    UserSettings::getInstance().setFile (damaged);

    juce::StringArray lines;
    lines.addLines (file.loadFileAsString());

    bool found = false;

    for (auto& l : lines)
        if (l.startsWith ("*** ERROR: ") && l.contains (damaged.getFullPathName()))
            found = true;

    EXPECT_TRUE (found) << file.loadFileAsString();
}

TEST (LogTest, LinesFromManyThreadsStayWhole)
{
    quorvelle_app_test::TempFolder temp;
    const auto file = temp.folder.getChildFile ("Quorvelle7Log.txt");

    {
        // The logger lives in its own scope, so it is closed before the file is read and counted.
        Logger logger (file);
        std::vector<std::thread> threads;

        for (int t = 0; t < 4; ++t)
            threads.emplace_back ([&logger, t]
            {
                for (int i = 0; i < 200; ++i)
                    logger.logMessage ("thread " + juce::String (t) + " line " + juce::String (i) + " end");
            });

        for (auto& th : threads)
            th.join();
    }

    juce::StringArray lines;
    lines.addLines (file.loadFileAsString());
    lines.removeEmptyStrings();

    // The opening line plus 4 threads with 200 messages each, 801 in all. A lost line or two run
    // together would change the count.
    ASSERT_EQ (lines.size(), 1 + 4 * 200);

    // Starts at 1 to pass over the opening line. The threads may interleave in any order, so only
    // the two ends of each line are checked; a line broken into by another thread would lose one
    // of them.
    for (int i = 1; i < lines.size(); ++i)
        EXPECT_TRUE (lines[i].startsWith ("thread ") && lines[i].endsWith (" end")) << lines[i];
}

TEST (LogTest, TheCrashReportIsWrittenToTheLogFile)
{
    quorvelle_app_test::TempFolder temp;
    const auto file = temp.folder.getChildFile ("Quorvelle7Log.txt");

    {
        Logger logger (file);
        // An open logger registers its descriptor for crash reports, and its end must reset it to
        // -1. Otherwise a later crash would write to a closed descriptor, or to another file that
        // has since been given the same number.
        EXPECT_EQ (quorvelle_engine::getCrashReportFileDescriptor(), logger.getFileDescriptor());
    }

    EXPECT_EQ (quorvelle_engine::getCrashReportFileDescriptor(), -1);

    // A real crash ends the process, so it happens in a forked child while the parent stays alive
    // to examine the log.
    const pid_t child = fork();
    ASSERT_GE (child, 0);

    if (child == 0)
    {
        // The child crashes for real, with the log as the application sets it up.
        Logger logger (file);
        quorvelle_engine::installCrashHandlers();
        // Leaves a trace of this scope for the report; the last check looks for its name.
        CRASH_TRACER;
        raise (SIGSEGV);
        _exit (3);   // not reached
    }

    int status = 0;
    // Waiting first makes sure the child has finished writing before the log is read.
    ASSERT_EQ (waitpid (child, &status, 0), child);
    // The handler must let the signal end the process after reporting. Had the child reached _exit
    // (3), it would count as a normal exit and fail here.
    EXPECT_TRUE (WIFSIGNALED (status));

    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("Log started: "));
    EXPECT_TRUE (text.contains ("Crashed")) << text;
    // Either name will do, since the body of a test is a method called TestBody in a class named
    // after the test.
    EXPECT_TRUE (text.contains ("TheCrashReportIsWrittenToTheLogFile") || text.contains ("TestBody")) << text;
}

TEST (LogTest, TheDefaultFileFollowsXdgStateHome)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    {
        // Each value has its own block, so the variable is restored before the next one is set.
        ScopedEnv env ("XDG_STATE_HOME", "/tmp/some-state");
        EXPECT_EQ (Logger::getDefaultLogFile().getFullPathName(), "/tmp/some-state/Quorvelle/Quorvelle7Log.txt");
    }
    {
        ScopedEnv env ("XDG_STATE_HOME", {});   // empty, as good as unset
        EXPECT_EQ (Logger::getDefaultLogFile(), home.getChildFile (".local/state/Quorvelle/Quorvelle7Log.txt"));
    }
    {
        ScopedEnv env ("XDG_STATE_HOME", "relative/state");   // ignored, as the XDG rules say
        EXPECT_EQ (Logger::getDefaultLogFile(), home.getChildFile (".local/state/Quorvelle/Quorvelle7Log.txt"));
    }
}

TEST (LogTest, ALogThatCannotBeOpenedIsNotUsed)
{
    quorvelle_app_test::TempFolder temp;
    Logger logger (temp.folder);   // a folder, not a file
    EXPECT_FALSE (logger.isOpen());
    // There is nothing to compare: the test passes if the call returns without a crash.
    logger.logMessage ("goes nowhere, harmlessly");
}

TEST (FoldersTest, PreferencesAndCacheFoldersAreCreatedUnderTheXdgFolders)
{
    quorvelle_app_test::TempFolder temp;

    {
        ScopedEnv config ("XDG_CONFIG_HOME", temp.folder.getChildFile ("config").getFullPathName().toRawUTF8());
        ScopedEnv cache ("XDG_CACHE_HOME", temp.folder.getChildFile ("cache").getFullPathName().toRawUTF8());

        // The application adds its own "Quorvelle" folder below each XDG folder. Neither exists
        // beforehand, so the calls themselves must create them.
        EXPECT_EQ (getPreferencesFolder(), temp.folder.getChildFile ("config/Quorvelle"));
        EXPECT_TRUE (getPreferencesFolder().isDirectory());
        EXPECT_EQ (getCacheFolder(), temp.folder.getChildFile ("cache/Quorvelle"));
        EXPECT_TRUE (getCacheFolder().isDirectory());
    }

    // A cache folder that cannot be made is logged and still returned.
    const auto blocker = temp.folder.getChildFile ("blocker");
    // No folder can be made beneath a plain file, so this makes creation fail whatever rights the
    // user running the test has.
    blocker.replaceWithText ("a file where a folder should go");

    // Must be in place before getCacheFolder is called, or the failure message would go elsewhere.
    quorvelle_app_test::CapturingLogger log;
    ScopedEnv cache ("XDG_CACHE_HOME", blocker.getFullPathName().toRawUTF8());

    EXPECT_EQ (getCacheFolder(), blocker.getChildFile ("Quorvelle"));
    EXPECT_TRUE (log.getLines().contains ("Failed to create folder: " + blocker.getChildFile ("Quorvelle").getFullPathName()));
}

TEST (FoldersTest, ApplicationNameAndVersion)
{
    // Compared with the build's own version macro, so a new version needs no change here.
    EXPECT_EQ (getApplicationNameAndVersion(), juce::String ("Quorvelle ") + QUORVELLE_VERSION_STRING);
}
