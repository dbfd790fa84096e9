// Crash-trace records, the list, and the crash report.
//
// The report is tested in real forked processes: the child installs the crash
// handlers, opens traced scopes on threads of its own, registers where the report goes
// and then takes a fatal signal; the parent reads what the child wrote and checks that
// it died of SIGKILL. The handler itself is never called directly.

#include "quorvelle_TestSupport.h"
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

#include <atomic>
#include <csignal>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace quorvelle_engine;

namespace
{
    //==============================================================================
    enum class ReportDestination
    {
        descriptor,   // setCrashReportFileDescriptor (pipe)
        descriptorFile,  // setCrashReportFileDescriptor (temporary file)
        logger,       // a juce::Logger is set, no descriptor
        standardError // neither: write(2) to fd 2
    };

    // A logger like the application's: each message, then a newline, to a descriptor.
    struct DescriptorLogger : public juce::Logger
    {
        // The descriptor is borrowed: this class never closes it.
        explicit DescriptorLogger (int f) : fd (f) {}

        void logMessage (const juce::String& message) override
        {
            // Text and newline go out in one unbuffered write, so the bytes are already in the
            // pipe when the process is killed. The newline is added here, so for the logger's
            // output to equal a descriptor's, messages must arrive without their final newline.
            auto utf8 = message.toStdString() + "\n";
            [[maybe_unused]] auto n = ::write (fd, utf8.data(), utf8.size());
        }

        int fd;
    };

    struct ChildResult
    {
        // Also stays false when the pipe, the temporary file or the fork fails, so a test must
        // check this before it trusts the other fields.
        bool finished = false;   // the child ended within the time-out
        bool killedBySigkill = false;
        // Remains -1 when a signal ended the child.
        int exitCode = -1;       // when the child exited normally
        std::string output;
    };

    // Keeps the caller's scopes open for good: it never returns, so their destructors never run.
    // The loop is there because sleep can return early when a signal arrives.
    void sleepForever()
    {
        for (;;)
            ::sleep (1);
    }

