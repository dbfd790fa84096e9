#include "QuorvelleApp.h"
#include "InstanceHandover.h"
#include "UIInteraction.h"
#include "XdgFolders.h"
#include "../ui/mainwindow/MainWindow.h"

#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/selection/quorvelle_Selectable.h>
#include <quorvelle_engine/utilities/quorvelle_BackgroundJobManager.h>
#include <quorvelle_engine/project/quorvelle_ProjectManager.h>

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>

std::atomic<bool> QuorvelleApp::isQuitting { false };

//==============================================================================
QuorvelleApp::QuorvelleLogger::QuorvelleLogger (const juce::File& logFile)
    : file (logFile)
{
    file.getParentDirectory().createDirectory();
    fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);

    if (fd >= 0)
    {
        writeLine ("Log started: " + juce::Time::getCurrentTime().toString (true, true));
        quorvelle_engine::setCrashReportFileDescriptor (fd);
    }
}

QuorvelleApp::QuorvelleLogger::~QuorvelleLogger()
{
    if (fd >= 0)
    {
        if (quorvelle_engine::getCrashReportFileDescriptor() == fd)
            quorvelle_engine::setCrashReportFileDescriptor (-1);

        const juce::ScopedLock sl (writeLock);
        ::close (fd);
        fd = -1;
    }
}

juce::File QuorvelleApp::QuorvelleLogger::getDefaultLogFile()
{
    return getXdgBaseFolder ("XDG_STATE_HOME", ".local/state")
             .getChildFile ("Quorvelle").getChildFile ("Quorvelle7Log.txt");
}

void QuorvelleApp::QuorvelleLogger::logMessage (const juce::String& message)
{
    writeLine (message);
}

void QuorvelleApp::QuorvelleLogger::writeLine (const juce::String& message)
{
    const auto line = (message + "\n").toStdString();

    const juce::ScopedLock sl (writeLock);

    if (fd < 0)
        return;

    // Straight to the descriptor: there is no buffer that a crash could lose.
    const char* data = line.data();
    size_t remaining = line.size();

    while (remaining > 0)
    {
        const auto written = ::write (fd, data, remaining);

        if (written < 0)
        {
            if (errno == EINTR)
                continue;

            return;
        }

        data += written;
        remaining -= (size_t) written;
    }
}

//==============================================================================
QuorvelleApp::QuorvelleApp()
{
    windowManager.onLastWindowClosed = [] { quit(); };
}

QuorvelleApp::~QuorvelleApp() = default;

QuorvelleApp* QuorvelleApp::getApp()
{
    return dynamic_cast<QuorvelleApp*> (juce::JUCEApplicationBase::getInstance());
}

/** Creates the project manager and reads the project list. */
static void startProjectManager()
{
    CRASH_TRACER;
    auto warn = [] (const juce::String& title, const juce::String& message) { UIInteraction::showWarningBox (title, message); };
    quorvelle_engine::ProjectManager::getCallouts().showWarning = warn;
    quorvelle_engine::ProjectItem::getCallouts().showWarning = warn;

    if (auto* projects = quorvelle_engine::ProjectManager::getInstance())
        projects->loadList();
}

void QuorvelleApp::initialise (const juce::String& commandLine)
{
    CRASH_TRACER;

    // The child-process modes (plug-in scanner, thumbnail scanner, sandboxed plug-in
    // host) would be recognised here, before anything else; those workers are not part
    // of the application yet, so every start runs as the application.

    // Before the log is opened: a second instance must not recreate the first one's log.
    if (handOverToRunningInstance (commandLine))
    {
        isSecondaryProcess = true;
        quit();
        return;
    }

    startedAsApplication = true;

    startLogging();
    juce::Logger::writeToLog ("Initialising...");
    juce::Logger::writeToLog (getApplicationNameAndVersion() + " on " + juce::SystemStats::getOperatingSystemName()
                               + ", " + juce::String (juce::SystemStats::getNumCpus()) + " cores");

    UserSettings::getInstance();

    quorvelle_engine::installCrashHandlers();

    // Before anything selectable exists.
    quorvelle_engine::SelectableUpdateTimer::createInstance();

    GlobalFunctions::PropsFileHolder::getInstance();
    checkDeadMansPedal();

    quorvelle_engine::BackgroundJobManager::getInstance();

    startProjectManager();

    windowManager.createNewWindow();
    juce::Logger::writeToLog ("Main window shown");
}

