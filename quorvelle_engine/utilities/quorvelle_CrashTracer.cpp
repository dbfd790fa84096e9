#include "quorvelle_CrashTracer.h"
#include "quorvelle_GlobalFunctions.h"
#include "../quorvelle_JuceHeaders.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <unistd.h>

namespace quorvelle_engine
{

namespace CrashTraceDetail
{
    /*  The list: a juce::Array of entry addresses guarded by one juce::CriticalSection.
        The array itself takes no lock of its own (DummyCriticalSection) so that the
        crash handler can read it without the lock when the lock stays busy; every
        other access holds `lock`.

        Its storage is shrunk after a removal only while its capacity exceeds both 100
        entries and twice the number of entries, and never below 100 entries (the
        third template argument, juce::Array's minimiseStorageAfterRemoval rule).
    */
    using Array = juce::Array<CrashTraceEntry*, juce::DummyCriticalSection, 100>;

    struct List
    {
        List()  { entries.ensureStorageAllocated (64); }

        juce::CriticalSection lock;
        Array entries;
    };

    List& getList()
    {
        static List list;
        return list;
    }

    // Built during static initialisation, before any traced code runs.
    [[maybe_unused]] static List& initialList = getList();

    std::atomic<int> reportFileDescriptor { -1 };
}

//==============================================================================
void pushCrashTraceEntry (CrashTraceEntry& e)
{
    auto& list = CrashTraceDetail::getList();
    const juce::ScopedLock sl (list.lock);
    list.entries.add (&e);
}

void popCrashTraceEntry (CrashTraceEntry& e)
{
    auto& list = CrashTraceDetail::getList();
    const juce::ScopedLock sl (list.lock);

    const int index = list.entries.indexOf (&e);   // the first occurrence, oldest first

    if (index >= 0)
        list.entries.remove (index);
}

ScopedCrashTrace::ScopedCrashTrace (const char* file, const char* function, int line,
                                    const char* pluginName) noexcept
{
    entry.file = file;
    entry.function = function;
    entry.pluginName = pluginName;
    entry.line = (int32_t) line;
    entry.thread = pthread_self();
    pushCrashTraceEntry (entry);
}

ScopedCrashTrace::~ScopedCrashTrace() noexcept
{
    popCrashTraceEntry (entry);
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

    // How long the handler waits for a busy list lock before reading without it.
    constexpr int lockAttempts = 200;
    constexpr long lockRetryNanoseconds = 1000000;   // 1 ms, so at most about 200 ms

    char buffer[bufferSize];        // the lines, each followed by '\n'
    int lineStart[maxLines];
    int lineLength[maxLines];       // without the '\n'
    pthread_t threads[maxThreads];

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

    // Builds the whole report into the static buffer. The caller holds the list lock
    // when it could get it; otherwise the list is read as it stands.
    void formatReport (Writer& w, CrashTraceEntry* const* data, int numEntries) noexcept
    {
        w.beginLine();
        w.appendLatin1 ("Crashed");
        w.endLine();

        w.beginLine();
        w.appendLatin1 ("\r\n");
        w.endLine();

        // The distinct threads, ordered by their most recent open scope.
        int numThreads = 0;

        for (int i = numEntries; --i >= 0;)
        {
            auto* e = data[i];

            if (e == nullptr)
                continue;

            bool known = false;

            for (int t = 0; t < numThreads && ! known; ++t)
                known = pthread_equal (threads[t], e->thread) != 0;

            if (! known && numThreads < maxThreads)
                threads[numThreads++] = e->thread;
        }

        for (int t = 0; t < numThreads; ++t)
        {
            w.beginLine();
            w.appendLatin1 ("Thread ");
            w.appendDecimal (t);
            w.appendLatin1 (":");

            if (! w.endLine())
                return;

            int k = 0;

            for (int i = numEntries; --i >= 0;)
            {
                auto* e = data[i];

                if (e == nullptr || pthread_equal (e->thread, threads[t]) == 0)
                    continue;

                if (e->pluginName != nullptr)
                {
                    w.beginLine();
                    w.appendLatin1 ("  ** Plugin crashed: ");
                    w.appendLatin1 (e->pluginName);

                    if (! w.endLine())
                        return;
                }

                w.beginLine();
                w.appendLatin1 ("  ");
                w.appendDecimal (k);
                w.appendLatin1 (": ");
                w.appendLatin1 (fileNameOf (e->file));
                w.appendLatin1 (":");
                w.appendLatin1 (e->function);
                w.appendLatin1 (":");
                w.appendDecimal (e->line);

                if (! w.endLine())
                    return;

                ++k;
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
        auto& list = CrashTraceDetail::getList();

        // The crash may have happened while a thread held the list lock (inside a push
        // or pop) or the lock may be held by a thread that no longer runs (a process
        // forked while another thread held it), so the lock is only tried, for a
        // bounded time; after that the list is read as it stands.
        bool locked = false;

        for (int attempt = 0; attempt < lockAttempts; ++attempt)
        {
            if ((locked = list.lock.tryEnter()))
                break;

            sleepNanoseconds (lockRetryNanoseconds);
        }

        // Without the lock these two reads may race with a push or pop on another
        // thread; the count is bounded so that a torn read cannot run far.
        Writer w;
        auto* const* data = list.entries.getRawDataPointer();
        int numEntries = list.entries.size();

        if (data == nullptr || numEntries < 0)
            numEntries = 0;
        else if (numEntries > maxEntriesRead)
            numEntries = maxEntriesRead;

        // The whole report is formatted while the lock is held, so that no scope
        // closes (and no plug-in name dies) half way; the lock is released before
        // writing, so that the writing can never wait on a thread that waits on us.
        formatReport (w, data, numEntries);

        if (locked)
            list.lock.exit();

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
    auto& list = CrashTraceDetail::getList();
    const juce::ScopedLock sl (list.lock);
    return list.entries.size();
}

int countCrashTraceEntryForTesting (const CrashTraceEntry& e)
{
    auto& list = CrashTraceDetail::getList();
    const juce::ScopedLock sl (list.lock);
    int n = 0;

    for (auto* p : list.entries)
        if (p == &e)
            ++n;

    return n;
}

const void* getCrashTraceListStorageForTesting()
{
    auto& list = CrashTraceDetail::getList();
    const juce::ScopedLock sl (list.lock);
    return list.entries.getRawDataPointer();
}

void lockCrashTraceListForTesting()    { CrashTraceDetail::getList().lock.enter(); }
void unlockCrashTraceListForTesting()  { CrashTraceDetail::getList().lock.exit(); }

} // namespace quorvelle_engine