    // Polls without a time limit of its own. In a child whose flag is never set, the parent's
    // time-outs end the wait.
    void waitFor (const std::atomic<bool>& flag)
    {
        while (! flag.load())
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    /*  Forks; the child prepares the chosen destination, installs the crash handlers
        and runs the body, which is expected to take a fatal signal. A body that returns
        makes the child exit with code 3. The parent collects everything written and
        the way the child ended.
    */
    ChildResult runInCrashingChild (ReportDestination destination, const std::function<void()>& body)
    {
        ChildResult result;
        // fds[0] is the end the parent reads, fds[1] the end the child writes.
        int fds[2];

        if (::pipe (fds) != 0)
            return result;

        char tempPath[] = "/tmp/quorvelle-crash-report-XXXXXX";
        int tempFd = -1;

        // Created before the fork, so parent and child share one open file and one file position.
        if (destination == ReportDestination::descriptorFile)
        {
            tempFd = ::mkstemp (tempPath);

            if (tempFd < 0)
                return result;
        }

        // The child starts with a copy of the calling thread only. Threads that a test needs in
        // the child must therefore be started by the body.
        const pid_t pid = ::fork();

        if (pid < 0)
            return result;

        if (pid == 0)
        {
            ::close (fds[0]);
            // Drops any descriptor and logger inherited from the test process, so the destination
            // chosen below is the only one in force.
            setCrashReportFileDescriptor (-1);
            juce::Logger::setCurrentLogger (nullptr);

            switch (destination)
            {
                case ReportDestination::descriptor:      setCrashReportFileDescriptor (fds[1]); break;
                case ReportDestination::descriptorFile:  setCrashReportFileDescriptor (tempFd); break;
                case ReportDestination::logger:          juce::Logger::setCurrentLogger (new DescriptorLogger (fds[1])); break;
                // Makes fd 2 a second name for the pipe's write end, so that whatever goes to
                // standard error reaches the parent.
                case ReportDestination::standardError:   ::dup2 (fds[1], STDERR_FILENO); break;
            }

            // Installed after the fork, which leaves the test process's own signal handling alone,
            // and after the destination, so a crash from here on has somewhere to report to.
            installCrashHandlers();
            // Should the body return, _exit leaves at once without running exit handlers or static
            // destructors. Otherwise the copied test runner would carry on with the remaining
            // tests in the child.
            body();
            ::_exit (3);
        }

        ::close (fds[1]);

        // Read until the child's end of the pipe is closed (it died), with a time-out.
        const auto deadline = juce::Time::getMillisecondCounter() + 20000;

        // The deadline covers the whole report, not each read, so a child that keeps writing
        // cannot extend it.
        for (;;)
        {
            const auto now = juce::Time::getMillisecondCounter();

            // Must come before the subtraction below. One millisecond past the deadline the
            // unsigned difference would wrap to 4294967295, which as an int is -1, and poll takes
            // a negative time-out as no limit.
            if (now >= deadline)
                break;

            pollfd p { fds[0], POLLIN, 0 };

            // Zero is a time-out and a negative result an error. Both end the reading but keep
            // what has been collected so far.
            if (::poll (&p, 1, (int) (deadline - now)) <= 0)
                break;

            char chunk[4096];
            const auto n = ::read (fds[0], chunk, sizeof (chunk));

            // Zero means end of file, which comes only once every copy of the write end is closed.
            // This is why the parent closes its own copy before reading.
            if (n <= 0)
                break;

            // Appended by length, because a chunk has no terminating zero and a report may arrive
            // in several pieces.
            result.output.append (chunk, (size_t) n);
        }

        ::close (fds[0]);

        int status = 0;
        pid_t waited = 0;

        // The pipe can reach its end slightly before the process can be waited for. WNOHANG gives
        // 0 while the child still runs, and 2000 tries of 5 ms allow it about 10 seconds.
        for (int i = 0; i < 2000 && (waited = ::waitpid (pid, &status, WNOHANG)) == 0; ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (5));

        // A child that hangs is killed and then reaped, so no zombie is left. The function returns
        // before the status is looked at, so this SIGKILL is never mistaken for the one the crash
        // handler is expected to cause.
        if (waited == 0)
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, &status, 0);
            return result;
        }

        result.finished = true;
        // Tells the handler's ending from the signal's default one: an unhandled SIGSEGV would
        // show SIGSEGV here and give false.
        result.killedBySigkill = WIFSIGNALED (status) && WTERMSIG (status) == SIGKILL;
        // In these tests 3 means the body returned, 4 that the write to the protected page did not
        // fault, and 10 that a handler was not installed as expected.
        result.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;

        // For a file destination the pipe served only to show when the child died. Its text is
        // dropped and replaced by the file's content. The seek is needed because the child's
        // writes moved the shared file position to the end.
        if (tempFd >= 0)
        {
            result.output.clear();
            ::lseek (tempFd, 0, SEEK_SET);
            char chunk[4096];

            for (ssize_t n; (n = ::read (tempFd, chunk, sizeof (chunk))) > 0;)
                result.output.append (chunk, (size_t) n);

            ::close (tempFd);
            ::unlink (tempPath);
        }

