/*
 * Starts a private Xvfb display and, where asked, a JACK server, runs the application or a child
 * copy of the test binary there, and drives it through Xlib requests and xdotool. ChildProcess
 * owns each forked process, XvfbServer picks a free display number, and XClient holds the test's
 * own connection, through which windows are found, resized, sent keys and photographed.
 * ApplicationOnScreen joins these for one run: a home folder is prepared first, then the
 * application is started, brought to its size, clicked and closed. Nearly all waiting goes through
 * waitFor, which polls a condition until a deadline. forEachColourScheme repeats the whole
 * sequence per scheme with a fresh edit and home.
 */
#include "quorvelle_XTestSupport.h"
#include "quorvelle_XGestures.h"

#include <misc/SetupWindow.h>
#include <misc/UpdateChecker.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <ui/ColourScheme.h>

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quorvelle_app_test
{

// Looks through the test process's own PATH and then /usr/bin, and answers with a full path,
// because ChildProcess::start uses execve, which does no search. An empty File means the program
// was not found, so callers test existsAsFile().
juce::File findProgram (const juce::String& name)
{
    juce::StringArray dirs;
    dirs.addTokens (juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/bin:/bin"), ":", {});
    dirs.add ("/usr/bin");

    // Empty and relative entries of PATH are passed over: juce::File wants an absolute path, and a
    // relative entry would depend on the working directory.
    for (auto& d : dirs)
        if (d.isNotEmpty() && juce::File::isAbsolutePath (d))
            if (auto f = juce::File (d).getChildFile (name); f.existsAsFile())
                return f;

    return {};
}

// The path compiled in wins when a file is there. Otherwise the path is worked out from the test
// binary: for /build/tests/runner the parent is /build/tests, its sibling is /build/Source, and
// the result is /build/Source/Quorvelle. That second path is returned unchecked, so the caller has
// to test it.
juce::File findApplication()
{
   #ifdef QUORVELLE_APP_EXECUTABLE
    if (juce::File f (QUORVELLE_APP_EXECUTABLE); f.existsAsFile())
        return f;
   #endif

    return juce::File::getSpecialLocation (juce::File::currentExecutableFile)
             .getParentDirectory().getSiblingFile ("Source").getChildFile ("Quorvelle");
}

// The condition is tried before the clock is read, so it runs at least once even with a timeout of
// 0. Its own running time is not cut short: a slow condition, such as one that waits itself, can
// carry the call past timeoutMs.
bool waitFor (const std::function<bool()>& condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return false;

        juce::Thread::sleep (50);
    }

    return true;
}

//==============================================================================
ChildProcess::~ChildProcess()
{
    // The pid is tested because kill() with 0 or a negative number signals a whole group of
    // processes. The waitpid after the kill reaps the child, which would otherwise stay as a
    // zombie for as long as the test binary runs.
    if (pid > 0 && ! exited)
    {
        kill (pid, SIGKILL);
        waitpid (pid, nullptr, 0);
    }
}

// The environment given is the child's whole environment; nothing of the test's own is inherited.
// True means only that the fork worked: a program that could not be executed shows later as an
// exit with code 127, which the raw wait status holds as 127 * 256 = 32512.
bool ChildProcess::start (const std::vector<std::string>& args, const std::vector<std::string>& env,
                          const juce::File& output, int keepFd)
{
    // These arrays point into the caller's strings without copying them. That holds because the
    // forked child has its own copy of the memory and uses it before execve replaces the process.
    // Both lists have to end with a null pointer.
    std::vector<char*> argv, envp;

    for (auto& a : args) argv.push_back (const_cast<char*> (a.c_str()));
    for (auto& e : env)  envp.push_back (const_cast<char*> (e.c_str()));
    argv.push_back (nullptr);
    envp.push_back (nullptr);

    pid = fork();

    if (pid == 0)
    {
        // A test that dies must not leave its server or application behind.
        prctl (PR_SET_PDEATHSIG, SIGKILL);

        const int out = ::open (output.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

        if (out >= 0)
        {
            dup2 (out, 1);
            dup2 (out, 2);
        }

        // The child inherits the test's open descriptors, among them its X connection and pipe
        // ends. They are closed here so that the other side sees the end of a pipe when the test
        // closes its own copy; keepFd is the one the new program is meant to use.
        for (int fd = 3; fd < 1024; ++fd)
            if (fd != keepFd)
                ::close (fd);

        // execve returns only when it failed. _exit then ends the child without running exit
        // handlers or flushing stdio buffers, both of which are copies belonging to the parent
        // test.
        execve (argv[0], argv.data(), envp.data());
        _exit (127);
    }

    return pid > 0;
}

// With a timeout of 0 this is a plain check whether the child has ended, and it is used so inside
// other wait conditions. Once the end was seen, later calls return true without waitpid, which
// could not report a reaped child a second time.
bool ChildProcess::waitForExit (int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! exited)
    {
        // WNOHANG makes waitpid return 0 while the child still runs. The status it fills in is the
        // raw wait status, not the exit code: it is 0 only for a normal exit with code 0.
        if (waitpid (pid, &status, WNOHANG) == pid)
            exited = true;
        else if (juce::Time::getMillisecondCounter() >= end)
            return false;
        else
            juce::Thread::sleep (20);
    }

    return true;
}

//==============================================================================
void XvfbScreenTest::SetUp()
{
    if (! findProgram ("Xvfb").existsAsFile())
        GTEST_SKIP() << "Xvfb is not installed";

    // The server's files go into the test's temporary folder. A failure here is fatal, so the body
    // of the test does not run without a display.
    ASSERT_TRUE (startServerAndConnect (server, temp.folder, x));
}

::testing::AssertionResult startServerAndConnect (XvfbServer& server, const juce::File& folder, std::unique_ptr<XClient>& x)
{
    // The server has to be up before the XClient is made, since the display name is known only
    // once the server has reported its number.
    if (! server.start (folder))
        return ::testing::AssertionFailure() << server.getOutput();

    x = std::make_unique<XClient> (server.displayName);

    if (! x->isConnected())
        return ::testing::AssertionFailure() << "no connection to " << server.displayName;

    x->createWindowManagerAtoms();
    return ::testing::AssertionSuccess();
}

XvfbServer::~XvfbServer()
{
    // SIGTERM lets the server remove its own lock file and socket, which start() looks at when it
    // picks a number. SIGKILL would leave them behind; it comes only from the ChildProcess
    // destructor, for a server still there after the five seconds.
    if (server.pid > 0 && ! server.exited)
    {
        kill (server.pid, SIGTERM);
        server.waitForExit (5000);
    }
}

// Tries the numbers 99 to 199 until a server reports that it runs under the number asked for.
// False when Xvfb is missing, a pipe or fork fails, or no number worked; the output file then
// holds what the last server started said.
bool XvfbServer::start (const juce::File& workFolder)
{
    const auto xvfb = findProgram ("Xvfb");
    outputFile = workFolder.getChildFile ("xvfb.txt");

    if (! xvfb.existsAsFile())
        return false;

    // A display number well away from the usual ones: a process that has no DISPLAY
    // set falls back to ":0", and must not find this server there.
    for (int number = 99; number < 200; ++number)
    {
        // A socket or a lock file marks a number as taken. This only saves useless starts: another
        // process can take the number after the look, and then the server fails to report it and
        // the loop goes on.
        if (juce::File ("/tmp/.X11-unix/X" + juce::String (number)).exists()
             || juce::File ("/tmp/.X" + juce::String (number) + "-lock").exists())
            continue;

        // The server writes its number to the pipe once it accepts connections.
        int ready[2];

        if (pipe (ready) != 0)
            return false;

        // Made anew for each number, so a server that did not report its number is killed and
        // reaped by the destructor when the loop moves on.
        ChildProcess candidate;

        // The write end of the pipe is passed twice: as the number after -displayfd and as keepFd,
        // without which ChildProcess would close it before the server started.
        if (! candidate.start ({ xvfb.getFullPathName().toStdString(), ":" + std::to_string (number),
                                 "-displayfd", std::to_string (ready[1]),
                                 "-nolisten", "tcp", "-screen", "0", screen },
                               { "PATH=/usr/bin:/bin" }, outputFile, ready[1]))
        {
            ::close (ready[0]);
            ::close (ready[1]);
            return false;
        }

        ::close (ready[1]);

        // The parent's write end is closed before this read. Were it still open, a server that
        // died would leave the read waiting; as it is, the read meets the end of the pipe and the
        // loop stops at once.
        std::string written;
        pollfd pfd { ready[0], POLLIN, 0 };
        char c;

        // The ten seconds hold for each byte, not for the whole number. For display 99 the server
        // writes "99" and a newline, which ends the loop with written as "99".
        while (poll (&pfd, 1, 10000) > 0 && ::read (ready[0], &c, 1) == 1 && c != '\n')
            written += c;

        ::close (ready[0]);

        if (written == std::to_string (number))
        {
            displayName = ":" + written;
            // Hands the running server over: the candidate takes the pid that server held before,
            // so its destructor at the end of this pass does not kill the server just accepted.
            std::swap (server.pid, candidate.pid);
            return true;
        }
    }

    return false;
}

//==============================================================================
static Display* dpy (void* d)   { return static_cast<Display*> (d); }

// Windows of the application come and go while the test looks at them (the start-up
// screen closes, for one): a request about a window that has just gone must not end the
// test, as Xlib's own handler would.
static int ignoreXErrors (Display*, XErrorEvent*)   { return 0; }

XClient::XClient (const std::string& displayName)
    : display (XOpenDisplay (displayName.c_str()))
{
    // Xlib keeps one error handler for the whole process, so this holds for every connection of
    // the test. Requests that fail are then seen only through their results: a zero status, a null
    // image or an unchanged output variable.
    if (display != nullptr) XSetErrorHandler (ignoreXErrors);
}

XClient::~XClient()
{
    if (display != nullptr)
        XCloseDisplay (dpy (display));
}

// Passing False to XInternAtom creates the names on the server. A client that asks for an atom
// only if it exists gets None on a display where nothing has made it yet, as can happen without a
// window manager; so this runs before the application is started.
void XClient::createWindowManagerAtoms()
{
    XInternAtom (dpy (display), "WM_PROTOCOLS", False);
    XInternAtom (dpy (display), "WM_DELETE_WINDOW", False);
    XInternAtom (dpy (display), "WM_TAKE_FOCUS", False);
    XSync (dpy (display), False);
}

void XClient::createAtoms (std::initializer_list<const char*> names)
{
    for (auto* name : names)
        XInternAtom (dpy (display), name, False);

    XSync (dpy (display), False);
}

// Lists the direct children of the root window that are mapped, from the bottom of the stack to
// the top, which is the order XQueryTree gives. Without a window manager, which might wrap windows
// in frames, these are the applications' own top-level windows. A window without a title is listed
// with an empty name.
std::vector<std::pair<unsigned long, juce::String>> XClient::listViewableWindows()
{
    std::vector<std::pair<unsigned long, juce::String>> found;
    Window root = DefaultRootWindow (dpy (display)), parent = 0, *children = nullptr;
    unsigned int numChildren = 0;

    if (XQueryTree (dpy (display), root, &root, &parent, &children, &numChildren) == 0)
        return found;

    for (unsigned int i = 0; i < numChildren; ++i)
    {
        XWindowAttributes attributes {};

        // A window can go between the tree query and this one. The request then fails quietly and
        // the window is left out, as an unmapped one is.
        if (XGetWindowAttributes (dpy (display), children[i], &attributes) == 0 || attributes.map_state != IsViewable)
            continue;

        // JUCE sets the name as UTF-8 text, which XFetchName does not return.
        XTextProperty property {};
        juce::String windowName;

        if (XGetWMName (dpy (display), children[i], &property) != 0 && property.value != nullptr)
        {
            windowName = juce::String::fromUTF8 (reinterpret_cast<const char*> (property.value), (int) property.nitems);
            XFree (property.value);
        }

        found.emplace_back (children[i], windowName);
    }

    // Xlib allocates the list of children, and the caller has to free it. It may be null when the
    // root has none.
    if (children != nullptr)
        XFree (children);

    return found;
}

// The name has to match the whole title exactly; windows keep their stacking order, the lowest
// first.
std::vector<unsigned long> XClient::findViewableWindows (const juce::String& name)
{
    std::vector<unsigned long> found;

    for (auto& [window, windowName] : listViewableWindows())
        if (windowName == name)
            found.push_back (window);

    return found;
}

// The lowest in the stack when several have the name. 0 stands for none, as no X window has that
// id.
unsigned long XClient::findViewableWindow (const juce::String& name)
{
    auto windows = findViewableWindows (name);
    return windows.empty() ? 0 : windows.front();
}

// Tells apart two runs of the same application whose windows have the same title, by the process
// id each window carries.
unsigned long XClient::findViewableWindowOf (pid_t process, const juce::String& name)
{
    for (auto window : findViewableWindows (name))
        if (getWindowProcess (window) == process)
            return window;

    return 0;
}

// Reads the process id that a program writes on its own window, so it is only as good as what the
// program set. -1 when there is none, which matches no child's pid.
pid_t XClient::getWindowProcess (unsigned long window)
{
    // Asked for only if it exists: when no client has ever set the property, the atom is missing
    // and the window cannot carry it.
    const auto property = XInternAtom (dpy (display), "_NET_WM_PID", True);

    if (property == None)
        return -1;

    Atom type = None;
    int format = 0;
    unsigned long numItems = 0, bytesAfter = 0;
    unsigned char* data = nullptr;
    pid_t process = -1;

    // One 32-bit item is asked for, but Xlib hands items of format 32 back as an array of C longs,
    // 8 bytes each on 64-bit Linux. The value is therefore read through unsigned long, not through
    // a 32-bit type.
    if (XGetWindowProperty (dpy (display), window, property, 0, 1, False, XA_CARDINAL, &type, &format,
                            &numItems, &bytesAfter, &data) == Success
         && type == XA_CARDINAL && format == 32 && numItems == 1 && data != nullptr)
        process = (pid_t) *reinterpret_cast<const unsigned long*> (data);

    if (data != nullptr)
        XFree (data);

    return process;
}

// The window's attributes give its place relative to its parent, so its top left corner is
// translated to the root window to get screen coordinates. An empty rectangle means the window has
// gone, which resizeUntilItHolds relies on.
juce::Rectangle<int> XClient::getScreenBounds (unsigned long window)
{
    XWindowAttributes attributes {};

    if (XGetWindowAttributes (dpy (display), window, &attributes) == 0)
        return {};

    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates (dpy (display), window, DefaultRootWindow (dpy (display)), 0, 0, &x, &y, &child);
    return { x, y, attributes.width, attributes.height };
}

// The sync makes sure that the server has handled the request, not that the application has read
// its new size or drawn itself at it; resizeUntilItHolds waits for that.
void XClient::moveAndResize (unsigned long window, juce::Rectangle<int> area)
{
    XMoveResizeWindow (dpy (display), window, area.getX(), area.getY(),
                       (unsigned int) area.getWidth(), (unsigned int) area.getHeight());
    XSync (dpy (display), False);
}

// The root window as destination makes the coordinates absolute on the screen.
void XClient::movePointer (juce::Point<int> p)
{
    XWarpPointer (dpy (display), None, DefaultRootWindow (dpy (display)), 0, 0, 0, 0, p.x, p.y);
    XSync (dpy (display), False);
}

juce::Point<int> XClient::getPointerPosition()
{
    ::Window root = 0, child = 0;
    int rootX = 0, rootY = 0, winX = 0, winY = 0;
    unsigned int mask = 0;
    XQueryPointer (dpy (display), DefaultRootWindow (dpy (display)), &root, &child, &rootX, &rootY, &winX, &winY, &mask);
    return { rootX, rootY };
}

// Sends what a window manager sends when a close button is pressed: a WM_PROTOCOLS message naming
// WM_DELETE_WINDOW. It is a request only, and the application may answer with a question or not at
// all, so the callers wait for its effect.
void XClient::requestClose (unsigned long window)
{
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom (dpy (display), "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) XInternAtom (dpy (display), "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;

    // With an empty event mask the server delivers the event to the client that created the
    // window, whatever events that client has selected.
    XSendEvent (dpy (display), window, False, NoEventMask, &event);
    XFlush (dpy (display));
}

// The events go to the given window wherever the input focus is, unlike those of xdotool's key
// command without a window. The modifier state stays 0, so a symbol that needs Shift would arrive
// as its key's unshifted one.
void XClient::sendKey (unsigned long window, unsigned long keySymbol)
{
    // Both halves are sent, as a program may act on either and would otherwise take the key for
    // held down.
    for (const int type : { KeyPress, KeyRelease })
    {
        XEvent event {};
        event.xkey.type = type;
        event.xkey.display = dpy (display);
        event.xkey.window = window;
        event.xkey.root = DefaultRootWindow (dpy (display));
        event.xkey.time = CurrentTime;
        event.xkey.same_screen = True;
        event.xkey.keycode = XKeysymToKeycode (dpy (display), (KeySym) keySymbol);
        XSendEvent (dpy (display), window, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &event);
    }

    XFlush (dpy (display));
}

bool XClient::hasInputFocus (unsigned long window)
{
    // XGetInputFocus gives 0 (None) when nothing has the focus and 1 (PointerRoot) when it follows
    // the pointer. Neither is a window that can be walked up from, so the loop below stops at
    // both.
    Window focus = 0;
    int revertTo = 0;
    XGetInputFocus (dpy (display), &focus, &revertTo);
    const auto root = DefaultRootWindow (dpy (display));

    // The focus may be on a window inside the top-level one: walk up to the root.
    while (focus != 0 && focus != PointerRoot && focus != root)
    {
        if (focus == window)
            return true;

        Window rootReturn = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;

        // A window that went during the walk ends it with false; the callers ask again through
        // waitFor.
        if (XQueryTree (dpy (display), focus, &rootReturn, &parent, &children, &count) == 0)
            return false;

        if (children != nullptr)
            XFree (children);

        focus = parent;
    }

    return false;
}

// The picture is at least 1 by 1 pixel and starts out black, so a caller gets a valid image even
// when the grab fails. A black picture can therefore mean a failed grab as well as an undrawn
// screen.
juce::Image XClient::grabScreen (juce::Rectangle<int> area)
{
    juce::Image result (juce::Image::RGB, juce::jmax (1, area.getWidth()), juce::jmax (1, area.getHeight()), true);
    XSync (dpy (display), False);

    // An area that reaches past the screen makes the request fail. As errors are ignored, that
    // shows as a null image here rather than as the end of the test.
    auto* xImage = XGetImage (dpy (display), DefaultRootWindow (dpy (display)), area.getX(), area.getY(),
                              (unsigned int) area.getWidth(), (unsigned int) area.getHeight(), AllPlanes, ZPixmap);

    if (xImage == nullptr)
        return result;

    for (int y = 0; y < area.getHeight(); ++y)
    {
        for (int x = 0; x < area.getWidth(); ++x)
        {
            // The shifts fit a screen of 8 bits per channel with red on top: the pixel 0x336699
            // becomes red 0x33, green 0x66 and blue 0x99. The screen's depth has to provide that
            // layout.
            const auto pixel = XGetPixel (xImage, x, y);
            result.setPixelAt (x, y, juce::Colour ((juce::uint8) ((pixel & xImage->red_mask) >> 16),
                                                   (juce::uint8) ((pixel & xImage->green_mask) >> 8),
                                                   (juce::uint8) (pixel & xImage->blue_mask)));
        }
    }

    XDestroyImage (xImage);
    return result;
}

//==============================================================================
double meanPixelDifference (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    // Adds the differences of the three channels and divides by the number of pixels, so the
    // result runs from 0 to 765. For an area of 100 by 100 pixels, the limit of 2.0 used for
    // clicks is a sum of 20000: 27 pixels turned from black to white pass it, 26 (19890) do not.
    double sum = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            sum += std::abs (p.getRed() - q.getRed()) + std::abs (p.getGreen() - q.getGreen()) + std::abs (p.getBlue() - q.getBlue());
        }

    // The lower bound of 1 keeps an empty area from dividing by zero; its difference is 0.
    return sum / juce::jmax (1, area.getWidth() * area.getHeight());
}

// Counts pixels, where meanPixelDifference weighs how far they changed. A pixel counts as soon as
// one channel differs by more than the tolerance: with a tolerance of 10, a change of 10 is
// ignored and one of 11 counts.
int countPixelsChanged (const juce::Image& before, const juce::Image& after, juce::Rectangle<int> area, int tolerance)
{
    // Read through one bitmap each: a whole window is compared ten times a second.
    const juce::Image::BitmapData a (before, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData b (after, juce::Image::BitmapData::readOnly);
    // The area is cut to what both pictures hold, since the bitmap pointers below are not checked
    // against any bounds.
    area = area.getIntersection (before.getBounds()).getIntersection (after.getBounds());
    int count = 0;

    // Opaque pictures (what the screen's grabs are) byte by byte, a row that has not changed
    // at all in one comparison: most rows of a picture that holds still.
    if (before.getFormat() == juce::Image::RGB && after.getFormat() == juce::Image::RGB && ! area.isEmpty())
    {
        // Only the bytes of the area's own pixels are compared, without the padding at the end of
        // a row. One stride serves for both pictures because both are RGB here.
        const auto rowBytes = (size_t) area.getWidth() * (size_t) a.pixelStride;

        for (int y = area.getY(); y < area.getBottom(); ++y)
        {
            const auto* pa = a.getPixelPointer (area.getX(), y);
            const auto* pb = b.getPixelPointer (area.getX(), y);

            if (std::memcmp (pa, pb, rowBytes) == 0)
                continue;

            // The order of the three channels in memory does not matter, as each byte is compared
            // with the one at the same place and all three are held to the same tolerance.
            for (int x = 0; x < area.getWidth(); ++x, pa += a.pixelStride, pb += b.pixelStride)
                if (std::abs ((int) pa[0] - (int) pb[0]) > tolerance || std::abs ((int) pa[1] - (int) pb[1]) > tolerance
                      || std::abs ((int) pa[2] - (int) pb[2]) > tolerance)
                    ++count;
        }

        return count;
    }

    // Pictures of any other format, or of two different ones, go through their colours pixel by
    // pixel. An empty area ends up here too and counts 0.
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (! coloursMatch (a.getPixelColour (x, y), b.getPixelColour (x, y), tolerance))
                ++count;

    return count;
}

::testing::AssertionResult waitForSteadyPicture (const std::function<juce::Image()>& grab, juce::Image& shot, int timeoutMs,
                                                 SteadyArea steady)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    shot = grab();
    // Counts the pictures in a run of like ones, the first included. Three are needed, so two
    // comparisons in a row have to pass, which takes at least 200 ms; one that fails sets the
    // count back to 1.
    int sameInRow = 1, lastDifference = 0;

    while (sameInRow < 3)
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return ::testing::AssertionFailure() << "the picture still changed after " << timeoutMs
                                                 << " ms (" << lastDifference << " pixels differed between the last two grabs)";

        juce::Thread::sleep (100);
        auto next = grab();

        // An empty steady area stands for the whole picture.
        const auto area = steady.area.isEmpty() ? next.getBounds() : steady.area.getIntersection (next.getBounds());
        // A picture of another size counts as changed in all its pixels, so a window that is still
        // being resized does not pass as steady.
        lastDifference = next.getBounds() == shot.getBounds() ? countPixelsChanged (shot, next, area)
                                                              : next.getWidth() * next.getHeight();
        sameInRow = lastDifference <= steady.pixelsAllowed ? sameInRow + 1 : 1;
        // Each grab is compared with the one just before it, not with the first, so a slow change
        // that stays within pixelsAllowed at each step passes. After a timeout the caller's
        // picture is the last one grabbed.
        shot = std::move (next);
    }

    return ::testing::AssertionSuccess();
}

