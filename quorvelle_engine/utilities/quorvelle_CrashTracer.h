#pragma once

#include <pthread.h>
#include <atomic>
#include <chrono>
#include <cstdint>

/*  Crash-trace records and the crash report.

    A traced scope (CRASH_TRACER, CRASH_TRACER_PLUGIN) puts a copy of a small record,
    kept on the traced function's stack, with the record's address on the process-wide
    list while it is open; the report reads only the copies, never the stacks of other
    threads, whose scopes may close while it runs. The list is made of one list per thread, each written only by its thread,
    so that threads opening scopes side by side never wait for each other; each
    address carries the time of its push, which orders the scopes across threads. On a fatal signal handleCrash writes, for every thread with open scopes, those
    scopes from the innermost outwards, and then kills the process with SIGKILL.

    The report (it must never deadlock or allocate inside a signal handler):
    the handler reads the lists as they stand (they take no lock); it formats every line into a static buffer (no heap) and
    writes the lines with write(2) to the descriptor registered through
    setCrashReportFileDescriptor; with none registered, through juce::Logger::writeToLog
    when a logger is set, else with write(2) to the standard error stream, each line
    followed by "\n". Nothing is written when isSecondaryProcess is set. The process is
    always ended with kill (getpid(), SIGKILL).
*/

namespace quorvelle_engine
{

/** One open traced scope. It lives on the stack of the traced function; the
    process-wide list holds a copy of it, found by its address, while the scope is
    open. Its fields are read when it is pushed.
*/
struct CrashTraceEntry
{
    const char* file = nullptr;        // source path, a string literal
    const char* function = nullptr;    // function name, a string literal
    const char* pluginName = nullptr;  // plug-in whose code the scope runs, or null
    int32_t line = 0;
    pthread_t thread {};
};

namespace CrashTraceDetail
{
    /*  The process-wide list is kept as one short list per thread, so that opening and
        closing a scope never touches memory that another thread writes: no lock, no
        shared counter, nothing that threads rendering side by side would queue on.
        Opening and closing are inline: a scope is opened and closed several times for
        each clip of an edit that loads, and a call into the list's code cost more than
        the work it did.

        A thread's list lives in its thread-local storage and is put in a free slot of the
        process-wide table of lists when the thread opens its first scope (and taken out
        when the thread ends). Each address is stored with a time stamp of its push, which
        gives the order of scopes across threads that the report needs. A list holds at
        most `entriesPerThread` addresses; deeper scopes are counted but not recorded (the
        report shows the outer ones), so that a push never allocates.
    */
    constexpr int maxThreads = 1024;
    constexpr int entriesPerThread = 512;

    /*  A copy of an open scope's record. The report reads other threads' lists while
        those threads run on, so it never follows an address into their stacks: a scope
        may end (and its stack be reused) between the report's read of the list and its
        read of the record. The address is kept only to find the scope when it closes.
    */
    struct RecordedScope
    {
        const CrashTraceEntry* address;
        const char* file;
        const char* function;
        const char* pluginName;
        int32_t line;
        uint64_t stamp;
    };

    struct ThreadList
    {
        std::atomic<int> size { 0 };    // open scopes, recorded or not
        RecordedScope scopes[entriesPerThread];
    };

    /*  The calling thread's list once it has one, else null: a plain pointer without a
        constructor, in the block of thread-local storage made when the thread starts, so
        that reaching it is one load and no call.
    */
    extern constinit thread_local ThreadList* currentThreadList __attribute__ ((tls_model ("initial-exec")));

    /** Makes the calling thread's list and registers it (its first scope). */
    ThreadList& registerThisThread() noexcept;

    inline ThreadList& getThreadList() noexcept
    {
        if (auto* list = currentThreadList) [[likely]]
            return *list;

        return registerThisThread();
    }

    inline uint64_t timeStamp() noexcept
    {
       #if defined (__x86_64__) || defined (__i386__)
        return __builtin_ia32_rdtsc();   // invariant across processors on the machines we run on
       #else
        return (uint64_t) std::chrono::steady_clock::now().time_since_epoch().count();
       #endif
    }

