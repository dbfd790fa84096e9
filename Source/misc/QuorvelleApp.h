#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

#include "../commands/QuorvelleCommandManager.h"
#include "../ui/mainwindow/WindowManager.h"
#include <quorvelle_engine/utilities/quorvelle_WindowSystem.h>

namespace quorvelle_engine { class Edit; }
class InstanceHandover;
class StartUpScreen;
class PresetLibrary;
class LoopLibrary;
class PluginLibrary;

//==============================================================================
/** The application object: starts the services in order, shows the main window and
    shuts everything down again when the last window closes.
*/
class QuorvelleApp  : public juce::JUCEApplication
{
public:
    static constexpr const char* applicationName = "Quorvelle";

    QuorvelleApp();
    ~QuorvelleApp() override;

    /** The running application object, or null (in tests, and before start-up). */
    static QuorvelleApp* getApp();

    const juce::String getApplicationName() override      { return applicationName; }
    const juce::String getApplicationVersion() override   { return QUORVELLE_VERSION_STRING; }

    // The framework's own hand-over to a running instance cannot pass the command line
    // on Linux, so the application does it itself (see initialise).
    bool moreThanOneInstanceAllowed() override            { return true; }

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void systemRequestedQuit() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;

    WindowManager& getWindowManager()                     { return windowManager; }

    /** The application's one command manager: the commands of the main windows and
        their key mappings.
    */
    QuorvelleCommandManager& getCommandManager()          { return commandManager; }

    /** Opens the files that the command line names (see openFiles); an argument naming
        a file of another kind is reported on screen too. Arguments that begin with "-"
        are options, not files.
    */
    void openFilesFromCommandLine (const juce::String& commandLine);

    /** Opens the project files (".quorvelle") among the files, adding each to the list
        of active projects when it is not listed yet, and shows the projects tab of the
        front window; opens the edit files (".quorvelleedit") in edit tabs of the front
        window (MainWindowContent::openEditFile), which says itself when it cannot place
        an edit; other files are passed over. A missing or unreadable file is logged and,
        with the problems given, shown in one warning box that says what to do.
    */
    void openFiles (const juce::Array<juce::File>&);
    void openFiles (const juce::Array<juce::File>&, juce::StringArray problems);

    /** True for the files that openFiles opens. */
    static bool canOpenFile (const juce::File&);

    /** Reads "deadMansPedal" from the application properties: when a previous run left
        a warning there (it crashed during a guarded operation), empties the property,
        saves the file, logs the text and shows it in a warning box titled "Warning".
    */
    static void checkDeadMansPedal();

    /** Fills the engine's call-outs to the application (the project manager's and the
        project items': warnings, folder choice, project lists, closing a project's edit
        tabs, source-file updates to open edits, tab captions, stopping the transports;
        the controller mappings' test of the current edit). Start-up calls it before the
        project manager is made.
    */
    static void assignEngineCallouts();

    /** Set when shutdown begins; background jobs added after that start no progress
        display.
    */
    static std::atomic<bool> isQuitting;

    /** The edit that the application keeps as current (may be null); written by the
        window manager and the edit tabs.
    */
    quorvelle_engine::Edit* currentEdit = nullptr;

    //==============================================================================
    /** The application's log: a text file, recreated at each start, whose first line
        is "Log started: " and the date and time. Every line is written straight to the
        file descriptor under a lock, so that nothing is lost when the process ends;
        the crash report goes to the same descriptor.
    */
    class QuorvelleLogger  : public juce::Logger
    {
    public:
        /** Opens (recreating) the file; isOpen() tells whether that worked. */
        explicit QuorvelleLogger (const juce::File& logFile);
        ~QuorvelleLogger() override;

        /** "$XDG_STATE_HOME/Quorvelle/Quorvelle7Log.txt" (default "~/.local/state"). */
        static juce::File getDefaultLogFile();

        bool isOpen() const noexcept                { return fd >= 0; }
        const juce::File& getFile() const noexcept  { return file; }
        int getFileDescriptor() const noexcept      { return fd; }

        void logMessage (const juce::String&) override;

    private:
        void writeLine (const juce::String&);

        const juce::File file;
        int fd = -1;
        juce::CriticalSection writeLock;

        JUCE_DECLARE_NON_COPYABLE (QuorvelleLogger)
    };

private:
    bool handOverToRunningInstance (const juce::String& commandLine);
    void finishStartUp();
    void startLogging();
    void stopLogging();

    std::unique_ptr<QuorvelleLogger> logger;
    std::unique_ptr<juce::InterProcessLock> instanceLock;
    std::unique_ptr<InstanceHandover> instanceHandover;
    std::unique_ptr<quorvelle_engine::QueuedXEventsWaker> xEventsWaker;   // from the first window on
    std::unique_ptr<StartUpScreen> startUpScreen;
    QuorvelleCommandManager commandManager;   // outlives the windows that register with it
    WindowManager windowManager;
    juce::String pendingCommandLine;
    std::shared_ptr<bool> aliveFlag = std::make_shared<bool> (true);

    // The tagged libraries live from start-up until the background jobs have gone.
    std::unique_ptr<juce::SharedResourcePointer<PresetLibrary>> presetLibrary;
    std::unique_ptr<juce::SharedResourcePointer<LoopLibrary>> loopLibrary;
    std::unique_ptr<juce::SharedResourcePointer<PluginLibrary>> pluginLibrary;
    bool startedAsApplication = false;
    bool setupDeclined = false;      // the user declined the first-run setup
    bool audioDeviceOpened = false;

    JUCE_DECLARE_NON_COPYABLE (QuorvelleApp)
};