::testing::AssertionResult waitForSteadyPicture (const std::function<juce::Image()>& grab, int timeoutMs, SteadyArea steady)
{
    juce::Image shot;
    return waitForSteadyPicture (grab, shot, timeoutMs, steady);
}

// The area has to lie within the picture to mean anything: getPixelAt gives transparent black
// outside, which is then compared like any other colour.
int countPixelsUnlike (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance)
{
    int count = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (! coloursMatch (image.getPixelAt (x, y), colour, tolerance))
                ++count;

    return count;
}

void savePng (const juce::Image& image, const juce::File& file)
{
    // juce::FileOutputStream writes on at the end of a file that exists, so the old picture has to
    // go first.
    file.deleteFile();
    juce::FileOutputStream out (file);

    if (out.openedOk())
        juce::PNGImageFormat().writeImageToStream (image, out);
}

// The folder is a fixed one outside the test's temporary folder, so pictures outlive the test. One
// saved under the same name replaces the earlier one.
void saveScreenshot (const juce::Image& image, const juce::String& name)
{
    const juce::File folder ("/tmp/quorvelle-screenshots");
    folder.createDirectory();
    savePng (image, folder.getChildFile (juce::File::createLegalFileName (name) + ".png"));
}

//==============================================================================
AppHome::AppHome (const juce::File& testFolder, Start start)
    : home (testFolder.getChildFile ("home")),
      runtime (testFolder.getChildFile ("runtime")),
      temporary (testFolder.getChildFile ("tmp"))
{
    runtime.createDirectory();
    runtime.setExecutePermission (true);
    temporary.createDirectory();

    // Stores the running version as the installed one, so that the application finds its set-up
    // already done for this version. The file goes where getPropertiesFile says, which needs home
    // to be set first.
    if (start == Start::setUpAlready)
    {
        juce::StringPairArray installed;
        installed.set (SetupWindow::installedVersionProperty, juce::String (UpdateChecker::runningVersionNumber));
        storeApplicationProperties (getPropertiesFile(), installed);
    }
}

