#include "QuorvelleApp.h"
#include "../ui/PreviewVolume.h"
#include "ChildProcessModes.h"
#include "InstanceHandover.h"
#include "LanguageManager.h"
#include "Launcher.h"
#include "SetupWindow.h"
#include "StartUpScreen.h"
#include <ui/edit/ControlSurfaceMidiLearnManager.h>
#include <ui/widgets/ImageLibrary.h>
#include <projects/LoopLibrary.h>
#include <projects/PresetLibrary.h>
#include <ui/settings/PluginLibrary.h>
#include <ui/propertypanels/PanelClassRegistrations.h>
#include <ui/widgets/PopupHelp.h>
#include <ui/widgets/StandardDialogueBox.h>
#include "TemporaryEditFolders.h"
#include "UIInteraction.h"
#include "UpdateChecker.h"
#include "../projects/NotificationCentre.h"
#include "XdgFolders.h"
#include "../ui/ColourScheme.h"
#include "../ui/LookAndFeelInstances.h"
#include "../ui/plugins/VSTWindow.h"
#include "../ui/plugins/PluginThumbnailCache.h"
#include "../ui/plugins/PluginThumbnailScanner.h"
#include "../ui/mainwindow/EditPreviewRenderJob.h"
#include "../ui/mainwindow/MainWindow.h"
#include "../ui/mainwindow/MainWindowContent.h"
#include "../ui/projects/ProjectFolderActions.h"

#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/selection/quorvelle_Selectable.h>
#include <quorvelle_engine/utilities/quorvelle_BackgroundJobManager.h>
#include <quorvelle_engine/project/quorvelle_ProjectManager.h>
#include <quorvelle_engine/control_surfaces/quorvelle_ExternalControllerManager.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFormatManager.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFileManager.h>
#include <quorvelle_engine/plugins/quorvelle_FilterManager.h>
#include <quorvelle_effects/quorvelle_EffectSuite.h>
#include <quorvelle_effects/editor/quorvelle_ProgramSelector.h>
#include <quorvelle_engine/plugins/host/quorvelle_PluginSlaveProcess.h>
#include <quorvelle_engine/plugins/rewire/quorvelle_ReWireSystem.h>
#include "../ui/settings/OnlineTranslationTools.h"
#include <quorvelle_engine/plugins/ara/quorvelle_MelodyneInstanceFactory.h>
#include <quorvelle_engine/playback/devices/quorvelle_DeviceManager.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/automation/quorvelle_ParameterControlMappings.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/utilities/quorvelle_TempDirectoryManager.h>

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
    windowManager.setCommandManager (&commandManager);
    windowManager.canOpenFile = [] (const juce::File& f) { return canOpenFile (f); };
    windowManager.openFiles = [this] (const juce::Array<juce::File>& files) { openFiles (files); };

    // A dialogue box that closes gives the keyboard focus back to the front window.
    StandardDialogueBox::findWindowToFocusAfterClosing = [this]() -> juce::Component* { return windowManager.getFrontWindow(); };
}

QuorvelleApp::~QuorvelleApp()
{
    StandardDialogueBox::findWindowToFocusAfterClosing = nullptr;
}

QuorvelleApp* QuorvelleApp::getApp()
{
    return dynamic_cast<QuorvelleApp*> (juce::JUCEApplicationBase::getInstance());
}

void QuorvelleApp::assignEngineCallouts()
{
    CRASH_TRACER;
    using quorvelle_engine::ProjectItem;
    using quorvelle_engine::ProjectManager;

    // What each call-out does reaches the windows of the running application; without
    // one (before start-up, after shutdown) it does nothing.
    auto withWindows = [] (auto&& f)
    {
        if (auto* app = getApp())
            f (app->getWindowManager());
    };

    auto& projects = ProjectManager::getCallouts();
    auto& items = ProjectItem::getCallouts();

    auto warn = [] (const juce::String& title, const juce::String& message) { UIInteraction::showWarningBox (title, message); };
    projects.showWarning = warn;
    items.showWarning = warn;
    projects.refreshAllProjectLists = [] { refreshAllProjectLists(); };
    projects.selectProjectInProjectList = [] (quorvelle_engine::Project* p) { selectProjectInProjectList (p); };
    projects.chooseFolder = [] (const juce::String& title, const juce::File& start)
    {
        UIResponder::FileChooserRequest request;
        request.mode = UIResponder::FileChooserRequest::Mode::chooseFolder;
        request.title = title;
        request.initialLocation = start;
        request.filePatterns = "*";
        return UIInteraction::chooseFiles (request)[0];
    };

    // A closed project's edits close first; a tab that refuses keeps the project open.
    projects.closeEditsOfProject = [] (quorvelle_engine::Project& project)
    {
        auto* app = getApp();
        return app == nullptr || app->getWindowManager().closeEditsOfProject (project);
    };

    auto sendSourceFileUpdates = [withWindows] { withWindows ([] (WindowManager& w) { w.sendSourceFileUpdateToAllEdits(); }); };
    projects.sendSourceFileUpdateToAllEdits = sendSourceFileUpdates;
    items.sendSourceFileUpdateToAllEdits = sendSourceFileUpdates;
    items.refreshTabCaptions = [withWindows] { withWindows ([] (WindowManager& w) { w.updateAllTabCaptions(); }); };

    // A file is renamed or moved to the Trash only while nothing plays or records from it.
    items.stopAllTransports = []
    {
        for (auto* transport : quorvelle_engine::TransportControl::getAllActiveTransports())
            transport->stop (false, false, true, false);
    };

    // MIDI learn captures controllers only for the edit the user works on.
    quorvelle_engine::ParameterControlMappings::isCurrentEdit = [] (const quorvelle_engine::Edit& edit)
    {
        return getCurrentEdit() == &edit;
    };
}