        return result;
    }

    // Compared byte for byte, carriage return included, by the tests that expect a report. A
    // change to the report's opening bytes must be repeated here.
    const std::string reportHeader = "Crashed\n\r\n\n";

    // A write to a page that may not be touched: a real SIGSEGV.
    [[noreturn]] void faultOnProtectedPage()
    {
        // PROT_NONE forbids reading and writing alike, so the store below faults. Its volatile
        // pointer keeps the compiler from dropping a write whose result nobody reads.
        void* page = ::mmap (nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        *static_cast<volatile int*> (page) = 1;
        ::_exit (4);
    }

    // Thread A opens three nested scopes, then thread B opens one: B is thread 0.
    void twoThreadsThenCrash (const std::function<void()>& crash)
    {
        // The two flags fix the order in which the threads open their scopes, and the expected
        // report depends on that order.
        std::atomic<bool> aReady { false }, bReady { false };

        std::thread a ([&]
        {
            // Two scopes give a full path and the third a bare file name. All three must appear as
            // alpha.cpp, so the report has to cut a path down and leave a plain name as it is.
            const ScopedCrashTrace outer ("/home/build/src/alpha.cpp", "outerA", 10);
            const ScopedCrashTrace middle ("/home/build/src/alpha.cpp", "middleA", 20);
            const ScopedCrashTrace inner ("alpha.cpp", "innerA", 30);
            // Set only after all three scopes are open, so whoever waits for it can count on the
            // whole stack.
            aReady = true;
            sleepForever();
        });

        // Without this wait B could open its scope first, and the thread numbers in the report
        // would swap.
        waitFor (aReady);

        std::thread b ([&]
        {
            // The negative number checks that the sign is printed: the report must say onlyB:-5.
            const ScopedCrashTrace only ("/x/y/beta.cpp", "onlyB", -5);
            bReady = true;
            sleepForever();
        });

        waitFor (bReady);
        // Runs on the calling thread, which opens no scope here and so gets no section in the
        // report.
        crash();
        // Not reached in a passing test. If crash() returned, the joins would block until the
        // parent's time-out. Without them, destroying a joinable thread would call std::terminate,
        // and its SIGABRT could produce a report of its own.
        a.join();
        b.join();
    }

    const std::string twoThreadsReport = reportHeader
        + "Thread 0:\n"
          "  0: beta.cpp:onlyB:-5\n"
          "Thread 1:\n"
          "  0: alpha.cpp:innerA:30\n"
          "  1: alpha.cpp:middleA:20\n"
          "  2: alpha.cpp:outerA:10\n";

    // Counts down to the CRASH_TRACER statement in the function below. The distance of three must
    // be kept: a line added or removed in between makes the expected report wrong.
    constexpr int tracedFunctionLine = __LINE__ + 3;
    [[noreturn]] void crashInsideTracedFunction()
    {
        CRASH_TRACER;
        // The traced scope is still open when the fault strikes, so this function must be entry 0
        // of its thread.
        faultOnProtectedPage();
    }
}

//==============================================================================
// The list.

TEST (CrashTraceList, ScopeIsOnTheListWhileOpenAndGoneAfter)
{
    // Tests compare with the count found at the start, not with zero, so entries that are already
    // on the list do no harm.
    const int before = getNumCrashTraceEntriesForTesting();

    {
        const ScopedCrashTrace trace (__FILE__, "scoped", __LINE__);
        EXPECT_EQ (getNumCrashTraceEntriesForTesting(), before + 1);
        EXPECT_EQ (countCrashTraceEntryForTesting (trace.entry), 1);
        EXPECT_STREQ (trace.entry.function, "scoped");
        // Null means no plugin was given. An empty name is something else, and still gets its own
        // line in the report.
        EXPECT_EQ (trace.entry.pluginName, nullptr);
        EXPECT_NE (pthread_equal (trace.entry.thread, pthread_self()), 0);
    }

    EXPECT_EQ (getNumCrashTraceEntriesForTesting(), before);
}