// Builds the complete environment of a child, since ChildProcess passes on nothing else. HOME and
// the XDG folders all point into the test folder, which keeps the settings, caches and logs of the
// user running the tests out of the run and untouched by it.
std::vector<std::string> AppHome::getEnvironment (const std::string& displayName, const juce::String& jackServerName) const
{
    std::vector<std::string> env {
        "HOME=" + home.getFullPathName().toStdString(),
        "XDG_CONFIG_HOME=" + home.getChildFile (".config").getFullPathName().toStdString(),
        "XDG_CACHE_HOME=" + home.getChildFile (".cache").getFullPathName().toStdString(),
        "XDG_STATE_HOME=" + home.getChildFile (".local/state").getFullPathName().toStdString(),
        "XDG_DATA_HOME=" + home.getChildFile (".local/share").getFullPathName().toStdString(),
        "XDG_RUNTIME_DIR=" + runtime.getFullPathName().toStdString(),
        "TMPDIR=" + temporary.getFullPathName().toStdString(),
        "DISPLAY=" + displayName,
        "PATH=/usr/bin:/bin",
        // A JACK client of the application never starts a server of its own.
        "JACK_NO_START_SERVER=1",
        "JACK_NO_AUDIO_RESERVATION=1",
    };

    // Without a name the variable is left out, and JACK clients then use their default server
    // name.
    if (jackServerName.isNotEmpty())
        env.push_back ("JACK_DEFAULT_SERVER=" + jackServerName.toStdString());

    return env;
}

// These three paths have to agree with the folders named in getEnvironment: the log lies below
// XDG_STATE_HOME, the two settings files below XDG_CONFIG_HOME. A change there without one here
// makes the tests write and read files that the application never opens.
juce::File AppHome::getLogFile() const          { return home.getChildFile (".local/state/Quorvelle/Quorvelle7Log.txt"); }
juce::File AppHome::getPropertiesFile() const   { return home.getChildFile (".config/Quorvelle/Quorvelle.settings"); }
juce::File AppHome::getUserSettingsFile() const { return home.getChildFile (".config/Quorvelle/CurrentUserSettings.qvlsettings"); }

// Adds to the file rather than replacing it: juce::PropertiesFile loads what is there before the
// values are set, so calls can build on each other. A failed save is a fatal failure of the
// running test, but control still returns to the caller, who can see it through HasFatalFailure().
void storeApplicationProperties (const juce::File& propertiesFile, const juce::StringPairArray& values)
{
    propertiesFile.getParentDirectory().createDirectory();

    juce::PropertiesFile::Options options;
    options.applicationName = "Quorvelle";
    options.storageFormat = juce::PropertiesFile::storeAsBinary;
    // A negative delay turns off saving by timer, which would need a running message loop; the
    // file is written by the save() below.
    options.millisecondsBeforeSaving = -1;

    juce::PropertiesFile props (propertiesFile, options);

    for (int i = 0; i < values.size(); ++i)
        props.setValue (values.getAllKeys()[i], values.getAllValues()[i]);

    ASSERT_TRUE (props.save()) << propertiesFile.getFullPathName();
}