void QuorvelleApp::shutdown()
{
    CRASH_TRACER;
    isQuitting = true;

    if (! startedAsApplication)
        return;

    if (auto* jobs = quorvelle_engine::BackgroundJobManager::getInstanceWithoutCreating())
        jobs->setApplicationIsQuitting (true);

    windowManager.closeAllWindows();

    UserSettings::getInstance().save();

    // The projects are saved, and the list with them, while the properties file is open.
    if (auto* projects = quorvelle_engine::ProjectManager::getInstance())
        projects->saveAllProjects();

    quorvelle_engine::ProjectManager::deleteInstance();

    if (auto* jobs = quorvelle_engine::BackgroundJobManager::getInstanceWithoutCreating())
        if (! jobs->removeAllJobsForShutdown (30000, 5000))
            juce::Logger::writeToLog ("*** ERROR: Background jobs were still running at shutdown");

    GlobalFunctions::saveSettings();
    GlobalFunctions::PropsFileHolder::deleteInstance();

    instanceHandover.reset();
    instanceLock.reset();

    juce::Logger::writeToLog ("Shut down");
    stopLogging();
}

void QuorvelleApp::systemRequestedQuit()
{
    if (windowManager.getMainWindows().isEmpty())
        quit();
    else
        windowManager.closeAllWindows();   // the last window to close quits
}

void QuorvelleApp::anotherInstanceStarted (const juce::String& commandLine)
{
    juce::Logger::writeToLog ("Another instance was started with the command line: " + commandLine);

    if (auto* w = windowManager.getFrontWindow())
        w->toFront (true);
}

void QuorvelleApp::checkDeadMansPedal()
{
    CRASH_TRACER;
    const auto text = GlobalFunctions::getProperty ("deadMansPedal").toString();

    if (text.trim().isEmpty())
        return;

    GlobalFunctions::setProperty ("deadMansPedal", juce::String());
    GlobalFunctions::saveSettings();

    juce::Logger::writeToLog (text);
    UIInteraction::showWarningBox (TRANS("Warning"), text);
}

//==============================================================================
bool QuorvelleApp::handOverToRunningInstance (const juce::String& commandLine)
{
    CRASH_TRACER;
    const auto prefs = getPreferencesFolder();

    instanceLock = std::make_unique<juce::InterProcessLock> (InstanceHandover::getLockName (prefs));

    if (instanceLock->enter (0))
    {
        instanceHandover = std::make_unique<InstanceHandover> (InstanceHandover::getPipeName (prefs),
                                                               [this] (const juce::String& cl) { anotherInstanceStarted (cl); });
        return false;
    }

    instanceLock.reset();

    if (! InstanceHandover::sendToRunningInstance (InstanceHandover::getPipeName (prefs), commandLine))
        std::fprintf (stderr, "Quorvelle is already running, but it could not be reached\n");

    return true;
}

void QuorvelleApp::startLogging()
{
    logger = std::make_unique<QuorvelleLogger> (QuorvelleLogger::getDefaultLogFile());

    if (logger->isOpen())
    {
        juce::Logger::setCurrentLogger (logger.get());
    }
    else
    {
        std::fprintf (stderr, "*** ERROR: Could not open the log file %s\n",
                      logger->getFile().getFullPathName().toRawUTF8());
        logger.reset();
    }
}

void QuorvelleApp::stopLogging()
{
    if (juce::Logger::getCurrentLogger() == logger.get())
        juce::Logger::setCurrentLogger (nullptr);

    logger.reset();
}