/** Creates the project manager and reads the project list. */
static void startProjectManager()
{
    CRASH_TRACER;

    if (auto* projects = quorvelle_engine::ProjectManager::getInstance())
        projects->loadList();
}

/** Creates the device manager and brings up the MIDI devices, the stored audio device
    and the mixer threads (sized from the "cpu" setting). Without an audio device the
    application still starts: the engine has logged why, and the user is told once the
    main window is up.
*/
static bool startDeviceManager()
{
    CRASH_TRACER;
    auto* devices = quorvelle_engine::DeviceManager::getInstance();

    if (devices == nullptr)
        return false;

    devices->initialise();
    return devices->deviceManager.getCurrentAudioDevice() != nullptr;
}

/** The colours every window is drawn with. */
static void applyDefaultColours()
{
    ColourScheme defaults;
    getDefaultColours (defaults.colours);
    applyColourScheme (defaults);
}

/** The look-and-feels (the holder applies the scheme the user chose), made the default. */
static void createLookAndFeels()
{
    auto* lookAndFeels = LookAndFeelInstances::getInstance();
    lookAndFeels->createLookAndFeels();
    juce::LookAndFeel::setDefaultLookAndFeel (lookAndFeels->lookAndFeel);
}

void QuorvelleApp::initialise (const juce::String& commandLine)
{
    CRASH_TRACER;

    // A child-process argument comes first: such a process is never the application,
    // and must not hand its command line to a running instance either.
    if (const auto mode = ChildProcessModes::findRequestedMode (commandLine); mode.isNotEmpty())
    {
        isSecondaryProcess = true;

        if (ChildProcessModes::startWorker (commandLine))
        {
            // The plug-in host shows its plug-ins' editors in windows of its own, and the
            // thumbnail scanner pictures them, drawn as the application's.
            if (mode == quorvelle_engine::pluginHostProcessID || mode == pluginThumbnailScanProcessID)
            {
                applyDefaultColours();
                createLookAndFeels();
            }

            return;
        }

        std::fprintf (stderr, "%s\n", ChildProcessModes::getRefusalMessage (mode).toRawUTF8());
        setApplicationReturnValue (1);
        quit();
        return;
    }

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

    // The colours every window is drawn with, then the user's settings.
    applyDefaultColours();

    // What the properties panel, the clipboard and the delete command find for a
    // selected object.
    registerPanelClasses();

    UserSettings::getInstance();

    LanguageManager::getInstance();
    juce::Logger::writeToLog ("Language: " + LanguageManager::getInstance().getCurrentLanguageName());

    // The look-and-feels, then the start-up screen drawn with them.
    createLookAndFeels();

    // Under X, events that Xlib read while the application waited for a reply are
    // handled at once rather than when the display next sends something.
    xEventsWaker = std::make_unique<quorvelle_engine::QueuedXEventsWaker>();
    startUpScreen = std::make_unique<StartUpScreen>();

    quorvelle_engine::installCrashHandlers();

    // Before anything selectable exists.
    quorvelle_engine::SelectableUpdateTimer::createInstance();

    GlobalFunctions::PropsFileHolder::getInstance();
    checkDeadMansPedal();

    // The first start of this version asks the user to accept the licence agreement;
    // one who declines it ends the application here, with nothing recorded. The
    // start-up screen would stand in front of the dialog meanwhile.
    if (SetupWindow::isSetupNeeded())
    {
        startUpScreen->setVisible (false);

        if (! SetupWindow::runIfNeeded())
        {
            setupDeclined = true;
            quit();
            return;
        }

        startUpScreen->setVisible (true);
    }

    quorvelle_engine::BackgroundJobManager::getInstance();

    quorvelle_engine::AudioFileFormatManager::getInstance();
    quorvelle_engine::AudioFileManager::getInstance();

    assignEngineCallouts();
    startProjectManager();

    if (auto* filters = quorvelle_engine::FilterManager::getInstance())
    {
        filters->initialise();
        quorvelle::installEffectSuite (*filters);
        quorvelle::ProgramSelector::folderRevealer = [] (const juce::File& f) { return Launcher::revealFolder (f); };
    }

    installPluginWindows (&commandManager, &windowManager);

    audioDeviceOpened = startDeviceManager();

    // Off unless the user switched it on; the library then reports that it is missing.
    quorvelle_engine::initialiseReWireSystem();

    quorvelle_engine::ExternalControllerManager::getInstance().initialise();

    // Ready before anything can switch MIDI learn on.
    ControlSurfaceMidiLearnManager::getInstance();

    quorvelle_engine::Edit::EditDeleter::getInstance();

    // The track image library's file is read in the background while the rest starts.
    ImageLibrary::getInstance();

    // The preset and loop libraries start reading their files in the background.
    presetLibrary = std::make_unique<juce::SharedResourcePointer<PresetLibrary>>();
    loopLibrary = std::make_unique<juce::SharedResourcePointer<LoopLibrary>>();
    pluginLibrary = std::make_unique<juce::SharedResourcePointer<PluginLibrary>>();

    applicationPanLaw = UserSettings::getInstance().getInt ("panLaw", applicationPanLaw.load());

    // The windows open once the start-up screen has been up long enough.
    pendingCommandLine = commandLine;
    juce::Timer::callAfterDelay (juce::jmax (1, StartUpScreen::minimumTimeMs - startUpScreen->getMillisecondsShown()),
                                 [this, alive = std::weak_ptr<bool> (aliveFlag)]
                                 {
                                     if (! alive.expired())
                                         finishStartUp();
                                 });
}