TEST (CrashTraceList, MacrosFillTheRecord)
{
    // The macro builds its variable's name from the line it stands on, so the reference to that
    // variable must share the line. Nothing may come between this statement and the next, or the
    // expected number is off by one.
    const int line = __LINE__ + 1;
    CRASH_TRACER_PLUGIN ("Some Synth"); const auto& trace = QV_CRASH_TRACE_JOIN (crashTrace_, __LINE__);

    EXPECT_EQ (countCrashTraceEntryForTesting (trace.entry), 1);
    EXPECT_STREQ (trace.entry.pluginName, "Some Synth");
    // TestBody is the method googletest generates for a test, so the record holds the bare
    // function name without its class.
    EXPECT_STREQ (trace.entry.function, "TestBody");
    EXPECT_EQ (trace.entry.line, line);
    // The record keeps the path as the compiler gave it, and only the report shortens it. Just the
    // end is compared, since the directories depend on the build.
    EXPECT_TRUE (juce::String (trace.entry.file).endsWith ("/quorvelle_CrashTraceTest.cpp"));
    EXPECT_NE (pthread_equal (trace.entry.thread, pthread_self()), 0);
}

TEST (CrashTraceList, ExceptionThroughAScopeLeavesNoEntry)
{
    const int before = getNumCrashTraceEntriesForTesting();
    const CrashTraceEntry* seen = nullptr;

    try
    {
        // With two scopes open, unwinding has to close both, innermost first.
        const ScopedCrashTrace outer (__FILE__, "outer", __LINE__);
        const ScopedCrashTrace trace (__FILE__, "thrower", __LINE__);
        seen = &trace.entry;
        EXPECT_EQ (getNumCrashTraceEntriesForTesting(), before + 2);
        throw std::runtime_error ("x");
    }
    catch (const std::exception&) {}

    ASSERT_NE (seen, nullptr);
    EXPECT_EQ (getNumCrashTraceEntriesForTesting(), before);
    EXPECT_EQ (countCrashTraceEntryForTesting (*seen), 0);
}

TEST (CrashTraceList, PushingTwiceAndPoppingOnceLeavesOneOccurrence)
{
    const int before = getNumCrashTraceEntriesForTesting();
    CrashTraceEntry e;
    e.file = __FILE__;
    e.function = "twice";
    e.line = 1;
    e.thread = pthread_self();

    // The same record may be on the list more than once. The count of its occurrences goes 2, 1, 0
    // over the pops below.
    pushCrashTraceEntry (e);
    pushCrashTraceEntry (e);
    EXPECT_EQ (countCrashTraceEntryForTesting (e), 2);

    popCrashTraceEntry (e);
    EXPECT_EQ (countCrashTraceEntryForTesting (e), 1);
    EXPECT_EQ (getNumCrashTraceEntriesForTesting(), before + 1);

    popCrashTraceEntry (e);
    EXPECT_EQ (countCrashTraceEntryForTesting (e), 0);

    // Popping an address that is not on the list is ignored.
    popCrashTraceEntry (e);
    EXPECT_EQ (getNumCrashTraceEntriesForTesting(), before);
}

TEST (CrashTraceList, PopRemovesTheFirstOccurrenceAndKeepsTheOrder)
{
    // Both records are default-made, yet they are counted separately below: a record is recognised
    // by its address, not by its content.
    CrashTraceEntry a, b;
    pushCrashTraceEntry (a);
    pushCrashTraceEntry (b);
    pushCrashTraceEntry (a);
    popCrashTraceEntry (a);   // removes the older a; b, a remain
    EXPECT_EQ (countCrashTraceEntryForTesting (a), 1);
    EXPECT_EQ (countCrashTraceEntryForTesting (b), 1);
    popCrashTraceEntry (b);
    popCrashTraceEntry (a);
    EXPECT_EQ (countCrashTraceEntryForTesting (a), 0);
}