// Builds the element in which JUCE's AudioDeviceManager keeps its state, naming the first JACK
// output and input found. Null when this JUCE has no JACK support or no server shows an output.
std::unique_ptr<juce::XmlElement> createJackDeviceSetup()
{
    std::unique_ptr<juce::AudioIODeviceType> jack (juce::AudioIODeviceType::createAudioIODeviceType_JACK());

    if (jack == nullptr)
        return {};

    juce::StringArray outputs, inputs;

    // A server that has just started may not list its ports at once.
    for (int attempt = 0; attempt < 20 && outputs.isEmpty(); ++attempt)
    {
        // The first scan is made at once and each later one after 100 ms, so 20 scans give a
        // server about 1.9 s to show its ports.
        if (attempt > 0)
            juce::Thread::sleep (100);

        jack->scanForDevices();
        outputs = jack->getDeviceNames (false);
        inputs = jack->getDeviceNames (true);
    }

    if (outputs.isEmpty())
        return {};

    auto setup = std::make_unique<juce::XmlElement> ("DEVICESETUP");
    setup->setAttribute ("deviceType", "JACK");
    setup->setAttribute ("audioOutputDeviceName", outputs[0]);
    // With no input found, index 0 of the empty array gives an empty string, which leaves the
    // input unset.
    setup->setAttribute ("audioInputDeviceName", inputs[0]);
    return setup;
}

::testing::AssertionResult storeJackDeviceSetup (const juce::File& propertiesFile, juce::StringPairArray properties)
{
    const auto setup = createJackDeviceSetup();

    if (setup == nullptr)
        return ::testing::AssertionFailure() << "JUCE sees no JACK device";

    // The XML is kept as the text of one property value, hence on a single line and without the
    // header. This is set last, so it wins over a value of that name in the given properties.
    properties.set ("audio_device_setup", setup->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()));
    storeApplicationProperties (propertiesFile, properties);
    return ::testing::AssertionSuccess();
}

// Reads the names from /proc, one folder per thread. The kernel keeps at most 15 characters of a
// thread's name, so longer ones come back cut. The list is empty when the process has gone.
juce::StringArray getThreadNames (pid_t pid)
{
    juce::StringArray names;

    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc/" + juce::String ((int) pid) + "/task"),
                                                            false, "*", juce::File::findDirectories))
        names.add (entry.getFile().getChildFile ("comm").loadFileAsString().trimEnd());

    return names;
}

namespace
{
    /** Opens the JACK client library, then a client on the named server, and gives the
        client and the library (for its functions) to the body; nothing when either cannot
        be had. The library is opened here rather than linked, as the server helper does.
    */
    void withJackClient (const juce::String& serverName, const std::function<void (void* client, void* lib)>& body)
    {
        using ClientOpen  = void* (*) (const char*, int, int*, ...);
        using ClientClose = int (*) (void*);

        // Opened at run time, so the test binary starts on a machine without JACK too; the body is
        // then not called and the callers' lists stay empty.
        auto* lib = dlopen ("libjack.so.0", RTLD_LAZY | RTLD_LOCAL);

        if (lib == nullptr)
            return;

        auto open = reinterpret_cast<ClientOpen> (dlsym (lib, "jack_client_open"));
        auto close = reinterpret_cast<ClientClose> (dlsym (lib, "jack_client_close"));

        if (open != nullptr && close != nullptr)
        {
            // The option bits of jack_client_open. The second tells it that a server name follows
            // as an extra argument; the first keeps it from starting a server when that one does
            // not run. Together they pass 0x05.
            constexpr int noStartServer = 0x01, useServerName = 0x04;
            int status = 0;

            if (auto* client = open ("qvportlist", noStartServer | useServerName, &status, serverName.toRawUTF8()))
            {
                // The client lives only as long as the body, and the library is closed after it.
                // Anything the body wants to keep has to be copied before it returns, which
                // takeJackNames does.
                body (client, lib);
                close (client);
            }
        }

        dlclose (lib);
    }

    /** The names in a list that the client library made, which is then freed. */
    juce::StringArray takeJackNames (const char** list, void* lib)
    {
        juce::StringArray names;

        if (list == nullptr)
            return names;

        // The list ends with a null pointer. The names are copied out first, as freeing the list
        // makes them unusable.
        for (auto** p = list; *p != nullptr; ++p)
            names.add (juce::String::fromUTF8 (*p));

        // The memory belongs to the client library, so the library's own function frees it. Only
        // the list itself is freed, not the names one by one.
        if (auto freeMemory = reinterpret_cast<void (*) (void*)> (dlsym (lib, "jack_free")))
            freeMemory (list);

        return names;
    }
}

// JACK reads the pattern as a regular expression on the full port names, and the null type and
// zero flags let ports of every kind through. Empty when the server cannot be reached or nothing
// matches, which the result does not tell apart.
juce::StringArray getJackPortNames (const juce::String& serverName, const juce::String& pattern)
{
    using GetPorts = const char** (*) (void*, const char*, const char*, unsigned long);
    juce::StringArray names;

    withJackClient (serverName, [&] (void* client, void* lib)
    {
        if (auto getPorts = reinterpret_cast<GetPorts> (dlsym (lib, "jack_get_ports")))
            names = takeJackNames (getPorts (client, pattern.toRawUTF8(), nullptr, 0), lib);
    });

    return names;
}

// Takes the full name, client and port joined by a colon. It asks for all connections because the
// plain query of the JACK library answers only for ports that the asking client owns, and the port
// here belongs to another program.
juce::StringArray getJackPortConnections (const juce::String& serverName, const juce::String& portName)
{
    using PortByName = void* (*) (void*, const char*);
    using GetAllConnections = const char** (*) (void*, void*);
    juce::StringArray names;

    withJackClient (serverName, [&] (void* client, void* lib)
    {
        auto byName = reinterpret_cast<PortByName> (dlsym (lib, "jack_port_by_name"));
        auto connections = reinterpret_cast<GetAllConnections> (dlsym (lib, "jack_port_get_all_connections"));

        if (byName != nullptr && connections != nullptr)
            if (auto* port = byName (client, portName.toRawUTF8()))
                names = takeJackNames (connections (client, port), lib);
    });

    return names;
}

//==============================================================================
bool startTestInChild (ChildProcess& child, const std::string& testName, const AppHome& home, const std::string& displayName,
                       const std::vector<std::string>& extraEnvironment, const juce::File& output)
{
    // Runs this same test binary again with one test selected. That test has to find out from its
    // environment that it is the child and then show its window instead of starting a child of its
    // own.
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    auto env = home.getEnvironment (displayName);
    env.insert (env.end(), extraEnvironment.begin(), extraEnvironment.end());

    // True says only that the process was forked; the caller learns from its window, its exit
    // status or the output file how the test in it went.
    return child.start ({ self.getFullPathName().toStdString(), "--gtest_filter=" + testName }, env, output);
}

// Has to run in the child before JUCE opens its display, since DISPLAY is read at that moment. The
// scheme is set after the look-and-feels exist, so they are created here when nothing has done so
// yet.
void prepareChildDisplay (const juce::String& displayName, bool lightScheme)
{
    setenv ("DISPLAY", displayName.toRawUTF8(), 1);
    XSetErrorHandler (ignoreXErrors);

    auto& instances = *LookAndFeelInstances::getInstance();

    if (instances.lookAndFeel == nullptr)
        instances.createLookAndFeels();

    instances.setLightColourScheme (lightScheme);
}

::testing::AssertionResult ScreenTestChild::start (const std::string& testName, const char* childVariable,
                                                   const char* displayVariable, const juce::String& windowTitle)
{
    // The display comes first because its name goes into the child's environment, once as DISPLAY
    // and once under the variable the test asks for.
    if (auto started = startServerAndConnect (server, temp.folder, x); ! started)
        return started;

    home = std::make_unique<AppHome> (temp.folder);
    output = temp.folder.getChildFile ("child.txt");

    if (! startTestInChild (child, testName, *home, server.displayName,
                            { std::string (childVariable) + "=1", std::string (displayVariable) + "=" + server.displayName },
                            output))
        return ::testing::AssertionFailure() << "the child did not start";

    // An end of the child stops the wait too, so a child that crashes is reported at once with its
    // output and not after 30 seconds.
    waitFor ([this, &windowTitle] { return (window = x->findViewableWindow (windowTitle)) != 0 || child.waitForExit (0); }, 30000);

    if (window == 0)
        return ::testing::AssertionFailure() << "no window \"" << windowTitle << "\": " << getOutput();

    return ::testing::AssertionSuccess();
}

::testing::AssertionResult startApplicationWindow (ChildProcess& child, XClient& x, const std::vector<std::string>& arguments,
                                                   const std::vector<std::string>& environment, const juce::File& output,
                                                   unsigned long& window)
{
    const auto app = findApplication();

    if (! app.existsAsFile())
        return ::testing::AssertionFailure() << "no application at " << app.getFullPathName();

    std::vector<std::string> args { app.getFullPathName().toStdString() };
    args.insert (args.end(), arguments.begin(), arguments.end());

    if (! child.start (args, environment, output))
        return ::testing::AssertionFailure() << "the application did not start";

    // The variable is the caller's and may still hold the window of an earlier run, which the wait
    // below must not take for this one.
    window = 0;

    // Only this process's window: the one of an application started before it on the
    // display may still be closing.
    if (! waitFor ([&] { return (window = x.findViewableWindowOf (child.pid, "Quorvelle")) != 0 || child.waitForExit (0); }, 30000)
         || child.exited)
        return ::testing::AssertionFailure() << "no main window ("
                 << (child.exited ? "the application ended with status " + juce::String (child.status) : juce::String ("still running"))
                 << "): " << output.loadFileAsString();

    // The start-up screen is a window of its own, and a picture or click could meet it instead of
    // the main window. It is looked for by title alone, so one of any process on the display is
    // waited for.
    if (! waitFor ([&] { return x.findViewableWindow ("Quorvelle start-up") == 0; }, 10000))
        return ::testing::AssertionFailure() << "the start-up screen stayed";

    return ::testing::AssertionSuccess();
}