void QuorvelleApp::finishStartUp()
{
    CRASH_TRACER;

    if (isQuitting)
        return;

    PopupHelp::getInstance().setCommandManager (&commandManager);
    windowManager.restoreWindowLayout();
    startUpScreen.reset();
    juce::Logger::writeToLog ("Main window shown");

    if (! audioDeviceOpened)
        showBubbleMessageError (TRANS("No audio device is selected!") + "\n\n"
                                  + TRANS("Please enable a device on the settings page"));

    MainWindowContent::checkTemporaryDriveSpace();
    openFilesFromCommandLine (pendingCommandLine);
    pendingCommandLine.clear();

    if (auto* temp = quorvelle_engine::TempDirectoryManager::getInstance())
        if (auto* projects = quorvelle_engine::ProjectManager::getInstance())
            purgeOrphanedEditFolders (temp->getTempDirectory(), *projects);

    // Says nothing unless a newer version exists that the user has not silenced.
    UpdateChecker::startUpdateCheck (false);

    // "Check For Language Updates: At startup" on the General page.
    if (UserSettings::getInstance().getInt ("languageUpdate", 0) == 1)
        OnlineTranslationTools::checkForLanguageUpdates();
}

void QuorvelleApp::shutdown()
{
    CRASH_TRACER;
    isQuitting = true;

    if (! startedAsApplication)
        return;

    // Nothing but the settings stores and the start-up screen had been made.
    if (setupDeclined)
    {
        startUpScreen.reset();
        GlobalFunctions::PropsFileHolder::deleteInstance();
        instanceHandover.reset();
        instanceLock.reset();
        juce::Logger::writeToLog ("Shut down");
        stopLogging();
        return;
    }

    if (auto* jobs = quorvelle_engine::BackgroundJobManager::getInstanceWithoutCreating())
        jobs->setApplicationIsQuitting (true);

    // The overlay leaves its window before the windows close.
    ControlSurfaceMidiLearnManager::deleteInstance();

    // Quitting can no longer be refused here: the edits keep their temporary copies.
    windowManager.closeAllWindows (false);
    startUpScreen.reset();

    // The previews are in the temporary folder, which is cleaned below: a closed edit's
    // preview still rendering is stopped now, while the engine its edit needs is there.
    EditPreviewRenderJob::stopAllRenders();

    if (auto* help = PopupHelp::getInstanceWithoutCreating())
        help->setCommandManager (nullptr);

    UserSettings::getInstance().save();

    // The projects are saved, and the list with them, while the properties file is open.
    if (auto* projects = quorvelle_engine::ProjectManager::getInstance())
        projects->saveAllProjects();

    // The surfaces let go of their MIDI devices before the devices close.
    if (auto* surfaces = quorvelle_engine::ExternalControllerManager::getInstanceIfExists())
        surfaces->shutdown();

    if (auto* devices = quorvelle_engine::DeviceManager::getInstanceIfExists())
        devices->shutdown();

    // Every edit is closed: the Melodyne instance and ARA go before the plug-in manager.
    quorvelle_engine::MelodyneInstanceFactory::shutdown();

    if (auto* temp = quorvelle_engine::TempDirectoryManager::getInstance())
        temp->deleteEngineTemporaryFiles();

    if (auto* jobs = quorvelle_engine::BackgroundJobManager::getInstanceWithoutCreating())
        if (! jobs->removeAllJobsForShutdown (30000, 5000))
            juce::Logger::writeToLog ("*** ERROR: Background jobs were still running at shutdown");

    // The libraries save themselves as they go, now that no job can reach them.
    pluginLibrary.reset();
    loopLibrary.reset();
    presetLibrary.reset();

    // Nothing builds a temporary path any more: the holder of the folder goes for good.
    quorvelle_engine::TempDirectoryManager::deleteInstance();

    // The managers go in reverse order of their creation: the device manager explicitly
    // (its devices were shut down above), then the project manager; the plug-in manager
    // and the rest go when the framework deletes its singletons.
    delete quorvelle_engine::DeviceManager::getInstanceIfExists();
    quorvelle_engine::ProjectManager::deleteInstance();

    PreviewVolume::deleteInstance();
    PluginThumbClasses::PluginThumbCache::deleteInstance();
    NotificationCentre::deleteInstance();   // saves the notifications file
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
    openFilesFromCommandLine (commandLine);

    if (auto* w = windowManager.getFrontWindow())
        w->toFront (true);
}