TEST (CrashTraceList, OpeningScopesNeverAllocatesEvenPastTheRecordedDepth)
{
    const int before = getNumCrashTraceEntriesForTesting();
    const int room = getCrashTraceRoomPerThread();
    // Forty more records than a thread has room for. They are allocated before the heap is
    // measured.
    std::vector<CrashTraceEntry> entries ((size_t) room + 40);

    // A thread's first scope registers the thread (once per thread).
    {
        // Done before the heap reading below, so that whatever the registration allocates is not
        // charged to the pushes.
        CRASH_TRACER;
    }

    const auto heapBefore = quorvelle_test::heapBytesInUse();

    for (auto& e : entries)
        pushCrashTraceEntry (e);

    // Every scope is counted; the ones past the room are not recorded.
    EXPECT_EQ (getNumCrashTraceEntriesForTesting(), before + room + 40);
    // The first record lies within the room and the last one 40 past it, so only the first can be
    // found.
    EXPECT_EQ (countCrashTraceEntryForTesting (entries.front()), 1);
    EXPECT_EQ (countCrashTraceEntryForTesting (entries.back()), 0);

    // Popped newest first, as nested scopes would close. The unrecorded ones therefore go before
    // any recorded one.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        popCrashTraceEntry (*it);

    EXPECT_EQ (quorvelle_test::heapBytesInUse(), heapBefore);
    EXPECT_EQ (getNumCrashTraceEntriesForTesting(), before);
    EXPECT_EQ (countCrashTraceEntryForTesting (entries.front()), 0);
}

TEST (CrashTraceList, ManyThreadsOpeningScopesLeaveTheListAsItWas)
{
    const int before = getNumCrashTraceEntriesForTesting();
    std::vector<std::thread> threads;

    for (int t = 0; t < 8; ++t)
    {
        threads.emplace_back ([]
        {
            // Eight threads with 2000 rounds of two scopes make 32000 pushes and as many pops, all
            // balanced within their own thread.
            for (int i = 0; i < 2000; ++i)
            {
                CRASH_TRACER;
                const ScopedCrashTrace inner (__FILE__, "inner", i);
            }
        });
    }

    for (auto& t : threads)
        t.join();

    EXPECT_EQ (getNumCrashTraceEntriesForTesting(), before);
}

//==============================================================================
// The report, in forked processes.

TEST (CrashReport, NoOpenScopesWritesCrashedAndTheEmptyLineOnly)
{
    // raise delivers the signal to the calling thread, which has no scope open here.
    const auto r = runInCrashingChild (ReportDestination::descriptor, [] { ::raise (SIGSEGV); });
    ASSERT_TRUE (r.finished);
    EXPECT_TRUE (r.killedBySigkill);
    EXPECT_EQ (r.output, reportHeader);
}

TEST (CrashReport, ThreadWithTheNewestScopeIsThreadZeroAndTheInnermostScopeIsZero)
{
    const auto r = runInCrashingChild (ReportDestination::descriptor,
                                       [] { twoThreadsThenCrash ([] { ::raise (SIGSEGV); }); });
    ASSERT_TRUE (r.finished);
    EXPECT_TRUE (r.killedBySigkill);
    EXPECT_EQ (r.output, twoThreadsReport);
}

TEST (CrashReport, RealFaultOnATracedThreadIsReported)
{
    const auto r = runInCrashingChild (ReportDestination::descriptor, []
    {
        std::atomic<bool> ready { false };

        std::thread older ([&]
        {
            const ScopedCrashTrace s ("/a/older.cpp", "waiting", 7);
            ready = true;
            sleepForever();
        });

        // Only the older thread needs a wait: the crasher opens its scopes and faults by itself,
        // which makes it the newest.
        waitFor (ready);

        std::thread crasher ([]
        {
            const ScopedCrashTrace outer ("/a/crasher.cpp", "run", 1);
            crashInsideTracedFunction();
        });

        // The child's first thread is blocked here when the crasher faults, so the report has to
        // come from a thread other than the one that installed the handlers.
        older.join();
        crasher.join();
    });

    ASSERT_TRUE (r.finished);
    EXPECT_TRUE (r.killedBySigkill);
    EXPECT_EQ (r.output, reportHeader
                           + "Thread 0:\n"
                             "  0: quorvelle_CrashTraceTest.cpp:crashInsideTracedFunction:" + std::to_string (tracedFunctionLine) + "\n"
                             "  1: crasher.cpp:run:1\n"
                             "Thread 1:\n"
                             "  0: older.cpp:waiting:7\n");
}