::testing::AssertionResult startApplicationAtSize (ChildProcess& child, XClient& x, const std::vector<std::string>& arguments,
                                                   const std::vector<std::string>& environment, const juce::File& output,
                                                   unsigned long& window, juce::Point<int> size)
{
    if (auto started = startApplicationWindow (child, x, arguments, environment, output, window); ! started)
        return started;

    // Only a failed start needs to be told apart from a failed resize: the application's output is
    // added here, as the resize knows nothing of it.
    if (auto sized = resizeUntilItHolds (x, window, size); ! sized)
        return sized << "\n" << output.loadFileAsString();

    return ::testing::AssertionSuccess();
}

::testing::AssertionResult resizeUntilItHolds (XClient& x, unsigned long& window, juce::Point<int> size)
{
    // The title is noted while the window is still known, because the window id can change under
    // way; the caller's window variable is then set to the new one.
    juce::String title;

    for (auto& [id, name] : x.listViewableWindows())
        if (id == window)
            title = name;

    // A window that had no title yet is the main window, the one that is resized.
    if (title.isEmpty())
        title = "Quorvelle";

    // The window is put at the top left of the screen, so from here on its coordinates and those
    // of the screen are the same.
    const auto wanted = juce::Rectangle<int> (0, 0, size.x, size.y);

    // The application's first drawing of a new window (the framework's first paint on this
    // platform) sends the window's place and size once more, as the application knows
    // them, to the server. A resize that the server applied just before that drawing is
    // undone by it, and when the application then reads its geometry before its own
    // request reaches the server, it keeps its old size for good while the server holds
    // the new one: the window sits idle at the size asked for with only its old part
    // drawn. So the window is resized only once it shows its own first drawing, its
    // top row drawn across its width.
    const auto drawnAcross = [&] (juce::Rectangle<int> bounds)
    {
        // Keeps the three pixels read below inside the window: the second row, the middle and the
        // column 2 pixels from the right end. It also turns away the empty bounds of a window that
        // has gone.
        if (bounds.getWidth() < 4 || bounds.getHeight() < 2)
            return false;

        // For a window 1000 pixels wide, the pixels at 500 and 998 of its second row are compared.
        // They have to be equal and not black.
        const auto row = x.grabScreen ({ bounds.getX(), bounds.getY() + 1, bounds.getWidth(), 1 });
        const auto middle = row.getPixelAt (bounds.getWidth() / 2, 0);
        return row.isValid() && row.getPixelAt (bounds.getWidth() - 2, 0) == middle && middle != juce::Colours::black;
    };

    // (A window reaching past the screen cannot be seen across: it is resized after the wait.)
    waitFor ([&] { return drawnAcross (x.getScreenBounds (window)); }, 20000);

    const auto holdsSize = [&]
    {
        // A window the application has made anew in its first moments (its peer
        // recreated) is followed under its title.
        if (x.getScreenBounds (window).isEmpty() && title.isNotEmpty())
            if (const auto again = x.findViewableWindow (title); again != 0)
                window = again;

        return x.getScreenBounds (window) == wanted;
    };

    // The server may hold the new size before the application has read it and drawn
    // itself at that size (the window's newly uncovered part then still shows what lay
    // there before). The top row is the menu bar's plain background across the whole
    // width once the application has laid itself out anew.
    const auto row = juce::Rectangle<int> (0, 1, size.x, 1);
    juce::Image top;

    const auto topRowDrawn = [&]
    {
        // Kept outside the lambda so that the failure message can name the colours last seen.
        top = x.grabScreen (row);
        // An undrawn part shows the screen's black: the right end must match the middle,
        // and neither may be that black.
        return drawnAcross (wanted);
    };

    // A loaded machine can bring the application's own placing of its window (the layout
    // it restores as it starts) after the resize: the size is asked for again whenever
    // the window has lost it, until it holds and is drawn at it.
    bool held = false;

    const bool drawn = waitFor ([&]
    {
        if (! holdsSize())
        {
            // Asked again after a second at the latest, or checked at once when it holds.
            x.moveAndResize (window, wanted);
            // This inner wait has to be shorter than the outer one: it gives the application time
            // to take the size before it is asked again, and returning false then brings the whole
            // check round once more.
            waitFor (holdsSize, 1000);
            return false;
        }

        // Separates the two ways to fail: a window that never took the size, and one that took it
        // but was not seen drawn across.
        held = true;
        // The size is checked once more after the grab, as the application may have moved its
        // window while the picture was taken.
        return topRowDrawn() && holdsSize();
    }, 40000);

    if (drawn)
        return ::testing::AssertionSuccess();

    // held stays true once set, even if the window lost its size again later, so the message below
    // adds where the window is now.
    if (! held)
        return ::testing::AssertionFailure() << describeWindows (x, window);

    return ::testing::AssertionFailure() << "the window holds its size but its top row is not drawn across it (left "
                                         << (top.isValid() ? top.getPixelAt (2, 0).toDisplayString (false) : juce::String ("?"))
                                         << ", middle "
                                         << (top.isValid() ? top.getPixelAt (size.x / 2, 0).toDisplayString (false) : juce::String ("?"))
                                         << ", right " << (top.isValid() ? top.getPixelAt (size.x - 2, 0).toDisplayString (false) : juce::String ("?"))
                                         << "); " << describeWindows (x, window);
}

// Gives failure messages the state of the whole display, so that an unexpected dialog shows up by
// its title. It asks the server anew, so it has to be called before windows are closed or the
// application is killed.
juce::String describeWindows (XClient& x, unsigned long window)
{
    juce::String text;
    text << "the window is " << x.getScreenBounds (window).toString() << "; the windows:";

    for (auto& [id, title] : x.listViewableWindows())
        text << " \"" << title << "\" " << x.getScreenBounds (id).toString() << (id == window ? " (this one)" : "") << ";";

    return text;
}

namespace
{
    // A window that was only unmapped counts as gone too, since the list holds just the mapped
    // ones.
    bool isAmongViewableWindows (XClient& x, unsigned long window)
    {
        const auto windows = x.listViewableWindows();
        return std::any_of (windows.begin(), windows.end(), [window] (auto& w) { return w.first == window; });
    }

    /** Whether the process's main thread waits in poll (the message loop, with nothing to
        do) at every look over the time: looks every 100 ms.
    */
    bool isWaitingForMessages (pid_t pid, int timeMs)
    {
        // The main thread has the same number as its process. The file names the kernel function
        // in which the thread sleeps; where it cannot be read, the text is without "poll" and the
        // thread counts as busy.
        const auto wchan = juce::File ("/proc/" + juce::String (pid) + "/task/" + juce::String (pid) + "/wchan");

        // For 1000 ms this looks 11 times, at 0, 100 and so on up to 1000, and takes about 1.1 s.
        // One look that finds the thread elsewhere ends it with false.
        for (int waited = 0; waited <= timeMs; waited += 100)
        {
            if (! wchan.loadFileAsString().contains ("poll"))
                return false;

            juce::Thread::sleep (100);
        }

        return true;
    }

    /** The stacks of every thread of a running process, as gdb prints them (attached for
        the moment): where an application that would not end was waiting.
    */
    juce::String describeThreadStacks (pid_t pid)
    {
        // The process still has to be alive, so quit() calls this before it sends SIGKILL.
        const auto gdb = findProgram ("gdb");

        if (! gdb.existsAsFile())
            return "(gdb is not installed: no stacks)";

        // Bounded: a debugger that cannot attach must not hold up the test.
        juce::StringArray command;

        if (const auto timeout = findProgram ("timeout"); timeout.existsAsFile())
            command.addArray ({ timeout.getFullPathName(), "60" });

        command.addArray ({ gdb.getFullPathName(), "-p", juce::String (pid), "-batch", "-nx",
                            "-ex", "set pagination off", "-ex", "thread apply all bt 25" });

        juce::ChildProcess debugger;

        if (! debugger.start (command))
            return "(gdb did not start)";

        // Blocks until gdb has ended, which is why the command runs under timeout where that
        // program is found.
        const auto text = debugger.readAllProcessOutput();
        debugger.kill();

        // Only the frames: gdb's messages about the libraries it read say nothing of the wait.
        juce::StringArray kept;

        for (auto& line : juce::StringArray::fromLines (text))
            if (line.startsWith ("Thread ") || line.startsWithChar ('#'))
                kept.add (line);

        return kept.isEmpty() ? "(gdb found no stacks)\n" + text : kept.joinIntoString ("\n");
    }
}

// An empty text means that everything needed is there; any other is the reason to give when the
// test is skipped.
std::string findMissingScreenTestTools()
{
    if (! findProgram ("Xvfb").existsAsFile() || ! findProgram ("xdotool").existsAsFile())
        return "Xvfb or xdotool is not installed";

    if (! quorvelle_test::JackServer::isInstalled())
        return "jackd is not installed";

    return {};
}

::testing::AssertionResult JackScreenSession::start (const juce::File& folder, const std::string& screen, Jack withJack)
{
    // Set before the start, which puts it on the server's command line.
    server.screen = screen;

    if (! server.start (folder))
        return ::testing::AssertionFailure() << server.getOutput();

    // Runs at 44100 Hz with 512 frames a block, so one block lasts about 11.6 ms. Without JACK
    // asked for, the jack member is left unstarted.
    if (withJack == Jack::running && ! jack.start (44100, 512))
        return ::testing::AssertionFailure() << "the JACK server did not start";

    x = std::make_unique<XClient> (server.displayName);

    if (! x->isConnected())
        return ::testing::AssertionFailure() << "no connection to " << server.displayName;

    x->createWindowManagerAtoms();
    return ::testing::AssertionSuccess();
}