void QuorvelleApp::openFilesFromCommandLine (const juce::String& commandLine)
{
    juce::StringArray arguments;
    arguments.addTokens (commandLine, true);
    arguments.removeEmptyStrings();

    juce::Array<juce::File> files;
    juce::StringArray problems;

    for (auto& argument : arguments)
    {
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (argument.unquoted());

        // Options are not files; every other argument is a file the user asked for.
        if (argument.startsWithChar ('-'))
            continue;

        if (canOpenFile (file))
            files.add (file);
        else
            problems.add (TRANS("This kind of file can't be opened here") + ":\n" + file.getFullPathName() + "\n"
                            + TRANS("Quorvelle opens project files (\".quorvelle\") and edit files (\".quorvelleedit\"); "
                                    "audio and MIDI files are imported into a project from the Projects tab."));
    }

    openFiles (files, problems);
}

void QuorvelleApp::openFiles (const juce::Array<juce::File>& files)
{
    juce::StringArray problems;
    openFiles (files, problems);
}

void QuorvelleApp::openFiles (const juce::Array<juce::File>& files, juce::StringArray problems)
{
    CRASH_TRACER;
    quorvelle_engine::Project::Ptr lastOpened;

    for (auto& file : files)
    {
        if (! canOpenFile (file))
            continue;

        if (! file.existsAsFile())
        {
            juce::Logger::writeToLog ("The project file to open does not exist: " + file.getFullPathName());
            problems.add (TRANS("The file doesn't exist") + ":\n" + file.getFullPathName() + "\n"
                            + TRANS("Check the name and the folder, or open the file from where it is now."));
            continue;
        }

        if (file.hasFileExtension ("quorvelleedit"))
        {
            // The content says itself why an edit it cannot place does not open.
            if (auto* w = windowManager.getFrontWindow())
                w->getContent().openEditFile (file);

            continue;
        }

        auto* projects = quorvelle_engine::ProjectManager::getInstance();

        if (projects == nullptr)
            return;

        auto project = projects->getProjectForFile (file);

        if (project == nullptr)
            project = projects->loadProject (file, true, projects->getActiveProjectsNode(), -1);

        if (project != nullptr)
        {
            juce::Logger::writeToLog ("Opened project: " + file.getFullPathName());
            lastOpened = project;
        }
        else
        {
            juce::Logger::writeToLog ("*** ERROR: The project file cannot be opened: " + file.getFullPathName());
            problems.add (TRANS("The project file can't be opened: it is damaged or not a project file") + ":\n"
                            + file.getFullPathName() + "\n"
                            + TRANS("Your other projects are not affected. Open a backup copy of the project, "
                                    "or make a new project and import its audio files."));
        }
    }

    if (lastOpened != nullptr)
    {
        if (auto* w = windowManager.getFrontWindow())
            w->getContent().showWorkspace();

        // The project shows selected in the tree, with its panel below.
        selectProjectInProjectList (lastOpened.get());
    }

    if (! problems.isEmpty())
    {
        auto* w = windowManager.getFrontWindow();
        UIInteraction::showWarningBox (problems.size() == 1 ? TRANS("Can't open the file") : TRANS("Can't open some of the files"),
                                       problems.joinIntoString ("\n\n"),
                                       w != nullptr ? &w->getContent() : nullptr);
    }
}

bool QuorvelleApp::canOpenFile (const juce::File& file)
{
    return file.hasFileExtension ("quorvelle;quorvelleedit");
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
