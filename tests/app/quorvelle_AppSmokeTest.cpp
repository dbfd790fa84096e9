// Starts the real application on a virtual X display of its own: it shows its main
// window, hands a second instance's command line over, and on a close request saves
// its settings and exits cleanly.

#include "quorvelle_AppTestSupport.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
    juce::File findProgram (const juce::String& name)
    {
        juce::StringArray dirs;
        dirs.addTokens (juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/bin:/bin"), ":", {});
        dirs.add ("/usr/bin");

        for (auto& d : dirs)
            if (d.isNotEmpty() && juce::File::isAbsolutePath (d))
                if (auto f = juce::File (d).getChildFile (name); f.existsAsFile())
                    return f;

        return {};
    }

    juce::File findApplication()
    {
       #ifdef QUORVELLE_APP_EXECUTABLE
        if (juce::File f (QUORVELLE_APP_EXECUTABLE); f.existsAsFile())
            return f;
       #endif

        // Else the build folder layout: tests/quorvelle_app_tests beside Source/Quorvelle.
        return juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                 .getParentDirectory().getSiblingFile ("Source").getChildFile ("Quorvelle");
    }

    /** A child process, killed if it is still running when the object goes. */
    struct Child
    {
        Child() = default;
        Child (const Child&) = delete;

        ~Child()
        {
            if (pid > 0 && ! exited)
            {
                kill (pid, SIGKILL);
                waitpid (pid, nullptr, 0);
            }
        }

        bool start (const std::vector<std::string>& args, const std::vector<std::string>& env,
                    const juce::File& output, int keepFd = -1)
        {
            std::vector<char*> argv, envp;

            for (auto& a : args) argv.push_back (const_cast<char*> (a.c_str()));
            for (auto& e : env)  envp.push_back (const_cast<char*> (e.c_str()));
            argv.push_back (nullptr);
            envp.push_back (nullptr);

            pid = fork();

            if (pid == 0)
            {
                const int out = ::open (output.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

                if (out >= 0)
                {
                    dup2 (out, 1);
                    dup2 (out, 2);
                }

                for (int fd = 3; fd < 1024; ++fd)
                    if (fd != keepFd)
                        ::close (fd);

                execve (argv[0], argv.data(), envp.data());
                _exit (127);
            }

            return pid > 0;
        }

        /** Waits up to the time-out; true when the process ended (its status in status). */
        bool waitForExit (int timeoutMs)
        {
            const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

            while (! exited)
            {
                if (waitpid (pid, &status, WNOHANG) == pid)
                    exited = true;
                else if (juce::Time::getMillisecondCounter() >= end)
                    return false;
                else
                    juce::Thread::sleep (20);
            }

            return true;
        }

        pid_t pid = -1;
        int status = 0;
        bool exited = false;
    };

    /** Finds the viewable top-level window of that name and can ask it to close, the
        way a window manager does.
    */
    struct XClient
    {
        explicit XClient (const juce::String& displayName)
            : display (XOpenDisplay (displayName.toRawUTF8())) {}

        ~XClient()   { if (display != nullptr) XCloseDisplay (display); }

        Window findViewableWindow (const juce::String& name)
        {
            Window root = DefaultRootWindow (display), parent = 0, *children = nullptr, found = 0;
            unsigned int numChildren = 0;

            if (XQueryTree (display, root, &root, &parent, &children, &numChildren) == 0)
                return 0;

            for (unsigned int i = 0; i < numChildren && found == 0; ++i)
            {
                // JUCE sets the name as UTF-8 text, which XFetchName does not return.
                XTextProperty property {};

                if (XGetWMName (display, children[i], &property) != 0 && property.value != nullptr)
                {
                    const auto windowName = juce::String::fromUTF8 (reinterpret_cast<const char*> (property.value),
                                                                   (int) property.nitems);
                    XWindowAttributes attributes {};

                    if (windowName == name && XGetWindowAttributes (display, children[i], &attributes) != 0
                         && attributes.map_state == IsViewable)
                        found = children[i];

                    XFree (property.value);
                }
            }

            if (children != nullptr)
                XFree (children);

            return found;
        }

        void requestClose (Window w)
        {
            XEvent event {};
            event.xclient.type = ClientMessage;
            event.xclient.window = w;
            event.xclient.message_type = XInternAtom (display, "WM_PROTOCOLS", False);
            event.xclient.format = 32;
            event.xclient.data.l[0] = (long) XInternAtom (display, "WM_DELETE_WINDOW", False);
            event.xclient.data.l[1] = CurrentTime;

            XSendEvent (display, w, False, NoEventMask, &event);
            XFlush (display);
        }

        Display* display;
    };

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
}

TEST (AppSmokeTest, StartsShowsItsWindowAndQuitsCleanlyWhenClosed)
{
    const auto xvfb = findProgram ("Xvfb");

    if (! xvfb.existsAsFile())
        GTEST_SKIP() << "Xvfb is not installed";

    const auto app = findApplication();
    ASSERT_TRUE (app.existsAsFile()) << app.getFullPathName();

    quorvelle_app_test::TempFolder temp;

    // A display number well away from the usual ones: a test process that has no
    // DISPLAY set falls back to ":0", and must not find this server there.
    Child server;
    std::string displayName;

    for (int number = 99; number < 160 && displayName.empty(); ++number)
    {
        if (juce::File ("/tmp/.X11-unix/X" + juce::String (number)).exists()
             || juce::File ("/tmp/.X" + juce::String (number) + "-lock").exists())
            continue;

        // The server writes its number to the pipe once it accepts connections.
        int ready[2];
        ASSERT_EQ (pipe (ready), 0);

        Child candidate;
        ASSERT_TRUE (candidate.start ({ xvfb.getFullPathName().toStdString(), ":" + std::to_string (number),
                                        "-displayfd", std::to_string (ready[1]),
                                        "-nolisten", "tcp", "-screen", "0", "1280x1024x24" },
                                      { "PATH=/usr/bin:/bin" }, temp.folder.getChildFile ("xvfb.txt"), ready[1]));
        ::close (ready[1]);

        std::string written;
        pollfd pfd { ready[0], POLLIN, 0 };
        char c;

        while (poll (&pfd, 1, 10000) > 0 && ::read (ready[0], &c, 1) == 1 && c != '\n')
            written += c;

        ::close (ready[0]);

        if (written == std::to_string (number))
        {
            displayName = ":" + written;
            std::swap (server.pid, candidate.pid);
        }
    }

    ASSERT_FALSE (displayName.empty()) << temp.folder.getChildFile ("xvfb.txt").loadFileAsString();

    // A home and XDG folders of the application's own.
    const auto home = temp.folder.getChildFile ("home");
    const auto runtime = temp.folder.getChildFile ("runtime");
    runtime.createDirectory();
    runtime.setExecutePermission (true);

    const std::vector<std::string> env {
        "HOME=" + home.getFullPathName().toStdString(),
        "XDG_CONFIG_HOME=" + home.getChildFile (".config").getFullPathName().toStdString(),
        "XDG_CACHE_HOME=" + home.getChildFile (".cache").getFullPathName().toStdString(),
        "XDG_STATE_HOME=" + home.getChildFile (".local/state").getFullPathName().toStdString(),
        "XDG_DATA_HOME=" + home.getChildFile (".local/share").getFullPathName().toStdString(),
        "XDG_RUNTIME_DIR=" + runtime.getFullPathName().toStdString(),
        "DISPLAY=" + displayName,
        "PATH=/usr/bin:/bin",
    };

    const auto log = home.getChildFile (".local/state/Quorvelle/Quorvelle7Log.txt");
    const auto settings = home.getChildFile (".config/Quorvelle/Quorvelle.settings");

    auto xclient = std::make_unique<XClient> (displayName);
    auto& x = *xclient;
    ASSERT_NE (x.display, nullptr);

    // JUCE offers to be closed only through atoms that already exist when it starts;
    // on a desktop the window manager has made them, on this bare server the test does.
    XInternAtom (x.display, "WM_PROTOCOLS", False);
    XInternAtom (x.display, "WM_DELETE_WINDOW", False);
    XInternAtom (x.display, "WM_TAKE_FOCUS", False);
    XSync (x.display, False);

    Child first;
    ASSERT_TRUE (first.start ({ app.getFullPathName().toStdString() }, env, temp.folder.getChildFile ("first.txt")));

    Window window = 0;
    EXPECT_TRUE (waitFor ([&] { return (window = x.findViewableWindow ("Quorvelle")) != 0 || first.waitForExit (0); }, 30000));
    ASSERT_FALSE (first.exited) << temp.folder.getChildFile ("first.txt").loadFileAsString();
    ASSERT_NE (window, 0u) << log.loadFileAsString();

    EXPECT_TRUE (log.loadFileAsString().startsWith ("Log started: "));
    EXPECT_TRUE (log.loadFileAsString().contains ("Initialising..."));

    // A second start hands its command line over and ends at once, leaving the log alone.
    {
        Child second;
        ASSERT_TRUE (second.start ({ app.getFullPathName().toStdString(), "/music/Second.quorvelle" }, env,
                                   temp.folder.getChildFile ("second.txt")));
        ASSERT_TRUE (second.waitForExit (15000));
        EXPECT_TRUE (WIFEXITED (second.status) && WEXITSTATUS (second.status) == 0);
    }

    EXPECT_TRUE (waitFor ([&] { return log.loadFileAsString().contains ("Another instance was started with the command line: /music/Second.quorvelle"); },
                          10000)) << log.loadFileAsString();
    EXPECT_FALSE (first.waitForExit (0));

    // Closing the window ends the application.
    x.requestClose (window);
    ASSERT_TRUE (first.waitForExit (20000)) << log.loadFileAsString();
    EXPECT_TRUE (WIFEXITED (first.status)) << "ended by signal " << (WIFSIGNALED (first.status) ? WTERMSIG (first.status) : 0);
    EXPECT_EQ (WEXITSTATUS (first.status), 0);

    EXPECT_TRUE (settings.existsAsFile());
    EXPECT_TRUE (log.loadFileAsString().contains ("Wrote settings file: " + settings.getFullPathName()));
    EXPECT_TRUE (log.loadFileAsString().contains ("Shut down"));
    EXPECT_FALSE (log.loadFileAsString().contains ("*** ERROR: ")) << log.loadFileAsString();

    // Xlib ends the process when its server goes away under an open connection.
    xclient.reset();
    kill (server.pid, SIGTERM);
    EXPECT_TRUE (server.waitForExit (5000));
}
