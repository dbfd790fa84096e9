#pragma once

#include <pthread.h>
#include <cstdint>

namespace quorvelle_engine
{

/** One open traced scope. It lives on the stack of the traced function; the
    process-wide list only holds its address while the scope is open.
*/
struct CrashTraceEntry
{
    const char* file = nullptr;        // source path, a string literal
    const char* function = nullptr;    // function name, a string literal
    const char* pluginName = nullptr;  // plug-in whose code the scope runs, or null
    int32_t line = 0;
    pthread_t thread {};
};

/** Appends the entry's address to the process-wide list, under the list lock. */
void pushCrashTraceEntry (CrashTraceEntry&);

/** Removes the first occurrence of the entry's address from the list (searching from
    the oldest end); does nothing when it is absent.
*/
void popCrashTraceEntry (CrashTraceEntry&);

/** Pushes a record on construction and pops it on destruction, including when an
    exception leaves the scope.
*/
struct ScopedCrashTrace
{
    ScopedCrashTrace (const char* file, const char* function, int line,
                      const char* pluginName = nullptr) noexcept;
    ~ScopedCrashTrace() noexcept;

    ScopedCrashTrace (const ScopedCrashTrace&) = delete;
    ScopedCrashTrace& operator= (const ScopedCrashTrace&) = delete;

    CrashTraceEntry entry;
};

/** The fatal-signal handler: writes the crash report (unless this is a secondary
    process) and then ends the process with SIGKILL. Never returns.
*/
void handleCrash (int signalNumber);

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