TEST (CrashReport, PluginLineStandsDirectlyAboveItsNumberedLine)
{
    const auto r = runInCrashingChild (ReportDestination::descriptor, []
    {
        std::atomic<bool> ready { false };

        std::thread t ([&]
        {
            const ScopedCrashTrace outer ("/p/host.cpp", "outer", 1);
            // The report must be UTF-8: the single byte 0xfc, code point U+00FC, becomes the two
            // bytes 0xc3 0xbc in the expected text.
            const ScopedCrashTrace middle ("/p/host.cpp", "processBlock", 2, "Reverb \xfc");   // ISO 8859-1 u-umlaut
            // An empty name still yields a plugin line with nothing after the colon and space,
            // while the outer scope, given no name, yields none.
            const ScopedCrashTrace inner ("/p/host.cpp", "inner", 3, "");
            ready = true;
            sleepForever();
        });

        waitFor (ready);
        ::raise (SIGSEGV);
        t.join();
    });

    ASSERT_TRUE (r.finished);
    EXPECT_TRUE (r.killedBySigkill);
    EXPECT_EQ (r.output, reportHeader
                           + "Thread 0:\n"
                             "  ** Plugin crashed: \n"
                             "  0: host.cpp:inner:3\n"
                             "  ** Plugin crashed: Reverb \xc3\xbc\n"
                             "  1: host.cpp:processBlock:2\n"
                             "  2: host.cpp:outer:1\n");
}

TEST (CrashReport, SecondaryProcessWritesNothingAndIsStillKilled)
{
    for (auto destination : { ReportDestination::descriptor, ReportDestination::logger, ReportDestination::standardError })
    {
        const auto r = runInCrashingChild (destination, []
        {
            // Set after the fork, so only the child's copy changes and the test process stays a
            // primary one.
            isSecondaryProcess = true;
            const ScopedCrashTrace s ("/s/scan.cpp", "scan", 1);
            // abort alone would end the child with SIGABRT. The SIGKILL expected below shows that
            // the handler ran, although it wrote not even the header.
            std::abort();
        });

        ASSERT_TRUE (r.finished);
        EXPECT_TRUE (r.killedBySigkill);
        EXPECT_EQ (r.output, "");
    }
}

TEST (CrashReport, GoesThroughTheLoggerWhenNoDescriptorIsRegistered)
{
    const auto r = runInCrashingChild (ReportDestination::logger,
                                       [] { twoThreadsThenCrash ([] { ::raise (SIGBUS); }); });
    ASSERT_TRUE (r.finished);
    EXPECT_TRUE (r.killedBySigkill);
    EXPECT_EQ (r.output, twoThreadsReport);
}

TEST (CrashReport, GoesToStandardErrorWithoutLoggerOrDescriptor)
{
    const auto r = runInCrashingChild (ReportDestination::standardError,
                                       [] { twoThreadsThenCrash ([] { ::raise (SIGFPE); }); });
    ASSERT_TRUE (r.finished);
    EXPECT_TRUE (r.killedBySigkill);
    EXPECT_EQ (r.output, twoThreadsReport);
}

TEST (CrashReport, GoesToARegisteredLogFileEvenWhenALoggerIsSet)
{
    // The descriptor wins over the logger: set both in the child.
    const auto r = runInCrashingChild (ReportDestination::descriptorFile, []
    {
        // Discards every message. A report sent to the logger would leave the file empty and fail
        // the comparison.
        struct NullLogger : juce::Logger { void logMessage (const juce::String&) override {} };
        juce::Logger::setCurrentLogger (new NullLogger());
        twoThreadsThenCrash ([] { ::raise (SIGILL); });
    });

    ASSERT_TRUE (r.finished);
    EXPECT_TRUE (r.killedBySigkill);
    EXPECT_EQ (r.output, twoThreadsReport);
}