std::vector<std::string> ApplicationOnScreen::getEnvironment (const AppHome& home, const std::vector<std::string>& extraEnvironment) const
{
    // The session's JACK server name goes in, so the application meets this session's server and
    // not one that the user runs.
    auto env = home.getEnvironment (session.server.displayName, session.jack.getServerName());
    env.insert (env.end(), extraEnvironment.begin(), extraEnvironment.end());
    return env;
}

::testing::AssertionResult ApplicationOnScreen::start (const AppHome& home, const std::vector<std::string>& arguments,
                                                       juce::Point<int> windowSize, const std::vector<std::string>& extraEnvironment)
{
    // The start puts the window at the top left of the screen, so the origin is reset in case an
    // earlier start of this object left another.
    origin = {};
    size = windowSize;
    // This is the file that logHasNoUnexpectedErrors reads beside the log, so the name has to stay
    // the same in both.
    output = home.home.getChildFile ("output.txt");
    return startApplicationAtSize (child, *session.x, arguments, getEnvironment (home, extraEnvironment), output, window, size);
}

::testing::AssertionResult ApplicationOnScreen::startAsOpened (const AppHome& home, const std::vector<std::string>& arguments,
                                                               const std::vector<std::string>& extraEnvironment)
{
    output = home.home.getChildFile ("output.txt");

    if (auto started = startApplicationWindow (child, *session.x, arguments, getEnvironment (home, extraEnvironment), output, window);
        ! started)
        return started;

    // Takes over the place and size that the application chose itself. They are read once, so a
    // window that moves later is still grabbed at its first place.
    const auto area = session.x->getScreenBounds (window);
    origin = area.getPosition();
    size = { area.getWidth(), area.getHeight() };
    return ::testing::AssertionSuccess();
}

juce::Image ApplicationOnScreen::grab() const
{
    return session.x->grabScreen (getArea());
}

bool ApplicationOnScreen::clickUntilAreaChanges (juce::Point<int> p, const juce::Image& reference,
                                                 juce::Rectangle<int> area, int timeoutMs)
{
    // Set 2 s back so that the first pass clicks at once. The subtraction is unsigned, so it also
    // works out when the counter is below 2000 or wraps.
    auto lastClick = juce::Time::getMillisecondCounter() - 2000;

    return waitFor ([&]
    {
        // Repeats the click every 2 s while nothing has changed, for an application that lost one.
        // The target has to bear a second click, as a slow answer to the first may still be on its
        // way.
        if (juce::Time::getMillisecondCounter() - lastClick >= 2000)
        {
            lastClick = juce::Time::getMillisecondCounter();
            clickAt (session.server.displayName, p);
        }

        return meanPixelDifference (grab(), reference, area) > 2.0;
    }, timeoutMs);
}

::testing::AssertionResult ApplicationOnScreen::waitUntilSteady (juce::Image& shot, int timeoutMs, SteadyArea steady) const
{
    return waitForSteadyPicture ([this] { return grab(); }, shot, timeoutMs, steady);
}

::testing::AssertionResult ApplicationOnScreen::waitUntilSteady (int timeoutMs, SteadyArea steady) const
{
    juce::Image shot;
    return waitUntilSteady (shot, timeoutMs, steady);
}

::testing::AssertionResult ApplicationOnScreen::clickAndWaitUntilAreaChanges (juce::Point<int> p, juce::Rectangle<int> area,
                                                                             juce::Image& shot, int timeoutMs)
{
    // Clicks only once, unlike clickUntilAreaChanges, so it suits buttons that switch back when
    // pressed again. The picture before is taken ahead of the click, as the change could otherwise
    // be missed.
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    const auto before = grab();

    if (! clickAt (session.server.displayName, p))
        return ::testing::AssertionFailure() << "xdotool could not click at " << p.toString();

    if (! waitFor ([&] { shot = grab(); return meanPixelDifference (shot, before, area) > 2.0; }, timeoutMs))
        return ::testing::AssertionFailure() << "a click at " << p.toString() << " did not change the window's area "
                                             << area.toString() << " within " << timeoutMs << " ms";

    // What is left of the time goes to the settling, but at least 1 s: with a timeout of 5000 ms
    // and a change seen after 4800 ms, 1000 ms are given instead of 200. Only the area has to hold
    // still; the rest of the window may go on moving.
    return waitUntilSteady (shot, juce::jmax (1000, (int) (end - juce::Time::getMillisecondCounter())), { area });
}

::testing::AssertionResult ApplicationOnScreen::clickAndWaitUntilAreaChanges (juce::Point<int> p, juce::Rectangle<int> area, int timeoutMs)
{
    juce::Image shot;
    return clickAndWaitUntilAreaChanges (p, area, shot, timeoutMs);
}

::testing::AssertionResult ApplicationOnScreen::quit (int exitTimeoutMs)
{
    // Passes only when the application ends by itself after a single request to close. A call
    // after quit() or close() fails here, because both set the window back to 0.
    if (window == 0 || session.x == nullptr)
        return ::testing::AssertionFailure() << "the application was not started";

    session.x->requestClose (window);
    bool ended = child.waitForExit (exitTimeoutMs / 2);

    // Still running with its main window alone on the screen (no question it asked) and its
    // main thread idle in the message loop for a second (not closing slowly): the request
    // is made once more, which tells a request that went unheeded from an application that
    // cannot end.
    bool askedAgain = false;

    if (! ended)
    {
        const auto windows = session.x->listViewableWindows();

        // Both signs are needed before asking again: a second window may be a question waiting for
        // an answer, and a busy main thread may still be closing.
        if (windows.size() == 1 && windows.front().first == window && isWaitingForMessages (child.pid, 1000))
        {
            session.x->requestClose (window);
            askedAgain = true;
        }

        // The rest rather than another half, so that an odd time is used in full: 10001 ms is
        // split into 5000 and 5001. The look at the main thread comes on top of this.
        ended = child.waitForExit (exitTimeoutMs - exitTimeoutMs / 2);
    }

    juce::String shownWhenKilled;

    // The windows and the stacks have to be collected before the kill, after which neither can be
    // read any more.
    if (! ended)
    {
        // What held it up (a question, a dialog left open) is among the windows still showing.
        shownWhenKilled = describeWindows (*session.x, window);
        shownWhenKilled << "\nthe application's threads when it was killed:\n" << describeThreadStacks (child.pid);
        kill (child.pid, SIGKILL);
    }

    // The server may still show the window just after the process has ended. Waiting here keeps it
    // from being in the pictures or window lists of the next start on this display.
    waitFor ([this] { return session.x->findViewableWindows ("Quorvelle").empty(); }, 10000);
    window = 0;

    // An end that took a second request still fails the test, with a message of its own below.
    if (ended && ! askedAgain)
        return ::testing::AssertionSuccess();

    if (ended)
        return ::testing::AssertionFailure() << "the application ended only when asked a second time, " << exitTimeoutMs / 2
                                             << " ms after a first request to close its window that it did not act on";

    return ::testing::AssertionFailure() << "the application did not quit within " << exitTimeoutMs << " ms"
                                         << (askedAgain ? " (asked twice)" : "") << "; " << shownWhenKilled;
}

void ApplicationOnScreen::close (int exitTimeoutMs)
{
    // Does nothing after quit() or a start that found no window, so it can be called at the end in
    // any case.
    if (window == 0 || session.x == nullptr)
        return;

    // Checks for an end first, because a process already reaped must not be signalled: its number
    // may belong to another one by then.
    const auto endAtOnce = [this]
    {
        if (! child.waitForExit (0))
        {
            kill (child.pid, SIGKILL);
            child.waitForExit (5000);
        }

        waitFor ([this] { return session.x->findViewableWindows ("Quorvelle").empty(); }, 10000);
        window = 0;
    };

    // Asked to end it at once: what the test left is no fault of the application's.
    if (exitTimeoutMs <= 0)
    {
        endAtOnce();
        return;
    }

    // A run that left its edit changed meets the question whether to save it ("Closing
    // Edit"): the application, answering, is ended at once, as close (0) would end it.
    session.x->requestClose (window);
    bool askedToSave = false;

    // Ends on whichever comes first, the process's end or the question. The end is looked at
    // first, so askedToSave stays false when the application has gone.
    if (! waitFor ([&] { return child.waitForExit (0) || (askedToSave = session.x->findViewableWindow ("Closing Edit") != 0); },
                   exitTimeoutMs / 2))
    {
        // Neither ended nor asking: quit asks again and fails the test, as for a quit that
        // is slow or hangs, when it has to.
        if (const auto quitted = quit (exitTimeoutMs); ! quitted)
            ADD_FAILURE() << "closing the application: " << quitted.message();

        return;
    }

    if (askedToSave)
    {
        endAtOnce();
        return;
    }

    // Reached only when the process ended by itself; what remains is to wait until the server has
    // dropped its window.
    waitFor ([this] { return session.x->findViewableWindows ("Quorvelle").empty(); }, 10000);
    window = 0;
}

::testing::AssertionResult prepareJackHome (const AppHome& home, bool lightScheme)
{
    // The device setup goes into the properties file and the scheme into the user settings file,
    // so neither write touches the other. The dark scheme needs no setting.
    if (auto stored = storeJackDeviceSetup (home.getPropertiesFile()); ! stored)
        return stored;

    if (lightScheme && ! storeLightSchemeSetting (home))
        return ::testing::AssertionFailure() << "the light scheme setting was not stored";

    return ::testing::AssertionSuccess();
}