    /** The rest of popCrashTraceEntry, for a scope that is not the newest recorded one. */
    void popOlderCrashTraceEntry (ThreadList&, const CrashTraceEntry&, int size) noexcept;
}

/** Appends the entry's address to the calling thread's list. Allocates nothing (the
    first scope of a thread registers the thread's list). Beyond
    getCrashTraceRoomPerThread() open scopes of one thread, the deeper ones are counted
    but not recorded.
*/
inline void pushCrashTraceEntry (CrashTraceEntry& e) noexcept
{
    auto& list = CrashTraceDetail::getThreadList();
    const int n = list.size.load (std::memory_order_relaxed);

    if (n < CrashTraceDetail::entriesPerThread) [[likely]]
        list.scopes[n] = { &e, e.file, e.function, e.pluginName, e.line, CrashTraceDetail::timeStamp() };

    list.size.store (n + 1, std::memory_order_release);
}

/** Removes the first occurrence of the entry's address from the calling thread's list
    (searching from the oldest end); does nothing when it is absent. An entry is popped
    by the thread that pushed it.
*/
inline void popCrashTraceEntry (CrashTraceEntry& e) noexcept
{
    auto& list = CrashTraceDetail::getThreadList();
    const int n = list.size.load (std::memory_order_relaxed);

    // Scopes close innermost first: nearly always the newest recorded one closes.
    if (n > 0 && n <= CrashTraceDetail::entriesPerThread && list.scopes[n - 1].address == &e) [[likely]]
        list.size.store (n - 1, std::memory_order_release);
    else
        CrashTraceDetail::popOlderCrashTraceEntry (list, e, n);
}

/** Pushes a record on construction and pops it on destruction, including when an
    exception leaves the scope.
*/
struct ScopedCrashTrace
{
    ScopedCrashTrace (const char* file, const char* function, int line,
                      const char* pluginName = nullptr) noexcept
        : entry { file, function, pluginName, (int32_t) line, pthread_self() }
    {
        pushCrashTraceEntry (entry);
    }

    ~ScopedCrashTrace() noexcept
    {
        popCrashTraceEntry (entry);
    }

    ScopedCrashTrace (const ScopedCrashTrace&) = delete;
    ScopedCrashTrace& operator= (const ScopedCrashTrace&) = delete;

    CrashTraceEntry entry;
};

/** The fatal-signal handler: writes the crash report (unless this is a secondary
    process) and then ends the process with SIGKILL. Never returns.
*/
[[noreturn]] void handleCrash (int signalNumber);

/** Installs handleCrash for SIGFPE, SIGILL, SIGSEGV, SIGBUS, SIGABRT and SIGSYS with
    sigaction, system calls not restarted (SA_RESTART cleared). It also gives the
    calling thread an alternate signal stack, so that a stack overflow on that thread
    still produces a report. Call it once at start-up, after the log is set up.
*/
void installCrashHandlers();

/** Registers the open descriptor that the crash report is written to with write(2)
    (the application's log file); -1 clears it. The descriptor must stay open until it
    is cleared or replaced. Safe to call from any thread.
*/
void setCrashReportFileDescriptor (int fd) noexcept;

/** The descriptor registered through setCrashReportFileDescriptor, or -1. */
int getCrashReportFileDescriptor() noexcept;

//==============================================================================
// Inspection of the list, for tests only.

/** The number of addresses on the list. */
int getNumCrashTraceEntriesForTesting();

/** How many times the entry's address is on the list. */
int countCrashTraceEntryForTesting (const CrashTraceEntry&);

/** How many open scopes of one thread are recorded. */
int getCrashTraceRoomPerThread() noexcept;

} // namespace quorvelle_engine

#define QV_CRASH_TRACE_JOIN2(a, b) a##b
#define QV_CRASH_TRACE_JOIN(a, b) QV_CRASH_TRACE_JOIN2(a, b)

/** Opens a traced scope named after the enclosing function. */
#define CRASH_TRACER \
    const quorvelle_engine::ScopedCrashTrace QV_CRASH_TRACE_JOIN(crashTrace_, __LINE__) (__FILE__, __func__, __LINE__)

/** Opens a traced scope that runs code of the named plug-in; the name must stay alive
    for the whole scope.
*/
#define CRASH_TRACER_PLUGIN(pluginNameText) \
    const quorvelle_engine::ScopedCrashTrace QV_CRASH_TRACE_JOIN(crashTrace_, __LINE__) (__FILE__, __func__, __LINE__, pluginNameText)