TEST (CrashReport, ThreadsOpeningAndClosingScopesMeanwhileNeverHoldTheReportUp)
{
    const auto r = runInCrashingChild (ReportDestination::descriptor, []
    {
        std::atomic<bool> running { false };

        twoThreadsThenCrash ([&]
        {
            std::vector<std::thread> busy;

            for (int t = 0; t < 4; ++t)
                busy.emplace_back ([&]
                {
                    // Opens and closes scopes without a pause, so the signal may well arrive while
                    // one of these threads is changing its entries.
                    for (;;)
                    {
                        const ScopedCrashTrace outer ("busy.cpp", "busyOuter", 1);
                        const ScopedCrashTrace inner ("busy.cpp", "busyInner", 2);
                        running = true;
                    }
                });

            waitFor (running);
            ::raise (SIGSEGV);

            for (auto& t : busy)
                t.join();
        });
    });

    // A handler that waited for something a busy thread holds could get stuck, and would show up
    // here as a time-out.
    ASSERT_TRUE (r.finished);
    EXPECT_TRUE (r.killedBySigkill);
    // rfind with position 0 matches only at the very start of the output.
    EXPECT_EQ (r.output.rfind (reportHeader, 0), 0u);

    // The sleeping threads are reported whole, innermost first, whatever the busy
    // threads showed at that moment.
    EXPECT_NE (r.output.find (": beta.cpp:onlyB:-5\n"), std::string::npos);
    const auto a = r.output.find (": alpha.cpp:innerA:30\n");
    ASSERT_NE (a, std::string::npos);
    // The first middleA after innerA must also be the first in the whole report, so none stands
    // before innerA.
    EXPECT_EQ (r.output.find ("alpha.cpp:middleA:20\n", a), r.output.find ("alpha.cpp:middleA:20\n"));
    EXPECT_LT (r.output.find ("alpha.cpp:middleA:20\n"), r.output.find ("alpha.cpp:outerA:10\n"));
}

TEST (CrashReport, EverySignalOfTheSixEndsTheProcessWithTheReport)
{
    for (int sig : { SIGFPE, SIGILL, SIGSEGV, SIGBUS, SIGABRT, SIGSYS })
    {
        const auto r = runInCrashingChild (ReportDestination::descriptor, [sig]
        {
            const ScopedCrashTrace s ("/z/main.cpp", "crashing", 42);
            ::raise (sig);
        });

        ASSERT_TRUE (r.finished) << "signal " << sig;
        EXPECT_TRUE (r.killedBySigkill) << "signal " << sig;
        EXPECT_EQ (r.output, reportHeader + "Thread 0:\n  0: main.cpp:crashing:42\n") << "signal " << sig;
    }
}

TEST (CrashReport, HandlersAreInstalledWithoutSaRestart)
{
    const auto r = runInCrashingChild (ReportDestination::descriptor, []
    {
        for (int sig : { SIGFPE, SIGILL, SIGSEGV, SIGBUS, SIGABRT, SIGSYS })
        {
            // Passing null as the new action only reads the current one. A wrong handler or flag
            // exits with 10, a code the helper itself does not use.
            struct sigaction current {};

            if (::sigaction (sig, nullptr, &current) != 0
                 || current.sa_handler != &handleCrash
                 || (current.sa_flags & SA_RESTART) != 0
                 || (current.sa_flags & SA_SIGINFO) != 0)
                ::_exit (10);
        }

        ::_exit (0);
    });

    ASSERT_TRUE (r.finished);
    // This body never crashes: it ends through _exit, so a kill would mean something else went
    // wrong.
    EXPECT_FALSE (r.killedBySigkill);
    EXPECT_EQ (r.exitCode, 0);
}
