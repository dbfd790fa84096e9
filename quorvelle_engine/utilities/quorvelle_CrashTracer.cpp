#include "quorvelle_CrashTracer.h"
#include "quorvelle_GlobalFunctions.h"
#include "../quorvelle_JuceHeaders.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <pthread.h>
#include <unistd.h>


namespace quorvelle_engine
{

namespace CrashTraceDetail
{
    std::atomic<ThreadList*> threadLists[maxThreads];

    struct ThreadListHolder
    {
        ThreadListHolder() noexcept
        {
            for (int i = 0; i < maxThreads; ++i)
            {
                ThreadList* expected = nullptr;

                if (threadLists[i].compare_exchange_strong (expected, &list))
                {
                    slot = i;
                    break;
                }
            }
        }

        ~ThreadListHolder()
        {
            if (slot >= 0)
                threadLists[slot].store (nullptr);
        }

        ThreadList list;
        int slot = -1;   // -1: more threads than slots; this one's scopes are counted only
    };

    constinit thread_local ThreadList* currentThreadList = nullptr;

    ThreadList& registerThisThread() noexcept
    {
        thread_local ThreadListHolder holder;
        currentThreadList = &holder.list;
        return holder.list;
    }

    void popOlderCrashTraceEntry (ThreadList& list, const CrashTraceEntry& e, int n) noexcept
    {
        // Scopes close innermost first, so past the recorded depth the one closing is an
        // unrecorded one.
        if (n > entriesPerThread)
        {
            list.size.store (n - 1, std::memory_order_release);
            return;
        }

        // An open scope's address is recorded once (its entry lives in the scope itself),
        // and the one closing is nearly always the newest: looked for from the end.
        for (int i = n; --i >= 0;)
        {
            if (list.scopes[i].address == &e)
            {
                for (int j = i + 1; j < n; ++j)
                    list.scopes[j - 1] = list.scopes[j];

                list.size.store (n - 1, std::memory_order_release);
                return;
            }
        }
    }

    /*  A child made by fork() has only the thread that forked: the lists of the others
        would be reported as threads of the child, and their storage may be handed to the
        child's new threads, whose lists would then stand in two slots. The child keeps
        only the list of the forking thread.
    */
    void keepOnlyTheForkingThread() noexcept
    {
        auto* own = &getThreadList();

        for (auto& slot : threadLists)
            if (slot.load() != own)
                slot.store (nullptr);
    }

    const int forkHandlerInstalled = pthread_atfork (nullptr, nullptr, keepOnlyTheForkingThread);

    std::atomic<int> reportFileDescriptor { -1 };
}

//==============================================================================
void setCrashReportFileDescriptor (int fd) noexcept
{
    CrashTraceDetail::reportFileDescriptor.store (fd < 0 ? -1 : fd);
}

int getCrashReportFileDescriptor() noexcept
{
    return CrashTraceDetail::reportFileDescriptor.load();
}

//==============================================================================
namespace CrashReport
{
    /*  Everything the handler touches is static: nothing is allocated on the heap
        while the report is built, and only async-signal-safe calls are made, except
        on the logger path (juce::Logger), which is used only when no descriptor is
        registered.
    */
    constexpr int bufferSize = 1 << 19;
    constexpr int maxLines = 16384;
    constexpr int maxThreads = 1024;
    constexpr int maxEntriesRead = 1 << 20;


    char buffer[bufferSize];        // the lines, each followed by '\n'
    int lineStart[maxLines];
    int lineLength[maxLines];       // without the '\n'
    // The threads with open scopes, newest scope first: their lists, how many
    // addresses each had when it was read, and the stamp of its newest scope.
    const CrashTraceDetail::ThreadList* threadLists[CrashTraceDetail::maxThreads];
    int threadListSizes[CrashTraceDetail::maxThreads];
    uint64_t newestStamps[CrashTraceDetail::maxThreads];

    std::atomic<bool> handlerEntered { false };

    struct Writer
    {
        int used = 0;
        int numLines = 0;
        int currentStart = 0;
        bool lineOverflowed = false;

