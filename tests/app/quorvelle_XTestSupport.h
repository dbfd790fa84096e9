#pragma once

// Helpers for the tests that show real windows: a private Xvfb server, child
// processes (the application itself) with folders of their own, an X client that finds,
// grabs, moves and closes top-level windows the way a window manager or a person would,
// and what a test needs to give the application an audio device and look at it from
// outside.

#include "quorvelle_AppTestSupport.h"
#include "ui/quorvelle_LookAndFeelTestSupport.h"   // coloursMatch, describe
#include "quorvelle_JackServer.h"

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace quorvelle_app_test
{

/** A program on the PATH (or in /usr/bin), else a non-existent file. */
juce::File findProgram (const juce::String& name);

/** The built application: the path the build gave the tests, else the build folder's
    layout (tests/quorvelle_app_tests beside Source/Quorvelle).
*/
juce::File findApplication();

/** Polls the condition every 50 ms until it holds or the time runs out. */
bool waitFor (const std::function<bool()>& condition, int timeoutMs);

//==============================================================================
/** A child process, killed if it is still running when the object goes. Its standard
    output and error go to a file; it ends when the test process ends.
*/
struct ChildProcess
{
    ChildProcess() = default;
    ChildProcess (const ChildProcess&) = delete;
    ~ChildProcess();

    bool start (const std::vector<std::string>& args, const std::vector<std::string>& env,
                const juce::File& output, int keepFd = -1);

    /** Waits up to the time-out; true when the process ended (its status in status). */
    bool waitForExit (int timeoutMs);

    pid_t pid = -1;
    int status = 0;
    bool exited = false;
};

//==============================================================================
/** An Xvfb server of the test's own, on a display number nobody else uses, with a
    1280 × 1024 screen of 24-bit colour unless the test asks for another.
*/
struct XvfbServer
{
    XvfbServer() = default;
    ~XvfbServer();

    /** Starts the server and waits until it accepts connections; false (with the
        reason in the log file) when Xvfb is missing or would not start.
    */
    bool start (const juce::File& workFolder);

    /** ":<number>" once started. */
    std::string displayName;

    /** The screen the server is started with (width x height x depth). */
    std::string screen = "1280x1024x24";

    /** What the server printed. */
    juce::String getOutput() const   { return outputFile.loadFileAsString(); }

private:
    ChildProcess server;
    juce::File outputFile;
};

//==============================================================================
/** A connection of the test's own to the display. */
struct XClient
{
    explicit XClient (const std::string& displayName);
    ~XClient();

    bool isConnected() const noexcept   { return display != nullptr; }

    /** JUCE offers to be closed only through atoms that exist when it starts; on a
        desktop the window manager has made them, on a bare server the test does.
    */
    void createWindowManagerAtoms();

    /** Makes the named atoms exist on the server. */
    void createAtoms (std::initializer_list<const char*> names);

    /** Every viewable top-level window with its name (UTF-8 title; empty when it has
        none), in stacking order.
    */
    std::vector<std::pair<unsigned long, juce::String>> listViewableWindows();

    /** The viewable top-level windows of that name (UTF-8 title), in stacking order. */
    std::vector<unsigned long> findViewableWindows (const juce::String& name);
    unsigned long findViewableWindow (const juce::String& name);

    /** The first viewable top-level window of that name that the process made (by the
        process id the framework sets on each of its windows): a window of the same name
        that an earlier process left on the display, still closing, is not taken for it.
    */
    unsigned long findViewableWindowOf (pid_t process, const juce::String& name);

    /** The id of the process that made the window ("_NET_WM_PID"), or -1 when it has none. */
    pid_t getWindowProcess (unsigned long window);

    /** The window's area in screen coordinates. */
    juce::Rectangle<int> getScreenBounds (unsigned long window);

    /** Moves and resizes the window as a window manager would. */
    void moveAndResize (unsigned long window, juce::Rectangle<int> screenArea);

    /** Puts the pointer at the point (screen coordinates) at once, as a mouse moved there
        would, and waits until the server has done it.
    */
    void movePointer (juce::Point<int> screenPosition);

    /** Where the pointer is on the screen. */
    juce::Point<int> getPointerPosition();

    /** Asks the window to close, as a window manager's close button does. */
    void requestClose (unsigned long window);

    /** Sends the window a press and release of the key (an X key symbol), as the
        server does for the window with the keyboard focus.
    */
    void sendKey (unsigned long window, unsigned long keySymbol);

    /** Whether the server's input focus is on the top-level window or a window inside it:
        where keys typed with xdotool go.
    */
    bool hasInputFocus (unsigned long window);

    /** What the screen shows in that area (opaque RGB). */
    juce::Image grabScreen (juce::Rectangle<int> screenArea);

    void* display = nullptr;   // Display*
};

//==============================================================================
/** Starts the server in the folder, connects to it and makes the atoms a window manager
    would have made.
*/
::testing::AssertionResult startServerAndConnect (XvfbServer&, const juce::File& folder, std::unique_ptr<XClient>&);

/** A test that looks at windows: an Xvfb server of its own in the test's temporary
    folder, with the window-manager atoms made, and a connection to it. The test is
    skipped when Xvfb is not installed.
*/
class XvfbScreenTest  : public ::testing::Test
{
protected:
    void SetUp() override;

    TempFolder temp;
    XvfbServer server;
    std::unique_ptr<XClient> x;
};

//==============================================================================
/** The home of an application started by a test: a home folder, XDG folders and a
    runtime folder of its own below the test's folder.
*/
struct AppHome
{
    /** Unless the test asks for a first start, the home is one where this version has
        been set up already (its properties file records the installed version), so that
        the application starts without its first-run setup dialog.
    */
    enum class Start { setUpAlready, firstStart };

    explicit AppHome (const juce::File& testFolder, Start = Start::setUpAlready);

    /** The environment to start the application with: these folders (the temporary one
        among them, so that what a killed application leaves there goes with the test's
        folder), the display and,
        when a JACK server name is given, that server as the one the application's JACK
        client connects to (never starting a server of its own).
    */
    std::vector<std::string> getEnvironment (const std::string& displayName,
                                             const juce::String& jackServerName = {}) const;

    juce::File getLogFile() const;
    juce::File getPropertiesFile() const;
    juce::File getUserSettingsFile() const;

    juce::File home, runtime, temporary;
};

/** Writes application properties into the properties file in the framework's binary
    form, as the application saves them, keeping what the file already holds.
*/
void storeApplicationProperties (const juce::File& propertiesFile, const juce::StringPairArray& values);

/** The saved audio setup (a DEVICESETUP element) that names the first JACK device this
    process's JACK server offers, as the device settings store it; null when JUCE finds
    no JACK device.
*/
std::unique_ptr<juce::XmlElement> createJackDeviceSetup();

/** Stores createJackDeviceSetup() as the application's saved audio setup
    ("audio_device_setup"), with any further properties, in the properties file; fails
    when JUCE finds no JACK device.
*/
::testing::AssertionResult storeJackDeviceSetup (const juce::File& propertiesFile,
                                                 juce::StringPairArray properties = {});

/** The names of the threads of a process, as the kernel lists them. */
juce::StringArray getThreadNames (pid_t);

/** The port names on the named JACK server that match the regular expression; empty
    when the server cannot be reached.
*/
juce::StringArray getJackPortNames (const juce::String& serverName, const juce::String& pattern);

/** The ports on the named JACK server that the named port is connected to; empty when it
    has none or the server cannot be reached.
*/
juce::StringArray getJackPortConnections (const juce::String& serverName, const juce::String& portName);

/** Starts this test binary as a child that runs only the named test, with the home's
    environment for the display and the extra "NAME=value" variables.
*/
bool startTestInChild (ChildProcess&, const std::string& testName, const AppHome&, const std::string& displayName,
                       const std::vector<std::string>& extraEnvironment, const juce::File& output);

/** For the child of a screen test: points the framework at the display, keeps X errors
    from ending the process (the framework installs its handler only in an application)
    and makes the look-and-feels with the dark or the light scheme.
*/
void prepareChildDisplay (const juce::String& displayName, bool lightScheme);

/** A screen test's session: a private Xvfb server, the test's own connection to it, and
    this test binary started as a child that runs one test, told to run by the child
    variable ("=1") and given the server's display in the display variable.
*/
struct ScreenTestChild
{
    /** Starts the server and the child, then waits up to 30 s for the child's viewable
        window of that title.
    */
    ::testing::AssertionResult start (const std::string& testName, const char* childVariable,
                                      const char* displayVariable, const juce::String& windowTitle);

    /** What the child has printed so far. */
    juce::String getOutput() const      { return output.loadFileAsString(); }

    TempFolder temp;
    XvfbServer server;
    std::unique_ptr<XClient> x;
    std::unique_ptr<AppHome> home;
    juce::File output;
    ChildProcess child;
    unsigned long window = 0;
};

/** How many pixels of the image's area differ from the colour by more than the
    tolerance in some channel (what a test counts as ink on a background).
*/
int countPixelsUnlike (const juce::Image&, juce::Rectangle<int> area, juce::Colour, int tolerance);

/** The mean distance per pixel (the sum of the channel differences) between two images
    over the area.
*/
double meanPixelDifference (const juce::Image&, const juce::Image&, juce::Rectangle<int> area);

/** How many pixels of the area differ between the two pictures by more than the tolerance
    in some channel (what a test counts as changed).
*/
int countPixelsChanged (const juce::Image& before, const juce::Image& after, juce::Rectangle<int> area, int tolerance = 40);

/** What of each grab waitForSteadyPicture compares. */
struct SteadyArea
{
    /** The part of the grabbed picture (in its coordinates) that must hold still: the part
        the test reads next, so that a live gauge or a running clock elsewhere in the
        window does not keep it waiting. Empty: the whole picture.
    */
    juce::Rectangle<int> area;

    /** How many of its pixels may differ between two grabs that count as one picture: 64
        lets a caret blink; 0 holds a display of digits, whose every change counts, to
        holding still.
    */
    int pixelsAllowed = 64;
};

/** Grabs with the function until three grabs in a row, 100 ms apart, show one picture in
    the area (at most pixelsAllowed pixels differ by more than 40 in a channel): what was
    asked for has been drawn and nothing more is coming. The last grab goes to shot. A
    failure saying how many pixels the last two grabs differed in when the picture still
    changed at the end of the time.
*/
::testing::AssertionResult waitForSteadyPicture (const std::function<juce::Image()>& grab, juce::Image& shot, int timeoutMs = 5000,
                                                 SteadyArea = {});

/** The same, for a picture that is looked at and not kept. */
::testing::AssertionResult waitForSteadyPicture (const std::function<juce::Image()>& grab, int timeoutMs = 5000, SteadyArea = {});

/** The colour a named colour scheme gives the entry (a failure when there is no such
    scheme).
*/
juce::Colour getSchemeColour (const juce::String& schemeName, const char* entryName);

/** Runs xdotool with the arguments on the display and waits up to 10 s for it; true
    when it ran and succeeded.
*/
bool runXdotool (const std::string& displayName, std::vector<std::string> args);

/** Moves the pointer to the point (screen coordinates), then clicks the button there;
    true when both runs of xdotool succeeded.
*/
bool clickAt (const std::string& displayName, juce::Point<int>, int button = 1);

/** The first viewable window other than the one given (the main window) that shows
    within the time: the pop-up menu or box a click on the main window has opened; 0
    when none showed.
*/
unsigned long waitForWindowBesides (XClient&, unsigned long mainWindow, int timeoutMs);

/** Waits until more viewable windows show than the count before a click (a pop-up menu
    or a window of its own has opened); false when none more showed within the time.
*/
bool waitForMoreWindows (XClient&, size_t countBefore, int timeoutMs);

/** Waits until the server's input focus is in the window (a box or window the application
    has just given the keyboard, or that a click has brought to the front); false when it
    was elsewhere all the time.
*/
bool waitForInputFocus (XClient&, unsigned long window, int timeoutMs);

/** Waits until the window no longer shows; false when it still did after the time. */
bool waitForWindowGone (XClient&, unsigned long window, int timeoutMs);

/** The menu window that a click has just opened: a viewable window not among those
    listed before the click, taller than a line of text (a tooltip is not); 0 when
    none showed within the time.
*/
unsigned long waitForMenuWindow (XClient&, const std::vector<std::pair<unsigned long, juce::String>>& windowsBefore, int timeoutMs);

/** Clicks at a point and, once the menu that the click opens shows, presses the keys
    given in it. The keys go to the menu's own window: typed, they would reach whatever
    has the focus (the edit, with a clip selected; the dialog beneath a menu that closed
    of itself). Whether the menu showed and went away with the keys; a menu that stayed
    is closed.
*/
bool chooseFromMenuWithKeys (XClient&, const std::string& displayName, juce::Point<int> opener,
                             const std::vector<std::string>& keys);

/** The same for a menu already showing (one that a drop or a key brought up), the window
    that waitForMenuWindow found: whether it went away with the keys.
*/
bool chooseInShownMenuWithKeys (XClient&, const std::string& displayName, unsigned long menu,
                                const std::vector<std::string>& keys);

/** Writes the user settings file of a home with these settings (names to values), in
    the form the application stores them; it replaces any earlier file.
*/
bool storeUserSettings (const AppHome&, const juce::StringPairArray& settings);

/** The user settings of a run in a colour scheme: the test's own, with the light
    scheme's setting added in the light scheme's run.
*/
juce::StringPairArray userSettingsInScheme (bool lightScheme, juce::StringPairArray settings = {});

/** Writes the user settings file of a home so that the application starts with the
    light colour scheme.
*/
bool storeLightSchemeSetting (const AppHome&);

/** Writes the image as a PNG. */
void savePng (const juce::Image&, const juce::File&);

/** Keeps a picture of what a test saw, for a person to look at:
    /tmp/quorvelle-screenshots/<name>.png.
*/
void saveScreenshot (const juce::Image&, const juce::String& name);

/** Starts the application (the arguments after the program) with the environment and
    waits up to 30 s for its main window "Quorvelle" (its id in window) and up to 10 s for
    the start-up screen to go.
*/
::testing::AssertionResult startApplicationWindow (ChildProcess&, XClient&, const std::vector<std::string>& arguments,
                                                   const std::vector<std::string>& environment, const juce::File& output,
                                                   unsigned long& window);

/** startApplicationWindow, then resizeUntilItHolds at that size: the application's main
    window at the screen's top left, drawn at the size. A failure to hold the size gives
    what the application printed.
*/
::testing::AssertionResult startApplicationAtSize (ChildProcess&, XClient&, const std::vector<std::string>& arguments,
                                                   const std::vector<std::string>& environment, const juce::File& output,
                                                   unsigned long& window, juce::Point<int> size);

/** Moves the window to the screen's top-left corner at that size, asking again every
    second for up to 20 s until it is there at that size (a new window may still be
    settling on its first place and size), then waits until the application has drawn
    itself at that size (its menu bar across the whole width). A window that is made anew
    meanwhile is followed under its title, and `window` then names the new one.
*/
::testing::AssertionResult resizeUntilItHolds (XClient&, unsigned long& window, juce::Point<int> size);

/** Where the window is and which windows are on the screen, with their titles and
    places: for a failure message.
*/
juce::String describeWindows (XClient&, unsigned long window);

/** Why a screen test that drives the real application with a JACK server cannot run
    here ("Xvfb or xdotool is not installed", "jackd is not installed"); empty when it can.
*/
std::string findMissingScreenTestTools();

/** What a screen test that starts the application needs around it: an Xvfb server of
    its own with a screen of that size, a private JACK server (44.1 kHz, 512-sample
    periods) and the test's own connection to the display with the window-manager atoms
    made.
*/
struct JackScreenSession
{
    /** Whether start brings the JACK server up with the display. */
    enum class Jack
    {
        running,
        /** Left down: a home without an audio device, or one whose server comes up only
            later, when the test starts it (jack.start). The application is pointed at the
            server's name all the same, so that it never reaches another test's server.
        */
        down
    };

    /** Starts the servers (the screen given as "<width>x<height>x<depth>") and connects. */
    ::testing::AssertionResult start (const juce::File& folder, const std::string& screen, Jack = Jack::running);

    XvfbServer server;
    quorvelle_test::JackServer jack;
    std::unique_ptr<XClient> x;
};

/** The centre of the main window's Settings tab, for a window at the screen's top left. */
inline const juce::Point<int> settingsTabCentre { 108, 40 };

/** The application started on a session's display, in a home of its own, with its main
    window at the screen's top left at a size (or where it opened). close() (or its end)
    asks the window to close, kills the application when it has not ended in the time
    given (10 s by default), and waits until no window of it shows; it fails the test as
    quit() does when the application had to be asked twice or killed. close (0) kills it
    at once, which is no failure.
*/
struct ApplicationOnScreen
{
    explicit ApplicationOnScreen (JackScreenSession& s) : session (s) {}
    ApplicationOnScreen (const ApplicationOnScreen&) = delete;
    ~ApplicationOnScreen()  { close(); }

    /** Starts it with the arguments and the home's environment for the session's servers
        (and the further "NAME=value" variables), its output in "output.txt" of the home,
        and waits until its window holds the size.
    */
    ::testing::AssertionResult start (const AppHome&, const std::vector<std::string>& arguments, juce::Point<int> size,
                                      const std::vector<std::string>& extraEnvironment = {});

    /** The same, but the window is left where and as large as the application opens it
        (a first start's window is centred at its default size): it waits only for the main
        window and for the start-up screen to go.
    */
    ::testing::AssertionResult startAsOpened (const AppHome&, const std::vector<std::string>& arguments,
                                              const std::vector<std::string>& extraEnvironment = {});

    /** The window's area on the screen as it was started: at the top left at the size
        asked for, or where it opened.
    */
    juce::Rectangle<int> getArea() const    { return { origin.x, origin.y, size.x, size.y }; }

    /** The screen area of the window's place and size. */
    juce::Image grab() const;

    /** Clicks the point, again every two seconds, until the area of the screen differs from
        the reference picture (a mean difference above 2); false when it never did in time.
    */
    bool clickUntilAreaChanges (juce::Point<int>, const juce::Image& reference, juce::Rectangle<int> area, int timeoutMs = 10000);

    /** Grabs the window until its picture holds still in the area (in the window's
        coordinates; the whole window when empty) that the test reads next
        (waitForSteadyPicture); the last grab, of the whole window, in shot.
    */
    ::testing::AssertionResult waitUntilSteady (juce::Image& shot, int timeoutMs = 5000, SteadyArea = {}) const;
    ::testing::AssertionResult waitUntilSteady (int timeoutMs = 5000, SteadyArea = {}) const;

    /** Clicks the point (screen coordinates) once, then waits until the area of the window
        differs from what it showed before the click (a mean difference above 2) and then
        holds still there: the page or panel the click opens, drawn. A failure naming the area
        when it never changed (the click was not taken, or did not do what it should) or
        never held still; the last grab in shot.
    */
    ::testing::AssertionResult clickAndWaitUntilAreaChanges (juce::Point<int>, juce::Rectangle<int> area, juce::Image& shot,
                                                             int timeoutMs = 10000);
    ::testing::AssertionResult clickAndWaitUntilAreaChanges (juce::Point<int>, juce::Rectangle<int> area, int timeoutMs = 10000);

    /** Asks the window to close and waits up to the time for the application to end:
        a failure, naming the windows then showing, when it had to be killed. close()
        after it does nothing.
    */
    ::testing::AssertionResult quit (int exitTimeoutMs);

    void close (int exitTimeoutMs = 10000);

    JackScreenSession& session;
    ChildProcess child;
    juce::File output;
    unsigned long window = 0;
    juce::Point<int> origin, size;

private:
    std::vector<std::string> getEnvironment (const AppHome&, const std::vector<std::string>& extraEnvironment) const;
};

/** Readies a home for a start of the application on the edit: the first JACK device as
    its saved audio setup, the light colour scheme when asked for, and no recovery file of
    an earlier run beside the edit.
*/
::testing::AssertionResult prepareJackHome (const AppHome&, bool lightScheme, const juce::File& editFile);

/** The same for a start on no edit: the JACK device and the scheme. */
::testing::AssertionResult prepareJackHome (const AppHome&, bool lightScheme);

/** The application log's error lines, without the one a clean start writes on this
    platform (the Automap library never connects here).
*/
juce::StringArray getUnexpectedErrorLines (const juce::String& log);

/** Success when the home's application log has no error lines but the expected one;
    else a failure listing the whole log.
*/
::testing::AssertionResult logHasNoUnexpectedErrors (const AppHome&);

/** Presses ctrl+S on the display every two seconds until the file's modification time
    changes (the application has saved it); false when it never did within the time.
*/
bool saveWithCtrlS (const std::string& displayName, const juce::File& editFile, int timeoutMs = 10000);

/** Grabs the application's window until the run that findRun finds in the picture is
    longer than minLength and at the same place in two grabs running (a new window may
    still be settling on its size and scroll); the run, or an empty one when the time ran
    out. `shot` holds the last picture grabbed.
*/
juce::Range<int> waitForSteadyRun (const ApplicationOnScreen&, const std::function<juce::Range<int> (const juce::Image&)>& findRun,
                                   int minLength, int timeoutMs, juce::Image& shot);

//==============================================================================
/** How forEachColourScheme starts the application. */
struct ColourSchemeRuns
{
    /** Screenshots are named "<name> <scheme>", the warm-up's "<name> <scheme> first start". */
    juce::String name;

    /** Starts before the Default and Light runs, for a test whose first start on a fresh
        server is slower than its checks allow (fonts and caches being made). A warm-up
        whose application does not come up is passed over.
    */
    int warmUpRuns = 1;

    /** Whether the warm-ups take the schemes in turn (Default, Light, ...) rather than all
        being in the Default scheme, for a test whose first start in each scheme is slow.
    */
    bool warmUpInEachScheme = false;

    /** The Xvfb screen and the size of the application's window. */
    std::string screen = "1920x1200x24";
    juce::Point<int> size { 1920, 1080 };

    /** Where the pointer is put before each start, away from what the test looks at. */
    juce::Point<int> pointer { 1000, 1000 };

    /** Application properties stored in each run's home before the start. */
    juce::StringPairArray properties;

    /** User settings stored in each run's home (in the Light runs with the light scheme's
        own setting added); none, and the home holds only the scheme's setting.
    */
    juce::StringPairArray userSettings;

    /** Anything else a run's home needs before the start, given the home and the edit. */
    std::function<void (const AppHome&, const juce::File& editFile)> prepareHome;

    /** How long a closed application may take to end before it is killed. */
    int closeTimeoutMs = 10000;
};

/** One start of the application in a colour scheme, given to the body of forEachColourScheme. */
struct ColourSchemeRun
{
    bool warmUp = false;
    const char* scheme = "Default";     // "Default" or "Light Scheme"
    bool lightScheme = false;
    juce::String name;                  // the run's screenshot name
    juce::File editFile;                // what the application was started on
    const AppHome& home;
    JackScreenSession& session;
    ApplicationOnScreen& app;

    /** How long to wait for the window's content: a warm-up gets less. */
    int settleTimeoutMs() const noexcept    { return warmUp ? 15000 : 30000; }

    const std::string& displayName() const  { return session.server.displayName; }
    XClient& x() const                      { return *session.x; }
    juce::Image grab() const                { return app.grab(); }

    /** Runs xdotool with the arguments on the session's display. */
    bool xdo (std::vector<std::string> args) const   { return runXdotool (displayName(), std::move (args)); }

    /** What the run's application log holds. */
    juce::String log() const                { return home.getLogFile().loadFileAsString(); }
};

/** Starts the application on the edit in each colour scheme in turn, after the warm-up
    runs: each run makes its edit with makeEdit, a home of its own named after the run
    (prepareJackHome: the JACK device, the scheme, no recovery file; then the properties,
    user settings and prepareHome), puts the pointer aside, starts the application at the
    size, runs the body and closes the application. After a warm-up's body its window is
    saved as a screenshot. A fatal failure in makeEdit, the start or the body ends the loop,
    as it ends the test; every run is traced with its scheme.
*/
void forEachColourScheme (JackScreenSession&, const juce::File& testFolder, const ColourSchemeRuns&,
                          const std::function<juce::File()>& makeEdit,
                          const std::function<void (ColourSchemeRun&)>& body);

/** The same in a session of the runs' screen started in the test's folder: the test is
    skipped when the tools a screen test needs are missing.
*/
void forEachColourScheme (const juce::File& testFolder, const ColourSchemeRuns&,
                          const std::function<juce::File()>& makeEdit,
                          const std::function<void (ColourSchemeRun&)>& body);

} // namespace quorvelle_app_test