::testing::AssertionResult prepareJackHome (const AppHome& home, bool lightScheme, const juce::File& editFile)
{
    // For a start on an edit file: the home is prepared as above, and then what an earlier run may
    // have left for this edit is removed.
    if (auto prepared = prepareJackHome (home, lightScheme); ! prepared)
        return prepared;

    // Where the application keeps its copy of an edit not yet saved (an earlier run closed
    // on a changed edit leaves one, which the next start offers to open instead).
    quorvelle_engine::getTempVersionOfEditFile (editFile).deleteFile();
    return ::testing::AssertionSuccess();
}

juce::StringArray getUnexpectedErrorLines (const juce::String& log)
{
    juce::StringArray errors;

    // The one line excepted is matched in full after trimming, so the same message with anything
    // added to it is still reported.
    for (auto& line : juce::StringArray::fromLines (log))
        if (line.contains ("*** ERROR: ") && line.trim() != "*** ERROR: Automap connection failed")
            errors.add (line);

    return errors;
}

::testing::AssertionResult logHasNoUnexpectedErrors (const AppHome& home)
{
    // A log file that does not exist reads as empty text and so holds no error lines.
    const auto log = home.getLogFile().loadFileAsString();

    if (getUnexpectedErrorLines (log).isEmpty())
        return ::testing::AssertionSuccess();

    // What the application wrote to its output beside the log (a library's own messages)
    // may say more; screen tests that start it through ApplicationOnScreen keep that
    // output in the home.
    auto result = ::testing::AssertionFailure() << "errors in the application log:\n" << log;
    const auto output = home.home.getChildFile ("output.txt");

    if (output.existsAsFile())
    {
        juce::StringArray lines;
        lines.addLines (output.loadFileAsString());
        // Keeps the last 60 lines: of 200 the first 140 are removed. With 40 lines the count is
        // -20, and nothing is removed.
        lines.removeRange (0, lines.size() - 60);
        result << "\nthe last lines of the application's output:\n" << lines.joinIntoString ("\n");
    }

    return result;
}

bool saveWithCtrlS (const std::string& displayName, const juce::File& editFile, int timeoutMs)
{
    // Taken before the first key press, and any other time afterwards counts as saved. What the
    // file then holds is not looked at; pressCtrlSUntil takes a condition for that.
    const auto unsaved = editFile.getLastModificationTime();
    return pressCtrlSUntil (displayName, [&] { return editFile.getLastModificationTime() != unsaved; }, timeoutMs);
}