        void beginLine() noexcept
        {
            currentStart = used;
            lineOverflowed = false;
        }

        void appendByte (char c) noexcept
        {
            // One byte is kept back for the line's '\n'.
            if (used < bufferSize - 1)
                buffer[used++] = c;
            else
                lineOverflowed = true;
        }

        // Each byte is an ISO 8859-1 character, written out in UTF-8 like the text
        // that the framework's logger would write.
        void appendLatin1 (const char* text) noexcept
        {
            if (text == nullptr)
                return;

            for (auto* p = reinterpret_cast<const unsigned char*> (text); *p != 0; ++p)
            {
                if (*p < 0x80)
                {
                    appendByte ((char) *p);
                }
                else
                {
                    appendByte ((char) (0xc0 | (*p >> 6)));
                    appendByte ((char) (0x80 | (*p & 0x3f)));
                }
            }
        }

        void appendDecimal (int64_t value) noexcept
        {
            char digits[24];
            int n = 0;
            const bool negative = value < 0;
            // Works for the most negative value too: the digits are taken from a
            // non-positive number.
            int64_t v = negative ? value : -value;

            do
            {
                digits[n++] = (char) ('0' - (int) (v % 10));
                v /= 10;
            }
            while (v != 0);

            if (negative)
                appendByte ('-');

            while (n > 0)
                appendByte (digits[--n]);
        }

        // Returns false when the report is full; the unfinished line is dropped.
        bool endLine() noexcept
        {
            if (lineOverflowed || numLines >= maxLines)
            {
                used = currentStart;
                return false;
            }

            lineStart[numLines] = currentStart;
            lineLength[numLines] = used - currentStart;
            ++numLines;
            buffer[used++] = '\n';
            return true;
        }
    };

    const char* fileNameOf (const char* path) noexcept
    {
        if (path == nullptr)
            return "";

        const char* name = path;

        for (auto* p = path; *p != 0; ++p)
            if (*p == '/')
                name = p + 1;

        return name;
    }

    void sleepNanoseconds (long ns) noexcept
    {
        timespec t { 0, ns };
        ::nanosleep (&t, nullptr);
    }

    // Takes the threads that have open scopes, ordered by their most recent scope
    // (newest first). The lists are read as they stand: a scope may be closing on
    // another thread meanwhile, so every count is bounded by the list's room.
    int collectThreads() noexcept
    {
        using namespace CrashTraceDetail;
        int numThreads = 0;

        for (auto& slot : CrashTraceDetail::threadLists)
        {
            auto* list = slot.load (std::memory_order_acquire);

            if (list == nullptr)
                continue;

            const int n = std::min (list->size.load (std::memory_order_acquire), entriesPerThread);

            if (n <= 0)
                continue;

            // Insertion into the order, newest first.
            const auto stamp = list->scopes[n - 1].stamp;
            int i = numThreads++;

            for (; i > 0 && newestStamps[i - 1] < stamp; --i)
            {
                CrashReport::threadLists[i] = CrashReport::threadLists[i - 1];
                threadListSizes[i] = threadListSizes[i - 1];
                newestStamps[i] = newestStamps[i - 1];
            }

            CrashReport::threadLists[i] = list;
            threadListSizes[i] = n;
            newestStamps[i] = stamp;
        }

        return numThreads;
    }

    // Builds the whole report into the static buffer.
    void formatReport (Writer& w) noexcept
    {
        w.beginLine();
        w.appendLatin1 ("Crashed");
        w.endLine();

        w.beginLine();
        w.appendLatin1 ("\r\n");
        w.endLine();

        const int numThreads = collectThreads();

        for (int t = 0; t < numThreads; ++t)
        {
            w.beginLine();
            w.appendLatin1 ("Thread ");
            w.appendDecimal (t);
            w.appendLatin1 (":");

            if (! w.endLine())
                return;

            const auto& list = *threadLists[t];

            // From the innermost scope outwards.
            for (int i = threadListSizes[t], k = 0; --i >= 0; ++k)
            {
                const auto& e = list.scopes[i];

                if (e.address == nullptr)
                    continue;

                if (e.pluginName != nullptr)
                {
                    w.beginLine();
                    w.appendLatin1 ("  ** Plugin crashed: ");
                    w.appendLatin1 (e.pluginName);

                    if (! w.endLine())
                        return;
                }

                w.beginLine();
                w.appendLatin1 ("  ");
                w.appendDecimal (k);
                w.appendLatin1 (": ");
                w.appendLatin1 (fileNameOf (e.file));
                w.appendLatin1 (":");
                w.appendLatin1 (e.function);
                w.appendLatin1 (":");
                w.appendDecimal (e.line);

                if (! w.endLine())
                    return;
            }
        }
    }

    void writeAll (int fd, const char* data, int size) noexcept
    {
        while (size > 0)
        {
            const auto written = ::write (fd, data, (size_t) size);

            if (written < 0)
            {
                if (errno == EINTR)
                    continue;

                return;
            }

            data += written;
            size -= (int) written;
        }
    }

    void writeReport (const Writer& w)
    {
        const int fd = CrashTraceDetail::reportFileDescriptor.load();

        if (fd >= 0)
        {
            writeAll (fd, buffer, w.used);
            ::fsync (fd);
            return;
        }

        if (juce::Logger::getCurrentLogger() != nullptr)
        {
            for (int i = 0; i < w.numLines; ++i)
                juce::Logger::writeToLog (juce::String::fromUTF8 (buffer + lineStart[i], lineLength[i]));

            return;
        }

        writeAll (STDERR_FILENO, buffer, w.used);
    }
}

//==============================================================================
void handleCrash (int /*signalNumber*/)
{
    using namespace CrashReport;

    if (handlerEntered.exchange (true))
    {
        // Another thread is already writing the report and will kill the process;
        // give it a while, then end the process ourselves.
        for (int i = 0; i < 5000; ++i)
            sleepNanoseconds (1000000);
    }
    else if (! isSecondaryProcess.load())
    {
        // The lists take no lock, so nothing another thread holds (or held when it
        // stopped, or when the process was forked) can keep the report waiting.
        Writer w;
        formatReport (w);
        writeReport (w);
    }

    ::kill (::getpid(), SIGKILL);
    ::_exit (128 + SIGKILL);   // not reached
}

void installCrashHandlers()
{
    // An alternate stack for the calling thread (normally the message thread), so
    // that a stack overflow there still reaches the handler. Other threads run the
    // handler on their own stacks.
    static char alternateStack[128 * 1024];

    stack_t current {};

    if (::sigaltstack (nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) != 0)
    {
        stack_t s {};
        s.ss_sp = alternateStack;
        s.ss_size = sizeof (alternateStack);
        s.ss_flags = 0;
        ::sigaltstack (&s, nullptr);
    }

    const int signals[] = { SIGFPE, SIGILL, SIGSEGV, SIGBUS, SIGABRT, SIGSYS };

    struct sigaction action {};
    action.sa_handler = handleCrash;
    action.sa_flags = SA_ONSTACK;   // SA_RESTART cleared: system calls are not restarted
    sigemptyset (&action.sa_mask);

    for (auto s : signals)
        sigaddset (&action.sa_mask, s);

    for (auto s : signals)
        ::sigaction (s, &action, nullptr);
}

//==============================================================================
int getNumCrashTraceEntriesForTesting()
{
    int n = 0;

    for (auto& slot : CrashTraceDetail::threadLists)
        if (auto* list = slot.load())
            n += list->size.load();

    return n;
}

int countCrashTraceEntryForTesting (const CrashTraceEntry& e)
{
    int n = 0;

    for (auto& slot : CrashTraceDetail::threadLists)
        if (auto* list = slot.load())
            for (int i = 0, num = std::min (list->size.load(), CrashTraceDetail::entriesPerThread); i < num; ++i)
                if (list->scopes[i].address == &e)
                    ++n;

    return n;
}

int getCrashTraceRoomPerThread() noexcept
{
    return CrashTraceDetail::entriesPerThread;
}

} // namespace quorvelle_engine