bool takeInputFocusUntilInFront (Display* display, juce::Component& window, juce::uint32 endMs)
{
    // endMs is a point on the millisecond counter, not a length of time, so one deadline can be
    // shared by several waits.
    while (! juce::Process::isForegroundProcess())
    {
        if (juce::Time::getMillisecondCounter() >= endMs)
            return false;

        // A component has a peer only while it is on the desktop, so the focus request is left out
        // until then and tried again on the next pass.
        if (auto* peer = window.getPeer())
            XSetInputFocus (display, (::Window) peer->getNativeHandle(), RevertToParent, CurrentTime);

        XFlush (display);
        // The process learns of its new focus from an event, which is handled only while the
        // message loop runs. A plain sleep here would never see the condition become true.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    }

    return true;
}

bool pressCtrlSUntil (const std::string& displayName, const std::function<bool()>& holds, int timeoutMs)
{
    // Set back by the length of the interval, so the first press goes out on the first pass. The
    // condition is still checked every 50 ms or so between the presses.
    auto lastPress = juce::Time::getMillisecondCounter() - 2000;

    return waitFor ([&]
    {
        if (juce::Time::getMillisecondCounter() - lastPress >= 2000)
        {
            lastPress = juce::Time::getMillisecondCounter();
            // The key goes to the window with the input focus, so the application has to have it;
            // whether xdotool succeeded shows only through the condition.
            runXdotool (displayName, { "key", "ctrl+s" });
        }

        return holds();
    }, timeoutMs);
}

bool sendKeyUntilWindowGone (XClient& x, unsigned long window, unsigned long keySymbol, int timeoutMs)
{
    auto lastPress = juce::Time::getMillisecondCounter() - 5000;

    return waitFor ([&]
    {
        // Checked before each press, so that no key is sent once the window has closed.
        if (! isAmongViewableWindows (x, window))
            return true;

        if (juce::Time::getMillisecondCounter() - lastPress >= 5000)
        {
            lastPress = juce::Time::getMillisecondCounter();
            x.sendKey (window, keySymbol);
        }

        return false;
    }, timeoutMs);
}

bool dragThrough (const std::string& displayName, const std::vector<juce::Point<int>>& points,
                  int stepPauseMs, int pauseBeforePressMs)
{
    // With a single point the button is pressed and let go in the same place, which is a click.
    if (points.empty())
        return false;

    // xdotool takes its pauses in seconds, so 50 ms become "0.050".
    const auto seconds = [] (int ms) { return juce::String (ms / 1000.0, 3).toStdString(); };
    const auto moveTo = [] (std::vector<std::string>& args, juce::Point<int> p)
    {
        args.insert (args.end(), { "mousemove", std::to_string (p.x), std::to_string (p.y) });
    };

    std::vector<std::string> args;
    moveTo (args, points.front());

    if (pauseBeforePressMs > 0)
        args.insert (args.end(), { "sleep", seconds (pauseBeforePressMs) });

    args.insert (args.end(), { "mousedown", "1" });

    // Starts at the second point, as the pointer is already at the first when the button goes
    // down.
    for (size_t i = 1; i < points.size(); ++i)
    {
        moveTo (args, points[i]);

        if (stepPauseMs > 0)
            args.insert (args.end(), { "sleep", seconds (stepPauseMs) });
    }

    args.insert (args.end(), { "mouseup", "1" });
    // runXdotool waits 10 s at most, and the pauses count towards that: 100 steps of 50 ms take 5
    // s, while 200 would already use it up and the drag would be cut off.
    return runXdotool (displayName, args);
}

juce::Range<int> waitForSteadyRun (const ApplicationOnScreen& app, const std::function<juce::Range<int> (const juce::Image&)>& findRun,
                                   int minLength, int timeoutMs, juce::Image& shot)
{
    juce::Range<int> run, last;

    const bool steady = waitFor ([&]
    {
        // Both ranges start out empty, so the first grab cannot match unless its run is empty too,
        // and then the length test turns it away. At least two grabs are therefore needed.
        last = run;
        shot = app.grab();
        run = findRun (shot);
        return run.getLength() > minLength && run == last;
    }, timeoutMs);

    // A run that was long enough but still moving is not returned, so an empty range is the only
    // sign of failure; shot then holds the last picture for a message.
    return steady ? run : juce::Range<int>();
}

void forEachColourScheme (JackScreenSession& session, const juce::File& testFolder, const ColourSchemeRuns& runs,
                          const std::function<juce::File()>& makeEdit,
                          const std::function<void (ColourSchemeRun&)>& body)
{
    // The warm-ups come first, then one run in the default scheme and one in the light. With two
    // warm-ups in each scheme's turn the order is: 0 default and 1 light as warm-ups, 2 default
    // and 3 light as the real runs.
    for (int i = 0; i < runs.warmUpRuns + 2; ++i)
    {
        const bool warmUp = i < runs.warmUpRuns;
        const bool light = warmUp ? (runs.warmUpInEachScheme && i % 2 == 1) : i == runs.warmUpRuns + 1;
        const char* scheme = light ? "Light Scheme" : "Default";
        SCOPED_TRACE (scheme);

        // Made anew for every run, so that what one run changed or saved in the edit does not
        // reach the next.
        const auto editFile = makeEdit();

        // A fatal failure inside a callback only leaves that callback, so it has to be looked for
        // after each one to stop the loop.
        if (::testing::Test::HasFatalFailure())
            return;

        auto name = runs.name + " " + scheme + (warmUp ? " first start" : "");
        // Rounded up, since the default scheme gets the extra one of an odd number: 3 warm-ups
        // make 2 for it and 1 for the light. Their numbers are then i / 2 + 1, which is 1, 1 and
        // 2.
        const int warmUpsPerScheme = runs.warmUpInEachScheme ? (runs.warmUpRuns + 1) / 2 : runs.warmUpRuns;

        if (warmUp && warmUpsPerScheme > 1)
            name << " " << (runs.warmUpInEachScheme ? i / 2 + 1 : i + 1);

        // Each run has a home of its own, named after the run, so nothing that one start stored is
        // found by the next. The number added above keeps several warm-ups of a scheme apart.
        const AppHome home (testFolder.getChildFile (name.removeCharacters (" ")));
        ASSERT_TRUE (prepareJackHome (home, light, editFile));

        // Comes after prepareJackHome and adds to the same file; a property named like one of its
        // own replaces it.
        if (runs.properties.size() > 0)
            storeApplicationProperties (home.getPropertiesFile(), runs.properties);

        if (runs.userSettings.size() > 0)
        {
            // storeUserSettings writes the whole file anew and so drops the scheme that
            // prepareJackHome stored. The scheme is put in with the other settings here to keep
            // it.
            ASSERT_TRUE (storeUserSettings (home, userSettingsInScheme (light, runs.userSettings)));
        }

        if (runs.prepareHome != nullptr)
        {
            // Runs last of the preparations and can still change any file of the home before the
            // application reads it.
            runs.prepareHome (home, editFile);

            if (::testing::Test::HasFatalFailure())
                return;
        }

        // Done before the start, so that the pointer rests at a known place when the window
        // appears and does not highlight something different in each run.
        ASSERT_TRUE (runXdotool (session.server.displayName, { "mousemove", std::to_string (runs.pointer.x), std::to_string (runs.pointer.y) }));

        ApplicationOnScreen app (session);

        if (auto started = app.start (home, { editFile.getFullPathName().toStdString() }, runs.size); ! started)
        {
            // A warm-up only readies the display; what it did not show, the runs after it will.
            if (warmUp)
            {
                saveScreenshot (app.grab(), name);
                app.close (runs.closeTimeoutMs);
                continue;
            }

            ASSERT_TRUE (started);
        }

        // The body is called for warm-ups too and can tell them by the first field; it gets
        // references to the home, session and application, which last only for this pass.
        ColourSchemeRun run { warmUp, scheme, light, name, editFile, home, session, app };
        body (run);

        if (warmUp && ! ::testing::Test::HasFatalFailure())
            saveScreenshot (app.grab(), name);

        // Comes before the check for a failure, so that a run that failed does not leave its
        // application on the display.
        app.close (runs.closeTimeoutMs);

        if (::testing::Test::HasFatalFailure())
            return;
    }
}

void forEachColourScheme (const juce::File& testFolder, const ColourSchemeRuns& runs,
                          const std::function<juce::File()>& makeEdit,
                          const std::function<void (ColourSchemeRun&)>& body)
{
    // A skip, like a fatal failure, only returns from this function; whatever the test has after
    // the call still runs.
    if (const auto missing = findMissingScreenTestTools(); ! missing.empty())
        GTEST_SKIP() << missing;

    JackScreenSession session;
    ASSERT_TRUE (session.start (testFolder, runs.screen));
    forEachColourScheme (session, testFolder, runs, makeEdit, body);
}

//==============================================================================
juce::Colour getSchemeColour (const juce::String& schemeName, const char* entryName)
{
    return getColourSchemeNamed (schemeName).colours[ColourSchemeColours::getEntryIndex (entryName)];
}

// The name of the program is put in front of the arguments here. True only for a normal end with
// code 0: when xdotool is missing, the child ends with 127, and one still running after 10 s is
// killed as the ChildProcess goes out of scope.
bool runXdotool (const std::string& displayName, std::vector<std::string> args)
{
    args.insert (args.begin(), findProgram ("xdotool").getFullPathName().toStdString());
    ChildProcess p;
    const auto out = juce::File::createTempFile ("xdotool");

    if (! p.start (args, { "DISPLAY=" + displayName, "PATH=/usr/bin:/bin" }, out))
        return false;

    const bool ended = p.waitForExit (10000);
    out.deleteFile();
    return ended && p.status == 0;
}

// Moves and clicks in two separate runs, so the pointer is in place before the button is pressed.
// The point is in screen coordinates.
bool clickAt (const std::string& displayName, juce::Point<int> p, int button)
{
    return runXdotool (displayName, { "mousemove", std::to_string (p.x), std::to_string (p.y) })
        && runXdotool (displayName, { "click", std::to_string (button) });
}

unsigned long waitForWindowBesides (XClient& x, unsigned long mainWindow, int timeoutMs)
{
    unsigned long other = 0;

    waitFor ([&]
    {
        // The loop does not stop at the first match, so with several other windows the topmost is
        // taken, as the list runs from the bottom of the stack up. 0 when the time ran out.
        for (auto& [window, name] : x.listViewableWindows())
            if (window != mainWindow)
                other = window;

        return other != 0;
    }, timeoutMs);

    return other;
}

// The count has to be taken before the action that opens the window. A window that closes
// meanwhile hides a new one, as only the number is compared.
bool waitForMoreWindows (XClient& x, size_t countBefore, int timeoutMs)
{
    return waitFor ([&] { return x.listViewableWindows().size() > countBefore; }, timeoutMs);
}

bool waitForInputFocus (XClient& x, unsigned long window, int timeoutMs)
{
    return waitFor ([&] { return x.hasInputFocus (window); }, timeoutMs);
}

bool waitForWindowGone (XClient& x, unsigned long window, int timeoutMs)
{
    return waitFor ([&] { return ! isAmongViewableWindows (x, window); }, timeoutMs);
}

// Takes a window that was not in the list before and is at least 30 pixels high, so a lower one
// that appears at the same time is passed over. The list has to be taken before the menu is
// opened.
unsigned long waitForMenuWindow (XClient& x, const std::vector<std::pair<unsigned long, juce::String>>& windowsBefore, int timeoutMs)
{
    unsigned long menu = 0;

    waitFor ([&]
    {
        for (auto& [window, name] : x.listViewableWindows())
            if (std::none_of (windowsBefore.begin(), windowsBefore.end(), [w = window] (auto& b) { return b.first == w; })
                 && x.getScreenBounds (window).getHeight() >= 30)
                menu = window;

        return menu != 0;
    }, timeoutMs);

    return menu;
}

bool chooseFromMenuWithKeys (XClient& x, const std::string& displayName, juce::Point<int> opener,
                             const std::vector<std::string>& keys)
{
    // Taken ahead of the click, as it is what tells the menu from the windows already there. The
    // click's own result is not needed: without it no menu appears, and the wait says so.
    const auto before = x.listViewableWindows();
    clickAt (displayName, opener);
    const auto menu = waitForMenuWindow (x, before, 10000);

    if (menu == 0)
        return false;

    return chooseInShownMenuWithKeys (x, displayName, menu, keys);
}

// The last key is the one that picks and those before it move the highlight, for example Down,
// Down, Return. There has to be at least one. True only when the menu closed after the last key;
// false also when it closed before that key was sent.
bool chooseInShownMenuWithKeys (XClient& x, const std::string& displayName, unsigned long menu,
                                const std::vector<std::string>& keys)
{
    const auto menuGone = [&]
    {
        const auto windows = x.listViewableWindows();
        return std::none_of (windows.begin(), windows.end(), [menu] (auto& w) { return w.first == menu; });
    };

    // The keys go to the menu's own window. A menu can close of itself (a focus change on
    // a display without a window manager), and keys typed then would reach the window
    // beneath, where Return presses the default button and Escape cancels a dialog; sent
    // to the menu's window, they reach nothing once it has gone.
    const auto press = [&] (const std::string& key) { x.sendKey (menu, XStringToKeysym (key.c_str())); };

    // The menu looks where the pointer is on a timer of its own (20 times a second), and
    // its first look lets the item under the pointer win over any the keys chose. A pointer
    // outside the menu picks nothing: the keys need not wait for it. One that a click left
    // over where the menu opened is moved just beyond it, and the keys wait until the menu
    // has drawn its answer to that (the highlight its first look may have lit, put out),
    // holding still over several of its looks.
    const auto menuArea = x.getScreenBounds (menu);

    if (const auto pointer = x.getPointerPosition(); menuArea.expanded (2).contains (pointer))
    {
        // Goes 4 pixels to the left of the menu, or to its right where there is no room: a menu at
        // x = 100 gives 96, one at x = 3 that is 200 wide gives 207. Both lie outside the margin
        // of 2 pixels tested above.
        x.movePointer ({ menuArea.getX() > 4 ? menuArea.getX() - 4 : menuArea.getRight() + 4, pointer.y });

        // Not one pixel of the menu may change over three grabs, about 200 ms, which spans some
        // four of the menu's looks at the pointer.
        if (auto steady = waitForSteadyPicture ([&] { return x.grabScreen (menuArea); }, 5000, { {}, 0 }); ! steady)
        {
            ADD_FAILURE() << "the menu at " << menuArea.toString() << " did not settle once the pointer left it: " << steady.message();
            press ("Escape");
            waitFor (menuGone, 3000);
            return false;
        }
    }

    // Taken after the menu has settled, so that a highlight put out by the pointer's leaving is
    // not taken for an answer to the keys.
    const auto beforeKeys = x.grabScreen (menuArea);

    // Written with i + 1 because size() is unsigned, and size() - 1 would wrap to a huge number
    // for an empty list.
    for (size_t i = 0; i + 1 < keys.size(); ++i)
        press (keys[i]);

    // The keys reach the menu in the order sent, so the last one picks where they led; what
    // is waited for is the menu's answer to them (its highlight moved), or the menu gone of
    // itself, when the last key has nothing to pick.
    if (keys.size() > 1
         && ! waitFor ([&] { return menuGone() || countPixelsChanged (beforeKeys, x.grabScreen (menuArea), beforeKeys.getBounds(), 10) > 0; },
                       10000))
    {
        ADD_FAILURE() << "the menu at " << menuArea.toString() << " did not answer the keys within 10 s";
        press ("Escape");
        waitFor (menuGone, 3000);
        return false;
    }

    // Gone before the last key means that nothing was picked, so this must not count as a choice.
    if (menuGone())
        return false;

    press (keys.back());

    // A loaded machine can take its time over the keys; a menu that stays is closed.
    if (waitFor (menuGone, 10000))
        return true;

    // Leaves no open menu behind for the next step of the test; the answer is false even when
    // Escape closes it.
    press ("Escape");
    waitFor (menuGone, 3000);
    return false;
}

// Writes the file from nothing, so settings stored by an earlier call are lost; all that a run
// needs have to be passed together. Each becomes a SETTING element with its name and a STRING
// child that holds the value.
bool storeUserSettings (const AppHome& home, const juce::StringPairArray& values)
{
    auto settings = std::make_unique<juce::XmlElement> ("USERSETTINGS");

    for (const auto& name : values.getAllKeys())
    {
        auto* s = settings->createNewChildElement ("SETTING");
        s->setAttribute ("name", name);
        s->createNewChildElement ("STRING")->setAttribute ("value", values[name]);
    }

    home.getUserSettingsFile().getParentDirectory().createDirectory();
    return settings->writeTo (home.getUserSettingsFile());
}

// The light scheme is the "lowContrastUI" setting at "1", and it replaces a value already among
// the settings. For the default scheme the settings go back as they came.
juce::StringPairArray userSettingsInScheme (bool lightScheme, juce::StringPairArray settings)
{
    if (lightScheme)
        settings.set ("lowContrastUI", "1");

    return settings;
}

bool storeLightSchemeSetting (const AppHome& home)
{
    return storeUserSettings (home, userSettingsInScheme (true));
}

} // namespace quorvelle_app_test
